// The camera in real browsers, headless, through the desktop portal's camera: a page on
// 127.0.0.1 draws getUserMedia's video into a canvas and logs the colour bars' pixels, which must
// be the bars of the tool's own snapshot.
#include <signal.h>

#include <filesystem>
#include <thread>

#include "camera/camera_fixture.h"
#include "support/shell.h"
#include "support/temp_dir.h"
#include "support/tool_process.h"

namespace orvcap_test {
namespace {

// Each test starts the camera and passes one browser's command line to BarsFrom, which opens the
// page from a local Python web server and gives back the JSON the page logged;
// ExpectTheCamerasBars then compares it with a snapshot. SetUp has to finish first, since BarsFrom
// builds the page's address from the port found there. An error the page catches is logged behind
// the same BARS mark as a result, so it arrives as JSON and not as a timeout.
constexpr auto kBrowserTimeout = std::chrono::seconds(60);

// Waits one second of video, then logs one pixel from the middle of each of the eight bars (or the
// error getUserMedia gave).
constexpr const char* kPage = R"(<!doctype html><html><body>
<video id="v" autoplay muted playsinline></video><canvas id="c" width="320" height="240"></canvas>
<script>
(async () => {
  try {
    // The portal's view of the graph may not have the camera yet: asked again a few times.
    let stream = null;
    for (let attempt = 1; !stream; ++attempt) {
      try {
        stream = await navigator.mediaDevices.getUserMedia({video: {width: 320, height: 240}});
      } catch (e) {
        if (e.name !== 'NotFoundError' || attempt === 10) throw e;
        await new Promise(done => setTimeout(done, 500));
      }
    }
    const video = document.getElementById('v');
    video.srcObject = stream;
    await video.play();
    await new Promise(done => setTimeout(done, 1000));
    const canvas = document.getElementById('c').getContext('2d');
    canvas.drawImage(video, 0, 0, 320, 240);
    const bars = [];
    for (let b = 0; b < 8; ++b) {
      const p = canvas.getImageData(b * 40 + 20, 90, 1, 1).data;
      bars.push([p[0], p[1], p[2]]);
    }
    const label = stream.getVideoTracks()[0].label;
    console.log('BARS ' + JSON.stringify({label, width: video.videoWidth, height: video.videoHeight, bars}));
  } catch (e) {
    console.log('BARS ' + JSON.stringify({error: String(e)}));
  }
})();
</script></body></html>
)";

class CameraBrowserTest : public CameraTest {
 protected:
  // Set in the constructor because that runs before SetUp, so the flag already holds when
  // CameraTest::SetUp is called.
  CameraBrowserTest() { cameraPortal_ = true; }

  void SetUp() override {
    for (const char* program :
         {"chromium", "firefox-esr", "python3", "gdbus", "dbus-update-activation-environment", "xdg-desktop-portal"}) {
      // Portal services usually lie in /usr/libexec and not on the PATH, so a program is missing
      // only when both looks fail.
      if (!HaveProgram(program) && !std::filesystem::exists(std::string("/usr/libexec/") + program)) {
        GTEST_SKIP() << "the browser tests need " << program << " (scripts/packages.sh installs it)";
      }
    }
    CameraTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so without this
    // check the server would still be started.
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string web = session_.Folder().File("web");
    std::filesystem::create_directories(web);
    WriteFile(web + "/index.html", kPage);
    server_ = std::make_unique<ToolProcess>(web);
    // Port 0 lets the system pick a free port, and -u stops Python from holding the line that
    // names it in a buffer.
    ASSERT_TRUE(server_->Start(
        "/usr/bin/env", {"python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", web}, {}));
    // "Serving HTTP on 127.0.0.1 port 41234 (http://127.0.0.1:41234/) ...", once its line is whole.
    auto port = [&] {
      const std::string told = server_->Output();
      const std::size_t at = told.find(" port ");
      if (at == std::string::npos || told.find('\n', at) == std::string::npos) return 0;
      // The 6 is the length of " port ", so atoi starts at the first digit and stops at the space
      // after the number. Without the newline check above, output cut off at "port 41" would give
      // 41 for 41234.
      return std::atoi(told.c_str() + at + 6);
    };
    ASSERT_TRUE(server_->WaitUntil([&] { return port() > 0; }, std::chrono::seconds(20))) << server_->Errors();
    port_ = port();
  }

