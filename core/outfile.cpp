// Output files: a temporary beside the name, renamed over it when complete.
#include "core/outfile.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/iface.h"
#include "core/outfile_commit.h"
#include "core/outfile_files.h"
#include "core/outfile_lock.h"
#include "core/outfile_steps.h"

using namespace outfile_internal;

namespace {

// ---- groups ----

int group_depth = 0;
bool group_failed = false;  // an inner group ended without keeping
std::vector<pending_file> pending;

// ---- names ----

// `name` made absolute against the current directory (kept as given when
// that cannot be read).
std::string absolute_path(const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  std::vector<char> cwd(4096);
  if (::getcwd(cwd.data(), cwd.size()) == nullptr) return name;
  std::string path = cwd.data();
  if (path.empty() || path.back() != '/') path += '/';
  return path + name;
}

// Whether the file `path`, of owner `owner`, is another user's in a
// directory with the sticky bit that every user may write (/tmp), and not
// the directory owner's: the rule by which the system protects links and
// FIFOs there.  This run follows no such link (it would replace a file that
// user chose, anywhere this user may write) and writes into no such FIFO
// (it would hang until that user reads, and hand over what it writes).
bool planted_in_shared_directory(const std::string& path, uid_t owner) {
  struct stat dir;
  if (owner == ::geteuid() || ::stat(directory_of(path).c_str(), &dir) != 0) return false;
  return (dir.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH) && dir.st_uid != owner;
}

// The file an absolute name finally designates: symbolic links followed
// (a relative link text counts from the link's directory), at most 40 of
// them; the name itself when it is no link or the chain is broken.  A link
// planted_in_shared_directory stops the walk: *refused is then its path.
std::string link_target(std::string path, std::string* refused) {
  refused->clear();
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    if (planted_in_shared_directory(path, st.st_uid)) {
      *refused = path;
      return path;
    }
    std::vector<char> text(PATH_MAX + 1);
    const ssize_t n = ::readlink(path.c_str(), text.data(), PATH_MAX);
    if (n <= 0) return path;
    const std::string target(text.data(), static_cast<size_t>(n));
    const std::string next = target[0] == '/' ? target : directory_of(path) + "/" + target;
    // A link of the system's own (/dev/stdout, /proc/self/fd/1) that reaches
    // a pipe or socket names no path ("pipe:[1234]"): the link is the file.
    struct stat reached, named;
    if (::lstat(next.c_str(), &named) != 0 && ::stat(path.c_str(), &reached) == 0) return path;
    path = next;
  }
  return path;
}

