// orvcap send: scripts of raw messages against the driver, and what the tool prints for each.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support/platform_scope.h"
#include "support/shell.h"
#include "support/temp_dir.h"
#include "tool.h"
#include "win16/kernel/types.h"

namespace {

using nlohmann::json;

// The frame of the driver's default capture mode (176x144, 16 bits a pixel).
constexpr int kDefaultFrameBytes = 176 * 144 * 2;

const std::string kOpenIn = R"({"open": "VIDEO_IN", "as": "in"})";
const std::string kOpenExt = R"({"open": "VIDEO_EXTERNALIN", "as": "ext"})";
// 50688 is 176 * 144 * 2, so the buffer holds one frame of the default mode exactly and
// dwBytesUsed can be compared with kDefaultFrameBytes.
const std::string kFrame =
    R"({"msg": "DVM_FRAME", "channel": "in", "lParam1": {"VIDEOHDR": {"lpData": {"buffer": 50688}}}})";

// Runs the tool inside the test process on a script built from a list of lines, then looks its
// answers up by script line number or callback name. The lookups see only the last run, because
// Send replaces printed_ and err_ each time. The folder lives as long as the test, so several runs
// in one test share the same registry store.
class SendVerbTest : public ::testing::Test {
 protected:
  // Writes one element per script line, so element i is answered as line i + 1; an element with a
  // newline in it would shift every number after it. Returns the tool's exit status and leaves
  // judging it to the caller, since many tests expect a failure.
  int Send(const std::vector<std::string>& lines, std::vector<std::string> extra = {}) {
    const std::string script = folder_.Path().string() + "/script.jsonl";
    std::ofstream file(script);
    for (const std::string& line : lines) file << line << "\n";
    // Closing flushes the stream; without it the tool could read a script whose last lines are
    // still in the buffer.
    file.close();
    std::vector<std::string> args = {"--registry", folder_.Path().string() + "/send.reg",
                                     "--driver",   std::string(ORVCAP_BIN_DIR) + "/orvcap.drv",
                                     "send",       "--script",
                                     script};
    // The extra arguments land behind the script's path, so options such as --virtual-clock and
    // --trace are given after the verb.
    args.insert(args.end(), extra.begin(), extra.end());
    std::ostringstream out, err;
    int status = tool::RunTool(args, out, err);
    err_ = err.str();
    // Without this an answer from an earlier run could satisfy a check on this one.
    printed_.clear();
    std::istringstream lines_out(out.str());
    // Every line of standard output has to be JSON by itself: json::parse throws on anything else,
    // and the exception fails the test.
    for (std::string line; std::getline(lines_out, line);) printed_.push_back(json::parse(line));
    return status;
  }
  // Tells whether a script line was answered without recording a failure, so a test can also
  // assert that a line was not sent.
  bool Answered(int number) const {
    for (const json& j : printed_) {
      // The key is tested first because operator[] on a const json requires it to exist; callback
      // and end lines do not have to carry "line".
      if (j.contains("line") && j["line"] == number) return true;
    }
    return false;
  }
  // The answer line of script line `number`.
  json Line(int number) const {
    for (const json& j : printed_) {
      if (j.contains("line") && j["line"] == number) return j;
    }
    // The failure is recorded but the test goes on. The empty object lets the caller index the
    // result as usual, and a field missing from it reads as null.
    ADD_FAILURE() << "no answer to line " << number;
    return json::object();
  }
  // Keeps the printed order, so index 0 is the callback that was reported first.
  std::vector<json> Callbacks(const std::string& name) const {
    std::vector<json> found;
    for (const json& j : printed_) {
      if (j.contains("callback") && j["callback"] == name) found.push_back(j);
    }
    return found;
  }
  orvcap_test::PlatformScope platform_;  // first: made before and undone after every other member
  // Holds the script, the registry store and the files that buffers are written to.
  orvcap_test::TempDir folder_;
  std::vector<json> printed_;
  std::string err_;
};

// Each message on an open channel, and each refusal, as the line after the two opens.
TEST_F(SendVerbTest, EachMessageGetsTheDriversAnswerAndItsBlocksDecoded) {
  // One message and what its answer must show. With an empty pointer only answerName is compared,
  // and value is not looked at.
  struct Case {
    std::string line;
    std::string answerName;
    std::string pointer;  // a field of the answer line, or ""
    json value;
  };
  // The refusals sit beside calls that work and differ from them in one thing: a null block, a
  // freed one, or a "size" of 12 that cuts the header short. The number forms must reach the same
  // message as its name: 16485 is 0x4065, and both come back as DVM_CONFIGURESTORAGE. A decimal
  // string is taken as a number too, as "8208" for lParam2 shows.
  const Case cases[] = {
      {R"({"msg": "DVM_GETVIDEOAPIVER", "channel": "in", "lParam1": {"DWORD": 0}})", "DV_ERR_OK", "/lParam1/DWORD",
       VIDEOAPIVERSION},
      {R"({"msg": "DVM_FORMAT", "channel": "in", "lParam1": ["VIDEO_CONFIGURE_GET", "VIDEO_CONFIGURE_CURRENT"],
           "lParam2": {"VIDEOCONFIGPARMS": {"lpdwReturn": {"DWORD": 0}, "lpData1": {"BITMAPINFOHEADER": {}}}}})",
       "DV_ERR_OK", "/lParam2/VIDEOCONFIGPARMS/lpData1/BITMAPINFOHEADER/biSizeImage", kDefaultFrameBytes},
      {R"({"msg": "DVM_FORMAT", "channel": "in", "lParam1": ["VIDEO_CONFIGURE_GET", "VIDEO_CONFIGURE_CURRENT"]})",
       "DV_ERR_PARAM1", "", nullptr},
      {R"({"msg": "DVM_GET_CHANNEL_CAPS", "channel": "in", "lParam1": {"CHANNEL_CAPS": {}}, "lParam2": 36})",
       "DV_ERR_OK", "/lParam1/CHANNEL_CAPS/dwFlags", VCAPS_CAN_SCALE},
      {R"({"msg": "DVM_GET_CHANNEL_CAPS", "channel": "in", "lParam1": null, "lParam2": 36})", "DV_ERR_PARAM1", "",
       nullptr},
      {R"({"msg": "DVM_SRC_RECT", "channel": "in", "lParam1": {"RECT": {}},
           "lParam2": ["VIDEO_CONFIGURE_GET", "VIDEO_CONFIGURE_CURRENT"]})",
       "DV_ERR_OK", "/lParam1/RECT/right", 320},
      {R"({"msg": "DVM_DST_RECT", "channel": "in", "lParam1": {"RECT": {}},
           "lParam2": ["VIDEO_CONFIGURE_GET", "VIDEO_CONFIGURE_CURRENT"]})",
       "DV_ERR_OK", "/lParam1/RECT/bottom", 144},
      {kFrame, "DV_ERR_OK", "/lParam1/VIDEOHDR/dwBytesUsed", kDefaultFrameBytes},
      {kFrame, "DV_ERR_OK", "/lParam1/VIDEOHDR/lpData/buffer/bytes", kDefaultFrameBytes},
      {R"({"msg": "DVM_FRAME", "channel": "in", "lParam1": null})", "DV_ERR_PARAM1", "", nullptr},
      {R"({"msg": "DVM_FRAME", "channel": "in", "lParam1": {"VIDEOHDR": {"lpData": {"buffer": 50688}}, "freed": true}})",
       "DV_ERR_PARAM1", "/lParam1/VIDEOHDR", "freed"},
      {R"({"msg": "DVM_FRAME", "channel": "in", "lParam1": {"VIDEOHDR": {"lpData": {"buffer": 50688}}, "size": 12}})",
       "DV_ERR_PARAM1", "/lParam1/VIDEOHDR/size", 12},
      {R"({"msg": "DVM_DIALOG", "channel": "ext", "lParam1": 0, "lParam2": "VIDEO_DLG_QUERY"})", "DV_ERR_OK", "",
       nullptr},
      {R"({"msg": "DVM_PALETTE", "channel": "in"})", "DV_ERR_NOTSUPPORTED", "", nullptr},
      {R"({"msg": "DVM_UPDATE", "channel": "in"})", "DV_ERR_NOTSUPPORTED", "", nullptr},
      {R"({"msg": 16485, "channel": "in"})", "DV_ERR_OK", "/msg", "DVM_CONFIGURESTORAGE"},
      {R"({"msg": "0x4065", "channel": "in"})", "DV_ERR_OK", "/msg", "DVM_CONFIGURESTORAGE"},
      {R"({"msg": "DVM_SRC_RECT", "channel": "in", "lParam1": {"RECT": {}}, "lParam2": "8208"})", "DV_ERR_OK",
       "/lParam1/RECT/right", 320},
      {R"({"msg": "DVM_GETERRORTEXT", "channel": "in", "lParam1": null})", "DV_ERR_PARAM1", "", nullptr},
      // The module carries no error texts: every number is refused, and the text left empty.
      {R"({"msg": "DVM_GETERRORTEXT", "channel": "in", "lParam1": {"VIDEO_GETERRORTEXT_PARMS": {"dwError": "DV_ERR_PARAM1", "lpText": {"text": 128}}}})",
       "DV_ERR_PARAM1", "/lParam1/VIDEO_GETERRORTEXT_PARMS/dwLength", 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string line = c.line;
    std::erase(line, '\n');
    // The status is kExitOk even where the driver refuses the message: an error answer from the
    // driver is a result to print, not a failure of the run.
    ASSERT_EQ(Send({kOpenIn, kOpenExt, line}), tool::kExitOk) << err_;
    // A copy that is not const, so that looking up a pointer whose last field is absent yields
    // null and fails the comparison with the whole answer shown.
    json answer = Line(3);
    EXPECT_EQ(answer["answerName"], c.answerName) << answer;
    if (!c.pointer.empty()) {
      EXPECT_EQ(answer[json::json_pointer(c.pointer)], c.value) << answer;
    }
  }
}

