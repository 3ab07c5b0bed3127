// The host window of the live device.
#include "live/live_display.h"

#include <cstdlib>
#include <cstring>

namespace win16::live {

bool VideoInit(std::string* why) {
  /* Ctrl+C in the terminal ends the run as it ends any other run; closing
     the last window is the desktop's business, not a quit. */
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (why) *why = SDL_GetError();
    return false;
  }
  /* Without a display SDL falls back to drawing nowhere: that is no
     display for a person, unless SDL_VIDEODRIVER asked for it (tests). */
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = getenv("SDL_VIDEODRIVER");
  bool headless = driver && (!strcmp(driver, "offscreen") || !strcmp(driver, "dummy"));
  if (SDL_GetNumVideoDisplays() < 1 || (headless && !(asked && !strcmp(asked, driver)))) {
    if (why) *why = "no display (DISPLAY and WAYLAND_DISPLAY are not set or not reachable)";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  /* Once a display is found, SDL's video stays up until the process ends:
     the X libraries it loads are not unloaded and loaded again for each
     window (and what they keep is theirs, not a leak of ours). */
  static bool held = false;
  if (!held) held = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  return true;
}

void VideoQuit() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

int ChooseZoom(int wanted, int w, int h) {
  if (wanted >= 1 && wanted <= 4) return wanted;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
  return (2 * w <= usable.w && 2 * h <= usable.h) ? 2 : 1;
}

Display::~Display() {
  if (strip_tex_) SDL_DestroyTexture(strip_tex_);
  if (screen_tex_) SDL_DestroyTexture(screen_tex_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  if (video_) VideoQuit();
}

bool Display::MakeTextures() {
  if (screen_tex_) SDL_DestroyTexture(screen_tex_);
  if (strip_tex_) SDL_DestroyTexture(strip_tex_);
  strip_tex_ = nullptr;
  screen_tex_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_XBGR8888,
                                  SDL_TEXTUREACCESS_STREAMING, w_, h_);
  if (!screen_tex_) return false;
  if (strip_h_ > 0) {
    strip_tex_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_XBGR8888,
                                   SDL_TEXTUREACCESS_STREAMING, w_, strip_h_);
    if (!strip_tex_) return false;
  }
  last_.clear();
  return true;
}

bool Display::Open(int zoom, int w, int h, int strip_h, std::string* why) {
  if (!VideoInit(why)) return false;
  video_ = true;
  zoom_ = zoom < 1 ? 1 : zoom;
  w_ = w;
  h_ = h;
  strip_h_ = strip_h;
  window_ = SDL_CreateWindow("Windows", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             w_ * zoom_, (h_ + strip_h_) * zoom_, SDL_WINDOW_SHOWN);
  /* The software renderer: a few frames a second of at most 2560 x 2048
     need no graphics driver, and none gets loaded into the run. */
  if (window_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!window_ || !renderer_ || !MakeTextures()) {
    if (why) *why = SDL_GetError();
    return false;
  }
  return true;
}

void Display::SetTitle(const std::string& title) {
  if (!window_ || title == title_) return;
  title_ = title;
  SDL_SetWindowTitle(window_, title.c_str());
}

void Display::Render() {
  SDL_RenderClear(renderer_);
  SDL_Rect screen = {0, 0, w_ * zoom_, h_ * zoom_};
  SDL_RenderCopy(renderer_, screen_tex_, nullptr, &screen);
  if (strip_tex_) {
    SDL_Rect strip = {0, h_ * zoom_, w_ * zoom_, strip_h_ * zoom_};
    SDL_RenderCopy(renderer_, strip_tex_, nullptr, &strip);
  }
}

void Display::Show(const uint32_t* screen, int w, int h, const uint32_t* strip, bool force) {
  if (!window_) return;
  if (w != w_ || h != h_) {
    w_ = w;
    h_ = h;
    SDL_SetWindowSize(window_, w_ * zoom_, (h_ + strip_h_) * zoom_);
    if (!MakeTextures()) return;
    force = true;
  }
  size_t n = (size_t)w * h;
  bool changed = last_.size() != n || memcmp(last_.data(), screen, n * sizeof(uint32_t)) != 0;
  if (changed) {
    last_.assign(screen, screen + n);
    SDL_UpdateTexture(screen_tex_, nullptr, screen, w * (int)sizeof(uint32_t));
  }
  if (strip && strip_tex_) {
    SDL_UpdateTexture(strip_tex_, nullptr, strip, w * (int)sizeof(uint32_t));
    changed = true;
  }
  if (!changed && !force) return;
  Render();
  SDL_RenderPresent(renderer_);
}

void Display::Redraw() {
  if (!renderer_) return;
  Render();
  SDL_RenderPresent(renderer_);
}

bool Display::ReadBack(std::vector<uint32_t>* pixels, int* w, int* h) {
  if (!renderer_) return false;
  int ow, oh;
  if (SDL_GetRendererOutputSize(renderer_, &ow, &oh) != 0) return false;
  /* The back buffer is undefined after a present: draw the frame again. */
  Render();
  pixels->assign((size_t)ow * oh, 0);
  bool ok = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_XBGR8888, pixels->data(),
                                 ow * (int)sizeof(uint32_t)) == 0;
  SDL_RenderPresent(renderer_);
  *w = ow;
  *h = oh;
  return ok;
}

}  // namespace win16::live
