// Byte-order packing.
//
// Two families:
//  - the running-position packers of the VANU blocks (put_short ... get_double):
//    the value's bytes go in host order when the swap flag is 0 and reversed
//    when it is non-zero; callers pass a non-zero flag exactly on big-endian
//    hosts so that blocks on file are little-endian everywhere. Each call
//    advances the position (an index into the buffer) by the value's width.
//  - explicit-order helpers named by width and order (get_be16, put_le32, ...)
//    for reading and writing other formats whatever the host order.
//
// None of these checks the buffer: callers size their blocks from the
// block's layout before packing.
#pragma once
#include <cstdint>
#include <cstring>

int put_short(uint8_t* buffer, const int16_t* value, int16_t swap, int32_t* position);
int put_ushort(uint8_t* buffer, const uint16_t* value, int16_t swap, int32_t* position);
int put_long(uint8_t* buffer, const int32_t* value, int16_t swap, int32_t* position);
int put_double(uint8_t* buffer, const double* value, int16_t swap, int32_t* position);
int get_short(const uint8_t* buffer, int16_t* value, int16_t swap, int32_t* position);
int get_ushort(const uint8_t* buffer, uint16_t* value, int16_t swap, int32_t* position);
int get_long(const uint8_t* buffer, int32_t* value, int16_t swap, int32_t* position);
int get_double(const uint8_t* buffer, double* value, int16_t swap, int32_t* position);

// Reverses the 4 bytes of *word in place and answers the swapped word.
uint32_t swap_long(uint32_t* word);
// Reverses the bytes of each of the byte_count/4 words at `words` (rounded
// down; trailing bytes are left alone).
void swap_long_buffer(int32_t byte_count, void* words);
// Converts byte_count/2 sign-and-magnitude 16-bit samples to two's complement
// in place (0x8005 becomes -5, 0x8000 becomes 0).
void sign_mag_to_short(int32_t byte_count, int16_t* samples);
// Byte swap of 16-bit samples for hosts that need it: nothing on this
// (little-endian) host; answers 0.
int swap_noop(void* buffer, int32_t count);
// Mode 1: big-endian IEEE double in bytes 0..7 becomes a big-endian 80-bit
// extended number in bytes 0..9. Mode 2: the reverse, clearing bytes 8 and 9.
// Other modes change nothing.
void convert_double_image(uint8_t* buffer10, int32_t mode);
// Modes 1, 3, 4: reverse the 8 bytes. Mode 2: VAX D-float (word-swapped) to a
// little-endian IEEE double. Mode 6: the same conversion, left big-endian.
// Other modes change nothing.
void vax_to_ieee_double(uint8_t* buffer8, int32_t mode);
// n != 0: copies the n-th (1-based) 128-byte record of `source` into `record`.
// n == 0: fills `record` with blanks and writes `name` from byte offset 96,
// followed by a blank and '~'. Answers 1, or 0 (record untouched) when the
// name and its two trailing bytes do not fit in the 32 bytes from offset 96
// or a pointer is NULL.
int16_t fill_text_record(char* record128, const char* name, const char* source, int32_t n);

// Explicit-order helpers.
inline uint16_t get_be16(const uint8_t* p) { return (uint16_t)((p[0] << 8) | p[1]); }
inline uint16_t get_le16(const uint8_t* p) { return (uint16_t)((p[1] << 8) | p[0]); }
inline uint32_t get_be32(const uint8_t* p) {
  return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}
inline uint32_t get_le32(const uint8_t* p) {
  return ((uint32_t)p[3] << 24) | ((uint32_t)p[2] << 16) | ((uint32_t)p[1] << 8) | p[0];
}
inline uint64_t get_be64(const uint8_t* p) {
  return ((uint64_t)get_be32(p) << 32) | get_be32(p + 4);
}
inline uint64_t get_le64(const uint8_t* p) {
  return ((uint64_t)get_le32(p + 4) << 32) | get_le32(p);
}
inline void put_be16(uint8_t* p, uint16_t v) {
  p[0] = (uint8_t)(v >> 8);
  p[1] = (uint8_t)v;
}
inline void put_le16(uint8_t* p, uint16_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}
inline void put_be32(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)(v >> 24);
  p[1] = (uint8_t)(v >> 16);
  p[2] = (uint8_t)(v >> 8);
  p[3] = (uint8_t)v;
}
inline void put_le32(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  p[2] = (uint8_t)(v >> 16);
  p[3] = (uint8_t)(v >> 24);
}
inline void put_be64(uint8_t* p, uint64_t v) {
  put_be32(p, (uint32_t)(v >> 32));
  put_be32(p + 4, (uint32_t)v);
}
inline void put_le64(uint8_t* p, uint64_t v) {
  put_le32(p, (uint32_t)v);
  put_le32(p + 4, (uint32_t)(v >> 32));
}
// IEEE floating point by width and order (the bit pattern is moved whole).
inline float get_be_f32(const uint8_t* p) {
  uint32_t u = get_be32(p);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
inline float get_le_f32(const uint8_t* p) {
  uint32_t u = get_le32(p);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
inline double get_be_f64(const uint8_t* p) {
  uint64_t u = get_be64(p);
  double d;
  std::memcpy(&d, &u, 8);
  return d;
}
inline double get_le_f64(const uint8_t* p) {
  uint64_t u = get_le64(p);
  double d;
  std::memcpy(&d, &u, 8);
  return d;
}
inline void put_be_f32(uint8_t* p, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  put_be32(p, u);
}
inline void put_le_f32(uint8_t* p, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  put_le32(p, u);
}
inline void put_be_f64(uint8_t* p, double d) {
  uint64_t u;
  std::memcpy(&u, &d, 8);
  put_be64(p, u);
}
inline void put_le_f64(uint8_t* p, double d) {
  uint64_t u;
  std::memcpy(&u, &d, 8);
  put_le64(p, u);
}
