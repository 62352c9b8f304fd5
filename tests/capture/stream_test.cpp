// Streaming capture: the stream messages and their guards, the buffer queue, the callbacks and
// the frame event's schedule.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "capture_fixture.h"
#include "hw/engine.h"
#include "win16/mmsystem/message_queue.h"
#include "win16/kernel/trace.h"

namespace orvcap_test {
namespace {

// Plays both sides of the stream: the client, by sending messages to the video-in channel, and the
// hardware, by setting the stream time and raising the frame event. What the client is told ends
// up in clientCalls, which Init also adds to (MM_DRVM_OPEN), so tests often clear it before the
// part they check.
class StreamTest : public CaptureTest {
 protected:
  DWORD Send(UINT message, LPARAM l1 = 0, LPARAM l2 = 0) { return HandleStreamMessage(&videoIn_, message, l1, l2); }
  DWORD Add(const ClientHeader& h) { return Send(DVM_STREAM_ADDBUFFER, static_cast<LPARAM>(h.far)); }
  // The ASSERT inside returns only from this helper. After a failed init the calling test is
  // marked as failed but runs on.
  void Init(DWORD microSecPerFrame, bool withCallback = true) {
    ASSERT_EQ(Send(DVM_STREAM_INIT, static_cast<LPARAM>(StreamParms(microSecPerFrame, withCallback))), DV_ERR_OK);
  }
  // A frame event at the given stream time.
  void EventAt(DWORD ms) {
    // The answer must be in place before the event, because the event asks the engine for the time
    // (command 10) before it decides anything else.
    StreamTimeIs(ms);
    INTERRUPTEVENT();
  }
  std::vector<UINT> Messages() const {
    std::vector<UINT> m;
    for (const ClientCall& c : clientCalls) m.push_back(c.message);
    return m;
  }
  // GETERROR into client memory, at odd offsets as a client may name them: (error, skipped).
  std::pair<DWORD, DWORD> GetError() {
    // Nine bytes leave one unused at the start: the error takes bytes 1 to 4 and the skipped count
    // bytes 5 to 8.
    win16::Block out = Client(9);
    EXPECT_EQ(Send(DVM_STREAM_GETERROR, static_cast<LPARAM>(out.base + 1), static_cast<LPARAM>(out.base + 5)), 0u);
    DWORD v[2];
    // Copied out bytewise, since reading a DWORD straight from an odd address is not allowed for
    // every host.
    std::memcpy(v, out.host + 1, 8);
    return {v[0], v[1]};
  }