TEST_F(SendVerbTest, ChannelsOpenByTypeAndAClosedChannelIsRefused) {
  ASSERT_EQ(Send({kOpenIn, kOpenExt, R"({"msg": "DRV_CLOSE", "channel": "ext"})",
                  R"({"msg": "DVM_DIALOG", "channel": "ext", "lParam1": 0, "lParam2": "VIDEO_DLG_QUERY"})",
                  R"({"open": "VIDEO_OUT"})", R"({"open": ["VIDEO_IN", "VIDEO_EXTERNALIN"]})"}),
            tool::kExitOk)
      << err_;
  EXPECT_NE(Line(1)["answer"], 0);
  EXPECT_EQ(Line(1)["lParam2"]["VIDEO_OPEN_PARMS"]["dwError"], DV_ERR_OK);
  EXPECT_NE(Line(2)["answer"], Line(1)["answer"]);
  // DRV_CLOSE answers 1 when it succeeds, unlike the DVM messages, where success is DV_ERR_OK.
  EXPECT_EQ(Line(3)["answer"], 1);
  EXPECT_EQ(Line(4)["answerName"], "DV_ERR_INVALHANDLE");
  EXPECT_EQ(Line(4)["id"], Line(2)["answer"]);
  // A channel type the board does not have opens no channel, and says why in dwError.
  EXPECT_EQ(Line(5)["answer"], 0);
  EXPECT_NE(Line(5)["lParam2"]["VIDEO_OPEN_PARMS"]["dwError"], DV_ERR_OK);
  // The video-in channel left open is closed at the end.
  ASSERT_GE(printed_.size(), 2u);
  // What the tool does after the last script line is printed with "end" in place of "line", so it
  // has to be looked for at the tail of the output.
  EXPECT_EQ(printed_.back()["end"], "DRV_CLOSE");
  EXPECT_EQ(printed_.back()["id"], Line(1)["answer"]);
  // No stream was initialised, so none is ended.
  EXPECT_TRUE(printed_[printed_.size() - 2].contains("line"));
}

