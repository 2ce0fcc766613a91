// The file layer's rule on real links, pipes, devices and hard links: what
// is read is a regular file opened without waiting, what is replaced is
// never written through, and a run's leftovers are cleared.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/files/Files.h"

namespace fs = std::filesystem;

namespace quarnet::files {
namespace {

// Each test lays out entries in a folder "in", where writing is allowed, and a folder "out" beside
// it, then opens or replaces names through the file layer and looks at both folders with plain
// standard streams. ReplaceRules carries the bounds: Within names the folder to stay in, and other
// fields decide about links and modes. Replacement is tried as one call, ReplaceFileContent, and
// in steps, where a ReplacingFile is written and then committed or dropped. Refusals come back as
// a reason text or an EFileCreateError, and the tests compare the exact words.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void Write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A folder (the one a run may write in) beside a folder outside it.
class FileRule : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("quarnet-files-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "in" / "Thumb");
        fs::create_directories(root_ / "out");
        // Stands for everything outside: tests that aim links at it read it again at the end, and
        // any other content means a write went through.
        Write(root_ / "out" / "notes.txt", "private notes");
        inside_ = (root_ / "in").string();
    }
    void TearDown() override { fs::remove_all(root_); }
    std::string In(const std::string& name) const { return inside_ + "/" + name; }

    fs::path root_;
    std::string inside_;
};

// The same rules on both roads to a whole file: a file without a name until
// the commit, and a named temporary file (file systems without the first).
class BothRoads : public FileRule, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        FileRule::SetUp();
        // The switch is set for the process, not for one file, so it has to be chosen before the
        // test makes its first file.
        UseUnnamedFiles(GetParam());
    }
    void TearDown() override {
        // Put back so that tests outside this suite run with unnamed files again, whichever road
        // ran last.
        UseUnnamedFiles(true);
        FileRule::TearDown();
    }
};

// The lambda turns true and false into readable endings for the test names.
INSTANTIATE_TEST_SUITE_P(Files, BothRoads, ::testing::Values(true, false),
                         [](const auto& road) { return road.param ? "Unnamed" : "Named"; });

// The names in folder, sorted.
std::vector<std::string> NamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // A directory is read in no fixed order. Sorting makes two lists comparable and is required by
    // the binary_search calls on them.
    std::sort(names.begin(), names.end());
    return names;
}

// Something that ends in seconds or fails: a blocked open must not hang the test.
template <typename F>
auto Within5s(F f) {
    auto done = std::async(std::launch::async, f);
    EXPECT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "blocked";
    // get() also rethrows what f threw, so a caller can catch a refusal as if f had run on its own
    // thread.
    return done.get();
}

TEST_F(FileRule, TargetsThatAreNoFileOfTheFolderAreRefusedAndNothingIsWrittenThroughThem) {
    ASSERT_EQ(::mkfifo(In("Thumb/pipe.jpg").c_str(), 0644), 0);
    fs::create_directory(In("Thumb/folder.jpg"));
    // The link texts count from the folder of the link: "../../out" from in/Thumb and "../out"
    // from in both reach root_/out.
    fs::create_symlink("/dev/null", In("Thumb/null.jpg"));
    fs::create_symlink("../../out/notes.txt", In("Thumb/out.jpg"));
    fs::create_symlink("../../out/new.txt", In("Thumb/dangling.jpg"));
    fs::create_directory_symlink("../out", In("away"));
    struct Case {
        std::string Target;
        std::string Reason;
    };
    // The reason depends on where the path leaves the folder. If the last name is a link that
    // leads out, it is called a link; if a folder on the way leads out, as "away" or ".." does,
    // the target lies outside. The dangling link would create out/new.txt if it were followed.
    const std::vector<Case> cases = {
        {In("Thumb/pipe.jpg"), "is a pipe"},
        {In("Thumb/folder.jpg"), "Is a directory"},
        {In("Thumb/null.jpg"), "is a link leading out of the folder"},
        {In("Thumb/out.jpg"), "is a link leading out of the folder"},
        {In("Thumb/dangling.jpg"), "is a link leading out of the folder"},
        {In("away/t.jpg"), "lies outside the folder"},
        {In("../out/t.jpg"), "lies outside the folder"},
        {(root_ / "out" / "t.jpg").string(), "lies outside the folder"},
    };
    ReplaceRules rules;
    rules.Within = inside_;
    // Named as given, or by the name it is shown by.
    for (const std::string shown : {"", "t.jpg"})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Target + " shown as " + shown);
            rules.Shown = shown;
            // The question asked beforehand and the write itself must give the same reason, so a
            // caller may check first and show the same text.
            EXPECT_EQ(WhyNotReplaceable(c.Target, rules), c.Reason);
            try {
                // Opening the pipe for writing would wait for a reader, hence the time limit.
                Within5s([&] { ReplaceFileContent(c.Target, "thumb", 5, rules); });
                ADD_FAILURE() << "written";
            } catch (const EFileCreateError& e) {
                // The message uses the shown name when there is one, otherwise the target as
                // given.
                const std::string named = shown.empty() ? c.Target : shown;
                EXPECT_EQ(e.File, named);
                EXPECT_EQ(e.Reason, c.Reason);
                EXPECT_EQ(e.Message(), "Cannot create file \"" + named + "\". " + c.Reason);
            }
        }
    // Checked after all sixteen attempts, eight targets under two shown names.
    EXPECT_EQ(Read(root_ / "out" / "notes.txt"), "private notes");
    EXPECT_FALSE(fs::exists(root_ / "out" / "new.txt"));
    EXPECT_FALSE(fs::exists(root_ / "out" / "t.jpg"));
    // A device itself, given by name, is never written into either.
    EXPECT_EQ(WhyNotReplaceable("/dev/null"), "is a device");
    // No Within is set here, so the refusal comes from the kind of the target and not from where
    // it lies.
    EXPECT_THROW(ReplaceFileContent("/dev/full", "x", 1), EFileCreateError);
}