  ChannelInstance videoIn_{FOURCC_VCAP, VIDEO_IN, VIDEO_IN, 0, 0};
  ChannelInstance externalIn_{FOURCC_VCAP, VIDEO_EXTERNALIN, VIDEO_EXTERNALIN, 0, 0};
};

TEST_F(StreamTest, TheExternalInChannelAcceptsOnlyInitAndFiniAndDoesNothing) {
  // The parameters are valid ones, so the untouched state afterwards is the channel's doing and
  // not that of a bad pointer.
  FARPTR parms = StreamParms(33367);
  for (UINT m = DVM_STREAM_ADDBUFFER; m <= DVM_STREAM_LAST; ++m) {
    DWORD expected = (m == DVM_STREAM_INIT || m == DVM_STREAM_FINI) ? DV_ERR_OK : DV_ERR_NOTSUPPORTED;
    EXPECT_EQ(HandleStreamMessage(&externalIn_, m, static_cast<LPARAM>(parms), 0), expected) << std::hex << m;
  }
  EXPECT_EQ(DriverState.StreamInitialized, 0);
  EXPECT_EQ(driver.CallCount(), 0u);
  EXPECT_TRUE(clientCalls.empty());
}

TEST_F(StreamTest, MessagesWithoutAHandlerAreNotSupported) {
  // The stream is initialised first, so that the answer cannot come from the check for an
  // uninitialised stream, which gives DV_ERR_NONSPECIFIC.
  Init(33367);
  for (UINT m : {DVM_STREAM_PREPAREHEADER, DVM_STREAM_UNPREPAREHEADER, UINT{0x4136}, DVM_STREAM_LAST}) {
    EXPECT_EQ(Send(m), DV_ERR_NOTSUPPORTED) << std::hex << m;
  }
}

TEST_F(StreamTest, BeforeInitOnlyInitGetErrorAndGetPositionDoAnything) {
  ClientHeader h = Header(4800);
  for (UINT m : {DVM_STREAM_FINI, DVM_STREAM_START, DVM_STREAM_STOP, DVM_STREAM_RESET}) {
    EXPECT_EQ(Send(m), DV_ERR_NONSPECIFIC) << std::hex << m;
  }
  // The buffer itself is acceptable; only the missing init refuses it. Its flags stay as they
  // were, so the client can queue the same header after an init.
  EXPECT_EQ(Add(h), DV_ERR_NONSPECIFIC);
  EXPECT_EQ(h.hdr->dwFlags, VHDR_PREPARED);
  EXPECT_EQ(driver.CallCount(), 0u);
  // Without a stream there is nothing skipped, and GETERROR answers with error 0 and count 0
  // instead of refusing.
  EXPECT_EQ(GetError(), std::make_pair(DWORD{0}, DWORD{0}));
  win16::Block time = Client(sizeof(MMTIME));
  EXPECT_EQ(Send(DVM_STREAM_GETPOSITION, static_cast<LPARAM>(time.base), 8), DV_ERR_OK);
  EXPECT_EQ(DriverState.StreamInitialized, 0);
  EXPECT_EQ(DriverState.Streaming, 0);
}

TEST_F(StreamTest, InitCopiesTheParametersPreparesTheEngineAndCallsBack) {
  // Leftovers of an earlier stream. The init has to clear all three, or the new stream would begin
  // with old skips and a first frame due too late.
  DriverState.FramesSkipped = 9;
  DriverState.StreamTime = 55;
  DriverState.FramesCaptured = 4;
  Init(33367);
  EXPECT_EQ(DriverState.StreamInitialized, 1);
  EXPECT_EQ(DriverState.MicroSecPerFrame, 33367u);
  EXPECT_EQ(DriverState.StreamParams.dwCallbackInst, kClientUser);
  EXPECT_EQ(DriverState.FramesSkipped, 0u);
  EXPECT_EQ(DriverState.StreamTime, 0u);
  EXPECT_EQ(DriverState.FramesCaptured, 0u);
  // The init sends the engine command 7 and nothing else; command 9 follows only with the start.
  EXPECT_EQ(driver.EngineCommands(), std::vector<DWORD>{7});
  ASSERT_EQ(clientCalls.size(), 1u);
  EXPECT_EQ(clientCalls[0].message, MM_DRVM_OPEN);
  EXPECT_EQ(clientCalls[0].device, kDevice);  // the low word of hVideo
  EXPECT_EQ(clientCalls[0].user, kClientUser);
  EXPECT_EQ(clientCalls[0].param1, 0u);

  // A second init is refused until a FINI. The period stays 33367 and not 1000, and the client
  // gets no second MM_DRVM_OPEN.
  EXPECT_EQ(Send(DVM_STREAM_INIT, static_cast<LPARAM>(StreamParms(1000))), DV_ERR_NONSPECIFIC);
  EXPECT_EQ(DriverState.MicroSecPerFrame, 33367u);
  EXPECT_EQ(clientCalls.size(), 1u);
}

TEST_F(StreamTest, InitWithoutUsableParametersIsRefusedAndChangesNothing) {
  // Twelve bytes resolve as a block but cannot hold the whole parameter structure, so it is
  // refused just like an address that does not resolve.
  win16::Block tooShort = Client(12);
  for (FARPTR parms : {FARPTR{0}, FARPTR{0x12340000}, tooShort.base}) {
    EXPECT_EQ(Send(DVM_STREAM_INIT, static_cast<LPARAM>(parms)), DV_ERR_PARAM1);
  }
  EXPECT_EQ(DriverState.StreamInitialized, 0);
  EXPECT_EQ(driver.CallCount(), 0u);
}

TEST_F(StreamTest, AFailedEngineInitLeavesTheStreamInitialisedWithoutACallback) {
  driver.AnswerCommand(7, 0);
  EXPECT_EQ(Send(DVM_STREAM_INIT, static_cast<LPARAM>(StreamParms(33367))), DV_ERR_NONSPECIFIC);
  // The stream counts as initialised even though the engine refused. That is why the next init
  // fails although the engine would now accept it, and why a FINI has to come first.
  EXPECT_EQ(DriverState.StreamInitialized, 1);
  EXPECT_TRUE(clientCalls.empty());
  driver.AnswerCommand(7, 1);
  EXPECT_EQ(Send(DVM_STREAM_INIT, static_cast<LPARAM>(StreamParms(33367))), DV_ERR_NONSPECIFIC);
  EXPECT_EQ(Send(DVM_STREAM_FINI), DV_ERR_OK);
  // The close is reported to the client although it never got an open, because the failed init had
  // already stored the callback.
  EXPECT_EQ(Messages(), std::vector<UINT>{MM_DRVM_CLOSE});
  Init(33367);
}

TEST_F(StreamTest, AddBufferChecksInOrderAndLeavesARefusedHeaderUntouched) {
  Init(33367);
  struct Case {
    const char* name;
    DWORD length;
    DWORD flags;
    bool badData;
    DWORD expected;
  };
  // The second case breaks two rules at once and must give DV_ERR_UNPREPARED, which shows that the
  // prepared flag is checked before the length.
  const Case cases[] = {
      {"unprepared", 4800, 0, false, DV_ERR_UNPREPARED},
      {"unprepared and short", 100, 0, false, DV_ERR_UNPREPARED},
      {"already queued", 4800, VHDR_PREPARED | VHDR_INQUEUE, false, DV_ERR_NONSPECIFIC},
      {"one byte short", 4799, VHDR_PREPARED, false, DV_ERR_NONSPECIFIC},
      {"buffer does not resolve", 4800, VHDR_PREPARED, true, DV_ERR_PARAM1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClientHeader h = Header(c.length, c.flags);
    // 5000 passes the check against the 4800 bytes of the image, but the block holds only 4800, so
    // the refusal comes from resolving the buffer.
    if (c.badData) h.hdr->dwBufferLength = 5000;  // more than the block holds
    // An accepted header gets its used size set to 0, so 77 still being there shows that a refused
    // one was not written to.
    h.hdr->dwBytesUsed = 77;
    EXPECT_EQ(Add(h), c.expected);
    EXPECT_EQ(h.hdr->dwFlags, c.flags);
    EXPECT_EQ(h.hdr->dwBytesUsed, 77u);
  }
  // A header that is null or does not resolve gives DV_ERR_NONSPECIFIC. DV_ERR_PARAM1 is for a
  // good header whose data does not resolve.
  EXPECT_EQ(Send(DVM_STREAM_ADDBUFFER, 0), DV_ERR_NONSPECIFIC);
  EXPECT_EQ(Send(DVM_STREAM_ADDBUFFER, 0x12340000), DV_ERR_NONSPECIFIC);
  EXPECT_EQ(DriverState.QueueHead, 0u);

  // A buffer returned earlier may be queued again without being prepared anew: VHDR_DONE goes,
  // VHDR_INQUEUE comes and the used size starts at 0. It is VHDR_INQUEUE that then refuses the
  // second add.
  ClientHeader twice = Header(4800, VHDR_PREPARED | VHDR_DONE);
  twice.hdr->dwBytesUsed = 4800;
  EXPECT_EQ(Add(twice), DV_ERR_OK);
  EXPECT_EQ(twice.hdr->dwFlags, VHDR_PREPARED | VHDR_INQUEUE);
  EXPECT_EQ(twice.hdr->dwBytesUsed, 0u);
  EXPECT_EQ(Add(twice), DV_ERR_NONSPECIFIC);
}

TEST_F(StreamTest, FiniRefusesWhileBuffersAreQueuedAndResetHandsThemBackInOrder) {
  Init(33367);
  ClientHeader a = Header(4800), b = Header(4800), c = Header(4800);
  for (auto* h : {&a, &b, &c}) {
    // A mark to show that a reset leaves the captured time alone, while it does set the flags.
    h->hdr->dwTimeCaptured = 0x1111;
    ASSERT_EQ(Add(*h), DV_ERR_OK);
  }
  ASSERT_EQ(Send(DVM_STREAM_START), DV_ERR_OK);
  // The refusal comes before anything is stopped: the stream is still initialised and still
  // running afterwards.
  EXPECT_EQ(Send(DVM_STREAM_FINI), DV_ERR_STILLPLAYING);
  EXPECT_EQ(DriverState.StreamInitialized, 1);
  EXPECT_EQ(DriverState.Streaming, 1);
  clientCalls.clear();
  driver.ClearRecords();

  EXPECT_EQ(Send(DVM_STREAM_RESET), DV_ERR_OK);
  // The stream was running, so the reset also stops the engine with command 8 before the test
  // looks at the returned buffers.
  EXPECT_EQ(driver.EngineCommands(), std::vector<DWORD>{8});
  EXPECT_EQ(DriverState.Streaming, 0);
  EXPECT_EQ(DriverState.StreamInitialized, 1);
  EXPECT_EQ(DriverState.QueueHead, 0u);
  EXPECT_EQ(DriverState.QueueTail, 0u);
  ASSERT_EQ(clientCalls.size(), 3u);
  const FARPTR order[] = {a.far, b.far, c.far};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(clientCalls[i].message, MM_DRVM_DATA);
    EXPECT_EQ(clientCalls[i].param1, order[i]);
    // VHDR_DONE without VHDR_KEYFRAME and with no bytes used is how the client tells a buffer
    // handed back empty from one holding a frame. VHDR_INQUEUE must be gone by now, or the client
    // could not queue it again from its callback.
    EXPECT_EQ(clientCalls[i].flags, VHDR_PREPARED | VHDR_DONE);
    EXPECT_EQ(clientCalls[i].bytesUsed, 0u);
    EXPECT_EQ(clientCalls[i].timeCaptured, 0x1111u);
  }
  clientCalls.clear();
  // With the queue emptied the same message succeeds, and the client gets just the close.
  EXPECT_EQ(Send(DVM_STREAM_FINI), DV_ERR_OK);
  EXPECT_EQ(Messages(), std::vector<UINT>{MM_DRVM_CLOSE});
  EXPECT_EQ(DriverState.StreamInitialized, 0);
  EXPECT_EQ(Send(DVM_STREAM_FINI), DV_ERR_NONSPECIFIC);
}

TEST_F(StreamTest, StartStopAndFiniMoveThroughTheStates) {
  Init(33367);
  DriverState.Source.InputStandard = 0;  // PAL
  EXPECT_EQ(Send(DVM_STREAM_START), DV_ERR_OK);
  EXPECT_EQ(DriverState.Streaming, 1);
  DriverState.FramesCaptured = 5;
  DriverState.FramesSkipped = 2;
  EXPECT_EQ(Send(DVM_STREAM_START), DV_ERR_OK);  // a start while running restarts the count
  EXPECT_EQ(DriverState.FramesCaptured, 0u);
  // A start sets only the captured count back. The skipped count belongs to GETERROR and survives
  // a restart.
  EXPECT_EQ(DriverState.FramesSkipped, 2u);
  // With InputStandard at 0 the start command carries 1 at offset 72.
  EXPECT_EQ(driver.LastCommand(9)->InU32(72), 1u);
  EXPECT_EQ(Send(DVM_STREAM_STOP), DV_ERR_OK);
  EXPECT_EQ(DriverState.Streaming, 0);
  EXPECT_EQ(Send(DVM_STREAM_START), DV_ERR_OK);
  driver.ClearRecords();
  // The client need not send a stop first: FINI sends command 8 itself when the stream is still
  // running.
  EXPECT_EQ(Send(DVM_STREAM_FINI), DV_ERR_OK);  // an empty queue: stops and closes at once
  EXPECT_EQ(driver.EngineCommands(), std::vector<DWORD>{8});
  EXPECT_EQ(DriverState.Streaming, 0);
  EXPECT_EQ(DriverState.StreamInitialized, 0);
}

TEST_F(StreamTest, FramesComeAtTheFirstEventAtOrAfterTheirDueTime) {
  Init(33367);
  std::vector<ClientHeader> headers;
  // Twelve buffers for at most eleven events, so none of them can fail for want of a buffer and
  // only the schedule decides.
  for (int i = 0; i < 12; ++i) {
    headers.push_back(Header(4800));
    ASSERT_EQ(Add(headers.back()), DV_ERR_OK);
  }
  ASSERT_EQ(Send(DVM_STREAM_START), DV_ERR_OK);
  clientCalls.clear();
  std::vector<DWORD> frameTimes;
  for (DWORD t = 0; t <= 200; t += 20) {
    std::size_t before = clientCalls.size();
    driver.ClearRecords();
    EventAt(t);
    if (clientCalls.size() > before) {
      frameTimes.push_back(t);
      // Command 10 reads the stream time and command 4 takes the frame, in that order.
      EXPECT_EQ(driver.EngineCommands(), (std::vector<DWORD>{10, 4}));
    } else {
      EXPECT_EQ(driver.EngineCommands(), std::vector<DWORD>{10});  // no frame due: one command
    }
  }
  // At 33367 us frames 0 to 6 are due at 0, 33, 66, 100, 133, 166 and 200 ms, and events come
  // every 20 ms. Frame 1 therefore waits for the event at 40 and frame 2 for 80, while frame 3 is
  // met exactly at 100. The due times come from the count and not from the last frame, so the
  // delays do not add up.
  EXPECT_EQ(frameTimes, (std::vector<DWORD>{0, 40, 80, 100, 140, 180, 200}));
  EXPECT_EQ(DriverState.FramesCaptured, 7u);
  EXPECT_EQ(DriverState.StreamTime, 200u);
}

// Frame FramesCaptured is due at FramesCaptured x MicroSecPerFrame / 1000 ms: signed factors, a
// 64-bit product, a quotient truncated toward zero, and that due time compared unsigned.
TEST_F(StreamTest, TheDueTimeIsASigned64BitProductComparedUnsigned) {
  struct Case {
    const char* name;
    DWORD frames, period, streamTime;
    bool delivers;
  };
  // Frame 100000 gives 3336700000, too large for a signed 32-bit product, and is due at 3336700
  // ms. A period of -2^31 gives -2147483648 / 1000 = -2147483, which read unsigned is 4294967296 -
  // 2147483 = 4292819813, so the event at that time is the first to deliver.
  const Case cases[] = {
      {"frame 3 at 100 ms", 3, 33367, 100, true},
      {"frame 3 one millisecond early", 3, 33367, 99, false},
      {"a product beyond 32 bits, due", 100000, 33367, 3336700, true},
      {"a product beyond 32 bits, early", 100000, 33367, 3336699, false},
      {"a period of -1 us: -1 / 1000 truncates to 0", 1, 0xFFFFFFFFu, 0, true},
      {"a period of -2^31 us: due at -2147483 taken unsigned", 1, 0x80000000u, 0, false},
      {"one millisecond before that", 1, 0x80000000u, 4292819812u, false},
      {"at that", 1, 0x80000000u, 4292819813u, true},
  };
  Init(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClientHeader h = Header(4800);
    ASSERT_EQ(Add(h), DV_ERR_OK);
    ASSERT_EQ(Send(DVM_STREAM_START), DV_ERR_OK);
    // Set after the start, because a start puts the captured count back to 0.
    DriverState.FramesCaptured = c.frames;
    DriverState.MicroSecPerFrame = c.period;
    clientCalls.clear();
    EventAt(c.streamTime);
    EXPECT_EQ(Messages(), c.delivers ? std::vector<UINT>{MM_DRVM_DATA} : std::vector<UINT>{});
    EXPECT_EQ(DriverState.FramesCaptured, c.frames + (c.delivers ? 1 : 0));
    // Stops the stream and empties the queue, whether or not the frame was delivered, but leaves
    // the stream initialised. The next case can add and start without another init.
    ASSERT_EQ(Send(DVM_STREAM_RESET), DV_ERR_OK);
  }
}

TEST_F(StreamTest, ADeliveredFrameCarriesTheEngineTimeAndIsCountedAfterItsCallback) {
  Init(0);  // every event delivers a frame while buffers are queued
  // Larger than the image, so the 4800 bytes used must come from the image size.
  ClientHeader a = Header(6000), b = Header(6000);
  ASSERT_EQ(Add(a), DV_ERR_OK);
  ASSERT_EQ(Add(b), DV_ERR_OK);
  ASSERT_EQ(Send(DVM_STREAM_START), DV_ERR_OK);
  clientCalls.clear();
  // The engine stamps the frame with 4321 while the event's stream time is 7, so the header's time
  // shows that it came from the frame command.
  driver.AnswerCommand(4, 1).Output(104, 4321);
  EventAt(7);
  EventAt(7);
  EventAt(7);  // no buffer left
  ASSERT_EQ(clientCalls.size(), 3u);
  EXPECT_EQ(clientCalls[0].param1, a.far);
  EXPECT_EQ(clientCalls[0].flags, VHDR_PREPARED | VHDR_DONE | VHDR_KEYFRAME);
  EXPECT_EQ(clientCalls[0].bytesUsed, 4800u);
  EXPECT_EQ(clientCalls[0].timeCaptured, 4321u);
  // The callback runs before the count goes up: the client sees 0 during the first frame and 1
  // during the second. A client reading the count in its callback gets the index of the frame it
  // is handed.
  EXPECT_EQ(clientCalls[0].framesCapturedThen, 0u);
  EXPECT_EQ(clientCalls[1].param1, b.far);
  EXPECT_EQ(clientCalls[1].framesCapturedThen, 1u);
  // The third event is due as well but finds the queue empty. It reports an error and leaves the
  // count at 2.
  EXPECT_EQ(clientCalls[2].message, MM_DRVM_ERROR);
  EXPECT_EQ(DriverState.FramesCaptured, 2u);
  auto frame = driver.LastCommand(4);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->InU32(24), b.data.base);
}

TEST_F(StreamTest, SkippedFramesAreReportedAtOnceAndThroughGetError) {
  Init(33367);
  ASSERT_EQ(Send(DVM_STREAM_START), DV_ERR_OK);
  clientCalls.clear();
  EventAt(0);
  EventAt(20);
  EventAt(40);
  ASSERT_EQ(clientCalls.size(), 3u);
  // The first parameter of the error callback is the running number of skipped frames, so it goes
  // 1, 2, 3.
  for (DWORD i = 0; i < 3; ++i) {
    EXPECT_EQ(clientCalls[i].message, MM_DRVM_ERROR);
    EXPECT_EQ(clientCalls[i].param1, i + 1);
  }
  // Frame 0 is due at 0 ms. As a skip does not advance the count, the event at 20 ms finds it due
  // again, although frame 1 would not be due before 33 ms.
  EXPECT_EQ(DriverState.FramesCaptured, 0u);  // the same frame stays due
  EXPECT_EQ(GetError(), std::make_pair(DV_ERR_NO_BUFFERS, DWORD{3}));
  // Reading the error clears it, so a second read finds neither the code nor the count.
  EXPECT_EQ(GetError(), std::make_pair(DWORD{0}, DWORD{0}));
  DriverState.FramesSkipped = 4;
  EXPECT_EQ(Send(DVM_STREAM_GETERROR, 0, 0), DV_ERR_OK);  // both places may be null
  // The count is cleared even when the client gave no place to store it.
  EXPECT_EQ(DriverState.FramesSkipped, 0u);
  DriverState.FramesSkipped = 5;
  win16::Block skipped = Client(4);
  EXPECT_EQ(Send(DVM_STREAM_GETERROR, 0, static_cast<LPARAM>(skipped.base)), DV_ERR_OK);
  EXPECT_EQ(*reinterpret_cast<const DWORD*>(skipped.host), 5u) << "the count without the error code";
}

TEST_F(StreamTest, ABufferTooSmallForANewFormatComesBackEmptyAndUncounted) {
  struct Case {
    LONG width, height;
    DWORD queuedImage, laterImage;  // the buffer holds queuedImage bytes
    bool refused;
  };
  const Case cases[] = {
      {160, 120, 320 * 120, 640 * 240, true},  // 160 x 120, then DVM_FORMAT sets 320 x 240
      {40, 30, 4800, 4801, true},
      {40, 30, 4800, 4800, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.laterImage);
    SetImage(c.width, c.height, c.queuedImage);
    Init(33367);
    // Just large enough for the image at the time it is queued, so the add accepts it. The format
    // changes only later, which is why the size must be checked again when the frame is due.
    ClientHeader h = Header(c.queuedImage);
    // Unlike a reset, which keeps the captured time, returning a buffer that is too small sets it
    // to 0. The 99 makes that visible.
    h.hdr->dwTimeCaptured = 99;
    ASSERT_EQ(Add(h), DV_ERR_OK);
    ASSERT_EQ(Send(DVM_STREAM_START), DV_ERR_OK);
    SetImage(c.width, c.height, c.laterImage);  // as DVM_FORMAT leaves it
    clientCalls.clear();
    driver.ClearRecords();
    driver.AnswerCommand(4, 1).Output(104, 4321);
    EventAt(0);
    // A refused buffer costs only the time query. No frame command is sent, so the engine never
    // gets a buffer that the larger image would overrun.
    EXPECT_EQ(driver.EngineCommands(), c.refused ? std::vector<DWORD>{10} : (std::vector<DWORD>{10, 4}));
    ASSERT_EQ(clientCalls.size(), 1u);
    EXPECT_EQ(clientCalls[0].message, MM_DRVM_DATA);
    EXPECT_EQ(clientCalls[0].flags, VHDR_PREPARED | VHDR_DONE | (c.refused ? 0 : VHDR_KEYFRAME));
    EXPECT_EQ(clientCalls[0].bytesUsed, c.refused ? 0 : c.laterImage);
    EXPECT_EQ(clientCalls[0].timeCaptured, c.refused ? 0u : 4321u);
    // The refused buffer does not count as a frame, so the same frame stays due for the next
    // buffer.
    EXPECT_EQ(DriverState.FramesCaptured, c.refused ? 0u : 1u);
    // Closes the stream so that the next case can init again. The queue is empty in both outcomes,
    // otherwise this would be refused.
    ASSERT_EQ(Send(DVM_STREAM_FINI), DV_ERR_OK);
  }
}

TEST_F(StreamTest, WithoutACallbackTheStreamRunsTheSame) {
  Init(0, false);
  ClientHeader h = Header(4800);
  ASSERT_EQ(Add(h), DV_ERR_OK);
  ASSERT_EQ(Send(DVM_STREAM_START), DV_ERR_OK);
  int callbacks = 0;
  // Looks for attempts to call back in the trace as well, since an empty clientCalls alone would
  // not show a call made to a null address.
  win16::StartTraceSink(
      [&](const std::string& line) { callbacks += line.find("DriverCallback") != std::string::npos; });
  EventAt(0);
  EventAt(1);  // no buffer: skipped
  EXPECT_EQ(Send(DVM_STREAM_STOP), DV_ERR_OK);
  EXPECT_EQ(Send(DVM_STREAM_FINI), DV_ERR_OK);
  // The sink holds a reference to callbacks, so tracing has to end before that variable goes out
  // of scope. It comes after FINI so that the close is watched too.
  win16::StopTrace();
  EXPECT_EQ(callbacks, 0);
  EXPECT_TRUE(clientCalls.empty());
  // The client still learns of its frame through the header's flags, which are set without any
  // callback.
  EXPECT_EQ(h.hdr->dwFlags, VHDR_PREPARED | VHDR_DONE | VHDR_KEYFRAME);
  EXPECT_EQ(DriverState.FramesCaptured, 1u);
  EXPECT_EQ(DriverState.FramesSkipped, 1u);
}

TEST_F(StreamTest, AWindowClientGetsTheCallbacksInItsQueue) {
  HWND window = win16::CreateMessageQueue();
  FARPTR parms = StreamParms(0);
  auto* p = FarPtrTo<VIDEO_STREAM_INIT_PARMS>(parms);
  // The same field holds a function or a window, and dwFlags says which. Both have to change
  // together, as StreamParms fills them in for a function.
  p->dwCallback = window;
  p->dwFlags = CALLBACK_WINDOW;
  ASSERT_EQ(Send(DVM_STREAM_INIT, static_cast<LPARAM>(parms)), DV_ERR_OK);
  ClientHeader h = Header(4800);
  ASSERT_EQ(Add(h), DV_ERR_OK);
  ASSERT_EQ(Send(DVM_STREAM_START), DV_ERR_OK);
  EventAt(0);
  win16::QueueMessage m;
  // Messages wait in the order they were posted. The open from the init has to be taken out first,
  // and the start in between posts nothing, so the frame comes next.
  ASSERT_TRUE(win16::PeekQueueMessage(window, m));
  EXPECT_EQ(m.message, MM_DRVM_OPEN);
  ASSERT_TRUE(win16::PeekQueueMessage(window, m));
  EXPECT_EQ(m.message, MM_DRVM_DATA);
  // The window message carries what the function would get: the device in wParam and the header's
  // far pointer in lParam.
  EXPECT_EQ(m.wParam, kDevice);
  EXPECT_EQ(static_cast<FARPTR>(m.lParam), h.far);
  win16::DestroyMessageQueue(window);
}

TEST_F(StreamTest, AFailedStreamTimeEndsTheEventAndIsWhatGetPositionReports) {
  Init(0);
  ClientHeader h = Header(4800);
  ASSERT_EQ(Add(h), DV_ERR_OK);
  win16::Block time = Client(sizeof(MMTIME));
  auto* mmtime = reinterpret_cast<MMTIME*>(time.host);
  // Reads the client's block anew at each call, because every GETPOSITION below writes into the
  // same one.
  auto ms = [&] { return DWORD{mmtime->u.ms}; };
  ASSERT_EQ(Send(DVM_STREAM_GETPOSITION, static_cast<LPARAM>(time.base), 8), DV_ERR_OK);
  EXPECT_EQ(WORD{mmtime->wType}, TIME_MS);
  EXPECT_EQ(ms(), 0u);
  EventAt(50);                        // not streaming: nothing, not even the time
  EXPECT_EQ(driver.CallCount(), 1u);  // command 7 only
  ASSERT_EQ(Send(DVM_STREAM_START), DV_ERR_OK);
  driver.AnswerCommand(10, 0);
  // Raised directly and not through EventAt, which would replace the failing answer with a good
  // one.
  INTERRUPTEVENT();
  EXPECT_EQ(DriverState.StreamTime, kNoStreamTime);
  // An event without a time takes nothing from the queue. With a period of 0 the frame would
  // otherwise have been due at once.
  EXPECT_EQ(h.hdr->dwFlags & VHDR_INQUEUE, VHDR_INQUEUE);
  ASSERT_EQ(Send(DVM_STREAM_GETPOSITION, static_cast<LPARAM>(time.base), 8), DV_ERR_OK);
  EXPECT_EQ(ms(), kNoStreamTime);
  // The failure does not last: the next event with a good answer replaces kNoStreamTime.
  EventAt(120);
  ASSERT_EQ(Send(DVM_STREAM_GETPOSITION, static_cast<LPARAM>(time.base), 8), DV_ERR_OK);
  EXPECT_EQ(ms(), 120u);

  EXPECT_EQ(Send(DVM_STREAM_GETPOSITION, static_cast<LPARAM>(time.base), 12), DV_ERR_NOTSUPPORTED);
  // The low word of 0x10008 is 8, the accepted size, so the refusal shows that all 32 bits of the
  // size are compared.
  EXPECT_EQ(Send(DVM_STREAM_GETPOSITION, static_cast<LPARAM>(time.base), 0x10008), DV_ERR_NOTSUPPORTED);
  EXPECT_EQ(Send(DVM_STREAM_GETPOSITION, 0, 8), DV_ERR_PARAM1);
  // Six bytes resolve, but not the eight that the call asks for.
  win16::Block tooShort = Client(6);
  EXPECT_EQ(Send(DVM_STREAM_GETPOSITION, static_cast<LPARAM>(tooShort.base), 8), DV_ERR_PARAM1);
}

TEST_F(StreamTest, AQueuedHeaderThatIsFreedEndsTheQueueThere) {
  Init(0);
  ClientHeader a = Header(4800), b = Header(4800), c = Header(4800);
  for (auto* h : {&a, &b, &c}) ASSERT_EQ(Add(*h), DV_ERR_OK);
  ASSERT_EQ(Send(DVM_STREAM_START), DV_ERR_OK);
  // The links run through the headers themselves, so once b is gone there is no way from a to c.
  win16::FreeBlock(b.far);  // the client frees a header while it is queued
  clientCalls.clear();
  EventAt(0);
  EventAt(1);  // b no longer resolves: the queue ends there
  EventAt(2);
  ASSERT_EQ(clientCalls.size(), 3u);
  EXPECT_EQ(clientCalls[0].param1, a.far);
  // c is still intact, but neither of these two events can reach it, and each reports a skipped
  // frame. Head and tail are both cleared, so the next add starts a new queue instead of linking
  // to a lost header.
  EXPECT_EQ(clientCalls[1].message, MM_DRVM_ERROR);
  EXPECT_EQ(clientCalls[2].message, MM_DRVM_ERROR);
  EXPECT_EQ(DriverState.QueueHead, 0u);
  EXPECT_EQ(DriverState.QueueTail, 0u);

  // A freed tail: the next buffer goes after the last header that still resolves.
  ClientHeader d = Header(4800), e = Header(4800), f = Header(4800);
  ASSERT_EQ(Add(d), DV_ERR_OK);
  ASSERT_EQ(Add(e), DV_ERR_OK);
  // Here the freed header is the one QueueTail names, so the add cannot simply write its link
  // there and has to find d by walking from the head.
  win16::FreeBlock(e.far);
  ASSERT_EQ(Add(f), DV_ERR_OK);
  // The first reserved field holds the link to the next queued header.
  EXPECT_EQ(d.hdr->dwReserved[0], f.far);
  clientCalls.clear();
  EXPECT_EQ(Send(DVM_STREAM_RESET), DV_ERR_OK);
  ASSERT_EQ(clientCalls.size(), 2u);
  EXPECT_EQ(clientCalls[0].param1, d.far);
  EXPECT_EQ(clientCalls[1].param1, f.far);
}

// A header reused by its client may still hold an old link; queued last, it ends the queue.
TEST_F(StreamTest, AnOldLinkInAQueuedHeaderIsNotFollowed) {
  Init(0);
  ClientHeader a = Header(4800), b = Header(4800);
  ASSERT_EQ(Add(b), DV_ERR_OK);
  ASSERT_EQ(Send(DVM_STREAM_RESET), DV_ERR_OK);  // b is handed back, no longer queued
  // b still resolves, so following this link would hand back a buffer that the client no longer
  // has queued.
  a.hdr->dwReserved[0] = b.far;
  ASSERT_EQ(Add(a), DV_ERR_OK);
  ASSERT_EQ(Send(DVM_STREAM_START), DV_ERR_OK);
  clientCalls.clear();
  EventAt(0);
  EXPECT_EQ(Messages(), std::vector<UINT>{MM_DRVM_DATA});
  // After a is delivered both ends are 0, so the old link was not taken for a next buffer.
  EXPECT_EQ(DriverState.QueueHead, 0u);
  EXPECT_EQ(DriverState.QueueTail, 0u);
  EXPECT_EQ(Send(DVM_STREAM_FINI), DV_ERR_OK) << "nothing is left queued";
}

// A client that queues every returned buffer again from its callback.
ChannelInstance* requeueChannel = nullptr;
// Records first, because queueing the header again clears VHDR_DONE and the used size that the
// record needs. The channel comes from a global, as the callback's parameters carry no pointer to
// it.
void RequeueFromCallback(HDRVR device, UINT message, DWORD user, DWORD param1, DWORD param2) {
  RecordClientCall(device, message, user, param1, param2);
  if (message == MM_DRVM_DATA)
    HandleStreamMessage(requeueChannel, DVM_STREAM_ADDBUFFER, static_cast<LPARAM>(param1), 0);
}

// A stream whose client queues every returned buffer again, with buffers a and b queued.
class RequeueTest : public StreamTest {
 protected:
  void SetUp() override {
    StreamTest::SetUp();
    requeue_ = win16::RegisterFarProc(&RequeueFromCallback);
    // Has to be set before a frame or a reset can call back. Every test has a fixture of its own,
    // so the pointer is set anew for each.
    requeueChannel = &videoIn_;
    FARPTR parms = StreamParms(0);
    // StreamParms fills in the plain recording function; it is replaced before the init copies the
    // parameters.
    FarPtrTo<VIDEO_STREAM_INIT_PARMS>(parms)->dwCallback = requeue_;
    ASSERT_EQ(Send(DVM_STREAM_INIT, static_cast<LPARAM>(parms)), DV_ERR_OK);
    a = Header(4800);
    b = Header(4800);
    ASSERT_EQ(Add(a), DV_ERR_OK);
    ASSERT_EQ(Add(b), DV_ERR_OK);
  }
  FARPTR requeue_ = 0;
  ClientHeader a, b;
};

TEST_F(RequeueTest, BuffersQueuedAgainFromTheFrameCallbackComeRoundInTurn) {
  ASSERT_EQ(Send(DVM_STREAM_START), DV_ERR_OK);
  clientCalls.clear();
  // With a period of 0 each of the five events is due, and two buffers are enough because each is
  // back in the queue before the next event.
  for (DWORD t = 0; t < 5; ++t) EventAt(t);
  std::vector<FARPTR> order;
  for (const ClientCall& c : clientCalls) order.push_back(c.message == MM_DRVM_DATA ? c.param1 : 0);
  // A skipped frame would stand here as 0. This order needs each buffer to be off the queue, with
  // VHDR_INQUEUE cleared, before its callback runs; otherwise the add from the callback would be
  // refused.
  EXPECT_EQ(order, (std::vector<FARPTR>{a.far, b.far, a.far, b.far, a.far}));
  // The fifth event delivered a, which then went in behind b.
  EXPECT_EQ(DriverState.QueueHead, b.far);
  EXPECT_EQ(DriverState.QueueTail, a.far);
}

TEST_F(RequeueTest, ResetEndsWhenTheClientQueuesBuffersAgainFromItsCallback) {
  // The reset must hand back only what was queued when it began. If it ran until the queue was
  // empty, this client would keep it going forever.
  EXPECT_EQ(Send(DVM_STREAM_RESET), DV_ERR_OK);
  // Both came back once and are queued again, in the same order.
  EXPECT_EQ(DriverState.QueueHead, a.far);
  EXPECT_EQ(DriverState.QueueTail, b.far);
  // No VHDR_DONE: the add from the callback took it away again, so the header looks like any
  // queued one.
  EXPECT_EQ(a.hdr->dwFlags, VHDR_PREPARED | VHDR_INQUEUE);
}

}  // namespace
}  // namespace orvcap_test
