// Running-position packers and in-place word conversions.
#include "core/bytes.h"
#include <cstring>

namespace {

// Stores `width` bytes of `value` at buffer[*position], in host order or
// reversed, and advances the position.
void put_bytes(uint8_t* buffer, const void* value, size_t width, int16_t swap, int32_t* position) {
  // Nothing checks bounds, so the buffer must hold `width` bytes from *position on. With swap set,
  // the last byte of `value` goes first. For example, 0x1234 is 34 12 in little-endian memory and
  // is written 12 34.
  const uint8_t* bytes = static_cast<const uint8_t*>(value);
  uint8_t* out = buffer + *position;
  for (size_t i = 0; i < width; i++) out[i] = swap ? bytes[width - 1 - i] : bytes[i];
  *position += (int32_t)width;
}

void get_bytes(const uint8_t* buffer, void* value, size_t width, int16_t swap, int32_t* position) {
  uint8_t* bytes = static_cast<uint8_t*>(value);
  const uint8_t* in = buffer + *position;
  for (size_t i = 0; i < width; i++) bytes[i] = swap ? in[width - 1 - i] : in[i];
  *position += (int32_t)width;
}

}  // namespace

// Every packer returns 0 and advances the position by its fixed width: 2, 4 or 8 bytes.
int put_short(uint8_t* b, const int16_t* v, int16_t s, int32_t* p) {
  put_bytes(b, v, 2, s, p);
  return 0;
}
int put_ushort(uint8_t* b, const uint16_t* v, int16_t s, int32_t* p) {
  put_bytes(b, v, 2, s, p);
  return 0;
}
int put_long(uint8_t* b, const int32_t* v, int16_t s, int32_t* p) {
  put_bytes(b, v, 4, s, p);
  return 0;
}
int put_double(uint8_t* b, const double* v, int16_t s, int32_t* p) {
  put_bytes(b, v, 8, s, p);
  return 0;
}
int get_short(const uint8_t* b, int16_t* v, int16_t s, int32_t* p) {
  get_bytes(b, v, 2, s, p);
  return 0;
}
int get_ushort(const uint8_t* b, uint16_t* v, int16_t s, int32_t* p) {
  get_bytes(b, v, 2, s, p);
  return 0;
}
int get_long(const uint8_t* b, int32_t* v, int16_t s, int32_t* p) {
  get_bytes(b, v, 4, s, p);
  return 0;
}
int get_double(const uint8_t* b, double* v, int16_t s, int32_t* p) {
  get_bytes(b, v, 8, s, p);
  return 0;
}

// Reverses the word in place and returns it, so 0x11223344 becomes 0x44332211.
uint32_t swap_long(uint32_t* word) {
  *word = __builtin_bswap32(*word);
  return *word;
}

// Only whole 4-byte words are swapped: a count of 10 swaps two words and leaves the last two
// bytes. Going through memcpy means `words` need not be aligned.
void swap_long_buffer(int32_t byte_count, void* words) {
  if (byte_count < 4 || !words) return;
  uint8_t* bytes = static_cast<uint8_t*>(words);
  for (int32_t i = 0; i + 4 <= byte_count; i += 4) {
    uint32_t word;
    std::memcpy(&word, bytes + i, 4);
    word = __builtin_bswap32(word);
    std::memcpy(bytes + i, &word, 4);
  }
}

// The top bit is the sign and the low 15 bits the magnitude, so 0x8005 becomes -5 and 0x8000
// becomes 0. With an odd count the last byte is left alone.
void sign_mag_to_short(int32_t byte_count, int16_t* samples) {
  if (!samples) return;
  for (int32_t i = 0; i < byte_count / 2; i++) {
    uint16_t raw = (uint16_t)samples[i];
    if (raw & 0x8000u) samples[i] = (int16_t)(-(int32_t)(raw & 0x7fffu));
  }
}

int swap_noop(void*, int32_t) { return 0; }

