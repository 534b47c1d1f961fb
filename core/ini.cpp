// The ini file "vanu.ini": section-and-key reader and section rewriter.
#include "core/ini.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "core/iface.h"
#include "core/outfile.h"

namespace {

// Reads one whole line (with its line end, when present) into `line`;
// false at the end of the stream.
bool read_line(FILE* stream, std::string* line) {
  line->clear();
  int c;
  while ((c = std::fgetc(stream)) != EOF) {
    line->push_back((char)c);
    if (c == '\n') break;
  }
  return !line->empty();
}

bool is_header_of(const std::string& line, const char* section) {
  return !line.empty() && line[0] == '[' && line.compare(1, std::strlen(section), section) == 0;
}

// Copies `value` into buffer: whole when shorter than the capacity, else its
// first capacity - 1 characters.
void copy_value(const char* value, char* buffer, int32_t capacity) {
  if (!buffer || capacity <= 0) return;
  size_t length = value ? std::strlen(value) : 0;
  if (length > (size_t)capacity - 1) length = (size_t)capacity - 1;
  if (length) std::memcpy(buffer, value, length);
  buffer[length] = '\0';
}

}  // namespace

FILE* ini_open(const char* mode) {
  // The directory is kept here rather than in the iSaveDir slot, which an
  // outer caller may be holding.
  DIRECTORY here;
  if (!iGetDir(&here)) return nullptr;
  if (!iSetDir(&startup_dir)) return nullptr;
  FILE* stream = file_fopen("vanu.ini", mode);
  iSetDir(&here);
  return stream;
}

int ini_get(FILE* stream, const char* section, const char* key, const char* default_text,
            char* buffer, int32_t capacity) {
  if (!stream || !section || !key) {
    copy_value(default_text, buffer, capacity);
    return -1;
  }
  std::rewind(stream);
  std::string line;
  bool in_section = false;
  while (read_line(stream, &line)) {
    if (is_header_of(line, section)) {
      in_section = true;
      break;
    }
  }
  if (in_section) {
    size_t key_length = std::strlen(key);
    while (read_line(stream, &line)) {
      if (line[0] == '[') break;
      size_t start = line.find_first_not_of(" \t");
      if (start == std::string::npos || line.compare(start, key_length, key) != 0) continue;
      size_t equals = line.find('=');
      if (equals == std::string::npos) continue;  // not a key line
      std::string value = line.substr(equals + 1);
      while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
      copy_value(value.c_str(), buffer, capacity);
      return 0;
    }
  }
  copy_value(default_text, buffer, capacity);
  return -1;
}

int16_t ini_has_section(FILE* stream, const char* section) {
  if (!stream || !section) return 0;
  std::rewind(stream);
  std::string line;
  while (read_line(stream, &line))
    if (is_header_of(line, section)) return 1;
  return 0;
}

namespace {

// Writes `text` to a new file beside `file_name` and renames it over the
// old one (core/outfile.h), which this run may well have read. The new file
// takes the old one's permission bits (or the default of a created file).
// False when any step fails; the old file is then intact and the temporary
// file removed.
bool replace_file(const char* file_name, const std::string& text) {
  OUT_FILE file;
  if (!out_file_open(&file, file_name, "w", OUT_FILE_MAY_REPLACE_INPUT)) return false;
  if (std::fwrite(text.data(), 1, text.size(), file.stream) != text.size()) {
    out_file_discard(&file);
    return false;
  }
  return out_file_finish(&file);
}

}  // namespace

