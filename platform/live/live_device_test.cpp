// The live device with SDL's dummy video driver: host events pushed into the
// host queue (the host-event file) reach a real dialog; closing the host
// window cancels; the disk strip inserts disks; the window shows what the
// desktop's own screenshot shows; the clock runs in real time meanwhile.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/png_writer.h"
#include "win16/desktop.h"
#include "win16/input.h"
#include "win16/live.h"
#include "win16/machine.h"
#include "win16/resource.h"
#include "win16/testctl.h"

#include "testsupport/temp_dir.h"
#include "windows.h"

namespace {

// Control id of the edit box whose text Proc reads back when the dialog ends.
constexpr WORD kEditId = 101;

const DIALOGITEMRES kItems[] = {
    {"edit", kEditId, "", 8, 4, 120, 12, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
    {"button", IDOK, "OK", 20, 30, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"button", IDCANCEL, "Cancel", 80, 30, 40, 14, BS_PUSHBUTTON | WS_TABSTOP},
};
// The template's name LIVEDEV and caption "Insert a disk" are both used by the event scripts'
// wait-for lines.
const DIALOGRES kDialog = {"LIVEDEV", "Insert a disk",
                           WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME,
                           40, 40, 140, 50, kItems, 3};

char g_text[64];
win16::LiveDevice* g_device;
std::string g_title;   // host window title while the dialog ran

// On OK or Cancel, reads the edit text and the host window title before EndDialog, while the
// dialog still exists; the button id becomes DialogBox's return value.
BOOL CALLBACK Proc(HWND hdlg, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg == WM_COMMAND && (wParam == IDOK || wParam == IDCANCEL)) {
    GetDlgItemText(hdlg, kEditId, g_text, sizeof g_text);
    g_title = g_device ? g_device->title() : "";
    EndDialog(hdlg, wParam);
    return TRUE;
  }
  return FALSE;
}

class LiveDeviceTest : public ::testing::Test {
 protected:
  // The dummy video driver lets the device open without a display; drive A starts mapped to disk1,
  // the first of the two folders later given as the strip's disks.
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_TRUE(folder_.ok());
    dir_ = folder_.path();
    std::filesystem::create_directories(dir_ + "/machine");
    for (const char* d : {"disk1", "disk2"}) std::filesystem::create_directories(dir_ + "/" + d);
    ASSERT_TRUE(MachineCreate((dir_ + "/machine").c_str()));
    ASSERT_TRUE(DesktopOpen((dir_ + "/machine").c_str()));
    ASSERT_TRUE(MachineMapDrive('A', (dir_ + "/disk1").c_str(), TRUE));
    task_ = TaskCreate("LIVEDEV", "C:\\LIVEDEV.EXE");
    TaskSetCurrent(task_);
    RegisterDialogTemplate(task_, &kDialog);
    g_text[0] = 0;
    g_title.clear();
  }
  // Detaches the input device before closing the desktop and clears both variables so a later test
  // never picks up this test's event file or driver.
  void TearDown() override {
    win16::SetInputDevice(nullptr);
    g_device = nullptr;
    DesktopClose();
    unsetenv("WIN16_LIVE_EVENTS");
    unsetenv("SDL_VIDEODRIVER");
  }

  // Runs the dialog with the live device reading `events`.
  int Run(const std::string& events, int zoom = 2) {
    std::string path = dir_ + "/events.txt";
    std::ofstream(path) << events;
    // The device reads this variable when it is created, so it must be set before
    // LiveDeviceCreate.
    setenv("WIN16_LIVE_EVENTS", path.c_str(), 1);
    win16::LiveOptions opt;
    opt.zoom = zoom;
    opt.disks = {dir_ + "/disk1", dir_ + "/disk2"};
    std::string why;
    device_ = win16::LiveDeviceCreate(opt, &why);
    EXPECT_NE(device_, nullptr) << why;
    if (!device_) return -1;
    g_device = device_.get();
    win16::SetInputDevice(device_.get());
    // The modal loop steps the live device, which replays the script; an empty error() afterwards
    // means no script line failed.
    int r = DialogBox(task_, "LIVEDEV", 0, (DLGPROC)Proc);
    EXPECT_EQ(device_->error(), "");
    return r;
  }

  std::string dir_;
  testsupport::TempDir folder_{"live_dev"};  // removes itself
  HINSTANCE task_ = 0;
  std::unique_ptr<win16::LiveDevice> device_;
};

TEST_F(LiveDeviceTest, TypedTextAndAClickComeThroughTheHostQueue) {
  int r = Run("wait-for LIVEDEV\nclick-at 0 0\ntype a:\\Disk2\nclick OK\n");
  EXPECT_EQ(r, IDOK);
  EXPECT_STREQ(g_text, "a:\\Disk2");
  EXPECT_EQ(g_title, "Insert a disk");
}

