// orvcap send: a raw client of the driver. Sends the messages of a script, one JSON object a line,
// on the channels the script opens, and prints each answer with the blocks the driver filled.
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/board_setup.h"
#include "client/card_in_use.h"
#include "client/module_paths.h"
#include "client/output_guard.h"
#include "client/platform_setup.h"
#include "client/stream_handback.h"
#include "client/virtual_clock_scope.h"
#include "command_line.h"
#include "send/send_json.h"
#include "send/send_names.h"
#include "send/send_script.h"
#include "send/send_structures.h"
#include "tool.h"
#include "vfw/capture.h"
#include "vfw/result.h"
#include "win16/kernel/far_proc.h"
#include "win16/mmsystem/clock.h"
#include "win16/mmsystem/frame_events.h"

namespace tool {
namespace {

using nlohmann::json;
constexpr std::uint64_t kMicrosPerMilli = 1000;

// The options the command line is parsed into; `args` takes any leftover positional words, which
// RunSend refuses.
struct SendText {
  std::string script;
  bool virtualClock = false;
  std::vector<std::string> args;
};

// One run of a script against one loaded driver.
class SendRun {
 public:
  // `ownFiles`: the files of the run beside those every run has (the script, the trace), which
  // no buffer's file may be.
  SendRun(Context& context, std::vector<NamedFile> ownFiles) : context_(context), ownFiles_(std::move(ownFiles)) {}
  // Runs Finish itself, so a run that stops early, on a failed line for example, still ends its
  // streams and closes its channels.
  ~SendRun();
  SendRun(const SendRun&) = delete;
  SendRun& operator=(const SendRun&) = delete;

  // Must succeed before RunScript: it provides the callback address that blocks may name and the
  // driver every line is sent to. After a failure the object can only be destroyed.
  host::Status Load();
  // Runs every line; the error names the line that could not be read or sent, or after which a
  // callback could not write a buffer's file.
  host::Status RunScript(send::ScriptLines& script, const std::string& name);
  // Ends the streams and closes the channels the script left open, then unloads the driver.
  void Finish();
  // The first buffer file a callback could not write, if any.
  host::Status CallbackWrites();

 private:
  // A plain static function, because the driver calls it through a far procedure that carries no
  // object; it reaches the run through g_run.
  static void Callback(HDRVR device, UINT message, DWORD user, DWORD param1, DWORD param2);
  void Called(HDRVR device, UINT message, DWORD user, DWORD param1, DWORD param2);
  host::Status RunLine(const json& line, int number);
  host::Status SendLine(const json& line, int number);
  host::Status MoveClock(const json& line, int number);
  host::Expected<DWORD> ChannelId(const json& channel) const;
  // A parameter: a number, or a block whose pointer is sent.
  host::Expected<LPARAM> Parameter(const json& line, const char* key, DWORD channelId, send::Block*& block);
  void SendEnding(DWORD channelId, UINT message);
  void Print(const std::string& text);