  // Runs `browser` on the page in a session of its own until it logs the bars, then ends it and
  // every process it started; the JSON it logged.
  nlohmann::json BarsFrom(const std::vector<std::string>& browser, bool onStandardError) {
    const std::string folder = session_.Folder().File("browser" + std::to_string(processes_++));
    std::filesystem::create_directories(folder);
    ToolProcess run(folder);
    // The shell takes the browser's name as $0 and its arguments as $@. exec keeps the process id,
    // and setsid makes it the id of a new process group, which is what the kill of the negative id
    // below reaches. That needs a shell that does not already lead a group, since setsid would
    // then fork and the ids would differ.
    std::vector<std::string> args{"-c", "exec setsid \"$0\" \"$@\"", browser.front()};
    args.insert(args.end(), browser.begin() + 1, browser.end());
    args.push_back("http://127.0.0.1:" + std::to_string(port_) + "/index.html");
    EXPECT_TRUE(run.Start("/bin/sh", args, {}));
    auto logged = [&] { return (onStandardError ? run.Errors() : run.Output()).find("BARS {") != std::string::npos; };
    const bool came = run.WaitUntil(logged, kBrowserTimeout);
    const std::string text = onStandardError ? run.Errors() : run.Output();
    ::kill(-run.Pid(), SIGKILL);
    run.Wait(std::chrono::seconds(10));
    if (!came) {
      ADD_FAILURE() << "the page logged no bars:\n" << text.substr(text.size() > 4000 ? text.size() - 4000 : 0);
      return {};
    }
    // The object after "BARS ", its quotes escaped in Firefox's console line.
    std::string object = text.substr(text.find("BARS {") + 5);
    // Cuts to the end of the line, then to the last brace, which drops what the browser's logger
    // puts after the message, such as a closing quote and the source address.
    object = object.substr(0, object.find('\n'));
    object = object.substr(0, object.rfind('}') + 1);
    std::string unescaped;
    for (std::size_t i = 0; i < object.size(); ++i) {
      // Skips only a backslash that stands before a quote, so {\"label\" becomes {"label"; text
      // without such escapes passes unchanged.
      if (object[i] == '\\' && i + 1 < object.size() && object[i + 1] == '"') continue;
      unescaped += object[i];
    }
    // With exceptions off, text that does not parse gives a discarded value. Like the null
    // returned after a timeout, it is no object, so ExpectTheCamerasBars stops at its first
    // assertion.
    return nlohmann::json::parse(unescaped, nullptr, false);
  }

  void ExpectTheCamerasBars(const nlohmann::json& logged) {
    ASSERT_TRUE(logged.is_object()) << logged;
    ASSERT_FALSE(logged.contains("error")) << logged;
    EXPECT_EQ(logged.value("label", ""), "ORVCAP Composite");
    EXPECT_EQ(logged.value("width", 0), kWidth);
    EXPECT_EQ(logged.value("height", 0), kHeight);
    const RgbPicture bars = Snapshot();
    const int bar = kWidth / 8;
    for (int b = 0; b < 8; ++b) {
      // One pixel, at the place the page reads: with a width of 320 a bar is 40 wide, so bar 2 is
      // taken at x 100, the page's 2 * 40 + 20, and y 90.
      const auto want = bars.Mean(b * bar + bar / 2, 90, b * bar + bar / 2 + 1, 91);
      for (int c = 0; c < 3; ++c) {
        // The browsers' own YUV to RGB, of one pixel.
        EXPECT_NEAR(logged["bars"][b][c].get<double>(), want[c], 6.0) << "bar " << b << ", channel "
                                                                      << "RGB"[c];
      }
    }
  }

  // A member, so that the server goes on serving after SetUp returns; it stays null when SetUp
  // skips.
  std::unique_ptr<ToolProcess> server_;
  int port_ = 0;
};

TEST_F(CameraBrowserTest, ChromiumShowsTheColourBars) {
  StartCamera();
  // The fake UI flag answers the permission prompt, which nobody could do headless, and leaves the
  // real devices in use. Logging goes to standard error, hence the true.
  ExpectTheCamerasBars(BarsFrom(
      {"chromium", "--headless=new", "--no-sandbox", "--user-data-dir=" + session_.Folder().File("chromium"),
       "--enable-features=WebRtcPipeWireCamera", "--use-fake-ui-for-media-stream", "--enable-logging=stderr", "--v=0"},
      true));
}

TEST_F(CameraBrowserTest, FirefoxShowsTheColourBars) {
  StartCamera();
  const std::string profile = session_.Folder().File("firefox");
  std::filesystem::create_directories(profile);
  // Firefox reads user.js as it starts, so the file must be there before BarsFrom runs. The last
  // preference copies console messages to standard output, hence the false.
  WriteFile(profile + "/user.js",
            "user_pref(\"media.webrtc.camera.allow-pipewire\", true);\n"
            "user_pref(\"media.navigator.permission.disabled\", true);\n"
            "user_pref(\"devtools.console.stdout.content\", true);\n");
  ExpectTheCamerasBars(BarsFrom({"firefox-esr", "--headless", "--no-remote", "--profile", profile}, false));
}

}  // namespace
}  // namespace orvcap_test