int16_t ini_put(const DIRECTORY* dir, const char* file_name, const char* section) {
  if (!dir || !file_name || !section) return 0;
  DIRECTORY here;
  bool have_here = iGetDir(&here) != 0;
  if (!iSetDir(dir)) {
    iError("Unable to write to ini file");
    if (have_here) iSetDir(&here);
    return 0;
  }
  // Keep every line but those of the section (its header up to the next
  // header of another section), then put the section's header last.
  std::string kept;
  bool found = false;
  // Only a file that does not exist is started afresh: one that exists but
  // cannot be read whole would otherwise be replaced by the bare header.
  FILE* input = std::fopen(file_name, "r");
  bool unreadable = !input && errno != ENOENT;
  if (input) {
    std::string line;
    bool skipping = false;
    while (read_line(input, &line)) {
      if (!line.empty() && line[0] == '[') skipping = is_header_of(line, section);
      if (skipping) {
        found = true;
        continue;
      }
      kept += line;
    }
    unreadable = std::ferror(input) != 0;
    std::fclose(input);
  }
  if (unreadable) {
    iError("Unable to write to ini file");
    if (have_here) iSetDir(&here);
    return 0;
  }
  if (!kept.empty() && kept.back() != '\n') kept += '\n';
  kept += "[" + std::string(section) + "]\n";
  int16_t result = 1;
  if (!replace_file(file_name, kept)) {
    if (input && !found)
      iError("Unable to append to ini file");
    else
      iError("Unable to write to ini file");
    result = 0;
  }
  if (have_here) iSetDir(&here);
  return result;
}

namespace {

// True when `line` (after leading blanks and tabs) sets `key`: the key
// followed by '='.
bool sets_key(const std::string& line, const char* key) {
  size_t start = line.find_first_not_of(" \t");
  size_t length = std::strlen(key);
  return start != std::string::npos && line.compare(start, length, key) == 0 &&
         line.size() > start + length && line[start + length] == '=';
}

// "key=value" with the line end of `like` ("\r\n" or "\n").
std::string key_line(const char* key, const char* value, const std::string& like) {
  bool crlf = like.size() >= 2 && like.compare(like.size() - 2, 2, "\r\n") == 0;
  return std::string(key) + "=" + value + (crlf ? "\r\n" : "\n");
}

}  // namespace

int16_t ini_update_keys(const DIRECTORY* dir, const char* file_name, const char* section,
                        const char* const* keys, const char* const* values, size_t count) {
  if (!dir || !file_name || !section || (count && (!keys || !values))) return 0;
  DIRECTORY here;
  bool have_here = iGetDir(&here) != 0;
  // The failure's errno outlives the return to the caller's directory: a
  // front end tells by it a wait for the lock that the user stopped.
  auto done = [&](int16_t result) {
    const int error = errno;
    if (have_here) iSetDir(&here);
    errno = error;
    return result;
  };
  if (!iSetDir(dir)) return done(0);
  std::vector<std::string> lines;
  FILE* input = std::fopen(file_name, "r");
  if (!input && errno != ENOENT) return done(0);
  if (input) {
    std::string line;
    while (read_line(input, &line)) lines.push_back(line);
    bool failed = std::ferror(input) != 0;
    std::fclose(input);
    if (failed) return done(0);
  }
  // The section runs from its header to the next header.
  size_t begin = lines.size();
  for (size_t i = 0; i < lines.size(); ++i)
    if (is_header_of(lines[i], section)) {
      begin = i;
      break;
    }
  if (begin == lines.size()) {
    if (!lines.empty() && lines.back().back() != '\n') lines.back() += '\n';
    lines.push_back("[" + std::string(section) + "]\n");
  }
  size_t end = begin + 1;
  while (end < lines.size() && lines[end].compare(0, 1, "[") != 0) ++end;
  // New keys go after the section's last line that is not blank.
  size_t insert_at = end;
  while (insert_at > begin + 1 &&
         lines[insert_at - 1].find_first_not_of(" \t\r\n") == std::string::npos)
    --insert_at;
  for (size_t k = 0; k < count; ++k) {
    if (!keys[k] || !values[k]) return done(0);
    size_t found = begin + 1;
    while (found < end && !sets_key(lines[found], keys[k])) ++found;
    if (found < end) {
      lines[found] = key_line(keys[k], values[k], lines[found]);
      continue;
    }
    if (insert_at > 0 && lines[insert_at - 1].back() != '\n') lines[insert_at - 1] += '\n';
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert_at),
                 key_line(keys[k], values[k], lines[begin]));
    ++insert_at;
    ++end;
  }
  std::string text;
  for (const std::string& line : lines) text += line;
  return done(replace_file(file_name, text) ? 1 : 0);
}
