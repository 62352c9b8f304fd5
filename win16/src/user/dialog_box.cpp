// DialogBox: builds a dialog from its template, runs its modal loop, and destroys it; and the
// dialog functions around it.
#include "win16/user/user.h"

#include <algorithm>

#include "user/user_internal.h"
#include "win16/mmsystem/clock.h"
#include "win16/kernel/entry_lock.h"
#include "win16/kernel/resources.h"
#include "win16/kernel/trace.h"

namespace win16::detail {
namespace {

constexpr INT16 kDialogFailed = -1;

// Builds the window objects from a parsed template and calls no dialog procedure. The dialog comes
// first because each control needs its handle as parent and its base units for the size in pixels.
HWND CreateDialogFromTemplate(const DialogTemplate& t, HINSTANCE instance, HWND owner, DLGPROC proc) {
  Renderer* renderer = InstalledRenderer();
  Window& dialog = CreateWindowObject();
  dialog.kind = WindowKind::Dialog;
  dialog.parent = owner;
  dialog.style = t.style & ~WS_VISIBLE;  // shown once WM_INITDIALOG has run
  dialog.exStyle = t.exStyle;
  dialog.text = t.caption;
  dialog.units = {t.x, t.y, t.cx, t.cy};
  dialog.proc = proc;
  dialog.instance = instance;
  dialog.faceName = t.faceName;
  dialog.pointSize = t.pointSize;
  // The renderer is asked to measure the font only when the template sets one (DS_SETFONT);
  // without that, or without a renderer, the fixed headless units are used.
  dialog.baseUnits = renderer != nullptr && (t.style & DS_SETFONT) ? renderer->FontBaseUnits(t.faceName, t.pointSize)
                                                                   : kHeadlessBaseUnits;
  dialog.rect = DialogUnitsToPixels(dialog.units, dialog.baseUnits);
  HWND handle = dialog.handle;
  for (const DialogItemTemplate& item : t.items) {
    Window& c = CreateWindowObject();
    c.parent = handle;
    c.classAtom = ClassAtom(item.windowClass);
    c.kind = ControlKind(c.classAtom, item.style);
    c.style = item.style;
    c.exStyle = item.exStyle;
    c.id = item.id;
    // A control whose template text is a number rather than a string starts with an empty text.
    c.text = item.text.isNumber ? std::string() : item.text.text;
    c.templateText = c.text;
    c.units = {item.x, item.y, item.cx, item.cy};
    // The dialog is looked up by its handle again, so nothing in the loop relies on the reference
    // `dialog` once more windows have been created.
    c.baseUnits = FindWindow(handle)->baseUnits;
    c.rect = DialogUnitsToPixels(c.units, c.baseUnits);
    c.enabled = (item.style & WS_DISABLED) == 0;
    // The children stay in template order. Tab stops, groups and mnemonics all walk this list, so
    // its order decides how the keyboard moves through the dialog.
    FindWindow(handle)->children.push_back(c.handle);
  }
  return handle;
}

HWND FirstTabStop(const Window& dialog) {
  for (HWND child : dialog.children) {
    const Window* c = FindWindow(child);
    // The child's own WS_VISIBLE bit is what is tested; the dialog itself is still hidden when
    // this runs.
    if (c != nullptr && (c->style & WS_TABSTOP) && (c->style & WS_VISIBLE) && c->enabled) return child;
  }
  return 0;
}

// Waits for input with the entry lock released, and applies it; ends when the dialog has ended.
// Gives false when the host gave the dialog up.
bool RunModalLoop(HWND handle, InputDriver& driver) {
  for (;;) {
    Window* dialog = FindWindow(handle);
    // Tested at the top of each pass, so a dialog ended during WM_INITDIALOG, by a timer or by the
    // last input leaves before the next wait.
    if (dialog == nullptr || dialog->ended) return true;
    // After a timer has fired the loop starts over, because the procedure may have ended the
    // dialog.
    if (FireDueTimer(handle)) continue;
    std::optional<std::uint64_t> deadline = NextTimerDue(handle);
    // The depth given back here goes to ReenterModule, so that nested entries are restored as they
    // were. The window and timer lookups above come before the release, while the lock is still
    // held.
    std::size_t depth = ReleaseModuleLock();
    InputEvent event = driver.NextInput(handle, deadline);
    ReenterModule(depth);
    if (event.kind == InputEvent::Kind::Quit) return false;
    ApplyInput(handle, event);
  }
}

void DestroyDialog(HWND handle) {
  Renderer* renderer = InstalledRenderer();
  // The dialog leaves the screen first. WM_DESTROY then reaches the procedure while the controls
  // still exist, so it can read them one last time.
  if (renderer != nullptr) renderer->DialogHidden(handle);
  CallDialogProc(handle, WM_DESTROY, 0, 0);
  Window* dialog = FindWindow(handle);
  if (dialog == nullptr) return;
  for (HWND child : dialog->children) {
    // Timers go before the window they belong to, for the children and then for the dialog, so
    // none is left for a handle that no longer exists.
    KillTimersOf(child);
    DestroyWindowObject(child);
  }
  KillTimersOf(handle);
  DestroyWindowObject(handle);
}

}  // namespace

const char* MessageName(UINT message) {
  switch (message) {
    case WM_DESTROY:
      return "WM_DESTROY";
    case WM_CLOSE:
      return "WM_CLOSE";
    case WM_ENDSESSION:
      return "WM_ENDSESSION";
    case WM_HELP:
      return "WM_HELP";
    case WM_CONTEXTMENU:
      return "WM_CONTEXTMENU";
    case WM_INITDIALOG:
      return "WM_INITDIALOG";
    case WM_COMMAND:
      return "WM_COMMAND";
    case WM_TIMER:
      return "WM_TIMER";
    case WM_HSCROLL:
      return "WM_HSCROLL";
    case WM_VSCROLL:
      return "WM_VSCROLL";
    default:
      // Messages from WM_USER up to 0x7FFF share one name, as their meaning is private to the
      // program; the trace carries the number beside it. Other unknown messages get an empty name.
      return message >= WM_USER && message < 0x8000 ? "WM_USER+" : "";
  }
}

LRESULT CallDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = FindWindow(dialog);
  // A handle that is not a dialog with a procedure gives 0, which callers read as a message left
  // unhandled.
  if (w == nullptr || w->kind != WindowKind::Dialog || w->proc == nullptr) return 0;
  // The procedure may change or destroy windows, so `w` is not used once the call is made.
  DLGPROC proc = w->proc;
  TraceLine("DialogProc")
      .Arg("dialog", dialog)
      .Arg("message", message)
      .Arg("name", MessageName(message))
      .Arg("wParam", wParam)
      .Arg("lParam", lParam)
      .Result("called");
  // Both objects live until this function returns, so they cover the whole run of the procedure,
  // including any calls it makes back into these functions.
  ModuleEntry entry;
  PolledClockAdvance letTimePass;
  BOOL handled = proc(dialog, message, wParam, lParam);
  TraceLine("DialogProc")
      .Arg("dialog", dialog)
      .Arg("message", message)
      .Arg("name", MessageName(message))
      .Result(handled);
  return handled;
}

}  // namespace win16::detail

