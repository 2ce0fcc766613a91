#include "platform/system/Registry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "support/Files.h"

namespace fs = std::filesystem;

namespace {

using quarnet::test::ReadFile;

class RegistryTest : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("quarnet-registry-" + std::to_string(::getpid()) + "-" +
                                               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        file_ = folder_ / "sub" / "registry.json";  // the folder is made on first write
        ::setenv("QUARNET_REGISTRY", file_.c_str(), 1);
    }
    void TearDown() override {
        quarnet::registry_testing::SetMidWriteHook(nullptr);
        quarnet::SetRegistryFileOverride("");
        ::unsetenv("QUARNET_REGISTRY");
        fs::remove_all(folder_);
    }
    fs::path folder_;
    fs::path file_;
};

// The whole path is one member name in the JSON, directly below the root key's object; its parts
// are not nested objects.
constexpr const char* SettingsKey = "SOFTWARE\\PendrelTools\\Malvoro 2000";

TEST_F(RegistryTest, MissingKeyIsCreatedOnlyWhenAllowedAndValuesPersist) {
    {
        TRegistry reg;
        EXPECT_EQ(reg.RootKey(), HKEY_CURRENT_USER);
        EXPECT_FALSE(reg.OpenKey(SettingsKey, false));
        // A refused open must leave the disk alone; the file appears once a key is created, even
        // if that key holds no values.
        EXPECT_FALSE(fs::exists(file_));
        ASSERT_TRUE(reg.OpenKey(SettingsKey, true));
        EXPECT_FALSE(reg.ValueExists("BSControl"));  // created empty
        reg.CloseKey();
    }
    EXPECT_TRUE(fs::exists(file_));
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(SettingsKey, false));
        reg.WriteInteger("BSControl", 0);
        reg.WriteInteger("Big", -5);
        reg.WriteString("LastKey", "HKEY_CURRENT_USER\\SOFTWARE\\Ä");
        reg.CloseKey();
    }
    // Another object, same file: keys and value names ignore case.
    TRegistry reg;
    // The leading backslash starts at the root and the trailing one is dropped. CurrentPath then
    // gives the spelling used when the key was created, not the one asked for here.
    ASSERT_TRUE(reg.OpenKey("\\software\\pendreltools\\MALVORO 2000\\", false));
    EXPECT_EQ(reg.CurrentPath(), SettingsKey);
    EXPECT_EQ(reg.ReadInteger("bscontrol"), 0);
    EXPECT_EQ(reg.ReadInteger("Big"), -5);
    EXPECT_EQ(reg.ReadString("LastKey"), "HKEY_CURRENT_USER\\SOFTWARE\\Ä");
    EXPECT_EQ(reg.GetDataType("LastKey"), rdString);
    EXPECT_EQ(reg.GetDataType("Big"), rdInteger);
    // And the file is plain JSON a person can read.
    const auto json = nlohmann::json::parse(ReadFile(file_));
    EXPECT_EQ(json["HKEY_CURRENT_USER"][SettingsKey]["BSControl"], 0);
}

