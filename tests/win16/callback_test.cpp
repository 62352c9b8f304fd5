// Far procedures, message queues and DriverCallback.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/platform_scope.h"
#include "win16/kernel/far_proc.h"
#include "win16/kernel/memory.h"
#include "win16/mmsystem/message_queue.h"
#include "win16/mmsystem/mmsystem.h"
#include "win16/kernel/trace.h"

namespace {

// Checks that a far procedure runs only when the call's arguments match the signature it was
// registered with, that a message queue keeps its order and refuses posts once destroyed, and that
// DriverCallback chooses between procedure and queue by its flags. The registered functions write
// to the globals callbackCalls and noArgCalls, and the tests read these to learn whether a call
// got through. The queue test uses neither global and runs without the fixture.
struct CallbackCall {
  HDRVR device;
  UINT message;
  DWORD user, param1, param2;
};
std::vector<CallbackCall> callbackCalls;
int noArgCalls = 0;

void RecordCallback(HDRVR device, UINT message, DWORD user, DWORD p1, DWORD p2) {
  callbackCalls.push_back({device, message, user, p1, p2});
}
void CountNoArgs() { ++noArgCalls; }

class CallbackTest : public ::testing::Test {
 protected:
  // The records are globals that outlive the fixture object; without this reset the exact counts
  // in a later test would include earlier calls.
  void SetUp() override {
    callbackCalls.clear();
    noArgCalls = 0;
  }
  // Fn is deduced, so one helper takes both signatures. FreeFarProcs later selects procedures by
  // the owner given here.
  template <class Fn>
  FARPTR Register(Fn fn, HINSTANCE owner = 0) {
    return win16::RegisterFarProc(fn, owner);
  }