TEST_F(SendVerbTest, AStreamOnTheVirtualClockCallsBackWithEachFrame) {
  const std::string frame = folder_.Path().string() + "/frame.raw";
  // The checks below go by these line numbers: 2 starts too early, 3 initialises, 4 queues an
  // unprepared buffer, 5 and 6 queue prepared ones, 7 starts, 8 and 10 wait for frames, 9 asks the
  // position, 11 the errors, and 12 and 13 move the clock.
  ASSERT_EQ(
      Send(
          {kOpenIn, R"({"msg": "DVM_STREAM_START", "channel": "in"})",
           R"({"msg": "DVM_STREAM_INIT", "channel": "in", "lParam1": {"VIDEO_STREAM_INIT_PARMS": {"dwMicroSecPerFrame": 66667, "dwCallback": "callback", "dwCallbackInst": 7, "dwFlags": "CALLBACK_FUNCTION"}}, "lParam2": 20})",
           R"({"msg": "DVM_STREAM_ADDBUFFER", "channel": "in", "lParam1": {"VIDEOHDR": {"lpData": {"buffer": 50688}}}, "lParam2": 40})",
           R"({"msg": "DVM_STREAM_ADDBUFFER", "channel": "in", "lParam1": {"VIDEOHDR": {"lpData": {"buffer": 50688, "file": ")" +
               frame + R"("}, "dwFlags": "VHDR_PREPARED", "dwUser": 41}}, "lParam2": 40})",
           R"({"msg": "DVM_STREAM_ADDBUFFER", "channel": "in", "lParam1": {"VIDEOHDR": {"lpData": {"buffer": 50688}, "dwFlags": "VHDR_PREPARED", "dwUser": 42}}, "lParam2": 40})",
           R"({"msg": "DVM_STREAM_START", "channel": "in"})", R"({"frames": 2})",
           R"({"msg": "DVM_STREAM_GETPOSITION", "channel": "in", "lParam1": {"MMTIME": {"wType": "TIME_MS"}}, "lParam2": 8})",
           R"({"frames": 4})",
           R"({"msg": "DVM_STREAM_GETERROR", "channel": "in", "lParam1": {"DWORD": 0}, "lParam2": {"DWORD": 0}})",
           R"({"advance": 200000})", R"({"wait": 10})"},
          {"--virtual-clock"}),
      tool::kExitOk)
      << err_;
  EXPECT_EQ(Line(2)["answerName"], "DV_ERR_NONSPECIFIC") << "a stream started before its init";
  EXPECT_EQ(Line(4)["answerName"], "DV_ERR_UNPREPARED");
  EXPECT_EQ(Line(5)["answerName"], "DV_ERR_OK");
  ASSERT_EQ(Callbacks("MM_DRVM_OPEN").size(), 1u);
  // The value given as dwCallbackInst at the init comes back as the callback's dwUser.
  EXPECT_EQ(Callbacks("MM_DRVM_OPEN")[0]["dwUser"], 7);
  auto data = Callbacks("MM_DRVM_DATA");
  ASSERT_EQ(data.size(), 2u);
  // dwUser marks the buffers: they must come back in the order they were queued, 41 before 42.
  EXPECT_EQ(data[0]["header"]["VIDEOHDR"]["dwUser"], 41);
  EXPECT_EQ(data[1]["header"]["VIDEOHDR"]["dwUser"], 42);
  for (const json& d : data) {
    EXPECT_EQ(d["header"]["VIDEOHDR"]["dwBytesUsed"], kDefaultFrameBytes) << d;
    // Only the one bit is tested, because other flags, such as VHDR_PREPARED, may be set beside
    // it.
    EXPECT_NE(d["header"]["VIDEOHDR"]["dwFlags"].get<DWORD>() & VHDR_DONE, 0u) << d;
  }
  // Opened at its end, the file gives its size as the position. If it was never written tellg
  // returns -1, which fails the comparison too.
  std::ifstream written(frame, std::ios::binary | std::ios::ate);
  EXPECT_EQ(static_cast<int>(written.tellg()), kDefaultFrameBytes);
  EXPECT_GT(Line(9)["lParam1"]["MMTIME"]["ms"].get<int>(), 0);
  // No buffer is left for the third frame: it is skipped and reported.
  EXPECT_FALSE(Callbacks("MM_DRVM_ERROR").empty());
  EXPECT_EQ(Line(11)["lParam1"]["DWORD"], DV_ERR_NO_BUFFERS);
  EXPECT_GE(Line(11)["lParam2"]["DWORD"].get<int>(), 1);
  // The clock moves by exactly what the lines say, delivering the frame events on the way.
  EXPECT_EQ(Line(12)["clock"].get<std::int64_t>(), Line(10)["clock"].get<std::int64_t>() + 200000);
  EXPECT_GE(Line(12)["events"].get<int>(), 4);
  // "wait" counts milliseconds while the clock and "advance" count microseconds, so 10 moves the
  // clock by 10000.
  EXPECT_EQ(Line(13)["clock"].get<std::int64_t>(), Line(12)["clock"].get<std::int64_t>() + 10000);
  // The stream left running is reset and ended, and its channel closed, before the driver goes.
  std::vector<json> ending;
  for (const json& j : printed_) {
    if (j.contains("end")) ending.push_back(j);
  }
  // This has to be an ASSERT: end[-3] below reaches three elements back and would leave the vector
  // if there were fewer.
  ASSERT_EQ(ending.size(), 3u);
  const auto end = ending.end();
  EXPECT_EQ(end[-3]["end"], "DVM_STREAM_RESET");
  EXPECT_EQ(end[-3]["answerName"], "DV_ERR_OK");
  EXPECT_EQ(end[-2]["end"], "DVM_STREAM_FINI");
  EXPECT_EQ(end[-2]["answerName"], "DV_ERR_OK");
  EXPECT_EQ(end[-1]["end"], "DRV_CLOSE");
  EXPECT_EQ(end[-1]["answer"], 1);
}

