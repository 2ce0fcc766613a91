/*
 * Remembers, in a text file of tab-separated lines, what each picture was made from and what it
 * wrote, to decide which pictures a new run can skip. Load fills the records, then UpToDate is
 * asked about each listed picture; on false the caller makes it and reports with Made, which
 * stores a new record. Prune and Save come after the whole list, since Prune treats a picture
 * never asked about as gone. UpToDate, Made and Warned share their maps under lock_; Load, Prune
 * and Save take no lock and must not overlap them.
 */
#include "gallery/RunState.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>

#include "gallery/RunFolder.h"
#include "platform/files/FileIO.h"

namespace quarnet {
namespace {

// Parse compares the first line with this whole text, so a change here makes every older state
// file count as foreign and be moved aside.
constexpr std::string_view Magic = "quarnet-state\t1";

// r must lie between 1 and 63: with 0 the right shift would be by 64, which is undefined.
std::uint64_t Rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

// All three are odd, so multiplying by them modulo 2 to the 64th loses no bits. Changing one
// changes the digests, and state files already written then fail their own check in Parse.
constexpr std::uint64_t K1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t K2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t K3 = 0x165667B19E3779F9ULL;

std::uint64_t Word(const unsigned char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// Percent-escapes what would break a line of tab-separated fields.
std::string Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // Control characters, space, percent and DEL become a percent sign and two hex digits: "a
        // b%.jpg" is written as a%20b%25.jpg. Bytes from 0x80 up pass unchanged, so UTF-8 names
        // stay readable.
        if (b <= 0x20 || b == '%' || b == 0x7F) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", b);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

bool Unescape(std::string_view text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        unsigned value = 0;
        // Both digits must be inside the text: in "a%2" the sign is at 1, and 1 + 2 reaches the
        // size 3, so it is refused.
        if (i + 2 >= text.size()) return false;
        const auto [end, error] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
        if (error != std::errc() || end != text.data() + i + 3) return false;
        out += static_cast<char>(value);
        i += 2;
    }
    return true;
}

std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const auto tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
    }
}

template <typename T>
bool Number(std::string_view text, T& value, int base = 10) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

void AddFacts(std::string& out, const FileFacts& f) {
    out += f.Present ? "1" : "0";
    for (const std::int64_t n : {f.Size, f.ModifiedNs, f.ChangedNs}) {
        out += '\t';
        out += std::to_string(n);
    }
    for (const std::uint64_t n : {f.Device, f.Node, f.Links}) {
        out += '\t';
        out += std::to_string(n);
    }
    out += f.Plain ? "\t1" : "\t0";
}

// Seven fields from the first.
bool ReadFacts(const std::vector<std::string_view>& fields, std::size_t first, FileFacts& f) {
    // One set of facts fills eight fields, in the order AddFacts writes them: present, three
    // signed numbers, three unsigned ones, plain.
    if (fields.size() < first + 8) return false;
    if (fields[first] != "0" && fields[first] != "1") return false;
    f.Present = fields[first] == "1";
    f.Plain = fields[first + 7] == "1";
    return Number(fields[first + 1], f.Size) && Number(fields[first + 2], f.ModifiedNs) &&
           Number(fields[first + 3], f.ChangedNs) && Number(fields[first + 4], f.Device) &&
           Number(fields[first + 5], f.Node) && Number(fields[first + 6], f.Links);
}

std::string Hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

