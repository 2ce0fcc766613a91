#include "gallery/TextFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/Exceptions.h"

namespace quarnet {

TextFile::TextFile(std::string path, Mode mode) : path_(std::move(path)) {
    int flags = O_CLOEXEC;
    const char* what = "Cannot open";
    switch (mode) {
        case Mode::Rewrite:
            flags |= O_WRONLY | O_CREAT | O_TRUNC;
            what = "Cannot create";
            break;
        case Mode::Append: flags |= O_WRONLY | O_APPEND; break;
        case Mode::Read: flags |= O_RDONLY; break;
    }
    fd_ = ::open(path_.c_str(), flags, 0666);
    if (fd_ < 0) Fail(what, errno);
    if (mode == Mode::Read) buffer_.resize(65536);
}

TextFile::~TextFile() {
    if (fd_ >= 0) ::close(fd_);
}

void TextFile::Fail(const char* what, int error) const {
    throw EInOutError(std::string(what) + " " + path_ + ": " + std::strerror(error), error);
}

void TextFile::Write(std::string_view text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail("Cannot write", errno);
        if (n == 0) Fail("Cannot write", EIO);
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

void TextFile::WriteLn(std::string_view text) {
    std::string line;
    line.reserve(text.size() + 2);
    line.append(text);
    line += "\r\n";
    Write(line);
}

bool TextFile::Fill() {
    if (eof_) return false;
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail("Cannot read", errno);
        if (n == 0) {
            eof_ = true;
            return false;
        }
        end_ += static_cast<std::size_t>(n);
        return true;
    }
}

bool TextFile::ReadLn(std::string& line) {
    std::size_t scanned = begin_;
    for (;;) {
        const void* found = std::memchr(buffer_.data() + scanned, '\n', end_ - scanned);
        if (found != nullptr) {
            const auto at = static_cast<std::size_t>(static_cast<const char*>(found) - buffer_.data());
            std::size_t stop = at;
            if (stop > begin_ && buffer_[stop - 1] == '\r') --stop;
            line.assign(buffer_.data() + begin_, stop - begin_);
            begin_ = at + 1;
            return true;
        }
        const std::size_t kept = end_ - begin_;
        if (!Fill()) {
            // A last line without a line end is a line all the same.
            if (end_ == begin_) return false;
            line.assign(buffer_.data() + begin_, end_ - begin_);
            begin_ = end_;
            return true;
        }
        scanned = begin_ + kept;
    }
}

void TextFile::Close() {
    if (fd_ < 0) return;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) Fail("Cannot close", errno);
}

}  // namespace quarnet