// A buffer is shown by the MD5 of the bytes it holds, as md5sum reads the same bytes.
TEST_F(SendVerbTest, ABuffersDigestIsTheMd5OfTheBytesItHolds) {
  // The buffer's bytes are also written to a file, so a separate program can digest the same frame
  // and confirm the digest the tool prints.
  const std::string frame = folder_.Path().string() + "/frame.raw";
  ASSERT_EQ(
      Send({kOpenIn,
            R"({"msg": "DVM_FRAME", "channel": "in", "lParam1": {"VIDEOHDR": {"lpData": {"buffer": 50688, "file": ")" +
                frame + R"("}}}})"}),
      tool::kExitOk)
      << err_;
  const json buffer = Line(2)["lParam1"]["VIDEOHDR"]["lpData"]["buffer"];
  ASSERT_EQ(buffer["bytes"], kDefaultFrameBytes) << buffer;
  const std::string md5sum = orvcap_test::Shell("md5sum " + frame);
  // md5sum prints 32 hex digits and then the file name. The length is checked first so that a
  // failed command shows its output instead of a short digest.
  ASSERT_GE(md5sum.size(), 32u) << md5sum;
  EXPECT_EQ(buffer["md5"], md5sum.substr(0, 32));
}

// A buffer's file that cannot be written fails the run at the line that decoded it, whether the
// line's own answer or a stream's callback during it: the answer is still printed, with the reason.
TEST_F(SendVerbTest, ABufferFileThatCannotBeWrittenFailsTheRun) {
  // The folder "missing" is never made, so opening the file fails. The other target, /dev/full,
  // opens without trouble and fails only when bytes are written, which covers the later kind of
  // failure.
  const std::string missing = folder_.Path().string() + "/missing/frame.raw";
  const auto frame = [](const std::string& file) {
    return R"({"msg": "DVM_FRAME", "channel": "in", "lParam1": {"VIDEOHDR": {"lpData": {"buffer": 50688, "file": ")" +
           file + R"("}}}})";
  };
  const auto stream = [](const std::string& file) {
    return std::vector<std::string>{
        kOpenIn,
        R"({"msg": "DVM_STREAM_INIT", "channel": "in", "lParam1": {"VIDEO_STREAM_INIT_PARMS": {"dwMicroSecPerFrame": 66667, "dwCallback": "callback", "dwFlags": "CALLBACK_FUNCTION"}}, "lParam2": 20})",
        R"({"msg": "DVM_STREAM_ADDBUFFER", "channel": "in", "lParam1": {"VIDEOHDR": {"lpData": {"buffer": 50688, "file": ")" +
            file + R"("}, "dwFlags": "VHDR_PREPARED"}}, "lParam2": 40})",
        R"({"msg": "DVM_STREAM_START", "channel": "in"})",
        R"({"frames": 2})",
        R"({"frames": 1})"};
  };
  struct Case {
    std::vector<std::string> lines;
    // Counted from 1 as in the script, hence the - 1 where it indexes lines.
    int failedLine;
    std::string message;
  };
  const Case cases[] = {
      {{kOpenIn, frame(missing)}, 2, "cannot write " + missing + ": No such file or directory"},
      {{kOpenIn, frame("/dev/full")}, 2, "cannot write /dev/full: No space left on device"},
      {stream(missing), 3, "cannot write " + missing + ": No such file or directory"},
      // Queued, the buffer holds no bytes yet and its file is written empty; the frame fills it.
      {stream("/dev/full"), 5, "cannot write /dev/full: No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines[c.failedLine - 1]);
    // The frames lines in the stream scripts need the virtual clock; the other scripts run with it
    // as well, so one call serves all cases.
    EXPECT_EQ(Send(c.lines, {"--virtual-clock"}), tool::kExitError);
    // The whole text is compared, so a second message, or the same failure reported again while
    // the run ends, would be caught.
    EXPECT_EQ(err_, "orvcap: " + folder_.Path().string() + "/script.jsonl:" + std::to_string(c.failedLine) + ": " +
                        c.message + "\n");
    EXPECT_TRUE(Answered(c.failedLine)) << "the line that failed is still answered";
    EXPECT_FALSE(Answered(c.failedLine + 1)) << "no line after it is sent";
  }
  // The last run's frame: its callback shows why its buffer's file is not written.
  const std::vector<json> data = Callbacks("MM_DRVM_DATA");
  ASSERT_EQ(data.size(), 1u);
  EXPECT_EQ(data[0]["header"]["VIDEOHDR"]["lpData"]["buffer"]["fileError"],
            "cannot write /dev/full: No space left on device");
}

