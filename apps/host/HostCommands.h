#pragma once

// The host's window and its script commands. The commands, their usage
// and what each does are one table (HostCommands.cpp, printed by --help):
// create, send, save, nr, changed, free, dpi, dump, click, type, check,
// key, updown, folder, resize.
// An action a person could not make (on a hidden or disabled control, or
// one lying on such a control) is not carried out and prints
// "refused: NAME is disabled" (or hidden). Numbers are decimal or 0x hex. Empty lines and lines starting with '#'
// are skipped. A user's action that raises an error reports it as the
// class library's message loop does (a box); a line that cannot be carried
// out is reported on stderr and makes the host's exit code 1.

#include <iosfwd>
#include <string>
#include <vector>

#include "ScriptLine.h"
#include "module/ExportFunktionen.h"
#include "platform/system/Messages.h"

class TControl;
class TForm;

namespace quarnet::host {

struct ModuleExports {
    module::ModulNrProc Nr = nullptr;
    module::ModulSaveChangesProc SaveChanges = nullptr;
    module::ModulChangedProc Changed = nullptr;
    module::ModulFreeProc Free = nullptr;
    QuarnetModulCreateProc Create = nullptr;
};

// The host's own top-level window: prints every registered message it gets.
class HostWindow : public WindowReceiver {
public:
    explicit HostWindow(std::ostream& out);
    ~HostWindow() override;
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    HWND Handle() const { return handle_; }
    UINT ToolsMessage() const { return toolsMessage_; }

private:
    std::ostream& out_;
    HWND handle_ = 0;
    UINT toolsMessage_ = 0;
};

class HostSession {
public:
    HostSession(const ModuleExports& exports, HostWindow& window, std::ostream& out, std::ostream& err);

    // Runs every line; false when a line could not be carried out.
    bool Run(std::istream& input);
    // Carries out one line; throws std::invalid_argument / std::runtime_error
    // when it cannot.
    void Execute(const std::string& line);
    // Ends a module window that is still open (as a host does before it
    // unloads the library).
    void Finish();
    // Prints one line per command: its usage and what it does (--help).
    static void PrintCommands(std::ostream& out);

private:
    TForm* ModuleWindow() const;
    void RememberNewestWindow();
    struct Command;
    static const std::vector<Command>& Commands();
    // The commands' bodies; form is the module window or null.
    void Create(const std::vector<ScriptWord>& words, TForm* form);
    void Send(const std::vector<ScriptWord>& words, TForm* form);
    void CallExport(const std::vector<ScriptWord>& words, TForm* form);
    void Dpi(const std::vector<ScriptWord>& words, TForm* form);
    void Dump(const std::vector<ScriptWord>& words, TForm* form);
    void ClickOn(const std::vector<ScriptWord>& words, TForm* form);
    void Type(const std::vector<ScriptWord>& words, TForm* form);
    void Check(const std::vector<ScriptWord>& words, TForm* form);
    void Key(const std::vector<ScriptWord>& words, TForm* form);
    void UpDown(const std::vector<ScriptWord>& words, TForm* form);
    void Folder(const std::vector<ScriptWord>& words, TForm* form);
    void Resize(const std::vector<ScriptWord>& words, TForm* form);
    // Prints the refusal and returns true when a person could not use control.
    bool Refused(const TControl& control);

    ModuleExports exports_;
    HostWindow& window_;
    std::ostream& out_;
    std::ostream& err_;
    HWND moduleWindow_ = 0;
};

}  // namespace quarnet::host
