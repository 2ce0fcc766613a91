// TextFile: a text file opened for writing, appending or reading, every
// operation checked. Lines end with CR LF when written; reading takes LF and
// CR LF as line ends. A failure raises EInOutError carrying errno and a
// message naming the file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarnet {

class TextFile {
public:
    enum class Mode { Rewrite, Append, Read };

    TextFile(std::string path, Mode mode);
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // Writes text and hands it to the file at once.
    void Write(std::string_view text);
    // Writes text followed by CR LF.
    void WriteLn(std::string_view text);
    // Reads the next line without its line end; false at the end of the file.
    bool ReadLn(std::string& line);
    // Closes, raising when the system reports a failure.
    void Close();

    const std::string& Path() const { return path_; }

private:
    [[noreturn]] void Fail(const char* what, int error) const;
    bool Fill();

    std::string path_;
    int fd_ = -1;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
};

}  // namespace quarnet
