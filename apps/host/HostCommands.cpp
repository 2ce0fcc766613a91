/*
 * Carries out a script against a loaded module, turning its lines into calls of the module's
 * exports, a broadcast message or a user's actions on its window. Run hands lines to Execute,
 * which finds the command in a table and checks window and word count, so the command bodies can
 * index their words directly. Create leaves a window handle behind, and later lines look the form
 * up again through it. Bodies that act on a control ask Refused first and only then go through
 * AsUser. Finish belongs after the last line and frees a window still open.
 */
#include "HostCommands.h"

#include <algorithm>
#include <iostream>
#include <optional>
#include <stdexcept>

#include "platform/system/Application.h"
#include "platform/system/Keys.h"
#include "platform/system/Screen.h"
#include "platform/widgets/FileCtrl.h"
#include "platform/widgets/Form.h"
#include "platform/widgets/FormState.h"
#include "platform/widgets/Menus.h"
#include "platform/widgets/StdCtrls.h"

namespace quarnet::host {

namespace {

// The host reads the registered number itself, as any window of the process
// may: the module's copy of the state is its own.
constexpr const char* MessageName = "PendrelTools";

// The count includes the command's own name, so "dpi 96" counts as 2 words.
void Expect(const std::vector<ScriptWord>& words, std::size_t count, const char* usage) {
    if (words.size() != count) throw std::invalid_argument(std::string("usage: ") + usage);
}

// Keeps the low 32 bits, so the decimal 4294967295, which the parser lets through, arrives as -1
// just as 0xFFFFFFFF does.
std::int32_t Number32(const ScriptWord& word) { return static_cast<std::int32_t>(ParseScriptNumber(word.Text)); }

// A user's action goes through the message loop: an error raised in a
// handler is reported in a box, and deferred work runs afterwards.
template <typename Action>
void AsUser(Action action) {
    Application->AsUser(action);
    Application->ProcessMessages();
}

// Why a person could not use control now (hidden or disabled, itself or a
// control it lies on); empty when they could.
std::string WhyUnusable(const TControl& control) {
    // Walks from the control up through its parents and stops at the first obstacle, so the
    // nearest one is named. Within one level, hidden is reported before disabled.
    for (const TControl* c = &control; c != nullptr; c = c->Parent()) {
        if (!c->Visible()) return c == &control ? "is hidden" : "lies on " + c->Name() + ", which is hidden";
        if (!c->Enabled()) return c == &control ? "is disabled" : "lies on " + c->Name() + ", which is disabled";
    }
    return {};
}

// Looks a component up by name and casts it to the wanted class. An unknown name and a component
// of another class get different messages; the result is never null, so callers use it without a
// check.
template <typename T>
T* Named(TForm& form, const std::string& name, const char* kind) {
    TComponent* component = form.FindComponent(name);
    if (component == nullptr) throw std::invalid_argument("no control named " + name);
    T* typed = dynamic_cast<T*>(component);
    if (typed == nullptr) throw std::invalid_argument(name + " is no " + kind);
    return typed;
}

}  // namespace

// Registers the message name and then this object as a top-level window. The message layer is
// given the object's address, which is why the class cannot be copied and the destructor
// unregisters the handle. The stream is kept by reference and must outlive the window.
HostWindow::HostWindow(std::ostream& out) : out_(out) {
    toolsMessage_ = RegisterWindowMessage(MessageName);
    handle_ = RegisterTopLevelWindow(this);
}

HostWindow::~HostWindow() { UnregisterTopLevelWindow(handle_); }

LRESULT HostWindow::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Every registered message is shown; "PendrelTools" is the one in use.
    if (msg >= RegisteredMessageFirst && msg <= RegisteredMessageLast)
        out_ << "received " << wParam << " " << lParam << std::endl;
    return 0;
}

HostSession::HostSession(const ModuleExports& exports, HostWindow& window, std::ostream& out, std::ostream& err)
    : exports_(exports), window_(window), out_(out), err_(err) {}

// A failing line is reported with its number and the script goes on; one failure is enough to make
// the result false. Blank and comment lines count too, so the number matches the script file.
bool HostSession::Run(std::istream& input) {
    bool ok = true;
    std::string line;
    int number = 0;
    while (std::getline(input, line)) {
        ++number;
        // getline removes only the '\n'; a script with CRLF line ends would otherwise keep a '\r'
        // at the end of each line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        try {
            Execute(line);
        } catch (const std::exception& error) {
            err_ << "quarnet-host: line " << number << ": " << error.what() << std::endl;
            ok = false;
        }
    }
    return ok;
}

