#include "platform/files/FileIO.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace quarnet::files {
namespace {

// The mapped views the SIGBUS handler knows. Reading a page of a file that
// was cut short after it was mapped raises SIGBUS; for a page of a view the
// handler puts zeros in place of the rest of the view and marks it cut, so
// the read goes on and the view's owner learns of it. Plain atomics only:
// the handler may run on any thread at any moment.
struct ViewSlot {
    std::atomic<bool> Taken{false};
    std::atomic<std::uintptr_t> Start{0};
    std::atomic<std::uintptr_t> End{0};
    std::atomic<bool> Cut{false};
};
constexpr int ViewSlotCount = 16;
ViewSlot viewSlots[ViewSlotCount];
struct sigaction previousBusAction {};
std::uintptr_t pageSize = 4096;

void OnBusError(int number, siginfo_t* info, void* context) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    const std::uintptr_t page = pageSize;
    for (ViewSlot& slot : viewSlots) {
        const std::uintptr_t start = slot.Start.load();
        const std::uintptr_t end = slot.End.load();
        if (start == 0 || address < start || address >= end) continue;
        const std::uintptr_t from = address & ~(page - 1);
        // the page as a pointer derived from the faulting one, not made from an integer
        void* const fromPage = static_cast<char*>(info->si_addr) - (address - from);
        if (::mmap(fromPage, end - from, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED)
            break;
        slot.Cut.store(true);
        return;
    }
    // Not a view's page: as if this handler were not there.
    if ((previousBusAction.sa_flags & SA_SIGINFO) != 0 && previousBusAction.sa_sigaction != nullptr) {
        previousBusAction.sa_sigaction(number, info, context);
    } else if (previousBusAction.sa_handler != SIG_DFL && previousBusAction.sa_handler != SIG_IGN) {
        previousBusAction.sa_handler(number);
    } else {
        ::signal(SIGBUS, SIG_DFL);  // the fault comes again and ends the process
    }
}

// A slot for the view [start, start + size), or -1 when none is free or no
// handler can be set (the caller then reads the file instead of mapping it).
int ClaimViewSlot(const void* start, std::size_t size) {
    static const bool handled = [] {
        pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        return ::sigaction(SIGBUS, &action, &previousBusAction) == 0;
    }();
    if (!handled) return -1;
    for (int i = 0; i < ViewSlotCount; ++i) {
        ViewSlot& slot = viewSlots[i];
        if (slot.Taken.exchange(true)) continue;
        slot.Cut.store(false);
        slot.End.store(reinterpret_cast<std::uintptr_t>(start) + size);
        slot.Start.store(reinterpret_cast<std::uintptr_t>(start));
        return i;
    }
    return -1;
}

void ReleaseViewSlot(int index) {
    ViewSlot& slot = viewSlots[index];
    slot.Start.store(0);
    slot.End.store(0);
    slot.Taken.store(false);
}

}  // namespace

FileMapping::FileMapping(const std::string& path) {
    // Not waiting at a pipe: what is no regular file is left to the reader.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        openError_ = errno;
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        if (st.st_size == 0) {
            ::close(fd);
            empty_ = true;
            return;
        }
        const auto size = static_cast<std::size_t>(st.st_size);
        void* view = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (view != MAP_FAILED) {
            slot_ = ClaimViewSlot(view, size);
            if (slot_ >= 0) {
                ::close(fd);
                data_ = static_cast<const std::uint8_t*>(view);
                size_ = size;
                return;
            }
            ::munmap(view, size);
        }
    }
    ::close(fd);
}

FileMapping::~FileMapping() {
    if (data_ == nullptr) return;
    ReleaseViewSlot(slot_);
    ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

bool FileMapping::Cut() const { return data_ != nullptr && viewSlots[slot_].Cut.load(); }

}  // namespace quarnet::files
