# Cross build for 32-bit Windows with Debian's mingw-w64 (the posix thread
# model, so std::thread and std::mutex work). Used for Quarnet.dll and for
# the libjpeg it links (scripts/win32/build-libjpeg.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(QUARNET_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${QUARNET_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUARNET_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${QUARNET_MINGW_PREFIX}-windres)
set(CMAKE_AR ${QUARNET_MINGW_PREFIX}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${QUARNET_MINGW_PREFIX}-gcc-ranlib-posix CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${QUARNET_MINGW_PREFIX}-objdump CACHE FILEPATH "")

# Libraries and headers come from the cross root only; programs (nasm,
# windres) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${QUARNET_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