TEST_F(RegistryTest, ValueOfTheWrongKindOrMissingRaisesTheClassLibrarysError) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(SettingsKey, true));
    reg.WriteString("BSControl", "on");
    reg.WriteInteger("Number", 7);
    // Each read is paired with its exact message. A value of the wrong kind and a missing value
    // have different texts, and a number is not turned into a string or the reverse.
    struct Case {
        std::function<void()> read;
        std::string message;
    } cases[] = {
        {[&] { reg.ReadInteger("BSControl"); }, "Invalid data type for 'BSControl'"},
        {[&] { reg.ReadString("Number"); }, "Invalid data type for 'Number'"},
        {[&] { reg.ReadInteger("Nothing"); }, "Failed to get data for 'Nothing'"},
    };
    for (const auto& c : cases) {
        // Caught by hand because the message is compared as well; a read that returns normally has
        // to be reported as a failure itself.
        try {
            c.read();
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const ERegistryException& e) {
            EXPECT_EQ(e.Message(), c.message);
            EXPECT_NE(dynamic_cast<const Exception*>(&e), nullptr);
        }
    }
    // Kinds this layer does not read (a JSON float, a list) are wrong too.
    std::ofstream(file_) << R"({"HKEY_CURRENT_USER":{"K":{"F":1.5,"L":[1],"Big":4294967295}}})";
    // The stream above was a temporary, so the file is closed and complete here. The same object
    // now has to pick up contents it did not write, and the backslash leads away from the key
    // still open.
    ASSERT_TRUE(reg.OpenKey("\\K", false));
    EXPECT_THROW(reg.ReadInteger("F"), ERegistryException);
    EXPECT_THROW(reg.ReadString("L"), ERegistryException);
    // 4294967295 is 0xFFFFFFFF, which as a signed 32-bit number is -1.
    EXPECT_EQ(reg.ReadInteger("Big"), -1);  // a 32-bit value bit for bit
}

TEST_F(RegistryTest, WritingWithoutAnOpenKeyFails) {
    TRegistry reg;
    EXPECT_THROW(reg.WriteInteger("X", 1), ERegistryException);
    // Asking for a value without an open key answers false, whereas writing one throws.
    EXPECT_FALSE(reg.ValueExists("X"));
}

TEST_F(RegistryTest, CrashMidWriteLeavesTheOldFileWhole) {
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(SettingsKey, true));
        reg.WriteInteger("BSControl", 1);
    }
    const std::string before = ReadFile(file_);
    // The process dies after half of the new file is written.
    EXPECT_EXIT(
        {
            quarnet::registry_testing::SetMidWriteHook([] { ::_exit(3); });
            TRegistry reg;
            reg.OpenKey(SettingsKey, true);
            reg.WriteString("LastKey", std::string(4000, 'x'));
        },
        testing::ExitedWithCode(3), "");
    // The death test's statement ran in a child process, so its hook is not set here. _exit skips
    // destructors, so nothing in the child could tidy up after the half write.
    EXPECT_EQ(ReadFile(file_), before);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(SettingsKey, false));
    // Reading must also work with whatever the dead process left beside the file.
    EXPECT_EQ(reg.ReadInteger("BSControl"), 1);
    EXPECT_FALSE(reg.ValueExists("LastKey"));
}

TEST_F(RegistryTest, FailedWriteRemovesItsTemporaryFile) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(SettingsKey, true));
    reg.WriteInteger("BSControl", 1);
    const std::string before = ReadFile(file_);
    quarnet::registry_testing::SetMidWriteHook([] { throw std::runtime_error("disk gone"); });
    // The hook's own exception type comes through; it is not turned into an ERegistryException.
    EXPECT_THROW(reg.WriteInteger("BSControl", 0), std::runtime_error);
    quarnet::registry_testing::SetMidWriteHook(nullptr);
    EXPECT_EQ(ReadFile(file_), before);
    int files = 0;
    for (const auto& entry : fs::directory_iterator(file_.parent_path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);  // no half file left beside it
}

