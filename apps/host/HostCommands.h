#pragma once

// The host's window and its script commands.
//
//   create LEFT TOP WIDTH HEIGHT OSTYPE LANGUAGE CAPTION HINT SUPPORTEDOS HELPNR
//                      caption and hint in double quotes, "-" for a null pointer
//   send WPARAM LPARAM broadcast the registered message
//   create ...         prints "create = RESULT"
//   save | nr | changed | free
//                      call the export, print "NAME = RESULT"
//   click NAME         a user's click on a control or menu item
//   type NAME TEXT     the edit's whole text ("" for empty)
//   check NAME on|off  a user's click on a check box when its state differs
//   key F12            a key pressed in the module window
//   updown NAME up|down
//   folder PATH        choose a folder in the module window's folder list
//   resize WIDTH HEIGHT
//   dpi N              the screen's resolution, 24 to 960 (before create)
//   dump               the module window's state as one JSON line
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
    module::ModulCreateProc Create = nullptr;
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

private:
    TForm* ModuleWindow() const;
    void RememberNewestWindow();
    void Create(const std::vector<ScriptWord>& words);
    // Prints the refusal and returns true when a person could not use control.
    bool Refused(const TControl& control);

    ModuleExports exports_;
    HostWindow& window_;
    std::ostream& out_;
    std::ostream& err_;
    HWND moduleWindow_ = 0;
};

}  // namespace quarnet::host
