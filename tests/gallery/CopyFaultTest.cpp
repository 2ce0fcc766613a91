// CopyFileBytes when a read fails partway: the system hands out what it got
// before the failure, and only the next read reports it. The test binary
// takes the place of the C library's read() to make that happen on demand.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

#include "TestSupport.h"
#include "gallery/Thumb.h"
#include "platform/Exceptions.h"

namespace {

// The file whose reads fail once armed: after FaultAfter bytes every read of
// it fails with EIO. Empty: every read goes through unchanged.
std::atomic<const char*> FaultPath{nullptr};
std::atomic<long> FaultAfter{0};
std::atomic<long> FaultServed{0};

using ReadFunction = ssize_t (*)(int, void*, size_t);

ReadFunction RealRead() {
    static const auto real = reinterpret_cast<ReadFunction>(dlsym(RTLD_NEXT, "read"));
    return real;
}

bool IsFaultFile(int fd) {
    const char* path = FaultPath.load();
    if (path == nullptr) return false;
    char link[64];
    char target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0) return false;
    target[n] = '\0';
    return std::strcmp(target, path) == 0;
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
    if (!IsFaultFile(fd)) return RealRead()(fd, buffer, count);
    const long left = FaultAfter.load() - FaultServed.load();
    if (left <= 0) {
        errno = EIO;
        return -1;
    }
    const ssize_t n = RealRead()(fd, buffer, std::min<size_t>(count, static_cast<size_t>(left)));
    if (n > 0) FaultServed += n;
    return n;
}

namespace quarnet::test {
namespace {

using CopyFaultTest = GalleryTest;

TEST_F(CopyFaultTest, ReadFailingPartwayIsAnErrorNeverAShortCopy) {
    WriteFile("source.bin", std::string(30000, 'a'));
    const std::string source = folder_ + "/source.bin";
    // Failing inside the first chunk, inside a later one, and right at a
    // chunk's end (the next read then fails with nothing in hand).
    for (long after : {100L, 8192L + 500L, 8192L}) {
        FaultServed = 0;
        FaultAfter = after;
        FaultPath = source.c_str();
        try {
            CopyFileBytes("source.bin", "copy.bin");
            FaultPath = nullptr;
            ADD_FAILURE() << "a copy cut short after " << after << " bytes was taken as done";
        } catch (const EInOutError& e) {
            FaultPath = nullptr;
            EXPECT_EQ(e.ErrorCode, EIO) << after;
        }
    }
    // Disarmed, the same file copies whole.
    CopyFileBytes("source.bin", "copy.bin");
    EXPECT_EQ(ReadFile("copy.bin"), std::string(30000, 'a'));
}

}  // namespace
}  // namespace quarnet::test
