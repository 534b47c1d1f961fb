// dBASE III table writer.
//
// File header, 32 bytes:
//   0      1  version (callers give 3)
//   1      1  year of the last update, years since 1900
//   2      1  month 1..12
//   3      1  day 1..31
//   4-7    4  number of records, uint32 LE
//   8-9    2  header length, uint16 LE: 32 x fields + 33
//   10-11  2  record length, uint16 LE: 1 + sum of the field lengths
//   12-31 20  zero
// Field descriptor, 32 bytes each, in definition order:
//   0-10  11  name, NUL-terminated, zero-filled
//   11     1  type letter
//   12-15  4  zero
//   16-17  2  N and F: length (byte 16) and decimal count (byte 17);
//             other types: the length as uint16 LE
//   18-31 14  zero
// then one byte 0x0D, then the records, each record-length bytes with a
// blank deletion flag first. No end-of-file byte follows.
#include "writers/dbf.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/bytes.h"

namespace {

// The words of a list by the separator rules of dbf_nth_word.
std::vector<std::string> split_words(const char* list, char sep) {
  std::vector<std::string> words;
  if (!list) return words;
  // With blank or tab, runs of the separator collapse and leading or trailing ones make no empty
  // word, so "  a  b " gives "a" and "b".
  if (sep == ' ' || sep == '\t') {
    const char* p = list;
    while (*p) {
      while (*p == sep) ++p;
      if (!*p) break;
      const char* start = p;
      while (*p && *p != sep) ++p;
      words.emplace_back(start, p);
    }
    return words;
  }
  // With any other separator every occurrence ends a word, so "a!!b" gives "a", "" and "b", and a
  // trailing "!" adds an empty last word; only a wholly empty list gives no words.
  if (!*list) return words;
  const char* start = list;
  for (const char* p = list;; ++p) {
    // The terminator ends the last word in the same way as a separator does.
    if (*p == sep || !*p) {
      words.emplace_back(start, p);
      if (!*p) break;
      start = p + 1;
    }
  }
  return words;
}

}  // namespace

int dbf_write_header(FILE* fp, uint8_t version, uint8_t month, uint8_t day, uint8_t year,
                     uint16_t header_length, uint16_t record_length, uint32_t record_count) {
  // Zero-initialised, so bytes 12-31 stay zero as the layout requires; the block goes at the
  // stream's current position.
  uint8_t block[SZ_DBF_HEADER] = {};
  block[0] = version;
  block[1] = year;
  block[2] = month;
  block[3] = day;
  put_le32(block + 4, record_count);
  put_le16(block + 8, header_length);
  put_le16(block + 10, record_length);
  if (!fp || std::fwrite(block, 1, sizeof block, fp) != sizeof block) return DBF_HEADER_WRITE;
  return DBF_OK;
}

int dbf_write_fields(FILE* fp, int field_count, const dbf_field_def* fields) {
  static const char kTypes[] = "CNFDLMG";
  if (!fp) return DBF_FIELD_WRITE;
  for (int i = 0; i < field_count; ++i) {
    const dbf_field_def& f = fields[i];
    // '\0' is tested on its own because strchr also finds the terminator of kTypes and would
    // accept it.
    if (f.type == '\0' || !std::strchr(kTypes, f.type)) {
      std::printf("Don't know how to handle type \"%c\" fields.\n", f.type);
      return DBF_FIELD_TYPE;
    }
    uint8_t d[SZ_DBF_DESCRIPTOR] = {};
    // strnlen caps the copy at 10 bytes, so byte 10 of the descriptor stays zero even when the
    // name fills all 10 characters.
    size_t name_len = strnlen(f.name, DBF_NAME_LEN);
    std::memcpy(d, f.name, name_len);
    d[11] = static_cast<uint8_t>(f.type);
    // For N and F the width and the decimal count each take a single byte, so only the low byte of
    // the width is stored; the other types keep a 16-bit width.
    if (f.type == 'N' || f.type == 'F') {
      d[16] = static_cast<uint8_t>(f.length);
      d[17] = f.decimals;
    } else {
      put_le16(d + 16, static_cast<uint16_t>(f.length));
    }
    if (std::fwrite(d, 1, sizeof d, fp) != sizeof d) return DBF_FIELD_WRITE;
  }
  // With zero fields only this 0x0D byte is written.
  if (std::fputc(0x0D, fp) == EOF) return DBF_FIELD_WRITE;
  return DBF_OK;
}

int dbf_write_record(FILE* fp, const void* bytes, uint16_t length) {
  // A zero length with null bytes is accepted and writes nothing.
  if (!fp || (length && !bytes)) return DBF_RECORD_WRITE;
  if (std::fwrite(bytes, 1, length, fp) != length) return DBF_RECORD_WRITE;
  return DBF_OK;
}

