#include "platform/graphics/Stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/mman.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/Exceptions.h"

void TStream::SetSize(std::int64_t) { throw EStreamError("Stream size cannot be changed"); }

std::int64_t TStream::Position() { return Seek(0, soCurrent); }

std::int64_t TStream::Size() {
    const std::int64_t here = Seek(0, soCurrent);
    const std::int64_t end = Seek(0, soEnd);
    Seek(here, soBeginning);
    return end;
}

void TStream::ReadBuffer(void* buffer, std::int64_t count) {
    if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
    if (count != 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::int64_t>(count, 1 << 16)));
    std::int64_t left = count;
    while (left > 0) {
        const std::int64_t n = std::min<std::int64_t>(left, static_cast<std::int64_t>(buffer.size()));
        source.ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.data(), n);
        left -= n;
    }
    return count;
}

// --- TMemoryStream

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
    if (count <= 0 || position_ >= Size()) return 0;
    const std::int64_t n = std::min(count, Size() - position_);
    std::memcpy(buffer, data_.data() + position_, static_cast<std::size_t>(n));
    position_ += n;
    return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    const std::int64_t end = position_ + count;
    if (end > Size()) {
        if (static_cast<std::size_t>(end) > data_.capacity())
            data_.reserve(std::max<std::size_t>(static_cast<std::size_t>(end), data_.capacity() * 2));
        data_.resize(static_cast<std::size_t>(end));
    }
    std::memcpy(data_.data() + position_, buffer, static_cast<std::size_t>(count));
    position_ = end;
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    std::int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? position_ : Size();
    position_ = std::max<std::int64_t>(0, base + offset);
    return position_;
}

void TMemoryStream::SetSize(std::int64_t newSize) {
    data_.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, newSize)));
    position_ = std::min(position_, Size());
}

void TMemoryStream::Clear() {
    data_.clear();
    position_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

void TMemoryStream::SaveToFile(const std::string& fileName) {
    TFileStream file(fileName, fmCreate);
    SaveToStream(file);
    file.Close();
}

void TMemoryStream::LoadFromStream(TStream& source) {
    source.SetPosition(0);
    const std::int64_t size = source.Size();
    data_.resize(static_cast<std::size_t>(size));
    if (size > 0) source.ReadBuffer(data_.data(), size);
    position_ = 0;
}

void TMemoryStream::SaveToStream(TStream& target) {
    if (!data_.empty()) target.WriteBuffer(data_.data(), Size());
}

std::vector<std::uint8_t> TMemoryStream::TakeBytes() {
    position_ = 0;
    return std::exchange(data_, {});
}

// --- TReadOnlyMemoryStream

std::int64_t TReadOnlyMemoryStream::Read(void* buffer, std::int64_t count) {
    if (count <= 0 || position_ >= size_) return 0;
    const std::int64_t n = std::min(count, size_ - position_);
    std::memcpy(buffer, data_ + position_, static_cast<std::size_t>(n));
    position_ += n;
    return n;
}

std::int64_t TReadOnlyMemoryStream::Write(const void*, std::int64_t) { return 0; }

std::int64_t TReadOnlyMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    std::int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? position_ : size_;
    position_ = std::max<std::int64_t>(0, base + offset);
    return position_;
}

// --- TFileStream

TFileStream::TFileStream(const std::string& fileName, unsigned mode) : fileName_(fileName) {
    if (mode == fmCreate || (mode & 0xFF00) == fmCreate) {
        fd_ = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0)
            throw EFCreateError("Cannot create file \"" + fileName + "\". " + std::strerror(errno));
        return;
    }
    int flags = O_RDONLY;
    if ((mode & 3) == fmOpenWrite) flags = O_WRONLY;
    if ((mode & 3) == fmOpenReadWrite) flags = O_RDWR;
    // Only a regular file is a file here: a pipe or a device at the name
    // would block the open or never end, and is refused unopened.
    struct stat st {};
    if (::stat(fileName.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        throw EFOpenError("Cannot open file \"" + fileName + "\". " +
                          (S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "Not a regular file"));
    }
#ifdef O_NONBLOCK
    flags |= O_NONBLOCK | O_NOCTTY;
#endif
    fd_ = ::open(fileName.c_str(), flags | O_CLOEXEC);
    if (fd_ < 0) throw EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        throw EFOpenError("Cannot open file \"" + fileName + "\". " +
                          (S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "Not a regular file"));
    }
#ifdef O_NONBLOCK
    if (const int now = ::fcntl(fd_, F_GETFL); now >= 0) static_cast<void>(::fcntl(fd_, F_SETFL, now & ~O_NONBLOCK));
#endif
}

TFileStream::~TFileStream() {
    if (fd_ >= 0) ::close(fd_);
}

void TFileStream::Close() {
    if (fd_ < 0) return;
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) {
        const int error = errno;
        throw EInOutError("Cannot close file \"" + fileName_ + "\". " + std::strerror(error), error);
    }
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
    if (fd_ < 0 || count <= 0) return 0;
    std::int64_t done = 0;
    auto* p = static_cast<std::uint8_t*>(buffer);
    while (done < count) {
        const ssize_t n = ::read(fd_, p + done, static_cast<std::size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return done > 0 ? done : (n < 0 ? -1 : 0);
        done += n;
    }
    return done;
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count) {
    if (fd_ < 0 || count <= 0) return 0;
    std::int64_t done = 0;
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    while (done < count) {
        const ssize_t n = ::write(fd_, p + done, static_cast<std::size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return done;
        done += n;
    }
    return done;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
    const off_t r = ::lseek(fd_, static_cast<off_t>(offset), whence);
    return r < 0 ? -1 : static_cast<std::int64_t>(r);
}

void TFileStream::SetSize(std::int64_t newSize) {
    if (::ftruncate(fd_, static_cast<off_t>(newSize)) != 0)
        throw EStreamError("Cannot change the size of \"" + fileName_ + "\"");
}

// --- TFileView

#ifndef _WIN32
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
#endif

TFileView::TFileView(const std::string& fileName) {
#ifndef _WIN32
    // Not waiting at a pipe: what is no regular file is refused below.
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) throw EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        if (st.st_size == 0) {
            ::close(fd);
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
                mapped_ = true;
                return;
            }
            ::munmap(view, size);
        }
    }
    ::close(fd);
#endif
    // Not a plain file, or no mapping: read it.
    TMemoryStream stream;
    stream.LoadFromFile(fileName);
    bytes_ = stream.TakeBytes();
    data_ = bytes_.data();
    size_ = bytes_.size();
}

TFileView::~TFileView() {
#ifndef _WIN32
    if (!mapped_) return;
    ReleaseViewSlot(slot_);
    ::munmap(const_cast<std::uint8_t*>(data_), size_);
#endif
}

bool TFileView::Cut() const {
#ifndef _WIN32
    return mapped_ && viewSlots[slot_].Cut.load();
#else
    return false;
#endif
}