// A buffer's file that is one of the run's own files is refused before a byte is written, and
// the file keeps what it held.
TEST_F(SendVerbTest, ABufferFileThatIsAFileOfTheRunIsRefusedAndTheFileKept) {
  const std::string folder = folder_.Path().string();
  // A run that only opens a channel creates the store, so the first case has contents to lose and
  // to compare.
  ASSERT_EQ(Send({kOpenIn}), tool::kExitOk) << err_;  // the store exists
  const std::string trace = folder + "/calls.jsonl";
  // The unnamed stream closes at the end of the statement, so the text is on disk before a run
  // sees the file.
  std::ofstream(trace) << "an earlier trace\n";
  struct Case {
    std::string file;
    std::string what;
  };
  const Case cases[] = {
      {folder + "/send.reg", "the registry store"},
      {folder + "/script.jsonl", "the send script"},
      {trace, "the trace file"},
  };
  // Reads the bytes as they are; a file that cannot be opened gives an empty string.
  const auto contents = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string line =
        R"({"msg": "DVM_FRAME", "channel": "in", "lParam1": {"VIDEOHDR": {"lpData": {"buffer": 50688, "file": ")" +
        c.file + R"("}}}})";
    // The script is the file itself in one case: compare with what this run writes to it.
    const std::string before = c.what == "the send script" ? kOpenIn + "\n" + line + "\n" : contents(c.file);
    EXPECT_EQ(Send({kOpenIn, line}, {"--trace", trace}), tool::kExitError);
    // The first line: the note that the failed run's trace is dropped follows it.
    EXPECT_EQ(err_.substr(0, err_.find('\n') + 1), "orvcap: " + folder +
                                                       "/script.jsonl:2: lParam1: \"file\": the output " + c.file +
                                                       " is " + c.what + " of this run: choose another file\n");
    EXPECT_FALSE(Answered(2)) << "the refused line is not sent";
    // For the trace this also shows that the failed run did not replace the earlier one.
    EXPECT_EQ(contents(c.file), before);
  }
}

