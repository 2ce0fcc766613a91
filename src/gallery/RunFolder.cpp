/*
 * A scope points a process-wide pointer at its folder and puts the former one back when it ends.
 * RunPath joins relative names to that folder on whichever thread asks. An opened file travels
 * apart from this, in a slot of its own thread, from HandOverFile to the next RunFile of the same
 * name.
 */
#include "gallery/RunFolder.h"

#include <atomic>
#include <memory>
#include <utility>

#include "platform/files/Files.h"

namespace quarnet {
namespace {

std::atomic<const std::string*> runFolder{nullptr};

// A name from the root, or (where backslashes separate names: Windows) from
// a drive; elsewhere "C:x.jpg" is a name like any other.
bool IsFullPath(const std::string& name) {
    if (name.empty()) return false;
    return files::IsSeparator(name[0]) || (files::IsSeparator('\\') && name.size() > 1 && name[1] == ':');
}

}  // namespace

// RunPath still sees the outer scope here, so "sub" inside a run in /pics becomes /pics/sub.
RunFolderScope::RunFolderScope(const std::string& folder)
    : outer_(runFolder.load()), folder_(files::FullPathOf(RunPath(folder))) {
    // The pointer is to a member, so nested scopes must end in reverse order.
    runFolder.store(&folder_);
}

RunFolderScope::~RunFolderScope() { runFolder.store(outer_); }

std::string RunPath(const std::string& name) {
    const std::string* folder = runFolder.load();
    if (folder == nullptr || name.empty() || IsFullPath(name)) return name;
    return files::IsSeparator(folder->back()) ? *folder + name : *folder + "/" + name;
}

namespace {
struct HandedOver {
    std::string Name;
    std::shared_ptr<files::PlainFile> File;
};
thread_local HandedOver handedOver;
}  // namespace

TFileName RunFile(const std::string& name) {
    TFileName file(RunPath(name), name);
    if (handedOver.File && handedOver.Name == name) {
        file.Opened = std::move(handedOver.File);
        handedOver = {};
    }
    return file;
}

void HandOverFile(const std::string& name, files::PlainFile file) {
    handedOver.Name = name;
    handedOver.File = file.IsOpen() ? std::make_shared<files::PlainFile>(std::move(file)) : nullptr;
}

}  // namespace quarnet
