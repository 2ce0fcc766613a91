// An open file of the file layer (FileIO.h opens them), read and written
// without any call of the system's above the layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quarnet::files {

// An open file, closed when the object goes.
class PlainFile {
public:
    PlainFile() = default;
    explicit PlainFile(int descriptor) : fd_(descriptor) {}
    ~PlainFile();
    PlainFile(PlainFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    PlainFile& operator=(PlainFile&& other) noexcept;
    PlainFile(const PlainFile&) = delete;
    PlainFile& operator=(const PlainFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    // Bytes read into buffer (fewer than size only at the end or on a
    // pipe), 0 at the end, -1 with errno set. An interrupted read is
    // taken up again.
    std::int64_t Read(void* buffer, std::size_t size);
    // Reads until buffer is full or the file ends: the bytes read, or -1
    // with errno set when nothing could be read.
    std::int64_t ReadFull(void* buffer, std::size_t size);
    // Writes every byte: false with errno set when the system takes no
    // more (what it took stays written); Written() says how many it took.
    bool Write(const void* data, std::size_t size);
    std::size_t Written() const { return written_; }
    enum class From { Start, Here, End };
    // The new position, or -1.
    std::int64_t Seek(std::int64_t offset, From from);
    bool Resize(std::int64_t size);
    // The size of the open file; nullopt when the system cannot tell.
    std::optional<std::int64_t> Size() const;
    // 0, or the error the system reported at the close (a full disk may
    // show only here). The file is closed either way.
    int Close();

private:
    int fd_ = -1;
    std::size_t written_ = 0;
};

}  // namespace quarnet::files
