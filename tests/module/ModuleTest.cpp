// The module as a host sees it: loaded with the system loader and driven
// through its five exports and the registered message only. The window's
// controls are read (and clicked, as a user would) through the widget layer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ModuleHarness.h"
#include "help/MalvoroHelp.h"
#include "platform/system/Application.h"
#include "platform/system/Registry.h"
#include "platform/system/Screen.h"
#include "platform/widgets/FileCtrl.h"
#include "platform/widgets/Form.h"
#include "platform/widgets/Menus.h"
#include "platform/widgets/StdCtrls.h"

using namespace quarnet::testing;
namespace fs = std::filesystem;

namespace {

// The wParam values of the registered message. For 10 to 13 lParam carries the new position or
// size in pixels.
constexpr WPARAM CmdClose = 0;
constexpr WPARAM CmdLeft = 10;
constexpr WPARAM CmdTop = 11;
constexpr WPARAM CmdWidth = 12;
constexpr WPARAM CmdHeight = 13;
constexpr WPARAM CmdShow = 200;

std::string Text(const char* text) { return text != nullptr ? text : ""; }

// A memo's text: its lines, each followed by CR LF.
std::string AsMemoText(const char* text) {
    // The expected text goes through the same kind of line list as a memo's, so a missing line
    // break at the end of the help text makes no difference to the comparison.
    TStrings lines;
    lines.SetText(Text(text));
    return lines.Text();
}

std::string Title(ModuleHarness& m) { return m.Part<TStaticText>("StaticTextTitle")->Caption(); }

bool Enabled(ModuleHarness& m, const char* name) { return m.Part<TControl>(name)->Enabled(); }

// The tests call this before Create, because the version gate reads the registry while the window
// is being created.
void WriteRegistry(ModuleHarness& m, const std::string& json) { WriteFile(m.RegistryFile, json); }

}  // namespace

TEST(ModuleExports, CreateAppliesTheHostsValuesAndShowsTheWindow) {
    ModuleHarness m;
    // Create supplies the fixed place and size checked below: left 10, top 20, width 300, height
    // 453. The operating system number 13 ends up in the form's Tag.
    m.Create(13, 1, "Host caption", 0x1400, "host hint", MalvoroHelpThumbnails);
    TForm* form = m.Window();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->ClassName(), "TFormQuarnet");
    EXPECT_TRUE(form->Visible());
    EXPECT_EQ(form->Caption(), "Host caption");
    EXPECT_EQ(Title(m), "Host caption");  // copied when the window was shown
    EXPECT_EQ(form->Left(), 10);
    EXPECT_EQ(form->Top(), 20);
    EXPECT_EQ(form->Width(), 300);
    EXPECT_EQ(form->Height(), 453);
    EXPECT_EQ(form->Tag(), 13);
    EXPECT_EQ(form->Hint(), "host hint");
    // Kind 2 is the German text and kind 4 the English one. Both memos are filled whatever the
    // language; the language only decides which of them is visible.
    EXPECT_EQ(m.Part<TMemo>("MemoHelpD")->Text(), AsMemoText(GetHelpText(MalvoroHelpThumbnails, 2)));
    EXPECT_EQ(m.Part<TMemo>("MemoHelpUS")->Text(), AsMemoText(GetHelpText(MalvoroHelpThumbnails, 4)));
    // Text turns a null answer into "", so without this check two missing texts would compare
    // equal.
    EXPECT_FALSE(m.Part<TMemo>("MemoHelpUS")->Text().empty());
    EXPECT_TRUE(Enabled(m, "HotSpeedButtonOK"));
    EXPECT_FALSE(Enabled(m, "SpeedButton1"));
    EXPECT_FALSE(m.Part<TControl>("Image1")->Visible());
    EXPECT_FALSE(m.Part<TControl>("Label4")->Visible());
    EXPECT_EQ(m.Part<TLabel>("Label1")->Caption(), "");
    EXPECT_TRUE(m.Boxes.Texts().empty());
    EXPECT_EQ(m.ModulChanged(), 0);
}

TEST(ModuleExports, CreationHandlersRunBeforeTheHostsValuesAreSet) {
    ModuleHarness m;
    // Set before Create, since the resolution is checked during creation. The harness's destructor
    // puts 96 back.
    Screen->SetPixelsPerInch(120);  // the "Big" notice shows the window in the middle of its creation
    struct Seen {
        std::string caption, title, okHint;
        // Visible and tag start with values the checks below refuse, and so does the empty
        // caption, so the test fails if the sink never ran with a window there.
        bool visible = true;
        int left = 0, tag = -1;
    } seen;
    // The sink runs while ModulCreate is still on the stack, which is the only moment the
    // half-made window can be looked at. It takes the place of the harness's own capture, so this
    // notice does not appear in Boxes.
    auto previous = quarnet::SetMessageSink([&](const quarnet::MessageBoxRequest&) {
        TForm* form = m.Window();
        if (form == nullptr) return IDOK;
        seen = {form->Caption(),
                m.Part<TStaticText>("StaticTextTitle")->Caption(),
                m.Part<TControl>("HotSpeedButtonOK")->Hint(),
                form->Visible(),
                form->Left(),
                form->Tag()};
        return IDOK;
    });
    m.Create(13, 1, "Host caption");
    // Put back at once, because the sink refers to locals of this test.
    quarnet::SetMessageSink(std::move(previous));
    // This is the caption from the form's design; the host's caption replaces it only after the
    // creation handlers are through.
    EXPECT_EQ(seen.caption, "Thumbnails");
    EXPECT_EQ(seen.title, "");  // the title is copied after the resolution check
    EXPECT_EQ(seen.okHint, "");
    EXPECT_FALSE(seen.visible);
    EXPECT_NE(seen.left, 10);
    EXPECT_EQ(seen.tag, 0);
    EXPECT_EQ(Title(m), "Host caption");
    EXPECT_EQ(m.Window()->Tag(), 13);
}

