// The board's frame events offered to the platform, where the 32-bit companion subscribes to them.
#pragma once

#include <map>
#include <mutex>

#include "board/board.h"
#include "win16/frame_events.h"

namespace board {

class BoardFrameEvents : public win16::FrameEventSource {
 public:
  explicit BoardFrameEvents(Board& board);
  ~BoardFrameEvents() override;

  int Subscribe(Subscriber subscriber) override;
  void Unsubscribe(int token) override;
  std::uint64_t NextFrameEventMicros() override;
  unsigned DeliverDueFrameEvents() override;

 private:
  void Dispatch();
  Board& board_;
  std::mutex mutex_;  // held while subscribers are called, so Unsubscribe waits for a call to end
  std::map<int, Subscriber> subscribers_;
  int nextToken_ = 1;
};

}  // namespace board
