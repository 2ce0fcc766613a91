// Peak memory of work done in a forked child whose peak is reset first, so
// that what the test process already holds (a sanitizer's quarantine,
// earlier tests) is not counted as the work's. Linux: /proc/self.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>

namespace quarnet::test {

// A field of /proc/self/status in KB ("VmRSS:", "VmHWM:"); -1 without it.
inline long StatusKB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    return -1;
}

struct ChildPeak {
    bool Reported = false;  // the child ran to its end and said how it went
    bool Passed = false;    // what the work returned; false when it threw
    long GrownKB = -1;      // the peak's growth; -1 when it threw or without /proc/self/status
};

// Runs work in a forked child from a reset peak.
inline ChildPeak PeakInChild(const std::function<bool()>& work) {
    ChildPeak peak;
    int ends[2];
    if (::pipe(ends) != 0) return peak;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return peak;
    }
    if (child == 0) {
        ::close(ends[0]);
        std::ofstream("/proc/self/clear_refs") << "5";  // peak := current
        const long before = StatusKB("VmRSS:");
        long report[2] = {0, -1};
        try {
            report[0] = work() ? 1 : 0;
            const long high = StatusKB("VmHWM:");
            report[1] = before < 0 || high < 0 ? -1 : high - before;
        } catch (...) {
        }
        (void)!::write(ends[1], report, sizeof report);
        ::_exit(0);
    }
    ::close(ends[1]);
    long report[2] = {0, -1};
    const bool got = ::read(ends[0], report, sizeof report) == static_cast<ssize_t>(sizeof report);
    ::close(ends[0]);
    int status = 0;
    const bool ended = ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    peak.Reported = got && ended;
    peak.Passed = report[0] == 1;
    peak.GrownKB = report[1];
    return peak;
}

}  // namespace quarnet::test