TEST_F(RegistryTest, DamagedFileReadsEmptyIsKeptAsideAndReported) {
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(SettingsKey, true));
        reg.WriteInteger("BSControl", 0);
        reg.WriteString("LastKey", "kept");
    }
    const std::string sound = ReadFile(file_);
    const struct Case {
        const char* Name;
        std::string Text;
        const char* Reason;
    } cases[] = {
        {"empty", "", "the file is empty"},
        {"cut short", sound.substr(0, sound.size() / 2), "the file is not complete JSON"},
        {"not JSON", "BSControl=0\n", "the file is not complete JSON"},
        {"a list", "[1, 2]", "the file is not a JSON object"},
        {"a root of the wrong kind", R"({"HKEY_CURRENT_USER": 5})", "HKEY_CURRENT_USER is not a JSON object"},
        {"a key of the wrong kind", R"({"HKEY_CURRENT_USER": {"SOFTWARE": 1}})",
         "the key \"SOFTWARE\" is not a JSON object"},
    };
    const std::string broken = file_.string() + ".broken";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove(broken);
        quarnet::test::WriteFile(file_, c.Text);
        std::vector<std::string> reports;
        quarnet::SetRegistryReporter([&reports](const std::string& message) { reports.push_back(message); });
        // The frame's start: open with create, read BSControl if there.
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(SettingsKey, true));
        EXPECT_FALSE(reg.ValueExists("BSControl"));
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0], "the registry file " + file_.string() + " is damaged (" + c.Reason + "); it is kept as " +
                                  broken + " and the registry starts empty");
        EXPECT_EQ(ReadFile(broken), c.Text) << "the damaged file is kept byte for byte";
        // The new file is sound and holds what is written from now on.
        reg.WriteInteger("BSControl", 1);
        EXPECT_EQ(nlohmann::json::parse(ReadFile(file_))["HKEY_CURRENT_USER"][SettingsKey]["BSControl"], 1);
        EXPECT_EQ(reports.size(), 1u);
        quarnet::SetRegistryReporter(nullptr);
    }
}

namespace {
// Runs body as the user nobody when this process is root (whom no file
// mode stops); otherwise as the user itself. body's result is the exit code.
int AsOrdinaryUser(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        // The group is changed first, since a process that has given up root may no longer set it.
        // Code 90 marks a failure to switch, apart from the codes body returns.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(90);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Death by a signal becomes 100 plus its number, so a crash with signal 11 gives 111 and
    // cannot be taken for a result of body.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}
}  // namespace

TEST_F(RegistryTest, AFileThatCannotBeReadOrMovedAsideIsNeverReplaced) {
    // The folder and files belong to this user; the checks run as another
    // one (or, when not root, with the modes that stop this one).
    const fs::path folder = file_.parent_path();
    fs::create_directories(folder);
    const struct Case {
        const char* Name;
        std::string Text;
        fs::perms FileMode;
        bool Readable;
    } cases[] = {
        {"damaged, in a folder it cannot write", "{ not json", fs::perms(0644), false},
        {"unreadable", R"({"HKEY_CURRENT_USER":{"SOFTWARE\\PendrelTools\\Malvoro 2000":{"BSControl":0}}})",
         fs::perms::none, false},
        {"sound, in a folder it cannot write",
         R"({"HKEY_CURRENT_USER":{"SOFTWARE\\PendrelTools\\Malvoro 2000":{"BSControl":0}}})", fs::perms(0644), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::permissions(folder, fs::perms(0755));
        quarnet::test::WriteFile(file_, c.Text);
        fs::permissions(file_, c.FileMode);
        if (::geteuid() != 0) fs::permissions(folder, fs::perms(0555));
        const int outcome = AsOrdinaryUser([&] {
            quarnet::SetRegistryReporter(nullptr);
            TRegistry reg;
            const bool opened = reg.OpenKey(SettingsKey, true);
            if (c.Readable) {
                if (!opened || reg.ReadInteger("BSControl") != 0) return 1;
            } else {
                if (opened) return 2;                           // no key can be made
                if (reg.OpenKey(SettingsKey, false)) return 3;  // it reads as empty
            }
            try {
                reg.WriteInteger("BSControl", 1);
                return 4;
            } catch (const ERegistryException&) {
            }
            return 10;
        });
        fs::permissions(folder, fs::perms(0755));
        fs::permissions(file_, fs::perms(0644));
        EXPECT_EQ(outcome, 10);
        EXPECT_EQ(ReadFile(file_), c.Text) << "the file is left as it was";
        EXPECT_FALSE(fs::exists(file_.string() + ".broken"));
    }
}

TEST_F(RegistryTest, AWriterKilledAtAnyMomentLeavesTheOldOrTheNewFile) {
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(SettingsKey, true));
        reg.WriteString("Kept", "written before any writer was killed");
    }
    // Each round: a writer rewrites the file again and again (a counter and
    // a payload made from it) until it is killed at a random moment; the
    // file must then be a sound registry holding one whole write.
    std::uint32_t seed = 12345;
    int sawNewer = 0;
    for (int round = 0; round < 150; ++round) {
        // The writer tells each whole write through a pipe; the kill comes
        // after 0 to 2 of them and a random pause, however busy the machine.
        int done[2];
        ASSERT_EQ(::pipe(done), 0);
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            ::close(done[0]);
            TRegistry reg;
            if (!reg.OpenKey(SettingsKey, true)) ::_exit(2);
            for (int i = 1;; ++i) {
                reg.WriteString("Payload",
                                std::string(static_cast<std::size_t>(i % 7000), static_cast<char>('a' + i % 26)));
                reg.WriteInteger("Counter", i);
                (void)!::write(done[1], "w", 1);
            }
        }
        ::close(done[1]);
        seed = seed * 1103515245 + 12345;
        char mark = 0;
        for (unsigned writes = (seed >> 4) % 3; writes > 0; --writes) ASSERT_EQ(::read(done[0], &mark, 1), 1);
        ::usleep((seed >> 8) % 2000);
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
        ::close(done[0]);