namespace {
// Digest64 a block at a time: the words as they come, the tail and the
// mixing at the end.
class Digester {
public:
    // The size enters at the start, so it must be known before the first word. Inputs that differ
    // only in trailing zero bytes thus start from different values, though their padded tails may
    // be equal.
    Digester(std::uint64_t size, std::uint64_t seed) : h_(seed ^ (size * K1)) {}
    // count is a multiple of 8.
    void Words(const unsigned char* p, std::size_t count) {
        for (std::size_t i = 0; i + 8 <= count; i += 8) h_ = Rotl(h_ ^ (Word(p + i) * K2), 29) * K1 + K3;
    }
    std::uint64_t Finish(const unsigned char* p, std::size_t count) {
        std::uint64_t tail = 0;
        for (std::size_t k = 0; k < count; ++k) tail |= static_cast<std::uint64_t>(p[k]) << (8 * k);
        std::uint64_t h = Rotl(h_ ^ (tail * K2), 29) * K1 + K3;
        // Spreads every input bit over the whole value.
        h ^= h >> 33;
        h *= K2;
        h ^= h >> 29;
        h *= K3;
        h ^= h >> 32;
        return h;
    }

private:
    std::uint64_t h_;
};
}  // namespace

std::uint64_t Digest64(const void* data, std::size_t size, std::uint64_t seed) {
    const auto* p = static_cast<const unsigned char*>(data);
    Digester digest(size, seed);
    const std::size_t words = size - size % 8;
    digest.Words(p, words);
    return digest.Finish(p + words, size - words);
}

std::optional<std::uint64_t> DigestOfFile(const std::string& path, bool followLinks) {
    files::OpenedPlainFile opened =
        files::OpenPlainFile(RunPath(path), followLinks ? files::OpenMode::Read : files::OpenMode::ReadNoLink);
    files::PlainFile& file = opened.File;
    if (!file.IsOpen()) return std::nullopt;
    // Read in blocks, never held whole: a large picture costs no memory.
    const std::optional<std::int64_t> known = file.Size();
    if (!known) return std::nullopt;
    const auto size = static_cast<std::uint64_t>(*known);
    Digester digest(size, 0);
    std::uint64_t total = 0;
    // Up to 7 bytes can be carried over in front of a full 65536-byte read, hence the extra room.
    unsigned char buffer[65536 + 8];
    std::size_t carry = 0;  // bytes of a word not yet complete, at the buffer's start
    for (;;) {
        const std::int64_t got = file.Read(buffer + carry, 65536);
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        total += static_cast<std::uint64_t>(got);
        const std::size_t held = carry + static_cast<std::size_t>(got);
        const std::size_t words = held - held % 8;
        digest.Words(buffer, words);
        carry = held - words;
        // The incomplete word moves to the front so that the next read continues it. With reads of
        // 10 and 10 bytes, 8 are digested and 2 carried, then 12 are held, 8 digested and 4 left
        // for Finish.
        std::memmove(buffer, buffer + words, carry);
    }
    // A file that changed while it was read has no digest of its own.
    if (total != size) return std::nullopt;
    return digest.Finish(buffer, carry);
}

FileFacts FactsOf(const std::string& path, bool followLinks) {
    const files::Facts seen = files::FactsOf(RunPath(path), followLinks);
    FileFacts facts;
    // A missing file keeps the default facts, so two missing files compare equal; OutputStillMade
    // relies on this for an output that was not written.
    if (!seen.Present) return facts;
    facts.Present = true;
    facts.Size = seen.Size;
    facts.ModifiedNs = seen.ModifiedNs;
    facts.ChangedNs = seen.ChangedNs;
    facts.Device = seen.Identity.Device;
    facts.Node = seen.Identity.Node;
    facts.Links = seen.Links;
    facts.Plain = seen.Kind == files::EntryKind::Regular;
    return facts;
}

RunState::RunState(std::string stateFile, std::string shape) : file_(std::move(stateFile)), shape_(std::move(shape)) {}

