// orvcap dialog source|format: the driver's Video Source or Video Format dialog, on the desktop
// in a real window, or headless from a script of what a person does.
#include <memory>
#include <ostream>

#include "client/driver_session.h"
#include "client/module_paths.h"
#include "client/output_guard.h"
#include "client/platform_setup.h"
#include "client/virtual_clock_scope.h"
#include "command_line.h"
#include "desktop/desktop_module.h"
#include "desktop_installed.h"
#include "settings_changes.h"
#include "stop_request.h"
#include "tool.h"
#include "vfw/capture.h"
#include "win16/files/bounded_file.h"
#include "win16/host/headless.h"
#include "win16/host/host_module.h"
#include "win16/kernel/loader.h"
#include "win16/user/desktop.h"

namespace tool {
namespace {

// A script is what a person does in one dialog, an action a line: a megabyte is far beyond any.
constexpr win16::FileKind kScriptFile{"the script", 1 << 20};

// The parser fills these fields, then CheckOptions validates them and derives the channel, and
// RunDialog reads the result. One object serves a whole run of the verb.
struct DialogOptions {
  std::vector<std::string> args;  // source or format
  // Not set by an option of its own: CheckOptions overwrites it from the source or format
  // argument.
  DWORD channel = VIDEO_EXTERNALIN;
  std::string script;
  std::string screenshot;
  bool window = false;  // --window: a script drives the real window
};

// Binds each option to a field of `options`, which the parser fills later, so the object must
// outlive the parse; DialogVerb keeps it in a shared_ptr for that.
void DefineOptions(CLI::App& app, DialogOptions& options) {
  AddArguments(app, options.args);
  AddFileOption(app, "--script", options.script, "the dialog script");
  AddFileOption(app, "--screenshot", options.screenshot, "the screenshot");
  AddFlag(app, "--window", options.window);
}

// The usage checks; sets the channel the dialog belongs to.
host::Status CheckOptions(DialogOptions& options) {
  const std::vector<std::string>& args = options.args;
  // The empty test comes first because args[0] may be read only when there is an argument. With
  // "format extra" this line passes and the next one refuses "extra".
  if (args.empty() || (args[0] != "source" && args[0] != "format")) return host::Error{"dialog needs source or format"};
  if (args.size() > 1) return host::Error{"unexpected argument " + args[1]};
  options.channel = args[0] == "source" ? VIDEO_EXTERNALIN : VIDEO_IN;
  if (options.script.empty() && options.window) return host::Error{"--window goes with --script"};
  // A screenshot needs a real window, which a run without a script has anyway. So --screenshot
  // alone passes, --screenshot with --script is refused, and adding --window to those two passes
  // again.
  if (!options.screenshot.empty() && !options.script.empty() && !options.window) {
    return host::Error{"--screenshot needs a window: add --window"};
  }
  return {};
}

// Reads and parses the whole script before anything is played. A read error is passed on as it is,
// while a parse error is first tied to the script's path by ScriptErrorInFile.
host::Expected<std::vector<win16::ScriptAction>> ReadScript(const std::string& path) {
  std::string text, error;
  if (!win16::ReadBoundedFile(path, kScriptFile, text, error)) return host::Error{error};
  std::vector<win16::ScriptAction> actions;
  if (!win16::ParseDialogScript(text, actions, error)) return host::Error{win16::ScriptErrorInFile(path, error)};
  return actions;
}

// Runs one dialog from checks to exit status. Usage and script errors return before the platform
// starts. Then the settings are noted, the driver opened, the dialog shown under either the
// scripted desktop or a real window, and the session finished before the outcome is printed.
int RunDialog(Context& context, DialogOptions& options) {
  if (host::Status checked = CheckOptions(options); !checked) return UsageError(context, checked.error().Message());
  if (!options.screenshot.empty()) {
    if (host::Status own = client::RefuseOutputOfTheRun(context, options.screenshot); !own) {
      return UsageError(context, own.error().Message());
    }
  }
  std::vector<win16::ScriptAction> actions;
  if (!options.script.empty()) {
    auto script = ReadScript(options.script);
    if (!script) return Fail(context, script.error().Message());
    actions = std::move(*script);
  }
  // Three ways to run: no script gives a window for a person, a script alone runs headless, and a
  // script with --window plays in the real window. Most branches below turn on this flag.
  bool headless = !options.script.empty() && !options.window;

  // Headless, time is the script's: the virtual clock moves on only at its waits.
  client::VirtualClockScope clock(headless, client::VirtualClockScope::Start::WhereTheClockStands);

  StopRequest stop;
  client::DriverSession session;
  if (host::Status started = session.StartPlatform(context); !started) return Fail(context, started.error().Message());
  auto key = client::SettingsKey();
  if (!key) return Fail(context, key.error().Message());
  const std::string settingsKey = *key;
  // Taken before the driver is opened, so that printOutcome can compare it with the settings as
  // they stand after the session has finished.
  const std::vector<client::LoadedSetting> settingsBefore = client::SettingsAsLoaded(settingsKey);

  // Built in window mode too, because StoppableInput below takes it by reference; there the
  // installed input and renderer are the screen instead.
  win16::HeadlessDesktop scripted(actions);
  std::unique_ptr<desktop::Screen> screen;
  std::string openState;
  if (headless) {
    // Called when the script runs out with the dialog still up. It records the dialog's state
    // then, and a non-empty openState later tells that the dialog had to be given up.
    scripted.onScriptEnd = [&](HWND dialog) { openState = win16::DescribeDialog(dialog); };
  } else {
    std::string error;
    auto* desktop = win16::LoadHostModuleObject<desktop::Desktop>(error);
    if (desktop == nullptr) return Fail(context, error);
    auto created = desktop->OpenScreen();
    if (!created) return Fail(context, created.error().Message());
    screen = std::move(*created);
    // Without --script the list is empty and the window is left to the person.
    screen->SetScript(actions);
    if (!options.screenshot.empty()) screen->SaveOnHide(options.screenshot);
  }

  // The capture unit starts with the external-in channel, so the format dialog's OK reaches the
  // engine as it does in a capture application, which opens both.
  const bool format = options.channel == VIDEO_IN;
  using Channels = client::DriverSession::Channels;
  if (host::Status opened = session.OpenDriver(context, format ? Channels::ExternalInAndVideoIn : Channels::ExternalIn);
      !opened) {
    return Fail(context, opened.error().Message());
  }
  // The channel belongs to the session, so this reference is not to be used after
  // session.Finish().
  vfw::Channel& channel = format ? session.VideoIn() : session.ExternalIn();

  vfw::Result<void> shown;
  std::string finalState;
  {
    // A stop gives the dialog up; the channels then close as usual and the driver saves its settings.
    StoppableInput stoppable(scripted, stop);
    // The window asks this function whether to give up; the headless run gets the same stop
    // through StoppableInput.
    if (screen) screen->SetGiveUp([&] { return stop.Requested(); });
    // One object plays both roles in window mode, while a headless run splits them between the
    // stoppable wrapper and the scripted desktop. The casts give the two branches of each
    // conditional a common type. The block ends the installation before the outcome is read.
    DesktopInstalled installed(headless ? static_cast<win16::InputDriver*>(&stoppable) : screen.get(),
                               headless ? static_cast<win16::Renderer*>(&scripted) : screen.get());
    shown = channel.Dialog(0, false);
  }
  // Error and result come from whichever desktop ran the dialog; the other one took no part.
  std::string scriptError = headless ? scripted.Error() : screen->ScriptError();
  std::optional<INT16> result = headless ? scripted.LastDialogResult() : screen->LastDialogResult();
  if (headless) finalState = scripted.LastDialogState();
  // Finished before `shown` is examined, so the channels close and the settings are saved even
  // when the dialog failed. A failure here is reported ahead of a stop or a script error.
  if (host::Status saved = session.Finish(); !saved) return Fail(context, saved.error().Message());
  // Tested before the dialog's own errors, so a stopped run ends with the stop's exit status
  // whatever the dialog or script reported.
  if (stop.Requested()) {
    context.err << "orvcap: stopped by " << stop.Cause() << ": the dialog was given up and the driver closed\n";
    return stop.ExitStatus();
  }
  if (!shown) return Fail(context, shown.error().Message());
  // Shared by the script-error path and the normal end. It must run after session.Finish(), since
  // it reads the settings again to find what changed.
  auto printOutcome = [&] {
    context.out << "ended with: " << win16::DialogResultName(result) << "\n";
    PrintSettingsChanges(context.out, settingsBefore, client::SettingsAsLoaded(settingsKey));
  };
  // The outcome is printed even though the run fails, because the lines played before the failing
  // one may already have changed settings.
  if (!scriptError.empty()) {
    printOutcome();
    return Fail(context, win16::ScriptErrorInFile(options.script, scriptError));
  }
  if (screen && !screen->SaveError().empty()) return Fail(context, screen->SaveError());
  if (headless) {
    // The state noted when the script ran out takes precedence; finalState serves when the script
    // closed the dialog itself.
    context.out << (openState.empty() ? finalState : openState);
    if (!openState.empty()) context.out << "the script ended with the dialog open: it was given up\n";
  }
  printOutcome();
  if (!options.screenshot.empty()) context.out << "screenshot: " << options.screenshot << "\n";
  return kExitOk;
}

// The names a script gives the controls, from the templates the module carries.
std::string ControlNamesHelp(const Context& context) {
  std::string path = client::DriverPath(context);
  std::string error;
  win16::ModuleInfo info;
  std::vector<win16::DialogTemplate> dialogs;
  // The second call needs the resources the first one filled in, and || skips it when the first
  // fails. Either way `error` holds the reason, which goes into the help text instead of stopping
  // the help.
  if (!win16::ReadModuleInfo(path, info, error) || !win16::ParseDialogResources(info.resources, dialogs, error)) {
    return "\nThe names of the dialogs' controls come from the driver module, which cannot be read: " + error + "\n";
  }
  std::string text = "\nThe controls a script names, by id or name, as the templates of " + path + " give them:\n";
  for (const win16::DialogTemplate& d : dialogs) text += "\n\"" + d.caption + "\"\n" + win16::ListScriptNames(d);
  return text;
}

}  // namespace

// Joins the verb's name, its help, the function that defines the options and ControlNamesHelp. The
// last is passed uncalled because it needs a Context to find the driver module.
Verb DialogVerb() {
  return {"dialog", "show the Video Source or Video Format dialog",
          "source|format [--script FILE [--window]] [--screenshot FILE]\n\n"
          "Opens the driver's channels on the emulated board and shows the dialog of the external-in\n"
          "channel (source) or of the video-in channel (format) in a window on the desktop; changes\n"
          "reach the board at once, and the settings are saved when the channels close. Prints what the\n"
          "dialog ended with (OK, Cancel, or given up) and the settings that changed. SIGINT,\n"
          "SIGTERM or SIGHUP give the dialog up and close the channels as usual; the exit status is\n"
          "then 128 + the signal's number.\n\n"
          "  --script FILE      drive the dialog headless, as a person would, one action a line, on the\n"
          "                     virtual clock; prints the state of every control:\n"
          "                       click CONTROL | scroll CONTROL CODE [POSITION] | choose CONTROL LINE [double]\n"
          "                       key KEY | wait MILLISECONDS | close | endsession\n"
          "                     CONTROL is an id or the name the template gives it (\"Auto Detect\"; a\n"
          "                     scroll bar by the text beside it, \"Contrast\"; see below); CODE lineup,\n"
          "                     linedown, pageup, pagedown, thumbtrack, thumbposition, ...; KEY enter,\n"
          "                     esc, tab, shift+tab, space, up, down, alt+LETTER, alt+f4, ...\n"
          "                     A line that cannot be carried out is reported as FILE:LINE and ends the\n"
          "                     dialog as Cancel does.\n"
          "  --window           let the script drive the real window instead, on the real clock\n"
          "  --screenshot FILE  save the window as a PNG picture when the dialog closes\n" +
              BoardOptionsReference(),
          [](CLI::App& app) -> VerbRun {
            auto options = std::make_shared<DialogOptions>();
            DefineOptions(app, *options);
            // The lambda's copy of the shared_ptr keeps the parsed options alive until the verb
            // runs. The object it points to stays writable, which CheckOptions needs to set the
            // channel.
            return [options](Context& context) { return RunDialog(context, *options); };
          },
          ControlNamesHelp};
}

}  // namespace tool
