#include "gallery/RunFolder.h"

#include <atomic>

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

RunFolderScope::RunFolderScope(const std::string& folder)
    : outer_(runFolder.load()), folder_(files::FullPathOf(RunPath(folder))) {
    runFolder.store(&folder_);
}

RunFolderScope::~RunFolderScope() { runFolder.store(outer_); }

std::string RunPath(const std::string& name) {
    const std::string* folder = runFolder.load();
    if (folder == nullptr || name.empty() || IsFullPath(name)) return name;
    return files::IsSeparator(folder->back()) ? *folder + name : *folder + "/" + name;
}

TFileName RunFile(const std::string& name) { return TFileName(RunPath(name), name); }

}  // namespace quarnet
