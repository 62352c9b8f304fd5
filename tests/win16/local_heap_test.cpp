// The module's local heap: fixed blocks addressed by their offset in the data segment.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "support/platform_scope.h"
#include "win16/kernel/kernel.h"
#include "win16/kernel/memory.h"

namespace {

constexpr WORD kHeapStart = 64;
constexpr WORD kHeapSize = 1024;

class LocalHeapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(segment_, 0xAB, sizeof segment_);
    selector_ = LocalInit(segment_, sizeof segment_, kHeapStart, kHeapStart + kHeapSize);
    ASSERT_NE(selector_, 0);
  }
  orvcap_test::PlatformScope platform_;  // first: made before and undone after every other member
  std::uint8_t segment_[kHeapStart + kHeapSize + 64];
  WORD selector_ = 0;
};

TEST_F(LocalHeapTest, ZeroInitBlockLiesInTheHeapAndIsZeroed) {
  HLOCAL h = LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, 20);
  ASSERT_NE(h, 0);
  EXPECT_GE(h, kHeapStart);
  EXPECT_LE(h + 20, kHeapStart + kHeapSize);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(segment_[h + i], 0) << i;
  // The handle is the near address: the far pointer DS:handle reaches the block.
  EXPECT_EQ(win16::Resolve(MakeFarPtr(selector_, h), 20), segment_ + h);
  EXPECT_EQ(win16::DataSegmentSelector(), selector_);
}

TEST_F(LocalHeapTest, FreeRefusesWhatIsNotALiveBlock) {
  HLOCAL h = LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, 20);
  ASSERT_NE(h, 0);
  EXPECT_EQ(LocalFree(h + 4), h + 4);    // inside a block
  EXPECT_EQ(LocalFree(0), 0);            // 0 is no handle: nothing to free, reported as its own value
  EXPECT_EQ(LocalFree(0x7777), 0x7777);  // outside the heap
  EXPECT_EQ(LocalFree(h), 0);
  EXPECT_EQ(LocalFree(h), h);  // twice
}

TEST_F(LocalHeapTest, FreedSpaceIsReusedAndBlocksDoNotOverlap) {
  std::set<HLOCAL> handles;
  for (int i = 0; i < 10; ++i) handles.insert(LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, 20));
  EXPECT_EQ(handles.size(), 10u);
  EXPECT_EQ(handles.count(0), 0u);
  HLOCAL prev = 0;
  for (HLOCAL h : handles) {
    if (prev != 0) {
      EXPECT_GE(h, prev + 20);
    }
    prev = h;
  }
  HLOCAL victim = *std::next(handles.begin(), 3);
  std::memset(segment_ + victim, 0xEE, 20);
  ASSERT_EQ(LocalFree(victim), 0);
  HLOCAL again = LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, 20);
  EXPECT_EQ(again, victim);
  EXPECT_EQ(segment_[again], 0);  // zero-filled again
}

TEST_F(LocalHeapTest, ExhaustionOfThe1024BytesAnswersZero) {
  int count = 0;
  while (LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, 20) != 0) ++count;
  EXPECT_EQ(count, kHeapSize / 20);         // 20-byte blocks, 4-byte granules: 51 fit
  EXPECT_EQ(LocalAlloc(LMEM_FIXED, 5), 0);  // 4 bytes are left
  EXPECT_NE(LocalAlloc(LMEM_FIXED, 4), 0);
  EXPECT_EQ(LocalAlloc(LMEM_FIXED, 1), 0);
  EXPECT_EQ(win16::LocalBytesInUse(), kHeapSize);
  EXPECT_EQ(LocalAlloc(LMEM_FIXED, kHeapSize + 1), 0);
}

TEST_F(LocalHeapTest, ABlockNeverReachesPastTheHeap) {
  HLOCAL h = LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, kHeapSize);
  ASSERT_NE(h, 0);
  EXPECT_EQ(h, kHeapStart);
  EXPECT_EQ(segment_[kHeapStart + kHeapSize], 0xAB);  // the byte after the heap is untouched
  EXPECT_EQ(LocalAlloc(LMEM_FIXED, 1), 0);
}

}  // namespace
