// The file tasks on real links, pipes and folders: listings tell what each
// entry is, whole reads stop at the limit of a stream, nothing waits at a
// pipe, and the current folder comes back.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/files/FileIO.h"

namespace fs = std::filesystem;

namespace quarnet::files {
namespace {

// The tests run the file tasks on a small tree of real entries and compare the kinds, sizes and
// errno values they return with what was put there. SetUp builds the tree anew for each test and
// TearDown deletes it, so a test may change modes, rename or remove entries freely. Expected
// numbers follow from the bytes written here: the stream is a temporary, closed at the end of the
// statement, so a file is complete before the next line looks at it. Calls that might wait at the
// writerless pipe go through Within5s.
void Write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Holds seven entries under root_, one of them hidden, so a plain listing shows six names. A new
// entry here changes the counts in the listing test.
class FileTasks : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number and the test's name keep runs at the same time out of each other's
        // folder.
        root_ = fs::temp_directory_path() / ("quarnet-fileio-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A crashed run with the same process number may have left this folder, and mkfifo or
        // create_symlink would fail on names that exist.
        fs::remove_all(root_);
        fs::create_directories(root_ / "sub");
        Write(root_ / "a.jpg", "picture");
        Write(root_ / ".hidden.jpg", "hidden");
        // Link texts are relative, so they resolve from root_, where the links lie, whatever the
        // current folder is.
        fs::create_symlink("a.jpg", root_ / "link.jpg");
        fs::create_symlink("sub", root_ / "linked-folder");
        fs::create_symlink("gone.jpg", root_ / "dangling.jpg");
        ASSERT_EQ(::mkfifo(Path("pipe.jpg").c_str(), 0644), 0);
    }
    void TearDown() override { fs::remove_all(root_); }
    std::string Path(const std::string& name) const { return (root_ / name).string(); }

    fs::path root_;
};

template <typename F>
auto Within5s(F f) {
    // The launch policy must be async: a deferred call would not start until get(), and wait_for
    // would report deferred instead of ready.
    auto done = std::async(std::launch::async, f);
    EXPECT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "blocked";
    return done.get();
}

TEST_F(FileTasks, AListingTellsEachEntrysKindWithLinksFollowed) {
    struct Expected {
        EntryKind Kind;
        bool IsLink;
    };
    const std::map<std::string, Expected> expected = {
        {"a.jpg", {EntryKind::Regular, false}},       {"sub", {EntryKind::Folder, false}},
        {"link.jpg", {EntryKind::Regular, true}},     {"linked-folder", {EntryKind::Folder, true}},
        {"dangling.jpg", {EntryKind::Missing, true}}, {"pipe.jpg", {EntryKind::Pipe, false}},
    };
    const FolderListing listing = ListFolder(root_.string());
    ASSERT_EQ(listing.Error, 0);
    std::map<std::string, FolderEntry> seen;
    for (const FolderEntry& entry : listing.Entries) seen[entry.Name] = entry;
    // Checked before the names are looked up, because operator[] on seen would quietly add a
    // missing one.
    ASSERT_EQ(seen.size(), expected.size()) << "no '.', '..' or hidden names";
    for (const auto& [name, want] : expected) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(seen.count(name));
        EXPECT_EQ(seen[name].Kind, want.Kind);
        EXPECT_EQ(seen[name].IsLink, want.IsLink);
    }
    // A followed link carries the identity of its target, so two names for one file can be
    // recognised as the same.
    EXPECT_EQ(seen["link.jpg"].Identity, IdentityOf(Path("a.jpg")));
    EXPECT_EQ(seen["linked-folder"].Identity, IdentityOf(Path("sub")));

    // The second argument adds .hidden.jpg and nothing else: 6 + 1 = 7, with '.' and '..' still
    // left out.
    const FolderListing all = ListFolder(root_.string(), true);
    EXPECT_EQ(all.Entries.size(), expected.size() + 1);

    EXPECT_EQ(ListFolder(Path("missing")).Error, ENOENT);
    EXPECT_EQ(ListFolder(Path("a.jpg")).Error, ENOTDIR);
}

