// The headless backend: controls hold state and raise events; nothing is
// shown, so no control gets a peer.
#include "platform/widgets/NativeControls.h"

namespace quarnet {

void AttachNativeControls(TForm& /*form*/) {}

}  // namespace quarnet
