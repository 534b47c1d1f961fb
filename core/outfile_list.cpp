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
// known by their inode numbers.  A list that a run writes for a list it
// read (the steps back of a killed run's list that could not go forward)
// is written in the version of that list, as that version wrote it, so
// that each list is read, and its files known, by its own version's rules.
//
// Every version writes a field so: numbers as printf does (no leading
// zero, the nanoseconds in nine digits, hexadecimal digits in lower case;
// a size of version 2 in at most 17 digits, see kMostSizeOfVersion2); the
// temporary a hidden name of the name (hidden_prefix and six letters or
// digits), the name a plain one, the backup "" or another hidden name of
// it, never a lock's name and no name twice; the new file recorded, the
// earlier one exactly where there is a backup, and never alike (two files
// side by side).
//
// Lists are only ever added after the whole ones (a list of the first
// version, which has no end of its own, is replaced whole instead), so a
// kill while one is written leaves the whole lists before it and the start
// of the next, and the last whole one counts.  What the bytes after the
// whole lists are, for each version:
// - Versions 2 to 4: a list cut short only where they are the start of a
//   whole list: every field whole and sound but the last, which the bytes
//   end inside and which can still become that field (in the checksum, the
//   start of the right one), in versions 3 and 4 with fewer bytes than the
//   list's length; nor do they end as a whole list does (a NUL, 16
//   hexadecimal digits and a NUL) unless after a name, the one other field
//   that may be 16 such digits.  Anything else is damage: a field that can
//   not be what that version writes, a list of its full length that does not
//   read back (its checksum or length wrong).  Where a count raised makes
//   the reader look for files past the end, the checksum is read as a
//   temporary, which is no hidden name: damage.
// - Version 1 (only ever a whole file): a list cut short only where the
//   bytes end inside its header or direction.  Bytes that end inside a
//   field or between the fields of a file can not be told from a NUL
//   changed into another byte, and are damage; bytes that end after whole
//   files read as a list (nothing tells a list cut there).  A byte changed
//   within the six letters of a hidden name, or a digit of an inode number
//   changed into another, makes another list that version could have
//   written: the steps then act only where the names hold the files that it
//   records by their inode numbers.
// A whole list (its checksum right) whose files are not as every version
// writes them (their names, a new file missing, two files alike) is not
// this program's (foreign); so is such a list of the first version, which
// has no checksum.
#include "core/outfile_list.h"

#include <limits.h>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "core/outfile.h"
#include "core/outfile_lock.h"