TEST_F(FileTasks, FactsDescribeALinkOrWhatItLeadsTo) {
    ::chmod(Path("a.jpg").c_str(), 0640);
    // Size 7 is the length of "picture" and 0640 was set on a.jpg, so both values can only have
    // come through the link.
    const Facts followed = FactsOf(Path("link.jpg"));
    EXPECT_TRUE(followed.Present);
    EXPECT_EQ(followed.Kind, EntryKind::Regular);
    EXPECT_EQ(followed.Size, 7);
    EXPECT_EQ(followed.Permissions, 0640);
    EXPECT_EQ(followed.Identity, IdentityOf(Path("a.jpg")));
    const Facts itself = FactsOf(Path("link.jpg"), false);
    EXPECT_EQ(itself.Kind, EntryKind::Link);
    EXPECT_NE(itself.Identity, followed.Identity);
    // Following a link to a name that is gone fails like a missing file, although the link itself
    // exists.
    const Facts gone = FactsOf(Path("dangling.jpg"));
    EXPECT_FALSE(gone.Present);
    EXPECT_EQ(gone.Error, ENOENT);
}

TEST_F(FileTasks, WholeReadsStopAtTheLimitOfAStreamOnly) {
    const std::string big(100000, 'x');
    Write(root_ / "big.bin", big);
    const WholeFile file = ReadWholeFile(Path("big.bin"), 1000);
    EXPECT_EQ(file.Error, 0);
    EXPECT_FALSE(file.TooLong) << "a regular file is read whole whatever the limit";
    EXPECT_EQ(std::string(file.Bytes.begin(), file.Bytes.end()), big);

    struct Case {
        std::size_t Written;
        bool TooLong;
    };
    // The reader stops early: the writer must not die of it.
    std::signal(SIGPIPE, SIG_IGN);
    // The limit is 2 * 65536 = 131072 bytes: 1000 stays below it and is read to the end, 300000
    // passes it and is cut short.
    for (const Case c : {Case{1000, false}, Case{300000, true}}) {
        SCOPED_TRACE(c.Written);
        // Opening a pipe for writing waits until a reader opens it, so the writer needs its own
        // thread beside the read.
        std::thread writer([&] {
            std::ofstream pipe(Path("pipe.jpg"), std::ios::binary);
            pipe << std::string(c.Written, 'p');
        });
        const WholeFile streamed = ReadWholeFile(Path("pipe.jpg"), std::size_t{65536} * 2);
        // Joined before the next case, so that a late writer cannot mix its bytes into the
        // following read.
        writer.join();
        EXPECT_EQ(streamed.TooLong, c.TooLong);
        // A stream over the limit gives no bytes at all, not its first part, so a caller cannot
        // take a cut file for a whole one.
        EXPECT_EQ(streamed.Bytes.size(), c.TooLong ? 0 : c.Written);
    }
    EXPECT_EQ(ReadWholeFile(Path("sub"), 1000).Error, EISDIR);
    EXPECT_EQ(ReadWholeFile(Path("missing"), 1000).Error, ENOENT);
}

