/*
 * Shows win16 dialogs as borderless SDL windows and turns SDL events and script steps into win16
 * input events. Each shown dialog has an SDL window and a canvas in shown_; a change mostly just
 * marks the entry dirty, and NextInput repaints it before it waits. NextInput is the loop: queued
 * events go first, then the script, then the repeat of a held scroll arrow, then an SDL event
 * through Translate. A mouse press leaves its state in interaction_, repeat_ or drag_, which the
 * moves and the release then read. Create has to come first, as it starts SDL, SDL_ttf and the
 * fonts.
 */
#include "desktop/sdl_desktop.h"

#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "win16/host/printable.h"
#include "win16/mmsystem/clock.h"
#include "win16/user/user.h"

namespace desktop {
namespace {

using win16::InputEvent;
using win16::Window;
using win16::WindowKind;

constexpr Uint32 kRepeatDelay = 400, kRepeatPeriod = 50;  // ms, as the platform repeats scroll arrows
constexpr int kWakePeriod = 250;                          // ms, at the longest between looks at the time
constexpr int kWheelLines = 3;

InputEvent Event(InputEvent::Kind kind, HWND control = 0) {
  InputEvent e;
  e.kind = kind;
  e.control = control;
  return e;
}

InputEvent ScrollEvent(HWND bar, WORD code, INT16 position = 0) {
  InputEvent e = Event(InputEvent::Kind::Scroll, bar);
  e.code = code;
  e.position = position;
  return e;
}

// The top is passed on unclamped: a wheel notch up at topLine 1 asks for line -2.
InputEvent ListTop(HWND list, int top) {
  InputEvent e = Event(InputEvent::Kind::ScrollList, list);
  e.line = top;
  return e;
}

// Control rectangles are relative to the client area, so callers take ClientLeft() and ClientTop()
// off a window position before testing it against one.
Rect ClientRect(const Window& w) { return {w.rect.x, w.rect.y, w.rect.width, w.rect.height}; }

// The control under a point of the client area. Group boxes and static text let the mouse
// through to what lies under them, as on the platform.
Window* ControlAt(const Window& dialog, int x, int y) {
  // Where controls overlap, the first in the order of children wins. A disabled control is
  // returned too, so that a press on it ends there and does not reach what lies beneath.
  for (HWND child : dialog.children) {
    Window* c = win16::FindWindow(child);
    if (c == nullptr || !(c->style & WS_VISIBLE) || c->kind == WindowKind::GroupBox || c->kind == WindowKind::Static) {
      continue;
    }
    if (ClientRect(*c).Contains(x, y)) return c;
  }
  return nullptr;
}

std::optional<WORD> VirtualKey(SDL_Keycode key) {
  switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return win16::VK_RETURN;
    case SDLK_ESCAPE:
      return win16::VK_ESCAPE;
    case SDLK_TAB:
      return win16::VK_TAB;
    case SDLK_SPACE:
      return win16::VK_SPACE;
    case SDLK_LEFT:
      return win16::VK_LEFT;
    case SDLK_RIGHT:
      return win16::VK_RIGHT;
    case SDLK_UP:
      return win16::VK_UP;
    case SDLK_DOWN:
      return win16::VK_DOWN;
    case SDLK_PAGEUP:
      return win16::VK_PRIOR;
    case SDLK_PAGEDOWN:
      return win16::VK_NEXT;
    case SDLK_HOME:
      return win16::VK_HOME;
    case SDLK_END:
      return win16::VK_END;
    case SDLK_F4:
      return win16::VK_F4;
    default:
      break;
  }
  // Letters and digits have their ASCII codes as virtual keys, letters in upper case whatever the
  // shift state: SDLK_c gives 'A' + 2 = 'C'.
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<WORD>('A' + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9) return static_cast<WORD>('0' + (key - SDLK_0));
  return std::nullopt;
}

// The caption moves the window; the rest of it is the dialog's.
SDL_HitTestResult HitTest(SDL_Window* window, const SDL_Point* p, void*) {
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  // SDL keeps mouse presses on a draggable area to itself, so the strip with the close box has to
  // stay out of it for MouseDown to see a press there.
  bool inCaption = p->y >= kFrameWidth && p->y < kFrameWidth + kCaptionHeight && p->x >= kFrameWidth &&
                   p->x < w - kFrameWidth - kCloseBoxWidth - 4;
  return inCaption ? SDL_HITTEST_DRAGGABLE : SDL_HITTEST_NORMAL;
}

// A variable set to nothing counts as not set.
bool HasEnv(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// A display that windows can appear on: an X server or a Wayland compositor, or a video driver
// the user chose for SDL by name.
bool HasDisplay() { return HasEnv("DISPLAY") || HasEnv("WAYLAND_DISPLAY") || HasEnv("SDL_VIDEODRIVER"); }

// An X display named alone: SDL is held to its X11 driver, so that a display that cannot be
// opened is told as that, rather than SDL going on to Wayland (whose library writes a line of its
// own on stderr) and falling back to a driver that shows nothing.
bool OnlyX11() { return HasEnv("DISPLAY") && !HasEnv("WAYLAND_DISPLAY") && !HasEnv("SDL_VIDEODRIVER"); }

// SDL's stand-ins that draw nowhere a person sees, unless the user asked for one of them.
bool ShowsWindows(const char* driver) {
  if (driver == nullptr) return false;
  std::string_view name(driver);
  bool invisible = name == "offscreen" || name == "dummy" || name == "evdev";
  // It is enough that the variable is set; its value is not compared with the driver's name.
  return !invisible || HasEnv("SDL_VIDEODRIVER");
}

}  // namespace

host::Expected<std::unique_ptr<SdlDesktop>> SdlDesktop::Create() {
  if (!HasDisplay()) {
    return host::Error{
        "no display to show windows on (DISPLAY and WAYLAND_DISPLAY are not set); "
        "headless runs go through --script"};
  }
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // The module may hold the thread for longer than a window manager waits for an answer to its
  // ping; without the ping it does not take the program for hung.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_PING, "0");
  const bool x11Only = OnlyX11();
  if (x11Only) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  const int initialised = SDL_InitSubSystem(SDL_INIT_VIDEO);
  // The hint holds for the whole process, so it is taken back as soon as the one start it was
  // meant for is over.
  if (x11Only) SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  // x11Only implies a DISPLAY that is not empty, so getenv cannot give null here.
  if (initialised != 0 && x11Only) {
    return host::Error{"cannot open display " + win16::Printable(std::getenv("DISPLAY")) +
                       "; headless runs go through --script"};
  }
  if (initialised != 0) return host::Error{std::string("the display refuses windows: ") + SDL_GetError()};
  if (!ShowsWindows(SDL_GetCurrentVideoDriver())) {
    // The message is put together before video is shut down, as SDL names no current driver
    // afterwards.
    host::Error error{std::string("the display refuses windows (SDL fell back to its ") + SDL_GetCurrentVideoDriver() +
                      " driver); headless runs go through --script"};
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return error;
  }
  std::unique_ptr<SdlDesktop> d(new SdlDesktop);
  if (TTF_Init() != 0) {
    host::Error error{std::string("the font engine does not start: ") + TTF_GetError()};
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return error;
  }
  if (host::Status opened = OpenDialogFonts(d->fonts_); !opened) {
    TTF_Quit();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return opened.error();
  }
  // A cursor that cannot be made stays null and does not fail Create; the destructor checks for
  // it.
  d->arrow_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  d->wait_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_WAIT);
  return d;
}