// Looks the form up by its stored handle at each call instead of keeping a pointer, because the
// module can destroy its window between two lines. Callers take null as "no window open".
TForm* HostSession::ModuleWindow() const { return TForm::FindForm(moduleWindow_); }

// Searches the window list from its end, passing over the host's own window and windows that are
// not forms. When nothing fits, the earlier handle stays as it was.
void HostSession::RememberNewestWindow() {
    const std::vector<HWND> windows = TopLevelWindows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (*it == window_.Handle()) continue;
        if (TForm::FindForm(*it) != nullptr) {
            moduleWindow_ = *it;
            return;
        }
    }
}

// A refusal is printed as ordinary output and not thrown, so it does not make Run return false.
bool HostSession::Refused(const TControl& control) {
    const std::string why = WhyUnusable(control);
    if (why.empty()) return false;
    out_ << "refused: " << control.Name() << " " << why << std::endl;
    return true;
}

void HostSession::Create(const std::vector<ScriptWord>& words, TForm*) {
    // The optionals are locals of this function so that the c_str() pointers passed below stay
    // valid for the whole call. An unquoted "-" becomes a null pointer, while "" becomes an empty
    // string.
    const std::optional<std::string> caption = ParseScriptString(words[7]);
    const std::optional<std::string> hint = ParseScriptString(words[8]);
    const std::int32_t result =
        exports_.Create(Number32(words[1]), Number32(words[2]), Number32(words[3]), Number32(words[4]),
                        Number32(words[5]), Number32(words[6]), caption ? caption->c_str() : nullptr,
                        hint ? hint->c_str() : nullptr, Number32(words[9]), Number32(words[10]));
    // Lets queued messages run before the window list is read and the result printed.
    Application->ProcessMessages();
    RememberNewestWindow();
    out_ << "create = " << result << std::endl;
}

// What a script line may say: the command's name, its words as the usage
// line shows them, what it does, and how it is carried out. --help prints
// the table; the words' count is checked against the usage line.
struct HostSession::Command {
    const char* Name;
    const char* Usage;
    const char* Does;
    // The module window must be open (checked before the words).
    bool NeedsWindow;
    // One signature for the whole table: a body that needs no form ignores the parameter, and one
    // whose NeedsWindow is false may get null.
    void (HostSession::*Run)(const std::vector<ScriptWord>& words, TForm* form);
};

// The table is built on the first call and shared afterwards. Adding a command means a row here
// plus a body; the blanks in Usage must match the number of words the body reads.
const std::vector<HostSession::Command>& HostSession::Commands() {
    static const std::vector<Command> commands = {
        {"create", "create LEFT TOP WIDTH HEIGHT OSTYPE LANGUAGE CAPTION HINT SUPPORTEDOS HELPNR",
         "create the window, print create = RESULT (CAPTION, HINT quoted, - for none)", false, &HostSession::Create},
        {"send", "send WPARAM LPARAM", "broadcast the registered message \"PendrelTools\"", false, &HostSession::Send},
        {"save", "save", "call the export and print save = RESULT", false, &HostSession::CallExport},
        {"nr", "nr", "call the export and print nr = RESULT", false, &HostSession::CallExport},
        {"changed", "changed", "call the export and print changed = RESULT", false, &HostSession::CallExport},
        {"free", "free", "call the export and print free = RESULT", false, &HostSession::CallExport},
        {"dpi", "dpi N", "the screen's resolution, 24 to 960 (before create)", false, &HostSession::Dpi},
        {"dump", "dump", "print the module window's state as one JSON line (null without one)", false,
         &HostSession::Dump},
        {"click", "click NAME", "a user's click on a control or menu item", true, &HostSession::ClickOn},
        {"type", "type NAME TEXT", "the edit's whole text (\"\" for empty)", true, &HostSession::Type},
        {"check", "check NAME on|off", "a user's click on a check box when its state differs", true,
         &HostSession::Check},
        {"key", "key KEY", "a key pressed in the module window, by its short-cut name (F12)", true, &HostSession::Key},
        {"updown", "updown NAME up|down", "a click on one arrow of an up-down control", true, &HostSession::UpDown},
        {"folder", "folder PATH", "choose a folder in the module window's folder list", true, &HostSession::Folder},
        {"resize", "resize WIDTH HEIGHT", "the module window's new size", true, &HostSession::Resize},
    };
    return commands;
}

