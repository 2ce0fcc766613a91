// RunFolder: where a gallery run's files are, whatever the process's
// current directory is.
//
// A run names its files as its page does, relative to the picture folder
// ("a.jpg", "Thumbnails/t_a.jpg"). While a RunFolderScope lives, those
// names are reached by the folder joined with them, so neither the run nor
// its workers depend on the current directory (the window's folder list
// moves it while a run lets events through). Messages keep naming the
// files by the run's names. Outside a scope a name is taken as it is,
// against the current directory.
#pragma once

#include <string>

#include "platform/files/PlainFile.h"
#include "platform/graphics/Stream.h"

namespace quarnet {

// One run at a time sets it (its workers read it meanwhile); a nested one
// takes over until it ends.
class RunFolderScope {
public:
    // folder: made a full path against the current directory once, here.
    explicit RunFolderScope(const std::string& folder);
    ~RunFolderScope();
    RunFolderScope(const RunFolderScope&) = delete;
    RunFolderScope& operator=(const RunFolderScope&) = delete;

private:
    const std::string* outer_;
    std::string folder_;
};

// The path the system is handed for a name of the run: the run's folder
// joined with it, unless it is empty or already a full path.
std::string RunPath(const std::string& name);

// The same, shown by the run's name in messages. The file handed over for
// name on this thread, if any, goes with it (TFileName::Opened).
TFileName RunFile(const std::string& name);

// A picture's file as it was opened and checked, for the next RunFile of
// name on this thread: the run then reads the very file it checked, and
// opens it once. HandOverFile("", {}) lets go of one not taken.
void HandOverFile(const std::string& name, files::PlainFile file);

}  // namespace quarnet
