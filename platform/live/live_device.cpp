// The live input device: a person at the host display.
//
// Step, called whenever every queue of the desktop is idle:
//
//   refresh the window (paints delivered, screen composed, title)
//   run the host-event file's next lines, if any (they push host events)
//   translate every host event already queued ------------> acted: return
//   wait for host events until the next timer is due:
//     an event that reaches the desktop ------------------> acted: return
//     the timer is due -----------------> kWaiting (kActed when stuck)
//
// While a person looks at a dialog nothing else happens, so the wait is
// what makes the 500 ms and 1500 ms timers of the desktop felt in real
// time. Timers already due that this wait cannot fire are not waited for.
//
// The live window is a library of its own (libwin16live.so, linked only by
// programs that show a window): it uses the platform's public API alone.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <strings.h>

#include <algorithm>
#include <cstdlib>

#include "host/png_writer.h"
#include "live/live_display.h"
#include "live/live_script.h"
#include "live/live_strip.h"
#include "live/live_translate.h"
#include "win16/desktop.h"
#include "win16/gdi.h"
#include "win16/live.h"
#include "win16/screen.h"
#include "win16/testctl.h"
#include "win16/user.h"

namespace win16 {
namespace {

/* Longest single wait for host events, ms (with a host-event file, which
   may wait for something outside the desktop, kScriptWaitMs). */
constexpr Uint32 kMaxWaitMs = 1000;
constexpr Uint32 kScriptWaitMs = 50;

/* Dialogs, message boxes among them, are windows of the dialog class. */
bool IsDialog(HWND hwnd) {
  char name[16];
  return GetClassName(hwnd, name, sizeof name) > 0 && strcasecmp(name, "#32770") == 0;
}

class LiveDeviceImpl : public LiveDevice, public live::ScriptHost {
 public:
  explicit LiveDeviceImpl(const LiveOptions& options)
      : options_(options), strip_(options.disks, options.diskDrive), translator_(1) {}

  ~LiveDeviceImpl() override {
    if (made_real_) ClockSetVirtual(TRUE);
  }

  bool Open(std::string* why) {
    int w, h;
    ScreenGetSize(&w, &h);
    std::string err;
    if (!live::VideoInit(&err)) {
      if (why) *why = "no display: " + err;
      return false;
    }
    int zoom = live::ChooseZoom(options_.zoom, w, h + strip_.height());
    live::VideoQuit();
    if (!display_.Open(zoom, w, h, strip_.height(), &err)) {
      if (why) *why = "cannot open the live window: " + err;
      return false;
    }
    translator_ = live::Translator(zoom);
    if (const char* path = getenv("WIN16_LIVE_EVENTS"); path && *path) {
      script_ = std::make_unique<live::EventScript>();
      if (!script_->LoadFile(path)) {
        if (why) *why = script_->error();
        return false;
      }
    }
    Refresh(true);
    return true;
  }

  /* ---- LiveDevice ---- */
  int zoom() const override { return display_.zoom(); }
  std::string title() const override { return display_.title(); }

  bool SaveHostPng(const std::string& path) override {
    Refresh(true);
    std::vector<uint32_t> px;
    int w, h;
    return display_.ReadBack(&px, &w, &h) && PngWrite(path.c_str(), w, h, px.data());
  }

  bool InsertDisk(size_t index) override {
    if (index >= strip_.count()) return false;
    bool ok = strip_.Insert((int)index);
    Refresh(false);
    return ok;
  }

  /* ---- ScriptHost ---- */
  Uint32 window_id() const override { return display_.window_id(); }

  unsigned long native_window() const override {
    SDL_Window* w = SDL_GetWindowFromID(display_.window_id());
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!w || !SDL_GetWindowWMInfo(w, &info)) return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) return (unsigned long)info.info.x11.window;
#endif
    return 0;
  }

  bool StripButton(int index, int* x, int* y) override {
    POINT c;
    if (!strip_.ButtonCentre(index, &c)) return false;
    *x = c.x * zoom() + zoom() / 2;
    *y = display_.screen_host_height() + c.y * zoom() + zoom() / 2;
    return true;
  }

  /* ---- InputDevice ---- */
  InputStep Step(bool stuck) override;

 private:
  void Refresh(bool force);
  bool Drain();
  bool Handle(const SDL_Event& e);
  bool Close();
  bool StripPress(int host_x, int host_y);
  /* Runs the host-event file; false when it failed (error() set). */
  bool RunScript();

  LiveOptions options_;
  live::DiskStrip strip_;
  live::Translator translator_;
  live::Display display_;
  std::unique_ptr<live::EventScript> script_;
  std::vector<uint32_t> strip_pixels_;
  bool made_real_ = false;        /* we switched the clock to real time */
  SDL_Keycode swallowed_ = 0;     /* a strip key whose release is ours too */
};