void HostSession::PrintCommands(std::ostream& out) {
    for (const Command& command : Commands()) {
        const std::string usage = command.Usage;
        // The descriptions start at column 23. For "save" that is 2 blanks, 4 letters and 21 - 4 =
        // 17 blanks; a usage of 20 characters still gets one blank, and a longer one wraps to a
        // line indented by 23.
        out << "  " << usage;
        // The long usage lines get their text on a line of their own.
        if (usage.size() > 20)
            out << "\n" << std::string(23, ' ');
        else
            out << std::string(21 - usage.size(), ' ');
        out << command.Does << "\n";
    }
}

void HostSession::Execute(const std::string& line) {
    const std::vector<ScriptWord> words = SplitScriptLine(line);
    // Only an unquoted '#' at the very start of the first word marks a comment; a quoted "#x" is
    // looked up as a command name.
    if (words.empty() || (!words[0].Quoted && words[0].Text.rfind('#', 0) == 0)) return;
    const std::string& name = words[0].Text;
    for (const Command& command : Commands()) {
        if (name != command.Name) continue;
        TForm* form = ModuleWindow();
        if (command.NeedsWindow && form == nullptr) throw std::runtime_error("no module window");
        const std::string usage = command.Usage;
        // Blanks in the usage line plus one give the expected word count: "check NAME on|off" has
        // two blanks, so 3 words. A usage text must therefore hold single blanks, and none inside
        // an argument's name.
        const auto count = static_cast<std::size_t>(std::count(usage.begin(), usage.end(), ' ') + 1);
        Expect(words, count, command.Usage);
        (this->*command.Run)(words, form);
        return;
    }
    throw std::invalid_argument("unknown command " + name);
}

void HostSession::Send(const std::vector<ScriptWord>& words, TForm*) {
    // Going through uint32 keeps the upper half of a 64-bit WPARAM zero: -1 becomes 4294967295.
    // LPARAM is signed, so there -1 stays -1.
    const auto wParam = static_cast<WPARAM>(static_cast<std::uint32_t>(ParseScriptNumber(words[1].Text)));
    const auto lParam = static_cast<LPARAM>(Number32(words[2]));
    // RegisterWindowMessage gives 0 on failure, and 0 is no message to broadcast.
    if (window_.ToolsMessage() == 0) throw std::runtime_error("the message is not registered");
    SendMessage(HWND_BROADCAST, window_.ToolsMessage(), wParam, lParam);
    Application->ProcessMessages();
}

// Serves four table rows and tells them apart by the command word. The last branch needs no test,
// since the table sends only "free" there; a further row using this body needs its own branch.
void HostSession::CallExport(const std::vector<ScriptWord>& words, TForm*) {
    const std::string& command = words[0].Text;
    std::int32_t result = 0;
    if (command == "save")
        result = exports_.SaveChanges();
    else if (command == "nr")
        result = exports_.Nr();
    else if (command == "changed")
        result = exports_.Changed();
    else
        result = exports_.Free();
    Application->ProcessMessages();
    out_ << command << " = " << result << std::endl;
}

void HostSession::Dpi(const std::vector<ScriptWord>& words, TForm* form) {
    // The range a screen can have; the module reads it when it creates its
    // window.
    const std::int64_t dpi = ParseScriptNumber(words[1].Text);
    // Tested on the 64-bit value, before the cast to int. The bounds themselves are accepted.
    if (dpi < 24 || dpi > 960) throw std::invalid_argument("dpi must lie between 24 and 960, not " + words[1].Text);
    if (form != nullptr) throw std::runtime_error("dpi comes before create: the window is made");
    Screen->SetPixelsPerInch(static_cast<int>(dpi));
}

void HostSession::Dump(const std::vector<ScriptWord>&, TForm* form) {
    out_ << (form != nullptr ? FormStateJson(*form) : std::string("null")) << std::endl;
}

