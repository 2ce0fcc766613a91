// The window frame on its own: the version arithmetic, the restart action
// and its privilege, and the frame's creation without a derived window.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frame/MainVexelU.h"
#include "frame/VersionGate.h"
#include "module/state/ModuleState.h"
#include "platform/system/Application.h"
#include "platform/system/Dialogs.h"
#include "platform/system/Restart.h"
#include "platform/system/Shell.h"
#include "platform/widgets/ImgList.h"
#include "platform/widgets/StdCtrls.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;
using quarnet::frame::InfoText;
using quarnet::frame::VersionBit;
using quarnet::frame::VersionSupported;

namespace {

TEST(VersionArithmetic, BitPerVersionAndNoneOutsideOneToEighteen) {
    struct Case {
        std::int32_t osType;
        std::uint32_t bit;
    };
    // Version n has bit n - 1: 1 gives 0x1, 10 gives 0x200, 18 gives 0x20000. The values from 32
    // up and below 1 would be shift counts out of range, so they must be turned away before any
    // shift. The last case is the smallest 32-bit integer, where even subtracting 1 would
    // overflow.
    for (const Case c : {Case{1, 0x1}, Case{10, 0x200}, Case{13, 0x1000}, Case{18, 0x20000}, Case{0, 0}, Case{19, 0},
                         Case{-1, 0}, Case{32, 0}, Case{33, 0}, Case{-2147483647 - 1, 0}}) {
        SCOPED_TRACE(c.osType);
        EXPECT_EQ(VersionBit(c.osType), c.bit);
        EXPECT_EQ(VersionSupported(c.osType, 0xFFFFFFFFu), c.bit != 0);
    }
    // 0x1400 is 0x1000 + 0x400, the bits of versions 13 and 11. Version 12 lies between them as
    // 0x800 and is not in the mask.
    EXPECT_TRUE(VersionSupported(13, 0x1400));
    EXPECT_TRUE(VersionSupported(11, 0x1400));
    EXPECT_FALSE(VersionSupported(12, 0x1400));
}

TEST(VersionArithmetic, InfoNamesOnlyTheFirstThirteenBits) {
    EXPECT_EQ(InfoText(0xFFFFFFFFu, true),
              "Valid for:\r\n\r\n"
              "Windows 98 Standard Edition\r\nWindows 98 Standard Edition A\r\nWindows 98 Second Edition\r\n"
              "Windows 95\r\nWindows 95 A\r\nWindows 95 B\r\nWindows 95 B OEM Service Release 2\r\n"
              "Windows 95 B OEM Service Release 2.1\r\nWindows 95 C OEM Service Release 2.5 C\r\n"
              "Windows NT\r\nWindows 2000\r\nWindows 98 ME\r\nWindows XP\r\n");
    EXPECT_EQ(InfoText(0, false), "Gültig für:\r\n\r\n");
    // This mask holds everything above the first thirteen bits. Versions 14 to 18 have a bit there
    // but no name, so only the heading remains.
    EXPECT_EQ(InfoText(0xFFFFE000u, true), "Valid for:\r\n\r\n");
}

// Creates the frame against state the test controls: the version globals, a registry file in the
// temp folder, and a restart hook that records requests instead of carrying them out. Tests store
// the form in form_, and TearDown deletes it.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = quarnet::test::MakeTempFolder("quarnet-frame");
        setenv("QUARNET_REGISTRY", (folder_ / "registry.json").c_str(), 1);
        OSType = 13;
        // Bit 12, the one for version 13 set above, so a form created in a test finds its system
        // supported.
        SupportedOS = 0x1000;
        // The privilege is noted inside the hook because it is on only during the request; asked
        // afterwards, it would be off again.
        previousHook_ = quarnet::SetRestartHook([this](unsigned flags) {
            restarts_.push_back({flags, quarnet::frame::ShutdownPrivilegeEnabled()});
            return restartAccepted_;
        });
    }
    void TearDown() override {
        // The form goes first, and pending messages are handled while hook and folder still exist.
        // The hook captures this, so it must be replaced before the fixture dies.
        delete form_;
        Application->ProcessMessages();
        quarnet::SetRestartHook(std::move(previousHook_));
        quarnet::test::RemoveTree(folder_);
        unsetenv("QUARNET_REGISTRY");
    }

    struct Restart {
        unsigned Flags;
        bool PrivilegeEnabled;
        friend bool operator==(const Restart&, const Restart&) = default;
    };

    quarnet::MessageCapture boxes_;
    TfrmVexelTemplate* form_ = nullptr;
    std::vector<Restart> restarts_;
    bool restartAccepted_ = true;
    fs::path folder_;
    quarnet::RestartHook previousHook_;
};

