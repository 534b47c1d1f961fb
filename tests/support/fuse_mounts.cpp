// File systems that tests mount through FUSE (see fuse_mounts.h).
#include "support/fuse_mounts.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>

#include "support/testutil.h"

namespace testutil {

namespace {

// Whether an exFAT program runs whose command line holds `word`.
bool exfat_process_with(const std::string& word) {
  // Only entries whose name starts with a digit are process ids; a process matches when its
  // command line contains both `word` and "exfat".
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return false;
  bool found = false;
  while (const dirent* e = ::readdir(proc)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    std::string line = read_file(std::string("/proc/") + e->d_name + "/cmdline");
    // Arguments in cmdline are NUL-separated. With spaces in their place, the caller's "device "
    // matches a whole argument, so "/dev/loop3 " does not match "/dev/loop30".
    std::replace(line.begin(), line.end(), '\0', ' ');
    if (line.find(word) != std::string::npos && line.find("exfat") != std::string::npos) found = true;
  }
  ::closedir(proc);
  return found;
}

}  // namespace

bool fuse_mounted_at(const std::string& target) {
  struct statfs fs;
  struct stat here, parent;
  // The type check alone would also accept a folder inside some FUSE mount. Requiring a device
  // different from ".." means `target` itself must be the mount point.
  return ::statfs(target.c_str(), &fs) == 0 && fs.f_type == 0x65735546 &&
         ::stat(target.c_str(), &here) == 0 && ::stat((target + "/..").c_str(), &parent) == 0 &&
         here.st_dev != parent.st_dev;
}

BindfsMount::BindfsMount(const std::string& options, const std::string& source,
                         const std::string& target)
    : target_(target) {
  ::mkdir(target.c_str(), 0755);
  // The tool's output, stderr included, lands in why_, so on failure why_ carries bindfs's own
  // message.
  mounted_ =
      run_command("bindfs " + options + " " + shell_quote(source) + " " + shell_quote(target),
                  &why_, true) == 0;
  if (mounted_ && !fuse_mounted_at(target)) {
    mounted_ = false;
    why_ = "bindfs ended without a file system at " + target;
  }
}

BindfsMount::~BindfsMount() {
  std::string out;
  // mounted_ is cleared in every failed case, so only a verified mount is unmounted. A lazy umount
  // is tried first, and fusermount is the fallback.
  if (mounted_ && run_command("umount -l " + shell_quote(target_), &out, true) != 0)
    run_command("fusermount -u -z " + shell_quote(target_), &out, true);
}

ExfatStick::ExfatStick(const std::string& image, const std::string& target,
                       const std::string& options, const std::string& clock)
    : target_(target), options_(options), clock_(clock) {
  ::mkdir(target.c_str(), 0755);
  // If a tool is missing, device_ stays empty, so the destructor neither unmounts nor detaches
  // anything.
  if (!have_tool("mkfs.exfat") || !have_tool("mount.exfat-fuse") || !have_tool("losetup")) {
    why_ = "exfat-fuse and exfatprogs are not installed";
    return;
  }
  if (run_command("truncate -s 64M " + shell_quote(image) + " && mkfs.exfat " +
                      shell_quote(image) + " >/dev/null",
                  &why_, true) != 0)
    return;
  // "losetup -f --show" picks a free loop device and prints its path. On failure device_ holds the
  // error text, so it moves to why_ and is cleared before the destructor could detach it.
  if (run_command("losetup -f --show " + shell_quote(image), &device_, true) != 0) {
    why_ = "no loop device: " + device_;
    device_.clear();
    return;
  }
  // Drops the trailing newline from the printed device path.
  device_.erase(device_.find_last_not_of("\n") + 1);
  mounted_ = mount();
}

ExfatStick::~ExfatStick() {
  // The file system is unmounted before the loop device under it is detached.
  unmount();
  std::string out;
  if (!device_.empty()) run_command("losetup -d " + shell_quote(device_), &out, true);
}

bool ExfatStick::remount() {
  unmount();
  return mounted_ = mount();
}

bool ExfatStick::mount() {
  // clock_ goes in front of the command so that the file system's program runs under it; an empty
  // clock_ leaves only a leading blank.
  if (run_command(clock_ + " mount.exfat-fuse -o " + options_ + " " + shell_quote(device_) + " " +
                      shell_quote(target_),
                  &why_, true) != 0)
    return false;
  if (fuse_mounted_at(target_)) return true;
  // why_ still holds the program's output from this run, so it is kept after the explanation.
  why_ = "mount.exfat-fuse ended without a file system at " + target_ + ": " + why_;
  return false;
}

// Unmounts, and waits for the file system's program to end: while a mount
// namespace made meanwhile (another test's unshare) holds a copy of the
// mount, it goes on, and the next mount of the device would meet it.
void ExfatStick::unmount() {
  std::string out;
  if (mounted_ && run_command("umount " + shell_quote(target_), &out, true) != 0)
    run_command("umount -l " + shell_quote(target_), &out, true);
  mounted_ = false;
  // Waits at most 200 polls of 50 ms, about 10 s, for the exFAT program using this device to end;
  // the trailing blank avoids matching a longer device name.
  for (int i = 0; i < 200 && !device_.empty() && exfat_process_with(device_ + " "); ++i)
    ::usleep(50 * 1000);
}

std::string faketime_library() {
  // The library directories are tried in order, and the first one holding the library wins.
  for (const char* dir : {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib"})
    if (file_exists(std::string(dir) + "/faketime/libfaketime.so.1"))
      return std::string(dir) + "/faketime/libfaketime.so.1";
  return "";
}

}  // namespace testutil
