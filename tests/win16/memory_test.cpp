// Far pointers resolve only inside live blocks.
#include <gtest/gtest.h>

#include "win16/kernel/memory.h"

namespace {

// Checks that a far pointer gives a host address only while its selector is live and the whole
// requested range is within bounds. A block over 64 KB spans several selectors: Resolve stops at
// the limit of one, while ResolveHuge runs on to the end of the block. BlockGuard frees its block
// when a test ends and skips one that was not allocated; tests of freeing itself call AllocBlock
// and FreeBlock directly.
struct BlockGuard {
  explicit BlockGuard(DWORD size) : block(win16::AllocBlock(size)) {}
  ~BlockGuard() {
    if (block) win16::FreeBlock(block.base);
  }
  win16::Block block;
};

TEST(FarPointer, ResolvesWithinTheLimitOnly) {
  BlockGuard g(100);
  ASSERT_TRUE(g.block);
  FARPTR p = g.block.base;
  struct Case {
    WORD offset;
    DWORD length;
    bool resolves;
  };
  // Length 0 resolves at offset 0 but not at 100, which is already outside. In the last case 1 +
  // 0xFFFFFFFF wraps to 0 in 32 bits, so a bounds check that simply adds the two would let it
  // pass.
  const Case cases[] = {
      {0, 100, true}, {0, 0, true},    {99, 1, true},   {50, 50, true},     {0, 101, false},
      {99, 2, false}, {100, 0, false}, {100, 1, false}, {0xFFFF, 1, false}, {1, 0xFFFFFFFF, false},
  };
  for (const Case& c : cases) {
    std::uint8_t* host = win16::Resolve(p + c.offset, c.length);
    EXPECT_EQ(host != nullptr, c.resolves) << "offset " << c.offset << " length " << c.length;
    if (host != nullptr) {
      EXPECT_EQ(host, g.block.host + c.offset);
    }
  }
}

TEST(FarPointer, NullForeignAndFreedSelectorsDoNotResolve) {
  EXPECT_EQ(win16::Resolve(kNullFarPtr, 1), nullptr);
  EXPECT_EQ(win16::Resolve(MakeFarPtr(0, 16), 1), nullptr);
  EXPECT_EQ(win16::Resolve(MakeFarPtr(0x1230, 0), 1), nullptr);  // not a selector of this table
  win16::Block b = win16::AllocBlock(16);
  ASSERT_TRUE(b);
  ASSERT_NE(win16::Resolve(b.base, 16), nullptr);
  EXPECT_TRUE(win16::FreeBlock(b.base));
  EXPECT_EQ(win16::Resolve(b.base, 1), nullptr);
  EXPECT_FALSE(win16::FreeBlock(b.base));      // twice
  EXPECT_FALSE(win16::FreeBlock(b.base + 4));  // not the start of a block
}

TEST(FarPointer, BlocksAreZeroFilledAndDistinct) {
  BlockGuard a(64), b(64);
  ASSERT_TRUE(a.block && b.block);
  EXPECT_NE(SelectorOf(a.block.base), SelectorOf(b.block.base));
  for (DWORD i = 0; i < 64; ++i) ASSERT_EQ(a.block.host[i], 0);
  EXPECT_FALSE(win16::AllocBlock(0));
}

TEST(FarPointer, HugeBlockIsTiledAcross64KBoundaries) {
  // Three full tiles and a fourth of 100 bytes, whose limit is therefore shorter.
  constexpr DWORD kSize = 3 * 0x10000 + 100;
  BlockGuard g(kSize);
  ASSERT_TRUE(g.block);
  FARPTR base = g.block.base;
  // Each tile is its own selector, 8 apart, mapping the next 64 KB.
  FARPTR second = win16::HugeAdd(base, 0x10000);
  EXPECT_EQ(SelectorOf(second), SelectorOf(base) + win16::kSelectorIncrement);
  EXPECT_EQ(OffsetOf(second), 0);
  EXPECT_EQ(win16::Resolve(second, 1), g.block.host + 0x10000);
  FARPTR last = win16::HugeAdd(base, 3 * 0x10000 + 99);
  EXPECT_EQ(win16::Resolve(last, 1), g.block.host + kSize - 1);
  EXPECT_EQ(win16::Resolve(last, 2), nullptr);  // past the last tile's limit

  // A plain far pointer stops at its segment's limit; a huge one runs on through the block.
  FARPTR nearEnd = base + 0xFFF0;
  EXPECT_EQ(win16::Resolve(nearEnd, 0x20), nullptr);
  // The range ends at 0xFFF0 + 0x20 = 0x10010, which is 16 bytes into the second tile.
  EXPECT_EQ(win16::ResolveHuge(nearEnd, 0x20), g.block.host + 0xFFF0);
  EXPECT_EQ(win16::ResolveHuge(base, kSize), g.block.host);
  EXPECT_EQ(win16::ResolveHuge(base, kSize + 1), nullptr);
  // The room left is counted from the pointer's own tile, so the first 64 KB no longer count.
  EXPECT_EQ(win16::ResolveHuge(second, kSize - 0x10000), g.block.host + 0x10000);
  EXPECT_EQ(win16::ResolveHuge(second, kSize - 0x10000 + 1), nullptr);
}

TEST(FarPointer, FreeingAHugeBlockFreesEveryTile) {
  // Other selectors may be live already, so the counts are compared with this one.
  std::size_t before = win16::LiveSelectorCount();
  win16::Block b = win16::AllocBlock(5 * 0x10000);
  ASSERT_TRUE(b);
  EXPECT_EQ(win16::LiveSelectorCount(), before + 5);
  // Four tiles on from the base is the fifth and last one.
  FARPTR fourth = win16::HugeAdd(b.base, 4 * 0x10000);
  EXPECT_FALSE(win16::FreeBlock(fourth));  // only through the block's first selector
  EXPECT_TRUE(win16::FreeBlock(b.base));
  EXPECT_EQ(win16::LiveSelectorCount(), before);
  EXPECT_EQ(win16::Resolve(fourth, 1), nullptr);
}

TEST(FarPointer, MappedSegmentIsNotOwned) {
  std::uint8_t data[32] = {};
  WORD sel = win16::MapSegment(data, sizeof data);
  ASSERT_NE(sel, 0);
  EXPECT_EQ(win16::Resolve(MakeFarPtr(sel, 31), 1), data + 31);
  // The refusal leaves the mapping in place, so UnmapSegment still succeeds afterwards.
  EXPECT_FALSE(win16::FreeBlock(MakeFarPtr(sel, 0)));  // the platform did not allocate it
  EXPECT_TRUE(win16::UnmapSegment(sel));
  EXPECT_EQ(win16::Resolve(MakeFarPtr(sel, 0), 1), nullptr);
}

}  // namespace