void RunState::Load(const std::function<void(const std::string&)>& warn) {
    records_.clear();
    changed_ = loaded_ = false;
    const FileFacts facts = FactsOf(file_, false);
    if (!facts.Present) return;
    std::string text;
    // A link, folder or device is not opened; it goes the same way as a damaged file.
    bool readable = facts.Plain;
    if (readable) {
        files::OpenedPlainFile opened = files::OpenPlainFile(RunPath(file_), files::OpenMode::ReadNoLink);
        readable = opened.File.IsOpen();
        if (readable) {
            char buffer[65536];
            for (;;) {
                const std::int64_t got = opened.File.Read(buffer, sizeof buffer);
                if (got <= 0) {
                    readable = got == 0;
                    break;
                }
                text.append(buffer, static_cast<std::size_t>(got));
            }
        }
    }
    if (readable && Parse(text)) {
        loaded_ = true;
        return;
    }
    // Parse adds records as it goes, so a refusal near the end may have left some behind.
    records_.clear();
    // Kept for a look, out of the way of the next run's file.
    const std::string aside = file_ + ".bad";
    if (const int error = files::RenameFile(RunPath(file_), RunPath(aside)); error == 0)
        warn(file_ + " is damaged or not this program's: moved to " + aside + "; every picture is made again");
    else
        warn(file_ + " is damaged or not this program's (and cannot be moved aside: " + std::strerror(error) +
             "); every picture is made again");
}

bool RunState::Parse(std::string_view text) {
    // The last line holds the count of records and the digest of all
    // before it: a file cut short or edited is not taken.
    if (text.empty() || text.back() != '\n') return false;
    // Steps over the closing newline to find the one before it. What follows is the last line, and
    // body keeps its own final newline because Save digests that too.
    const auto lastStart = text.rfind('\n', text.size() - 2);
    if (lastStart == std::string_view::npos) return false;
    const std::string_view body = text.substr(0, lastStart + 1);
    const auto end = Fields(text.substr(lastStart + 1, text.size() - lastStart - 2));
    std::uint64_t digest = 0;
    std::size_t count = 0;
    if (end.size() != 3 || end[0] != "E" || !Number(end[1], count) || !Number(end[2], digest, 16)) return false;
    if (Digest64(body.data(), body.size()) != digest) return false;

    std::vector<std::string> shapes;
    // Points into the map, whose entries stay where they are as others are added. L, W and O lines
    // belong to the P line before them.
    Record* current = nullptr;
    std::size_t start = 0;
    bool first = true;
    while (start < body.size()) {
        const auto stop = body.find('\n', start);
        const std::string_view line = body.substr(start, stop - start);
        start = stop + 1;
        if (first) {
            if (line != Magic) return false;
            first = false;
            continue;
        }
        const auto f = Fields(line);
        std::string text1;
        if (f[0] == "S" && f.size() == 2) {
            if (!Unescape(f[1], text1)) return false;
            shapes.push_back(std::move(text1));
        } else if (f[0] == "P" && f.size() == 16) {
            std::size_t shape = 0;
            std::string name;
            Record record;
            // The shape is an index into the S lines read so far: after two of them, only 0 and 1
            // are valid.
            if (!Unescape(f[1], name) || !Number(f[2], shape) || shape >= shapes.size()) return false;
            record.Shape = shapes[shape];
            if (!ReadFacts(f, 3, record.Source)) return false;
            if (!Number(f[11], record.Info.Width) || !Number(f[12], record.Info.Height) ||
                !Number(f[13], record.Info.ThumbWidth) || !Number(f[14], record.Info.ThumbHeight))
                return false;
            if (f[15] != "-") return false;
            auto& slot = records_[name];
            slot = std::move(record);
            current = &slot;
        } else if (f[0] == "L" && f.size() == 3 && current != nullptr) {
            if (!Unescape(f[1], current->Info.LinkName) || !Unescape(f[2], current->Info.ThumbName)) return false;
        } else if (f[0] == "W" && f.size() == 2 && current != nullptr) {
            if (!Unescape(f[1], text1)) return false;
            current->Warnings.push_back(std::move(text1));
        } else if (f[0] == "O" && f.size() == 11 && current != nullptr) {
            Output output;
            if (!Unescape(f[1], output.Path) || !ReadFacts(f, 2, output.Facts)) return false;
            if (!output.Facts.Present && f[10] != "-") return false;
            if (output.Facts.Present && !Number(f[10], output.Digest, 16)) return false;
            current->Outputs.push_back(std::move(output));
        } else {
            return false;
        }
    }
    // A name listed twice overwrites its first record, so the total falls short of a count that
    // includes both and the file is refused.
    return !first && records_.size() == count;
}

