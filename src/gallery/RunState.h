// RunState: what the pictures' outputs were made from, kept between runs in
// a small file in the thumbnail folder, so that a re-run makes again only
// the pictures whose source, settings or outputs changed.
//
// A picture is taken as it is when its source has the size, modification
// and change times and identity it had when it was made, the settings and
// the program are the same, every file it wrote is still a plain file with
// the content it wrote (same file facts, or else the same digest), and no
// picture before it in this run writes its source or one of its files.
// Its row is then written from the record; page and files come out as a
// full run would make them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "gallery/GalleryView.h"
#include "gallery/Thumb.h"

namespace quarnet {

// The records' file name, in the thumbnail folder (hidden, so never listed).
inline constexpr std::string_view RunStateName = ".gallery-state";

// A 64-bit digest of bytes: detects an edited or replaced output, not a
// forged one. Word at a time, so it runs at the speed the bytes are read.
std::uint64_t Digest64(const void* data, std::size_t size, std::uint64_t seed = 0);
// The digest of a file's content; nullopt when it cannot be read (or is a
// link, unless followLinks).
std::optional<std::uint64_t> DigestOfFile(const std::string& path, bool followLinks = false);

// What the file system says of one file, as a record keeps it.
struct FileFacts {
    bool Present = false;
    std::int64_t Size = 0;
    std::int64_t ModifiedNs = 0;
    std::int64_t ChangedNs = 0;
    std::uint64_t Device = 0;
    std::uint64_t Node = 0;
    std::uint64_t Links = 0;
    bool Plain = false;  // a regular file, not a link, folder or device
    friend bool operator==(const FileFacts&, const FileFacts&) = default;
};
// followLinks: the source is read through a link; outputs are looked at as
// they are.
FileFacts FactsOf(const std::string& path, bool followLinks);

class RunState : public PictureRecords {
public:
    // stateFile: where the records live (in the thumbnail folder). shape:
    // the settings and program that shape every output; a record made
    // under another shape is not taken.
    RunState(std::string stateFile, std::string shape);

    // Reads the file. A damaged or foreign one is moved aside (to the same
    // name + ".bad") and warn is told; the run is then a full one.
    void Load(const std::function<void(const std::string&)>& warn);
    // Takes no record: every picture is made (--force); the file is still
    // written at the end.
    void ForgetAll() {
        records_.clear();
        changed_ = true;
    }

    bool UpToDate(const std::string& name, const std::vector<std::string>& outputs, TImgInfo& info) override;
    void Made(const std::string& name, const std::vector<std::string>& outputs, const TImgInfo& info) override;

    // A warning about the picture name while it is made: kept with its
    // record and told again, through replay, whenever the record is taken,
    // so that a damaged picture does not pass for a sound one on a re-run.
    void Warned(const std::string& name, const std::string& message);
    void SetReplay(std::function<void(const std::string& name, const std::string& message)> replay) {
        replay_ = std::move(replay);
    }

    // Removes the thumbnails of pictures not listed in this run whose files
    // are still what this program made (and that no listed picture writes),
    // and drops their records. Only files inside thumbDir are removed.
    // Returns the files removed.
    std::vector<std::string> Prune(const std::string& thumbDir);

    // Writes the records (a file put in place whole).
    void Save() const;
    // True when the records differ from the file's (a picture made, a
    // record dropped or brought up to date).
    bool Changed() const { return changed_; }
    // True when Load found a file it took.
    bool Loaded() const { return loaded_; }

    int Reused() const { return reused_; }

private:
    struct Output {
        std::string Path;
        FileFacts Facts;
        std::uint64_t Digest = 0;
    };
    struct Record {
        std::string Shape;
        FileFacts Source;
        TImgInfo Info;
        std::vector<Output> Outputs;
        std::vector<std::string> Warnings;
    };
    bool Parse(std::string_view text);
    bool OutputStillMade(Output& output);

    std::string file_;
    std::string shape_;
    std::mutex lock_;
    std::map<std::string, Record> records_;
    std::set<std::string> seen_;                                // pictures listed in this run
    std::set<std::string> written_;                             // files pictures made in this run write
    std::map<std::string, std::vector<std::string>> warnings_;  // of pictures being made
    std::map<std::string, FileFacts> sourcesBefore_;            // of pictures to make, before they are
    std::function<void(const std::string&, const std::string&)> replay_;
    int reused_ = 0;
    bool changed_ = false;
    bool loaded_ = false;
};

}  // namespace quarnet