TEST_F(FrameTest, TheFrameAloneIsCreatedWithItsDesign) {
    form_ = new TfrmVexelTemplate(nullptr);
    EXPECT_EQ(form_->ClientWidth(), 292);
    EXPECT_EQ(form_->ClientHeight(), 426);
    EXPECT_EQ(form_->BorderStyle(), bsSingle);
    EXPECT_EQ(form_->StaticTextTitle->Caption(), form_->Caption());
    EXPECT_TRUE(OSSupported);
    EXPECT_TRUE(form_->BSControl);
    // Both borders are 5 pixels thick at the edge of the client area: 426 - 5 = 421 below and 292
    // - 5 = 287 at the right.
    EXPECT_EQ(form_->PanelBottomBorder->Top(), 421);
    EXPECT_EQ(form_->PanelRightBorder->Left(), 287);
    EXPECT_EQ(form_->HotSpeedButtonRegistry->Left(), 240);
    EXPECT_EQ(form_->ImageList1->Count(), 12);
    EXPECT_EQ(form_->HotSpeedButtonInfo->ImageIndex(), 4);
    EXPECT_EQ(form_->HotSpeedButtonInfo->HotImageIndex(), 5);
    EXPECT_EQ(form_->HotSpeedButtonOK->Cursor(), crHandPoint);
    EXPECT_TRUE(boxes_.Texts().empty());
}

TEST_F(FrameTest, AnchorsKeepTheButtonsAtTheBottomAndRight) {
    form_ = new TfrmVexelTemplate(nullptr);
    // Grows the client area by 100 each way from 292 x 426. What is anchored to the right moves
    // along, the registry button from 240 to 340 and the border from 287 to 387, while the OK
    // button keeps its left edge.
    form_->SetClientSize(392, 526);
    EXPECT_EQ(form_->HotSpeedButtonOK->Left(), 16);
    EXPECT_EQ(form_->HotSpeedButtonOK->Top(), 481);
    EXPECT_EQ(form_->HotSpeedButtonInfo->Left(), 300);
    EXPECT_EQ(form_->HotSpeedButtonRegistry->Left(), 340);
    EXPECT_EQ(form_->StaticTextTitle->Width(), 357);
    EXPECT_EQ(form_->PanelRightBorder->Left(), 387);
}

TEST_F(FrameTest, RestartNeedsYes) {
    form_ = new TfrmVexelTemplate(nullptr);
    form_->Show();
    form_->NeuStart();  // the cautious answer is No
    EXPECT_TRUE(restarts_.empty());
    ASSERT_EQ(boxes_.Requests().size(), 1u);
    // The mask leaves only the bits that choose the buttons, so icon and default button don't
    // matter here.
    EXPECT_EQ(boxes_.Requests()[0].Buttons & MB_BUTTONMASK, MB_YESNO);
    EXPECT_EQ(boxes_.Texts()[0],
              "Um diese Änderung zu aktivieren, ist ein Neustart des Systems erforderlich. Soll der Neustart jetzt "
              "durchgeführt werden ?");
    EXPECT_TRUE(form_->Visible());
}

TEST_F(FrameTest, RestartAfterYesWithAndWithoutThePrivilege) {
    struct Case {
        int tag;
        bool accepted;
        bool privileged;
    };
    // The tag decides whether the privilege is raised for the request: here it is for 10 and 11,
    // not for 13 and 4. The last case shows that a request can be refused even with the privilege,
    // and that it is dropped then too.
    for (const Case c : {Case{13, true, false}, Case{10, true, true}, Case{11, true, true}, Case{4, false, false},
                         Case{10, false, true}}) {
        SCOPED_TRACE(c.tag);
        // Nothing to delete in the first round, where the pointer is null. An accepted restart
        // hides the form, so each case needs a new one.
        delete form_;
        form_ = new TfrmVexelTemplate(nullptr);
        form_->Show();
        form_->SetTag(c.tag);
        restarts_.clear();
        boxes_.Clear();
        boxes_.Answer = IDYES;
        restartAccepted_ = c.accepted;
        form_->NeuStart();
        EXPECT_EQ(restarts_, (std::vector<Restart>{{EWX_REBOOT, c.privileged}}));
        EXPECT_FALSE(quarnet::frame::ShutdownPrivilegeEnabled());
        // An accepted restart closes the window; a refused one leaves it open and adds a second
        // box that asks for a restart by hand.
        EXPECT_EQ(form_->Visible(), !c.accepted);
        if (c.accepted) {
            EXPECT_EQ(boxes_.Texts().size(), 1u);
        } else {
            ASSERT_EQ(boxes_.Texts().size(), 2u);
            EXPECT_EQ(boxes_.Texts()[1],
                      "Das System läßt sich zur Zeit nicht neu starten. Bitte führen Sie später manuell einen "
                      "Neustart durch");
        }
    }
}

