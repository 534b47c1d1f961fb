/*
 * Test helpers for temporary folders, file reads and writes, folder making, shell commands and
 * runs of the built ostrandc program, plus builders for the renames-list and file-id texts the
 * program uses. Every folder make_temp_dir creates is recorded as an absolute path in one shared
 * list, read through temp_dirs_made() and removable with remove_tree. File writes report the path
 * and the system's reason and remove a half-written file. Each run of ostrandc goes through
 * run_command, from the given folder or from a fresh temporary one.
 */
#include "support/testutil.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testutil {

namespace {

// Held by a pointer: a static vector would be destroyed before the test
// main's last look at it.
std::vector<std::string>* made_dirs = new std::vector<std::string>;

}  // namespace

// The root comes from OSTRAND_TEST_TMP when it is set and not empty, else /tmp. The mkdir result
// is ignored, since the root usually exists already. The caller gets the path as mkdtemp wrote it,
// which is relative when the root is relative, while the list records it absolute.
std::string make_temp_dir(const std::string& tag) {
  const char* base = std::getenv("OSTRAND_TEST_TMP");
  std::string root = (base && *base) ? base : "/tmp";
  ::mkdir(root.c_str(), 0777);
  std::string pattern = root + "/" + tag + "-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
  // Recorded as an absolute path: the test may change directory before the
  // folder is removed.
  std::string made = buf.data();
  // When getcwd fails, the relative path is recorded as it is.
  if (made[0] != '/') {
    char here[4096];
    if (::getcwd(here, sizeof here)) made = std::string(here) + "/" + made;
  }
  made_dirs->push_back(made);
  return std::string(buf.data());
}

const std::vector<std::string>& temp_dirs_made() { return *made_dirs; }

// A missing path counts as removed. lstat means a symbolic link is unlinked, not followed. error
// must point to a string, since it is written without a check.
bool remove_tree(const std::string& path, std::string* error) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    // A test may leave a folder read-only (to make a save fail): its owner
    // may give it back the rights to list and empty it.
    if ((st.st_mode & S_IRWXU) != S_IRWXU) ::chmod(path.c_str(), st.st_mode | S_IRWXU);
    bool ok = true;
    // The &= keeps removing the remaining entries after a failure, so error ends with the last
    // failure's text.
    for (const std::string& name : listing(path)) ok &= remove_tree(path + "/" + name, error);
    if (!ok) return false;
    if (::rmdir(path.c_str()) != 0 && errno != ENOENT) {
      *error = path + ": " + std::strerror(errno);
      return false;
    }
    return true;
  }
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string();
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<uint8_t> read_bytes(const std::string& path) {
  std::string s = read_file(path);
  return std::vector<uint8_t>(s.begin(), s.end());
}

bool make_folders(const std::string& path, std::string* error) {
  // The search starts at index 1 so a leading '/' does not give an empty prefix. Each prefix is
  // made in turn: "/a/b" checks or makes "/a", then "/a/b".
  size_t end = path.find('/', 1);
  for (;;) {
    const std::string part = path.substr(0, end);
    struct stat st;
    int failure = 0;
    if (::stat(part.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) failure = ENOTDIR;
    } else if (::mkdir(part.c_str(), 0777) != 0) {
      failure = errno;
      // Made by another process in the meantime: a folder all the same.
      if (failure == EEXIST && ::stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) failure = 0;
    }
    if (failure) {
      *error = "cannot make " + part + ": " + std::strerror(failure);
      return false;
    }
    if (end == std::string::npos) return true;
    end = path.find('/', end + 1);
  }
}

void need_folders(const std::string& path) {
  std::string error;
  if (!make_folders(path, &error)) throw std::runtime_error(error);
}