void HostSession::ClickOn(const std::vector<ScriptWord>& words, TForm* form) {
    TComponent* component = form->FindComponent(words[1].Text);
    // Menu items are tried first and judged by their own flags only, without the parent walk used
    // for controls. An unknown name gives null here and falls through to Named, which throws.
    if (auto* item = dynamic_cast<TMenuItem*>(component)) {
        if (!item->Visible() || !item->Enabled()) {
            out_ << "refused: " << item->Name() << (item->Visible() ? " is disabled" : " is hidden") << std::endl;
            return;
        }
        AsUser([item] { item->Click(); });
        return;
    }
    auto* control = Named<TControl>(*form, words[1].Text, "control");
    if (Refused(*control)) return;
    AsUser([control] { control->Click(); });
}

void HostSession::Type(const std::vector<ScriptWord>& words, TForm* form) {
    auto* edit = Named<TEdit>(*form, words[1].Text, "edit");
    if (Refused(*edit)) return;
    const std::string text = words[2].Text;
    AsUser([edit, text] { edit->TypeText(text); });
}

void HostSession::Check(const std::vector<ScriptWord>& words, TForm* form) {
    auto* box = Named<TCheckBox>(*form, words[1].Text, "check box");
    // The word count is already right at this point, but "on|off" is one word in the usage line,
    // so its value has to be checked here.
    if (words[2].Text != "on" && words[2].Text != "off") throw std::invalid_argument("usage: check NAME on|off");
    const bool wanted = words[2].Text == "on";
    if (Refused(*box)) return;
    AsUser([box, wanted] {
        // Toggles only on a difference, so "check NAME on" for a checked box does nothing and
        // raises no click.
        if (box->Checked() != wanted) box->Toggle();
    });
}

void HostSession::Key(const std::vector<ScriptWord>& words, TForm* form) {
    const TShortCut shortCut = TextToShortCut(words[1].Text);
    if (shortCut == 0) throw std::invalid_argument("unknown key " + words[1].Text);
    // The short-cut value carries key and modifiers together. The modifiers are translated into
    // the message's shift bits and the low byte is sent as the key code; a plain F12 sends shift
    // bits of 0.
    std::int32_t shiftBits = 0;
    if (shortCut & scShift) shiftBits |= KeyShiftBit;
    if (shortCut & scCtrl) shiftBits |= KeyCtrlBit;
    if (shortCut & scAlt) shiftBits |= KeyAltBit;
    if (Refused(*form)) return;
    // Sent straight to the form's handle and not through AsUser, so the key takes the window's own
    // message path.
    SendMessage(form->Handle(), WM_KEYDOWN, static_cast<WPARAM>(shortCut & 0xFF), shiftBits);
    Application->ProcessMessages();
}

void HostSession::UpDown(const std::vector<ScriptWord>& words, TForm* form) {
    auto* upDown = Named<TUpDown>(*form, words[1].Text, "up-down control");
    if (words[2].Text != "up" && words[2].Text != "down") throw std::invalid_argument("usage: updown NAME up|down");
    const TUDBtnType button = words[2].Text == "up" ? btNext : btPrev;
    if (Refused(*upDown)) return;
    AsUser([upDown, button] { upDown->Click(button); });
}

void HostSession::Folder(const std::vector<ScriptWord>& words, TForm* form) {
    TDirectoryListBox* list = nullptr;
    // Takes the first folder list among the form's components; the loop ends as soon as one is
    // found, which is why the command needs no control name.
    for (int i = 0; i < form->ComponentCount() && list == nullptr; ++i)
        list = dynamic_cast<TDirectoryListBox*>(form->Components(i));
    if (list == nullptr) throw std::runtime_error("the module window has no folder list");
    if (Refused(*list)) return;
    const std::string path = words[1].Text;
    AsUser([list, path] { list->SetDirectory(path); });
}

void HostSession::Resize(const std::vector<ScriptWord>& words, TForm* form) {
    // Both numbers are parsed before the refusal test, so a malformed one is an error even when
    // the window is hidden or disabled.
    const int width = Number32(words[1]);
    const int height = Number32(words[2]);
    if (Refused(*form)) return;
    AsUser([form, width, height] { form->SetBounds(form->Left(), form->Top(), width, height); });
}

void HostSession::Finish() {
    // Without an open window the export is not called, so a script that ended with "free" does not
    // free twice.
    if (ModuleWindow() == nullptr) return;
    exports_.Free();
    Application->ProcessMessages();
}

}  // namespace quarnet::host