bool RunState::OutputStillMade(Output& output) {
    const FileFacts now = FactsOf(output.Path, false);
    // Equal facts settle it without reading the file, also when the output was absent then and is
    // absent now.
    if (now == output.Facts) return true;
    // Size is compared before the digest so that a file of another length is not read at all. Once
    // the facts differ, a file with further hard links is refused whatever its content.
    if (!now.Present || !output.Facts.Present || !now.Plain || now.Links != 1 || now.Size != output.Facts.Size)
        return false;
    // Touched or copied back, but the same bytes: still what was made.
    const auto digest = DigestOfFile(output.Path);
    if (!digest || *digest != output.Digest) return false;
    // With the new facts the next run can pass on the quick comparison, once the caller has seen
    // Changed() and saved.
    output.Facts = now;
    changed_ = true;
    return true;
}

bool RunState::UpToDate(const std::string& name, const std::vector<std::string>& outputs, TImgInfo& info) {
    const std::lock_guard<std::mutex> held(lock_);
    // Marked even when the picture turns out stale, because Prune drops the record of a name not
    // in seen_.
    seen_.insert(name);
    const auto it = records_.find(name);
    bool fresh = it != records_.end() && !written_.count(name) && it->second.Shape == shape_ &&
                 it->second.Outputs.size() == outputs.size();
    if (fresh) {
        Record& record = it->second;
        // Compares the paths first, in the order Made stored them, and looks at the disk only when
        // they agree. An output claimed by a picture made earlier in this run fails too, as that
        // picture writes it anew.
        for (std::size_t i = 0; fresh && i < outputs.size(); ++i)
            fresh = record.Outputs[i].Path == outputs[i] && !written_.count(outputs[i]);
        fresh = fresh && FactsOf(name, true) == record.Source;
        for (std::size_t i = 0; fresh && i < outputs.size(); ++i) fresh = OutputStillMade(record.Outputs[i]);
    }
    if (!fresh) {
        // Made again: what it writes is not what later pictures of the
        // list may take as theirs.
        if (it != records_.end()) {
            records_.erase(it);
            changed_ = true;
        }
        // The source as it is before it is read: changed while it is made,
        // it is made again next time. One this run writes is taken when
        // it is made.
        if (!written_.count(name)) sourcesBefore_[name] = FactsOf(name, true);
        // Claimed now, before the caller writes anything. If a.bmp is to write a.jpg and a.jpg is
        // asked about later, a.jpg is made again whatever its facts say.
        written_.insert(outputs.begin(), outputs.end());
        return false;
    }
    info = it->second.Info;
    ++reused_;
    // Replay runs with lock_ held, so it must not call UpToDate, Made or Warned on this object:
    // the mutex is not recursive.
    if (replay_)
        for (const std::string& message : it->second.Warnings) replay_(name, message);
    return true;
}

void RunState::Made(const std::string& name, const std::vector<std::string>& outputs, const TImgInfo& info) {
    Record record;
    record.Shape = shape_;
    {
        const std::lock_guard<std::mutex> held(lock_);
        const auto before = sourcesBefore_.find(name);
        record.Source = before != sourcesBefore_.end() ? before->second : FactsOf(name, true);
    }
    record.Info = info;
    // Runs without lock_, so other workers can go on while the outputs are read back.
    for (const std::string& path : outputs) {
        Output output;
        output.Path = path;
        output.Facts = FactsOf(path, false);
        if (output.Facts.Present) {
            // Without a digest no new record is stored. UpToDate has already erased the old one,
            // so the next run makes the picture again.
            const auto digest = DigestOfFile(path);
            // An output that cannot be read back cannot be checked later.
            if (!digest) return;
            output.Digest = *digest;
        }
        record.Outputs.push_back(std::move(output));
    }
    const std::lock_guard<std::mutex> held(lock_);
    if (const auto told = warnings_.find(name); told != warnings_.end()) {
        record.Warnings = std::move(told->second);
        warnings_.erase(told);
    }
    records_[name] = std::move(record);
    changed_ = true;
}