TEST_F(FileRule, LinksAndHardLinksInsideAreReplacedThemselvesNeverWrittenThrough) {
    Write(In("a.jpg"), "picture");
    fs::create_symlink("../a.jpg", In("Thumb/t_link.jpg"));
    fs::create_hard_link(In("a.jpg"), In("Thumb/t_hard.jpg"));
    // This name lies inside but shares its file with out/notes.txt. No path check can see that, so
    // only putting a new file at the name keeps the notes unchanged.
    fs::create_hard_link(root_ / "out" / "notes.txt", In("images.htm"));
    ReplaceRules rules;
    rules.Within = inside_;
    for (const char* name : {"Thumb/t_link.jpg", "Thumb/t_hard.jpg", "images.htm"})
        ReplaceFileContent(In(name), "new", 3, rules);
    // The link is gone and a regular file has its name; reading "new" alone would also succeed
    // through a link.
    EXPECT_FALSE(fs::is_symlink(In("Thumb/t_link.jpg")));
    for (const char* name : {"Thumb/t_link.jpg", "Thumb/t_hard.jpg", "images.htm"}) EXPECT_EQ(Read(In(name)), "new");
    EXPECT_EQ(Read(In("a.jpg")), "picture");
    EXPECT_EQ(Read(root_ / "out" / "notes.txt"), "private notes");
}

TEST_P(BothRoads, FollowingALinkReplacesItsTargetAndKeepsTheMode) {
    Write(root_ / "out" / "settings.json", "{}");
    fs::permissions(root_ / "out" / "settings.json", fs::perms(0640));
    fs::create_symlink("../out/settings.json", In("settings.json"));
    ReplaceRules rules;
    // With no Within set, the link may lead out of its folder. The new file takes the place of the
    // link's target, and the link stays.
    rules.FollowLink = true;
    rules.KeepMode = true;
    ReplaceFileContent(In("settings.json"), "{1}", 3, rules);
    EXPECT_TRUE(fs::is_symlink(In("settings.json")));
    EXPECT_EQ(Read(root_ / "out" / "settings.json"), "{1}");
    // 0640 differs from the 0644 a new file gets under the common umask 022, so the mode must have
    // been carried over from the old file.
    EXPECT_EQ(fs::status(root_ / "out" / "settings.json").permissions(), fs::perms(0640));
}

