// The output step's files: what identifies a file, the steps on files and
// their test hooks, the temporaries a signal removes, hidden names, and the
// failure an output reports (see core/outfile_files.h).
#include "core/outfile_files.h"

#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/files.h"
#include "core/iface.h"

namespace outfile_internal {

// ---- what identifies a file ----

file_id id_of(const struct stat& st) {
  file_id id;
  id.present = true;
  id.inode = st.st_ino;
  id.size = st.st_size;
  id.mtime = st.st_mtim;
  return id;
}

bool same_file(const file_id& recorded, const file_id& now, bool inodes_last) {
  if (!recorded.present || !now.present) return recorded.present == now.present;
  // The bytes decide where both are known: a file system that dates to the
  // second gives two files written in one second one time, and some date a
  // file anew when they rename it.
  if (recorded.printed && now.printed)
    return recorded.size == now.size && recorded.print == now.print;
  const bool timed = recorded.mtime.tv_sec != -1;
  if ((inodes_last || !timed) && recorded.inode != now.inode) return false;
  if (recorded.size >= 0 && recorded.size != now.size) return false;
  return !timed ||
         (recorded.mtime.tv_sec == now.mtime.tv_sec && recorded.mtime.tv_nsec == now.mtime.tv_nsec);
}

bool inodes_last(const std::string& dir) {
  struct statfs fs;
  if (::statfs(dir.c_str(), &fs) != 0) return true;
  // FAT, exFAT, FUSE (exfat-fuse, and bindfs without use_ino) and SMB
  // shares mounted without server inode numbers number a file anew each
  // time it is looked up after a remount.
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x4d44ul:      // FAT
    case 0x2011bab0ul:  // exFAT
    case 0x65735546ul:  // FUSE
    case 0xff534d42ul:  // CIFS
    case 0xfe534d42ul:  // SMB2
    case 0x517bul:      // SMB
      return false;
    default:
      return true;
  }
}

int look(const std::string& path, file_id* id) {
  *id = file_id();
  struct stat st;
  if (lstat_step(path, &st) != 0) return errno;
  *id = id_of(st);
  return 0;
}

// ---- the steps on files, and their test hooks ----

namespace {

// Test hooks of failures (OSTRAND_TEST_FAIL_RENAMES and the others that
// core/outfile.h lists) set to numbers separated by commas ("2,3"): the
// calls of those numbers fail with EIO, counted from the first since the
// variable was last unset or set to other numbers.  Unset, nothing fails.
struct injected_failures {
  int count = 0;
  std::string numbers;  // the variable's value when counting began
};

bool injected_failure(const char* variable, injected_failures* seen) {
  const char* numbers = std::getenv(variable);
  if (numbers == nullptr || seen->numbers != numbers) {
    seen->count = 0;
    seen->numbers = numbers != nullptr ? numbers : "";
  }
  if (numbers == nullptr) return false;
  ++seen->count;
  for (const char* p = numbers; *p != '\0';) {
    char* end = nullptr;
    const long n = std::strtol(p, &end, 10);
    if (end == p) break;
    if (n == seen->count) {
      errno = EIO;
      return true;
    }
    p = *end == ',' ? end + 1 : end;
  }
  return false;
}

}  // namespace

int lstat_step(const std::string& path, struct stat* st) {
  static injected_failures looks;
  if (injected_failure("OSTRAND_TEST_FAIL_LSTATS", &looks)) return -1;
  return ::lstat(path.c_str(), st);
}

int unlink_step(const std::string& path) {
  static injected_failures unlinks;
  if (injected_failure("OSTRAND_TEST_FAIL_UNLINKS", &unlinks)) return -1;
  return ::unlink(path.c_str());
}

int rename_noreplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) errno = ENOTSUP;
  return -1;
}

int rename_step(const std::string& from, const std::string& to, bool noreplace) {
  static injected_failures renames;
  if (injected_failure("OSTRAND_TEST_FAIL_RENAMES", &renames)) return -1;
  if (!noreplace) return ::rename(from.c_str(), to.c_str());
  if (rename_noreplace(from, to) == 0) return 0;
  if (errno != ENOTSUP) return -1;
  return ::rename(from.c_str(), to.c_str());
}

int link_step(const std::string& from, const std::string& to) {
  static injected_failures links;
  if (injected_failure("OSTRAND_TEST_FAIL_LINKS", &links)) {
    errno = EPERM;
    return -1;
  }
  return ::link(from.c_str(), to.c_str());
}

