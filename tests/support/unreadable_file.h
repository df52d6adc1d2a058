// Files and folders that may not be read or written, for the tests of what the program does with
// them. Tests run as root, who reads and writes past file permissions; the work is therefore done
// on a thread that has given up the two capabilities that allow it (capabilities belong to a
// thread on Linux, so the rest of the test program keeps them).
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace cantrel_test {

// A file of a few bytes at `path` that nobody may read (mode 000).
inline std::filesystem::path UnreadableFile(const std::filesystem::path& path) {
  std::ofstream(path, std::ios::binary) << "MThd";
  std::filesystem::permissions(path, std::filesystem::perms::none);
  return path;
}

// While it lives, file permissions bind the thread that made it: root gives up reading and
// writing past them, and takes that back at the end. Bound() is false when it could not.
class PermissionsBindThisThread {
 public:
  PermissionsBindThisThread() {
    if (geteuid() != 0) {
      bound_ = true;
      return;
    }
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[_LINUX_CAPABILITY_U32S_3];
    for (int i = 0; i < _LINUX_CAPABILITY_U32S_3; ++i) reduced[i] = saved_[i];
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
      reduced[cap / 32].effective &= ~(1u << (cap % 32));
    if (syscall(SYS_capset, &header_, reduced) != 0) return;
    changed_ = true;
    bound_ = true;
  }
  ~PermissionsBindThisThread() {
    if (changed_) syscall(SYS_capset, &header_, saved_);
  }
  PermissionsBindThisThread(const PermissionsBindThisThread&) = delete;
  PermissionsBindThisThread& operator=(const PermissionsBindThisThread&) = delete;

  bool Bound() const { return bound_; }

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[_LINUX_CAPABILITY_U32S_3] = {};
  bool changed_ = false;
  bool bound_ = false;
};

// Runs `work` on a thread that file permissions bind. False (nothing run) when the thread could
// not give up root's permission to read past them.
inline bool RunBoundByPermissions(const std::function<void()>& work) {
  bool bound = false;
  std::thread thread([&] {
    const PermissionsBindThisThread permissions;
    if (!permissions.Bound()) return;
    bound = true;
    work();
  });
  thread.join();
  return bound;
}

}  // namespace cantrel_test
