// Included before every source file of the Windows build (cmake/Win32.cmake):
// the few POSIX spellings the code base uses, with their POSIX meaning on
// the C runtime of Windows.
//
// O_CLOEXEC: every open() of this code base passes it, so it carries
// O_BINARY as well: without it the runtime turns LF into CR LF on the way
// out and back, and pages and pictures would not be byte exact.
#pragma once

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#ifndef O_CLOEXEC
#define O_CLOEXEC (O_NOINHERIT | O_BINARY)
#endif

#ifdef __cplusplus
// No links on the file systems the module meets: the file itself.
inline int lstat(const char* path, struct stat* info) { return stat(path, info); }
// Folders carry no mode bits here.
inline int mkdir(const char* path, mode_t /*mode*/) { return ::mkdir(path); }
inline struct tm* localtime_r(const time_t* time, struct tm* out) {
    return localtime_s(out, time) == 0 ? out : nullptr;
}
#endif
