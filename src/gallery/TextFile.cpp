/*
 * Moves text between the caller and a file through one buffer, used in one direction per object.
 * When writing, the buffer's size is what still waits, and it goes either to file_ or, in Replace
 * mode, to replacing_. When reading, its size is the room available, and begin_ to end_ marks the
 * bytes not yet handed out. Close must be called to learn of a late write error and, in Replace
 * mode, for the new content to take the name at all.
 */
#include "gallery/TextFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/Exceptions.h"
#include "platform/files/FileIO.h"

namespace quarnet {
namespace {

// The system's text for its own errors (files::ErrorText: the C library's
// words on Linux, the system's message on Windows); the file layer's words
// for its refusals.
std::string ReasonOf(const files::EFileCreateError& e) {
    return e.Error == EINVAL ? e.Reason : files::ErrorText(e.Error);
}

}  // namespace

TextFile::TextFile(std::string path, Mode mode) : path_(std::move(path)) {
    if (mode == Mode::Replace) {
        OpenReplacing(files::ReplaceRules{});
        return;
    }
    if (mode == Mode::Read) {
        files::OpenedFile opened = files::OpenRegularFile(path_);
        // A refusal may come without a system error; EINVAL then stands in, so the exception never
        // carries code 0.
        if (!opened.File.IsOpen())
            throw EInOutError("Cannot open " + files::ShownPath(path_) + ": " + opened.Reason,
                              opened.Error != 0 ? opened.Error : EINVAL);
        file_ = std::move(opened.File);
        // Resized, not reserved as for writing: Fill reads straight into these elements.
        buffer_.resize(65536);
        return;
    }
    files::OpenedPlainFile opened =
        files::OpenPlainFile(path_, mode == Mode::Rewrite ? files::OpenMode::Create : files::OpenMode::Append);
    if (!opened.File.IsOpen()) Fail(mode == Mode::Rewrite ? "Cannot create" : "Cannot open", opened.Error);
    file_ = std::move(opened.File);
    writing_ = true;
    buffer_.reserve(WriteBufferSize);
}

TextFile::TextFile(std::string path, const files::ReplaceRules& rules) : path_(std::move(path)) {
    OpenReplacing(rules);
}

TextFile::TextFile(std::string path, files::OpenedFile&& opened) : path_(std::move(path)) {
    if (!opened.File.IsOpen())
        throw EInOutError("Cannot open " + files::ShownPath(path_) + ": " + opened.Reason,
                          opened.Error != 0 ? opened.Error : EINVAL);
    file_ = std::move(opened.File);
    buffer_.resize(65536);
}

// Turns the file layer's own exception into EInOutError, so a caller meets the same type in each
// mode.
void TextFile::OpenReplacing(const files::ReplaceRules& rules) {
    try {
        replacing_ = std::make_unique<files::ReplacingFile>(path_, rules);
    } catch (const files::EFileCreateError& e) {
        throw EInOutError("Cannot create " + files::ShownPath(path_) + ": " + ReasonOf(e), e.Error);
    }
    writing_ = true;
    buffer_.reserve(WriteBufferSize);
}

TextFile::~TextFile() {
    if (replacing_) return;  // dropped: the old file stays as it was
    if (!file_.IsOpen()) return;
    if (writing_) static_cast<void>(Flush());  // an error passes already, or nobody asked
    static_cast<void>(file_.Close());
}

void TextFile::Fail(const char* what, int error) const {
    throw EInOutError(std::string(what) + " " + files::ShownPath(path_) + ": " + files::ErrorText(error), error);
}

// ReplacingFile raises where PlainFile returns false, so its error is put into errno and both
// report alike. On failure the buffer keeps its bytes: Write and Close empty it before raising, or
// the destructor would try to write them again.
bool TextFile::Flush() {
    if (replacing_) {
        try {
            replacing_->Write(buffer_.data(), buffer_.size());
        } catch (const EInOutError& e) {
            errno = e.ErrorCode;
            return false;
        }
        buffer_.clear();
        return true;
    }
    if (!file_.Write(buffer_.data(), buffer_.size())) return false;
    buffer_.clear();
    return true;
}

void TextFile::Write(std::string_view text) {
    while (!text.empty()) {
        // At least 1 here, since a full buffer is emptied before the loop goes on. 70000 bytes
        // into an empty buffer go as 65536, flushed at once, and 4464 that wait.
        const std::size_t take = std::min(text.size(), WriteBufferSize - buffer_.size());
        buffer_.insert(buffer_.end(), text.data(), text.data() + take);
        text.remove_prefix(take);
        if (buffer_.size() == WriteBufferSize && !Flush()) {
            // What the system refused is dropped, as a text file of the class
            // library drops its buffer; the error says so.
            const int error = errno;
            buffer_.clear();
            Fail("Cannot write", error);
        }
    }
}

void TextFile::WriteLn(std::string_view text) {
    Write(text);
    Write("\r\n");
}

bool TextFile::Fill() {
    if (eof_) return false;
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    // Still full after the move means one unfinished line takes up the whole buffer. Without more
    // room the read would ask for 0 bytes and its result would pass for the end of the file.
    if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
    for (;;) {
        const std::int64_t n = file_.Read(buffer_.data() + end_, buffer_.size() - end_);
        if (n < 0) Fail("Cannot read", errno);
        if (n == 0) {
            eof_ = true;
            return false;
        }
        readSoFar_ += static_cast<std::uint64_t>(n);
        // Counts bytes fetched from the file, not lines handed out: with a limit of 100, 100 bytes
        // pass and the 101st raises.
        if (readSoFar_ > readLimit_)
            throw EInOutError("Cannot read " + path_ + ": larger than " + std::to_string(readLimit_) + " bytes", EFBIG);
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
            // The bound keeps an empty line from looking at a byte before its own start. A CR is
            // dropped only before a LF, so one that ends the file stays in the line.
            if (stop > begin_ && buffer_[stop - 1] == '\r') --stop;
            line.assign(buffer_.data() + begin_, stop - begin_);
            begin_ = at + 1;
            return true;
        }
        // Fill may move the unread bytes and reallocate the buffer, so the place is kept as a
        // distance from begin_. The search then resumes at the new bytes instead of rescanning a
        // long line.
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
    if (replacing_) {
        if (!Flush()) {
            const int error = errno;
            buffer_.clear();
            replacing_.reset();
            Fail("Cannot write", error);
        }
        // Taken out of the member first: whether Commit succeeds or raises, the object counts as
        // closed and a second Close does nothing.
        const auto file = std::move(replacing_);
        try {
            file->Commit();
        } catch (const files::EFileCreateError& e) {
            throw EInOutError("Cannot create " + files::ShownPath(path_) + ": " + ReasonOf(e), e.Error);
        }
        return;
    }
    if (!file_.IsOpen()) return;
    if (writing_ && !Flush()) {
        // Saved before the cleanup, since closing the file may change errno.
        const int error = errno;
        buffer_.clear();
        static_cast<void>(file_.Close());
        Fail("Cannot write", error);
    }
    if (const int error = file_.Close(); error != 0) Fail("Cannot close", error);
}

}  // namespace quarnet
