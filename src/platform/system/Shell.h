// Starting programs and opening documents, without a shell.
//
// Use:
//   quarnet::OpenDocument("images.htm");            // the desktop's opener (xdg-open)
//   quarnet::StartProgram("xdg-open", {path});      // a program with arguments
//   ShellExecute(0, "", "images.htm", "", "", SW_SHOW);  // the system's call, opens a document
//
// A name is always exactly one argument of the started program: nothing is
// parsed by a shell, so spaces, ';', '$' or quotes in a name stay part of it.
// A document name starting with '-' is passed as "./-..." so that the
// opener cannot take it for one of its options.
//
// Tests and hosts replace the launcher:
//   auto old = quarnet::SetLauncher([](const quarnet::LaunchRequest& r) {
//       std::cout << "started: " << r.Describe() << "\n"; return true; });
// The default launcher runs the program with posix_spawnp and does not wait
// for it (a detached thread reaps it). On Windows it is ShellExecuteA (no
// verb, so the document's default action); QUARNET_LAUNCH=log there writes
// "start: WHAT" on stderr instead of starting anything (test runs). QUARNET_OPENER names another opener
// program than xdg-open (SetOpenerProgram beats it).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/system/Messages.h"

namespace quarnet {

struct LaunchRequest {
    // The program to run (searched in PATH) and its arguments, not counting
    // the program itself.
    std::string Program;
    std::vector<std::string> Arguments;
    // What was asked for: the document or program name as the caller gave
    // it (for OpenDocument the document, for StartProgram the program).
    std::string Requested;
    bool IsDocument = false;
    // Requested for documents; program and arguments joined by blanks
    // otherwise. For display only, never for running.
    std::string Describe() const;
};

// Returns whether the program was started.
using Launcher = std::function<bool(const LaunchRequest&)>;

// Installs a launcher and returns the previous one; an empty function
// restores the default.
Launcher SetLauncher(Launcher launcher);
// The opener program for documents ("xdg-open" by default).
std::string OpenerProgram();
void SetOpenerProgram(const std::string& program);  // "" restores the default

bool OpenDocument(const std::string& name);
bool StartProgram(const std::string& program, const std::vector<std::string>& arguments = {});

// The default launcher itself (posix_spawnp, no shell, not waited for).
// Returns the child's process id, or -1 when it could not be started.
int SpawnDetached(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace quarnet

// Show commands; the headless layer only passes them on.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;

// The system's call: opens `file` with the desktop's opener (a document, a
// folder or a URL). Verb, parameters and folder are not used on this
// platform (verbs other than "" and "open" fail). Returns a value above 32 on
// success and 2 (file not found / could not start) otherwise, as the system
// does.
int ShellExecute(HWND owner, const std::string& verb, const std::string& file, const std::string& parameters,
                 const std::string& directory, int showCommand);

namespace quarnet {
// Shows the registry to the user, after a caller put the key to look at
// into the editor's "LastKey": ShellExecute of "regedit.exe" on Windows;
// here, where the registry is one plain file (Registry.h), the desktop's
// opener shows that file. Returns what ShellExecute returned.
int OpenRegistryEditor(HWND owner);
}  // namespace quarnet
