/*
 * Drives message boxes, the standard error report and restart requests with nobody at the screen.
 * A MessageCapture receives the boxes for as long as it lives and supplies their answer; without
 * one, the text goes to stderr. Restart requests go to a hook if one is set, otherwise to the
 * launcher, and the Restart test replaces both so that no command is run.
 */
#include "platform/system/Dialogs.h"

#include <gtest/gtest.h>

#include "platform/Exceptions.h"
#include "platform/system/Application.h"
#include "platform/system/Registry.h"
#include "platform/system/Restart.h"
#include "platform/system/Shell.h"

namespace {

TEST(MessageSink, CaptureSeesTextButtonsAndAnswers) {
    quarnet::MessageCapture capture;
    ShowMessage("Big");
    EXPECT_EQ(MessageBox(0, "Restart?", "Quarnet", MB_YESNO | MB_ICONQUESTION), IDNO);  // cautious by default
    capture.Answer = IDYES;
    EXPECT_EQ(MessageBox(0, "Again?", "Quarnet", MB_YESNO), IDYES);
    capture.Answer = IDRETRY;  // not a button of the box: the cautious answer
    EXPECT_EQ(MessageBox(0, "Odd", "", MB_YESNO), IDNO);
    // Answer is still IDRETRY, which this box lacks as well; with a Cancel button present the
    // cautious answer is Cancel, not No.
    EXPECT_EQ(MessageDlg("Sure?", mtConfirmation, mbYes | mbNo | mbCancel, 0), mrCancel);
    ASSERT_EQ(capture.Requests().size(), 5u);
    EXPECT_EQ(capture.Texts()[0], "Big");
    EXPECT_EQ(capture.Requests()[0].Buttons, MB_OK);
    EXPECT_EQ(capture.Requests()[1].Kind, quarnet::BoxKind::Question);
    EXPECT_EQ(capture.Requests()[4].Buttons, MB_YESNOCANCEL);
}

TEST(MessageSink, CapturesNestAndRestore) {
    quarnet::MessageCapture outer;
    {
        quarnet::MessageCapture inner;
        ShowMessage("inner");
        EXPECT_EQ(inner.Texts(), std::vector<std::string>{"inner"});
    }
    ShowMessage("outer");
    EXPECT_EQ(outer.Texts(), std::vector<std::string>{"outer"});
}

TEST(MessageSink, DefaultHeadlessSinkWritesOneLineAndNeverSaysYes) {
    testing::internal::CaptureStderr();
    const int answer = MessageBox(0, "Um zu starten?\r\nJa oder nein", "", MB_YESNO);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, IDNO);
    EXPECT_EQ(err, "box: Um zu starten?\\nJa oder nein\n");
}

TEST(MessageSink, EscapesEveryKindOfLineBreak) {
    // A \r\n pair counts as one break, so the four characters between a and b give two escapes,
    // not four.
    EXPECT_EQ(quarnet::EscapeLineBreaks("a\r\n\r\nb\nc\rd"), "a\\n\\nb\\nc\\nd");
}

TEST(StandardErrorReport, ShowsTheErrorsMessageInABox) {
    quarnet::MessageCapture capture;
    try {
        throw ERegistryException("Invalid data type for 'BSControl'");
    } catch (...) {
        // HandleException takes no argument and has to find the error being handled, so it is
        // called inside the catch block.
        Application->HandleException();
    }
    try {
        throw 42;
    } catch (...) {
        Application->HandleException();
    }
    ASSERT_EQ(capture.Requests().size(), 2u);
    EXPECT_EQ(capture.Texts()[0], "Invalid data type for 'BSControl'");
    EXPECT_EQ(capture.Requests()[0].Kind, quarnet::BoxKind::Error);
    EXPECT_EQ(capture.Texts()[1], "Unknown error");
}

TEST(Restart, DefaultAsksTheSystemAndIsReplaceable) {
    // The launcher is replaced first: nothing may really restart here.
    std::vector<std::string> started;
    bool launched = true;
    // The launcher refers to started and launched, so the previous one must be back before these
    // locals end.
    auto previousLauncher = quarnet::SetLauncher([&](const quarnet::LaunchRequest& request) {
        started.push_back(request.Describe());
        return launched;
    });
    const int before = quarnet::RestartRequestCount();
    EXPECT_TRUE(ExitWindowsEx(EWX_REBOOT, 0));
    EXPECT_TRUE(ExitWindowsEx(EWX_REBOOT | EWX_FORCE, 0));
    EXPECT_TRUE(ExitWindowsEx(EWX_POWEROFF, 0));
    EXPECT_FALSE(ExitWindowsEx(EWX_LOGOFF, 0));
    launched = false;  // the program could not be started
    // This attempt is recorded although it fails, while the logoff above starts nothing: five
    // calls, four entries.
    EXPECT_FALSE(ExitWindowsEx(EWX_REBOOT, 0));
    EXPECT_EQ(started, (std::vector<std::string>{"systemctl reboot", "systemctl reboot", "systemctl poweroff",
                                                 "systemctl reboot"}));
    unsigned seen = 0;
    auto previous = quarnet::SetRestartHook([&](unsigned flags) {
        seen = flags;
        return true;
    });
    EXPECT_TRUE(ExitWindowsEx(EWX_REBOOT, 0));
    EXPECT_EQ(seen, EWX_REBOOT);
    EXPECT_EQ(started.size(), 4u);
    quarnet::SetRestartHook(nullptr);
    // launched is still false, so the request fails, but the fifth entry shows that it went to the
    // launcher again.
    EXPECT_FALSE(ExitWindowsEx(EWX_REBOOT, 0));
    EXPECT_EQ(started.size(), 5u);
    // Logoff, failed and hooked requests count too: five before the hook, one to it and one after.
    EXPECT_EQ(quarnet::RestartRequestCount(), before + 7);
    quarnet::SetLauncher(std::move(previousLauncher));
}

}  // namespace
