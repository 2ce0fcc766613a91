#include "ToolFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Exceptions.h"
#include "platform/files/Files.h"

namespace quarnet::cli {
namespace {

[[noreturn]] void Fail(const std::string& fileName, const std::string& reason, int error) {
    throw EInOutError(fileName + ": cannot read: " + reason, error);
}

}  // namespace

std::vector<std::uint8_t> ReadInput(const std::string& fileName) {
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fail(fileName, std::strerror(errno), errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        Fail(fileName, std::strerror(error), error);
    }
    // A regular file's size is only a hint: it may grow or shrink while
    // read. A pipe, a terminal or a device tells none, and may never end.
    const bool regular = S_ISREG(st.st_mode);
    std::vector<std::uint8_t> bytes;
    std::size_t filled = 0;
    bytes.resize(regular && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 65536);
    for (;;) {
        if (filled == bytes.size()) {
            if (!regular && bytes.size() >= MaxStreamBytes) {
                ::close(fd);
                Fail(fileName, "more than " + std::to_string(MaxStreamBytes >> 20) + " MB from a stream", EFBIG);
            }
            bytes.resize(bytes.size() * 2);
        }
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            Fail(fileName, std::strerror(error), error);
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    ::close(fd);
    bytes.resize(filled);
    return bytes;
}

std::optional<std::string> OutputOnInput(const std::string& input, const std::string& output) {
    const auto in = files::IdentityOf(input);
    if (!in || in != files::IdentityOf(output)) return std::nullopt;
    return output + " is the input file " + input + ": write to another file";
}

}  // namespace quarnet::cli