        std::vector<std::string> reports;
        quarnet::SetRegistryReporter([&reports](const std::string& message) { reports.push_back(message); });
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(SettingsKey, false));
        EXPECT_TRUE(reports.empty()) << reports.front();
        EXPECT_EQ(reg.ReadString("Kept"), "written before any writer was killed");
        if (reg.ValueExists("Counter")) {
            ++sawNewer;
            const int counter = reg.ReadInteger("Counter");
            const std::string payload = reg.ReadString("Payload");
            // The payload of this counter's write or of the one after it.
            const auto made = [](int i) {
                return std::string(static_cast<std::size_t>(i % 7000), static_cast<char>('a' + i % 26));
            };
            EXPECT_TRUE(payload == made(counter) || payload == made(counter + 1)) << counter;
            reg.DeleteValue("Counter");
        }
        quarnet::SetRegistryReporter(nullptr);
    }
    EXPECT_GT(sawNewer, 0) << "no writer got as far as a whole write";
    // The next write clears what killed writers left beside the file.
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(SettingsKey, true));
        reg.WriteInteger("Counter", 0);
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(file_.parent_path())) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"registry.json"});
}

TEST_F(RegistryTest, FileLocationOverrideEnvironmentAndConfigFolder) {
    EXPECT_EQ(quarnet::RegistryFilePath(), file_.string());
    quarnet::SetRegistryFileOverride((folder_ / "override.json").string());
    EXPECT_EQ(quarnet::RegistryFilePath(), (folder_ / "override.json").string());
    quarnet::SetRegistryFileOverride("");
    ::unsetenv("QUARNET_REGISTRY");
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // Copied, because the setenv below may invalidate the text that getenv points to; afterwards
    // xdg is just compared with null.
    const std::string saved = xdg != nullptr ? xdg : "";
    ::setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    EXPECT_EQ(quarnet::RegistryFilePath(), (folder_ / "quarnet" / "registry.json").string());
    if (xdg != nullptr)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

TEST_F(RegistryTest, RelativeOpenKeyAndKeyListing) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\A", true));
    ASSERT_TRUE(reg.OpenKey("B", true));  // relative to the open key
    EXPECT_EQ(reg.CurrentPath(), "Software\\A\\B");
    ASSERT_TRUE(reg.OpenKey("\\Software", false));  // a parent that exists through its children
    // Direct children are listed by their own name, so B, which lies below A, does not appear.
    EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{"A"});
    // The path is given from the root although Software is the open key; OpenKey would take the
    // same spelling as relative to it.
    EXPECT_TRUE(reg.KeyExists("software\\a"));
    EXPECT_TRUE(reg.DeleteKey("Software\\A"));
    // Deleting A takes the key below it along.
    EXPECT_FALSE(reg.KeyExists("Software\\A\\B"));
}

