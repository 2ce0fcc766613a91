// quarnet-host MODULE [SCRIPT]: our host for the Quarnet module.
//
// Loads the module library with the system loader, resolves its five
// exports, owns a top-level window of its own on the same message layer and
// reads commands from SCRIPT or, without one, from standard input, one per
// line (see HostCommands.h). Every registered message its window receives is
// printed as "received WPARAM LPARAM", every message box as "box: TEXT" and
// every started program as "started: COMMAND".

#include <dlfcn.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "HostCommands.h"
#include "module/ExportFunktionen.h"
#include "platform/system/Dialogs.h"
#include "platform/system/Messages.h"
#include "platform/system/Shell.h"

namespace {

template <typename T>
bool Resolve(void* library, const char* name, T& target) {
    target = reinterpret_cast<T>(dlsym(library, name));
    if (target == nullptr) std::cerr << "quarnet-host: the module has no export " << name << "\n";
    return target != nullptr;
}

constexpr const char* UsageLine = "usage: quarnet-host MODULE [SCRIPT]\n";

int Usage() {
    std::cerr << UsageLine;
    return 2;
}

// The usage and the script commands, from the session's table.
void Help() {
    std::cout << UsageLine
              << "Loads the Quarnet module MODULE, creates its window through its exports and carries out\n"
                 "the commands of SCRIPT (or of standard input), one per line:\n";
    quarnet::host::HostSession::PrintCommands(std::cout);
    std::cout << "Every message the host's window gets is printed as \"received WPARAM LPARAM\", every\n"
                 "message box as \"box: TEXT\", every started program as \"started: COMMAND\", and an\n"
                 "action a person could not make as \"refused: NAME is disabled\" (or hidden).\n"
                 "Exit status: 0 every line carried out, 1 a line could not be, 2 bad arguments.\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) return Usage();
    const std::string modulePath = argv[1];
    if (modulePath == "-h" || modulePath == "--help") {
        Help();
        return 0;
    }
    if (modulePath == "--version") {
        std::cout << "quarnet-host " QUARNET_VERSION "\n";
        return 0;
    }

    std::ifstream scriptFile;
    if (argc == 3) {
        scriptFile.open(argv[2]);
        if (!scriptFile) {
            std::cerr << "quarnet-host: cannot open script " << argv[2] << "\n";
            return 1;
        }
    }

    // Sinks first, so nothing the module shows while it loads is lost.
    quarnet::SetMessageSink([](const quarnet::MessageBoxRequest& request) {
        std::cout << "box: " << quarnet::EscapeLineBreaks(request.Text) << std::endl;
        return quarnet::CautiousAnswer(request.Buttons);
    });
    quarnet::SetLauncher([](const quarnet::LaunchRequest& request) {
        std::cout << "started: " << request.Describe() << std::endl;
        return true;
    });

    quarnet::host::HostWindow hostWindow(std::cout);

    // A path without a slash would be searched for; the user names a file.
    std::string loadPath = modulePath;
    if (loadPath.find('/') == std::string::npos) loadPath = "./" + loadPath;
    void* library = dlopen(loadPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::cerr << "quarnet-host: cannot load " << modulePath << ": " << dlerror() << "\n";
        return 1;
    }

    quarnet::host::ModuleExports exports;
    if (!Resolve(library, "ModulNr", exports.Nr) || !Resolve(library, "ModulSaveChanges", exports.SaveChanges) ||
        !Resolve(library, "ModulChanged", exports.Changed) || !Resolve(library, "ModulFree", exports.Free) ||
        !Resolve(library, "ModulCreate", exports.Create))
        return 1;

    quarnet::host::HostSession session(exports, hostWindow, std::cout, std::cerr);
    std::istream& input = argc == 3 ? static_cast<std::istream&>(scriptFile) : std::cin;
    const bool ok = session.Run(input);
    session.Finish();
    // The library stays loaded until the process ends: a second window that
    // the exports no longer reach may still be registered with the message
    // layer, and its code must not go away under it.
    return ok ? 0 : 1;
}
