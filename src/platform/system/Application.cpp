#include "platform/system/Application.h"

#include <deque>

#include "platform/Exceptions.h"
#include "platform/system/Dialogs.h"
#include "platform/system/SystemInternal.h"

namespace {

std::deque<std::function<void()>>& Queue() {
    static std::deque<std::function<void()>> queue;
    return queue;
}

TApplication& TheApplication() {
    static TApplication application;
    return application;
}

}  // namespace

TApplication* const Application = &TheApplication();

TApplication::TApplication() = default;

void TApplication::ShowException(const std::exception& error) {
    if (OnException) {
        OnException(error);
        return;
    }
    quarnet::MessageBoxRequest request;
    const auto* own = dynamic_cast<const Exception*>(&error);
    request.Text = own != nullptr ? own->Message() : std::string(error.what());
    request.Caption = title_;
    request.Buttons = MB_OK;
    request.Kind = quarnet::BoxKind::Error;
    quarnet::ShowMessageBox(request);
}

void TApplication::HandleException() {
    try {
        throw;
    } catch (const std::exception& error) {
        ShowException(error);
    } catch (...) {
        ShowException(Exception("Unknown error"));
    }
}

void TApplication::ProcessMessages() {
    if (processing_) return;
    processing_ = true;
    try {
        if (BeforeEvents) BeforeEvents();
        // The system's queue first (real windows: paint, input, the host's
        // posted messages), as the class library's ProcessMessages does.
        if (!quarnet::detail::PumpSystemMessages()) terminated_ = true;
        while (!Queue().empty()) {
            auto action = std::move(Queue().front());
            Queue().pop_front();
            // A deferred action runs like a message handler: its error is
            // reported, and the rest of the queue still runs.
            try {
                action();
            } catch (...) {
                HandleException();
            }
        }
    } catch (...) {
        processing_ = false;
        throw;
    }
    processing_ = false;
}

void TApplication::QueueAction(std::function<void()> action) {
    if (!action) return;
    Queue().push_back(std::move(action));
    if (Queue().size() == 1 && !processing_) quarnet::detail::WakeForDeferred();
}

void TApplication::PostMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    QueueAction([=] { SendMessage(window, msg, wParam, lParam); });
}

int TApplication::PendingActions() const { return static_cast<int>(Queue().size()); }

bool PostMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (window != HWND_BROADCAST && !IsWindow(window)) return false;
    Application->PostMessage(window, msg, wParam, lParam);
    return true;
}

namespace quarnet::detail {
void RunDeferredAfterDispatch() {
    // Runs from a destructor, possibly while an error unwinds: nothing may
    // escape (each action's own error is already reported inside).
    try {
        Application->ProcessMessages();
    } catch (...) {
    }
}
}  // namespace quarnet::detail