SdlDesktop::~SdlDesktop() {
  for (auto& [dialog, s] : shown_) {
    if (s.canvas != nullptr) SDL_FreeSurface(s.canvas);
    if (s.window != nullptr) SDL_DestroyWindow(s.window);
  }
  if (arrow_ != nullptr) SDL_FreeCursor(arrow_);
  if (wait_ != nullptr) SDL_FreeCursor(wait_);
  // The fonts must be closed while SDL_ttf still runs. Left to the members' own destruction, they
  // would go after TTF_Quit, since that comes after this body.
  fonts_.regular.reset();
  fonts_.bold.reset();
  TTF_Quit();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  // The last user of SDL shuts it down entirely, which also gives back what its D-Bus
  // connection (screen saver, input methods) holds.
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

// The font asked for is ignored: dialogs are measured in the units of the fonts that are loaded,
// which are also the ones PaintDialog draws with.
win16::BaseUnits SdlDesktop::FontBaseUnits(const std::string&, int) { return fonts_.baseUnits; }

void SdlDesktop::DialogShown(HWND dialog) {
  const Window* d = win16::FindWindow(dialog);
  if (d == nullptr) return;
  Shown s;
  s.window = SDL_CreateWindow(d->text.c_str(), d->rect.x, d->rect.y, WindowWidth(*d), WindowHeight(*d),
                              SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN);
  // Without a window the dialog gets no entry in shown_, and lookups by its handle take it as not
  // on the screen.
  if (s.window == nullptr) return;
  // Painting goes to this surface and is then copied to the window, so that SaveScreenshot has a
  // picture to read. If it is null, Present does nothing and the script never starts, as drawn
  // stays false.
  s.canvas = SDL_CreateRGBSurfaceWithFormat(0, WindowWidth(*d), WindowHeight(*d), 32, SDL_PIXELFORMAT_XRGB8888);
  SDL_SetWindowHitTest(s.window, HitTest, nullptr);
  SDL_RaiseWindow(s.window);
  // The entry must be stored before Present, which looks the dialog up here.
  shown_[dialog] = s;
  interaction_ = Interaction{};
  Present(dialog);
}

void SdlDesktop::DialogHidden(HWND dialog) {
  // The result is taken before the lookup, so it is also kept for a dialog that never got a
  // window.
  lastResult_ = win16::DialogResult(dialog);
  auto it = shown_.find(dialog);
  if (it == shown_.end()) return;
  if (!saveOnHide_.empty()) {
    // Changes may so far only have marked the dialog dirty; painting now puts its last state into
    // the picture. A failure to save goes to saveError_, as this method returns nothing.
    Present(dialog);
    if (host::Status saved = SaveScreenshot(dialog, saveOnHide_); !saved) saveError_ = saved.error().Message();
  }
  if (it->second.canvas != nullptr) SDL_FreeSurface(it->second.canvas);
  if (it->second.window != nullptr) SDL_DestroyWindow(it->second.window);
  shown_.erase(it);
  // The mouse state and the queued events name controls of the dialog that has gone; kept, they
  // would act on the next one.
  interaction_ = Interaction{};
  repeat_.reset();
  drag_.reset();
  pending_.clear();
}

void SdlDesktop::WindowChanged(HWND window) {
  const Window* w = win16::FindWindow(window);
  if (w == nullptr) return;
  // A control is not in shown_ itself, so its parent dialog is marked. Several changes before the
  // next PresentAll cost one repaint.
  auto it = shown_.find(w->kind == WindowKind::Dialog ? window : w->parent);
  if (it != shown_.end()) it->second.dirty = true;
}

void SdlDesktop::CursorChanged(HCURSOR cursor) {
  SDL_SetCursor(win16::IsWaitCursor(cursor) ? wait_ : arrow_);
  // The module may hold the thread for a while (a busy wait): the change must show at once.
  SDL_PumpEvents();
}

void SdlDesktop::SetScript(std::vector<win16::ScriptAction> actions) {
  script_ = std::move(actions);
  scriptNext_ = 0;
  // An end time left from the old script would otherwise serve as the end of the new script's
  // first Wait.
  scriptWaitUntil_.reset();
  scriptError_.clear();
}

// The period is the longest wait between calls, not a fixed beat: NextInput also calls idle after
// an event that gave no input. A period of 0 or less becomes 1 ms.
void SdlDesktop::SetIdle(std::function<void()> idle, int periodMillis) {
  idle_ = std::move(idle);
  idlePeriod_ = std::max(1, periodMillis);
}

// The handler gets window, mouse and key-down events whose window is not that of the dialog
// NextInput is serving; Translate drops other event types.
void SdlDesktop::SetForeignEvents(std::function<void(const SDL_Event&)> handler) { foreign_ = std::move(handler); }

// The window stays owned by this object and is destroyed in DialogHidden, so callers must not keep
// the pointer beyond that.
SDL_Window* SdlDesktop::DialogWindow(HWND dialog) const {
  auto it = shown_.find(dialog);
  return it == shown_.end() ? nullptr : it->second.window;
}

// Writes the canvas as it was last painted; a caller who needs pending changes in the picture has
// to present first.
host::Status SdlDesktop::SaveScreenshot(HWND dialog, const std::string& path) {
  auto it = shown_.find(dialog);
  if (it == shown_.end() || it->second.canvas == nullptr) return host::Error{"the dialog is not on the screen"};
  if (IMG_SavePNG(it->second.canvas, path.c_str()) != 0)
    return host::Error{"cannot write " + path + ": " + IMG_GetError()};
  return {};
}

void SdlDesktop::Present(HWND dialog) {
  auto it = shown_.find(dialog);
  const Window* d = win16::FindWindow(dialog);
  if (it == shown_.end() || d == nullptr || it->second.canvas == nullptr) return;
  Canvas canvas(it->second.canvas);
  PaintDialog(canvas, fonts_, *d, interaction_);
  // The surface is asked for each time, because SDL invalidates it when the window changes size.
  // Without one, the canvas is still painted and counts as drawn.
  SDL_Surface* screen = SDL_GetWindowSurface(it->second.window);
  if (screen != nullptr) {
    SDL_BlitSurface(it->second.canvas, nullptr, screen, nullptr);
    SDL_UpdateWindowSurface(it->second.window);
  }
  it->second.dirty = false;
  it->second.drawn = true;
}

void SdlDesktop::PresentAll() {
  for (auto& [dialog, s] : shown_) {
    if (s.dirty) Present(dialog);
  }
}

HWND SdlDesktop::DialogOfWindow(Uint32 windowId) const {
  for (const auto& [dialog, s] : shown_) {
    if (s.window != nullptr && SDL_GetWindowID(s.window) == windowId) return dialog;
  }
  return 0;
}

// Takes a position in the whole window, frame included. Scroll arrows, scroll pages and list lines
// act on the press and return an event; buttons and the close box are only noted here, and MouseUp
// decides.
std::optional<InputEvent> SdlDesktop::MouseDown(HWND dialog, int x, int y, int clicks) {
  Window* d = win16::FindWindow(dialog);
  if (d == nullptr) return std::nullopt;
  if ((d->style & WS_SYSMENU) && CloseBox(*d).Contains(x, y)) {
    interaction_.closePressed = true;
    shown_[dialog].dirty = true;
    return std::nullopt;
  }
  int cx = x - ClientLeft(), cy = y - ClientTop();
  Window* c = ControlAt(*d, cx, cy);
  if (c == nullptr || !c->enabled) return std::nullopt;
  HWND h = c->handle;
  Rect r = ClientRect(*c);
  Uint32 now = SDL_GetTicks();
  switch (c->kind) {
    case WindowKind::PushButton:
    case WindowKind::CheckBox:
    case WindowKind::RadioButton:
      interaction_.pressed = h;
      interaction_.pressedInside = true;
      shown_[dialog].dirty = true;
      return std::nullopt;
    case WindowKind::ScrollBar: {
      // An empty range leaves nothing to scroll.
      if (c->scrollMax <= c->scrollMin) return std::nullopt;
      bool vertical = (c->style & SBS_VERT) != 0;
      ScrollParts p = ScrollBarParts(r, vertical, c->scrollMin, c->scrollMax, c->scrollPos);
      if (p.thumb.Contains(cx, cy)) {
        drag_ = Drag{h, false, vertical ? cy - p.thumb.y : cx - p.thumb.x};
        interaction_.scrolling = h;
        // Starting from the current position lets a release without any move report that position.
        interaction_.dragPosition = c->scrollPos;
        return std::nullopt;
      }
      WORD code = p.lineUp.Contains(cx, cy)     ? SB_LINEUP
                  : p.lineDown.Contains(cx, cy) ? SB_LINEDOWN
                  : p.pageUp.Contains(cx, cy)   ? SB_PAGEUP
                                                : SB_PAGEDOWN;
      InputEvent e = ScrollEvent(h, code);
      // The first event goes out at once and NextInput sends the rest: a press at tick 1000
      // repeats at 1400 at the earliest, then at least 50 ms apart.
      repeat_ = Repeat{h, e, now + kRepeatDelay};
      return e;
    }
    case WindowKind::ListBox: {
      // At least 1, as the line under the mouse is found by dividing by it.
      int lineHeight = std::max(1, c->baseUnits.y);
      int visible = win16::VisibleLines(*c);
      int count = static_cast<int>(c->lines.size());
      // The last top line that still fills the box: 20 lines with 8 visible give 12, and a list
      // that fits gives 0.
      int maxTop = std::max(0, count - visible);
      if ((c->style & WS_VSCROLL) && ListScrollBar(r).Contains(cx, cy)) {
        if (maxTop == 0) return std::nullopt;
        ScrollParts p = ScrollBarParts(ListScrollBar(r), true, 0, maxTop, c->topLine);
        if (p.thumb.Contains(cx, cy)) {
          drag_ = Drag{h, true, cy - p.thumb.y};
          return std::nullopt;
        }
        int step = p.lineUp.Contains(cx, cy)     ? -1
                   : p.lineDown.Contains(cx, cy) ? 1
                   : p.pageUp.Contains(cx, cy)   ? -visible
                                                 : visible;
        InputEvent e = ListTop(h, c->topLine + step);
        // The step is kept beside the event because the event names a fixed top line; repeated as
        // it is, it would scroll once and then stand still.
        repeat_ = Repeat{h, e, now + kRepeatDelay, step};
        return e;
      }
      Rect text = ListTextArea(r);
      if (!text.Contains(cx, cy)) return std::nullopt;
      int line = c->topLine + (cy - text.y) / lineHeight;
      if (line >= count) return std::nullopt;
      InputEvent e = Event(InputEvent::Kind::ChooseLine, h);
      e.line = line;
      e.doubleClick = clicks >= 2;
      return e;
    }
    default:
      return std::nullopt;
  }
}

std::optional<InputEvent> SdlDesktop::MouseMove(HWND dialog, int x, int y) {
  Window* d = win16::FindWindow(dialog);
  if (d == nullptr) return std::nullopt;
  int cx = x - ClientLeft(), cy = y - ClientTop();
  if (interaction_.pressed != 0) {
    const Window* c = win16::FindWindow(interaction_.pressed);
    bool inside = c != nullptr && ClientRect(*c).Contains(cx, cy);
    // The button is repainted only when the mouse crosses its edge, and MouseUp clicks only if the
    // mouse was last inside.
    if (inside != interaction_.pressedInside) {
      interaction_.pressedInside = inside;
      shown_[dialog].dirty = true;
    }
  }
  if (!drag_) return std::nullopt;
  Window* c = win16::FindWindow(drag_->control);
  if (c == nullptr) return std::nullopt;
  Rect r = ClientRect(*c);
  if (drag_->list) {
    int maxTop = std::max(0, static_cast<int>(c->lines.size()) - win16::VisibleLines(*c));
    Rect bar = ListScrollBar(r);
    ScrollParts p = ScrollBarParts(bar, true, 0, maxTop, c->topLine);
    int top = ScrollPositionAt(p, 0, maxTop, cy - bar.y - drag_->grab);
    if (top == c->topLine) return std::nullopt;
    return ListTop(c->handle, top);
  }
  bool vertical = (c->style & SBS_VERT) != 0;
  ScrollParts p = ScrollBarParts(r, vertical, c->scrollMin, c->scrollMax, c->scrollPos);
  // Taking off the grab keeps the thumb under the mouse where it was seized. Bar at y 10, thumb at
  // 40, pressed at 45: the grab is 5, and a move to 65 puts the thumb's edge at 65 - 10 - 5 = 50
  // from the bar's start.
  int edge = (vertical ? cy - r.y : cx - r.x) - drag_->grab;
  int pos = ScrollPositionAt(p, c->scrollMin, c->scrollMax, edge);
  // Compared with the last position reported, not with scrollPos, which the program may leave
  // alone while the thumb is being dragged.
  if (pos == interaction_.dragPosition) return std::nullopt;
  interaction_.dragPosition = pos;
  shown_[dialog].dirty = true;
  return ScrollEvent(c->handle, SB_THUMBTRACK, static_cast<INT16>(pos));
}

std::optional<InputEvent> SdlDesktop::MouseUp(HWND dialog, int x, int y) {
  Window* d = win16::FindWindow(dialog);
  if (d == nullptr) return std::nullopt;
  if (interaction_.closePressed) {
    interaction_.closePressed = false;
    shown_[dialog].dirty = true;
    if (CloseBox(*d).Contains(x, y)) return Event(InputEvent::Kind::Close);
    return std::nullopt;
  }
  if (interaction_.pressed != 0) {
    HWND h = interaction_.pressed;
    bool inside = interaction_.pressedInside;
    interaction_.pressed = 0;
    interaction_.pressedInside = false;
    shown_[dialog].dirty = true;
    if (inside) return Event(InputEvent::Kind::Click, h);
    return std::nullopt;
  }
  if (repeat_) {
    HWND h = repeat_->control;
    bool list = repeat_->event.kind == InputEvent::Kind::ScrollList;
    repeat_.reset();
    // A scroll bar is told that scrolling ended; a list gets no such event, its new top line
    // having been sent already.
    if (!list) return ScrollEvent(h, SB_ENDSCROLL);
    return std::nullopt;
  }
  if (drag_) {
    HWND h = drag_->control;
    bool list = drag_->list;
    drag_.reset();
    interaction_.scrolling = 0;
    shown_[dialog].dirty = true;
    if (list) return std::nullopt;
    // The release of a thumb makes two events but only one can be returned. NextInput empties
    // pending_ first, so SB_ENDSCROLL follows right after SB_THUMBPOSITION.
    pending_.push_back(ScrollEvent(h, SB_ENDSCROLL));
    return ScrollEvent(h, SB_THUMBPOSITION, static_cast<INT16>(interaction_.dragPosition));
  }
  return std::nullopt;
}

// A break out of the switch hands the event to foreign_, while a return keeps it from there, even
// when it gives no input.
std::optional<InputEvent> SdlDesktop::Translate(HWND dialog, const SDL_Event& e) {
  auto ours = [&](Uint32 windowId) { return DialogOfWindow(windowId) == dialog; };
  switch (e.type) {
    case SDL_QUIT:
      return Event(InputEvent::Kind::Close);
    case SDL_WINDOWEVENT:
      if (!ours(e.window.windowID)) break;
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) return Event(InputEvent::Kind::Close);
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        shown_[dialog].dirty = true;
      }
      return std::nullopt;
    case SDL_MOUSEBUTTONDOWN:
      if (!ours(e.button.windowID)) break;
      if (e.button.button != SDL_BUTTON_LEFT) return std::nullopt;
      return MouseDown(dialog, e.button.x, e.button.y, e.button.clicks);
    case SDL_MOUSEMOTION:
      if (!ours(e.motion.windowID)) break;
      return MouseMove(dialog, e.motion.x, e.motion.y);
    case SDL_MOUSEBUTTONUP:
      if (!ours(e.button.windowID)) break;
      if (e.button.button != SDL_BUTTON_LEFT) return std::nullopt;
      return MouseUp(dialog, e.button.x, e.button.y);
    case SDL_MOUSEWHEEL: {
      if (!ours(e.wheel.windowID)) break;
      int x = 0, y = 0;
      // The position is read from SDL's mouse state, which is relative to the window that has the
      // mouse.
      SDL_GetMouseState(&x, &y);
      Window* d = win16::FindWindow(dialog);
      Window* c = d != nullptr ? ControlAt(*d, x - ClientLeft(), y - ClientTop()) : nullptr;
      if (c == nullptr || c->kind != WindowKind::ListBox || e.wheel.y == 0) return std::nullopt;
      // A positive y turns the wheel away from the user and moves the list up: one notch takes
      // topLine 10 to 7.
      return ListTop(c->handle, c->topLine - e.wheel.y * kWheelLines);
    }
    case SDL_KEYDOWN: {
      if (!ours(e.key.windowID)) break;
      std::optional<WORD> vk = VirtualKey(e.key.keysym.sym);
      if (!vk) return std::nullopt;
      InputEvent k = Event(InputEvent::Kind::Key);
      k.key = *vk;
      k.shift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
      k.alt = (e.key.keysym.mod & KMOD_ALT) != 0;
      return k;
    }
    default:
      return std::nullopt;
  }
  if (foreign_) foreign_(e);
  return std::nullopt;
}