void RunState::Warned(const std::string& name, const std::string& message) {
    const std::lock_guard<std::mutex> held(lock_);
    warnings_[name].push_back(message);
}

std::vector<std::string> RunState::Prune(const std::string& thumbDir) {
    std::vector<std::string> removed;
    std::set<std::string> kept;
    for (const auto& [name, record] : records_)
        if (seen_.count(name))
            for (const Output& output : record.Outputs) kept.insert(output.Path);
    // Adds the files of pictures made in this run that ended without a record, which the loop
    // above cannot see.
    kept.insert(written_.begin(), written_.end());
    // The slash keeps a neighbour out: with thumbDir Thumbnails, the first 11 characters of
    // Thumbnails2/x.jpg are Thumbnails2, not Thumbnails/.
    const std::string inside = thumbDir + "/";
    for (auto it = records_.begin(); it != records_.end();) {
        if (seen_.count(it->first)) {
            ++it;
            continue;
        }
        for (Output& output : it->second.Outputs) {
            if (output.Path.compare(0, inside.size(), inside) != 0 || kept.count(output.Path)) continue;
            // The content is checked before the removal, so a file edited since it was made stays.
            // Only a removal that succeeds is reported, but the record is dropped either way.
            if (output.Facts.Present && OutputStillMade(output) && files::RemoveFile(RunPath(output.Path)) == 0)
                removed.push_back(output.Path);
        }
        it = records_.erase(it);
        changed_ = true;
    }
    return removed;
}

void RunState::Save() const {
    // Never written through a link or onto anything but a file of its own.
    if (const FileFacts there = FactsOf(file_, false); there.Present && !there.Plain) return;
    std::string text(Magic);
    text += '\n';
    // Each distinct shape is written once and numbered by first appearance, which is the index
    // Parse gives its S lines. The size is taken before the insertion, so the first shape gets 0.
    std::map<std::string, std::size_t> shapes;
    for (const auto& [name, record] : records_)
        if (shapes.emplace(record.Shape, shapes.size()).second) text += "S\t" + Escape(record.Shape) + "\n";
    for (const auto& [name, record] : records_) {
        text += "P\t" + Escape(name) + "\t" + std::to_string(shapes.at(record.Shape)) + "\t";
        AddFacts(text, record.Source);
        for (const std::int32_t n :
             {record.Info.Width, record.Info.Height, record.Info.ThumbWidth, record.Info.ThumbHeight}) {
            text += '\t';
            text += std::to_string(n);
        }
        text += "\t-\n";
        text += "L\t" + Escape(record.Info.LinkName) + "\t" + Escape(record.Info.ThumbName) + "\n";
        for (const Output& output : record.Outputs) {
            text += "O\t" + Escape(output.Path) + "\t";
            AddFacts(text, output.Facts);
            text += "\t" + (output.Facts.Present ? Hex(output.Digest) : std::string("-")) + "\n";
        }
        for (const std::string& message : record.Warnings) text += "W\t" + Escape(message) + "\n";
    }
    // The digest covers everything up to here but not this line, which Parse cuts off before
    // checking.
    text += "E\t" + std::to_string(records_.size()) + "\t" + Hex(Digest64(text.data(), text.size())) + "\n";
    files::ReplaceRules rules;
    rules.Shown = file_;
    files::ReplaceFileContent(RunPath(file_), text.data(), text.size(), rules);
}

}  // namespace quarnet
