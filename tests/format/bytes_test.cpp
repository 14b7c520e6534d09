// The one little-endian reader and writer: field order and width, reads that do not fit and how much they
// lacked.
#include "vtrformat/bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

using namespace vtrformat;

namespace {

using vtrformat::ByteReader;
using vtrformat::ByteWriter;

// The eleven bytes are read as 2+2+4+1+2 fields, so Left() ends at 0. Each field takes its low
// byte first: 0xFE,0xFF gives 0xFFFE, which is -2 as int16, and 0x80 is -128 as int8.
TEST(ByteReader, ReadsFieldsLittleEndianInOrder) {
    const std::array<std::uint8_t, 11> bytes{0x34, 0x12, 0xFE, 0xFF, 0x78, 0x56,
                                             0x34, 0x12, 0x80, 0x01, 0x02};
    ByteReader r(bytes);
    std::uint16_t u16 = 0;
    std::int16_t i16 = 0;
    std::uint32_t u32 = 0;
    std::int8_t i8 = 0;
    std::uint16_t tail = 0;
    ASSERT_TRUE(r.U16(u16) && r.I16(i16) && r.U32(u32) && r.I8(i8) && r.U16(tail));
    EXPECT_EQ(u16, 0x1234);
    EXPECT_EQ(i16, -2);
    EXPECT_EQ(u32, 0x12345678u);
    EXPECT_EQ(i8, -128);
    EXPECT_EQ(tail, 0x0201);
    EXPECT_EQ(r.Left(), 0u);
}

// After the skip only two bytes remain, so the four-byte read fails. The value keeps 0xDEADBEEF
// and the position stays at 1: the next U16 still reads bytes 1 and 2 as 0x0302.
TEST(ByteReader, AReadPastTheEndFailsAndLeavesValueAndPosition) {
    const std::array<std::uint8_t, 3> bytes{1, 2, 3};
    ByteReader r(bytes);
    ASSERT_TRUE(r.Skip(1));
    std::uint32_t value = 0xDEADBEEF;
    EXPECT_FALSE(r.U32(value));
    EXPECT_EQ(value, 0xDEADBEEFu);
    EXPECT_EQ(r.Position(), 1u);
    std::uint16_t word = 0;
    EXPECT_TRUE(r.U16(word));
    EXPECT_EQ(word, 0x0302);
}

// start is where Seek places the Skip and Take readers, and count is how far they move. skipFits
// says whether start + count stays within eight bytes. seekFits says whether count alone, taken as
// an absolute position, does.
struct MoveCase {
    const char* name;
    std::size_t start;
    std::size_t count;
    bool skipFits;
    bool seekFits;
};

class ByteReaderMoves : public testing::TestWithParam<MoveCase> {};

// Skip and Take are relative to the position, Seek absolute; the end itself is a valid place to be.
TEST_P(ByteReaderMoves, StayWithinTheBytes) {
    const MoveCase& c = GetParam();
    const std::array<std::uint8_t, 8> bytes{};
    ByteReader skip(bytes), take(bytes), seek(bytes);
    // The third reader stays at 0 because its Seek is tested with count as the target.
    ASSERT_TRUE(skip.Seek(c.start) && take.Seek(c.start));
    std::span<const std::uint8_t> taken;
    EXPECT_EQ(skip.Skip(c.count), c.skipFits);
    EXPECT_EQ(take.Take(c.count, taken), c.skipFits);
    // A Take that fails must leave the output span empty.
    EXPECT_EQ(taken.size(), c.skipFits ? c.count : 0u);
    EXPECT_EQ(skip.Position(), c.skipFits ? c.start + c.count : c.start);
    EXPECT_EQ(seek.Seek(c.count), c.seekFits);
}

// OneMoreThanIsLeft starts at 3 with five bytes left, so moving 6 fails, yet Seek(6) stays inside
// eight bytes. HugeCount makes start + count wrap round size_t, and the move must still fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, ByteReaderMoves,
    testing::Values(MoveCase{"NothingAtTheEnd", 8, 0, true, true},
                    MoveCase{"ExactlyWhatIsLeft", 3, 5, true, true},
                    MoveCase{"OneMoreThanIsLeft", 3, 6, false, true},
                    MoveCase{"PastTheEnd", 0, 9, false, false},
                    MoveCase{"HugeCount", 4, std::numeric_limits<std::size_t>::max(), false, false}),
    [](const testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

// lacked is what Lacked() must report after the read. moves is how far a read that fits advances
// the position.
struct LackCase {
    const char* name;
    bool (*read)(ByteReader&);
    std::uint64_t lacked; // 0: the read fits
    std::size_t moves;    // when it fits
};

class ByteReaderLacks : public testing::TestWithParam<LackCase> {};

// A read that does not fit says how many bytes more it needed, from six bytes into eight; a count of records
// that cannot follow is such a read.
TEST_P(ByteReaderLacks, AFailedReadSaysHowManyBytesItLacked) {
    const LackCase& c = GetParam();
    const std::array<std::uint8_t, 8> bytes{};
    ByteReader r(bytes);
    // Every case starts with two of the eight bytes left.
    ASSERT_TRUE(r.Skip(6));
    EXPECT_EQ(c.read(r), c.lacked == 0);
    EXPECT_EQ(r.Lacked(), c.lacked);
    // A read that fails leaves the position at 6.
    EXPECT_EQ(r.Position(), c.lacked ? 6u : 6u + c.moves);
}

// Traced from two bytes left: a U32 needs 4 and lacks 2, Take(12) lacks 10, Skip(3) lacks 1, and
// Holds(3, 4) asks for 12 bytes and lacks 10. Holds never moves the position, even when it fits.
INSTANTIATE_TEST_SUITE_P(
    Cases, ByteReaderLacks,
    testing::Values(LackCase{"AFieldThatFits",
                             [](ByteReader& r) {
                                 std::uint16_t v = 0;
                                 return r.U16(v);
                             },
                             0, 2},
                    LackCase{"AFieldTwoBytesShort",
                             [](ByteReader& r) {
                                 std::uint32_t v = 0;
                                 return r.U32(v);
                             },
                             2, 0},
                    LackCase{"ATakeTenBytesShort",
                             [](ByteReader& r) {
                                 std::span<const std::uint8_t> out;
                                 return r.Take(12, out);
                             },
                             10, 0},
                    LackCase{"ASkipOneByteShort", [](ByteReader& r) { return r.Skip(3); }, 1, 0},
                    LackCase{"RecordsThatFit", [](ByteReader& r) { return r.Holds(2, 1); }, 0, 0},
                    LackCase{"ThreeRecordsOfFourBytes", [](ByteReader& r) { return r.Holds(3, 4); }, 10, 0},
                    LackCase{"ACountWhoseBytesOverflow",
                             [](ByteReader& r) {
                                 // Half the 64-bit maximum times 4 exceeds 2^64, so Lacked must
                                 // report the maximum and not a small wrapped product.
                                 return r.Holds(std::numeric_limits<std::uint64_t>::max() / 2, 4);
                             },
                             std::numeric_limits<std::uint64_t>::max(), 0}),
    [](const testing::TestParamInfo<LackCase>& info) { return std::string(info.param.name); });

// With an overdraft, a count its bytes cannot hold is held while it lacks no more than the overdraft, the
// first place it was counted on kept; the reads themselves stop at the end.
TEST(ByteReader, ACountWithinTheOverdraftIsHeldWhereItFirstWas) {
    // With an overdraft of 16 and 6 bytes left, Holds(5, 4) needs 20 and lacks 14, so it is held
    // and the position 2 is recorded. With 2 left, Holds(18, 1) lacks 16 and is still held, but
    // Holds(19, 1) lacks 17 and fails. The U32 read then fails, lacking 2: the overdraft covers
    // counts, not reads, and Lacked reports the latest failure.
    const std::array<std::uint8_t, 8> bytes{};
    ByteReader r(bytes);
    r.AllowOverdraft(16);
    ASSERT_TRUE(r.Skip(2));
    EXPECT_FALSE(r.OverdrawnAt());
    EXPECT_TRUE(r.Holds(6, 1));
    EXPECT_FALSE(r.OverdrawnAt()) << "what fits draws nothing";
    EXPECT_TRUE(r.Holds(5, 4)); // 20 bytes where 6 are left
    EXPECT_EQ(r.OverdrawnAt(), 2u);
    EXPECT_EQ(r.Lacked(), 0u);
    ASSERT_TRUE(r.Skip(4));
    EXPECT_TRUE(r.Holds(18, 1));
    EXPECT_EQ(r.OverdrawnAt(), 2u) << "the first place is kept";
    EXPECT_FALSE(r.Holds(19, 1));
    EXPECT_EQ(r.Lacked(), 17u);
    std::uint32_t v = 0;
    EXPECT_FALSE(r.U32(v));
    EXPECT_EQ(r.Lacked(), 2u);
}

// Offset 2 covers bytes 2 to 5, read low byte first as 0x44332211. Offset 3 would need byte 6.
// Both failures leave v at 7. FieldAt at offset 5 has only one of its two bytes, so it returns the
// given fallback 0xABCD.
TEST(ReadAt, AFieldMustLieWhollyWithinTheBytes) {
    const std::array<std::uint8_t, 6> bytes{0, 0, 0x11, 0x22, 0x33, 0x44};
    std::uint32_t v = 7;
    EXPECT_TRUE(vtrformat::ReadAt(std::span<const std::uint8_t>(bytes), 2, v));
    EXPECT_EQ(v, 0x44332211u);
    v = 7;
    EXPECT_FALSE(vtrformat::ReadAt(std::span<const std::uint8_t>(bytes), 3, v));
    // An offset that would wrap round when the width is added.
    EXPECT_FALSE(vtrformat::ReadAt(std::span<const std::uint8_t>(bytes),
                                   std::numeric_limits<std::size_t>::max() - 1, v));
    EXPECT_EQ(v, 7u);
    EXPECT_EQ(vtrformat::FieldAt<std::uint16_t>(bytes, 5, 0xABCD), 0xABCD);
}

// Units writes each UTF-16 unit of "hi" as a two-byte field, so the reader gets them back as two
// U16 reads after the I32.
TEST(ByteWriter, WhatItWritesTheReaderReadsBack) {
    ByteWriter w;
    w.U8(0xAA);
    w.U16(0xBEEF);
    w.I32(-3);
    w.Units(u"hi");
    ByteReader r(w.Data());
    std::uint8_t a = 0;
    std::uint16_t b = 0, h = 0, i = 0;
    std::int32_t c = 0;
    ASSERT_TRUE(r.U8(a) && r.U16(b) && r.I32(c) && r.U16(h) && r.U16(i));
    EXPECT_EQ(a, 0xAA);
    EXPECT_EQ(b, 0xBEEF);
    EXPECT_EQ(c, -3);
    EXPECT_EQ(h, u'h');
    EXPECT_EQ(i, u'i');
}

// Six bytes are written. A patch at 2 covers bytes 2 to 5 exactly, while one at 3 would need byte
// 6, so it returns false and leaves the bytes as they were.
TEST(ByteWriter, APatchOutsideWhatWasWrittenChangesNothing) {
    ByteWriter w;
    w.U32(0);
    w.U16(0);
    EXPECT_TRUE(w.PatchU32(2, 0x04030201));
    EXPECT_FALSE(w.PatchU32(3, 0xFFFFFFFF));
    EXPECT_EQ(w.Data(), (std::vector<std::uint8_t>{0, 0, 1, 2, 3, 4}));
}

// A nonzero result from the source, 42 here, comes back as it is and leaves v untouched. When the
// source returns 0, the bytes it filled (1, 2, 3, 4) are put together low byte first as
// 0x04030201.
TEST(ReadFieldFrom, PassesTheSourcesErrorOnAndLeavesTheValue) {
    std::uint32_t v = 5;
    EXPECT_EQ(vtrformat::ReadFieldFrom([](std::uint8_t*, std::size_t) { return 42; }, v), 42);
    EXPECT_EQ(v, 5u);
    EXPECT_EQ(vtrformat::ReadFieldFrom(
                  [](std::uint8_t* b, std::size_t n) {
                      for (std::size_t k = 0; k < n; ++k)
                          b[k] = static_cast<std::uint8_t>(k + 1);
                      return 0;
                  },
                  v),
              0);
    EXPECT_EQ(v, 0x04030201u);
}

} // namespace