TEST_F(FrameTest, TheMessageIsRegisteredAtLoadAndNothingElseIsACommand) {
    // Registered messages get numbers from 0xC000 up, and the same name gives the same number
    // again within a session.
    EXPECT_GE(ToolsMessage, 0xC000);
    EXPECT_EQ(ToolsMessage, RegisterWindowMessage("pendreltools"));
    form_ = new TfrmVexelTemplate(nullptr);
    form_->Show();
    const int left = form_->Left();
    // The number is a global that other tests use as well, so it is kept here and put back before
    // the first check that follows.
    const std::uint16_t registered = ToolsMessage;
    // A failed registration leaves 0, the number of an ordinary message:
    // that must not close or move the window.
    ToolsMessage = 0;
    form_->Perform(WM_NULL, 0, 0);
    form_->Perform(WM_NULL, 10, 5);
    Application->ProcessMessages();
    ToolsMessage = registered;
    EXPECT_TRUE(form_->Visible());
    EXPECT_EQ(form_->Left(), left);
    EXPECT_FALSE(form_->Released());
    // The same 10 and 5 that did nothing as WM_NULL now move the window: Left takes the 5.
    form_->Perform(ToolsMessage, 10, 5);
    EXPECT_EQ(form_->Left(), 5);
}

TEST(Privilege, OnlyTheShutdownPrivilegeIsKnown) {
    EXPECT_TRUE(SetTokenPrivilege("SeShutdownPrivilege", true));
    EXPECT_TRUE(quarnet::frame::ShutdownPrivilegeEnabled());
    // Switched on under one spelling and off under another: the name is compared without regard to
    // case.
    EXPECT_TRUE(SetTokenPrivilege("seshutdownprivilege", false));
    EXPECT_FALSE(quarnet::frame::ShutdownPrivilegeEnabled());
    // An unknown or empty name gives false and leaves the shutdown privilege as it was, off.
    EXPECT_FALSE(SetTokenPrivilege("SeDebugPrivilege", true));
    EXPECT_FALSE(SetTokenPrivilege("", true));
    EXPECT_FALSE(quarnet::frame::ShutdownPrivilegeEnabled());
}

TEST(Privilege, ExitWindowsWithPrivilegeRestoresThePrivilege) {
    std::vector<bool> seen;
    auto previous = quarnet::SetRestartHook([&](unsigned) {
        seen.push_back(quarnet::frame::ShutdownPrivilegeEnabled());
        return false;
    });
    EXPECT_FALSE(ExitWindowsWithPrivilege(EWX_REBOOT));
    // Exactly one request, made with the privilege on. It is off again afterwards although the
    // hook refused.
    EXPECT_EQ(seen, (std::vector<bool>{true}));
    EXPECT_FALSE(quarnet::frame::ShutdownPrivilegeEnabled());
    // Puts the earlier hook back, both because the lambda refers to a local and because the second
    // half needs the default one.
    quarnet::SetRestartHook(std::move(previous));
    // The default hook hands the request to the system (caught here).
    std::vector<std::string> started;
    // Has to be in place before the next call, which would otherwise hand a real reboot to the
    // system. Returning false reports a failed start, and that comes back as the result of the
    // call.
    auto previousLauncher = quarnet::SetLauncher([&](const quarnet::LaunchRequest& request) {
        started.push_back(request.Describe());
        return false;
    });
    EXPECT_FALSE(ExitWindowsWithPrivilege(EWX_REBOOT));
    EXPECT_EQ(started, (std::vector<std::string>{"systemctl reboot"}));
    EXPECT_FALSE(quarnet::frame::ShutdownPrivilegeEnabled());
    quarnet::SetLauncher(std::move(previousLauncher));
}

}  // namespace