TEST_P(BothRoads, NewFilesTakeTheUmasksModeNoMoreOpenThanTheirSource) {
    // A fixed umask makes the modes predictable: 0666 without 022 is 0644. It holds for the whole
    // process, so it is put back before the checks, where a failure could not skip that.
    const mode_t saved = ::umask(022);
    ReplaceRules rules;
    ReplaceFileContent(In("open.jpg"), "x", 1, rules);
    // A ceiling, not the mode itself: 0644 limited to the bits of 0600 gives 0600, so a file made
    // from a private source stays private.
    rules.NoMoreOpenThan = 0600;
    ReplaceFileContent(In("private.jpg"), "x", 1, rules);
    // An old file's wider mode is not kept: the new file is new.
    Write(In("wide.jpg"), "old");
    fs::permissions(In("wide.jpg"), fs::perms(0666));
    ReplaceFileContent(In("wide.jpg"), "x", 1, {});
    ::umask(saved);
    EXPECT_EQ(fs::status(In("open.jpg")).permissions(), fs::perms(0644));
    EXPECT_EQ(fs::status(In("private.jpg")).permissions(), fs::perms(0600));
    EXPECT_EQ(fs::status(In("wide.jpg")).permissions(), fs::perms(0644));
}

TEST_F(FileRule, AFileOfAnotherUserIsNeverReplaced) {
    // Root is needed for chown, and it sharpens the test: root may write to any file here, so the
    // refusal can only come from the check of the owner.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
    Write(In("theirs.jpg"), "theirs");
    ASSERT_EQ(::chown(In("theirs.jpg").c_str(), 65534, 65534), 0);
    EXPECT_EQ(WhyNotReplaceable(In("theirs.jpg")), "belongs to another user");
    EXPECT_THROW(ReplaceFileContent(In("theirs.jpg"), "x", 1), EFileCreateError);
    EXPECT_EQ(Read(In("theirs.jpg")), "theirs");
}