TEST(ModuleExports, LanguageOneIsEnglishEveryOtherValueGerman) {
    struct Case {
        std::int32_t language;
        bool english;
    };
    // The values 0, 2 and -1 show that the language is compared with 1 and not taken as true or
    // false. Each case loads a module of its own, so no text is left over from the case before.
    for (const Case c : {Case{1, true}, Case{0, false}, Case{2, false}, Case{-1, false}}) {
        SCOPED_TRACE(c.language);
        ModuleHarness m;
        m.Create(13, c.language);
        EXPECT_EQ(m.Part<TControl>("HotSpeedButtonUndo")->Hint(),
                  c.english ? "Restore defaults" : "Setzt alles wieder auf die Standartwerte");
        EXPECT_EQ(m.Part<TControl>("HotSpeedButtonOK")->Hint(),
                  c.english ? "Changes will be saved immediately" : "Änderungen werden gespeichert");
        EXPECT_EQ(m.Part<TControl>("HotSpeedButtonRegistry")->Hint(),
                  c.english ? "Registry Lookup" : "Wert in der Registry nachschlagen");
        EXPECT_EQ(m.Part<TControl>("HotSpeedButtonInfo")->Hint(), c.english ? "Valid to ..." : "Gültig für ... ");
        EXPECT_EQ(m.Part<TMenuItem>("Fensterwechseln1")->Caption(), c.english ? "Change Window" : "Fenster wechseln");
        // Exactly one of the two memos may be visible, so both are checked in each language.
        EXPECT_EQ(m.Part<TControl>("MemoHelpUS")->Visible(), c.english);
        EXPECT_EQ(m.Part<TControl>("MemoHelpD")->Visible(), !c.english);
        EXPECT_EQ(m.Part<TControl>("cbDoThumbs")->Caption(), c.english ? "create Thumbnails" : "Thumbnails erzeugen");
        EXPECT_EQ(m.Part<TControl>("cbIncludeBMP")->Caption(), c.english ? "include BMPs" : "BMP mit einschließen");
        EXPECT_EQ(m.Part<TControl>("cbConvert2JPEG")->Caption(), c.english ? "BMP to JPEG" : "BMP in JPEG umwandeln");
    }
}

TEST(ModuleExports, NullStringsAreEmpty) {
    ModuleHarness m;
    // The design has a caption of its own, "Thumbnails", so an empty caption here shows that null
    // was applied as an empty string and not skipped.
    m.ModulCreate(1, 2, 300, 453, 13, 1, nullptr, nullptr, 0x1000, 40);
    ASSERT_NE(m.Window(), nullptr);
    EXPECT_EQ(m.Window()->Caption(), "");
    EXPECT_EQ(m.Window()->Hint(), "");
    EXPECT_EQ(Title(m), "");
}

TEST(ModuleExports, HostStringIsCopiedAndLeftAsItWas) {
    ModuleHarness m;
    std::string caption = "Galerie";
    m.Create(13, 0, caption.c_str());
    // The host may reuse its buffer after the call; a window that had kept the pointer would now
    // show "Xalerie".
    caption[0] = 'X';
    EXPECT_EQ(m.Window()->Caption(), "Galerie");
}

// ModulCreate swallows its errors; the reason is left on stderr.
TEST(ModuleResources, MissingResourcesLeaveTheReasonOnStandardErrorAndNoWindow) {
    ModuleHarness m;
    const auto empty = m.Folder.Path() / "no-resources";
    // The folder exists but is empty, so the lookup gets as far as its forms entry and fails
    // there, which is the path the message must name.
    std::filesystem::create_directories(empty);
    ::setenv("QUARNET_RESOURCES", empty.c_str(), 1);
    ::testing::internal::CaptureStderr();
    m.Create();
    // The capture ends before the checks, so that their own output is not swallowed.
    const std::string err = ::testing::internal::GetCapturedStderr();
    ::unsetenv("QUARNET_RESOURCES");
    // The failure leaves no half-built window behind, and the host learns of it neither by an
    // exception nor by a message box.
    EXPECT_EQ(m.Window(), nullptr);
    EXPECT_NE(err.find("quarnet: ModulCreate failed: Cannot open resource " + (empty / "forms").string()),
              std::string::npos)
        << err;
    EXPECT_TRUE(m.Boxes.Texts().empty());
}

// The forms and images travel inside the libraries (the widget layer's,
// which the module shares with its host): none names a folder of the source
// tree to read them from, so a copied or installed module builds its window
// wherever it lies.
TEST(ModuleResources, TheLibrariesCarryTheFormsAndNameNoResourceFolder) {
    // The library is read as plain bytes, so a path compiled in as a string would be found
    // wherever it lies.
    EXPECT_EQ(ReadFile(QUARNET_MODULE_PATH).find(QUARNET_RESOURCE_DIR), std::string::npos);
    const std::string library = ReadFile(QUARNET_WIDGETS_PATH);
    EXPECT_EQ(library.find(QUARNET_RESOURCE_DIR), std::string::npos);
    const std::string form = ReadFile(std::filesystem::path(QUARNET_RESOURCE_DIR) / "forms" / "FormQuarnet.json");
    // An empty string is found in every text, so without this the next check would pass with no
    // form at all.
    ASSERT_FALSE(form.empty());
    // The form has to be in the library byte for byte; packing or reformatting it on the way in
    // would fail here.
    EXPECT_NE(library.find(form), std::string::npos);
    ModuleHarness m;
    m.Create();
    EXPECT_NE(m.Window(), nullptr);
}

TEST(ModuleExports, FreeBeforeCreateAndTwiceReturnsOne) {
    ModuleHarness m;
    // Having nothing to free counts as success, so the host may call this at any time without
    // keeping count.
    EXPECT_EQ(m.ModulFree(), 1);
    m.Create();
    // The handle is kept because the form's pointer is of no use once the window is freed; looking
    // the handle up is how these tests tell that a window is gone.
    const HWND handle = m.Window()->Handle();
    EXPECT_EQ(m.ModulFree(), 1);
    EXPECT_EQ(TForm::FindForm(handle), nullptr);
    EXPECT_EQ(m.ModulFree(), 1);
    EXPECT_EQ(m.ModulSaveChanges(), 0);  // no window to apply
}

