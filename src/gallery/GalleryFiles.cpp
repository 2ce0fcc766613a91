#include "gallery/GalleryFiles.h"

#include <sys/stat.h>
#include <unistd.h>

namespace quarnet {

void RefuseUnsafeSource(const std::string& name) {
    const std::string folder = files::FullPathOf(".");
    const files::OpenedFile opened = files::OpenRegularFile(name, folder);
    if (opened.Fd < 0) {
        // Gone since the listing: the readers say so on their own road.
        if (files::KindOf(name) == files::EntryKind::Missing) return;
        throw EPictureSkipped(name + ": skipped: " + opened.Reason);
    }
    ::close(opened.Fd);
}

files::ReplaceRules OutputRules(const std::string& source) {
    files::ReplaceRules rules;
    try {
        rules.Within = files::FullPathOf(".");
    } catch (const EInOutError&) {
        // The folder is gone: nothing can be made in it, and a link at a
        // name is refused whatever it leads to.
    }
    struct stat st {};
    if (!source.empty() && ::stat(source.c_str(), &st) == 0) rules.NoMoreOpenThan = static_cast<int>(st.st_mode & 0777);
    return rules;
}

std::function<void(const std::string&)>& RunWarningHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

void RunWarning(const std::string& message) {
    if (const auto& hook = RunWarningHook()) hook(message);
}

}  // namespace quarnet
