// Streams: the byte sources and sinks every reader and writer works on.
//
// Read and Write move as many bytes as they can and say how many; the
// *Buffer forms move exactly the count or raise EReadError/EWriteError, which
// is what format readers want at the end of truncated input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quarnet::files {
class FileMapping;
class PlainFile;
}  // namespace quarnet::files

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

// A file as the system is handed it (Path: a folder joined with a name, so
// that no current directory is needed) and as messages name it (Shown: the
// name the user knows it by). A plain name is both.
struct TFileName {
    TFileName(const std::string& path) : Path(path), Shown(path) {}  // NOLINT(google-explicit-constructor)
    TFileName(const char* path) : Path(path), Shown(path) {}         // NOLINT(google-explicit-constructor)
    TFileName(std::string path, std::string shown) : Path(std::move(path)), Shown(std::move(shown)) {}
    std::string Path;
    std::string Shown;
    // Path opened (and checked) already: the first stream that reads it
    // takes this file instead of opening Path again; the others open Path.
    std::shared_ptr<quarnet::files::PlainFile> Opened;
};

class TStream {
public:
    virtual ~TStream() = default;
    virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
    virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
    virtual void SetSize(std::int64_t newSize);

    std::int64_t Position();
    void SetPosition(std::int64_t position) { Seek(position, soBeginning); }
    virtual std::int64_t Size();
    void ReadBuffer(void* buffer, std::int64_t count);
    void WriteBuffer(const void* buffer, std::int64_t count);
    // Copies count bytes from source (all of it from its start when count is 0).
    std::int64_t CopyFrom(TStream& source, std::int64_t count);
};

// While one lives, TMemoryStream::LoadFromFile reads into the buffer that
// the last picture let go of (a TMemoryStream's or a TJPEGImage's bytes, at
// their end) instead of fresh memory: one picture after another, fresh
// memory costs the system a page fault and a clearing at every page, under
// Wine about as much as reading the file. At most one buffer waits, the
// largest let go of; it is freed when the last scope ends. For a run of
// pictures one at a time (the window's).
class RecycledFileBytes {
public:
    RecycledFileBytes();
    ~RecycledFileBytes();
    RecycledFileBytes(const RecycledFileBytes&) = delete;
    RecycledFileBytes& operator=(const RecycledFileBytes&) = delete;
};

// Hands bytes no longer needed to the waiting buffer where a
// RecycledFileBytes lives (bytes is empty afterwards either way).
void LetGoOfBytes(std::vector<std::uint8_t>& bytes);

// A growable block of memory.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    ~TMemoryStream() override;
    TMemoryStream(const TMemoryStream&) = delete;
    TMemoryStream& operator=(const TMemoryStream&) = delete;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    void SetSize(std::int64_t newSize) override;
    std::int64_t Size() override { return static_cast<std::int64_t>(data_.size()); }

    std::uint8_t* Memory() { return data_.data(); }
    const std::uint8_t* Memory() const { return data_.data(); }
    void Clear();
    void LoadFromFile(const TFileName& fileName);
    void SaveToFile(const TFileName& fileName);
    void LoadFromStream(TStream& source);
    void SaveToStream(TStream& target);
    // Hands the bytes over; the stream is empty afterwards.
    std::vector<std::uint8_t> TakeBytes();

private:
    std::vector<std::uint8_t> data_;
    std::int64_t position_ = 0;
};

// Reads a block of memory that it does not own; writing fails.
class TReadOnlyMemoryStream : public TStream {
public:
    TReadOnlyMemoryStream(const void* data, std::size_t size)
        : data_(static_cast<const std::uint8_t*>(data)), size_(static_cast<std::int64_t>(size)) {}
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() override { return size_; }

private:
    const std::uint8_t* data_;
    std::int64_t size_;
    std::int64_t position_ = 0;
};

// The bytes of a whole file, read-only, for readers that take a file in one
// piece. Where the system maps files they are the page cache's own pages: no
// copy, and no fresh memory to fault in (which costs more than reading the
// file). Elsewhere they are read into memory. Opening raises EFOpenError as
// TFileStream does. A mapped file cut short while viewed does not end the
// process: its lost pages read as zeros and Cut() turns true, so whoever
// read the bytes checks Cut() before trusting them.
class TFileView {
public:
    explicit TFileView(const TFileName& fileName);
    ~TFileView();
    TFileView(const TFileView&) = delete;
    TFileView& operator=(const TFileView&) = delete;

    const std::uint8_t* Data() const { return data_; }
    std::size_t Size() const { return size_; }
    bool Cut() const;

private:
    std::unique_ptr<quarnet::files::FileMapping> mapping_;
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::vector<std::uint8_t> bytes_;
};

// Open modes of TFileStream, as the class library spells them. The share
// flags are accepted and ignored: Linux has no mandatory sharing.
constexpr unsigned fmCreate = 0xFF00;
constexpr unsigned fmOpenRead = 0x0000;
constexpr unsigned fmOpenWrite = 0x0001;
constexpr unsigned fmOpenReadWrite = 0x0002;
constexpr unsigned fmShareExclusive = 0x0010;
constexpr unsigned fmShareDenyWrite = 0x0020;
constexpr unsigned fmShareDenyNone = 0x0040;

// A file. Opening raises EFOpenError, creating EFCreateError, with the file's
// shown name and the system's reason in the message.
class TFileStream : public TStream {
public:
    TFileStream(const TFileName& fileName, unsigned mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    void SetSize(std::int64_t newSize) override;
    // The name messages give it.
    const std::string& FileName() const { return fileName_; }
    // Closes now and raises EInOutError when the system reports a failure
    // (a full disk shows here at the latest).
    void Close();

private:
    std::string fileName_;
    std::unique_ptr<quarnet::files::PlainFile> file_;
};