TEST(ModuleExports, FreeReportsAnErrorInDestructionOnlyThroughItsResult) {
    ModuleHarness m;
    m.Create();
    const HWND handle = m.Window()->Handle();
    // The handler throws in the middle of the destruction. The error may turn the result into 0,
    // but it must neither cross the exported call nor keep the window alive, and the next call
    // finds nothing left to free.
    m.Window()->OnDestroy = [](TObject*) { throw Exception("destroy failed"); };
    EXPECT_EQ(m.ModulFree(), 0);
    EXPECT_TRUE(m.Boxes.Texts().empty());
    EXPECT_EQ(TForm::FindForm(handle), nullptr);  // gone all the same
    EXPECT_EQ(m.ModulFree(), 1);
}

// The number belongs to the loaded library and not to the window: it starts at 2, Undo makes it 1,
// and freeing the window and creating another leave it at 1. OK sends the current number as lParam
// of command 9999.
TEST(ModuleExports, ModulNrFollowsUndoForTheRestOfTheLibrarysLife) {
    ModuleHarness m;
    EXPECT_EQ(m.ModulNr(), 2);
    m.Create();
    EXPECT_EQ(m.ModulNr(), 2);
    m.AsUser([&] { m.Part<TControl>("HotSpeedButtonOK")->Click(); });
    m.AsUser([&] { m.Part<TControl>("HotSpeedButtonUndo")->Click(); });
    EXPECT_EQ(m.ModulNr(), 1);
    m.AsUser([&] { m.Part<TControl>("HotSpeedButtonOK")->Click(); });
    EXPECT_EQ(m.ModulFree(), 1);
    EXPECT_EQ(m.ModulNr(), 1);
    m.Create();
    m.AsUser([&] { m.Part<TControl>("HotSpeedButtonOK")->Click(); });
    EXPECT_EQ(m.ModulNr(), 1);
    // OK alone sent 2; after one Undo every OK sends 1, across windows.
    EXPECT_EQ(m.Host.Messages, (std::vector<Received>{{9999, 2}, {9999, 1}, {9999, 1}}));

    ModuleHarness fresh;  // another load starts from 2 again
    EXPECT_EQ(fresh.ModulNr(), 2);
}

TEST(ModuleExports, SecondCreateEndsTheFirstWindow) {
    ModuleHarness m;
    m.Create(13, 1, "first");
    // Only the handle is kept, since the first form is deleted by the second Create.
    const HWND firstHandle = m.Window()->Handle();
    m.Create(13, 1, "second");
    TForm* second = m.Window();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->Handle(), firstHandle);
    // No window is left that the exports cannot reach.
    EXPECT_EQ(TForm::FindForm(firstHandle), nullptr);
    // The command is broadcast, so this also shows that the new window listens to the host.
    m.Send(CmdLeft, 77);
    EXPECT_EQ(second->Left(), 77);
    EXPECT_EQ(m.ModulFree(), 1);
    EXPECT_EQ(m.Window(), nullptr);
}

TEST(HostCommands, MoveAndResizeWithZero) {
    ModuleHarness m;
    m.Create();
    TForm* form = m.Window();
    // Zero is treated differently by position and size: left and top become 1, while width and
    // height below are taken as 0.
    m.Send(CmdLeft, 0);
    m.Send(CmdTop, 0);
    EXPECT_EQ(form->Left(), 1);
    EXPECT_EQ(form->Top(), 1);
    m.Send(CmdLeft, 120);
    m.Send(CmdTop, 140);
    m.Send(CmdWidth, 400);
    m.Send(CmdHeight, 500);
    EXPECT_EQ(form->Left(), 120);
    EXPECT_EQ(form->Top(), 140);
    EXPECT_EQ(form->Width(), 400);
    EXPECT_EQ(form->Height(), 500);
    m.Send(CmdWidth, 0);
    m.Send(CmdHeight, 0);
    EXPECT_EQ(form->Width(), 0);
    EXPECT_EQ(form->Height(), 0);
    EXPECT_TRUE(m.Boxes.Texts().empty());
}

TEST(HostCommands, NegativeParametersAreRefusedWithTheErrorBox) {
    struct Case {
        WPARAM wParam;
        LPARAM lParam;
    };
    // The last two values are negative once read as signed 32-bit numbers. 0x80000000 + 10 keeps
    // the low bits of the left command, so a check that looked at those alone would move the
    // window to 5.
    for (const Case c : {Case{CmdLeft, -1}, Case{CmdWidth, -5}, Case{CmdClose, -1}, Case{0xFFFFFFFFu, 0},
                         Case{0x80000000u + CmdLeft, 5}}) {
        SCOPED_TRACE(c.wParam);
        ModuleHarness m;
        m.Create();
        TForm* form = m.Window();
        m.Send(c.wParam, c.lParam);
        // Compares the pointer, so a window that was closed and made anew would be noticed too.
        // The pair of command 0 with -1 is the one that could have closed it.
        ASSERT_EQ(m.Window(), form);  // not closed
        EXPECT_EQ(form->Left(), 10);
        EXPECT_EQ(form->Width(), 300);
        EXPECT_EQ(m.Boxes.Texts(), (std::vector<std::string>{"Range check error"}));
        // The host's own window got the message all the same.
        EXPECT_EQ(m.Host.Messages.size(), 1u);
    }
}

