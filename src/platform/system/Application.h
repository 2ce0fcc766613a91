// TApplication: the process's application object of the headless layer.
//
// Use:
//   Application->ShowException(e);        // the standard error report: e's message in a box
//   try { ... } catch (...) { Application->HandleException(); }
//   Application->AsUser([&] { button->Click(); });   // the same around one action
//   Application->ProcessMessages();       // runs posted messages and deferred actions
//   Application->QueueAction([h] { ... });
//
// Deferred actions (a form's Release, posted messages) run in
// ProcessMessages and, so nobody has to pump, right after the outermost
// SendMessage/BroadcastMessage returns: a window that ends itself while it
// handles a message is gone once the sender's call is back.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "platform/system/Messages.h"

class TApplication {
public:
    TApplication();
    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& title) { title_ = title; }

    // A message box with the error's message (Exception::Message(), else
    // what()), OK button, error icon, the title as caption. OnException,
    // when set, gets the error instead.
    void ShowException(const std::exception& error);
    // Reports the exception being handled (call inside a catch block).
    // Errors that are not std::exception are reported as "Unknown error".
    void HandleException();
    // Runs a person's action as their handler would run it: an error it
    // raises is reported (HandleException), never passed on.
    template <typename Action>
    void AsUser(Action&& action) {
        try {
            action();
        } catch (...) {
            HandleException();
        }
    }
    std::function<void(const std::exception&)> OnException;

    // Runs every posted message and deferred action queued so far, and
    // those they queue in turn. Reentrant calls return at once.
    void ProcessMessages();
    // Run by ProcessMessages first: the widget layer paints there what is
    // due to be painted, before the system's queue is read.
    std::function<void()> BeforeEvents;
    void QueueAction(std::function<void()> action);
    // Delivered by ProcessMessages (or the end of the outermost dispatch);
    // a window gone by then is skipped.
    void PostMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
    int PendingActions() const;

    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }

private:
    std::string title_ = "Quarnet";
    bool terminated_ = false;
    bool processing_ = false;
};

extern TApplication* const Application;

// The system's PostMessage, through the application's queue.
bool PostMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
