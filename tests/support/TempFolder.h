// Temporary folders for tests: each one fresh, so tests running at once
// never share one, and removed by whoever owns it.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace quarnet::test {

// A new folder STEM-XXXXXX under the system's temporary folder; throws when
// none can be made.
inline std::string MakeTempFolder(const std::string& stem) {
    std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a folder " + pattern + ": " + std::strerror(errno));
    return pattern;
}

// Removes folder and everything below it; nothing when it is gone already.
inline void RemoveTree(const std::filesystem::path& folder) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// A new temporary folder, removed with all it holds when the object goes.
class TempFolder {
public:
    explicit TempFolder(const std::string& stem = "quarnet-test") : path_(MakeTempFolder(stem)) {}
    ~TempFolder() { RemoveTree(path_); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace quarnet::test