TEST_F(FileTasks, OnlyRegularFilesOpenWhenAskedAndNothingWaits) {
    struct Case {
        std::string Name;
        int Error;
        EntryKind Refused;
    };
    // RefusedKind is Missing both for a file that opened and for a name that is not there; only
    // Error tells these two apart.
    const Case cases[] = {
        {"a.jpg", 0, EntryKind::Missing},        {"link.jpg", 0, EntryKind::Missing},
        {"pipe.jpg", EINVAL, EntryKind::Pipe},   {"sub", EISDIR, EntryKind::Folder},
        {"missing", ENOENT, EntryKind::Missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // No one writes to pipe.jpg, so an ordinary blocking open for reading would wait here for
        // good.
        OpenedPlainFile opened = Within5s([&] { return OpenPlainFile(Path(c.Name), OpenMode::Read, true); });
        EXPECT_EQ(opened.Error, c.Error);
        EXPECT_EQ(opened.RefusedKind, c.Refused);
        EXPECT_EQ(opened.File.IsOpen(), c.Error == 0);
    }
    // The same link opens under OpenMode::Read above; ReadNoLink refuses a link as the last part
    // of the path.
    EXPECT_EQ(OpenPlainFile(Path("link.jpg"), OpenMode::ReadNoLink).Error, ELOOP);
}

TEST_F(FileTasks, APlainFileIsWrittenAppendedSoughtAndCut) {
    {
        OpenedPlainFile made = OpenPlainFile(Path("new.txt"), OpenMode::Create);
        ASSERT_TRUE(made.File.IsOpen());
        EXPECT_TRUE(made.File.Write("hello", 5));
        EXPECT_EQ(made.File.Close(), 0);
    }
    {
        // The block closes the file before it is opened again; five bytes plus six make the 11
        // expected below.
        OpenedPlainFile more = OpenPlainFile(Path("new.txt"), OpenMode::Append);
        EXPECT_TRUE(more.File.Write(" world", 6));
    }
    OpenedPlainFile both = OpenPlainFile(Path("new.txt"), OpenMode::ReadWrite);
    ASSERT_TRUE(both.File.IsOpen());
    EXPECT_EQ(both.File.Size(), 11);
    EXPECT_EQ(both.File.Seek(6, PlainFile::From::Start), 6);
    char word[16] = {};
    // Sixteen bytes are asked for and five remain after offset 6, so the short count marks the end
    // of the file. The zeros left in word end the string.
    EXPECT_EQ(both.File.ReadFull(word, sizeof word), 5);
    EXPECT_EQ(std::string(word), "world");
    EXPECT_TRUE(both.File.Resize(5));
    EXPECT_EQ(both.File.Size(), 5);
    // Reading had reached byte 11, beyond the new length of 5, and that counts as the end, not as
    // an error.
    EXPECT_EQ(both.File.Read(word, sizeof word), 0) << "at the end once cut";
    EXPECT_EQ(OpenPlainFile(Path("missing"), OpenMode::Append).Error, ENOENT);
}

TEST_F(FileTasks, ARenameReplacesAndARemovalTakesALinkItself) {
    Write(root_ / "b.jpg", "other");
    EXPECT_EQ(RenameFile(Path("b.jpg"), Path("a.jpg")), 0);
    // The new length of 5 instead of 7 proves the replacement. A limit of 0 does not matter for a
    // regular file.
    EXPECT_EQ(ReadWholeFile(Path("a.jpg"), 0).Bytes.size(), 5u);
    EXPECT_EQ(RemoveFile(Path("link.jpg")), 0);
    // Asked without following, since a followed lookup could not tell a removed link from a
    // dangling one.
    EXPECT_EQ(FactsOf(Path("link.jpg"), false).Kind, EntryKind::Missing);
    EXPECT_EQ(FactsOf(Path("a.jpg")).Kind, EntryKind::Regular);
    EXPECT_EQ(RemoveFile(Path("missing")), ENOENT);
    EXPECT_EQ(RenameFile(Path("missing"), Path("b.jpg")), ENOENT);
}

TEST_F(FileTasks, TheCurrentFolderComesBackEvenWhenItsNameMoved) {
    // The current folder belongs to the whole process, so it is put back at the end, before
    // TearDown deletes the folder the test stands in.
    const fs::path start = fs::current_path();
    fs::create_directories(root_ / "here");
    fs::current_path(root_ / "here");
    {
        CurrentFolderScope scope(Path("sub"));
        EXPECT_EQ(scope.Error(), 0);
        EXPECT_EQ(fs::current_path(), fs::canonical(root_ / "sub"));
        // The folder to return to changes its name while the scope is open, so going back by the
        // remembered path would fail.
        fs::rename(root_ / "here", root_ / "moved");
    }
    EXPECT_EQ(fs::current_path(), fs::canonical(root_ / "moved"));
    {
        // A scope that could not enter its folder reports the error and leaves the current folder
        // as it was.
        CurrentFolderScope refused(Path("missing"));
        EXPECT_EQ(refused.Error(), ENOENT);
    }
    EXPECT_EQ(fs::current_path(), fs::canonical(root_ / "moved"));
    EXPECT_EQ(ChangeCurrentFolder(Path("a.jpg")), ENOTDIR);
    fs::current_path(start);
}

TEST_F(FileTasks, OnlyARegularFileWithBytesIsMapped) {
    const FileMapping picture(Path("a.jpg"));
    ASSERT_TRUE(picture.Mapped());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(picture.Data()), picture.Size()), "picture");
    EXPECT_FALSE(picture.Cut());

    Write(root_ / "empty.jpg", "");
    const FileMapping empty(Path("empty.jpg"));
    // Empty() sets a file without bytes apart from one that could not be mapped; both have
    // Mapped() false.
    EXPECT_TRUE(empty.Empty());
    EXPECT_FALSE(empty.Mapped());

    // The mapping is made on another thread, and the pointer lets it be handed back through the
    // future.
    const auto pipe = Within5s([&] { return std::make_unique<FileMapping>(Path("pipe.jpg")); });
    EXPECT_FALSE(pipe->Mapped());
    EXPECT_FALSE(pipe->Empty());
    EXPECT_EQ(pipe->OpenError(), 0) << "a pipe is left to the reader";
    EXPECT_EQ(FileMapping(Path("missing")).OpenError(), ENOENT);
}

}  // namespace
}  // namespace quarnet::files