int dbf_date_from_text(const char* text, uint8_t* month, uint8_t* day, uint8_t* year) {
  // asctime text holds 24 characters before its newline; anything shorter cannot hold a year at
  // characters 21-24.
  if (!text || std::strlen(text) < 24) return DBF_BAD_DATE;
  char part[8];

  // Month: characters 5-7 (1-based), looked up among the month words.
  dbf_substring(text, part, sizeof part, 4, 3);
  for (char* p = part; *p; ++p)
    *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  // Exact match first, else the single word the part begins with; "MAR" gives 3.
  int m = dbf_word_lookup("JAN!FEB!MAR!APR!MAY!JUN!JUL!AUG!SEP!OCT!NOV!DEC", part, '!', "left");
  if (m < 1 || m > 12) return DBF_BAD_DATE;

  // Day: characters 9-10, blank-padded.
  dbf_substring(text, part, sizeof part, 8, 2);
  // "B" trims blanks from both ends, so the padded " 5" becomes "5", which the classifier calls an
  // integer (-1).
  dbf_trim(part, "B", ' ');
  if (dbf_classify(part) != -1) return DBF_BAD_DATE;
  int d = std::atoi(part);
  if (d < 1 || d > 31) return DBF_BAD_DATE;

  // Year: the four digits of characters 21-24; dBASE counts from 1900.
  dbf_substring(text, part, sizeof part, 20, 4);
  dbf_trim(part, "B", ' ');
  if (dbf_classify(part) != -1) return DBF_BAD_DATE;
  // "2007" gives 107; a year after 2155 is refused because the byte holds at most 255.
  int y = std::atoi(part) - 1900;
  if (y < 0 || y > 255) return DBF_BAD_DATE;

  *month = static_cast<uint8_t>(m);
  *day = static_cast<uint8_t>(d);
  *year = static_cast<uint8_t>(y);
  return DBF_OK;
}

int dbf_today(uint8_t* month, uint8_t* day, uint8_t* year) {
  std::time_t now = std::time(nullptr);
  struct tm local;
  char text[64];
  // Any step failing leaves the outputs untouched; 64 bytes exceeds the 26 that asctime_r needs.
  if (now == static_cast<std::time_t>(-1) || !localtime_r(&now, &local) || !asctime_r(&local, text))
    return DBF_BAD_DATE;
  return dbf_date_from_text(text, month, day, year);
}

void dbf_field_name(char out[DBF_NAME_LEN + 1], const char* label) {
  int n = 0;
  // A null label writes no characters, so the name becomes all zeros.
  for (; label && label[n] && n < DBF_NAME_LEN; ++n) {
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(label[n])));
    out[n] = ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '_') ? c : '_';
  }
  // Zero-fills the rest including byte 10: "ab c" becomes "AB_C" followed by seven zero bytes.
  std::memset(out + n, 0, static_cast<size_t>(DBF_NAME_LEN + 1 - n));
}

void dbf_put_text(char* out, int width, const char* text) {
  // strnlen bounded by width means the text needs no terminator within its first width bytes; null
  // text gives an all-blank field.
  int len = text ? static_cast<int>(strnlen(text, static_cast<size_t>(width))) : 0;
  if (len > 0) std::memcpy(out, text, static_cast<size_t>(len));
  if (width > len) std::memset(out + len, ' ', static_cast<size_t>(width - len));
}

void dbf_put_number(char* out, int width, int decimals, double value) {
  if (width <= 0) return;
  // The 400 spare bytes leave room for a large finite value printed with "%f", which can run to
  // over 300 digits, so snprintf never truncates here.
  std::vector<char> buf(static_cast<size_t>(width) + 400);
  int len = -1;
  if (std::isfinite(value)) {
    if (decimals > 0)
      len = std::snprintf(buf.data(), buf.size(), "%*.*f", width, decimals, value);
    else
      len = std::snprintf(buf.data(), buf.size(), "%*.0f", width, value);
  }
  // "%*" pads to at least width, so a value that fits gives len exactly equal to width. Width 5,
  // decimals 2: 3.14159 gives " 3.14" (5), but 1234.5 gives "1234.50" (7) and turns into "*****".
  if (len < 0 || len > width) {
    std::memset(out, '*', static_cast<size_t>(width));
    return;
  }
  std::memcpy(out, buf.data(), static_cast<size_t>(width));
}

int dbf_find(const char* text, const char* pattern, int start) {
  if (!text || !pattern || start < 0) return -1;
  int len = static_cast<int>(std::strlen(text));
  // start equal to the length is allowed; only an empty pattern can be found there.
  if (start > len) return -1;
  const char* hit = std::strstr(text + start, pattern);
  return hit ? static_cast<int>(hit - text) : -1;
}

char* dbf_char_text(char c, char* buf) {
  buf[0] = c;
  buf[1] = '\0';
  return buf;
}