// The buffer must hold 10 bytes: mode 1 turns an 8-byte double into a 2-byte head and an 8-byte
// mantissa, and mode 2 turns that back. Any other mode leaves the buffer as it is.
void convert_double_image(uint8_t* b, int32_t mode) {
  if (!b) return;
  if (mode == 1) {
    // IEEE double (big-endian): sign, 11-bit exponent biased 1023, 52-bit
    // fraction. Extended: sign, 15-bit exponent biased 16383, 64-bit mantissa
    // with an explicit integer bit.
    uint64_t bits = get_be64(b);
    uint16_t sign = (uint16_t)((bits >> 63) & 1u);
    uint32_t exponent = (uint32_t)((bits >> 52) & 0x7ffu);
    uint64_t fraction = bits & 0xfffffffffffffull;
    uint16_t ext_exponent = 0;
    uint64_t mantissa = 0;
    // Zero keeps an exponent and mantissa of 0 and only its sign bit. For 1.0 the exponent 1023
    // becomes 16383 and the mantissa becomes 1<<63.
    if (exponent != 0 || fraction != 0) {
      ext_exponent = (uint16_t)(exponent - 1023 + 16383);
      mantissa = (1ull << 63) | (fraction << 11);
    }
    put_be16(b, (uint16_t)((sign << 15) | ext_exponent));
    put_be64(b + 2, mantissa);
  } else if (mode == 2) {
    uint16_t head = get_be16(b);
    uint64_t mantissa = get_be64(b + 2);
    uint64_t sign = (uint64_t)(head >> 15);
    uint32_t ext_exponent = head & 0x7fffu;
    uint64_t bits = sign << 63;
    if (ext_exponent != 0 || mantissa != 0) {
      // The low 11 bits of the mantissa are dropped. The mask removes the explicit integer bit,
      // and the two trailing bytes are zeroed.
      uint64_t exponent = (uint64_t)(ext_exponent - 16383 + 1023) & 0x7ffu;
      bits |= (exponent << 52) | ((mantissa >> 11) & 0xfffffffffffffull);
    }
    put_be64(b, bits);
    b[8] = 0;
    b[9] = 0;
  }
}

void vax_to_ieee_double(uint8_t* b, int32_t mode) {
  if (!b) return;
  auto reverse8 = [](uint8_t* x) {
    for (int i = 0; i < 4; i++) {
      uint8_t t = x[i];
      x[i] = x[7 - i];
      x[7 - i] = t;
    }
  };
  // These modes only reverse all eight bytes.
  if (mode == 1 || mode == 3 || mode == 4) {
    reverse8(b);
  } else if (mode == 2 || mode == 6) {
    // VAX D-float stored as little-endian 16-bit words: after swapping each
    // byte pair the bits read big-endian as sign, 8-bit exponent biased 129
    // (0.1f mantissa), 55-bit fraction. IEEE: exponent biased 1023 (1.f), so
    // the exponent gains 1023 - 129 = 894 and the fraction loses 3 bits.
    for (int i = 0; i < 8; i += 2) {
      uint8_t t = b[i];
      b[i] = b[i + 1];
      b[i + 1] = t;
    }
    uint64_t bits = get_be64(b);
    uint64_t sign = bits >> 63;
    uint64_t exponent = (bits >> 55) & 0xffu;
    uint64_t fraction = bits & 0x7fffffffffffffull;
    uint64_t out = 0;
    // Exponent 0 gives +0 whatever the sign. VAX 1.0 has exponent 129 and fraction 0; 129 + 894 =
    // 1023 is the IEEE exponent of 1.0.
    if (exponent != 0) out = (sign << 63) | ((exponent + 894) << 52) | (fraction >> 3);
    put_be64(b, out);
    // Mode 2 leaves the result little-endian and mode 6 leaves it big-endian.
    if (mode == 2) reverse8(b);
  }
}

// A nonzero n copies the 1-based record n from `source`: n = 3 copies bytes 256 to 383. A zero n
// writes blanks with `name` at column 96 followed by a space and '~', so a name longer than 30
// bytes is refused. It returns 1 on success and 0 when it writes nothing.
int16_t fill_text_record(char* record, const char* name, const char* source, int32_t n) {
  if (!record) return 0;
  if (n != 0) {
    if (!source || n < 0) return 0;
    std::memcpy(record, source + (size_t)(n - 1) * 128, 128);
    return 1;
  }
  if (!name) return 0;
  size_t length = std::strlen(name);
  if (96 + length + 2 > 128) return 0;
  std::memset(record, ' ', 128);
  std::memcpy(record + 96, name, length);
  record[96 + length] = ' ';
  record[96 + length + 1] = '~';
  return 1;
}
