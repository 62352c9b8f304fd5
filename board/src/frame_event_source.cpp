/*
 * Passes the board's single frame event subscription on to several subscribers, each removable by
 * its token. The subscription lasts from constructor to destructor.
 */
#include "board/frame_event_source.h"

namespace board {

BoardFrameEvents::BoardFrameEvents(Board& board) : board_(board) {
  board_.SetFrameEventSubscriber([this](const FrameEvent&) { Dispatch(); });
}

BoardFrameEvents::~BoardFrameEvents() { board_.SetFrameEventSubscriber(nullptr); }

int BoardFrameEvents::Subscribe(Subscriber subscriber) {
  std::lock_guard lock(mutex_);
  int token = nextToken_++;
  subscribers_.emplace(token, std::move(subscriber));
  return token;
}

void BoardFrameEvents::Unsubscribe(int token) {
  std::lock_guard lock(mutex_);
  subscribers_.erase(token);
}

std::uint64_t BoardFrameEvents::NextFrameEventMicros() {
  return board_.NextFrameEventMicros().value_or(win16::kNoFrameEvent);
}

unsigned BoardFrameEvents::DeliverDueFrameEvents() { return static_cast<unsigned>(board_.DeliverDueFrameEvents()); }

void BoardFrameEvents::Dispatch() {
  // Held while the callbacks run, so an Unsubscribe from another thread waits for the round to
  // finish and its subscriber is not called afterwards.
  std::lock_guard lock(mutex_);
  for (auto& [token, subscriber] : subscribers_) subscriber();
}

}  // namespace board