int dbf_classify(const char* text) {
  if (!text || !*text) return 0;
  for (const char* p = text; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    // The whole text is scanned for control characters before any number test, so "1\t" gives 2
    // rather than 1.
    if (c < 32 || c == 127) return 2;
  }
  const char* p = text;
  // One leading sign, then digits and at most one point in any order: ".5" and "5." are reals, "."
  // alone is 1 for lack of digits.
  if (*p == '+' || *p == '-') ++p;
  int digits = 0, points = 0;
  for (; *p; ++p) {
    if (std::isdigit(static_cast<unsigned char>(*p))) {
      ++digits;
    } else if (*p == '.') {
      if (++points > 1) return 1;
    } else {
      break;
    }
  }
  if (digits == 0) return 1;
  if (!*p) return points ? -2 : -1;
  // An exponent needs at least one digit and nothing after it: "1.5e+3" gives -3, "1e" and "1e5x"
  // give 1.
  if (*p != 'E' && *p != 'e') return 1;
  ++p;
  if (*p == '+' || *p == '-') ++p;
  if (!std::isdigit(static_cast<unsigned char>(*p))) return 1;
  while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
  return *p ? 1 : -3;
}

int dbf_is_numeric(const char* text) {
  int kind = dbf_classify(text);
  return kind == -1 || kind == -2 || kind == -3;
}

int dbf_trim(char* text, const char* mode, char c) {
  if (!text || !mode || c == '\0') return 0;
  char m = static_cast<char>(std::toupper(static_cast<unsigned char>(mode[0])));
  // Only the first letter of mode counts, in either case; any other letter removes nothing and
  // answers 0.
  bool left = m == 'L' || m == 'B', right = m == 'R' || m == 'B';
  size_t len = std::strlen(text);
  size_t begin = 0, end = len;
  if (left)
    while (begin < end && text[begin] == c) ++begin;
  if (right)
    while (end > begin && text[end - 1] == c) --end;
  // A text made wholly of c becomes empty and still answers 1.
  if (begin == 0 && end == len) return 0;
  // memmove because source and destination overlap.
  std::memmove(text, text + begin, end - begin);
  text[end - begin] = '\0';
  return 1;
}

int dbf_substring(const char* source, char* dest, int dest_size, int start, int count) {
  if (!dest || dest_size < 1) return 0;
  dest[0] = '\0';
  if (!source || start < 0) return 0;
  int len = static_cast<int>(std::strlen(source));
  if (start >= len) return 0;
  // A negative count copies nothing but still answers 1 when start lies inside the source.
  int n = count < 0 ? 0 : count;
  if (n > len - start) n = len - start;
  if (n > dest_size - 1) n = dest_size - 1;
  std::memcpy(dest, source + start, static_cast<size_t>(n));
  dest[n] = '\0';
  return 1;
}

int dbf_word_lookup(const char* list, const char* word, char sep, const char* mode) {
  if (!word) return 0;
  std::vector<std::string> words = split_words(list, sep);
  // The exact pass comes first, so a word that equals `word` wins even when other words begin with
  // it.
  for (size_t i = 0; i < words.size(); ++i)
    if (words[i] == word) return static_cast<int>(i) + 1;
  bool prefix = mode && std::strcmp(mode, "left") == 0;
  bool inside = mode && std::strcmp(mode, "both") == 0;
  // Any mode other than exactly "left" or "both" stops after the exact pass.
  if (!prefix && !inside) return 0;
  int found = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    size_t at = words[i].find(word);
    if ((prefix && at == 0) || (inside && at != std::string::npos)) {
      // A second hit makes the lookup ambiguous: in "JAN!JUN!JUL", "JU" gives -1 while "JA" gives
      // 1.
      if (found) return -1;
      found = static_cast<int>(i) + 1;
    }
  }
  return found;
}

int dbf_compare(const char* a, const char* b) {
  if (!a || !b) return -1;
  if (std::strcmp(a, b) == 0) return 0;
  int n = 0;
  while (a[n] && a[n] == b[n]) ++n;
  // "abc" and "abd" give 2, "ab" and "abc" give 2, "x" and "y" give -1.
  return n > 0 ? n : -1;
}

int dbf_nth_word(const char* list, int n, char* dest, int dest_size, char sep) {
  if (!dest || dest_size < 1) return 0;
  dest[0] = '\0';
  std::vector<std::string> words = split_words(list, sep);
  // n counts from 1; outside 1..word count the destination stays empty and the answer is 0.
  if (n < 1 || n > static_cast<int>(words.size())) return 0;
  const std::string& w = words[static_cast<size_t>(n) - 1];
  size_t len =
      w.size() < static_cast<size_t>(dest_size - 1) ? w.size() : static_cast<size_t>(dest_size - 1);
  std::memcpy(dest, w.data(), len);
  dest[len] = '\0';
  // An empty word between two adjacent non-blank separators answers 0 though it exists; a word
  // longer than the destination is cut and answers 1.
  return len > 0 ? 1 : 0;
}

int dbf_word_count(const char* list, char sep) {
  // Empty words count, so "a!!b" with '!' gives 3, while dbf_nth_word for word 2 answers 0.
  return static_cast<int>(split_words(list, sep).size());
}
