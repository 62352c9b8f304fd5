// The companion's pacer: subscribes to the installed frame-event source and, while the platform
// clock is real, sleeps on its own thread until each event is due and has it delivered. Under the virtual
// clock it only waits: the host that advances the clock has the events delivered itself.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "win16/mmsystem/frame_events.h"

namespace orvcap32 {

class FramePacer {
 public:
  // `onEvent` is called once for every delivered frame event, on whichever thread delivers it.
  explicit FramePacer(std::function<void()> onEvent);
  ~FramePacer();
  FramePacer(const FramePacer&) = delete;
  FramePacer& operator=(const FramePacer&) = delete;

  // Subscribes to the installed source (if any) and starts the thread.
  void Start();
  // Stops the thread and unsubscribes; when it returns, `onEvent` is not called any more.
  void Stop();

 private:
  void Run();
  enum class Woken { TimeUp, Changed, Stopping };
  // Waits up to `micros` of real time, or until Stop or a change of the schedule after the
  // `changesSeen`th, and says which came first.
  Woken Pause(std::uint64_t micros, std::uint64_t changesSeen);

  std::function<void()> onEvent_;
  win16::FrameEventSource* source_ = nullptr;
  int token_ = 0;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::uint64_t changes_ = 0;  // schedule changes reported so far
  int watch_ = 0;
  std::thread thread_;
};

}  // namespace orvcap32