  Context& context_;
  // Consulted for every "file" a block names, while the block is read and before the line's
  // message is sent.
  std::vector<NamedFile> ownFiles_;
  std::unique_ptr<vfw::Driver> driver_;
  // Held while the driver is loaded: its channels' close stores the driver's settings, replacing
  // what another program set meanwhile, as a capture's does.
  client::CardInUse inUse_;
  // Null until Load registers it; handed to each block as the value that "callback" stands for.
  FARPTR callback_ = kNullFarPtr;
  std::map<std::string, DWORD> channels_;  // by the names the script gave them, kept after a close
  // Ids that a DRV_OPEN answered and no successful DRV_CLOSE has ended; Finish closes what remains
  // here.
  std::set<DWORD> open_;
  std::set<DWORD> streaming_;  // channels whose stream was initialised and not ended
  std::mutex mutex_;           // the output and the blocks, which a callback reads on the companion's thread
  std::vector<std::unique_ptr<send::Block>> blocks_;  // every block of the run, until the driver is gone
  // One budget for the whole run: every line's blocks count against it, and freeing a block gives
  // nothing back.
  send::BlockBudget budget_;
  host::Status callbackWrites_;
};

// The run that Callback forwards to. There is one slot, so only one SendRun may be loaded at a
// time.
SendRun* g_run = nullptr;

// The order matters. Finish unloads the driver first, so the far procedure is freed only when no
// driver is left to call it. Doing this in the body also means the driver is gone before the
// members are destroyed; by declaration order alone, `blocks_` would go before `driver_`.
SendRun::~SendRun() {
  Finish();
  if (callback_ != kNullFarPtr) win16::FreeFarProc(callback_);
  g_run = nullptr;
}

host::Status SendRun::Load() {
  // Set before the procedure is registered and the driver loaded, so a callback finds its run from
  // the first moment one is possible.
  g_run = this;
  callback_ = win16::RegisterFarProc(&SendRun::Callback);
  if (callback_ == kNullFarPtr) return host::Error{"no far procedure for the stream callback"};
  auto driver = vfw::Driver::Load(client::DriverPath(context_));
  if (!driver) return host::Error{driver.error().what};
  driver_ = std::move(*driver);
  // Taken only once a driver is loaded. If loading fails, `driver_` stays null and Finish does
  // nothing, leaving just the far procedure for the destructor to free.
  inUse_.Take();
  return {};
}

void SendRun::Callback(HDRVR device, UINT message, DWORD user, DWORD param1, DWORD param2) {
  if (g_run != nullptr) g_run->Called(device, message, user, param1, param2);
}

// Prints one line per driver callback. It may run on another thread, or inside a Send made by the
// script's own thread, so it takes `mutex_` for the blocks, the write status and the output
// together. It has no way to return an error: a failed buffer file is left in `callbackWrites_`
// for RunScript or RunSend to pick up.
void SendRun::Called(HDRVR device, UINT message, DWORD user, DWORD param1, DWORD param2) {
  send::JsonObject out;
  out.Text("callback", send::CallbackName(message)).Number("message", message).Number("hDevice", device);
  out.Number("dwUser", user).Number("dwParam1", param1).Number("dwParam2", param2);
  std::lock_guard lock(mutex_);
  // For this message the first parameter is taken as the far pointer of a header. Find also looks
  // in nested blocks, so a header given as another block's pointer field is found too. A pointer
  // that matches no block simply leaves "header" out.
  if (message == MM_DRVM_DATA) {
    for (const auto& block : blocks_) {
      if (const send::Block* header = block->Find(param1)) {
        out.Raw("header", header->Decode(callbackWrites_));
        break;
      }
    }
  }
  context_.out << out.Str() << "\n";
}

// Takes `mutex_` itself, and the mutex is not recursive: a caller must not hold it already.
void SendRun::Print(const std::string& text) {
  std::lock_guard lock(mutex_);
  context_.out << text << "\n";
}

// Stops at the first line that fails and puts the script's name and line number before the error,
// as in "test.txt:3: ...". Streams and channels are left as they stand then; ending them is
// Finish's work.
host::Status SendRun::RunScript(send::ScriptLines& script, const std::string& name) {
  std::string text;
  for (int number = 1;; ++number) {
    const auto failed = [&](const host::Error& error) {
      return host::Error{name + ":" + std::to_string(number) + ": " + error.Message()};
    };
    auto read = script.Next(text);
    if (!read) return failed(read.error());
    if (!*read) return {};
    // Skipped lines still advance `number`, so the numbers in errors and output match those of the
    // script file.
    if (send::IsSkippedLine(text)) continue;
    auto line = send::ParseLine(text);
    if (!line) return failed(line.error());
    if (host::Status ran = RunLine(*line, number); !ran) return failed(ran.error());
    // Callbacks report failures only through this status, so it is checked after each line. The
    // line named is the one after which the failure was seen, which need not be the one that
    // queued the buffer.
    if (host::Status wrote = CallbackWrites(); !wrote) return failed(wrote.error());
  }
}

host::Status SendRun::CallbackWrites() {
  std::lock_guard lock(mutex_);
  return callbackWrites_;
}

// Picks the kind of line by the keys present, in a fixed order: the clock keys win over "open",
// and "open" wins over "msg". A line with both "wait" and "msg" therefore only waits.
host::Status SendRun::RunLine(const json& line, int number) {
  if (line.contains("advance") || line.contains("wait") || line.contains("frames")) return MoveClock(line, number);
  if (line.contains("open")) {
    // Rewrites the short form into a full message line, so opening has no path of its own:
    // {"open": "VIDEO_IN", "as": "in"} becomes msg DRV_OPEN with lParam2 {"VIDEO_OPEN_PARMS":
    // {"dwFlags": "VIDEO_IN"}} and the same "as". Other keys of the line are dropped.
    json open = {{"msg", "DRV_OPEN"}, {"lParam2", {{"VIDEO_OPEN_PARMS", {{"dwFlags", line["open"]}}}}}};
    if (line.contains("as")) open["as"] = line["as"];
    return SendLine(open, number);
  }
  if (line.contains("msg")) return SendLine(line, number);
  return host::Error{"a line has \"msg\", \"open\", \"advance\", \"wait\" or \"frames\""};
}

// A string is looked up only as a name the script gave, so "0x10" in quotes is an unknown channel
// and not an id. Anything else is read as a number and not checked against the open channels,
// which lets a script address a closed or invented id.
host::Expected<DWORD> SendRun::ChannelId(const json& channel) const {
  if (channel.is_string()) {
    auto it = channels_.find(channel.get<std::string>());
    if (it != channels_.end()) return it->second;
    return host::Error{"no channel was opened as " + channel.dump()};
  }
  return send::ReadNumber(channel);
}

// A missing or null key gives 0. For an object, `block` is set to the new block, which `blocks_`
// owns; the pointer stays good while the vector grows, since the vector holds unique_ptrs. For
// every other value `block` is null, which tells SendLine to print the plain number.
host::Expected<LPARAM> SendRun::Parameter(const json& line, const char* key, DWORD channelId, send::Block*& block) {
  block = nullptr;
  if (!line.contains(key) || line[key].is_null()) return LPARAM{0};
  const json& value = line[key];
  if (!value.is_object()) {
    auto number = send::ReadNumber(value);
    if (!number) return host::Error{std::string(key) + ": " + number.error().Message()};
    return static_cast<LPARAM>(*number);
  }
  const auto checkFile = [this](const std::string& file) {
    host::Status own = client::RefuseOutputOfTheRun(context_, file, ownFiles_);
    return own ? own : host::Status(host::Error{"\"file\": " + own.error().Message()});
  };
  auto read = send::Block::Read(value, send::BlockContext{channelId, callback_, budget_, true, checkFile});
  if (!read) return host::Error{std::string(key) + ": " + read.error().Message()};
  block = read->get();
  // A stream started by an earlier line may be calling back now, and Called walks this vector;
  // growing it without the lock could move the elements under that loop.
  std::lock_guard lock(mutex_);
  blocks_.push_back(std::move(*read));
  return static_cast<LPARAM>(block->Pointer());
}

// Works in a fixed order: resolve the message, the channel and both parameters, free what was
// asked, send, print, then record what the answer changed. An error in the resolving steps returns
// before anything reaches the driver.
host::Status SendRun::SendLine(const json& line, int number) {
  const json& msg = line["msg"];
  std::optional<UINT> message;
  if (msg.is_string()) message = send::MessageNumber(msg.get<std::string>());
  // A string that names no known message falls through to ReadNumber, so numeric text works as
  // well as a JSON number. Values above 65535 are refused before the cast to UINT.
  if (!message) {
    auto n = send::ReadNumber(msg);
    if (!n || *n > UINT16_MAX) return host::Error{"no message is named or numbered " + msg.dump()};
    message = static_cast<UINT>(*n);
  }
  DWORD channelId = 0;
  if (line.contains("channel")) {
    auto id = ChannelId(line["channel"]);
    if (!id) return id.error();
    channelId = *id;
  }
  send::Block* block1 = nullptr;
  send::Block* block2 = nullptr;
  auto lParam1 = Parameter(line, "lParam1", channelId, block1);
  if (!lParam1) return lParam1.error();
  auto lParam2 = Parameter(line, "lParam2", channelId, block2);
  if (!lParam2) return lParam2.error();
  // Freed only now that every block of the line is allocated, so that none takes a freed selector.
  for (send::Block* block : {block1, block2}) {
    if (block != nullptr) block->FreeRequested();
  }
  // Sent without holding `mutex_`: the driver may call back before Send returns, and Called would
  // then wait for a lock that this thread keeps. Lines printed by such callbacks come out ahead of
  // this message's own line.
  LRESULT answer = driver_->Send(channelId, *message, *lParam1, *lParam2);

  send::JsonObject out;
  out.Number("line", number).Text("msg", send::MessageName(*message)).Number("message", *message);
  // "channel" repeats what the script wrote, while "id" shows the number it resolved to.
  if (line.contains("channel")) out.Raw("channel", line["channel"].dump()).Number("id", channelId);
  if (line.contains("as")) out.Raw("as", line["as"].dump());
  out.Number("answer", answer);
  if (send::AnswersWithErrorCode(*message)) out.Text("answerName", vfw::ErrorName(static_cast<DWORD>(answer)));
  host::Status written;
  {
    // Held while decoding, since a callback may be decoding the same blocks. The scope closes
    // before Print, which takes the same mutex.
    std::lock_guard lock(mutex_);
    out.Raw("lParam1", block1 != nullptr ? block1->Decode(written) : std::to_string(*lParam1));
    out.Raw("lParam2", block2 != nullptr ? block2->Decode(written) : std::to_string(*lParam2));
  }
  Print(out.Str());
  // A nonzero answer to DRV_OPEN is the new channel's id. Opening again under a name already used
  // makes the name point to the new id; an "as" that is not a string is printed but names nothing.
  if (*message == DRV_OPEN && answer != 0) {
    open_.insert(static_cast<DWORD>(answer));
    if (line.contains("as") && line["as"].is_string()) channels_[line["as"].get<std::string>()] = answer;
  }
  // Zero means the close was refused, so the channel stays listed and Finish tries again. The id
  // may remain in `streaming_` after a close; Finish passes over those that are no longer open.
  if (*message == DRV_CLOSE && answer != 0) open_.erase(channelId);
  if (*message == DVM_STREAM_INIT && answer == DV_ERR_OK) streaming_.insert(channelId);
  if (*message == DVM_STREAM_FINI && answer == DV_ERR_OK) streaming_.erase(channelId);
  // Returned last, so that a buffer file that could not be written does not keep an opened channel
  // or a started stream from being recorded for Finish.
  return written;
}

// "frames" is looked for first, then "wait", then "advance". Of these only "wait" works on the
// real clock, where it sleeps and reports 0 events.
host::Status SendRun::MoveClock(const json& line, int number) {
  const bool virtualClock = win16::GetClockMode() == win16::ClockMode::Virtual;
  unsigned events = 0;
  if (line.contains("frames")) {
    if (!virtualClock) return host::Error{"\"frames\" moves the virtual clock: run with --virtual-clock"};
    auto count = send::ReadNumber(line["frames"]);
    if (!count) return count.error();
    while (events < *count && client::DeliverNextFrameEvent()) ++events;
  } else {
    const bool wait = line.contains("wait");
    auto amount = send::ReadNumber(line[wait ? "wait" : "advance"]);
    if (!amount) return amount.error();
    // The 64-bit constant widens the product: the largest DWORD, 4294967295 ms, becomes
    // 4294967295000 microseconds without overflow.
    std::uint64_t micros = wait ? *amount * kMicrosPerMilli : *amount;
    if (!virtualClock && !wait) return host::Error{"\"advance\" moves the virtual clock: run with --virtual-clock"};
    if (!virtualClock) {
      std::this_thread::sleep_for(std::chrono::microseconds(micros));
    } else {
      const std::uint64_t target = win16::ClockMicros() + micros;
      // Stops at each event on the way instead of jumping to the target, so that each is delivered
      // at its own time. From 1000, a wait of 100 ms has the target 101000; events at 34000 and
      // 67000 are each delivered with the clock at that value. The next event is asked for again
      // every time, as a delivery can change it.
      for (std::uint64_t next = win16::NextFrameEventMicros(); next != win16::kNoFrameEvent && next <= target;
           next = win16::NextFrameEventMicros()) {
        win16::SetVirtualClock(next);
        events += win16::DeliverDueFrameEvents();
      }
      // Covers the stretch after the last event, so the clock ends exactly at the target even when
      // no event lay on the way.
      win16::SetVirtualClock(target);
      events += win16::DeliverDueFrameEvents();
    }
  }
  send::JsonObject out;
  out.Number("line", number).Number("clock", static_cast<std::int64_t>(win16::ClockMicros()));
  Print(out.Number("events", events).Str());
  return {};
}

// Its lines carry "end" in place of "line", as no script line caused them. The answer is printed
// but not acted on, so one refusal does not stop the rest of the ending.
void SendRun::SendEnding(DWORD channelId, UINT message) {
  LRESULT answer = driver_->Send(channelId, message, 0, 0);
  send::JsonObject out;
  out.Text("end", send::MessageName(message)).Number("id", channelId).Number("answer", answer);
  if (send::AnswersWithErrorCode(message)) out.Text("answerName", vfw::ErrorName(static_cast<DWORD>(answer)));
  Print(out.Str());
}

// Can be called twice: RunSend calls it to get the closing lines out before reporting, and the
// destructor calls it again, when the null `driver_` makes it return at once.
void SendRun::Finish() {
  if (!driver_) return;
  // Streams are reset and ended before any channel is closed. SendEnding changes neither set, so
  // both can be walked while it sends; they are cleared afterwards.
  for (DWORD id : streaming_) {
    if (!open_.contains(id)) continue;
    SendEnding(id, DVM_STREAM_RESET);
    SendEnding(id, DVM_STREAM_FINI);
  }
  for (DWORD id : open_) SendEnding(id, DRV_CLOSE);
  streaming_.clear();
  open_.clear();
  // The driver goes before the in-use mark is released, because closing and unloading must still
  // be covered by it.
  driver_.reset();
  inUse_.Release();
}

// Checks the arguments and opens the script before touching the registry or the board, so a
// mistyped command starts nothing. The board session and the clock scope are declared before the
// run and are therefore destroyed after it, so the driver is unloaded while both still stand.
int RunSend(Context& context, const SendText& text) {
  if (!text.args.empty()) return UsageError(context, "unexpected argument " + text.args.front());
  if (text.script.empty()) return UsageError(context, "send needs --script FILE (or - for standard input)");
  auto script = send::ScriptLines::Open(text.script);
  if (!script) return Fail(context, script.error().Message());

  if (host::Status registry = client::UseRegistry(context); !registry) return Fail(context, registry.error().Message());
  client::BoardSession board;
  if (host::Status started = board.Start(context); !started) return Fail(context, started.error().Message());
  client::VirtualClockScope clock(text.virtualClock);
  std::vector<NamedFile> ownFiles;
  // Standard input has no path to protect, and without a trace option there is no trace file to
  // add.
  if (text.script != "-") ownFiles.push_back({"the send script", text.script});
  if (!context.global.trace.empty()) ownFiles.push_back({"the trace file", context.global.trace});
  SendRun run(context, std::move(ownFiles));
  if (host::Status loaded = run.Load(); !loaded) return Fail(context, loaded.error().Message());
  host::Status ran = run.RunScript(*script, text.script);
  // Called before `ran` is looked at, so the closing lines are printed for a failed script too.
  run.Finish();
  if (!ran) return Fail(context, ran.error().Message());
  // Asked once more because the messages Finish sends can themselves cause callbacks, after
  // RunScript's last check.
  if (host::Status wrote = run.CallbackWrites(); !wrote) return Fail(context, wrote.error().Message());
  return kExitOk;
}

// The limits are put in from the constants that set them, so the help follows when one is changed.
std::string SendHelp() {
  return "--script FILE|- [--virtual-clock]\n\n"
         "Loads the driver and sends the messages of a script, one JSON object a line, printing one\n"
         "JSON line for each. Empty lines and lines starting with # are skipped.\n\n"
         "  --script FILE     the script (a regular file), or - for standard input\n"
         "  --virtual-clock   run on the virtual clock, which only the script's lines move\n\n"
         "limits: a script file holds at most " +
         std::to_string(send::kMaxScriptBytes) + " bytes, a line at most " + std::to_string(send::kMaxLineBytes) +
         " bytes,\n"
         "objects and arrays nest at most " +
         std::to_string(send::kMaxNesting) +
         " deep in a line (the line's own object included), and the\n"
         "blocks of a run hold at most " +
         std::to_string(send::kMaxRunBlockBytes) + " bytes together in at most " + std::to_string(send::kMaxRunBlocks) +
         " blocks (freed\n"
         "ones included). A script past a limit is refused, at its line where it has one (status 1).\n\n"
         "lines:\n"
         "  {\"open\": \"VIDEO_IN\", \"as\": \"in\"}   DRV_OPEN of a channel type, named for later lines\n"
         "  {\"msg\": NAME|NUMBER, \"channel\": NAME|ID, \"lParam1\": P, \"lParam2\": P, \"as\": NAME}\n"
         "      sends a message (DRV_... or DVM_...) with the channel's id (0 without one); \"as\"\n"
         "      names the channel a DRV_OPEN answers. A closed channel keeps its name and id.\n"
         "  {\"frames\": N}      moves the virtual clock to each of the next N frame events\n"
         "  {\"advance\": US}    moves the virtual clock on by US microseconds, with the events due\n"
         "  {\"wait\": MS}       waits MS milliseconds (on the virtual clock: advances it)\n\n"
         "a parameter P is a number, a constant's name (VIDEO_CONFIGURE_GET, DV_ERR_PARAM1, ...),\n"
         "an array of names OR'ed together, null, or a block in segmented memory whose pointer is sent:\n"
         "  {\"KIND\": {FIELD: VALUE, ...}}   a structure: " +
         send::StructureNames() +
         ";\n"
         "                                 fields left out are 0, or the structure's size, the\n"
         "                                 size of the block a length belongs to, the line's channel\n"
         "  {\"buffer\": N}  {\"text\": N}  {\"DWORD\": n}   N zero bytes (a text when read back), a number\n"
         "  beside the kind: \"size\": N (a short block), \"freed\": true (freed before the message is\n"
         "  sent), \"file\": PATH (a buffer's bytes are written there each time it is printed; a file that\n"
         "  cannot be written is its \"fileError\" and stops the run, status 1; one of the run's own\n"
         "  files, such as the registry store, the script or the trace, is refused before it is sent)\n"
         "  A pointer field takes a block too: {\"VIDEOHDR\": {\"lpData\": {\"buffer\": 153600}}}.\n"
         "  \"dwCallback\": \"callback\" names the tool's own callback, which prints a line for each call.\n\n"
         "output: {\"line\", \"msg\", \"message\", \"channel\", \"id\", \"answer\", \"answerName\" (the VfW\n"
         "error of a video message), \"lParam1\", \"lParam2\"}, with each block decoded by field as the\n"
         "driver left it, a buffer as its size, the bytes used and their MD5. At the end the tool resets\n"
         "and ends the streams left initialised, and closes the channels left open ({\"end\": ...} lines).\n" +
         BoardOptionsReference();
}

}  // namespace

Verb SendVerb() {
  return {"send", "send the driver raw messages from a script and print the answers", SendHelp(),
          [](CLI::App& app) -> VerbRun {
            // Shared, because the options are bound to its fields now but filled only when the
            // command line is parsed; the returned function keeps it alive until the verb runs.
            auto text = std::make_shared<SendText>();
            AddFileOption(app, "--script", text->script, "the send script");
            AddFlag(app, "--virtual-clock", text->virtualClock);
            AddArguments(app, text->args);
            return [text](Context& context) { return RunSend(context, *text); };
          }};
}

}  // namespace tool
