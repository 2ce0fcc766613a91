// Runs a program as a child process and collects what it printed.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/TempFolder.h"

namespace quarnet::test {

struct ProgramResult {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

// Runs arguments[0] with the given arguments in folder (empty: here), with
// extra environment variables set (an empty value unsets one). Output goes
// to files, so the program never sees a terminal.
ProgramResult RunProgram(const std::vector<std::string>& arguments, const std::string& folder = {},
                         const std::map<std::string, std::string>& environment = {});

bool Exists(const std::string& path);

// Every plain file below folder by relative name, with its bytes: the date
// line of the page (images.htm) masked, the records of earlier runs
// (.gallery-state, which hold file times) left out. What a run makes,
// comparable between runs.
std::map<std::string, std::string> GalleryFiles(const std::string& folder);

}  // namespace quarnet::test