TEST_F(FileRule, OnlyRegularFilesAreOpenedForReadingAndNothingWaits) {
    Write(In("a.jpg"), "picture");
    ASSERT_EQ(::mkfifo(In("pipe.htm").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", In("zero.htm"));
    fs::create_symlink("a.jpg", In("inside.jpg"));
    fs::create_symlink("../out/notes.txt", In("out.jpg"));
    struct Case {
        std::string Name;
        std::string Within;
        std::string Reason;  // empty: opened
    };
    // out.jpg appears twice because the bound decides: it opens with no folder given and is
    // refused with one. zero.htm has no bound either, which shows that a device is refused even
    // where links may be followed.
    const std::vector<Case> cases = {
        {"a.jpg", inside_, ""},
        {"inside.jpg", inside_, ""},
        {"out.jpg", "", ""},  // no folder to stay in: followed
        {"out.jpg", inside_, "is a link leading out of the folder"},
        {"pipe.htm", inside_, "is a pipe"},
        {"zero.htm", "", "is a device"},
        {"Thumb", inside_, "Is a directory"},
        {"missing.jpg", inside_, "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // pipe.htm has no writer, so an ordinary blocking open would not return.
        OpenedFile opened = Within5s([&] { return OpenRegularFile(In(c.Name), c.Within); });
        EXPECT_EQ(opened.Reason, c.Reason);
        EXPECT_EQ(opened.File.IsOpen(), c.Reason.empty());
        if (opened.File.IsOpen()) {
            char bytes[16] = {};
            // Being open is not enough: the handle must also deliver bytes.
            EXPECT_GT(opened.File.Read(bytes, sizeof bytes), 0);
        }
    }
    EXPECT_EQ(KindOf(In("pipe.htm")), EntryKind::Pipe);
    // KindOf looks at the name itself and does not follow it, so the link to a device counts as a
    // link.
    EXPECT_EQ(KindOf(In("zero.htm")), EntryKind::Link);
    EXPECT_TRUE(StaysInside(In("inside.jpg"), inside_));
    EXPECT_FALSE(StaysInside(In("out.jpg"), inside_));
}

// Someone else swaps the link at a name between a link inside and a link
// out while it is opened: what is opened and read is never the file outside.
TEST_F(FileRule, ALinkSwappedWhileItIsOpenedNeverOpensAFileOutside) {
    Write(In("a.jpg"), "picture");
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        for (unsigned i = 0; !stop; ++i) {
            const std::string next = In(i % 2 == 0 ? "next-in" : "next-out");
            // create_symlink fails on a name that exists. In the usual course the rename has
            // already taken it away and this does nothing.
            fs::remove(next);
            fs::create_symlink(i % 2 == 0 ? "a.jpg" : "../out/notes.txt", next);
            // A rename replaces the old link in one step, so after the first round the name is
            // always there and leads either in or out, with no gap between.
            fs::rename(next, In("swapped.jpg"));
        }
    });
    int opened = 0, outside = 0;
    for (int i = 0; i < 20000; ++i) {
        OpenedFile file = OpenRegularFile(In("swapped.jpg"), inside_);
        // Refusals are expected, when the link leads out at that moment or the swapper has not
        // made it yet. Only what does open is judged.
        if (!file.File.IsOpen()) continue;
        ++opened;
        char bytes[32] = {};
        // At most 31 of the 32 bytes are read, so the last zero ends the string. The outside file
        // would show as "private notes".
        if (file.File.Read(bytes, sizeof bytes - 1) > 0 && std::string(bytes) != "picture") ++outside;
    }
    // The swapper loops until this is set, so it must come before the join. The checks follow the
    // join, and none of them can leave the thread running.
    stop = true;
    swapper.join();
    // Without a single success the count of outside reads would be zero for no good reason.
    EXPECT_GT(opened, 0);
    EXPECT_EQ(outside, 0) << "of " << opened << " opened";
}

// The same for a write: the target's folder swapped between a link to a
// folder inside and a link out while files are made in it. Nothing is ever
// made outside, not even a temporary file.
TEST_F(FileRule, AFolderSwappedWhileAFileIsMadeInItNeverTakesItOutside) {
    fs::create_directory(In("real"));
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        for (unsigned i = 0; !stop; ++i) {
            const std::string next = In(i % 2 == 0 ? "next-in" : "next-out");
            fs::remove(next);
            // Here the folder part of the path changes, not the last name, so a check of the path
            // followed by a second lookup could end in a different folder.
            fs::create_symlink(i % 2 == 0 ? "real" : "../out", next);
            fs::rename(next, In("swapped"));
        }
    });
    ReplaceRules rules;
    rules.Within = inside_;
    int made = 0;
    for (int i = 0; i < 20000; ++i) {
        try {
            // The target is replaced again and again: after the first success, t.jpg already
            // exists in the real folder.
            ReplaceFileContent(In("swapped/t.jpg"), "thumb", 5, rules);
            ++made;
        } catch (const Exception&) {
            // refused, or the folder was a link out just then
        }
    }
    stop = true;
    swapper.join();
    EXPECT_GT(made, 0);
    // The whole content of the folder is compared, so a leftover temporary file would show as well
    // as t.jpg.
    std::vector<std::string> outside;
    for (const auto& entry : fs::directory_iterator(root_ / "out")) outside.push_back(entry.path().filename().string());
    EXPECT_EQ(outside, std::vector<std::string>{"notes.txt"});
    EXPECT_EQ(Read(root_ / "out" / "notes.txt"), "private notes");
}

TEST_F(FileRule, TemporaryFilesOfRunsThatAreGoneAreRemoved) {
    // A process that is gone, for its number.
    const pid_t child = ::fork();
    // _exit leaves without running the exit handlers or flushing the buffers the child copied from
    // the test program.
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    // The first number in the name is the process that made the file, and it alone decides; the
    // second differs freely between these names.
    const std::string dead = ".quarnet-" + std::to_string(child) + "-3.part";
    const std::string alive = ".quarnet-" + std::to_string(::getppid()) + "-0.part";
    const std::string mine = ".quarnet-" + std::to_string(::getpid()) + "-9.part";
    // Five files, of which one may go: the parent and this process are alive, "x" is no process
    // number, and keep.part lacks the prefix.
    for (const std::string& name : {dead, alive, mine, std::string(".quarnet-x-1.part"), std::string("keep.part")})
        Write(In("Thumb/" + name), "part");
    fs::create_directory(In("Thumb/.quarnet-1-1.part"));  // no file: left
    // The result is the number of files removed, here just the one of the dead child.
    EXPECT_EQ(RemoveStaleParts(In("Thumb")), 1);
    EXPECT_FALSE(fs::exists(In("Thumb/" + dead)));
    for (const std::string& name :
         {alive, mine, std::string(".quarnet-x-1.part"), std::string("keep.part"), std::string(".quarnet-1-1.part")})
        EXPECT_TRUE(fs::exists(In("Thumb/" + name))) << name;
}

