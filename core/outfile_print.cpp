// The fingerprint of a file's bytes, with which a list of renames tells a
// file apart from another of the same size and modification time where
// the file system keeps no lasting inode numbers and dates files to the
// second (USB sticks, shares).
//
// The fingerprint of bytes b[0..n) is
//
//   sum over i of  b[i] * 256^(i mod 4) * R^(i div 4)   modulo P = 2^61 - 1
//
// that is, the polynomial in R whose coefficients are the file's 32-bit
// little-endian words.  Each byte weighs by its offset alone, so the sum of
// a file can be kept while it is written in any order: a write adds the
// weights of its bytes and takes away those of the bytes it overwrites.
// Two files of n bytes that differ have the same fingerprint for at most
// n / 4 of the P values R could take (a nonzero polynomial of that degree
// has no more roots), so an accidental match is as likely as 1 in 2^33 for
// a file of a gigabyte.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/outfile_files.h"

namespace outfile_internal {

namespace {

constexpr uint64_t kPrime = (uint64_t{1} << 61) - 1;
constexpr uint64_t kRoot = 0x0d3a5c7e9b2f4681ull % kPrime;  // R

uint64_t add_mod(uint64_t a, uint64_t b) {
  const uint64_t sum = a + b;
  return sum >= kPrime ? sum - kPrime : sum;
}

uint64_t mul_mod(uint64_t a, uint64_t b) {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  const uint64_t sum =
      (static_cast<uint64_t>(product) & kPrime) + static_cast<uint64_t>(product >> 61);
  return sum >= kPrime ? sum - kPrime : sum;
}

// R^k.
uint64_t root_power(uint64_t k) {
  uint64_t result = 1, base = kRoot;
  for (; k != 0; k >>= 1) {
    if (k & 1) result = mul_mod(result, base);
    base = mul_mod(base, base);
  }
  return result;
}

// The weight of the bytes of the word that holds offset `at`, from `at` on
// to the word's end or to `end`, whichever comes first.  → their weight;
// *next the offset after them.
uint64_t partial_word(const unsigned char* bytes, uint64_t at, uint64_t end, uint64_t* next) {
  uint64_t word = 0;
  uint64_t i = at;
  for (; i < end && (i == at || i % 4 != 0); ++i)
    word |= static_cast<uint64_t>(bytes[i - at]) << (8 * (i % 4));
  *next = i;
  return mul_mod(word, root_power(at / 4));
}

}  // namespace

uint64_t print_of_bytes(const unsigned char* bytes, size_t size, uint64_t offset) {
  uint64_t sum = 0;
  uint64_t at = offset;
  const uint64_t end = offset + size;
  // A first word that the bytes only begin.
  if (at % 4 != 0 && at < end) {
    uint64_t next;
    sum = partial_word(bytes, at, end, &next);
    at = next;
  }
  // Whole words, summed from the last by Horner's rule and weighed by the
  // power of the first.
  const uint64_t words = (end - at) / 4;
  if (words > 0) {
    const unsigned char* first = bytes + (at - offset);
    uint64_t horner = 0;
    for (uint64_t w = words; w-- > 0;) {
      const unsigned char* p = first + 4 * w;
      const uint64_t word =
          uint64_t{p[0]} | uint64_t{p[1]} << 8 | uint64_t{p[2]} << 16 | uint64_t{p[3]} << 24;
      horner = add_mod(mul_mod(horner, kRoot), word);
    }
    sum = add_mod(sum, mul_mod(horner, root_power(at / 4)));
    at += 4 * words;
  }
  // A last word that the bytes only begin.
  if (at < end) {
    uint64_t next;
    sum = add_mod(sum, partial_word(bytes + (at - offset), at, end, &next));
  }
  return sum;
}

uint64_t print_plus(uint64_t a, uint64_t b) { return add_mod(a, b); }

uint64_t print_minus(uint64_t a, uint64_t b) { return add_mod(a, kPrime - b); }

int print_of_file(const std::string& path, uint64_t* print) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return errno;
  std::vector<unsigned char> buffer(1 << 20);
  uint64_t sum = 0, at = 0;
  int error = 0;
  for (;;) {
    const ssize_t n = ::read(descriptor, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    sum = add_mod(sum, print_of_bytes(buffer.data(), static_cast<size_t>(n), at));
    at += static_cast<uint64_t>(n);
  }
  ::close(descriptor);
  if (error == 0) *print = sum;
  return error;
}

}  // namespace outfile_internal
