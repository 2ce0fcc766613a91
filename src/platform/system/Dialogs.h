// Message boxes, routed to a sink.
//
// Every box (MessageBox, ShowMessage, MessageDlg, the application's error
// report) becomes one MessageBoxRequest handed to the current sink, which
// shows it somehow and returns the button pressed (IDOK, IDYES, IDNO, ...).
//   - default sink: one line "box: TEXT" on stderr (line breaks written as
//     the two characters \n), answered with the cautious button: No for
//     Yes/No, Cancel where there is one, otherwise OK. Headless, nobody is
//     asked, so nothing that needs a Yes happens.
//     The Windows build's default is the system's MessageBoxA instead, unless
//     QUARNET_BOXES=console asks for the line (tests under Wine, where no
//     one could press a button).
//   - tests:  quarnet::MessageCapture capture;   // installs itself, restores on scope exit
//             capture.Answer = IDYES;            // what the next boxes answer (0: cautious)
//             ... capture.Texts() == {"Big"} ...
//   - a host: quarnet::SetMessageSink([](const quarnet::MessageBoxRequest& r) { ...; return IDOK; });
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/system/Messages.h"

// Button sets and icons (the system's MB_ values).
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
inline constexpr unsigned MB_ICONSTOP = 0x10;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_BUTTONMASK = 0xF;

// Results (the same numbers as the class library's mrOk ... mrNo).
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int mrNone = 0;
inline constexpr int mrOk = IDOK;
inline constexpr int mrCancel = IDCANCEL;
inline constexpr int mrAbort = IDABORT;
inline constexpr int mrRetry = IDRETRY;
inline constexpr int mrIgnore = IDIGNORE;
inline constexpr int mrYes = IDYES;
inline constexpr int mrNo = IDNO;

// The class library's dialog kinds and buttons (a set as bit flags).
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
using TMsgDlgButtons = unsigned;
inline constexpr TMsgDlgButtons mbYes = 1u << 0;
inline constexpr TMsgDlgButtons mbNo = 1u << 1;
inline constexpr TMsgDlgButtons mbOK = 1u << 2;
inline constexpr TMsgDlgButtons mbCancel = 1u << 3;
inline constexpr TMsgDlgButtons mbAbort = 1u << 4;
inline constexpr TMsgDlgButtons mbRetry = 1u << 5;
inline constexpr TMsgDlgButtons mbIgnore = 1u << 6;

// The system's box: returns the button pressed.
int MessageBox(HWND owner, const std::string& text, const std::string& caption, unsigned type);
// The class library's plain box with an OK button and the application's title.
void ShowMessage(const std::string& text);
// Returns mrYes, mrNo, ... The buttons are mapped to the nearest system set
// (Yes+No+Cancel, Yes+No, OK+Cancel, Abort+Retry+Ignore, Retry+Cancel, OK).
int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext);

namespace quarnet {

enum class BoxKind { Plain, Information, Warning, Error, Question };

struct MessageBoxRequest {
    std::string Text;
    std::string Caption;
    unsigned Buttons = MB_OK;  // one of MB_OK ... MB_RETRYCANCEL
    BoxKind Kind = BoxKind::Plain;
    HWND Owner = 0;
};

// Returns the button pressed; an answer that is not one of the box's buttons
// is taken as the cautious answer.
using MessageSink = std::function<int(const MessageBoxRequest&)>;

// Returns the previous sink; an empty function restores the default.
MessageSink SetMessageSink(MessageSink sink);
// The answer the headless default gives: No, else Cancel, else Abort, else OK.
int CautiousAnswer(unsigned buttons);
// True when the answer is one of the buttons of the set.
bool IsButtonOf(int answer, unsigned buttons);
// CR LF, LF and CR each become the two characters '\' 'n'.
std::string EscapeLineBreaks(const std::string& text);
// Hands a request to the sink (what all the functions above do).
int ShowMessageBox(const MessageBoxRequest& request);

// Captures every box while it lives (tests). Not copyable; nests.
class MessageCapture {
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    const std::vector<MessageBoxRequest>& Requests() const { return requests_; }
    std::vector<std::string> Texts() const;
    void Clear() { requests_.clear(); }
    // The answer to give; 0 gives the cautious answer.
    int Answer = 0;

private:
    std::vector<MessageBoxRequest> requests_;
    MessageSink previous_;
};

}  // namespace quarnet