TEST(HostCommands, CommandZeroEndsTheWindowOnceAndTheSecondReachesNothing) {
    ModuleHarness m;
    m.Create();
    const HWND handle = m.Window()->Handle();
    bool closeAsked = false;
    // OnHide serves as the sign that the window was really closed, and not just deleted.
    m.Window()->OnHide = [&](TObject*) { closeAsked = true; };
    m.Send(CmdClose, 0);
    EXPECT_TRUE(closeAsked);
    EXPECT_EQ(TForm::FindForm(handle), nullptr);
    EXPECT_EQ(m.Window(), nullptr);
    // With the window gone only the probe receives this one; the module must take it without an
    // error box.
    m.Send(CmdClose, 0);
    EXPECT_TRUE(m.Boxes.Texts().empty());
    EXPECT_EQ(m.Host.Messages, (std::vector<Received>{{0, 0}, {0, 0}}));
    // The exports have to know that the window ended by command: ModulFree finds nothing to free
    // and ModulSaveChanges nothing to apply. A stale pointer kept by the module would show here.
    EXPECT_EQ(m.ModulFree(), 1);
    EXPECT_EQ(m.ModulSaveChanges(), 0);
}

TEST(HostCommands, CommandZeroWhoseCloseFailsShowsEAndStillEndsTheWindow) {
    ModuleHarness m;
    m.Create();
    const HWND handle = m.Window()->Handle();
    // Closing hides the window, so this makes the close itself fail. The box shows the fixed text
    // "e" and not the exception's message.
    m.Window()->OnHide = [](TObject*) { throw Exception("hide failed"); };
    m.Send(CmdClose, 0);
    EXPECT_EQ(m.Boxes.Texts(), (std::vector<std::string>{"e"}));
    // The error does not stop the window from being destroyed, so the host is not left with one it
    // has already ended.
    EXPECT_EQ(TForm::FindForm(handle), nullptr);
    EXPECT_EQ(m.ModulFree(), 1);
}

TEST(HostCommands, ShowRecognisedAndUnknownCommands) {
    ModuleHarness m;
    m.Create();
    TForm* form = m.Window();
    // Hidden first, so that any command that shows the window by mistake is seen. The front count
    // is taken after this and has to grow by exactly one for command 200.
    form->Hide();
    const int fronts = form->FrontCount();
    // 1, 14 and 199 are neighbours of the commands in use. 9999 is the one the module broadcasts
    // itself on OK, so its own window receives it too and must not react.
    for (WPARAM command : {100u, 9999u, 1u, 14u, 199u}) m.Send(command, 3);
    EXPECT_FALSE(form->Visible());
    m.Send(CmdShow, 0);
    EXPECT_TRUE(form->Visible());
    EXPECT_EQ(form->FrontCount(), fronts + 1);
    EXPECT_TRUE(m.Boxes.Texts().empty());
}

TEST(HostCommands, F12AndTheMenuCommandReachTheHostAndTheModulesOwnWindow) {
    ModuleHarness m;
    m.Create(13, 0);
    TForm* form = m.Window();
    form->Hide();
    // The key goes straight to the form. The module answers with a broadcast of command 200, which
    // reaches the probe as well as the form, and the form shows itself because of it.
    SendMessage(form->Handle(), WM_KEYDOWN, VK_F12, 0);
    Application->ProcessMessages();
    EXPECT_TRUE(form->Visible());  // it got its own 200
    EXPECT_EQ(m.Host.Messages, (std::vector<Received>{{200, 0}}));
    form->Hide();
    // The menu item takes the same way as the key, so the host sees a second, equal message.
    m.AsUser([&] { m.Part<TMenuItem>("Fensterwechseln1")->Click(); });
    EXPECT_TRUE(form->Visible());
    EXPECT_EQ(m.Host.Messages, (std::vector<Received>{{200, 0}, {200, 0}}));
}

TEST(HostCommands, HostFreeingTheWindowFromItsOwnBroadcastIsSafe) {
    for (const bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "F12" : "OK");
        ModuleHarness m;
        m.Create();
        const HWND handle = m.Window()->Handle();
        std::vector<std::int32_t> results;
        // This runs inside the broadcast, while the form's own key or click handler is still on
        // the stack. ModulFree therefore ends a window whose code has yet to return.
        m.Host.OnTools = [&](WPARAM, LPARAM) { results.push_back(m.ModulFree()); };
        if (byKey) {
            SendMessage(handle, WM_KEYDOWN, VK_F12, 0);
        } else {
            m.AsUser([&] { m.Part<TControl>("HotSpeedButtonOK")->Click(); });
        }
        // Drains the queue before looking, so a release put off until the handler has returned
        // counts as well.
        Application->ProcessMessages();
        // One entry means the host was told once, and the 1 that the nested call succeeded.
        EXPECT_EQ(results, (std::vector<std::int32_t>{1}));
        EXPECT_EQ(TForm::FindForm(handle), nullptr);
        EXPECT_EQ(m.ModulFree(), 1);
    }
}

