#pragma once

// The module's call interface for C++: the C header quarnet_module.h (the
// one the Windows kit ships) and the pointer types a host resolves. On
// Windows that header declares no ModulCreate: its register convention is
// reached through QuarnetCallModulCreate only. The hosts of the shared
// library (quarnet-host, the tests) take QuarnetModulCreateProc itself.

#include "module/quarnet_module.h"

namespace quarnet::module {
using ModulNrProc = QuarnetModulNrProc;
using ModulSaveChangesProc = QuarnetModulSaveChangesProc;
using ModulChangedProc = QuarnetModulChangedProc;
using ModulFreeProc = QuarnetModulFreeProc;
}  // namespace quarnet::module