// Returns the script's next input. With none to give, it sets waitMillis if a Wait is still
// running, and leaves it empty when the script is over or the dialog has not been painted yet.
std::optional<InputEvent> SdlDesktop::ScriptStep(HWND dialog, std::optional<Uint32>& waitMillis) {
  auto it = shown_.find(dialog);
  if (it == shown_.end() || !it->second.drawn) return std::nullopt;
  while (scriptNext_ < script_.size()) {
    const win16::ScriptAction& a = script_[scriptNext_];
    Uint32 now = SDL_GetTicks();
    if (a.kind == win16::ScriptAction::Kind::Wait) {
      // The wait counts from when the step is reached, and the end time is kept over the calls
      // until it has passed.
      if (!scriptWaitUntil_) scriptWaitUntil_ = now + a.millis;
      // The signed difference stays right when the 32-bit tick count wraps: an end at 0xFFFFFFF0
      // and now at 5 give 21, so the wait is over.
      if (static_cast<Sint32>(now - *scriptWaitUntil_) < 0) {
        waitMillis = *scriptWaitUntil_ - now;
        return std::nullopt;
      }
      scriptWaitUntil_.reset();
      ++scriptNext_;
      continue;
    }
    win16::ScriptAction action = a;  // a copy: host code may add actions meanwhile
    // The step is counted before it runs, so that code which comes back into NextInput goes on
    // with the next step and does not run this one again.
    ++scriptNext_;
    if (action.kind == win16::ScriptAction::Kind::Run) {
      // The code run may take a picture of the dialog, so the canvas is brought up to date first.
      PresentAll();
      if (action.run) action.run(dialog);
      continue;
    }
    InputEvent e;
    if (!win16::ScriptEvent(dialog, action, e, scriptError_)) {
      // The script ends here, and the dialog as Cancel would; the person may go on if it stays.
      scriptNext_ = script_.size();
      return win16::CancelInput();
    }
    return e;
  }
  return std::nullopt;
}