// A registry file that is a symbolic link: the link stays, its target gets
// the new content and keeps its permission bits, also when a damaged
// target was set aside; a new file gets what the umask leaves.
TEST_F(RegistryTest, ALinkedFileIsWrittenThroughItsLinkAndKeepsItsMode) {
    const fs::path real = folder_ / "real" / "settings.json";
    fs::create_directories(real.parent_path());
    fs::create_directories(file_.parent_path());
    quarnet::test::WriteFile(real, R"({"HKEY_CURRENT_USER":{"SOFTWARE\\PendrelTools\\Malvoro 2000":{"BSControl":0}}})");
    fs::permissions(real, fs::perms(0640));
    fs::create_symlink("../real/settings.json", file_);
    const auto check = [&](int value) {
        EXPECT_TRUE(fs::is_symlink(file_));
        EXPECT_EQ(fs::read_symlink(file_), "../real/settings.json");
        EXPECT_EQ(fs::status(real).permissions() & fs::perms::mask, fs::perms(0640));
        EXPECT_EQ(nlohmann::json::parse(ReadFile(real))["HKEY_CURRENT_USER"][SettingsKey]["BSControl"], value);
    };
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(SettingsKey, false));
        EXPECT_EQ(reg.ReadInteger("BSControl"), 0);
        reg.WriteInteger("BSControl", 1);
    }
    check(1);
    // A damaged target is set aside beside itself; the next write puts a
    // new target under the link.
    quarnet::test::WriteFile(real, "{ damaged");
    std::vector<std::string> reports;
    quarnet::SetRegistryReporter([&reports](const std::string& message) { reports.push_back(message); });
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(SettingsKey, true));
        reg.WriteInteger("BSControl", 2);
    }
    quarnet::SetRegistryReporter(nullptr);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(ReadFile(real.string() + ".broken"), "{ damaged");
    EXPECT_TRUE(fs::is_symlink(file_));
    EXPECT_EQ(nlohmann::json::parse(ReadFile(real))["HKEY_CURRENT_USER"][SettingsKey]["BSControl"], 2);

    // New files: the umask decides.
    for (const mode_t umask : {mode_t{022}, mode_t{077}}) {
        SCOPED_TRACE(umask);
        const fs::path fresh = folder_ / ("fresh-" + std::to_string(umask) + ".json");
        ::setenv("QUARNET_REGISTRY", fresh.c_str(), 1);
        const mode_t saved = ::umask(umask);
        {
            TRegistry reg;
            EXPECT_TRUE(reg.OpenKey(SettingsKey, true));
        }
        ::umask(saved);
        EXPECT_EQ(static_cast<mode_t>(fs::status(fresh).permissions() & fs::perms::mask), 0666 & ~umask);
    }
}

// What is read stays known between accesses, but every change another
// process makes is seen: a file replaced, one rewritten in place with the
// same size at once, one whose times were put back (only its change time
// tells).
TEST_F(RegistryTest, ChangesByOthersAreSeenAtTheNextAccess) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(SettingsKey, true));
    reg.WriteInteger("BSControl", 1);
    EXPECT_EQ(reg.ReadInteger("BSControl"), 1);
    // Another process replaces the file.
    const pid_t child = ::fork();
    if (child == 0) {
        TRegistry other;
        other.OpenKey(SettingsKey, false);
        other.WriteInteger("BSControl", 2);
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(reg.ReadInteger("BSControl"), 2);
    // Rewritten in place, same size, same moment.
    const std::string escaped = nlohmann::json(SettingsKey).dump();
    const auto inPlace = [&](int value) {
        std::ofstream(file_, std::ios::in | std::ios::out | std::ios::trunc)
            << "{\"HKEY_CURRENT_USER\":{" << escaped << ":{\"BSControl\":" << value << "}}}";
    };
    inPlace(3);
    EXPECT_EQ(reg.ReadInteger("BSControl"), 3);
    inPlace(4);
    EXPECT_EQ(reg.ReadInteger("BSControl"), 4);
    // Times put back an hour, and again after a change in place of the same
    // size: identity, size and times are those of the read.
    const timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file_.c_str(), old, 0), 0);
    EXPECT_EQ(reg.ReadInteger("BSControl"), 4);
    inPlace(5);
    ASSERT_EQ(::utimensat(AT_FDCWD, file_.c_str(), old, 0), 0);
    EXPECT_EQ(reg.ReadInteger("BSControl"), 5);
    fs::remove(file_);
    EXPECT_FALSE(reg.ValueExists("BSControl"));
}

