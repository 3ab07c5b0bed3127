// The disk strip of the live window.
#include "live/live_strip.h"

#include <filesystem>
#include <system_error>

#include "win16/desktop.h"
#include "win16/gdi.h"
#include "win16/machine.h"
#include "win16/user.h"

namespace win16::live {
namespace {

// Normalises a path so two spellings of one folder compare equal. weakly_canonical resolves
// whatever part of it exists; on error the path is kept as given. Trailing slashes are then
// dropped, but a lone "/" stays. For example, "/disks/a/" and "/disks/./a" both come out as
// "/disks/a".
std::string SamePath(const std::string& p) {
  std::error_code ec;
  std::filesystem::path c = std::filesystem::weakly_canonical(p, ec);
  std::string s = ec ? p : c.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// Gives the last path component after trailing slashes are dropped: "/host/disk1/" gives "disk1".
// A path with no slash comes back whole.
std::string BaseName(const std::string& p) {
  std::string s = p;
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  size_t slash = s.find_last_of('/');
  return slash == std::string::npos ? s : s.substr(slash + 1);
}

// GetTextExtent packs the width into the low word and the height into the high word, so only the
// low word is kept.
int TextWidth(HDC dc, const std::string& s) {
  return LOWORD(GetTextExtent(dc, s.c_str(), (int)s.size()));
}

// A flat button: a frame in the window frame colour, the face inside.
void DrawButton(HDC dc, const RECT& rc, const std::string& text, bool current) {
  // The disk in the drive gets the highlight colours. Both GDI objects are selected only for the
  // Rectangle call and are deleted after the old ones are put back.
  HBRUSH face = CreateSolidBrush(GetSysColor(current ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
  HPEN frame = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWFRAME));
  HGDIOBJ old_brush = SelectObject(dc, face);
  HGDIOBJ old_pen = SelectObject(dc, frame);
  Rectangle(dc, rc.left, rc.top, rc.right, rc.bottom);
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
  DeleteObject(face);
  DeleteObject(frame);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(current ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT));
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  // Centres the label in the button. For rc.left 10, rc.right 60 and text 30 wide, x = (10 + 60 -
  // 30) / 2 = 20.
  int x = (rc.left + rc.right - TextWidth(dc, text)) / 2;
  int y = (rc.top + rc.bottom - tm.tmHeight) / 2;
  TextOut(dc, x, y, text.c_str(), (int)text.size());
}

}  // namespace

DiskStrip::DiskStrip(std::vector<std::string> disks, char drive)
    : disks_(std::move(disks)), drive_(drive) {}

// Numbers start at 1 to match the Ctrl+Shift digit hint. Disk 0 at "/h/disk1" is labelled "1
// disk1".
std::string DiskStrip::Label(size_t i) const {
  return std::to_string(i + 1) + " " + BaseName(disks_[i]);
}

// With no desktop open it reports kNothing. An empty host folder means the drive is empty and
// gives kEject, which highlights the Eject button. Both sides go through SamePath, and when two
// entries match, the first index wins.
int DiskStrip::InDrive() const {
  if (!DesktopIsOpen()) return kNothing;
  std::string in = MachineDriveHostDir(drive_);
  if (in.empty()) return kEject;
  std::string want = SamePath(in);
  for (size_t i = 0; i < disks_.size(); ++i)
    if (SamePath(disks_[i]) == want) return (int)i;
  return kNothing;
}

// Always false without disks, because height() is 0. drawn_in_drive_ starts at a value InDrive
// never returns, so a strip with disks is stale until its first Draw.
bool DiskStrip::Stale() const { return height() > 0 && InDrive() != drawn_in_drive_; }

// Renders into an off-screen bitmap kHeight rows tall, then copies every pixel into *pixels, row
// by row. It also rebuilds buttons_, so HitTest and ButtonCentre follow the last successful Draw.
bool DiskStrip::Draw(int width, std::vector<uint32_t>* pixels) {
  if (!DesktopIsOpen() || height() == 0 || width <= 0) return false;
  const int h = kHeight;
  HDC screen = GetDC(0);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bm = CreateCompatibleBitmap(screen, width, h);
  ReleaseDC(0, screen);
  // On failure it frees whatever was made and returns. buttons_ and drawn_in_drive_ keep their
  // earlier values.
  if (!dc || !bm) {
    if (bm) DeleteObject(bm);
    if (dc) DeleteDC(dc);
    return false;
  }
  HGDIOBJ old_bm = SelectObject(dc, bm);
  HBRUSH back = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  RECT all = {0, 0, width, h};
  FillRect(dc, &all, back);
  DeleteObject(back);
  HPEN line = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  HGDIOBJ old_pen = SelectObject(dc, line);
  MoveTo(dc, 0, 0);
  LineTo(dc, width, 0);
  SelectObject(dc, old_pen);
  DeleteObject(line);

  // Read once, so the highlighted button and the recorded drawn_in_drive_ agree.
  int in_drive = InDrive();
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  std::string drive = std::string(1, drive_) + ":";
  // Layout: the drive label starts at x 6, followed by an 8-pixel gap. Each button is its text
  // width plus 12, with 4 pixels between buttons. If "A:" is 16 wide, the first button starts at
  // 30.
  int x = 6;
  TextOut(dc, x, (h - tm.tmHeight) / 2, drive.c_str(), (int)drive.size());
  x += TextWidth(dc, drive) + 8;

  buttons_.clear();
  auto add = [&](const std::string& text, int index) {
    int w = TextWidth(dc, text) + 12;
    RECT rc = {x, 3, x + w, h - 2};
    DrawButton(dc, rc, text, index == in_drive);
    buttons_.push_back(Button{rc, index});
    x += w + 4;
  };
  // Eject always comes last, after every disk.
  for (size_t i = 0; i < disks_.size(); ++i) add(Label(i), (int)i);
  add("Eject", kEject);

  // The hint range stops at 9: with 12 disks it reads "Ctrl+Shift+1..9".
  std::string hint = disks_.size() == 1 ? "Ctrl+Shift+1"
                                        : "Ctrl+Shift+1.." + std::to_string(
                                              disks_.size() < 9 ? disks_.size() : 9);
  int hint_w = TextWidth(dc, hint);
  // The hint is drawn right-aligned 6 pixels from the edge, only if at least 8 pixels remain after
  // the last button; otherwise it is left out.
  if (x + 8 + hint_w <= width - 6) {
    SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
    TextOut(dc, width - 6 - hint_w, (h - tm.tmHeight) / 2, hint.c_str(), (int)hint.size());
  }

  pixels->assign((size_t)width * h, 0);
  for (int yy = 0; yy < h; ++yy)
    for (int xx = 0; xx < width; ++xx) (*pixels)[(size_t)yy * width + xx] = GetPixel(dc, xx, yy);
  SelectObject(dc, old_bm);
  DeleteObject(bm);
  DeleteDC(dc);
  // Recorded only after a complete draw, which is what Stale compares against.
  drawn_in_drive_ = in_drive;
  return true;
}

// Rectangles are half-open, so a button's right and bottom edges belong to the next area. Before
// any Draw buttons_ is empty, which gives kNothing.
int DiskStrip::HitTest(int x, int y) const {
  for (const Button& b : buttons_)
    if (x >= b.rc.left && x < b.rc.right && y >= b.rc.top && y < b.rc.bottom) return b.index;
  return kNothing;
}

bool DiskStrip::ButtonCentre(int index, POINT* centre) const {
  for (const Button& b : buttons_) {
    if (b.index != index) continue;
    *centre = POINT{(b.rc.left + b.rc.right) / 2, (b.rc.top + b.rc.bottom) / 2};
    return true;
  }
  return false;
}

// kEject passes a null path to take the disk out. Any other index outside the list, kNothing
// included, is refused without calling the machine.
bool DiskStrip::Insert(int index) {
  if (!DesktopIsOpen()) return false;
  if (index == kEject) return MachineInsertDisk(drive_, nullptr) != 0;
  if (index < 0 || (size_t)index >= disks_.size()) return false;
  return MachineInsertDisk(drive_, disks_[index].c_str()) != 0;
}

}  // namespace win16::live
