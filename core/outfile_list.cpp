// The list of renames that a group's files take their names by (see
// core/outfile_list.h): its one form in memory, the text this program
// writes, and a reader for the text each version wrote.
//
// A list, each field ended by a NUL:
//   "ostrand renames 4", the list's length in bytes (from the first byte
//   to the last NUL), "forward" or "back", the number of files, then five
//   fields a file: temporary, name, backup ("" when there was no earlier
//   file), the new file and the earlier file as
//   "INODE:SIZE:SECONDS.NANOSECONDS" (the modification time), followed by
//   ":" and the fingerprint of its bytes in 16 hexadecimal digits where the
//   file system keeps no lasting inode numbers ("0": none); last the FNV-1a
//   64 checksum of every byte of the list before it, in 16 hexadecimal
//   digits.
// Earlier versions wrote "ostrand renames 3" lists (as version 4, without
// fingerprints), "ostrand renames 2" lists (no length; files as
// "INODE:SIZE") and "ostrand renames 1" lists (no length, count or
// checksum; files as "INODE"; one list, the whole file), whose files are
// known by their inode numbers.
//
// Lists are only ever added after the whole ones (a list of the first
// version, which has no end of its own, is replaced whole instead), so a
// kill while one is written leaves the whole lists before it and the start
// of the next, and the last whole one counts.  Bytes after the whole lists
// count as a list cut short only where they are the start of a list as
// this program writes one (every field whole and sound but the last, which
// the bytes end inside, and no more bytes than its length); anything else,
// and a list of its full length that does not read back, is damage.
#include "core/outfile_list.h"

#include <limits.h>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "core/outfile.h"
#include "core/outfile_lock.h"

