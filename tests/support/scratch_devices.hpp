// SPDX-License-Identifier: GPL-2.0-or-later
// A null, a zero and a full device for a program under test, made in a
// scratch directory of this test process. CI runs the tests as root: a
// program fault there (a result file renamed over its target, a file
// truncated) aimed at the real /dev/null would damage the machine, while
// the scratch node can go wrong harmlessly. POSIX only.
#pragma once

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace quarnelo::testing {

class scratch_devices {
public:
    // Made once per test process, on first use (before any fork: the child
    // of child_process may only use the finished paths), removed at its exit.
    static const scratch_devices& get() {
        static const scratch_devices devices;
        return devices;
    }
    const std::string& null_path() const { return null_; }  // reads end at once, writes vanish
    const std::string& zero_path() const { return zero_; }  // endless zero bytes
    const std::string& full_path() const { return full_; }  // every write fails with ENOSPC

    scratch_devices(const scratch_devices&) = delete;
    scratch_devices& operator=(const scratch_devices&) = delete;

private:
    scratch_devices() {
        // Not root (a developer's run): mknod is refused, and the real nodes
        // are used, which an ordinary user cannot replace or remove.
        if (geteuid() != 0) {
            null_ = "/dev/null";
            zero_ = "/dev/zero";
            full_ = "/dev/full";
            return;
        }
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quarnelo_devices_XXXXXX";
        if (!mkdtemp(pattern.data()))
            fail("cannot make a scratch directory " + pattern);
        dir_ = pattern;
        null_ = make(dir_ + "/null", 3);
        zero_ = make(dir_ + "/zero", 5);
        full_ = make(dir_ + "/full", 7);
    }
    ~scratch_devices() { remove(); }
    void remove() const {
        if (dir_.empty())
            return;
        unlink((dir_ + "/null").c_str());
        unlink((dir_ + "/zero").c_str());
        unlink((dir_ + "/full").c_str());
        rmdir(dir_.c_str());
    }

    // Character device 1:minor, checked by opening it: a directory on a
    // nodev mount accepts the node but refuses its use.
    std::string make(const std::string& path, unsigned minor) {
        if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) != 0)
            fail("mknod " + path);
        chmod(path.c_str(), 0666);  // as the real ones, whatever the umask
        const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            fail("cannot open " + path + " (a nodev mount? set TMPDIR elsewhere)");
        close(fd);
        return path;
    }
    // As root, the real nodes are never the fallback: the test fails instead.
    [[noreturn]] void fail(const std::string& what) {
        const std::string message = "scratch devices: " + what + ": " + std::strerror(errno);
        remove();
        throw std::runtime_error(message);
    }

    std::string dir_, null_, zero_, full_;
};

}  // namespace quarnelo::testing
