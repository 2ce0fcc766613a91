// The bodies of the library's entry points: each one converts its
// arguments and makes sure no error reaches the host. The exported names
// themselves are the platform's (posix/Exports.cpp, win32/Exports.cpp): on
// Windows they are entry stubs for the host's calling convention.

#include "module/ExportBodies.h"

#include "module/ModuleWindow.h"

namespace {

std::string TextOrEmpty(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

}  // namespace

extern "C" {

std::int32_t QuarnetModulNr(void) {
    try {
        return quarnet::module::Nr();
    } catch (...) {
        return 2;
    }
}

std::int32_t QuarnetModulSaveChanges(void) {
    try {
        return quarnet::module::SaveChanges();
    } catch (...) {
        return 0;
    }
}

std::int32_t QuarnetModulChanged(void) {
    try {
        return quarnet::module::Changed();
    } catch (...) {
        return 0;
    }
}

std::int32_t QuarnetModulFree(void) {
    try {
        return quarnet::module::Free();
    } catch (...) {
        return 0;
    }
}

std::int32_t QuarnetModulCreate(std::int32_t ALeft, std::int32_t ATop, std::int32_t AWidth, std::int32_t AHeight,
                                std::int32_t AOSType, std::int32_t ALanguage, const char* ACaption, const char* AHint,
                                std::int32_t ASupportedOS, std::int32_t AHelpNr) {
    try {
        quarnet::module::CreateArguments arguments;
        arguments.Left = ALeft;
        arguments.Top = ATop;
        arguments.Width = AWidth;
        arguments.Height = AHeight;
        arguments.OSType = AOSType;
        arguments.Language = ALanguage;
        // The host's text stays as it was: it is copied here.
        arguments.Caption = TextOrEmpty(ACaption);
        arguments.Hint = TextOrEmpty(AHint);
        arguments.SupportedOS = static_cast<std::uint32_t>(ASupportedOS);
        arguments.HelpNr = AHelpNr;
        return quarnet::module::Create(arguments);
    } catch (...) {
        return 0;
    }
}

}  // extern "C"
