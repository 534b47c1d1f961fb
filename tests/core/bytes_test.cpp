// Byte-order packing.
#include <gtest/gtest.h>
#include <cstring>
#include "core/bytes.h"

// With flag 0 put_long copies the value's bytes in memory order, and with flag 1 it reverses them.
// Each call advances position by 4, so the second write lands at offset 4.
TEST(Bytes, PutLongStoresHostOrderOrReversed) {
  uint8_t buffer[8] = {};
  int32_t value = 0x01020304;
  int32_t position = 0;
  put_long(buffer, &value, 0, &position);
  put_long(buffer, &value, 1, &position);
  EXPECT_EQ(position, 8);
  const uint8_t expected[8] = {4, 3, 2, 1, 1, 2, 3, 4};  // this host is little-endian
  EXPECT_EQ(std::memcmp(buffer, expected, 8), 0);
}

// Unswapped, {0xFF, 0x7F} read in host order gives 0x7FFF = 32767. Swapped, it gives 0xFF7F, which
// as an int16 is -129.
TEST(Bytes, GetShortHonoursTheSwapFlag) {
  const uint8_t bytes[2] = {0xFF, 0x7F};
  int16_t value = 0;
  int32_t position = 0;
  get_short(bytes, &value, 0, &position);
  EXPECT_EQ(value, 32767);
  // get_short advanced position to 2, so it must go back to 0 to reread the same two bytes.
  position = 0;
  get_short(bytes, &value, 1, &position);
  EXPECT_EQ(value, -129);
  EXPECT_EQ(position, 2);
}

// The widths 2 + 2 + 4 + 8 bring position to 16 after the puts and again after the gets, for both
// flag values.
TEST(Bytes, EveryWidthRoundTripsWithAndWithoutSwap) {
  for (int16_t swap : {0, 1}) {
    uint8_t buffer[64];
    int32_t position = 0;
    int16_t s = -12345;
    uint16_t us = 65000;
    int32_t l = -2000000001;
    double d = -1234.5678e-9;
    put_short(buffer, &s, swap, &position);
    put_ushort(buffer, &us, swap, &position);
    put_long(buffer, &l, swap, &position);
    put_double(buffer, &d, swap, &position);
    EXPECT_EQ(position, 16);
    int16_t s2 = 0;
    uint16_t us2 = 0;
    int32_t l2 = 0;
    double d2 = 0;
    position = 0;
    get_short(buffer, &s2, swap, &position);
    get_ushort(buffer, &us2, swap, &position);
    get_long(buffer, &l2, swap, &position);
    get_double(buffer, &d2, swap, &position);
    EXPECT_EQ(position, 16);
    EXPECT_EQ(s2, s);
    EXPECT_EQ(us2, us);
    EXPECT_EQ(l2, l);
    EXPECT_EQ(d2, d);
    // Swapped packing is the big-endian image of the value.
    if (swap) {
      // In the swapped layout the short sits at offset 0, the long at 4 and the double at 8, each
      // stored most significant byte first.
      EXPECT_EQ(get_be16(buffer), (uint16_t)s);
      EXPECT_EQ(get_be32(buffer + 4), (uint32_t)l);
      EXPECT_EQ(get_be_f64(buffer + 8), d);
    } else {
      EXPECT_EQ(get_le16(buffer + 2), us);
      EXPECT_EQ(get_le_f64(buffer + 8), d);
    }
  }
}

TEST(Bytes, ExplicitOrderHelpers) {
  uint8_t b[8];
  put_be32(b, 0x01020304u);
  put_le32(b + 4, 0x01020304u);
  const uint8_t expected[8] = {1, 2, 3, 4, 4, 3, 2, 1};
  EXPECT_EQ(std::memcmp(b, expected, 8), 0);
  EXPECT_EQ(get_be64(b), 0x0102030404030201ull);
  EXPECT_EQ(get_le64(b), 0x0102030404030201ull);  // the bytes read alike both ways
  put_le64(b, 0x1122334455667788ull);
  EXPECT_EQ(b[0], 0x88);
  EXPECT_EQ(get_le64(b), 0x1122334455667788ull);
  // 1.5f is IEEE-754 sign 0, biased exponent 127, fraction 0.5, which gives 0x3FC00000. -2.0f sets
  // the sign and has exponent 128, which gives 0xC0000000.
  put_be_f32(b, 1.5f);
  EXPECT_EQ(get_be32(b), 0x3FC00000u);
  EXPECT_EQ(get_be_f32(b), 1.5f);
  put_le_f32(b, -2.0f);
  EXPECT_EQ(get_le32(b), 0xC0000000u);
}

TEST(Bytes, WordSwappersAndSignMagnitude) {
  uint8_t words[7] = {1, 2, 3, 4, 5, 6, 7};
  // With 7 bytes only the one whole four-byte group is reversed. The trailing 3 bytes stay as they
  // were.
  swap_long_buffer(7, words);
  const uint8_t expected[7] = {4, 3, 2, 1, 5, 6, 7};
  EXPECT_EQ(std::memcmp(words, expected, 7), 0);
  uint32_t word = 0x11223344u;
  EXPECT_EQ(swap_long(&word), 0x44332211u);
  EXPECT_EQ(word, 0x44332211u);
  int16_t samples[4] = {(int16_t)0x8005, 5, (int16_t)0x8000, (int16_t)0x8001};
  // The count 8 is in bytes, so four int16 values are converted. The top bit is the sign and the
  // low 15 bits the magnitude, so 0x8000 becomes 0 and 0x8001 becomes -1.
  sign_mag_to_short(8, samples);
  EXPECT_EQ(samples[0], -5);
  EXPECT_EQ(samples[1], 5);
  EXPECT_EQ(samples[2], 0);
  EXPECT_EQ(samples[3], -1);
}
