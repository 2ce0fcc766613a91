// Glue between the parts of quarnet_system; not for other libraries.
#pragma once

namespace quarnet {
struct MessageBoxRequest;
struct LaunchRequest;
}  // namespace quarnet

namespace quarnet::detail {
// Runs the application's deferred actions once no dispatch is in progress.
void RunDeferredAfterDispatch();
// Delivers what waits in the system's message queue (the Windows backend);
// false once the application was asked to quit.
bool PumpSystemMessages();
// A deferred action was queued while none waited: where a foreign host's
// loop delivers the messages (Windows), the next one it delivers runs the
// queue, so a window released after a run started by an export goes too.
void WakeForDeferred();
// The backend's own box, what the default sink shows: a real dialog on
// Windows, ConsoleMessageBox headless.
int SystemMessageBox(const MessageBoxRequest& request);
// One line "box: TEXT" on stderr, answered with the cautious button.
int ConsoleMessageBox(const MessageBoxRequest& request);
// The backend's own way to start a program or open a document, what the
// launcher does unless a host or a test sets another.
bool SystemLaunch(const LaunchRequest& request);
// Hands request to the launcher in force.
bool Launch(const LaunchRequest& request);
}  // namespace quarnet::detail
