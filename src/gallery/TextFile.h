// TextFile: a text file opened for writing, appending or reading, every
// operation checked. Lines end with CR LF when written; reading takes LF and
// CR LF as line ends. A failure raises EInOutError carrying errno and a
// message naming the file.
//
// Writing goes through one buffer, as a text file of the class library
// does: the buffer is handed to the system when it is full and at Close, so
// a page costs a handful of write calls instead of several per row. A write
// the system refuses raises at the Write or WriteLn that filled the buffer,
// or at Close. A file destroyed without Close (an error passing) still hands
// over what it holds, quietly, so that it ends as it would have unbuffered.
//
// Replace writes a new file beside path that takes path's name at Close
// (the file layer's ReplacingFile): until then the old file stays whole,
// and one destroyed without Close is dropped. Read opens only a regular
// file, never waiting at a pipe or a device.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/Files.h"

namespace quarnet {

class TextFile {
public:
    enum class Mode { Rewrite, Append, Read, Replace };

    TextFile(std::string path, Mode mode);
    // Replace under the file layer's rules (the folder it must stay in).
    TextFile(std::string path, const files::ReplaceRules& rules);
    // Read from a file already opened for reading (OpenRegularFile): what
    // was checked is what is read, whatever is put at the name meanwhile.
    TextFile(std::string path, files::OpenedFile&& opened);
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // Writes text (into the buffer; see above).
    void Write(std::string_view text);
    // Writes text followed by CR LF.
    void WriteLn(std::string_view text);
    // Reads the next line without its line end; false at the end of the file.
    bool ReadLn(std::string& line);
    // Hands over what the buffer holds and closes, raising when the system
    // reports a failure.
    void Close();

    static constexpr std::size_t WriteBufferSize = std::size_t{64} * 1024;

    // Reading past bytes raises EInOutError (EFBIG): a file that grows
    // while it is read cannot grow the reader without bound.
    void LimitReading(std::uint64_t bytes) { readLimit_ = bytes; }

    const std::string& Path() const { return path_; }

private:
    [[noreturn]] void Fail(const char* what, int error) const;
    void OpenReplacing(const files::ReplaceRules& rules);
    bool Fill();
    // Writes the buffer out; false with errno set when the system refuses.
    bool Flush();

    std::string path_;
    files::PlainFile file_;
    bool writing_ = false;
    std::vector<char> buffer_;  // what is read ahead, or what waits to be written
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    std::uint64_t readLimit_ = UINT64_MAX;
    std::uint64_t readSoFar_ = 0;
    std::unique_ptr<files::ReplacingFile> replacing_;
};

}  // namespace quarnet