 private:
  orvcap_test::PlatformScope platform_;  // first: made before and undone after every other member
};

TEST_F(CallbackTest, AFarProcedureIsCalledOnlyWithItsOwnSignature) {
  FARPTR noArgs = Register(&CountNoArgs);
  FARPTR callback = Register(&RecordCallback);
  ASSERT_NE(noArgs, 0u);
  ASSERT_NE(callback, 0u);
  EXPECT_NE(noArgs, callback);
  EXPECT_EQ(OffsetOf(noArgs), 0);

  EXPECT_TRUE(win16::CallFarProc(noArgs));
  EXPECT_FALSE(win16::CallFarProc(noArgs, 1, 2, 3, 4, 5));  // registered without arguments
  EXPECT_FALSE(win16::CallFarProc(callback));
  EXPECT_TRUE(win16::CallFarProc(callback, 7, 0x3D2, 9, 10, 11));
  // One of the two no-argument attempts counts: the mismatched call must be refused outright, not
  // run with its arguments dropped.
  EXPECT_EQ(noArgCalls, 1);
  ASSERT_EQ(callbackCalls.size(), 1u);
  EXPECT_EQ(callbackCalls[0].device, 7);
  EXPECT_EQ(callbackCalls[0].message, 0x3D2);
  EXPECT_EQ(callbackCalls[0].user, 9u);
  EXPECT_EQ(callbackCalls[0].param1, 10u);
  EXPECT_EQ(callbackCalls[0].param2, 11u);
}

TEST_F(CallbackTest, CodeAndDataSelectorsNeverStandForOneAnother) {
  FARPTR proc = Register(&CountNoArgs);
  EXPECT_EQ(win16::Resolve(proc, 1), nullptr);
  win16::Block data = win16::AllocBlock(16);
  EXPECT_FALSE(win16::CallFarProc(data.base));
  EXPECT_FALSE(win16::IsFarProc(data.base));
  win16::FreeBlock(data.base);
  // Zero, an offset past the entry point, and a neighbouring selector: adding 0x80000 raises the
  // selector half by 8 and leaves the offset alone.
  for (FARPTR bad : {FARPTR{0}, proc + 1, proc + 0x80000}) EXPECT_FALSE(win16::CallFarProc(bad)) << bad;
  EXPECT_EQ(noArgCalls, 0);
}

TEST_F(CallbackTest, AFreedProcedureIsNotCalledAndAModulesProceduresGoTogether) {
  FARPTR single = Register(&CountNoArgs);
  EXPECT_TRUE(win16::FreeFarProc(single));
  EXPECT_FALSE(win16::FreeFarProc(single));
  EXPECT_FALSE(win16::CallFarProc(single));
  // a and b share an owner but not a signature, so one FreeFarProcs call must take both and spare
  // the procedure of 0x2227.
  FARPTR a = Register(&CountNoArgs, 0x1237);
  FARPTR b = Register(&RecordCallback, 0x1237);
  FARPTR other = Register(&CountNoArgs, 0x2227);
  win16::FreeFarProcs(0x1237);
  EXPECT_FALSE(win16::IsFarProc(a));
  EXPECT_FALSE(win16::IsFarProc(b));
  EXPECT_TRUE(win16::IsFarProc(other));
  // A bare nullptr carries no signature to deduce, so the cast names one.
  EXPECT_EQ(win16::RegisterFarProc(static_cast<win16::FarProcNoArgs>(nullptr)), 0u);
}

TEST(MessageQueue, PostedMessagesComeOutInOrderAndADestroyedQueueTakesNoMore) {
  HWND queue = win16::CreateMessageQueue();
  ASSERT_NE(queue, 0);
  EXPECT_TRUE(win16::PostQueueMessage(queue, 0x3D2, 5, 0x12345678));
  EXPECT_TRUE(win16::PostQueueMessage(queue, 0x3D3, 6, 2));
  EXPECT_EQ(win16::QueuedMessageCount(queue), 2u);
  win16::QueueMessage m;
  // Peek also removes the message it returns: the Get below yields 0x3D3, and after that the queue
  // is empty.
  ASSERT_TRUE(win16::PeekQueueMessage(queue, m));
  EXPECT_EQ(m.hwnd, queue);
  EXPECT_EQ(m.message, 0x3D2);
  EXPECT_EQ(m.wParam, 5);
  EXPECT_EQ(m.lParam, 0x12345678);
  ASSERT_TRUE(win16::GetQueueMessage(queue, m, std::chrono::milliseconds(0)));
  EXPECT_EQ(m.message, 0x3D3);
  EXPECT_FALSE(win16::PeekQueueMessage(queue, m));
  EXPECT_FALSE(win16::GetQueueMessage(queue, m, std::chrono::milliseconds(1)));

  std::thread poster([&] { win16::PostQueueMessage(queue, 0x3D0, 1, 0); });
  EXPECT_TRUE(win16::GetQueueMessage(queue, m, std::chrono::seconds(10)));
  poster.join();
  EXPECT_EQ(m.message, 0x3D0);

  // The queue may be destroyed before or during the wait; Get must return false in both orders.
  std::thread reader([&] { EXPECT_FALSE(win16::GetQueueMessage(queue, m, std::chrono::seconds(30))); });
  EXPECT_TRUE(win16::DestroyMessageQueue(queue));
  reader.join();
  EXPECT_FALSE(win16::PostQueueMessage(queue, 1, 2, 3));
  EXPECT_FALSE(win16::DestroyMessageQueue(queue));
  HWND second = win16::CreateMessageQueue();
  EXPECT_NE(second, queue);  // handles are not handed out again at once
  win16::DestroyMessageQueue(second);
}

TEST_F(CallbackTest, DriverCallbackByKind) {
  FARPTR function = Register(&RecordCallback);
  HWND queue = win16::CreateMessageQueue();
  std::vector<std::string> trace;
  win16::StartTraceSink([&](const std::string& line) { trace.push_back(line); });

  EXPECT_EQ(DriverCallback(function, DCB_FUNCTION, 3, MM_DRVM_DATA, 44, 0x10000, 0), 1);
  EXPECT_EQ(DriverCallback(function, DCB_FUNCTION | DCB_NOSWITCH, 3, MM_DRVM_OPEN, 44, 0, 0), 1);
  // A window callback posts instead of calling: device 3 becomes wParam and the first parameter 7
  // becomes lParam, while the user value 44 appears in neither.
  EXPECT_EQ(DriverCallback(queue, DCB_WINDOW, 3, MM_DRVM_ERROR, 44, 7, 0), 1);
  EXPECT_EQ(DriverCallback(function, DCB_NULL, 3, MM_DRVM_DATA, 44, 0, 0), 0);
  EXPECT_EQ(DriverCallback(function, DCB_TASK, 3, MM_DRVM_DATA, 44, 0, 0), 0);
  EXPECT_EQ(DriverCallback(queue, DCB_FUNCTION, 3, MM_DRVM_DATA, 44, 0, 0), 0);   // not a procedure
  EXPECT_EQ(DriverCallback(function, DCB_WINDOW, 3, MM_DRVM_DATA, 44, 0, 0), 0);  // not a queue
  // The sink writes to the local vector, so it has to stop before the test returns.
  win16::StopTrace();

  ASSERT_EQ(callbackCalls.size(), 2u);
  EXPECT_EQ(callbackCalls[0].message, MM_DRVM_DATA);
  EXPECT_EQ(callbackCalls[0].param1, 0x10000u);
  EXPECT_EQ(callbackCalls[1].message, MM_DRVM_OPEN);
  win16::QueueMessage m;
  ASSERT_TRUE(win16::PeekQueueMessage(queue, m));
  EXPECT_EQ(m.message, MM_DRVM_ERROR);
  EXPECT_EQ(m.wParam, 3);
  EXPECT_EQ(m.lParam, 7);
  EXPECT_FALSE(win16::PeekQueueMessage(queue, m));
  win16::DestroyMessageQueue(queue);

  // Refused calls are traced too: seven calls give seven lines, and trace[3] is the DCB_NULL call.
  ASSERT_EQ(trace.size(), 7u);
  EXPECT_NE(trace[0].find("\"call\":\"DriverCallback\""), std::string::npos);
  // 978 is 0x3D2, the value of MM_DRVM_DATA, written in decimal.
  EXPECT_NE(trace[0].find("\"uMsg\":978"), std::string::npos);
  EXPECT_NE(trace[0].find("\"result\":1"), std::string::npos);
  EXPECT_NE(trace[3].find("\"result\":0"), std::string::npos);
}

}  // namespace
