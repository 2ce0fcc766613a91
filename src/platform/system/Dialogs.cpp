/*
 * Sends every message box through one replaceable sink and makes sure the answer belongs to a
 * button the box has. MessageBox, ShowMessage and MessageDlg each build a request and pass it to
 * ShowMessageBox, which calls the current sink; by default that is the system's box.
 * MessageCapture swaps in a sink that records requests and answers them itself, then puts the
 * previous one back when it is destroyed.
 */
#include "platform/system/Dialogs.h"

#include <iostream>

#include "platform/system/Application.h"
#include "platform/system/SystemInternal.h"

namespace quarnet {

namespace detail {
// Nobody is asked: the text goes to stderr as a single line and the cautious answer is returned at
// once.
int ConsoleMessageBox(const MessageBoxRequest& request) {
    std::cerr << "box: " << EscapeLineBreaks(request.Text) << std::endl;
    return CautiousAnswer(request.Buttons);
}
}  // namespace detail

namespace {

int DefaultSink(const MessageBoxRequest& request) { return detail::SystemMessageBox(request); }

// A static inside the function is set up on first use, so a box shown during start-up already
// finds its sink.
MessageSink& CurrentSink() {
    static MessageSink sink = DefaultSink;
    return sink;
}

}  // namespace

// Returns the replaced sink so that the caller can restore it later. An empty sink selects the
// default one, so CurrentSink always holds something callable.
MessageSink SetMessageSink(MessageSink sink) {
    MessageSink previous = std::move(CurrentSink());
    CurrentSink() = sink ? std::move(sink) : MessageSink(DefaultSink);
    return previous;
}

// Picks the answer that declines or stops, for when nobody chose: No for Yes/No, Cancel where
// there is one, Abort for Abort/Retry/Ignore. A box with only OK leaves nothing else to give.
int CautiousAnswer(unsigned buttons) {
    switch (buttons & MB_BUTTONMASK) {
        case MB_YESNO: return IDNO;
        case MB_YESNOCANCEL:
        case MB_OKCANCEL:
        case MB_RETRYCANCEL: return IDCANCEL;
        case MB_ABORTRETRYIGNORE: return IDABORT;
        default: return IDOK;
    }
}

// An unknown button set has no valid answers, so ShowMessageBox falls back to CautiousAnswer,
// which gives IDOK for it.
bool IsButtonOf(int answer, unsigned buttons) {
    switch (buttons & MB_BUTTONMASK) {
        case MB_OK: return answer == IDOK;
        case MB_OKCANCEL: return answer == IDOK || answer == IDCANCEL;
        case MB_ABORTRETRYIGNORE: return answer == IDABORT || answer == IDRETRY || answer == IDIGNORE;
        case MB_YESNOCANCEL: return answer == IDYES || answer == IDNO || answer == IDCANCEL;
        case MB_YESNO: return answer == IDYES || answer == IDNO;
        case MB_RETRYCANCEL: return answer == IDRETRY || answer == IDCANCEL;
        default: return false;
    }
}

std::string EscapeLineBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            // A CR LF pair counts as one break, so "a\r\nb\rc" becomes a, b and c with a backslash
            // and an n between each two.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += "\\n";
        } else if (text[i] == '\n') {
            out += "\\n";
        } else {
            out += text[i];
        }
    }
    return out;
}

int ShowMessageBox(const MessageBoxRequest& request) {
    MessageBoxRequest copy = request;
    copy.Buttons &= MB_BUTTONMASK;
    // Copied so a sink that replaces itself while it runs stays alive.
    MessageSink sink = CurrentSink();
    const int answer = sink(copy);
    // A sink may return anything: IDOK for a Yes/No box is not one of its buttons, so the caller
    // gets IDNO.
    return IsButtonOf(answer, copy.Buttons) ? answer : CautiousAnswer(copy.Buttons);
}

MessageCapture::MessageCapture() {
    // The sink holds this object's address, so the capture must outlive its use. Nested captures
    // have to end in reverse order, or an older sink would be put back at the wrong time.
    previous_ = SetMessageSink([this](const MessageBoxRequest& request) {
        requests_.push_back(request);
        // An Answer of 0 means no fixed choice. Any other value still has to pass the button check
        // in ShowMessageBox.
        return Answer != 0 ? Answer : CautiousAnswer(request.Buttons);
    });
}

MessageCapture::~MessageCapture() { SetMessageSink(std::move(previous_)); }

std::vector<std::string> MessageCapture::Texts() const {
    std::vector<std::string> texts;
    for (const auto& request : requests_) texts.push_back(request.Text);
    return texts;
}

}  // namespace quarnet

namespace {
// Looks only at the icon bits of the type, so button flags do not disturb the match; no icon or an
// unknown one gives a plain box.
quarnet::BoxKind KindOfIcon(unsigned type) {
    switch (type & 0xF0) {
        case MB_ICONSTOP: return quarnet::BoxKind::Error;
        case MB_ICONQUESTION: return quarnet::BoxKind::Question;
        case MB_ICONWARNING: return quarnet::BoxKind::Warning;
        case MB_ICONINFORMATION: return quarnet::BoxKind::Information;
        default: return quarnet::BoxKind::Plain;
    }
}
}  // namespace

int MessageBox(HWND owner, const std::string& text, const std::string& caption, unsigned type) {
    quarnet::MessageBoxRequest request;
    request.Text = text;
    request.Caption = caption;
    request.Buttons = type & MB_BUTTONMASK;
    request.Kind = KindOfIcon(type);
    request.Owner = owner;
    return quarnet::ShowMessageBox(request);
}

void ShowMessage(const std::string& text) { MessageBox(0, text, Application->Title(), MB_OK); }

int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int /*helpContext*/) {
    // Maps the free set of buttons to the nearest fixed set, and the first match wins: Yes, No and
    // Cancel give MB_YESNOCANCEL, and Abort alone brings Retry and Ignore with it. A combination
    // that matches no test, such as Retry without Cancel, stays a box with OK.
    unsigned set = MB_OK;
    if ((buttons & mbYes) && (buttons & mbNo))
        set = (buttons & mbCancel) ? MB_YESNOCANCEL : MB_YESNO;
    else if (buttons & mbAbort)
        set = MB_ABORTRETRYIGNORE;
    else if ((buttons & mbRetry) && (buttons & mbCancel))
        set = MB_RETRYCANCEL;
    else if ((buttons & mbOK) && (buttons & mbCancel))
        set = MB_OKCANCEL;
    quarnet::MessageBoxRequest request;
    request.Text = text;
    request.Caption = Application->Title();
    request.Buttons = set;
    switch (type) {
        case mtWarning: request.Kind = quarnet::BoxKind::Warning; break;
        case mtError: request.Kind = quarnet::BoxKind::Error; break;
        case mtInformation: request.Kind = quarnet::BoxKind::Information; break;
        case mtConfirmation: request.Kind = quarnet::BoxKind::Question; break;
        case mtCustom: request.Kind = quarnet::BoxKind::Plain; break;
    }
    return quarnet::ShowMessageBox(request);
}
