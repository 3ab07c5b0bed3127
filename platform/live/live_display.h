/*
 * live/live_display.h - the host window of the live device: an SDL window
 * showing the desktop's screen at an integer zoom, with the disk strip
 * below it. Private to platform/live.
 *
 * Pixels come in as COLORREF rasters (0x00BBGGRR, row-major, desktop
 * resolution) and go to streaming textures of the same layout; the
 * renderer scales them by `zoom` with nearest-pixel sampling, so every
 * desktop pixel is a zoom x zoom block of host pixels.
 */
#ifndef WIN16_LIVE_DISPLAY_H
#define WIN16_LIVE_DISPLAY_H

#include <SDL2/SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace win16::live {

/* Opens SDL's video (once per Display; balanced by the destructor). false
   and *why when there is no display: SDL's offscreen and dummy drivers
   count only when SDL_VIDEODRIVER names them. */
bool VideoInit(std::string* why);
void VideoQuit();

/* The zoom for a screen of w x h desktop pixels: `wanted` (1..4) when
   given, else 2 when the host display's usable area holds the doubled
   window, else 1. */
int ChooseZoom(int wanted, int w, int h);

class Display {
 public:
  Display() = default;
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;
  ~Display();

  /* Makes the window for a w x h screen and a strip of strip_h desktop
     pixels below it. false and *why on failure. */
  bool Open(int zoom, int w, int h, int strip_h, std::string* why);

  void SetTitle(const std::string& title);
  const std::string& title() const { return title_; }
  /* Shows the screen (w x h) and the strip (w x strip_h, may be null when
     unchanged): uploads what differs from the last frame and presents when
     anything changed or `force`. The window follows a new screen size. */
  void Show(const uint32_t* screen, int w, int h, const uint32_t* strip, bool force);
  /* Presents the last frame again (the host asked: exposed, restored). */
  void Redraw();
  /* What the window shows, host pixels (COLORREF). */
  bool ReadBack(std::vector<uint32_t>* pixels, int* w, int* h);

  int zoom() const { return zoom_; }
  Uint32 window_id() const { return window_ ? SDL_GetWindowID(window_) : 0; }
  /* Host window height of the screen part (host pixels). */
  int screen_host_height() const { return h_ * zoom_; }

 private:
  void Render();
  bool MakeTextures();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* screen_tex_ = nullptr;
  SDL_Texture* strip_tex_ = nullptr;
  int zoom_ = 1;
  int w_ = 0, h_ = 0, strip_h_ = 0;        /* desktop pixels */
  std::vector<uint32_t> last_;             /* screen as last uploaded */
  std::string title_;
  bool video_ = false;                     /* VideoInit succeeded */
};

}  // namespace win16::live

#endif  // WIN16_LIVE_DISPLAY_H
