#include "platform/system/Registry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "support/Files.h"

namespace fs = std::filesystem;

namespace {

using quarnet::test::ReadFile;

class RegistryTest : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("quarnet-registry-" + std::to_string(::getpid()) + "-" +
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

constexpr const char* SettingsKey = "SOFTWARE\\PendrelTools\\Malvoro 2000";

TEST_F(RegistryTest, MissingKeyIsCreatedOnlyWhenAllowedAndValuesPersist) {
    {
        TRegistry reg;
        EXPECT_EQ(reg.RootKey(), HKEY_CURRENT_USER);
        EXPECT_FALSE(reg.OpenKey(SettingsKey, false));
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
    struct Case {
        std::function<void()> read;
        std::string message;
    } cases[] = {
        {[&] { reg.ReadInteger("BSControl"); }, "Invalid data type for 'BSControl'"},
        {[&] { reg.ReadString("Number"); }, "Invalid data type for 'Number'"},
        {[&] { reg.ReadInteger("Nothing"); }, "Failed to get data for 'Nothing'"},
    };
    for (const auto& c : cases) {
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
    ASSERT_TRUE(reg.OpenKey("\\K", false));
    EXPECT_THROW(reg.ReadInteger("F"), ERegistryException);
    EXPECT_THROW(reg.ReadString("L"), ERegistryException);
    EXPECT_EQ(reg.ReadInteger("Big"), -1);  // a 32-bit value bit for bit
}

TEST_F(RegistryTest, WritingWithoutAnOpenKeyFails) {
    TRegistry reg;
    EXPECT_THROW(reg.WriteInteger("X", 1), ERegistryException);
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
    EXPECT_EQ(ReadFile(file_), before);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(SettingsKey, false));
    EXPECT_EQ(reg.ReadInteger("BSControl"), 1);
    EXPECT_FALSE(reg.ValueExists("LastKey"));
}

TEST_F(RegistryTest, FailedWriteRemovesItsTemporaryFile) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(SettingsKey, true));
    reg.WriteInteger("BSControl", 1);
    const std::string before = ReadFile(file_);
    quarnet::registry_testing::SetMidWriteHook([] { throw std::runtime_error("disk gone"); });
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

TEST_F(RegistryTest, DamagedFileIsReportedAndNeverOverwritten) {
    fs::create_directories(file_.parent_path());
    std::ofstream(file_) << "{ not json";
    TRegistry reg;
    EXPECT_THROW(reg.OpenKey(SettingsKey, true), ERegistryException);
    EXPECT_EQ(ReadFile(file_), "{ not json");
}

TEST_F(RegistryTest, FileLocationOverrideEnvironmentAndConfigFolder) {
    EXPECT_EQ(quarnet::RegistryFilePath(), file_.string());
    quarnet::SetRegistryFileOverride((folder_ / "override.json").string());
    EXPECT_EQ(quarnet::RegistryFilePath(), (folder_ / "override.json").string());
    quarnet::SetRegistryFileOverride("");
    ::unsetenv("QUARNET_REGISTRY");
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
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
    EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{"A"});
    EXPECT_TRUE(reg.KeyExists("software\\a"));
    EXPECT_TRUE(reg.DeleteKey("Software\\A"));
    EXPECT_FALSE(reg.KeyExists("Software\\A\\B"));
}

}  // namespace
