// System colours: the Windows 3.1 default scheme.

#include "gdi/gdi_internal.h"

namespace gdi {
namespace {

constexpr int kColourCount = COLOR_BTNHIGHLIGHT + 1;

COLORREF g_colours[kColourCount] = {
    RGB(192, 192, 192),  // COLOR_SCROLLBAR
    RGB(0, 128, 128),    // COLOR_BACKGROUND (the desktop)
    RGB(0, 0, 128),      // COLOR_ACTIVECAPTION
    RGB(255, 255, 255),  // COLOR_INACTIVECAPTION
    RGB(255, 255, 255),  // COLOR_MENU
    RGB(255, 255, 255),  // COLOR_WINDOW
    RGB(0, 0, 0),        // COLOR_WINDOWFRAME
    RGB(0, 0, 0),        // COLOR_MENUTEXT
    RGB(0, 0, 0),        // COLOR_WINDOWTEXT
    RGB(255, 255, 255),  // COLOR_CAPTIONTEXT
    RGB(192, 192, 192),  // COLOR_ACTIVEBORDER
    RGB(192, 192, 192),  // COLOR_INACTIVEBORDER
    RGB(255, 255, 232),  // COLOR_APPWORKSPACE
    RGB(0, 0, 128),      // COLOR_HIGHLIGHT
    RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    RGB(192, 192, 192),  // COLOR_BTNFACE
    RGB(128, 128, 128),  // COLOR_BTNSHADOW
    RGB(128, 128, 128),  // COLOR_GRAYTEXT
    RGB(0, 0, 0),        // COLOR_BTNTEXT
    RGB(0, 0, 0),        // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
};

uint32_t g_generation = 0;

}  // namespace

uint32_t SysColourGeneration() { return g_generation; }

COLORREF SysColour(int index) {
  if (index < 0 || index >= kColourCount) return 0;
  return g_colours[index];
}

}  // namespace gdi

extern "C" {

DWORD GetSysColor(int index) {
  return gdi::SysColour(index);
}

void SetSysColors(int count, const int* indexes, const COLORREF* colours) {
  if (indexes == nullptr || colours == nullptr) return;
  for (int i = 0; i < count; ++i) {
    if (indexes[i] >= 0 && indexes[i] < gdi::kColourCount)
      gdi::g_colours[indexes[i]] = colours[i] & 0xFFFFFF;
  }
  ++gdi::g_generation;
}

}  // extern "C"