using namespace win16;

INT16 DialogBox(HINSTANCE instance, FARPTR templateName, HWND owner, DLGPROC dialogProc) {
  // Each use comes before a window is created, so a failure has only its reason to trace and
  // nothing to destroy.
  auto fail = [&](const char* reason) {
    TraceLine("DialogBox")
        .Arg("instance", instance)
        .Arg("template", static_cast<std::int64_t>(templateName))
        .Arg("owner", owner)
        .Arg("error", reason)
        .Result(detail::kDialogFailed);
    return detail::kDialogFailed;
  };
  ResourceId name;
  if (!ResourceIdFromFarPtr(templateName, name)) return fail("the template name cannot be read");
  const Resource* resource = FindModuleResource(instance, ResourceId::Number(RT_DIALOG), name);
  if (resource == nullptr) return fail("the module has no such dialog template");
  DialogTemplate parsed;
  std::string error;
  if (!ParseDialogTemplate(resource->data, parsed, error)) return fail("the dialog template is damaged");
  // Fetched once: this driver serves the dialog for its whole loop, even if another is installed
  // meanwhile.
  InputDriver* driver = InstalledInputDriver();
  if (driver == nullptr) return fail("no desktop to show a dialog on");
  if (dialogProc == nullptr) return fail("no dialog procedure");

  HWND handle = detail::CreateDialogFromTemplate(parsed, instance, owner, dialogProc);
  TraceLine("DialogBox")
      .Arg("instance", instance)
      .Arg("template", name.Describe())
      .Arg("owner", owner)
      .Arg("caption", parsed.caption)
      .Result(std::string("dialog ") + std::to_string(handle));
  Window* dialog = FindWindow(handle);
  HWND first = detail::FirstTabStop(*dialog);
  // The procedure gets the first tab stop in wParam. A nonzero answer accepts it as the focus, but
  // it is set only if the dialog has no focus by then.
  LRESULT focusDefault = detail::CallDialogProc(handle, WM_INITDIALOG, first, 0);
  dialog = FindWindow(handle);
  if (focusDefault != 0 && first != 0 && dialog->focus == 0) detail::SetFocusControl(*dialog, first);
  dialog->style |= WS_VISIBLE;
  dialog->shown = true;
  if (Renderer* renderer = InstalledRenderer()) renderer->DialogShown(handle);

  bool ended = detail::RunModalLoop(handle, *driver);
  // The result is read before DestroyDialog removes the window that holds it. A host that gives up
  // yields -1, the same value as a failed start.
  INT16 result = ended ? FindWindow(handle)->result : detail::kDialogFailed;
  detail::DestroyDialog(handle);
  TraceLine("DialogBox")
      .Arg("dialog", handle)
      .Arg("ended", ended ? "EndDialog" : "given up by the host")
      .Result(result);
  return result;
}

void EndDialog(HWND dialog, INT16 result) {
  Window* w = FindWindow(dialog);
  bool isDialog = w != nullptr && w->kind == WindowKind::Dialog;
  // This only marks the dialog; RunModalLoop sees the mark once the procedure has returned, and
  // DialogBox destroys the window. The first call wins: ending with 1 and then with 2 gives 1.
  if (isDialog && !w->ended) {
    w->ended = true;
    w->result = result;
  }
  TraceLine("EndDialog").Arg("dialog", dialog).Arg("nResult", result).Result(isDialog ? 1 : 0);
}

HWND GetDlgItem(HWND dialog, INT16 id) {
  Window* c = FindControl(dialog, static_cast<WORD>(id));
  HWND handle = c != nullptr ? c->handle : 0;
  TraceLine("GetDlgItem").Arg("dialog", dialog).Arg("id", id).Result(handle);
  return handle;
}