namespace outfile_internal {

namespace {

const char kHeader[] = "ostrand renames 4";
constexpr size_t kMostEntries = 1024;

bool is_plain_name(const std::string& name) {
  return !name.empty() && name.size() <= NAME_MAX && name != "." && name != ".." &&
         name.find('/') == std::string::npos;
}

// A temporary or backup name of `name`: its hidden_prefix and six letters
// or digits.
bool is_hidden_name_of(const std::string& hidden, const std::string& name) {
  const std::string prefix = hidden_prefix(name);
  if (hidden.size() != prefix.size() + 6 || hidden.compare(0, prefix.size(), prefix) != 0)
    return false;
  for (size_t i = prefix.size(); i < hidden.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(hidden[i]))) return false;
  return is_plain_name(hidden);
}

uint64_t checksum(const char* bytes, size_t size) {
  uint64_t hash = 14695981039346656037ull;
  for (size_t i = 0; i < size; ++i) {
    hash ^= static_cast<unsigned char>(bytes[i]);
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string checksum_text(const char* bytes, size_t size) {
  char sum[24];
  std::snprintf(sum, sizeof sum, "%016" PRIx64, checksum(bytes, size));
  return sum;
}

std::string id_text(const file_id& id) {
  if (!id.present) return "0";
  char text[128];
  int n = std::snprintf(text, sizeof text, "%ju:%jd:%jd.%09ld", static_cast<uintmax_t>(id.inode),
                        static_cast<intmax_t>(id.size), static_cast<intmax_t>(id.mtime.tv_sec),
                        static_cast<long>(id.mtime.tv_nsec));
  if (id.printed)
    std::snprintf(text + n, sizeof text - static_cast<size_t>(n), ":%016" PRIx64, id.print);
  return text;
}

// Whether `text` is a whole number of at most 19 digits, a "-" allowed
// before it where `sign`; its value in *value.
bool read_number(const std::string& text, bool sign, long long* value) {
  const size_t first = sign && !text.empty() && text[0] == '-' ? 1 : 0;
  if (text.size() <= first || text.size() - first > 19 ||
      text.find_first_not_of("0123456789", first) != std::string::npos)
    return false;
  *value = std::strtoll(text.c_str(), nullptr, 10);
  return true;
}

bool is_hex(const std::string& text) {
  return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The parts of a file's text, between its colons.
std::vector<std::string> id_parts(const std::string& text) {
  std::vector<std::string> parts;
  for (size_t from = 0;;) {
    const size_t colon = text.find(':', from);
    parts.push_back(text.substr(from, colon - from));
    if (colon == std::string::npos) break;
    from = colon + 1;
  }
  return parts;
}

// Reads a file of a list of version `version`: "0" (none), else the inode
// number, then (from version 2) ":" and the size, then (from version 3) ":"
// and the modification time, then (from version 4, where recorded) ":" and
// the fingerprint.  False for anything else.
bool read_id(const std::string& text, int version, file_id* id) {
  *id = file_id();
  if (text == "0") return true;
  const std::vector<std::string> parts = id_parts(text);
  const int count = static_cast<int>(parts.size());
  long long inode = 0, size = -1;
  if (!(count == std::min(version, 3) || (version >= 4 && count == 4)) ||
      !read_number(parts[0], false, &inode) || inode == 0 ||
      (version >= 2 && !read_number(parts[1], false, &size)))
    return false;
  id->present = true;
  id->inode = static_cast<ino_t>(std::strtoull(parts[0].c_str(), nullptr, 10));
  id->size = static_cast<off_t>(size);
  if (version < 3) return true;
  const size_t dot = parts[2].find('.');
  long long seconds = 0, nanoseconds = 0;
  if (dot == std::string::npos || parts[2].size() - dot - 1 != 9 ||
      !read_number(parts[2].substr(0, dot), true, &seconds) ||
      !read_number(parts[2].substr(dot + 1), false, &nanoseconds))
    return false;
  id->mtime.tv_sec = static_cast<time_t>(seconds);
  id->mtime.tv_nsec = static_cast<long>(nanoseconds);
  if (count < 4) return true;
  if (parts[3].size() != 16 || !is_hex(parts[3])) return false;
  id->printed = true;
  id->print = std::strtoull(parts[3].c_str(), nullptr, 16);
  return true;
}

// Whether `text` can begin a file's field of a list of version `version`
// (the bytes of a list cut short end inside it).
bool starts_id(const std::string& text, int version) {
  if (text.empty() || text == "0") return true;
  const std::vector<std::string> parts = id_parts(text);
  if (parts.size() > static_cast<size_t>(std::min(version, 4))) return false;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    const bool last = i + 1 == parts.size();
    if (!last && part.empty()) return false;
    if (i < 2 && part.find_first_not_of("0123456789") != std::string::npos) return false;
    if (i == 3 && (part.size() > 16 || !is_hex(part))) return false;
    if (i == 2) {
      // The seconds (a "-" allowed first), then "." and nine digits.
      const size_t sign = part.compare(0, 1, "-") == 0 ? 1 : 0;
      const size_t dot = part.find('.');
      if (part.find_first_not_of("0123456789", sign) < std::min(dot, part.size())) return false;
      if (dot != std::string::npos &&
          (part.size() - dot - 1 > 9 ||
           part.find_first_not_of("0123456789", dot + 1) != std::string::npos))
        return false;
      if (!last && (dot == std::string::npos || part.size() - dot - 1 != 9)) return false;
    }
  }
  return true;
}

}  // namespace

std::string list_text(bool forward, const std::vector<journal_entry>& entries) {
  std::string body =
      std::string(forward ? "forward" : "back") + '\0' + std::to_string(entries.size()) + '\0';
  for (const journal_entry& e : entries)
    for (const std::string& field :
         {e.temporary, e.name, e.backup, id_text(e.new_file), id_text(e.old_file)})
      body += field + '\0';
  // The length counts its own digits.
  const size_t fixed = sizeof kHeader + body.size() + 16 + 1;
  std::string length = std::to_string(fixed + 2);
  while (fixed + length.size() + 1 != std::stoul(length))
    length = std::to_string(fixed + length.size() + 1);
  const std::string text = std::string(kHeader) + '\0' + length + '\0' + body;
  return text + checksum_text(text.data(), text.size()) + '\0';
}

// Whether the entries of a whole list name only hidden files of their
// directory and the names they take, each file once and never a lock.
bool entries_valid(const std::vector<journal_entry>& entries) {
  std::vector<std::string> names;
  for (const journal_entry& e : entries) {
    if (!is_plain_name(e.name) || !is_hidden_name_of(e.temporary, e.name) ||
        (!e.backup.empty() && !is_hidden_name_of(e.backup, e.name)) || !e.new_file.present ||
        e.backup.empty() == e.old_file.present)
      return false;
    for (const std::string* name : {&e.name, &e.temporary, &e.backup}) {
      if (name->empty()) continue;
      if (out_file_is_lock_name(name->c_str())) return false;
      names.push_back(*name);
    }
  }
  std::sort(names.begin(), names.end());
  return std::adjacent_find(names.begin(), names.end()) == names.end();
}

namespace {

// Whether `bytes` end as a list does: a NUL, 16 hexadecimal digits (its
// checksum) and a NUL.  A list cut short by a kill does not.
bool ends_as_a_list(const std::string& bytes) {
  if (bytes.size() < 18 || bytes.back() != '\0' || bytes[bytes.size() - 18] != '\0') return false;
  for (size_t i = bytes.size() - 17; i < bytes.size() - 1; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(bytes[i]))) return false;
  return true;
}

enum class list_read { whole, cut, damaged, foreign };

// The kinds of a list's fields after its header.
enum class field { number, direction, name, id, checksum };

// The fields of a list, as a reader takes them one after another.  A field
// is whole when a NUL ends it within the list's bytes; each is checked as a
// whole field of its kind.  Where the bytes end inside a field, before the
// list's length, what is there must be the start of a field of its kind:
// the list is cut short; else it is damaged.
struct list_fields {
  const std::string& bytes;
  int version;
  size_t pos;                           // where the next field begins
  size_t limit = std::string::npos;     // the end of the list's length, where it has one
  list_read stop = list_read::damaged;  // why the last take failed
  std::string text;                     // the field taken

  // Takes the next field of kind `kind` into `text`.  False, with `stop`
  // cut or damaged, when there is no sound whole field of that kind.
  bool take(field kind);
};

bool whole_field(field kind, const std::string& text, int version) {
  long long number = 0;
  file_id id;
  switch (kind) {
    case field::number:
      return read_number(text, false, &number);
    case field::direction:
      return text == "forward" || text == "back";
    case field::name:
      return true;  // what it names is judged once the list is whole
    case field::id:
      return read_id(text, version, &id);
    case field::checksum:
      return text.size() == 16 && is_hex(text);
  }
  return false;
}

bool field_start(field kind, const std::string& text, int version) {
  switch (kind) {
    case field::number:
      return text.size() <= 19 && text.find_first_not_of("0123456789") == std::string::npos;
    case field::direction:
      return std::string("forward").compare(0, text.size(), text) == 0 ||
             std::string("back").compare(0, text.size(), text) == 0;
    case field::name:
      return true;
    case field::id:
      return starts_id(text, version);
    case field::checksum:
      return text.size() < 16 && is_hex(text);
  }
  return false;
}

bool list_fields::take(field kind) {
  const size_t end = std::min(limit, bytes.size());
  const size_t nul = bytes.find('\0', pos);
  if (nul == std::string::npos || nul >= end) {
    // No whole field: cut short only where the bytes end before the list.
    const bool bytes_end = nul == std::string::npos && bytes.size() < limit;
    stop = bytes_end && field_start(kind, bytes.substr(pos), version) ? list_read::cut
                                                                      : list_read::damaged;
    return false;
  }
  text.assign(bytes, pos, nul - pos);
  pos = nul + 1;
  stop = list_read::damaged;
  return whole_field(kind, text, version);
}

// ---- one reader a version ----

// Reads a list of version 1, the whole of `bytes` after its header (which
// ends at `pos`): fields to the end of the file, five a file, no count or
// checksum.
list_read read_v1(const std::string& bytes, size_t pos, journal* list, size_t* end) {
  list->version = 1;
  const size_t nul = bytes.find('\0', pos);
  if (nul == std::string::npos) return list_read::cut;
  const std::string direction = bytes.substr(pos, nul - pos);
  if (direction != "forward" && direction != "back") return list_read::damaged;
  list->forward = direction == "forward";
  pos = nul + 1;
  if (bytes.back() != '\0') return list_read::damaged;
  const size_t count =
      static_cast<size_t>(std::count(bytes.begin() + static_cast<long>(pos), bytes.end(), '\0'));
  if (count % 5 != 0 || count / 5 > kMostEntries) return list_read::damaged;
  list->entries.assign(count / 5, journal_entry());
  for (journal_entry& e : list->entries) {
    std::string* texts[] = {&e.temporary, &e.name, &e.backup};
    for (std::string* text : texts) {
      const size_t next = bytes.find('\0', pos);
      text->assign(bytes, pos, next - pos);
      pos = next + 1;
    }
    for (file_id* id : {&e.new_file, &e.old_file}) {
      const size_t next = bytes.find('\0', pos);
      if (!read_id(bytes.substr(pos, next - pos), 1, id)) return list_read::damaged;
      pos = next + 1;
    }
  }
  *end = pos;
  return entries_valid(list->entries) ? list_read::whole : list_read::foreign;
}

// Reads the body of a list of version 2 on, after its header (and its
// length): the direction, the number of files, five fields a file, and the
// checksum of every byte from `at`, the list's first.  The names of the
// files of the entries it reads go to *names, also those of a list that
// turns out cut or damaged.
list_read read_body(list_fields* fields, size_t at, journal* list,
                    std::vector<std::string>* names) {
  if (!fields->take(field::direction)) return fields->stop;
  list->forward = fields->text == "forward";
  long long count = 0;
  if (!fields->take(field::number)) return fields->stop;
  read_number(fields->text, false, &count);
  if (count > static_cast<long long>(kMostEntries)) return list_read::damaged;
  list->entries.assign(static_cast<size_t>(count), journal_entry());
  for (journal_entry& e : list->entries) {
    for (std::string* text : {&e.temporary, &e.name, &e.backup}) {
      if (!fields->take(field::name)) return fields->stop;
      *text = fields->text;
      // A name read whole, after the temporary that a list gives it.
      if (text == &e.name && is_plain_name(e.name) && is_hidden_name_of(e.temporary, e.name))
        names->push_back(e.name);
    }
    for (file_id* id : {&e.new_file, &e.old_file}) {
      if (!fields->take(field::id)) return fields->stop;
      read_id(fields->text, fields->version, id);
    }
  }
  const size_t summed = fields->pos - at;
  if (!fields->take(field::checksum)) return fields->stop;
  if (fields->text != checksum_text(fields->bytes.data() + at, summed)) return list_read::damaged;
  return list_read::whole;
}

// A list of version 2, from byte `at` of `bytes`, its header ending at
// `pos`: the body alone, its files as "INODE:SIZE".
list_read read_v2(const std::string& bytes, size_t at, size_t pos, journal* list, size_t* end,
                  std::vector<std::string>* names) {
  list->version = 2;
  list_fields fields{bytes, 2, pos, std::string::npos, list_read::damaged, std::string()};
  const list_read read = read_body(&fields, at, list, names);
  if (read != list_read::whole) return read;
  *end = fields.pos;
  return entries_valid(list->entries) ? list_read::whole : list_read::foreign;
}

// A list of version 3 or 4 (`version`), from byte `at` of `bytes`, its
// header ending at `pos`: the list's length in bytes, then the body, which
// ends exactly there; files as "INODE:SIZE:SECONDS.NANOSECONDS", to which
// version 4 adds the fingerprint where it was recorded.
list_read read_with_length(const std::string& bytes, size_t at, size_t pos, int version,
                           journal* list, size_t* end, std::vector<std::string>* names) {
  list->version = version;
  list_fields fields{bytes, version, pos, std::string::npos, list_read::damaged, std::string()};
  long long length = 0;
  if (!fields.take(field::number)) return fields.stop;
  read_number(fields.text, false, &length);
  if (static_cast<unsigned long long>(length) > kLockBytesLimit ||
      static_cast<size_t>(length) < fields.pos - at)
    return list_read::damaged;
  fields.limit = at + static_cast<size_t>(length);
  // A list cut short does not end as a whole one does.
  if (bytes.size() < fields.limit && ends_as_a_list(bytes)) return list_read::damaged;
  const list_read read = read_body(&fields, at, list, names);
  if (read != list_read::whole) return read;
  if (fields.pos != fields.limit) return list_read::damaged;
  *end = fields.pos;
  return entries_valid(list->entries) ? list_read::whole : list_read::foreign;
}

// The header of each version, from the first.
const char* const kHeaders[] = {"ostrand renames 1", "ostrand renames 2", "ostrand renames 3",
                                kHeader};

// Reads the list that begins at byte `at` of `bytes`: whole (*list set,
// *end the byte after it); cut (the bytes end inside the start of a list);
// damaged (bytes of this program's lists that are neither); foreign (no
// list of this program's at the start of the file, or one that names what
// no list of this program's does).  The names of the files of the entries
// read go to *names.
list_read read_list(const std::string& bytes, size_t at, journal* list, size_t* end,
                    std::vector<std::string>* names) {
  const size_t nul = bytes.find('\0', at);
  // A list of the first version is the whole file; after a whole list
  // comes the start of a list of a later version, or nothing.
  const int first = at == 0 ? 1 : 2;
  if (nul == std::string::npos) {
    const std::string rest = bytes.substr(at);
    for (int v = first; v <= kListVersion; ++v)
      if (std::string(kHeaders[v - 1]).compare(0, rest.size(), rest) == 0) return list_read::cut;
    return at == 0 ? list_read::foreign : list_read::damaged;
  }
  int version = 0;
  for (int v = first; v <= kListVersion; ++v)
    if (bytes.compare(at, nul - at, kHeaders[v - 1]) == 0) version = v;
  if (version == 0) return at == 0 ? list_read::foreign : list_read::damaged;
  if (version == 1) return read_v1(bytes, nul + 1, list, end);
  if (version == 2) return read_v2(bytes, at, nul + 1, list, end, names);
  return read_with_length(bytes, at, nul + 1, version, list, end, names);
}

}  // namespace

lists_found read_lists(const std::string& bytes, journal* last, size_t* end,
                       std::vector<std::string>* names) {
  *end = 0;
  if (bytes.size() > kLockBytesLimit) return lists_found::foreign;
  std::vector<std::string> read;
  lists_found found = lists_found::none;
  for (size_t at = 0; at < bytes.size();) {
    journal next;
    size_t next_end = 0;
    const list_read got = read_list(bytes, at, &next, &next_end, &read);
    if (got == list_read::damaged) found = lists_found::damaged;
    if (got == list_read::foreign) found = lists_found::foreign;
    if (got != list_read::whole) break;
    *last = std::move(next);
    at = *end = next_end;
    found = lists_found::list;
  }
  for (const std::string& name : read)
    if (std::find(names->begin(), names->end(), name) == names->end()) names->push_back(name);
  return found;
}

}  // namespace outfile_internal
