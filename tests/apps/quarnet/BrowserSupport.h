// What the tests that open a page in headless Chromium share: finding the
// programs, and reading back what the page's probe script wrote.
#pragma once

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <sstream>
#include <string>

namespace quarnet::test {

// name's full path in PATH, or "" when it is on none of it.
inline std::string OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
    return {};
}

// Chromium by any of the names Debian and others install it under, or "".
inline std::string FindChromium() {
    for (const char* name : {"chromium", "chromium-browser", "google-chrome"})
        if (std::string found = OnPath(name); !found.empty()) return found;
    return {};
}

// text with every %XX replaced by its byte.
inline std::string PercentDecode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The lines the probe wrote between "BEGIN" and "END" in the dumped DOM;
// "" when it wrote none (the page never finished loading).
inline std::string ProbeLines(const std::string& dom) {
    const auto begin = dom.find("BEGIN\n"), end = dom.find("\nEND");
    if (begin == std::string::npos || end == std::string::npos || end < begin) return {};
    return dom.substr(begin + 6, end - begin - 6);
}

}  // namespace quarnet::test