// Permission bits of a new output: those of the file it replaces, else
// what a created file gets under the current mask.
mode_t output_permissions(const struct stat* replaced) {
  if (replaced != nullptr) return replaced->st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

std::string field_string(const char* field, size_t width) {
  return std::string(field, strnlen(field, width));
}

// True when the sticky bit of the directory of `target`, an existing file
// whose status is `st`, keeps this user from renaming over it: the file
// and the directory are another's.
bool sticky_keeps(const std::string& target, const struct stat& st) {
  struct stat dir;
  if (::stat(directory_of(target).c_str(), &dir) != 0 || !(dir.st_mode & S_ISVTX)) return false;
  const uid_t user = ::geteuid();
  return st.st_uid != user && dir.st_uid != user && !may_override_sticky();
}

// ---- the stream of an output, and the failures it records ----

// An output's stream is a stdio stream over its descriptor whose reads,
// writes, seeks and close go through the functions below, which record the
// errno of the first that fails in the OUT_FILE: a writer only sees that a
// write failed (a short fwrite, a library's own message), while the user
// is told which file and why.  The stream's cookie is the OUT_FILE, which
// neither moves nor goes while its stream is open.

// "  NAME: reason", NAME as the user would give it.
void report_line(const std::string& path, int error) {
  iError("  %s: %s", shown_path(path).c_str(), std::strerror(error));
}

void note_failure(OUT_FILE* f, int error) {
  if (f->error == 0) f->error = error != 0 ? error : EIO;
}

// Keeps the failure of file `f` for out_file_report_write_failure, when
// none is kept yet.
void keep_failure(const OUT_FILE* f) {
  if (f->error != 0) keep_failed_path(f->path, f->error);
}

ssize_t stream_read(void* cookie, char* buffer, size_t size) {
  OUT_FILE* f = static_cast<OUT_FILE*>(cookie);
  ssize_t n;
  do n = ::read(f->descriptor, buffer, size);
  while (n < 0 && errno == EINTR);
  if (n < 0) note_failure(f, errno);
  return n;
}

// Writes all of `buffer`; a short count marks the stream's error.
ssize_t stream_write(void* cookie, const char* buffer, size_t size) {
  return static_cast<ssize_t>(out_file_write(static_cast<OUT_FILE*>(cookie), buffer, size));
}

// Takes the fingerprint of the `size` bytes at offset `at` of the file `f`
// that a write is about to replace out of f->print: those written before
// (a writer that goes back to fill in a header).  False when they can not
// be read: the file then has no fingerprint.
bool unprint_overwritten(OUT_FILE* f, uint64_t at, size_t size) {
  std::vector<unsigned char> old(std::min<uint64_t>(size, f->print_end - at));
  for (size_t done = 0; done < old.size();) {
    const ssize_t n =
        ::pread(f->descriptor, old.data() + done, old.size() - done, static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  f->print = print_minus(f->print, print_of_bytes(old.data(), old.size(), at));
  return true;
}

int stream_seek(void* cookie, off64_t* offset, int whence) {
  OUT_FILE* f = static_cast<OUT_FILE*>(cookie);
  const off64_t at = ::lseek64(f->descriptor, *offset, whence);
  if (at < 0) {
    note_failure(f, errno);
    return -1;
  }
  *offset = at;
  return 0;
}

int stream_close(void* cookie) {
  OUT_FILE* f = static_cast<OUT_FILE*>(cookie);
  const int closed = ::close(f->descriptor);
  if (closed != 0) note_failure(f, errno);
  f->descriptor = -1;
  return closed == 0 ? 0 : -1;
}

// Opens f->stream over `descriptor` with the fopen mode `mode`; the
// descriptor is closed when no stream can be made.  False, errno set.
bool open_stream(OUT_FILE* f, int descriptor, const char* mode) {
  cookie_io_functions_t functions;
  functions.read = stream_read;
  functions.write = stream_write;
  functions.seek = stream_seek;
  functions.close = stream_close;
  f->descriptor = descriptor;
  f->error = 0;
  f->stream = ::fopencookie(f, mode, functions);
  if (f->stream != nullptr) return true;
  const int error = errno;
  ::close(descriptor);
  f->descriptor = -1;
  errno = error;
  return false;
}

// open(2) flags of an fopen mode "w..." ("w+" reads too).
int write_flags(const char* mode) {
  return (std::strchr(mode, '+') != nullptr ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC | O_CLOEXEC;
}

// Creates the temporary of the output `target` beside it (its hidden name
// and six letters or digits) with the mode `mode` as far as the mask lets
// it, as a file the writer made itself would be, registered for removal by
// a signal, into *temporary.  → its descriptor, or -1 with errno set.
int make_temporary(const std::string& target, mode_t mode, std::string* temporary) {
  const size_t slash = target.rfind('/');
  const std::string prefix = target.substr(0, slash + 1) + hidden_prefix(target.substr(slash + 1));
  // Signals are held from the temporary's creation to its registration,
  // so that one that ends the run always finds it registered.
  sigset_t all, outside;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &outside);
  int descriptor = -1;
  std::string name;
  for (int tries = 0; descriptor < 0 && tries < 100; ++tries) {
    name = prefix + random_letters();
    // The output "ostrand.lock" could draw the name of a user's lock
    // (".ostrand.lock.123456"), which no list may name: drawn again.
    if (out_file_is_lock_name(name.c_str() + slash + 1)) continue;
    descriptor = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (descriptor < 0 && errno != EEXIST) break;
  }
  const int error = errno;
  if (descriptor >= 0) {
    hold_for_test("OSTRAND_TEST_HOLD_TEMPORARY");
    note_temporary(name);
    *temporary = name;
  }
  ::sigprocmask(SIG_SETMASK, &outside, nullptr);
  errno = error;
  return descriptor;
}

// Refuses, with its message, the output `name` whose file is `target`: the
// name of its folder's lock file, which is the lock's own (errno EINVAL),
// or, when `inputs`, a regular file that this run has read (errno EEXIST).
bool name_refused(const char* name, const std::string& target, bool inputs) {
  if (out_file_is_lock_name(target.substr(target.rfind('/') + 1).c_str())) {
    iError("The output file \"%s\" has the name of the folder's lock file.", name);
    errno = EINVAL;
    return true;
  }
  struct stat st;
  if (inputs && ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      file_is_input(st.st_dev, st.st_ino)) {
    iError("The output file \"%s\" is one of the input files.", name);
    errno = EEXIST;
    return true;
  }
  return false;
}

}  // namespace

OUT_FILE::~OUT_FILE() {
  if (stream != nullptr) out_file_discard(this);
}

namespace {

// A failed open of the output `path`: its path and reason kept for
// out_file_report_failure.  False, errno set.
bool open_failed(OUT_FILE* f, const std::string& path, int error) {
  f->path = path;
  f->error = error;
  errno = error;
  return false;
}

// Opens the temporary of the output `target`, which replaces the file of
// status `replaced` (null: none), into *f with the fopen mode `mode`.  False
// as out_file_open fails.
bool open_temporary(OUT_FILE* f, const std::string& target, const struct stat* replaced,
                    const char* mode) {
  std::string temporary;
  const mode_t permissions = output_permissions(replaced);
  const int descriptor = make_temporary(target, permissions, &temporary);
  if (descriptor < 0) {
    // The directory refused the file (it is not there, may not be written or
    // searched, is full); only a name too long is the file's own.
    const int error = errno;
    return open_failed(f, error != ENAMETOOLONG ? directory_of(target) : target, error);
  }
  if (const int error = set_created_mode(descriptor, temporary, permissions)) {
    ::close(descriptor);
    remove_temporary(temporary);
    return open_failed(f, target, error);
  }
  // The stream's mode writes what the temporary was opened for (reading and
  // writing).
  if (!open_stream(f, descriptor, mode)) {
    const int error = errno;
    remove_temporary(temporary);
    return open_failed(f, target, error);
  }
  f->path = target;
  f->temporary = temporary;
  // A file of a group, where the list of renames can not know it by its
  // inode number, is known by the fingerprint of its bytes.
  f->printing = group_depth > 0 && !inodes_last(directory_of(target));
  f->print = f->print_end = 0;
  return true;
}

}  // namespace

bool out_file_open(OUT_FILE* f, const char* name, const char* mode, int options) {
  if (f->stream != nullptr) out_file_discard(f);
  f->path.clear();
  f->temporary.clear();
  f->published = false;
  f->error = 0;
  f->printing = false;
  if (name == nullptr || mode == nullptr) return false;
  install_signal_handlers();
  // The length rule and message of every open.
  if (std::strlen(name) > MAX_OPEN_PATH) return file_fopen(name, mode) != nullptr;
  std::string native = name;
  for (char& c : native)
    if (c == '\\') c = '/';
  std::string refused_link;
  const std::string target = link_target(absolute_path(native), &refused_link);
  // From here a failure keeps the file's path and reason.
  if (!refused_link.empty()) return open_failed(f, target, EACCES);
  if (name_refused(name, target, !(options & OUT_FILE_MAY_REPLACE_INPUT))) {
    failure.told = true;
    return false;
  }
  struct stat st;
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return open_failed(f, target, EISDIR);
  if (exists && S_ISFIFO(st.st_mode) && planted_in_shared_directory(target, st.st_uid))
    return open_failed(f, target, EACCES);
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or FIFO: written in place, there is no file to replace.
    const int descriptor = ::open(target.c_str(), write_flags(mode), 0666);
    if (descriptor < 0 || !open_stream(f, descriptor, mode)) return open_failed(f, target, errno);
    f->path = target;
    return true;
  }
  // The rename would replace a file that the user may not write (its
  // directory being writable): refused as an open for writing is.  So is
  // one that the sticky bit of its directory keeps from being replaced.
  if (exists && ::access(target.c_str(), W_OK) != 0) return open_failed(f, target, errno);
  if (exists && sticky_keeps(target, st)) return open_failed(f, target, EPERM);
  // A folder whose sticky bit would keep the user from giving the file its
  // name says so before anything is made there.
  struct stat folder;
  if (::stat(directory_of(target).c_str(), &folder) == 0 &&
      !folder_takes_outputs(directory_of(target), folder)) {
    failure.told = true;
    f->path = target;
    return false;
  }
  return open_temporary(f, target, exists ? &st : nullptr, mode);
}

bool out_file_open_spec(OUT_FILE* f, const FILE_SPEC* spec, const char* mode, bool report) {
  const std::string name = field_string(spec->name, sizeof spec->name);
  const std::string dir = field_string(spec->dir.path, sizeof spec->dir.path);
  // A directory that cannot be entered is the reason the file failed.
  const auto no_directory = [f, &dir]() {
    const int error = errno != 0 ? errno : ENOENT;
    if (f->stream != nullptr) out_file_discard(f);
    f->temporary.clear();
    f->published = false;
    f->path = absolute_path(dir.empty() ? "." : dir);
    if (f->path.size() > 1 && f->path.back() == '/') f->path.pop_back();
    f->error = error;
    errno = error;
    return false;
  };
  errno = 0;
  if (report) {
    // An empty directory text means the current directory.
    if (!dir.empty() && !iSetDir(&spec->dir)) {
      no_directory();
      iError("iFileFopen -- Error changing to directory:%s", dir.c_str());
      return false;
    }
  } else if (!iSetDir(&spec->dir)) {
    return no_directory();
  }
  if (out_file_open(f, name.c_str(), mode)) return true;
  if (report) iError("Error opening file \"%s\"", name.c_str());
  return false;
}

bool out_file_finish(OUT_FILE* f) {
  if (f->stream == nullptr) return false;
  // Any failed write, seek, tell or read of the stream fails the file, also
  // one that its writer went on after (an ftell answered -1).
  bool ok = std::fflush(f->stream) == 0 && !std::ferror(f->stream) && f->error == 0;
  int error = ok ? 0 : errno;
  struct stat written;
  if (ok && ::fstat(f->descriptor, &written) != 0) {
    ok = false;
    error = errno;
  }
  if (std::fclose(f->stream) != 0 && ok) {
    ok = false;
    error = errno;
  }
  f->stream = nullptr;
  // The stream's own record names the cause of a failed write or close.
  if (!ok && f->error != 0) error = f->error;
  if (ok && !f->temporary.empty()) {
    pending_file file = {f->temporary, f->path, id_of(written)};
    // A fingerprint that followed every byte of the file.
    if (f->printing && static_cast<uint64_t>(written.st_size) == f->print_end) {
      file.id.printed = true;
      file.id.print = f->print;
    }
    if (group_depth > 0) {
      pending.push_back(file);
      return true;
    }
    if (commit_files({file})) {
      f->temporary.clear();
      f->published = true;
      return true;
    }
    // commit_files has removed the temporary (or named it in a warning).
    f->temporary.clear();
    ok = false;
    error = errno;
  }
  if (ok) return true;
  note_failure(f, error);
  keep_failure(f);
  if (!f->temporary.empty()) discard_failed_temporary(f->temporary, f->path, nullptr);
  f->temporary.clear();
  errno = error;  // for the writer's message
  return false;
}

void out_file_discard(OUT_FILE* f) {
  if (f->stream != nullptr) {
    keep_failure(f);  // a write that failed before the writer gave up
    std::fclose(f->stream);
  }
  f->stream = nullptr;
  if (!f->temporary.empty()) {
    bool finished = false;
    for (size_t i = 0; i < pending.size(); ++i) {
      if (pending[i].temporary != f->temporary) continue;
      discard_failed_temporary(pending[i].temporary, pending[i].path, &pending[i].id);
      pending.erase(pending.begin() + i--);
      finished = true;
    }
    if (!finished) discard_failed_temporary(f->temporary, f->path, nullptr);
  } else if (f->published) {
    struct stat st;
    if (::lstat(f->path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(f->path.c_str());
  }
  f->temporary.clear();
  f->published = false;
  f->path.clear();
}

size_t out_file_write(OUT_FILE* f, const void* bytes, size_t size) {
  const unsigned char* data = static_cast<const unsigned char*>(bytes);
  off_t at = 0;
  if (f->printing) {
    at = ::lseek(f->descriptor, 0, SEEK_CUR);
    f->printing = at >= 0 && (static_cast<uint64_t>(at) >= f->print_end ||
                              unprint_overwritten(f, static_cast<uint64_t>(at), size));
  }
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(f->descriptor, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : ENOSPC;
      note_failure(f, error);
      errno = error;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (f->printing) {
    const uint64_t from = static_cast<uint64_t>(at);
    f->print = print_plus(f->print, print_of_bytes(data, done, from));
    f->print_end = std::max(f->print_end, from + done);
  }
  return done;
}

void out_file_report_failure(const OUT_FILE* f) {
  if (f == nullptr || f->error == 0 || f->path.empty()) return;
  report_line(f->path, f->error);
}

void out_file_report_reason(const OUT_FILE* f, const char* reason) {
  if (f != nullptr && !f->path.empty()) iError("  %s: %s", shown_path(f->path).c_str(), reason);
}

void out_file_note_error(OUT_FILE* f, int error) {
  if (f != nullptr) note_failure(f, error);
}

void out_file_report_write_failure(void) {
  if (failure.error != 0) report_line(failure.path, failure.error);
  failure.path.clear();
  failure.error = 0;
}

std::string out_file_target(const char* name) {
  std::string native = name != nullptr ? name : "";
  for (char& c : native)
    if (c == '\\') c = '/';
  std::string refused_link;
  return link_target(absolute_path(native), &refused_link);
}

bool out_file_name_refused(const char* path, const char* shown) {
  return name_refused(shown, out_file_target(path), true);
}

void out_group_begin(void) {
  if (group_depth++ == 0) {
    failure = output_failure();
  }
}

bool out_group_end(bool keep) {
  if (group_depth == 0) return true;
  if (!keep) group_failed = true;
  if (--group_depth > 0) return true;
  keep = keep && !group_failed;
  group_failed = false;
  bool ok = true;
  int error = 0;
  if (keep) {
    ok = commit_files(pending);
    error = errno;
  } else {
    for (const pending_file& p : pending) discard_failed_temporary(p.temporary, p.path, &p.id);
  }
  pending.clear();
  if (!ok) errno = error;
  return ok;
}

bool out_file_failure_told(void) { return failure.told; }

bool out_file_check_lock(const char* name) {
  const std::string dir = directory_of(out_file_target(name));
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) return true;  // the save names the folder
  std::string path;
  int descriptor = -1;
  bool own = true;
  if (!lock_to_check(dir, st, &path, &descriptor, &own)) return false;
  if (descriptor < 0) return true;
  // Lists that the save would refuse or could not finish.
  const bool ok = lists_can_be_followed(path, descriptor, own);
  ::close(descriptor);
  return ok;
}
