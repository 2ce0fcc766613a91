/*
 * Implements byte streams over owned memory, borrowed memory and files, plus a read-only view of a
 * whole file. The base class builds size queries, exact-count transfers and copying on the virtual
 * Read, Write and Seek. Memory streams that load a file can reuse one large waiting buffer, shared
 * process-wide under a mutex, while a RecycledFileBytes scope lives. TFileView prefers a mapping
 * and falls back to loading through TMemoryStream, which itself reads through TFileStream.
 */
#include "platform/graphics/Stream.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/Exceptions.h"
#include "platform/files/FileIO.h"

void TStream::SetSize(std::int64_t) { throw EStreamError("Stream size cannot be changed"); }

std::int64_t TStream::Position() { return Seek(0, soCurrent); }

// Measures by seeking to the end and then restores the position, so a caller sees no movement. The
// memory streams override it and need no seeks.
std::int64_t TStream::Size() {
    const std::int64_t here = Seek(0, soCurrent);
    const std::int64_t end = Seek(0, soEnd);
    Seek(here, soBeginning);
    return end;
}

void TStream::ReadBuffer(void* buffer, std::int64_t count) {
    // A count of zero skips Read altogether, so an empty transfer succeeds even at the end of the
    // stream.
    if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
    if (count != 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
    // Zero rewinds the source and takes its full size; any other count copies from the source's
    // current position.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    // Copies in blocks of at most 64 KiB: 150000 bytes go as 65536, 65536 and 18928. If a block
    // fails, the blocks before it have already been written.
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

namespace {
// Smaller blocks come from the heap's own free lists anyway.
constexpr std::size_t kWorthRecycling = std::size_t{256} * 1024;
// Guards both the scope count and the waiting buffer, which have to be checked and changed
// together.
std::mutex recycleLock;
int recycleScopes = 0;
std::vector<std::uint8_t> waitingBytes;

// Empty bytes that hold at least size without growing: the waiting buffer
// when it is large enough.
std::vector<std::uint8_t> BytesFor(std::size_t size) {
    std::vector<std::uint8_t> bytes;
    const std::lock_guard<std::mutex> held(recycleLock);
    // The swap takes the buffer out of waiting, so two streams cannot get the same one. Otherwise
    // the result has no capacity, which tells the caller to allocate for itself.
    if (recycleScopes > 0 && size >= kWorthRecycling && waitingBytes.capacity() >= size) bytes.swap(waitingBytes);
    return bytes;
}
}  // namespace

RecycledFileBytes::RecycledFileBytes() {
    const std::lock_guard<std::mutex> held(recycleLock);
    ++recycleScopes;
}

RecycledFileBytes::~RecycledFileBytes() {
    // Declared before the guard and so destroyed after it: the large block is freed once the mutex
    // has been released.
    std::vector<std::uint8_t> freed;
    const std::lock_guard<std::mutex> held(recycleLock);
    if (--recycleScopes == 0) freed.swap(waitingBytes);
}

void LetGoOfBytes(std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> freed;
    freed.swap(bytes);
    // Clearing keeps the capacity, so the buffer waits with size 0 but its memory intact.
    freed.clear();
    const std::lock_guard<std::mutex> held(recycleLock);
    // The larger buffer wins the single waiting place. After the swap freed holds the smaller one,
    // which is released after the lock.
    if (recycleScopes > 0 && freed.capacity() >= kWorthRecycling && freed.capacity() > waitingBytes.capacity())
        freed.swap(waitingBytes);
}

TMemoryStream::~TMemoryStream() { LetGoOfBytes(data_); }

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
    // Seek may leave the position beyond the end, so this check also keeps the subtraction below
    // positive.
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
        // At least doubling the capacity keeps many small writes from reallocating every time.
        if (static_cast<std::size_t>(end) > data_.capacity())
            data_.reserve(std::max<std::size_t>(static_cast<std::size_t>(end), data_.capacity() * 2));
        // Also fills a gap left by seeking past the end: with size 4 and position 10, writing 2
        // bytes gives size 12 with bytes 4 to 9 zero.
        data_.resize(static_cast<std::size_t>(end));
    }
    std::memcpy(data_.data() + position_, buffer, static_cast<std::size_t>(count));
    position_ = end;
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    std::int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? position_ : Size();
    // Clamped at the start but not at the end; a position past the end reads nothing and lets
    // Write extend the block.
    position_ = std::max<std::int64_t>(0, base + offset);
    return position_;
}

void TMemoryStream::SetSize(std::int64_t newSize) {
    data_.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, newSize)));
    // Shrinking pulls the position back to the new end; growing leaves it where it was.
    position_ = std::min(position_, Size());
}

void TMemoryStream::Clear() {
    data_.clear();
    position_ = 0;
}