void LiveDeviceImpl::Refresh(bool force) {
  if (!DesktopIsOpen()) return;
  ScreenUpdate();
  /* The composed screen itself, as screenshots read it. */
  int w = 0, h = 0;
  const COLORREF* screen = ScreenPixels(&w, &h);
  if (!screen) return;
  const uint32_t* strip = nullptr;
  if (strip_.height() > 0 && (force || strip_.Stale() || strip_pixels_.empty())) {
    if (strip_.Draw(w, &strip_pixels_)) strip = strip_pixels_.data();
  }
  display_.Show(screen, w, h, strip, force);
  HWND active = GetActiveWindow();
  if (!active) active = input::Foreground();
  std::string caption = active ? input::Text(active) : "";
  display_.SetTitle(caption.empty() ? options_.title : caption);
}

bool LiveDeviceImpl::Close() {
  HWND fg = input::Foreground();
  if (!fg) return false;
  HWND cancel = GetDlgItem(fg, IDCANCEL);
  if (cancel && IsWindowVisible(cancel)) {
    if (!IsWindowEnabled(cancel)) return false;
    return input::Click(cancel) != 0;
  }
  std::string caption, text;
  UINT type;
  if (IsDialog(fg) || input::IsMessageBox(fg, &caption, &text, &type))
    return input::PressKey("Esc") != 0;
  return PostMessage(fg, WM_SYSCOMMAND, SC_CLOSE, 0) != 0;
}

bool LiveDeviceImpl::StripPress(int host_x, int host_y) {
  int x = host_x / zoom(), y = (host_y - display_.screen_host_height()) / zoom();
  int hit = strip_.HitTest(x, y);
  if (hit == live::DiskStrip::kNothing) return false;
  bool ok = strip_.Insert(hit);
  Refresh(false);
  return ok;
}

bool LiveDeviceImpl::Handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) return Close();
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
          e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
          e.window.event == SDL_WINDOWEVENT_RESTORED)
        display_.Redraw();
      return false;
    case SDL_QUIT:
      return Close();
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION: {
      int y = e.type == SDL_MOUSEMOTION ? e.motion.y : e.button.y;
      if (y >= display_.screen_host_height() && !GetCapture()) {
        if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT)
          return StripPress(e.button.x, e.button.y);
        return false;
      }
      return translator_.Feed(e);
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      SDL_Keycode k = e.key.keysym.sym;
      bool strip_key = (e.key.keysym.mod & KMOD_CTRL) && (e.key.keysym.mod & KMOD_SHIFT) &&
                       k >= SDLK_1 && k <= SDLK_9;
      if (e.type == SDL_KEYDOWN && strip_key) {
        swallowed_ = k;
        return InsertDisk((size_t)(k - SDLK_1));
      }
      if (e.type == SDL_KEYUP && k == swallowed_ && swallowed_ != 0) {
        swallowed_ = 0;
        return false;
      }
      return translator_.Feed(e);
    }
    default:
      return false;
  }
}

bool LiveDeviceImpl::Drain() {
  bool acted = false;
  SDL_Event e;
  while (SDL_PollEvent(&e)) acted |= Handle(e);
  return acted;
}

bool LiveDeviceImpl::RunScript() {
  if (!script_) return true;
  if (script_->Step(this) == live::EventScript::Turn::kFailed) {
    Fail(script_->error());
    return false;
  }
  return true;
}

InputStep LiveDeviceImpl::Step(bool stuck) {
  if (ClockIsVirtual()) {
    ClockSetVirtual(FALSE);
    made_real_ = true;
  }
  Refresh(false);
  if (!RunScript()) return InputStep::kFailed;
  if (Drain()) return InputStep::kActed;
  for (;;) {
    DWORD now = ClockNow();
    DWORD due = 0;
    bool timer = DesktopNextTimer(now, &due) != 0;
    Uint32 wait = script_ ? kScriptWaitMs : kMaxWaitMs;
    if (timer) wait = std::min<Uint32>(wait, (Uint32)(due - now));
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, (int)wait)) {
      bool acted = Handle(e);
      acted |= Drain();
      if (acted) return InputStep::kActed;
    }
    if (timer && (LONG)(ClockNow() - due) >= 0)
      return stuck ? InputStep::kActed : InputStep::kWaiting;
    if (script_) {
      if (!RunScript()) return InputStep::kFailed;
      if (Drain()) return InputStep::kActed;
    }
  }
}

}  // namespace

bool LiveAvailable(std::string* why) {
  std::string err;
  if (!live::VideoInit(&err)) {
    if (why) *why = err.empty() ? "no display" : err;
    return false;
  }
  live::VideoQuit();
  return true;
}

std::unique_ptr<LiveDevice> LiveDeviceCreate(const LiveOptions& options, std::string* why) {
  auto device = std::make_unique<LiveDeviceImpl>(options);
  if (!device->Open(why)) return nullptr;
  return device;
}

}  // namespace win16
