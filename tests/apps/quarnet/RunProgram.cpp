/*
 * Starts a child whose output goes to two files in a scratch folder, waits for its end and reads
 * them back into the result. Files rather than pipes mean that a child that prints a lot can't
 * block while the parent waits. The other functions look at what such a run left on disk.
 */
#include "RunProgram.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quarnet::test {

bool Exists(const std::string& path) {
    // stat follows links, so a link to nothing counts as missing.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::map<std::string, std::string> GalleryFiles(const std::string& folder) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().filename() == ".gallery-state") continue;
        const std::string name = fs::relative(entry.path(), folder).string();
        std::string bytes = ReadFile(entry.path());
        // Masks stamps such as "01.02.2003 04:05:06", which would differ between runs.
        if (entry.path().filename() == "images.htm")
            bytes = std::regex_replace(bytes, std::regex("\\d\\d[ .]\\d\\d[ .]\\d{4} \\d\\d:\\d\\d:\\d\\d"), "DATE");
        files[name] = bytes;
    }
    return files;
}

ProgramResult RunProgram(const std::vector<std::string>& arguments, const std::string& folder,
                         const std::map<std::string, std::string>& environment) {
    const std::string scratch = MakeTempFolder("run-program");
    const std::string outPath = scratch + "/out", errPath = scratch + "/err";
    const pid_t child = ::fork();
    if (child == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // A child that can't start ends with 126 for the folder or 127 for the program; _exit
        // skips the exit handlers inherited from the test.
        if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(126);
        for (const auto& [name, value] : environment) {
            if (value.empty())
                ::unsetenv(name.c_str());
            else
                ::setenv(name.c_str(), value.c_str(), 1);
        }
        std::vector<char*> argv;
        argv.reserve(arguments.size() + 1);
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ProgramResult result;
    // Death by a signal is told as a shell does: signal 11 gives 139.
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.Out = ReadFile(outPath);
    result.Err = ReadFile(errPath);
    RemoveTree(scratch);
    return result;
}

}  // namespace quarnet::test