// An interrupted write is retried, and a write of zero bytes counts as ENOSPC. After a failure the
// file is unlinked only if open succeeded, so a failed open touches nothing. error is optional
// here.
bool put_file(const std::string& path, const void* data, size_t size, std::string* error) {
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  int failure = descriptor < 0 ? errno : 0;
  const char* at = static_cast<const char*>(data);
  for (size_t done = 0; failure == 0 && done < size;) {
    const ssize_t n = ::write(descriptor, at + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failure = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // A close can be the first to hear of a failed write (a network file
  // system, a full disc).
  if (descriptor >= 0 && ::close(descriptor) != 0 && failure == 0) failure = errno;
  if (failure == 0) return true;
  if (descriptor >= 0) ::unlink(path.c_str());
  if (error) *error = write_failure(path, failure);
  return false;
}

bool put_file(const std::string& path, const std::string& bytes, std::string* error) {
  return put_file(path, bytes.data(), bytes.size(), error);
}

std::string write_failure(const std::string& path, int reason) {
  return "cannot write " + path + ": " + std::strerror(reason);
}

void write_file(const std::string& path, const std::string& data) {
  std::string error;
  if (!put_file(path, data, &error)) throw std::runtime_error(error);
}

bool file_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool is_symlink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Answers the exit code, 128 plus the signal number when the command was killed, or -1 when popen
// or pclose fails. out receives the text read even when pclose fails.
int run_command(const std::string& cmd, std::string* out, bool merge_stderr) {
  std::string full = cmd + (merge_stderr ? " 2>&1" : "");
  FILE* p = ::popen(full.c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  int status = ::pclose(p);
  if (out) *out = text;
  if (status == -1) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool have_tool(const std::string& name) {
  // Relies on the shell's command -v, so a shell builtin or function also counts as present.
  return run_command("command -v " + shell_quote(name) + " >/dev/null 2>&1", nullptr) == 0;
}

std::string built_program(const std::string& name) {
  return std::string(OSTRAND_BINARY_DIR) + "/" + name;
}

// Each ' becomes '\'' (close the quotes, an escaped quote, reopen), so it's becomes 'it'\''s'.
std::string shell_quote(const std::string& word) {
  std::string q = "'";
  for (char c : word) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

// Version 1 is the header, then the direction and fields, each followed by NUL. Version 2 adds the
// entry count (fields / 5) and a checksum. Version 3 also puts the whole text's length after the
// header.
std::string renames_list(const char* direction, const std::vector<std::string>& fields,
                         int version) {
  std::string body = std::string(direction) + '\0';
  if (version >= 2) body += std::to_string(fields.size() / 5) + '\0';
  for (const std::string& field : fields) body += field + '\0';
  const std::string header = "ostrand renames " + std::to_string(version) + '\0';
  if (version < 2) return header + body;
  std::string text = header;
  if (version >= 3) {
    // The length counts its own digits, the checksum's 16 and two NULs.
    const size_t fixed = header.size() + body.size() + 17;
    // The length must count its own digits. For fixed = 95, trying 1 digit gives 97, which has 2
    // digits, so 2 digits give 98, and 98 has 2 digits. The + 1 is the NUL after the number.
    size_t digits = 1;
    while (std::to_string(fixed + digits + 1).size() != digits) ++digits;
    text += std::to_string(fixed + digits + 1) + '\0';
  }
  text += body;
  // FNV-1a, 64 bits, of every byte before it.
  uint64_t hash = 14695981039346656037ull;
  // The checksum covers the header, the length and the body, and is written as 16 lowercase hex
  // digits with a final NUL.
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  char sum[17];
  std::snprintf(sum, sizeof sum, "%016llx", static_cast<unsigned long long>(hash));
  return text + sum + '\0';
}

// Answers "0" when lstat fails, and describes a link itself rather than its target. The text is
// the inode, then ":size" from version 2, then ":seconds.nanoseconds" of the modification time
// (nine-digit fraction) from version 3.
std::string file_id_text(const std::string& path, int version) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return "0";
  std::string text = std::to_string(st.st_ino);
  if (version >= 2) text += ":" + std::to_string(st.st_size);
  if (version >= 3) {
    char time[48];
    std::snprintf(time, sizeof time, ":%lld.%09ld", static_cast<long long>(st.st_mtim.tv_sec),
                  static_cast<long>(st.st_mtim.tv_nsec));
    text += time;
  }
  return text;
}

// A folder that cannot be opened gives an empty list. "." and ".." are left out, and the names are
// sorted by byte value.
std::vector<std::string> listing(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
        names.push_back(e->d_name);
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The search resumes one past each match, so overlapping matches count: "aa" occurs twice in
// "aaa".
long occurrences(const std::string& text, const std::string& what) {
  long n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

namespace {

// args must start with a space, because it is joined straight after the program path. Unless
// stderr is merged, it goes to a file in a new temporary folder and is read back into err.
Ran run_ostrandc_text(const std::string& cwd, const std::string& args, Stderr stderr_to) {
  const std::string dir = cwd.empty() ? make_temp_dir("ostrandc") : cwd;
  std::string cmd =
      "cd " + shell_quote(dir) + " && " + shell_quote(built_program("ostrandc")) + args;
  Ran r;
  if (stderr_to == Stderr::Merged) {
    r.status = run_command(cmd, &r.out, true);
    return r;
  }
  const std::string err_file = make_temp_dir("ostrandc_err") + "/stderr.txt";
  r.status = run_command(cmd + " 2>" + shell_quote(err_file), &r.out);
  r.err = read_file(err_file);
  return r;
}

}  // namespace

// Each word is quoted, so spaces or quotes in it reach the program as a single argument.
Ran run_ostrandc(const std::vector<std::string>& words, const std::string& cwd, Stderr stderr_to) {
  std::string args;
  for (const std::string& w : words) args += " " + shell_quote(w);
  return run_ostrandc_text(cwd, args, stderr_to);
}

// args is passed unquoted, so the shell splits and expands it; stderr is merged into out.
int run_ostrandc_line(const std::string& cwd, const std::string& args, std::string* out) {
  Ran r = run_ostrandc_text(cwd, " " + args, Stderr::Merged);
  if (out) *out = r.out;
  return r.status;
}

}  // namespace testutil
