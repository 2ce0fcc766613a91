// Native windows for a form's controls, the backend chosen at build time:
// the Windows build gives every control a real child window (its peer,
// Controls.h), the headless build gives none and the controls stay pure
// state. A form gets its peers when a description has been applied to it
// (TControl::Loaded of the form), so code above the platform never asks
// which backend runs.
#pragma once

class TForm;

namespace quarnet {

// Gives every control of the form that has no peer yet a native one and
// brings the existing ones up to date; nothing headless.
void AttachNativeControls(TForm& form);

}  // namespace quarnet