TEST_F(LiveDeviceTest, ClosingTheHostWindowIsTheDialogsCancel) {
  EXPECT_EQ(Run("wait-for Insert a disk\ntype x\nclose\n"), IDCANCEL);
  EXPECT_STREQ(g_text, "x");
}

// The strip's disk numbers start at 1: disk 2 maps A to disk2, Ctrl+Shift+1 maps it back to disk1
// while swallowing both the key press and its release, so the edit holds exactly "ok", and disk 0
// leaves A unmapped. Each reset closes the previous window before the next run opens one.
TEST_F(LiveDeviceTest, TheStripAndItsKeysInsertDisks) {
  auto in_a = [] { return std::filesystem::path(MachineDriveHostDir('A')).filename().string(); };
  EXPECT_EQ(in_a(), "disk1");
  Run("wait-for LIVEDEV\ninsert-disk 2\nkey Esc\n");
  EXPECT_EQ(in_a(), "disk2");
  device_.reset();
  Run("wait-for LIVEDEV\nkey Ctrl+Shift+1\ntype ok\nkey Enter\n");
  EXPECT_EQ(in_a(), "disk1");
  EXPECT_STREQ(g_text, "ok") << "the strip's key must not reach the dialog";
  device_.reset();
  Run("wait-for LIVEDEV\ninsert-disk 0\nkey Esc\n");
  EXPECT_EQ(std::string(MachineDriveHostDir('A')), "");
}

// At zoom 3 each desktop pixel becomes a 3 by 3 block: host pixel (7,4) must equal desktop pixel
// (2,1). Rows below dh*3 belong to the strip and are not compared.
TEST_F(LiveDeviceTest, TheHostWindowShowsTheDesktopsScreenZoomed) {
  std::string shot = dir_ + "/desk.png", host = dir_ + "/host.png";
  Run("wait-for LIVEDEV\ntype abc\nscreenshot " + shot + "\nhost-png " + host + "\nkey Esc\n",
      3);
  int dw, dh, hw, hh;
  std::vector<uint32_t> desk, win;
  ASSERT_TRUE(PngRead(shot.c_str(), &dw, &dh, &desk));
  ASSERT_TRUE(PngRead(host.c_str(), &hw, &hh, &win));
  EXPECT_EQ(hw, dw * 3);
  EXPECT_GT(hh, dh * 3) << "the disk strip lies below the screen";
  int wrong = 0;
  for (int y = 0; y < dh * 3; ++y)
    for (int x = 0; x < dw * 3; ++x)
      if (win[(size_t)y * hw + x] != desk[(size_t)(y / 3) * dw + x / 3]) ++wrong;
  EXPECT_EQ(wrong, 0);
}

// The device switches the clock to real time on its first step and back to virtual only when
// destroyed, so virtual time is checked after reset.
TEST_F(LiveDeviceTest, TheClockIsRealWhileLiveAndVirtualAfter) {
  ASSERT_TRUE(ClockIsVirtual());
  bool real_inside = false;
  std::string path = dir_ + "/events.txt";
  std::ofstream(path) << "wait-for LIVEDEV\nsleep 30\nkey Esc\n";
  setenv("WIN16_LIVE_EVENTS", path.c_str(), 1);
  win16::LiveOptions opt;
  device_ = win16::LiveDeviceCreate(opt, nullptr);
  ASSERT_NE(device_, nullptr);
  win16::SetInputDevice(device_.get());
  DWORD before = ClockNow();
  DialogBox(task_, "LIVEDEV", 0, (DLGPROC)Proc);
  real_inside = !ClockIsVirtual();
  EXPECT_GE(ClockNow() - before, 30u) << "a person's 30 ms pass on the desktop clock";
  win16::SetInputDevice(nullptr);
  device_.reset();
  EXPECT_TRUE(real_inside);
  EXPECT_TRUE(ClockIsVirtual());
}

TEST_F(LiveDeviceTest, ABadHostEventFileIsRefused) {
  std::string path = dir_ + "/events.txt";
  std::ofstream(path) << "wait-for LIVEDEV\nwiggle the mouse\n";
  setenv("WIN16_LIVE_EVENTS", path.c_str(), 1);
  std::string why;
  EXPECT_EQ(win16::LiveDeviceCreate(win16::LiveOptions{}, &why), nullptr);
  EXPECT_NE(why.find("line 2"), std::string::npos) << why;
}

TEST(LiveAvailableTest, NoDisplayIsSaidSo) {
  const char* keep[] = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
  std::vector<std::pair<std::string, std::string>> saved;
  // Display variables are removed so video start-up fails, then restored before any assertion so a
  // failure cannot leave them unset.
  for (const char* k : keep) {
    if (const char* v = getenv(k)) saved.emplace_back(k, v);
    unsetenv(k);
  }
  std::string why;
  bool available = win16::LiveAvailable(&why);
  for (auto& [k, v] : saved) setenv(k.c_str(), v.c_str(), 1);
  EXPECT_FALSE(available);
  EXPECT_NE(why.find("no display"), std::string::npos) << why;
}

}  // namespace
