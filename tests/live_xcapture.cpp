// Captures a window of the X server as PNG, and compares it with the
// desktop's own screenshot of the same moment: every desktop pixel must be
// a zoom x zoom block of the same colour in the window.
//
//   live_xcapture WINDOW-ID OUT.png [--compare DESKTOP.png] [--title TEXT]
//
// Exit 0 when the capture was written and every check held; 1 otherwise.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/png_writer.h"

namespace {

// Returns how far a channel mask sits above bit 0 by counting its trailing zero bits; a zero mask
// gives 0. For a red mask of 0xFF0000 the loop runs 16 times.
int Shift(unsigned long mask) {
  int s = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}

// Prefers the UTF-8 _NET_WM_NAME property, reading at most 1024 32-bit units of it, and falls back
// to WM_NAME through XFetchName. A window with neither gives an empty string.
std::string WindowTitle(Display* d, Window w) {
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom net_name = XInternAtom(d, "_NET_WM_NAME", False);
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(d, w, net_name, 0, 1024, False, utf8, &type, &format, &n, &after,
                         &data) == Success && data) {
    title.assign(reinterpret_cast<char*>(data), n);
    XFree(data);
    return title;
  }
  char* name = nullptr;
  if (XFetchName(d, w, &name) && name) {
    title = name;
    XFree(name);
  }
  return title;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: live_xcapture WINDOW-ID OUT.png [--compare DESKTOP.png] [--title TEXT]\n");
    return 2;
  }
  Window win = (Window)strtoul(argv[1], nullptr, 0);
  const char* out = argv[2];
  const char* compare = nullptr;
  const char* want_title = nullptr;
  // Options are read as flag-value pairs from the third argument on; an unknown flag skips its
  // value, and a trailing flag with no value is ignored.
  for (int i = 3; i + 1 < argc; i += 2) {
    if (!strcmp(argv[i], "--compare")) compare = argv[i + 1];
    else if (!strcmp(argv[i], "--title")) want_title = argv[i + 1];
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    fprintf(stderr, "live_xcapture: cannot open the X display\n");
    return 1;
  }
  XWindowAttributes attr;
  // An id of 0, which is also what an unparsable argument yields, counts as no window.
  if (!win || !XGetWindowAttributes(d, win, &attr)) {
    fprintf(stderr, "live_xcapture: no window %lu\n", (unsigned long)win);
    return 1;
  }
  XImage* img = XGetImage(d, win, 0, 0, attr.width, attr.height, AllPlanes, ZPixmap);
  if (!img) {
    fprintf(stderr, "live_xcapture: cannot read the window\n");
    return 1;
  }
  int w = attr.width, h = attr.height;
  std::vector<uint32_t> px((size_t)w * h);
  // With masks 0xFF0000, 0xFF00 and 0xFF the shifts are 16, 8 and 0, so pixel 0x123456 gives red
  // 0x12, green 0x34 and blue 0x56.
  int rs = Shift(img->red_mask), gs = Shift(img->green_mask), bs = Shift(img->blue_mask);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned long p = XGetPixel(img, x, y);
      uint32_t r = (p & img->red_mask) >> rs, g = (p & img->green_mask) >> gs,
               b = (p & img->blue_mask) >> bs;
      // Red goes in the low byte and blue in the third, the layout the comparison below expects of
      // PngRead's pixels.
      px[(size_t)y * w + x] = r | (g << 8) | (b << 16);
    }
  XDestroyImage(img);
  int failed = 0;
  // A wrong title only marks the run failed; the capture is still written.
  if (want_title) {
    std::string title = WindowTitle(d, win);
    if (title != want_title) {
      fprintf(stderr, "live_xcapture: window title \"%s\", expected \"%s\"\n", title.c_str(),
              want_title);
      failed = 1;
    }
  }
  XCloseDisplay(d);
  if (!PngWrite(out, w, h, px.data())) {
    fprintf(stderr, "live_xcapture: cannot write %s\n", out);
    return 1;
  }
  printf("captured %d x %d to %s\n", w, h, out);
  if (compare) {
    int dw, dh;
    std::vector<uint32_t> desk;
    // The zoom is the width ratio and must be whole: a 640-wide screenshot fits a 1280-wide window
    // at zoom 2, but a 1300-wide window is refused.
    if (!PngRead(compare, &dw, &dh, &desk) || dw <= 0 || w % dw != 0) {
      fprintf(stderr, "live_xcapture: cannot compare with %s (%d wide, window %d)\n", compare,
              dw, w);
      return 1;
    }
    int zoom = w / dw;
    // A taller window is accepted and its extra rows are not compared. For example, 980 rows hold
    // a 480-row screen at zoom 2, leaving rows 960 and up unchecked.
    if (dh * zoom > h) {
      fprintf(stderr, "live_xcapture: window %d high holds no %d x %d screen\n", h, dh, zoom);
      return 1;
    }
    long wrong = 0;
    // Host pixel (x,y) is checked against desktop pixel (x/zoom, y/zoom), so at zoom 2 host (5,3)
    // meets desktop (2,1).
    for (int y = 0; y < dh * zoom; ++y)
      for (int x = 0; x < w; ++x)
        if (px[(size_t)y * w + x] != desk[(size_t)(y / zoom) * dw + x / zoom]) {
          // Only the first five mismatches are printed; every one is counted.
          if (wrong < 5)
            fprintf(stderr, "live_xcapture: host (%d,%d) %06X, desktop (%d,%d) %06X\n", x, y,
                    px[(size_t)y * w + x], x / zoom, y / zoom,
                    desk[(size_t)(y / zoom) * dw + x / zoom]);
          ++wrong;
        }
    printf("zoom %d: %ld of %ld host pixels differ from the desktop's screenshot\n", zoom,
           wrong, (long)w * dh * zoom);
    if (wrong) failed = 1;
  }
  return failed;
}