InputEvent SdlDesktop::NextInput(HWND dialog, std::optional<std::uint64_t> deadlineMicros) {
  for (;;) {
    // Asked on each turn of the loop, so a wish to stop is noticed after one wait at the latest.
    if (giveUp_ && giveUp_()) return Event(InputEvent::Kind::Quit);
    if (!pending_.empty()) {
      InputEvent e = pending_.front();
      pending_.pop_front();
      return e;
    }
    PresentAll();
    std::optional<Uint32> scriptWait;
    if (auto e = ScriptStep(dialog, scriptWait)) return *e;
    // A Run step may have changed the dialog after the first painting, and the wait below would
    // leave that unseen.
    PresentAll();

    int timeout = idle_ ? idlePeriod_ : kWakePeriod;
    if (deadlineMicros) {
      std::uint64_t now = win16::ClockMicros();
      if (now >= *deadlineMicros) return InputEvent{};
      // Rounded up to whole milliseconds: 1500 µs left give 2 ms. Rounded down, the wait would end
      // before the deadline.
      timeout = static_cast<int>(std::min<std::uint64_t>(timeout, (*deadlineMicros - now + 999) / 1000));
    }
    Uint32 ticks = SDL_GetTicks();
    if (repeat_) {
      if (static_cast<Sint32>(ticks - repeat_->next) >= 0) {
        // Counted from now and not from the time it was due, so that a slow handler does not build
        // up a burst of repeats.
        repeat_->next = ticks + kRepeatPeriod;
        if (repeat_->event.kind == InputEvent::Kind::ScrollList) {
          const Window* list = win16::FindWindow(repeat_->control);
          if (list != nullptr) return ListTop(list->handle, list->topLine + repeat_->listStep);
        }
        return repeat_->event;
      }
      timeout = std::min(timeout, static_cast<int>(repeat_->next - ticks));
    }
    if (scriptWait) timeout = std::min(timeout, static_cast<int>(*scriptWait));
    SDL_Event e;
    // At least 1 ms, since a timeout of 0 would only poll and keep the loop spinning.
    if (SDL_WaitEventTimeout(&e, std::max(1, timeout)) != 0) {
      if (auto input = Translate(dialog, e)) return *input;
    }
    if (idle_) idle_();
  }
}

}  // namespace desktop
