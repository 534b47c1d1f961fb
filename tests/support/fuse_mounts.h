// File systems that tests mount through FUSE: a folder shown by bindfs with
// other owners or modes (shares), and an exFAT image on a loop device (a
// USB stick).  Each goes with its object; none needs more than root and the
// Debian packages the install script names.
#pragma once
#include <string>

namespace testutil {

// Whether a FUSE file system is mounted at `target`: its file system is
// FUSE's and its device is not its parent folder's.  (A FUSE program whose
// mount failed may still exit 0, and leave the plain folder there.)
bool fuse_mounted_at(const std::string& target);

// A mount by bindfs (FUSE) of `source` at `target`, which it goes with.
class BindfsMount {
 public:
  BindfsMount(const std::string& options, const std::string& source, const std::string& target);
  ~BindfsMount();
  BindfsMount(const BindfsMount&) = delete;
  BindfsMount& operator=(const BindfsMount&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }

 private:
  std::string target_, why_;
  bool mounted_ = false;
};

// An exFAT file system image on a loop device, mounted through exfat-fuse
// with `options` as a USB stick is, under `clock` (a shell prefix such as
// faketime's, which the file system's program keeps for the files' times;
// "" for none).  It goes with the object.
class ExfatStick {
 public:
  ExfatStick(const std::string& image, const std::string& target, const std::string& options,
             const std::string& clock = "");
  ~ExfatStick();
  ExfatStick(const ExfatStick&) = delete;
  ExfatStick& operator=(const ExfatStick&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  // Unmounts and mounts again, as a stick plugged in again is.
  bool remount();

 private:
  bool mount();
  void unmount();
  std::string target_, options_, clock_, device_, why_;
  bool mounted_ = false;
};

// The path of libfaketime's library (Debian package faketime), to preload
// without its wrapper; "" when it is not installed.
std::string faketime_library();

}  // namespace testutil