// System number n is supported when bit n - 1 is set: 13 needs 0x1000, which 0x1400 contains, and
// 18 needs 0x20000. Number 4 needs 0x8, which 0x1400 lacks. 0 and 19 are locked even with every
// bit set, so only a number inside the known range can pass.
TEST(VersionGate, TableOfSupportAndBSControl) {
    struct Case {
        const char* name;
        std::int32_t osType;
        std::uint32_t supported;
        std::string registry;  // file content, "" for none
        bool locked;
    };
    // A raw string, so both backslashes of each pair reach the file, where JSON reads them as one.
    const std::string key = R"("SOFTWARE\\PendrelTools\\Malvoro 2000")";
    // For an unsupported system BSControl decides: 0 leaves the window open, while 5 or a missing
    // value locks it.
    const std::vector<Case> cases = {
        {"OSType 0, no BSControl", 0, 0xFFFFFFFFu, "", true},
        {"OSType 19, no BSControl", 19, 0xFFFFFFFFu, "", true},
        {"OSType 13 in 0x1400", 13, 0x1400, "", false},
        {"OSType 18 in its bit", 18, 0x20000, "", false},
        {"unsupported, BSControl 0", 4, 0x1400, "{\"HKEY_CURRENT_USER\":{" + key + ":{\"BSControl\":0}}}", false},
        {"unsupported, BSControl 5", 4, 0x1400, "{\"HKEY_CURRENT_USER\":{" + key + ":{\"BSControl\":5}}}", true},
        // A damaged file reads as empty (and is kept aside): the gate still runs.
        {"damaged registry file, OSType 0", 0, 0xFFFFFFFFu, "this is no registry", true},
        {"cut registry file, in 0x1400", 13, 0x1400, "{\"HKEY_CURRENT_USER\":{" + key + ":{\"BSCon", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleHarness m;
        if (!c.registry.empty()) WriteRegistry(m, c.registry);
        m.Create(c.osType, 1, "Thumbnails", c.supported);
        EXPECT_EQ(Enabled(m, "HotSpeedButtonOK"), !c.locked);
        EXPECT_EQ(Enabled(m, "HotSpeedButtonUndo"), !c.locked);
        EXPECT_EQ(Enabled(m, "EditThumbDir"), !c.locked);
        // Info and the registry lookup stay usable in either state.
        EXPECT_TRUE(Enabled(m, "HotSpeedButtonInfo"));
        EXPECT_TRUE(Enabled(m, "HotSpeedButtonRegistry"));
        EXPECT_TRUE(m.Boxes.Texts().empty());
        // The settings key exists afterwards, created empty when missing.
        TRegistry registry;
        EXPECT_TRUE(registry.KeyExists("SOFTWARE\\PendrelTools\\Malvoro 2000"));
    }
}

TEST(VersionGate, BSControlOfTheWrongKindIsReportedAndTheWindowStaysUnlocked) {
    ModuleHarness m;
    // A string where the gate expects a number makes the read throw.
    WriteRegistry(m, R"({"HKEY_CURRENT_USER":{"SOFTWARE\\PendrelTools\\Malvoro 2000":{"BSControl":"on"}}})");
    // System 0 with no supported bits would lock the window if the gate got that far, so the
    // enabled controls below show that the lock was never reached.
    m.Create(0, 1, "Host caption", 0);
    ASSERT_NE(m.Window(), nullptr);
    EXPECT_EQ(m.Boxes.Texts(), (std::vector<std::string>{"Invalid data type for 'BSControl'"}));
    EXPECT_TRUE(Enabled(m, "EditThumbDir"));
    EXPECT_TRUE(Enabled(m, "HotSpeedButtonUndo"));
    // The gallery's own step after the frame's is skipped too: OK stays as
    // designed (disabled).
    EXPECT_FALSE(Enabled(m, "HotSpeedButtonOK"));
    // The error is caught within the creation, so the host's caption is still applied and the
    // window shown.
    EXPECT_TRUE(m.Window()->Visible());
    EXPECT_EQ(Title(m), "Host caption");
}

TEST(VersionGate, LockControlsLeavesExactlyTheTitleHelpInfoAndRegistry) {
    ModuleHarness m;
    m.Create(0, 1, "Thumbnails", 0);
    TForm* form = m.Window();
    const std::vector<std::string> usable = {"StaticTextTitle", "MemoHelpD", "MemoHelpUS", "HotSpeedButtonInfo",
                                             "HotSpeedButtonRegistry"};
    int controls = 0;
    for (int i = 0; i < form->ComponentCount(); ++i) {
        TComponent* component = form->Components(i);
        // The form also owns components that are not controls, such as menu items; the cast leaves
        // them out, and the one menu item that matters is checked after the loop.
        if (auto* control = dynamic_cast<TControl*>(component)) {
            ++controls;
            const bool shouldBeUsable = std::find(usable.begin(), usable.end(), control->Name()) != usable.end();
            EXPECT_EQ(control->Enabled(), shouldBeUsable) << control->Name();
        }
    }
    // Keeps the loop from passing on a form with few or no controls.
    EXPECT_GT(controls, 30);
    EXPECT_TRUE(m.Part<TMenuItem>("Fensterwechseln1")->Enabled());
    // The locked window still switches windows and tells its versions.
    SendMessage(form->Handle(), WM_KEYDOWN, VK_F12, 0);
    Application->ProcessMessages();
    EXPECT_EQ(m.Host.Messages, (std::vector<Received>{{200, 0}}));
    m.AsUser([&] { m.Part<TControl>("HotSpeedButtonInfo")->Click(); });
    // No bit is set, so the heading stands alone, followed by its blank line.
    EXPECT_EQ(m.Boxes.Texts(), (std::vector<std::string>{"Valid for:\r\n\r\n"}));
    // No command unlocks it.
    m.Send(CmdShow, 0);
    EXPECT_FALSE(Enabled(m, "HotSpeedButtonOK"));
}

// Each set bit that has a name adds a line, lowest bit first. 0x1400 has bits 10 and 12, giving
// Windows 2000 and then XP; 0x209 has bits 0, 3 and 9, giving 98, 95 and NT. The bits 13 to 17 of
// 0x3E000 have no name, so nothing follows the heading.
TEST(FrameActions, InfoListsTheSupportedVersionsInBitOrder) {
    struct Case {
        std::int32_t language;
        std::uint32_t supported;
        const char* text;
    };
    const Case cases[] = {
        {1, 0x1400, "Valid for:\r\n\r\nWindows 2000\r\nWindows XP\r\n"},
        {0, 0x1400, "Gültig für:\r\n\r\nWindows 2000\r\nWindows XP\r\n"},
        {1, 0x3E000, "Valid for:\r\n\r\n"},
        {2, 0x209, "Gültig für:\r\n\r\nWindows 98 Standard Edition\r\nWindows 95\r\nWindows NT\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.supported);
        ModuleHarness m;
        m.Create(13, c.language, "Thumbnails", c.supported);
        m.AsUser([&] { m.Part<TControl>("HotSpeedButtonInfo")->Click(); });
        EXPECT_EQ(m.Boxes.Texts(), (std::vector<std::string>{c.text}));
    }
}

TEST(FrameActions, RegistryButtonWritesLastKeyAndOpensTheRegistryFile) {
    ModuleHarness m;
    m.Create();
    m.AsUser([&] { m.Part<TControl>("HotSpeedButtonRegistry")->Click(); });
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Regedit", false));
    // Kind 5 is the registry path among the help texts, so the lookup opens at the key this module
    // is about.
    EXPECT_EQ(registry.ReadString("LastKey"), Text(GetHelpText(MalvoroHelpThumbnails, 5)));
    EXPECT_FALSE(registry.ReadString("LastKey").empty());
    // The harness's launcher only records the request, so no program really opens the file.
    ASSERT_EQ(m.Started.size(), 1u);
    EXPECT_TRUE(m.Started[0].IsDocument);
    EXPECT_EQ(m.Started[0].Requested, m.RegistryFile.string());
    EXPECT_TRUE(m.Boxes.Texts().empty());
}

TEST(FrameActions, RegistryErrorIsReportedAndNothingStarts) {
    ModuleHarness m;
    m.Create();
    // A registry that cannot be read (a folder in the file's place) is never
    // replaced, so the write fails.
    std::filesystem::remove(m.RegistryFile);
    // A folder in the file's place fails reading and writing whatever rights the tests run with.
    std::filesystem::create_directories(m.RegistryFile);
    m.AsUser([&] { m.Part<TControl>("HotSpeedButtonRegistry")->Click(); });
    EXPECT_EQ(m.Boxes.Texts().size(), 1u);
    // The program is started only after the key has been written, so a failed write must leave the
    // list empty.
    EXPECT_TRUE(m.Started.empty());
    EXPECT_TRUE(std::filesystem::is_directory(m.RegistryFile));
}

TEST(Resolution, NoNoticeAt96AndOneBigAt120WithTheDesignSize) {
    for (int dpi : {96, 120, 144}) {
        SCOPED_TRACE(dpi);
        ModuleHarness m;
        // Comes after the harness and before Create, because the notice is decided during
        // creation.
        Screen->SetPixelsPerInch(dpi);
        m.Create();
        EXPECT_EQ(m.Boxes.Texts(), dpi == 96 ? std::vector<std::string>{} : std::vector<std::string>{"Big"});
        struct Place {
            const char* name;
            int left, top, width, height;
        };
        // The host gave the design's outer size, so every control sits at its
        // design place, within rounding.
        for (const Place p : {Place{"EditThumbDir", 100, 224, 60, 19}, Place{"HotSpeedButtonOK", 16, 381, 36, 36},
                              Place{"StaticTextTitle", 16, 8, 257, 33}, Place{"cbConvert2JPEG", 21, 360, 155, 15}}) {
            auto* control = m.Part<TControl>(p.name);
            // A control left scaled would be far outside the tolerance: at 120 dpi a left of 100
            // would turn into 125.
            EXPECT_NEAR(control->Left(), p.left, 1) << p.name;
            EXPECT_NEAR(control->Top(), p.top, 2) << p.name;
            EXPECT_NEAR(control->Width(), p.width, 1) << p.name;
            EXPECT_NEAR(control->Height(), p.height, 1) << p.name;
        }
    }
}

TEST(GalleryWindow, SizeEditConversionErrorIsShown) {
    ModuleHarness m;
    m.Create();
    auto* edit = m.Part<TEdit>("EditMaxThumbSize");
    // Each entry is a user action of its own, so its error is reported and the next one still
    // runs.
    m.AsUser([&] { edit->TypeText(""); });
    m.AsUser([&] { edit->TypeText("1.000"); });
    m.AsUser([&] { edit->TypeText("250"); });
    // Two boxes for three entries: the empty text and the one with a dot are refused, and 250
    // passes without a word. The order of the texts is the order of typing.
    EXPECT_EQ(m.Boxes.Texts(),
              (std::vector<std::string>{"'' is not a valid integer value", "'1.000' is not a valid integer value"}));
}

TEST(GalleryWindow, UndoPutsBackTheStartValues) {
    ModuleHarness m;
    m.Create();
    // Everything is moved away from its start value first, or Undo would have nothing to show.
    m.AsUser([&] { m.Part<TEdit>("EditThumbDir")->TypeText("small"); });
    m.AsUser([&] { m.Part<TEdit>("EditThumbPrefix")->TypeText(""); });
    m.AsUser([&] { m.Part<TEdit>("EditImagesHTML")->TypeText("index.html"); });
    m.AsUser([&] { m.Part<TUpDown>("UpDown1")->Click(btPrev); });
    for (const char* box : {"cbDoThumbs", "cbIncludeBMP", "cbConvert2JPEG"})
        m.AsUser([&] { m.Part<TCheckBox>(box)->Toggle(); });
    m.AsUser([&] { m.Part<TControl>("HotSpeedButtonUndo")->Click(); });
    EXPECT_EQ(m.Part<TEdit>("EditThumbDir")->Text(), "Thumb");
    EXPECT_EQ(m.Part<TEdit>("EditThumbPrefix")->Text(), "t_");
    EXPECT_EQ(m.Part<TEdit>("EditImagesHTML")->Text(), "images.htm");
    EXPECT_EQ(m.Part<TEdit>("EditMaxThumbSize")->Text(), "300");
    // Not touched above: Undo has to leave the template path empty as well.
    EXPECT_EQ(m.Part<TEdit>("EditTemplatePath")->Text(), "");
    for (const char* box : {"cbDoThumbs", "cbIncludeBMP", "cbConvert2JPEG"})
        EXPECT_TRUE(m.Part<TCheckBox>(box)->Checked()) << box;
    // Undo also changes the number that the next OK sends to the host.
    EXPECT_EQ(m.ModulNr(), 1);
}

TEST(GalleryWindow, OpenIndexButtonFollowsTheFolder) {
    ModuleHarness m;
    const fs::path withIndex = m.Folder.Path() / "with";
    const fs::path without = m.Folder.Path() / "without";
    fs::create_directory(withIndex);
    fs::create_directory(without);
    WriteFile(withIndex / "images.htm", "<p>");
    // Written before Create, so the page is there when the window first looks at its folder.
    WriteFile(m.Folder.Path() / "pictures" / "images.htm", "<p>");
    m.Create();
    // Fresh: disabled, even though the current folder holds an index page.
    EXPECT_FALSE(Enabled(m, "SpeedButton1"));
    auto* folders = m.Part<TDirectoryListBox>("DirectoryListBox1");
    m.AsUser([&] { folders->SetDirectory(withIndex.string()); });
    EXPECT_TRUE(Enabled(m, "SpeedButton1"));
    // Choosing a folder moves the whole process there, which is why the click below can ask for
    // the bare name "images.htm".
    EXPECT_EQ(fs::current_path(), withIndex);
    m.AsUser([&] { m.Part<TControl>("SpeedButton1")->Click(); });
    ASSERT_EQ(m.Started.size(), 1u);
    EXPECT_EQ(m.Started[0].Requested, "images.htm");
    m.AsUser([&] { folders->SetDirectory(without.string()); });
    EXPECT_FALSE(Enabled(m, "SpeedButton1"));
    // A folder named like the page is no page.
    const fs::path folderNamedLikePage = m.Folder.Path() / "folder";
    fs::create_directories(folderNamedLikePage / "images.htm");
    // Going back to a folder with a page enables the button again, so the check after the next
    // step sees it being switched off and not merely still off.
    m.AsUser([&] { folders->SetDirectory(withIndex.string()); });
    m.AsUser([&] { folders->SetDirectory(folderNamedLikePage.string()); });
    EXPECT_FALSE(Enabled(m, "SpeedButton1"));
    // The page name is the setting's.
    WriteFile(without / "index.html", "<p>");
    // The new name counts from the next change of folder, so the folder is chosen again
    // afterwards. It holds index.html and no images.htm, so only the new name can enable the
    // button.
    m.AsUser([&] { m.Part<TEdit>("EditImagesHTML")->TypeText("index.html"); });
    m.AsUser([&] { folders->SetDirectory(without.string()); });
    EXPECT_TRUE(Enabled(m, "SpeedButton1"));
}

TEST(GalleryRun, SaveChangesOnALockedWindowRunsTheWholeOKAction) {
    ModuleHarness m;
    const fs::path pictures = m.Folder.Path() / "pictures";
    WriteBmp(pictures / "a.bmp", 40, 30);
    // System 0 with no supported bits locks the window, but the lock covers only the controls: the
    // host's call still runs the whole action.
    m.Create(0, 1, "Host caption", 0);
    ASSERT_FALSE(Enabled(m, "HotSpeedButtonOK"));
    EXPECT_EQ(m.ModulSaveChanges(), 1);
    EXPECT_EQ(m.Host.Messages, (std::vector<Received>{{9999, 2}}));
    EXPECT_TRUE(fs::exists(pictures / "images.htm"));
    // The path is made of the start values: folder "Thumb", prefix "t_" and the picture's name
    // with the ending jpg.
    EXPECT_TRUE(fs::exists(pictures / "Thumb" / "t_a.jpg"));
    // Back to idle, caption reset; OK stays as the gate set it.
    EXPECT_FALSE(Enabled(m, "HotSpeedButtonOK"));
    EXPECT_TRUE(Enabled(m, "SpeedButton1"));
    // A finished run leaves the design's caption and not the host's "Host caption".
    EXPECT_EQ(m.Window()->Caption(), "Thumbnails");
    EXPECT_FALSE(m.Part<TControl>("Label4")->Visible());
    EXPECT_FALSE(m.Part<TControl>("Image1")->Visible());
    EXPECT_EQ(m.Part<TLabel>("Label1")->Caption(), "");
    EXPECT_EQ(m.Window()->Cursor(), crDefault);
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_TRUE(m.Boxes.Texts().empty());
}

TEST(GalleryRun, SecondRunIsRefusedWhileOneRuns) {
    ModuleHarness m;
    const fs::path pictures = m.Folder.Path() / "pictures";
    WriteBmp(pictures / "a.bmp", 20, 20);
    WriteBmp(pictures / "b.bmp", 20, 20);
    m.Create();
    TForm* form = m.Window();
    // Collected in a list, so the check at the end also proves that the message was delivered, and
    // only once.
    std::vector<std::int32_t> innerResults;
    bool clicked = false;
    // Posted before the run, delivered by the run's own event processing.
    m.Host.OnOther = [&](UINT, WPARAM, LPARAM) {
        innerResults.push_back(m.ModulSaveChanges());
        // The user's click on OK does nothing either: it is disabled.
        clicked = m.Part<TControl>("HotSpeedButtonOK")->Click();
        EXPECT_EQ(m.Window(), form);
    };
    // Has to come after Create, which empties the queue itself and would deliver the message
    // before there is a run to disturb.
    PostMessage(m.Host.Handle(), WM_USER + 1, 0, 0);
    EXPECT_EQ(m.ModulSaveChanges(), 1);
    // The nested call is turned away with 0, while the outer one goes on and returns 1.
    EXPECT_EQ(innerResults, (std::vector<std::int32_t>{0}));
    EXPECT_FALSE(clicked);
    EXPECT_EQ(m.Host.Messages, (std::vector<Received>{{9999, 2}}));
    // The second picture's thumbnail shows that the run went on to its end after the disturbance.
    EXPECT_TRUE(fs::exists(pictures / "Thumb" / "t_b.jpg"));
}

TEST(GalleryRun, ACreateDuringARunEndsTheRunningWindowAfterItsRun) {
    // The user runs the window; through that run's event processing the host
    // creates a new window and asks it to apply. The new window must not
    // start a second run on the same page, and the running one goes once
    // its run is over.
    ModuleHarness m;
    const fs::path pictures = m.Folder.Path() / "pictures";
    WriteBmp(pictures / "a.bmp", 20, 20);
    WriteBmp(pictures / "b.bmp", 20, 20);
    m.Create(13, 1, "first");
    TForm* first = m.Window();
    const HWND firstHandle = first->Handle();
    std::vector<std::int32_t> innerResults;
    m.Host.OnOther = [&](UINT, WPARAM, LPARAM) {
        // From here on the harness's Window gives the second form, while the first is still in the
        // middle of its run further down the stack.
        m.Create(13, 1, "second");
        innerResults.push_back(m.ModulSaveChanges());
    };
    PostMessage(m.Host.Handle(), WM_USER + 1, 0, 0);
    // Taken from the first form itself, because the harness's own lookup goes to whichever window
    // is the newest.
    auto* firstOK = dynamic_cast<TControl*>(first->FindComponent("HotSpeedButtonOK"));
    ASSERT_NE(firstOK, nullptr);
    m.AsUser([&] { firstOK->Click(); });
    EXPECT_EQ(innerResults, (std::vector<std::int32_t>{0}));
    // A single message: only the first window's run came to its end, and the refused call told the
    // host nothing.
    EXPECT_EQ(m.Host.Messages, (std::vector<Received>{{9999, 2}}));
    const std::string page = ReadFile(pictures / "images.htm");
    // Both pictures are on the page, so it was neither cut short nor overwritten by a second run.
    EXPECT_NE(page.find("<td>a.bmp</td>"), std::string::npos);
    EXPECT_NE(page.find("<td>b.bmp</td>"), std::string::npos);
    EXPECT_TRUE(m.Boxes.Texts().empty());
    EXPECT_EQ(TForm::FindForm(firstHandle), nullptr);
    ASSERT_NE(m.Window(), nullptr);
    EXPECT_EQ(m.Window()->Caption(), "second");
    // Once the run is over the host's call works again.
    EXPECT_EQ(m.ModulSaveChanges(), 1);
}

TEST(GalleryRun, RunErrorReturnsTheWindowToIdleAndShowsTheError) {
    ModuleHarness m;
    WriteBmp(m.Folder.Path() / "pictures" / "a.bmp", 20, 20);
    m.Create(13, 1, "Host caption");
    // The folder "missing" does not exist, so the page cannot be written and the run fails.
    m.AsUser([&] { m.Part<TEdit>("EditImagesHTML")->TypeText("missing/images.htm"); });
    EXPECT_EQ(m.ModulSaveChanges(), 0);
    // The error goes to a box, and the exported call returns 0 without letting the exception out
    // to the host.
    ASSERT_EQ(m.Boxes.Texts().size(), 1u);
    EXPECT_FALSE(m.Boxes.Texts()[0].empty());
    EXPECT_TRUE(m.Host.Messages.empty());  // the frame's OK step did not happen
    EXPECT_TRUE(Enabled(m, "HotSpeedButtonOK"));
    EXPECT_FALSE(m.Part<TControl>("Label4")->Visible());
    EXPECT_FALSE(m.Part<TControl>("Image1")->Visible());
    EXPECT_EQ(m.Window()->Cursor(), crDefault);
    EXPECT_EQ(Screen->Cursor(), crDefault);
    // Unlike a finished run, a failed one leaves the host's caption in place.
    EXPECT_EQ(m.Window()->Caption(), "Host caption");
    // No page was written, so there is none to open.
    EXPECT_FALSE(Enabled(m, "SpeedButton1"));
    // The same through the button: reported, idle again, and a later run works.
    m.AsUser([&] { m.Part<TControl>("HotSpeedButtonOK")->Click(); });
    EXPECT_EQ(m.Boxes.Texts().size(), 2u);
    m.AsUser([&] { m.Part<TEdit>("EditImagesHTML")->TypeText("images.htm"); });
    EXPECT_EQ(m.ModulSaveChanges(), 1);
    // Three runs but one message: the two that failed sent nothing.
    EXPECT_EQ(m.Host.Messages, (std::vector<Received>{{9999, 2}}));
}

TEST(GalleryRun, EndingTheWindowDuringItsRunWaitsForTheRun) {
    for (const bool byCommand : {false, true}) {
        SCOPED_TRACE(byCommand ? "command 0" : "ModulFree");
        ModuleHarness m;
        const fs::path pictures = m.Folder.Path() / "pictures";
        WriteBmp(pictures / "a.bmp", 20, 20);
        WriteBmp(pictures / "b.bmp", 20, 20);
        m.Create();
        const HWND handle = m.Window()->Handle();
        // Starts at -1, which differs from both results, so a call that never happened cannot pass
        // for one.
        std::int32_t freeResult = -1;
        m.Host.OnOther = [&](UINT, WPARAM, LPARAM) {
            if (byCommand)
                SendMessage(HWND_BROADCAST, m.Host.ToolsMessage(), CmdClose, 0);
            else
                freeResult = m.ModulFree();
        };
        // Posted after Create for the run to deliver, so the window is ended from within its own
        // work.
        PostMessage(m.Host.Handle(), WM_USER + 1, 0, 0);
        EXPECT_EQ(m.ModulSaveChanges(), 1);
        if (!byCommand) {
            // The host gets its 1 at once, although the window has to stay until the run is over.
            EXPECT_EQ(freeResult, 1);
        }
        // The thumbnail of the second picture proves that the run was not cut off.
        EXPECT_TRUE(fs::exists(pictures / "Thumb" / "t_b.jpg"));
        // Lets a release that was put off until after the run take place before the handle is
        // looked up.
        Application->ProcessMessages();
        EXPECT_EQ(TForm::FindForm(handle), nullptr);
        EXPECT_EQ(m.ModulSaveChanges(), 0);
        EXPECT_EQ(m.ModulFree(), 1);
    }
}
