/*
 * Sets up the surroundings in which a test drives one copy of the module, and takes them down
 * again. The constructor loads the copy, then redirects the registry file, the launcher and the
 * current directory, all of which are process-wide, so the destructor has to put them back. Calls
 * into the module are followed by ProcessMessages, so queued work is done when Create or Send
 * returns. The probe stands in for the host's window and records what the module broadcasts.
 */
#include "ModuleHarness.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/system/Application.h"
#include "platform/system/Screen.h"
#include "platform/widgets/Form.h"

namespace quarnet::testing {

namespace fs = std::filesystem;

void WriteBmp(const fs::path& file, int width, int height) {
    // BMP rows are padded to a multiple of four bytes: width 20 needs 60 and no padding, width 21
    // needs 63 and gets 64.
    const int row = (width * 3 + 3) & ~3;
    const std::uint32_t dataSize = static_cast<std::uint32_t>(row * height);
    std::string bytes;
    auto put16 = [&](std::uint16_t v) {
        bytes.push_back(static_cast<char>(v & 0xFF));
        bytes.push_back(static_cast<char>(v >> 8));
    };
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    bytes += "BM";
    // The pixels follow 14 bytes of file header and 40 of picture header; a 20 x 20 picture makes
    // 54 + 1200 = 1254 bytes.
    put32(54 + dataSize);
    put32(0);
    put32(54);
    put32(40);
    put32(static_cast<std::uint32_t>(width));
    // A positive height means rows are stored bottom up, so y = 0 below is the lowest row of the
    // picture.
    put32(static_cast<std::uint32_t>(height));
    put16(1);
    put16(24);
    put32(0);
    put32(dataSize);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            bytes.push_back(static_cast<char>((x * 7) & 0xFF));
            bytes.push_back(static_cast<char>((y * 5) & 0xFF));
            bytes.push_back(static_cast<char>(((x + y) * 3) & 0xFF));
        }
        bytes.append(static_cast<std::size_t>(row - width * 3), '\0');
    }
    WriteFile(file, bytes);
}

HostProbe::HostProbe() {
    toolsMessage_ = RegisterWindowMessage("PendrelTools");
    handle_ = RegisterTopLevelWindow(this);
}

HostProbe::~HostProbe() { UnregisterTopLevelWindow(handle_); }

LRESULT HostProbe::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == toolsMessage_) {
        // Recorded before the callback runs, so OnTools already finds the message in the list,
        // even if it calls back into the module.
        Messages.push_back({wParam, lParam});
        if (OnTools) OnTools(wParam, lParam);
    } else if (OnOther) {
        OnOther(msg, wParam, lParam);
    }
    return 0;
}

ModuleHarness::ModuleHarness() {
    static std::atomic<int> copies{0};
    const fs::path copy = Folder.Path() / ("Quarnet-" + std::to_string(++copies) + ".so");
    fs::copy_file(QUARNET_MODULE_PATH, copy);
    library_ = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) throw std::runtime_error(std::string("dlopen: ") + dlerror());
    // The mapped library stays usable after its file name is gone.
    fs::remove(copy);
    ModulNr = reinterpret_cast<module::ModulNrProc>(dlsym(library_, "ModulNr"));
    ModulSaveChanges = reinterpret_cast<module::ModulSaveChangesProc>(dlsym(library_, "ModulSaveChanges"));
    ModulChanged = reinterpret_cast<module::ModulChangedProc>(dlsym(library_, "ModulChanged"));
    ModulFree = reinterpret_cast<module::ModulFreeProc>(dlsym(library_, "ModulFree"));
    ModulCreate = reinterpret_cast<QuarnetModulCreateProc>(dlsym(library_, "ModulCreate"));
    if (!ModulNr || !ModulSaveChanges || !ModulChanged || !ModulFree || !ModulCreate)
        throw std::runtime_error("the module lacks an export");

    RegistryFile = Folder.Path() / "registry.json";
    setenv("QUARNET_REGISTRY", RegistryFile.c_str(), 1);
    // Nothing is really started. The lambda holds this, so the destructor must replace it before
    // the harness goes.
    previousLauncher_ = SetLauncher([this](const LaunchRequest& request) {
        Started.push_back(request);
        return true;
    });
    // The folder list starts at the current directory.
    previousDirectory_ = fs::current_path();
    fs::create_directory(Folder.Path() / "pictures");
    fs::current_path(Folder.Path() / "pictures");
}

ModuleHarness::~ModuleHarness() {
    // Whatever the test left open goes before the folder does.
    for (HWND handle : TopLevelWindows()) {
        // The list also holds windows that are not forms, such as the probe's own; FindForm gives
        // null for those.
        if (TForm* form = TForm::FindForm(handle)) delete form;
    }
    Application->ProcessMessages();
    SetLauncher(std::move(previousLauncher_));
    Screen->SetPixelsPerInch(96);
    Screen->SetCursor(0);
    std::error_code ignored;
    // The process has to leave the folder before the Folder member removes it, which happens after
    // this body. The error_code overload keeps a failure from throwing out of the destructor.
    fs::current_path(previousDirectory_, ignored);
    unsetenv("QUARNET_REGISTRY");
}

void ModuleHarness::Create(std::int32_t osType, std::int32_t language, const char* caption, std::uint32_t supportedOS,
                           const char* hint, std::int32_t helpNr) {
    ModulCreate(10, 20, 300, 453, osType, language, caption, hint, static_cast<std::int32_t>(supportedOS), helpNr);
    Application->ProcessMessages();
}

void ModuleHarness::Send(WPARAM wParam, LPARAM lParam) {
    SendMessage(HWND_BROADCAST, Host.ToolsMessage(), wParam, lParam);
    Application->ProcessMessages();
}

TForm* ModuleHarness::Window() const {
    const std::vector<HWND> windows = TopLevelWindows();
    // Walked from the end, so of two forms alive the later one in the list is returned.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (TForm* form = TForm::FindForm(*it)) return form;
    }
    return nullptr;
}

TComponent* ModuleHarness::FindPart(const std::string& name) const {
    TForm* form = Window();
    if (form == nullptr) {
        ADD_FAILURE() << "no module window";
        return nullptr;
    }
    TComponent* part = form->FindComponent(name);
    // Marks the test as failed without stopping it; Part then passes the null on through its cast.
    if (part == nullptr) ADD_FAILURE() << "no part named " << name;
    return part;
}

}  // namespace quarnet::testing