// Many keys read as few do: a repeated name keeps its first place and its
// last value, spellings and parents are found whatever the case, and a
// deleted key takes its sub-keys and nothing else.
TEST_F(RegistryTest, AFileOfManyKeysReadsAsJSONSays) {
    std::string text = "{\"HKEY_CURRENT_USER\":{\"Soft\\\\A\":{\"v\":1},";
    for (int i = 0; i < 3000; ++i)
        text += "\"Soft\\\\Filler\\\\K" + std::to_string(i) + "\":{\"v\":" + std::to_string(i) + "},";
    // Values of kinds this layer does not read are kept as they are.
    text += R"("Soft\\A":{"v":2},"soft\\a":{"v":3},"Other\\Deep\\Key":{"L":[1,[2,{"a":[]},"\u00e4"],{}],)"
            R"("F":-1.5e3,"N":null,"B":true,"O":{"x":{"y":{}},"x":0}}},"Other root":[{}]})";
    fs::create_directories(file_.parent_path());
    quarnet::test::WriteFile(file_, text);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\SOFT\\A", false));
    EXPECT_EQ(reg.CurrentPath(), "Soft\\A");
    EXPECT_EQ(reg.ReadInteger("v"), 2);
    ASSERT_TRUE(reg.OpenKey("\\soft\\filler\\k2999", false));
    EXPECT_EQ(reg.ReadInteger("V"), 2999);
    ASSERT_TRUE(reg.OpenKey("\\OTHER\\deep", false));  // through its sub-key only
    EXPECT_EQ(reg.CurrentPath(), "Other\\Deep");
    EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{"Key"});
    ASSERT_TRUE(reg.OpenKey("\\Soft", false));
    EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"A", "Filler"}));
    EXPECT_TRUE(reg.DeleteKey("Soft\\Filler"));
    EXPECT_FALSE(reg.KeyExists("Soft\\Filler\\K7"));
    EXPECT_TRUE(reg.KeyExists("soft\\a"));
    // What is written back is the text as the JSON library reads it, less
    // the deleted keys.
    auto expected = nlohmann::ordered_json::parse(text);
    for (int i = 0; i < 3000; ++i) expected["HKEY_CURRENT_USER"].erase("Soft\\Filler\\K" + std::to_string(i));
    EXPECT_EQ(nlohmann::ordered_json::parse(ReadFile(file_)), expected);
    EXPECT_EQ(expected["HKEY_CURRENT_USER"].size(), 3u);
    EXPECT_EQ(expected["Other root"], nlohmann::ordered_json::parse("[{}]"));
}

// A file too large to be a registry this layer wrote is set aside as a
// damaged one, without being read whole.
TEST_F(RegistryTest, AnOversizedFileIsSetAsideAsDamaged) {
    fs::create_directories(file_.parent_path());
    quarnet::test::WriteFile(file_, "{}");
    fs::resize_file(file_, std::uintmax_t{65} << 20);  // sparse
    std::vector<std::string> reports;
    quarnet::SetRegistryReporter([&reports](const std::string& message) { reports.push_back(message); });
    TRegistry reg;
    EXPECT_TRUE(reg.OpenKey(SettingsKey, true));
    quarnet::SetRegistryReporter(nullptr);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("is damaged (the file is larger than 64 MB)"), std::string::npos) << reports[0];
    EXPECT_EQ(fs::file_size(file_.string() + ".broken"), std::uintmax_t{65} << 20);
    EXPECT_LT(fs::file_size(file_), 1000u);
}

}  // namespace
