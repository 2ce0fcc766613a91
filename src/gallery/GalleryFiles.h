// What a gallery run reads and writes, by the file layer's rules: pictures
// only as regular files inside the picture folder, outputs only inside it
// and never more open than their picture, and the run's warning lines.
#pragma once

#include <functional>
#include <string>

#include "platform/Exceptions.h"
#include "platform/files/Files.h"

namespace quarnet {

// A listed picture the run does not read (a link leading out of the
// folder, a pipe, a device): it gets no row, and a warning names it.
class EPictureSkipped : public Exception {
    using Exception::Exception;
};

// Raises EPictureSkipped unless name (relative to the current directory,
// the picture folder) is a regular file there, or a link to one that stays
// inside the folder.
void RefuseUnsafeSource(const std::string& name);

// The rules of every file a run writes: inside the picture folder (the
// current directory), never written through a link or into a device, and,
// given the picture it is made from, no more open than that picture.
files::ReplaceRules OutputRules(const std::string& source = {});

// Told each warning line of a run (a picture or a template skipped, a
// thumbnail given a name of its own, a converted file left as it is);
// empty, the default: silent, as the window is. Called from the run's
// worker threads too.
std::function<void(const std::string&)>& RunWarningHook();
void RunWarning(const std::string& message);

}  // namespace quarnet