namespace outfile_internal {

namespace {

// The header of each version, from the first.
const char* const kHeaders[] = {"ostrand renames 1", "ostrand renames 2", "ostrand renames 3",
                                "ostrand renames 4"};
static_assert(sizeof kHeaders / sizeof kHeaders[0] == kListVersion, "a header a version");
constexpr size_t kMostEntries = 1024;

// ---- names ----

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

bool is_lock_name(const std::string& name) { return out_file_is_lock_name(name.c_str()); }

// Whether `temporary` is a hidden name of some plain name, never a lock's:
// "." and the name (cut short to what hidden_prefix keeps), "." and six
// letters or digits.
bool is_temporary(const std::string& temporary) {
  if (temporary.size() < 9) return false;
  const std::string kept = temporary.substr(1, temporary.size() - 8);
  return is_plain_name(kept) && is_hidden_name_of(temporary, kept) && !is_lock_name(temporary);
}

// Whether `start` can still become a temporary (is_temporary).  Each size
// it could grow to is tried, the rest filled out as a hidden name of that
// size ("x" for the name, "." and six "A"), which no lock's name is.
bool starts_temporary(const std::string& start) {
  if (start.empty()) return true;
  for (size_t size = std::max<size_t>(start.size(), 9); size <= NAME_MAX; ++size) {
    std::string whole = start;
    for (size_t i = start.size(); i < size; ++i)
      whole += i < size - 7 ? 'x' : i == size - 7 ? '.' : 'A';
    if (is_temporary(whole)) return true;
  }
  return false;
}

// Whether `name` is the name whose hidden name `temporary` is, never a
// lock's.
bool is_name_of(const std::string& name, const std::string& temporary) {
  return is_plain_name(name) && is_hidden_name_of(temporary, name) && !is_lock_name(name);
}

// Whether `start` can still become the name of `temporary`: the name the
// temporary holds, or one longer still where it holds the longest start
// that hidden_prefix keeps.
bool starts_name_of(const std::string& start, const std::string& temporary) {
  const std::string kept =
      temporary.size() >= 9 ? temporary.substr(1, temporary.size() - 8) : std::string();
  return (kept.compare(0, start.size(), start) == 0 && is_name_of(kept, temporary)) ||
         is_name_of(start, temporary);
}

// Whether `backup` is the backup of an entry of `temporary` and `name`:
// none, or another hidden name of the name.
bool is_backup_of(const std::string& backup, const std::string& temporary,
                  const std::string& name) {
  return backup.empty() ||
         (is_hidden_name_of(backup, name) && !is_lock_name(backup) && backup != temporary);
}

// Whether `start` can still become a backup of `name` (filled out with six
// "A", which no lock's name ends in).
bool starts_backup_of(const std::string& start, const std::string& name) {
  const std::string model = hidden_prefix(name) + "AAAAAA";
  if (start.size() > model.size()) return false;
  const std::string whole = start + model.substr(start.size());
  return start.empty() || (is_hidden_name_of(whole, name) && !is_lock_name(whole));
}

// ---- numbers and files ----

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

// The file `id` as a list of version `version` records it.
std::string id_text(const file_id& id, int version) {
  if (!id.present) return "0";
  std::string text = std::to_string(static_cast<uintmax_t>(id.inode));
  if (version >= 2) text += ":" + std::to_string(static_cast<intmax_t>(id.size));
  if (version >= 3) {
    char time[48];
    std::snprintf(time, sizeof time, ":%jd.%09ld", static_cast<intmax_t>(id.mtime.tv_sec),
                  static_cast<long>(id.mtime.tv_nsec));
    text += time;
  }
  if (version >= 4 && id.printed) {
    char print[24];
    std::snprintf(print, sizeof print, ":%016" PRIx64, id.print);
    text += print;
  }
  return text;
}

// Whether `text` is a number as printf's "%ju" writes one (digits, no
// leading zero but "0" itself) of at most `most`; its value in *value.
bool read_unsigned(const std::string& text, uint64_t most, uint64_t* value) {
  if (text.empty() || text.size() > 20 || (text[0] == '0' && text.size() > 1) ||
      text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  // Twenty digits may pass 64 bits: compared as text first.
  if (text.size() == 20 && text > "18446744073709551615") return false;
  *value = std::strtoull(text.c_str(), nullptr, 10);
  return *value <= most;
}

// Whether `text` is a number as printf's "%jd" writes one of 64 bits; its
// value in *value.
bool read_signed(const std::string& text, long long* value) {
  const bool negative = !text.empty() && text[0] == '-';
  uint64_t magnitude = 0;
  if (!read_unsigned(text.substr(negative ? 1 : 0), negative ? 1ull << 63 : INT64_MAX,
                     &magnitude) ||
      (negative && magnitude == 0))
    return false;
  *value =
      negative ? -static_cast<long long>(magnitude - 1) - 1 : static_cast<long long>(magnitude);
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

// The largest size a list of version 2 records.  Its file ends in the
// size and the checksum follows the last one, so a NUL between the two
// changed into a digit merges them into one number of at least 18 digits
// that would still read as a size.  A file of 10^17 bytes (some 89
// petabytes) lies beyond any disc, and only a sparse file grown on purpose
// shows such a size: at most 17 digits tells every such merge.
constexpr uint64_t kMostSizeOfVersion2 = 99999999999999999ull;

// Reads a modification time "SECONDS.NANOSECONDS" (nine digits).
bool read_time(const std::string& text, struct timespec* time) {
  const size_t dot = text.find('.');
  long long seconds = 0;
  if (dot == std::string::npos || text.size() - dot - 1 != 9 ||
      text.find_first_not_of("0123456789", dot + 1) != std::string::npos ||
      !read_signed(text.substr(0, dot), &seconds))
    return false;
  time->tv_sec = static_cast<time_t>(seconds);
  time->tv_nsec = std::strtol(text.c_str() + dot + 1, nullptr, 10);
  return true;
}

// Reads a file of a list of version `version`: "0" (none), else the inode
// number, then (from version 2) ":" and the size, then (from version 3) ":"
// and the modification time, then (from version 4, where recorded) ":" and
// the fingerprint.  False for anything else.
bool read_id(const std::string& text, int version, file_id* id) {
  *id = file_id();
  if (text == "0") return true;
  const std::vector<std::string> parts = id_parts(text);
  const size_t count = parts.size();
  uint64_t inode = 0, size = 0;
  if ((count != static_cast<size_t>(std::min(version, 3)) && !(version >= 4 && count == 4)) ||
      !read_unsigned(parts[0], UINT64_MAX, &inode) || inode == 0)
    return false;
  id->present = true;
  id->inode = static_cast<ino_t>(inode);
  if (version == 1) return true;
  if (!read_unsigned(parts[1], version == 2 ? kMostSizeOfVersion2 : INT64_MAX, &size)) return false;
  id->size = static_cast<off_t>(size);
  if (version == 2) return true;
  if (!read_time(parts[2], &id->mtime)) return false;
  if (count < 4) return true;
  if (parts[3].size() != 16 || !is_hex(parts[3])) return false;
  id->printed = true;
  id->print = std::strtoull(parts[3].c_str(), nullptr, 16);
  return true;
}

// Whether `text` can still become a file of a list of version `version`
// (the bytes of a list cut short end inside it): filled out in the one way
// that keeps every start sound, it reads as a file.  Its last part is
// ended (a number with "1" or "0" where nothing of it is there yet, a time
// with ".", the nanoseconds and a fingerprint with zeros), and the parts
// that version needs after it follow as size 0 and time 0.
bool starts_id(const std::string& text, int version) {
  if (text.empty()) return true;
  std::vector<std::string> parts = id_parts(text);
  std::string& last = parts.back();
  const size_t index = parts.size() - 1;
  if (index == 0 && last.empty()) last = "1";
  if (index == 1 && last.empty()) last = "0";
  if (index == 2) {
    if (last.empty() || last == "-") last += "1";
    if (last.find('.') == std::string::npos) last += ".";
    const size_t digits = last.size() - last.find('.') - 1;
    if (digits < 9) last.append(9 - digits, '0');
  }
  if (index == 3 && last.size() < 16) last.append(16 - last.size(), '0');
  while (parts.size() < static_cast<size_t>(std::min(version, 3)))
    parts.push_back(parts.size() == 1 ? "0" : "0.000000000");
  std::string whole = parts[0];
  for (size_t i = 1; i < parts.size(); ++i) whole += ":" + parts[i];
  file_id id;
  return read_id(whole, version, &id);
}

// Whether a list records the new and the earlier file of an entry alike,
// so that no step could tell one from the other.  The two lived side by
// side when the list was written, so no list of this program's does: in a
// list that knows files by their inode numbers alone (the first version),
// one digit changed can make them so.
bool recorded_alike(const file_id& new_file, const file_id& old_file) {
  return new_file.present && old_file.present && new_file.inode == old_file.inode &&
         new_file.size == old_file.size && new_file.mtime.tv_sec == old_file.mtime.tv_sec &&
         new_file.mtime.tv_nsec == old_file.mtime.tv_nsec && new_file.printed == old_file.printed &&
         new_file.print == old_file.print;
}

}  // namespace

std::string list_text(bool forward, const std::vector<journal_entry>& entries, int version) {
  const std::string header = std::string(kHeaders[version - 1]) + '\0';
  std::string body = std::string(forward ? "forward" : "back") + '\0';
  if (version >= 2) body += std::to_string(entries.size()) + '\0';
  for (const journal_entry& e : entries)
    for (const std::string& field : {e.temporary, e.name, e.backup, id_text(e.new_file, version),
                                     id_text(e.old_file, version)})
      body += field + '\0';
  if (version == 1) return header + body;
  std::string text = header;
  if (version >= 3) {
    // The length counts its own digits.
    const size_t fixed = header.size() + body.size() + 16 + 1;
    std::string length = std::to_string(fixed + 2);
    while (fixed + length.size() + 1 != std::stoul(length))
      length = std::to_string(fixed + length.size() + 1);
    text += length + '\0';
  }
  text += body;
  return text + checksum_text(text.data(), text.size()) + '\0';
}

// Whether the entries of a whole list name only hidden files of their
// directory and the names they take, each file once and never a lock, and
// record two files apart: a list of the first version, read whole before
// it is judged (later versions judge each field as it is read,
// list_fields::names_as_written).
bool entries_valid(const std::vector<journal_entry>& entries) {
  std::vector<std::string> names;
  for (const journal_entry& e : entries) {
    if (!is_plain_name(e.name) || !is_hidden_name_of(e.temporary, e.name) ||
        (!e.backup.empty() && !is_hidden_name_of(e.backup, e.name)) || !e.new_file.present ||
        e.backup.empty() == e.old_file.present || recorded_alike(e.new_file, e.old_file))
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
// checksum) and a NUL.
bool ends_as_a_list(const std::string& bytes) {
  if (bytes.size() < 18 || bytes.back() != '\0' || bytes[bytes.size() - 18] != '\0') return false;
  return is_hex(bytes.substr(bytes.size() - 17, 16));
}

enum class list_read { whole, cut, damaged, foreign };

// The kinds of a list's fields after its header.
enum class field {
  length,
  direction,
  count,
  temporary,
  name,
  backup,
  new_file,
  old_file,
  checksum
};

// The fields of a list of version 2 on, as a reader takes them one after
// another.  A field is whole when a NUL ends it within the list's bytes;
// each is checked as a whole field of its kind, and what it names against
// the fields before it.  Where the bytes end inside a field, before the
// list's length, what is there must be the start of a field of its kind
// after sound fields: the list is cut short; else it is damaged.
struct list_fields {
  const std::string& bytes;
  int version;
  size_t pos;                            // where the next field begins
  size_t limit = std::string::npos;      // the end of the list's length, where it has one
  list_read stop = list_read::damaged;   // why the last take failed
  std::string text;                      // the field taken
  const journal_entry* entry = nullptr;  // the file whose fields are taken
  std::string sum;                       // the checksum due, once the files are read
  // Whether every field so far names what a list of this program's does
  // (what entries_valid asks of a whole list's files): a whole list that
  // does not is foreign, one cut short is damaged.
  bool sound = true;
  std::vector<std::string> seen;  // the names of files taken so far

  // The fields of `bytes` from `pos`, of a list of version `version`.
  list_fields(const std::string& list_bytes, int list_version, size_t from)
      : bytes(list_bytes), version(list_version), pos(from) {}
  // Takes the next field of kind `kind` into `text`.  False, with `stop`
  // cut or damaged, when there is no whole field of that kind.
  bool take(field kind);
  bool names_as_written(field kind);
  bool starts(field kind, const std::string& start) const;
};

// Whether the whole field `text` is of kind `kind` as a list of version
// `version` writes one, what it names aside (names_as_written).
bool whole_field(field kind, const std::string& text, int version) {
  uint64_t number = 0;
  file_id id;
  switch (kind) {
    case field::length:
      return read_unsigned(text, kLockBytesLimit, &number);
    case field::direction:
      return text == "forward" || text == "back";
    case field::count:
      return read_unsigned(text, kMostEntries, &number);
    case field::temporary:
    case field::name:
    case field::backup:
      return true;
    case field::new_file:
    case field::old_file:
      return read_id(text, version, &id);
    case field::checksum:
      return text.size() == 16 && is_hex(text);
  }
  return false;
}

// Whether the field just taken (`text`, of kind `kind`) names what a list
// of this program's does, given the fields of its file before it.
bool list_fields::names_as_written(field kind) {
  switch (kind) {
    case field::temporary:
    case field::name:
    case field::backup:
      if (std::find(seen.begin(), seen.end(), text) != seen.end()) return false;
      if (!text.empty()) seen.push_back(text);
      return kind == field::temporary ? is_temporary(text)
             : kind == field::name    ? is_name_of(text, entry->temporary)
                                      : is_backup_of(text, entry->temporary, entry->name);
    case field::new_file:
      return text != "0";
    case field::old_file: {
      file_id old_file;
      read_id(text, version, &old_file);
      return old_file.present != entry->backup.empty() &&
             !recorded_alike(entry->new_file, old_file);
    }
    default:
      return true;
  }
}

// Whether `start` can still become a field of kind `kind` after the fields
// taken so far.
bool list_fields::starts(field kind, const std::string& start) const {
  uint64_t number = 0;
  switch (kind) {
    case field::length:
      return start.empty() || read_unsigned(start, kLockBytesLimit, &number);
    case field::direction:
      return std::string("forward").compare(0, start.size(), start) == 0 ||
             std::string("back").compare(0, start.size(), start) == 0;
    case field::count:
      return start.empty() || read_unsigned(start, kMostEntries, &number);
    case field::temporary:
      return starts_temporary(start);
    case field::name:
      return starts_name_of(start, entry->temporary);
    case field::backup:
      return starts_backup_of(start, entry->name);
    case field::new_file:
      return start != "0" && starts_id(start, version);
    case field::old_file:
      if (entry->backup.empty()) return start.empty() || start == "0";
      return start != "0" && starts_id(start, version);
    case field::checksum:
      return sum.compare(0, start.size(), start) == 0;
  }
  return false;
}

bool list_fields::take(field kind) {
  const size_t end = std::min(limit, bytes.size());
  const size_t nul = bytes.find('\0', pos);
  if (nul == std::string::npos || nul >= end) {
    // No whole field: cut short only where the bytes end before the list,
    // inside the start of a sound one, and not as a whole list ends (but
    // after a name, which may be 16 hexadecimal digits).
    const bool bytes_end = nul == std::string::npos && bytes.size() < limit;
    stop = bytes_end && sound && starts(kind, bytes.substr(pos)) &&
                   (kind == field::backup || !ends_as_a_list(bytes))
               ? list_read::cut
               : list_read::damaged;
    return false;
  }
  text.assign(bytes, pos, nul - pos);
  pos = nul + 1;
  stop = list_read::damaged;
  if (!whole_field(kind, text, version)) return false;
  if (!names_as_written(kind)) sound = false;
  return true;
}

// ---- one reader a version ----

// Reads a list of version 1, the whole of `bytes` after its header (which
// ends at `pos`): fields to the end of the file, five a file, no count or
// checksum.  The names of the files whose temporary and name are whole go
// to *names, also those of a list that turns out damaged.
list_read read_v1(const std::string& bytes, size_t pos, journal* list, size_t* end,
                  std::vector<std::string>* names) {
  list->version = 1;
  std::vector<std::string> fields;  // the direction, then five a file
  const size_t most = 1 + 5 * kMostEntries;
  for (size_t nul; fields.size() <= most && (nul = bytes.find('\0', pos)) != std::string::npos;
       pos = nul + 1)
    fields.push_back(bytes.substr(pos, nul - pos));
  const std::string rest = bytes.substr(pos);  // what no NUL ends, or more files
  if (fields.empty()) {
    const bool starts = std::string("forward").compare(0, rest.size(), rest) == 0 ||
                        std::string("back").compare(0, rest.size(), rest) == 0;
    return starts ? list_read::cut : list_read::damaged;
  }
  for (size_t i = 1; i + 1 < fields.size(); i += 5)
    if (is_name_of(fields[i + 1], fields[i])) names->push_back(fields[i + 1]);
  const size_t count = (fields.size() - 1) / 5;
  if ((fields[0] != "forward" && fields[0] != "back") || !rest.empty() ||
      (fields.size() - 1) % 5 != 0)
    return list_read::damaged;
  list->forward = fields[0] == "forward";
  list->entries.assign(count, journal_entry());
  for (size_t k = 0; k < count; ++k) {
    journal_entry& e = list->entries[k];
    const std::string* file = &fields[1 + 5 * k];
    e.temporary = file[0];
    e.name = file[1];
    e.backup = file[2];
    if (!read_id(file[3], 1, &e.new_file) || !read_id(file[4], 1, &e.old_file))
      return list_read::damaged;
  }
  *end = bytes.size();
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
  if (!fields->take(field::count)) return fields->stop;
  list->entries.assign(std::stoul(fields->text), journal_entry());
  for (journal_entry& e : list->entries) {
    fields->entry = &e;
    const std::pair<field, std::string*> texts[] = {
        {field::temporary, &e.temporary}, {field::name, &e.name}, {field::backup, &e.backup}};
    for (const auto& text : texts) {
      if (!fields->take(text.first)) return fields->stop;
      *text.second = fields->text;
    }
    // A name read whole, after the temporary that a list gives it.
    if (is_name_of(e.name, e.temporary)) names->push_back(e.name);
    for (const auto& id : {std::make_pair(field::new_file, &e.new_file),
                           std::make_pair(field::old_file, &e.old_file)}) {
      if (!fields->take(id.first)) return fields->stop;
      read_id(fields->text, fields->version, id.second);
    }
  }
  fields->sum = checksum_text(fields->bytes.data() + at, fields->pos - at);
  if (!fields->take(field::checksum)) return fields->stop;
  if (fields->text != fields->sum) return list_read::damaged;
  return list_read::whole;
}

// A list of version 2, from byte `at` of `bytes`, its header ending at
// `pos`: the body alone, its files as "INODE:SIZE".
list_read read_v2(const std::string& bytes, size_t at, size_t pos, journal* list, size_t* end,
                  std::vector<std::string>* names) {
  list->version = 2;
  list_fields fields{bytes, 2, pos};
  const list_read read = read_body(&fields, at, list, names);
  if (read != list_read::whole) return read;
  *end = fields.pos;
  return fields.sound ? list_read::whole : list_read::foreign;
}

// A list of version 3 or 4 (`version`), from byte `at` of `bytes`, its
// header ending at `pos`: the list's length in bytes, then the body, which
// ends exactly there; files as "INODE:SIZE:SECONDS.NANOSECONDS", to which
// version 4 adds the fingerprint where it was recorded.
list_read read_with_length(const std::string& bytes, size_t at, size_t pos, int version,
                           journal* list, size_t* end, std::vector<std::string>* names) {
  list->version = version;
  list_fields fields{bytes, version, pos};
  if (!fields.take(field::length)) return fields.stop;
  const size_t length = std::stoul(fields.text);
  if (length < fields.pos - at) return list_read::damaged;
  fields.limit = at + length;
  const list_read read = read_body(&fields, at, list, names);
  if (read != list_read::whole) return read;
  if (fields.pos != fields.limit) return list_read::damaged;
  *end = fields.pos;
  return fields.sound ? list_read::whole : list_read::foreign;
}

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
  if (version == 1) return read_v1(bytes, nul + 1, list, end, names);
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