TEST_F(SendVerbTest, AScriptLineThatCannotBeSentStopsTheRunWithItsLine) {
  // The message is a fragment to be found in the error text; where it holds ":1:" or ":2:" it also
  // fixes the line that is blamed.
  struct Case {
    std::vector<std::string> lines;
    std::vector<std::string> extra;
    std::string message;
  };
  // Each script is wrong in one place. "0x1G" does not read as a number and is therefore looked up
  // as a constant's name, "freed" does not accept 1 for true, and a "size" of 0 falls below the
  // smallest block, 1 byte. The frames line is refused only because the run has no virtual clock.
  const Case cases[] = {
      {{kOpenIn, "not json"}, {}, "script.jsonl:2: not a JSON object"},
      {{kOpenIn, R"({"msg": "DVM_FROBNICATE", "channel": "in"})"}, {}, ":2: no message is named"},
      {{R"({"msg": "DVM_FRAME", "channel": "nowhere"})"}, {}, ":1: no channel was opened as"},
      {{kOpenIn, R"({"msg": "DVM_FRAME", "channel": "in", "lParam1": {"VIDEOHDR": {"lpBits": 0}}})"},
       {},
       ":2: lParam1: VIDEOHDR has no field lpBits"},
      {{kOpenIn, R"({"msg": "DVM_FRAME", "channel": "in", "lParam1": ["VIDEO_NOTHING"]})"}, {}, "no constant is named"},
      {{R"({"frames": 1})"}, {}, "run with --virtual-clock"},
      {{kOpenIn, R"({"msg": "DVM_FRAME", "channel": "in", "lParam1": "0x1G"})"}, {}, "no constant is named \"0x1G\""},
      {{kOpenIn, R"({"msg": "DVM_FRAME", "channel": "in", "lParam1": {"VIDEOHDR": {}, "freed": 1}})"},
       {},
       "\"freed\" takes true or false"},
      {{kOpenIn, R"({"msg": "DVM_FRAME", "channel": "in", "lParam1": {"VIDEOHDR": {}, "size": 0}})"},
       {},
       "a block is 1 to"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(Send(c.lines, c.extra), tool::kExitError);
    EXPECT_NE(err_.find(c.message), std::string::npos) << err_;
  }
}

}  // namespace