TEST_P(BothRoads, AFailedReplacementLeavesTheOldFileAndNoTemporaryFile) {
    Write(In("images.htm"), "last page");
    {
        // The inner block ends the object's life without a Commit, which is what happens when an
        // exception passes through a writer.
        ReplacingFile page(In("images.htm"));
        page.Write("half", 4);
        // Not committed: an error passes.
    }
    EXPECT_EQ(Read(In("images.htm")), "last page");
    // The search is in inside_ itself, beside the target, where a named temporary file would have
    // been made.
    for (const auto& entry : fs::directory_iterator(inside_))
        EXPECT_EQ(entry.path().filename().string().find(".quarnet-"), std::string::npos);
}

TEST_P(BothRoads, TheNameHoldsTheOldEntryUntilTheCommitAndTheWholeNewFileAfter) {
    Write(In("a.jpg"), "picture");
    Write(In("Thumb/old.jpg"), "old");
    fs::create_hard_link(In("a.jpg"), In("Thumb/hard.jpg"));
    fs::create_symlink("../a.jpg", In("Thumb/link.jpg"));
    // What may be put at the name while the file is written.
    const auto linkOut = [&](const std::string& path) { fs::create_symlink("../../out/notes.txt", path); };
    const auto folder = [&](const std::string& path) { fs::create_directory(path); };
    struct Case {
        std::string Name;
        std::string Before;  // what the name reads before the commit ("" missing)
        std::function<void(const std::string&)> Meanwhile;
        bool Committed;
    };
    // The last two names are free when writing starts and taken before the commit. A link that
    // appeared is replaced like any old entry; a folder cannot be replaced by a file, so that
    // commit must fail and leave the folder.
    const std::vector<Case> cases = {
        {"new.jpg", "", nullptr, true},         {"old.jpg", "old", nullptr, true},
        {"hard.jpg", "picture", nullptr, true}, {"link.jpg", "picture", nullptr, true},
        {"late-link.jpg", "", linkOut, true},   {"late-folder.jpg", "", folder, false},
    };
    ReplaceRules rules;
    rules.Within = inside_;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string target = In("Thumb/" + c.Name);
        // Taken anew for each case, since the cases before have left their files in the folder.
        const std::vector<std::string> names = NamesIn(In("Thumb"));
        {
            ReplacingFile file(target, rules);
            file.Write("new thumb", 9);
            // exists and Read follow links, so link.jpg reads "picture" here through its target; a
            // missing name counts as "".
            EXPECT_EQ(fs::exists(target) ? Read(target) : std::string(), c.Before);
            std::vector<std::string> extra;
            for (const std::string& name : NamesIn(In("Thumb")))
                if (!std::binary_search(names.begin(), names.end(), name)) extra.push_back(name);
            // An unnamed file must not show in the folder before the commit, while the other road
            // shows exactly one extra name, with the prefix by which stale files are found later.
            if (GetParam())
                EXPECT_TRUE(extra.empty()) << extra.front();
            else
                EXPECT_TRUE(extra.size() == 1 && extra[0].rfind(".quarnet-", 0) == 0) << extra.size();
            if (c.Meanwhile) c.Meanwhile(target);
            if (c.Committed)
                EXPECT_NO_THROW(file.Commit());
            else
                EXPECT_THROW(file.Commit(), EFileCreateError);
        }
        // By now the ReplacingFile is destroyed, so what a failed commit leaves behind would show
        // in the checks below.
        if (c.Committed) {
            EXPECT_FALSE(fs::is_symlink(target));
            EXPECT_EQ(Read(target), "new thumb");
        } else {
            EXPECT_TRUE(fs::is_directory(target));
        }
        // The name itself and nothing else: no temporary file left.
        std::vector<std::string> after = names;
        // The failed case adds its name too, because the folder put there meanwhile stays. An old
        // name is already in the list and must not be counted twice.
        if (!std::binary_search(names.begin(), names.end(), c.Name)) after.push_back(c.Name);
        std::sort(after.begin(), after.end());
        EXPECT_EQ(NamesIn(In("Thumb")), after);
    }
    // hard.jpg shared its file with a.jpg and link.jpg led to it, so this shows that neither
    // replacement reached the picture.
    EXPECT_EQ(Read(In("a.jpg")), "picture");
    EXPECT_EQ(Read(root_ / "out" / "notes.txt"), "private notes");
}

}  // namespace
}  // namespace quarnet::files