void TMemoryStream::LoadFromFile(const TFileName& fileName) {
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

void TMemoryStream::SaveToFile(const TFileName& fileName) {
    TFileStream file(fileName, fmCreate);
    SaveToStream(file);
    // Closed explicitly so that a failure reported at closing raises EInOutError; leaving it to
    // the destructor would raise nothing.
    file.Close();
}

void TMemoryStream::LoadFromStream(TStream& source) {
    source.SetPosition(0);
    const std::int64_t size = source.Size();
    // A block that is already large enough is reused as it is, and the waiting buffer is left for
    // others.
    if (data_.capacity() < static_cast<std::size_t>(size)) {
        std::vector<std::uint8_t> recycled = BytesFor(static_cast<std::size_t>(size));
        if (recycled.capacity() >= static_cast<std::size_t>(size)) {
            // The old block is offered for recycling after the waiting one has been taken, so it
            // can fill the vacated place. This also empties data_ before the swap.
            LetGoOfBytes(data_);
            data_.swap(recycled);
        }
    }
    data_.resize(static_cast<std::size_t>(size));
    if (size > 0) source.ReadBuffer(data_.data(), size);
    position_ = 0;
}

void TMemoryStream::SaveToStream(TStream& target) {
    if (!data_.empty()) target.WriteBuffer(data_.data(), Size());
}

std::vector<std::uint8_t> TMemoryStream::TakeBytes() {
    position_ = 0;
    // The buffer moves out without a copy, so the destructor has nothing left to recycle.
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

TFileStream::TFileStream(const TFileName& name, unsigned mode) : fileName_(name.Shown) {
    const std::string& fileName = name.Path;
    namespace files = quarnet::files;
    // Tested first because the low two bits of fmCreate are zero and would pass for fmOpenRead
    // below. The mask still recognises it when share flags are added.
    if (mode == fmCreate || (mode & 0xFF00) == fmCreate) {
        files::OpenedPlainFile made = files::OpenPlainFile(fileName, files::OpenMode::CreateReadWrite);
        if (!made.File.IsOpen())
            throw EFCreateError("Cannot create file \"" + fileName_ + "\". " + std::strerror(made.Error));
        file_ = std::make_unique<files::PlainFile>(std::move(made.File));
        return;
    }
    // Opened is shared between copies of the name, so moving the file out takes it from all of
    // them. Only read mode may take it, as the file was opened beforehand without knowing this
    // mode.
    if ((mode & 3) == fmOpenRead && name.Opened && name.Opened->IsOpen()) {
        file_ = std::make_unique<files::PlainFile>(std::move(*name.Opened));
        // The file may have been read while it was checked, so it is rewound. If that fails it is
        // dropped and the path is opened afresh.
        if (file_->Seek(0, files::PlainFile::From::Start) == 0) return;
        file_.reset();
    }
    files::OpenMode how = files::OpenMode::Read;
    if ((mode & 3) == fmOpenWrite) how = files::OpenMode::Write;
    if ((mode & 3) == fmOpenReadWrite) how = files::OpenMode::ReadWrite;
    // Only a regular file is a file here: a pipe or a device at the name
    // would block the open or never end, and is refused unopened.
    files::OpenedPlainFile opened = files::OpenPlainFile(fileName, how, true);
    if (!opened.File.IsOpen()) {
        // Missing means that no kind was refused, so the system's error explains the failure. A
        // refused folder is reported with the text for EISDIR.
        const bool refused = opened.RefusedKind != files::EntryKind::Missing;
        throw EFOpenError("Cannot open file \"" + fileName_ + "\". " +
                          (!refused                                         ? std::strerror(opened.Error)
                           : opened.RefusedKind == files::EntryKind::Folder ? std::strerror(EISDIR)
                                                                            : "Not a regular file"));
    }
    file_ = std::make_unique<files::PlainFile>(std::move(opened.File));
}

TFileStream::~TFileStream() = default;

void TFileStream::Close() {
    // Makes a second Close harmless.
    if (!file_ || !file_->IsOpen()) return;
    if (const int error = file_->Close(); error != 0)
        throw EInOutError("Cannot close file \"" + fileName_ + "\". " + std::strerror(error), error);
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
    // A closed file reads as zero bytes, which ReadBuffer turns into EReadError for a nonzero
    // count.
    if (!file_ || !file_->IsOpen() || count <= 0) return 0;
    return file_->ReadFull(buffer, static_cast<std::size_t>(count));
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count) {
    if (!file_ || !file_->IsOpen() || count <= 0) return 0;
    file_->Write(buffer, static_cast<std::size_t>(count));
    return static_cast<std::int64_t>(file_->Written());
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    using From = quarnet::files::PlainFile::From;
    return file_->Seek(offset, origin == soBeginning ? From::Start : origin == soCurrent ? From::Here : From::End);
}

void TFileStream::SetSize(std::int64_t newSize) {
    if (!file_->Resize(newSize)) throw EStreamError("Cannot change the size of \"" + fileName_ + "\"");
}

// --- TFileView

TFileView::TFileView(const TFileName& fileName)
    : mapping_(std::make_unique<quarnet::files::FileMapping>(fileName.Path)) {
    if (mapping_->OpenError() != 0)
        throw EFOpenError("Cannot open file \"" + fileName.Shown + "\". " + std::strerror(mapping_->OpenError()));
    if (mapping_->Mapped()) {
        data_ = mapping_->Data();
        size_ = mapping_->Size();
        return;
    }
    // An empty file needs no fallback: the data pointer stays null and the size 0.
    if (mapping_->Empty()) return;
    // Not a plain file, or no mapping: read it.
    TMemoryStream stream;
    stream.LoadFromFile(fileName);
    bytes_ = stream.TakeBytes();
    // Points into the member vector, which therefore must not be resized while the view lives.
    data_ = bytes_.data();
    size_ = bytes_.size();
}

TFileView::~TFileView() = default;

bool TFileView::Cut() const { return mapping_->Cut(); }
