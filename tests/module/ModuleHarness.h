#pragma once

// Loads a fresh copy of the built module library with the system loader and
// plays the host around it: a top-level window of its own that records the
// registered messages it receives, captured message boxes and started
// programs, and a registry file of its own.
//
// Every harness loads its own copy of Quarnet.so (copied under a new name),
// so module-wide state such as DefaultsRestored starts from load each time.
// Copies stay loaded until the process ends: a window the test left behind
// never outlives its code.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "module/ExportFunktionen.h"
#include "platform/system/Application.h"
#include "platform/system/Dialogs.h"
#include "platform/system/Messages.h"
#include "platform/system/Shell.h"
#include "support/Files.h"
#include "support/TempFolder.h"

class TForm;
class TComponent;

namespace quarnet::testing {

using quarnet::test::TempFolder;

// A 24-bit BMP picture of the given size.
void WriteBmp(const std::filesystem::path& file, int width, int height);
using quarnet::test::ReadFile;
using quarnet::test::WriteFile;

struct Received {
    WPARAM WParam;
    LPARAM LParam;
    friend bool operator==(const Received&, const Received&) = default;
};

class HostProbe : public WindowReceiver {
public:
    HostProbe();
    ~HostProbe() override;
    HostProbe(const HostProbe&) = delete;
    HostProbe& operator=(const HostProbe&) = delete;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    HWND Handle() const { return handle_; }
    UINT ToolsMessage() const { return toolsMessage_; }
    std::vector<Received> Messages;
    // Called for every other message the probe gets (posted test actions).
    std::function<void(UINT msg, WPARAM wParam, LPARAM lParam)> OnOther;
    std::function<void(WPARAM wParam, LPARAM lParam)> OnTools;

private:
    HWND handle_ = 0;
    UINT toolsMessage_ = 0;
};

class ModuleHarness {
public:
    ModuleHarness();
    ~ModuleHarness();
    ModuleHarness(const ModuleHarness&) = delete;
    ModuleHarness& operator=(const ModuleHarness&) = delete;

    // The five exports of this copy.
    module::ModulNrProc ModulNr = nullptr;
    module::ModulSaveChangesProc ModulSaveChanges = nullptr;
    module::ModulChangedProc ModulChanged = nullptr;
    module::ModulFreeProc ModulFree = nullptr;
    QuarnetModulCreateProc ModulCreate = nullptr;

    // ModulCreate with the usual host values; a supported system unless
    // told otherwise.
    void Create(std::int32_t osType = 13, std::int32_t language = 1, const char* caption = "Thumbnails",
                std::uint32_t supportedOS = 0x1400, const char* hint = "hint", std::int32_t helpNr = 40);
    // Broadcasts the registered message, as the host does.
    void Send(WPARAM wParam, LPARAM lParam);

    // The newest module window alive, or null.
    TForm* Window() const;
    // A named component of the newest window; fails the test when missing.
    template <typename T>
    T* Part(const std::string& name) const;
    TComponent* FindPart(const std::string& name) const;

    // A user's action (an error goes to the error report), then the
    // messages and deferred work it queued.
    template <typename Action>
    void AsUser(Action action);

    HostProbe Host;
    MessageCapture Boxes;
    std::vector<LaunchRequest> Started;
    std::filesystem::path RegistryFile;
    TempFolder Folder;

private:
    void* library_ = nullptr;
    Launcher previousLauncher_;
    std::filesystem::path previousDirectory_;
};

template <typename Action>
void ModuleHarness::AsUser(Action action) {
    Application->AsUser(action);
    Application->ProcessMessages();
}

template <typename T>
T* ModuleHarness::Part(const std::string& name) const {
    return dynamic_cast<T*>(FindPart(name));
}

}  // namespace quarnet::testing