// With the variable `variable` (OSTRAND_TEST_HOLD_RENAMES,
// OSTRAND_TEST_HOLD_TEMPORARY, OSTRAND_TEST_HOLD_LOCK_OPEN) naming a file,
// a run that reaches the hook's place creates that file and waits until it
// is removed (at most two minutes), so that a test can signal or kill it
// there, or start a second run meanwhile.  Unset, nothing happens.
void hold_for_test(const char* variable) {
  const char* marker = std::getenv(variable);
  if (marker == nullptr || marker[0] == '\0') return;
  const int descriptor = ::open(marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (descriptor < 0) return;
  ::close(descriptor);
  const struct timespec pause = {0, 10 * 1000 * 1000};
  struct stat st;
  for (int waited = 0; waited < 12000 && ::stat(marker, &st) == 0; ++waited)
    ::nanosleep(&pause, nullptr);
}

// CAP_FOWNER is bit 3 of the effective capabilities (root without the
// status file).
bool may_override_sticky() {
  FILE* status = std::fopen("/proc/self/status", "re");
  if (status == nullptr) return ::geteuid() == 0;
  char line[256];
  unsigned long long capabilities = 0;
  bool found = false;
  while (!found && std::fgets(line, sizeof line, status) != nullptr)
    found = std::sscanf(line, "CapEff: %llx", &capabilities) == 1;
  std::fclose(status);
  if (!found) return ::geteuid() == 0;
  return (capabilities >> 3) & 1;
}

// ---- temporaries removed when a signal ends the run ----

namespace {

// Fixed slots, so that the handler reads only memory that never moves.  A
// temporary that finds no free slot is still written and renamed; only its
// removal on a signal is lost.
constexpr int kSignalSlots = 32;
char signal_paths[kSignalSlots][PATH_MAX];
volatile sig_atomic_t signal_used[kSignalSlots];

extern "C" void remove_temporaries_and_die(int signal_number) {
  for (int i = 0; i < kSignalSlots; ++i)
    if (signal_used[i]) ::unlink(signal_paths[i]);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

}  // namespace

// Installs the handler for the signals that end a run, where the program
// has not chosen its own.  A file size limit (ulimit -f) would end the run
// with SIGXFSZ at the write that passes it, leaving its temporaries: the
// signal is ignored instead, so that the write fails with EFBIG and the
// writer reports the failure like any other.
void install_signal_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction file_size;
  if (::sigaction(SIGXFSZ, nullptr, &file_size) == 0 && file_size.sa_handler == SIG_DFL)
    ::signal(SIGXFSZ, SIG_IGN);
  // SIGPIPE too: a FIFO output (or the standard output) whose reader has
  // gone ends the run at its next write.
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    struct sigaction old;
    if (::sigaction(signal_number, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = remove_temporaries_and_die;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
  }
}

void note_temporary(const std::string& path) {
  install_signal_handlers();
  if (path.size() >= PATH_MAX) return;
  for (int i = 0; i < kSignalSlots; ++i) {
    if (signal_used[i]) continue;
    std::memcpy(signal_paths[i], path.c_str(), path.size() + 1);
    signal_used[i] = 1;
    return;
  }
}

void forget_temporary(const std::string& path) {
  for (int i = 0; i < kSignalSlots; ++i)
    if (signal_used[i] && path == signal_paths[i]) signal_used[i] = 0;
}

void remove_temporary(const std::string& path) {
  ::unlink(path.c_str());
  forget_temporary(path);
}

void discard_failed_temporary(const std::string& temporary, const std::string& path,
                              const file_id* finished) {
  int error = 0;
  if (finished != nullptr) {
    struct stat st;
    error = lstat_step(temporary, &st) == 0 ? 0 : errno;
    if (error == 0 && !same_file(*finished, id_of(st), inodes_last(directory_of(temporary))))
      return;
  }
  if (error == 0) error = unlink_step(temporary) == 0 ? 0 : errno;
  if (error == 0 || error == ENOENT) {
    forget_temporary(temporary);
    return;
  }
  iNote(finished != nullptr
            ? "Warning: the new %s is left as %s, which can not be removed: %s"
            : "Warning: the unfinished %s is left as %s, which can not be removed: %s",
        shown_path(path).c_str(), shown_path(temporary).c_str(), std::strerror(error));
}

// ---- names and paths ----

// A name too long for its hidden names (more than NAME_MAX - 8 bytes) is
// cut short there, so that every name the system may hold can be written.
std::string hidden_prefix(const std::string& name) {
  constexpr size_t kLongest = NAME_MAX - 8;
  return "." + name.substr(0, std::min(name.size(), kLongest)) + ".";
}

std::string random_letters() {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static unsigned long long state = 0;
  // Seeded from the system's random source (else the clock and the process),
  // so that another user can not foresee the names.
  if (state == 0 && ::getrandom(&state, sizeof state, GRND_NONBLOCK) != sizeof state) {
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    state = (static_cast<unsigned long long>(now.tv_nsec) << 20) ^
            static_cast<unsigned long long>(::getpid()) ^
            static_cast<unsigned long long>(now.tv_sec);
  }
  std::string letters;
  for (int i = 0; i < 6; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    letters += kLetters[(state >> 33) % (sizeof kLetters - 1)];
  }
  return letters;
}

std::string in_directory(const std::string& dir, const std::string& name) {
  return (dir == "/" ? std::string() : dir) + "/" + name;
}

std::string directory_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string shown_path(const std::string& path) {
  const std::string start(startup_dir.path, strnlen(startup_dir.path, sizeof startup_dir.path));
  if (!start.empty() && start != "/" && path.compare(0, start.size(), start) == 0 &&
      path.size() > start.size() + 1 && path[start.size()] == '/')
    return path.substr(start.size() + 1);
  return path;
}

std::string user_name(uid_t uid) {
  std::vector<char> buffer(16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
    return found->pw_name;
  return "user " + std::to_string(uid);
}

std::string file_and_owner(const struct stat& st) {
  const std::string kind = S_ISREG(st.st_mode)    ? "a file"
                           : S_ISLNK(st.st_mode)  ? "a symbolic link"
                           : S_ISDIR(st.st_mode)  ? "a folder"
                           : S_ISFIFO(st.st_mode) ? "a FIFO"
                           : S_ISSOCK(st.st_mode) ? "a socket"
                                                  : "a device";
  return kind + " of " + user_name(st.st_uid) + "'s";
}

// ---- the failure an output reports ----

output_failure failure;

void keep_failed_path(const std::string& path, int error) {
  if (failure.error != 0 || error == 0 || path.empty()) return;
  failure.path = path;
  failure.error = error;
}

}  // namespace outfile_internal
