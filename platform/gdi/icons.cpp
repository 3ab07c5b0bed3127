// Icons: the stock icons, drawn by us at 32 x 32: the application window,
// the stop sign (hand), the question, the exclamation and the information
// (asterisk) icons of message boxes; a stock icon's handle is its id
// (LoadIcon(NULL, IDI_x)). A module's own icons (win16/resource.h), which
// USER's LoadIcon finds, get handles from kFirstModuleIcon up, one per icon
// resource, for the life of the process (the resource data is static).

#include <vector>

#include "gdi/gdi_internal.h"
#include "gdi/look.h"
#include "win16/resource.h"

namespace gdi {
namespace {

constexpr WORD kFirstIcon = 32512;  // IDI_APPLICATION
constexpr WORD kLastIcon = 32516;   // IDI_ASTERISK
constexpr WORD kFirstModuleIcon = 0x7E00;
constexpr size_t kMaxModuleIcons = 0x100;

std::vector<const ICONRES*>& ModuleIcons() {
  static auto* icons = new std::vector<const ICONRES*>();
  return *icons;
}

const ICONRES* ModuleIcon(HICON icon) {
  if (icon < kFirstModuleIcon || icon >= kFirstModuleIcon + ModuleIcons().size()) return nullptr;
  return ModuleIcons()[icon - kFirstModuleIcon];
}

// A module icon's pixels blended over the destination by their alpha.
void DrawModuleIcon(HDC hdc, int x, int y, const ICONRES* icon) {
  Target t;
  if (!ResolveTarget(hdc, &t) || icon->rgba == nullptr) return;
  for (int j = 0; j < icon->height; ++j)
    for (int i = 0; i < icon->width; ++i) {
      const BYTE* p = icon->rgba + (static_cast<size_t>(j) * icon->width + i) * 4;
      int sx = x + i + t.dx, sy = y + j + t.dy;
      if (p[3] == 0 || sx < t.clip.left || sx >= t.clip.right || sy < t.clip.top || sy >= t.clip.bottom)
        continue;
      COLORREF d = t.surface->Row(sy)[sx];
      auto mix = [&](int s, int dv) { return (s * p[3] + dv * (255 - p[3]) + 127) / 255; };
      PutPixel(t, sx, sy, RGB(mix(p[0], GetRValue(d)), mix(p[1], GetGValue(d)), mix(p[2], GetBValue(d))));
    }
}

// Symbols as 8 x 12 masks, drawn at twice their size.
const char* const kQuestion[12] = {
    "..####..", ".##..##.", "##....##", "......##", ".....##.", "....##..",
    "...##...", "...##...", "...##...", "........", "...##...", "...##..."};
const char* const kExclaim[12] = {
    "...##...", "...##...", "...##...", "...##...", "...##...", "...##...",
    "...##...", "...##...", "........", "........", "...##...", "...##..."};
const char* const kInfo[12] = {
    "...##...", "...##...", "........", "..###...", "...##...", "...##...",
    "...##...", "...##...", "...##...", "...##...", "..####..", "..####.."};
const char* const kCross[12] = {
    "##....##", "###..###", ".######.", "..####..", "..####..", ".######.",
    "###..###", "##....##", "........", "........", "........", "........"};

void Mask(const Target& t, int x, int y, const char* const* rows, int nrows, COLORREF c) {
  for (int j = 0; j < nrows; ++j)
    for (int i = 0; i < 8; ++i)
      if (rows[j][i] == '#') FillSurface(t, RECT{x + 2 * i, y + 2 * j, x + 2 * i + 2, y + 2 * j + 2}, c);
}

// A filled disc with a black outline, centred in the icon cell at (x, y).
void Disc(const Target& t, int x, int y, COLORREF fill) {
  const int r = 14, cx = x + 16, cy = y + 16;
  for (int dy = -r; dy < r; ++dy)
    for (int dx = -r; dx < r; ++dx) {
      // Pixel centres at (dx + 0.5, dy + 0.5), in doubled units.
      int px = 2 * dx + 1, py = 2 * dy + 1;
      int d2 = px * px + py * py;
      if (d2 <= 4 * r * r) PutPixel(t, cx + dx, cy + dy, d2 > 4 * (r - 1) * (r - 1) ? RGB(0, 0, 0) : fill);
    }
}

void Triangle(const Target& t, int x, int y, COLORREF fill) {
  // Apex at the top centre, base on row 29; black edges.
  for (int row = 0; row < 28; ++row) {
    int half = row / 2 + 1;
    int l = x + 16 - half, r = x + 16 + half;
    FillSurface(t, RECT{l, y + 2 + row, r, y + 3 + row}, row == 27 ? RGB(0, 0, 0) : fill);
    PutPixel(t, l, y + 2 + row, RGB(0, 0, 0));
    PutPixel(t, r - 1, y + 2 + row, RGB(0, 0, 0));
  }
}

void Application(const Target& t, int x, int y) {
  FillSurface(t, RECT{x + 2, y + 3, x + 30, y + 29}, RGB(0, 0, 0));
  FillSurface(t, RECT{x + 3, y + 4, x + 29, y + 28}, RGB(255, 255, 255));
  FillSurface(t, RECT{x + 3, y + 4, x + 29, y + 9}, RGB(0, 0, 128));
  FillSurface(t, RECT{x + 3, y + 9, x + 29, y + 10}, RGB(0, 0, 0));
}

void DrawStock(HDC hdc, int x, int y, WORD id) {
  Target t;
  if (!ResolveTarget(hdc, &t)) return;
  x += t.dx;
  y += t.dy;
  switch (id) {
    case 32513:  // IDI_HAND: a red stop disc with a white cross
      Disc(t, x, y, RGB(255, 0, 0));
      Mask(t, x + 8, y + 8, kCross, 8, RGB(255, 255, 255));
      break;
    case 32514:  // IDI_QUESTION
      Disc(t, x, y, RGB(255, 255, 255));
      Mask(t, x + 8, y + 4, kQuestion, 12, RGB(0, 0, 128));
      break;
    case 32515:  // IDI_EXCLAMATION: yellow warning triangle
      Triangle(t, x, y, RGB(255, 255, 0));
      Mask(t, x + 8, y + 7, kExclaim, 12, RGB(0, 0, 0));
      break;
    case 32516:  // IDI_ASTERISK: information
      Disc(t, x, y, RGB(0, 0, 255));
      Mask(t, x + 8, y + 4, kInfo, 12, RGB(255, 255, 255));
      break;
    default:
      Application(t, x, y);
      break;
  }
}

}  // namespace

bool IsStockIcon(WORD id) { return id >= kFirstIcon && id <= kLastIcon; }

HICON ModuleIconHandle(const ICONRES* icon) {
  if (icon == nullptr || icon->width <= 0 || icon->height <= 0) return 0;
  auto& icons = ModuleIcons();
  for (size_t i = 0; i < icons.size(); ++i)
    if (icons[i] == icon) return static_cast<HICON>(kFirstModuleIcon + i);
  if (icons.size() >= kMaxModuleIcons) return 0;
  icons.push_back(icon);
  return static_cast<HICON>(kFirstModuleIcon + icons.size() - 1);
}

}  // namespace gdi

extern "C" {

void LookPaintIcon(HDC hdc, int x, int y, WORD idi) {
  gdi::DrawStock(hdc, x, y, idi);
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) {
  if (gdi::LookupDc(hdc) == nullptr) return FALSE;
  if (const ICONRES* res = gdi::ModuleIcon(icon)) {
    gdi::DrawModuleIcon(hdc, x, y, res);
    return TRUE;
  }
  if (icon < gdi::kFirstIcon || icon > gdi::kLastIcon) return FALSE;
  gdi::DrawStock(hdc, x, y, icon);
  return TRUE;
}

}  // extern "C"
