#pragma once
// A stand-in for the data sync of the opening's decryption worker (pendingsync.h): slow enough
// that a step which did not wait for the worker would find it running, failing with a chosen
// errno, and recording the plain file's mode and that it ran to its end.
#include <atomic>
#include <chrono>
#include <thread>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace wlqtest {

struct SyncProbe {
    static inline std::atomic<int> failWith{0};  // errno to fail with; 0: the real sync
    static inline std::atomic<bool> done{false};
    static inline std::atomic<int> mode{-1};     // access rights of the file synced

    static void reset()
    {
        failWith = 0;
        done = false;
        mode = -1;
    }
    static int slowSync(int fd)
    {
        struct stat st {};
        mode = ::fstat(fd, &st) == 0 ? int(st.st_mode & 07777) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        done = true;
        if (failWith != 0) {
            errno = failWith;
            return -1;
        }
        return ::fdatasync(fd);
    }
};

} // namespace wlqtest
