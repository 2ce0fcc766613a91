// Glue between the parts of quarnet_system; not for other libraries.
#pragma once

namespace quarnet::detail {
// Runs the application's deferred actions once no dispatch is in progress.
void RunDeferredAfterDispatch();
}  // namespace quarnet::detail
