// CRP header text files: parsing into sections of keys and the typed,
// table-driven lookup of keys into fixed-width records.
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/files.h"
#include "core/text.h"
#include "dgiwg/crp.h"

namespace dgiwg {

namespace {

// Only spaces and tabs count as blanks. Carriage returns at a line end are stripped by the parser
// before trimming, so they never reach this test.
bool blank(char c) { return c == ' ' || c == '\t'; }

// Moves both ends inward past blanks. An all-blank string gives an empty result, because `a` stops
// where it meets `b`.
std::string trimmed(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && blank(s[a])) ++a;
  while (b > a && blank(s[b - 1])) --b;
  return s.substr(a, b - a);
}

// The key `key` of `section`: null when missing; *twice true when it
// stands more than once.
const crp_key* find_key(const crp_section& section, const char* key, bool* twice) {
  // The index maps a key to the positions of its entries in `keys`, in file order. A repeated key
  // therefore resolves to its first value, and the caller learns of the repeat through `twice`.
  const auto at = section.index.find(key);
  *twice = at != section.index.end() && at->second.size() > 1;
  return at == section.index.end() ? nullptr : &section.keys[at->second.front()];
}

// An integer as the files write it: leading blanks skipped, digits after an
// optional sign up to the first non-digit; no digits give 0. False when the
// value does not fit 32 bits.
bool to_int(const std::string& text, int32_t* out) {
  const char* p = text.c_str();
  while (blank(*p)) ++p;
  // `errno` is cleared so that an ERANGE left by an earlier call cannot fail this parse.
  errno = 0;
  char* end = nullptr;
  // Base 10 only. For example, "  -12x" gives -12, while "abc" leaves `end` at `p` and so stores
  // 0.
  const long long v = std::strtoll(p, &end, 10);
  if (end == p) {
    *out = 0;
    return true;
  }
  // A value such as 3000000000 fits a long long but not 32 bits, and is refused rather than cut.
  if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

}  // namespace

// Splits at newlines. A line starting with '[' opens a section, and a line holding '=' adds a key
// to the current section. Any other line, and any key line before the first section, is dropped.
// Sections and keys keep their file order.
void crp_text_parse(const std::string& path, const std::string& bytes, crp_text* text) {
  text->path = path;
  text->sections.clear();
  crp_section* current = nullptr;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(at, end - at);
    // On a last line without a newline, `at` becomes size + 1, which ends the loop.
    at = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (!line.empty() && line[0] == '[') {
      // The name runs to the closing bracket (to the line end without one).
      const size_t close = line.find(']');
      text->sections.emplace_back();
      current = &text->sections.back();
      // For example, "[ GEN ]" gives the name "GEN", and so does "[GEN" without a closing bracket.
      current->name =
          trimmed(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      continue;
    }
    const size_t eq = line.find('=');
    if (!current || eq == std::string::npos) continue;
    std::string value = line.substr(eq + 1);
    // Only the key is trimmed here. The value keeps its blanks, cut to CRP_MAX_VALUE bytes, and
    // each reader trims as its kind needs.
    if (value.size() > CRP_MAX_VALUE) value.resize(CRP_MAX_VALUE);
    current->keys.push_back(crp_key{trimmed(line.substr(0, eq)), value});
    // A repeated key gets a second position under the same name, which is how `find_key` reports
    // it.
    current->index[current->keys.back().key].push_back(current->keys.size() - 1);
  }
}

// Reads the whole file, then parses it. Gives 1 on success and 0 after a message. The unique_ptr
// closes the file on every return path.
int16_t crp_text_read(const char* name, crp_text* text) {
  std::unique_ptr<FILE, int (*)(FILE*)> fp(file_fopen(name, "rb"), std::fclose);
  if (!fp) {
    // The system's reason (a file the user may not read, one the system
    // cannot look at), unless the file was refused as no regular file,
    // which has had its message.
    const int reason = errno;
    if (reason == EINVAL)
      iError("Unable to open the CRP header file %s", name);
    else
      iError("Unable to open the CRP header file %s: %s", name, std::strerror(reason));
    return 0;
  }
  struct stat st;
  // The checks use the open stream, so they describe the file actually opened.
  if (fstat(fileno(fp.get()), &st) != 0 || !S_ISREG(st.st_mode)) {
    iError("The CRP header file %s is not a regular file", name);
    return 0;
  }
  // The size is capped before the buffer is sized from `st_size`.
  if (st.st_size > CRP_MAX_TEXT_BYTES) {
    iError("The CRP header file %s is too large (%lld bytes)", name,
           static_cast<long long>(st.st_size));
    return 0;
  }
  std::string bytes(static_cast<size_t>(st.st_size), '\0');
  // An empty file skips `fread` and parses to no sections. A short read, as from a file that
  // shrank, fails.
  const size_t got = bytes.empty() ? 0 : std::fread(&bytes[0], 1, bytes.size(), fp.get());
  if (got != bytes.size()) {
    iError("Unable to read the CRP header file %s", name);
    return 0;
  }
  crp_text_parse(name, bytes, text);
  return 1;
}

// Gives the first section of that name, or null when none matches. `twice` is optional and is set
// once a second section of the same name follows.
const crp_section* crp_find_section(const crp_text& text, const char* name, bool* twice) {
  const crp_section* found = nullptr;
  if (twice) *twice = false;
  for (const crp_section& s : text.sections)
    if (s.name == name) {
      if (found && twice) *twice = true;
      if (!found) found = &s;
    }
  return found;
}

// Fills the record at `dst` from one section. Each `subs` entry names a label, its member's byte
// offset and its kind. Gives the count of labels found, or 0 when the section is absent and
// nothing is required. Gives -1 after a message for a repeated section, a missing required key, a
// repeated key or a bad value. Members whose key is absent keep their prior contents.
int crp_extract(const crp_text& text, const char* section, void* dst, const iso_sub* subs, int n,
                const char* const* required) {
  const char* file = text.path.c_str();
  bool twice = false;
  const crp_section* sec = crp_find_section(text, section, &twice);
  if (twice) {
    iError("%s: section [%s] appears twice", file, section);
    return -1;
  }
  // `required` ends with a null entry. All required names are checked before any member is
  // written, so a missing key leaves `dst` untouched.
  for (const char* const* r = required; r && *r; ++r) {
    bool again = false;
    if (!sec || !find_key(*sec, *r, &again)) {
      iError("%s: key %s of section [%s] is missing", file, *r, section);
      return -1;
    }
  }
  if (!sec) return 0;
  int found = 0;
  auto* base = static_cast<char*>(dst);
  for (int i = 0; i < n; ++i) {
    const iso_sub& sub = subs[i];
    bool again = false;
    const crp_key* k = find_key(*sec, sub.label, &again);
    if (!k) continue;
    if (again) {
      iError("%s: key %s appears twice in section [%s]", file, sub.label, section);
      return -1;
    }
    ++found;
    char* member = base + sub.offset;
    switch (sub.kind) {
      case ISO_KIND_INT: {
        int32_t v = 0;
        // Text without digits stores 0, so an empty value passes; only a value that overflows 32
        // bits fails.
        if (!to_int(k->value, &v)) {
          iError("%s: %s=%s of section [%s] does not fit", file, sub.label, k->value.c_str(),
                 section);
          return -1;
        }
        std::memcpy(member, &v, sizeof v);
        break;
      }
      case ISO_KIND_REAL: {
        const double v = isoAtof(k->value.c_str());
        // NaN and infinities are refused, so no non-finite real reaches the record.
        if (!std::isfinite(v)) {
          iError("%s: %s=%s of section [%s] is not a number", file, sub.label, k->value.c_str(),
                 section);
          return -1;
        }
        std::memcpy(member, &v, sizeof v);
        break;
      }
      case ISO_KIND_NAME: {
        const std::string name = trimmed(k->value);
        // The name needs room for its terminating zero: with `size` 8, at most 7 characters fit.
        // The rest of the member is zeroed.
        if (name.size() >= sub.size) {
          iError("%s: %s=%s of section [%s] is too long", file, sub.label, name.c_str(), section);
          return -1;
        }
        std::memset(member, 0, sub.size);
        std::memcpy(member, name.data(), name.size());
        break;
      }
      case ISO_KIND_TEXT:
        // The text kind takes the value untrimmed, cut to the member's size.
        text_copy_cut(member, sub.size, k->value.c_str());
        break;
    }
  }
  return found;
}

// Counts LAT1, LAT2, … while they stand in an unbroken run, capped at DG_MAX_POINTS. For example,
// LAT1, LAT2 and LAT4 count 2. The count is 0 without the section, and the first of repeated
// sections is used.
int32_t crp_count_lat(const crp_text& text, const char* section) {
  const crp_section* sec = crp_find_section(text, section, nullptr);
  if (!sec) return 0;
  int32_t n = 0;
  for (;;) {
    char key[24];
    std::snprintf(key, sizeof key, "LAT%ld", static_cast<long>(n + 1));
    bool twice = false;
    if (!find_key(*sec, key, &twice) || n >= DG_MAX_POINTS) return n;
    ++n;
  }
}

}  // namespace dgiwg
