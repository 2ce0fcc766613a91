#include "platform/system/Messages.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/system/Application.h"

namespace {

// A top-level window that records what it receives and can run code while
// it handles a message.
class RecordingWindow : public quarnet::WindowReceiver {
public:
    explicit RecordingWindow(std::vector<int>* log, int id) : log_(log), id_(id) {
        handle = quarnet::RegisterTopLevelWindow(this);
    }
    ~RecordingWindow() override { quarnet::UnregisterTopLevelWindow(handle); }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        last = {msg, wParam, lParam};
        if (log_) log_->push_back(id_);
        if (onMessage) onMessage();
        return 40 + id_;
    }
    struct {
        UINT msg = 0;
        WPARAM w = 0;
        LPARAM l = 0;
    } last;
    HWND handle = 0;
    std::function<void()> onMessage;

private:
    std::vector<int>* log_;
    int id_;
};

TEST(RegisteredMessages, SameNameSameNumberIgnoringCaseAndInRange) {
    const UINT tools = RegisterWindowMessage("PendrelTools");
    EXPECT_GE(tools, RegisteredMessageFirst);
    EXPECT_LE(tools, RegisteredMessageLast);
    EXPECT_EQ(RegisterWindowMessage("PendrelTools"), tools);
    EXPECT_EQ(RegisterWindowMessage("pendreltools"), tools);
    const UINT other = RegisterWindowMessage("SomethingElse");
    EXPECT_NE(other, tools);
    EXPECT_GE(other, RegisteredMessageFirst);
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
}

TEST(Broadcast, ReachesEveryWindowInOrderSenderIncluded) {
    std::vector<int> log;
    RecordingWindow a(&log, 1), b(&log, 2), c(&log, 3);
    const UINT msg = RegisterWindowMessage("PendrelTools");
    // The sender is one of the windows: it gets its own broadcast too.
    a.onMessage = [&] {
        if (log.size() == 1) SendMessage(HWND_BROADCAST, msg, 200, 0);
    };
    b.onMessage = nullptr;
    SendMessage(HWND_BROADCAST, msg, 9999, 1);
    // a handles 9999, sends 200 from inside (a, b, c get it), then b, c get 9999.
    EXPECT_EQ(log, (std::vector<int>{1, 1, 2, 3, 2, 3}));
    EXPECT_EQ(c.last.msg, msg);
    EXPECT_EQ(c.last.w, 9999u);
    EXPECT_EQ(c.last.l, 1);
}

TEST(Broadcast, SurvivesWindowsDestroyedAndCreatedDuringIt) {
    std::vector<int> log;
    auto first = std::make_unique<RecordingWindow>(&log, 1);
    auto second = std::make_unique<RecordingWindow>(&log, 2);
    auto third = std::make_unique<RecordingWindow>(&log, 3);
    std::unique_ptr<RecordingWindow> late;
    // The first window ends the second and opens a new one.
    first->onMessage = [&] {
        second.reset();
        late = std::make_unique<RecordingWindow>(&log, 4);
    };
    quarnet::BroadcastMessage(WM_USER + 1, 0, 0);
    // The destroyed one is skipped, the new one was not there when it began.
    EXPECT_EQ(log, (std::vector<int>{1, 3}));
    log.clear();
    first->onMessage = nullptr;
    quarnet::BroadcastMessage(WM_USER + 1, 0, 0);
    EXPECT_EQ(log, (std::vector<int>{1, 3, 4}));
}

TEST(Broadcast, WindowEndingItselfDuringItsOwnHandlingIsDeferredSafely) {
    std::vector<int> log;
    auto* self = new RecordingWindow(&log, 1);
    RecordingWindow other(&log, 2);
    bool deleted = false;
    // The window asks to be deleted while it handles the message; the
    // deletion runs once the outermost send is back.
    self->onMessage = [&] {
        Application->QueueAction([&] {
            delete self;
            deleted = true;
        });
    };
    const HWND handle = self->handle;
    quarnet::BroadcastMessage(WM_USER + 2, 0, 0);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_EQ(SendMessage(handle, WM_USER + 2, 0, 0), 0);  // a gone handle reaches nothing
}

TEST(SendMessage, OneWindowGetsItAndAnswers) {
    std::vector<int> log;
    RecordingWindow a(&log, 1), b(&log, 2);
    EXPECT_EQ(SendMessage(b.handle, WM_USER, 7, -3), 42);
    EXPECT_EQ(log, (std::vector<int>{2}));
    EXPECT_EQ(b.last.l, -3);
    EXPECT_EQ(SendMessage(0, WM_USER, 0, 0), 0);
    const auto windows = quarnet::TopLevelWindows();
    ASSERT_GE(windows.size(), 2u);
    EXPECT_EQ(windows[windows.size() - 2], a.handle);
    EXPECT_EQ(windows.back(), b.handle);
    EXPECT_NE(a.handle, HWND_BROADCAST);
}

TEST(Application, PostedMessagesWaitForProcessMessages) {
    std::vector<int> log;
    RecordingWindow a(&log, 1);
    EXPECT_TRUE(PostMessage(a.handle, WM_USER, 1, 2));
    EXPECT_TRUE(log.empty());
    Application->ProcessMessages();
    EXPECT_EQ(log, (std::vector<int>{1}));
    EXPECT_FALSE(PostMessage(0x7FFFFFF, WM_USER, 0, 0));
}

}  // namespace
