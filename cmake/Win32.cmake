# What the Windows build needs besides the cross compiler.
enable_language(RC)
# The DLL's own checks (its tables) run on the build machine.
enable_testing()

# libjpeg 62, cross-built from Debian's source package into the build tree.
set(QUARNET_WIN32_LIBJPEG ${CMAKE_BINARY_DIR}/libjpeg)
execute_process(
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/win32/build-libjpeg.sh ${CMAKE_BINARY_DIR}
  OUTPUT_VARIABLE libjpegLog ERROR_VARIABLE libjpegLog RESULT_VARIABLE libjpegResult)
string(STRIP "${libjpegLog}" libjpegLog)
message(STATUS "${libjpegLog}")
if(NOT libjpegResult EQUAL 0)
  message(FATAL_ERROR "scripts/win32/build-libjpeg.sh failed")
endif()
set(JPEG_INCLUDE_DIR ${QUARNET_WIN32_LIBJPEG}/include CACHE PATH "" FORCE)
set(JPEG_LIBRARY ${QUARNET_WIN32_LIBJPEG}/lib/libjpeg.a CACHE FILEPATH "" FORCE)

# Header-only libraries from the build machine. Only their own folders are
# put on the include path: /usr/include itself would bring glibc's headers
# in front of the Windows ones.
set(hostHeaders ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${hostHeaders})
foreach(folder nlohmann CLI)
  if(NOT EXISTS /usr/include/${folder})
    message(FATAL_ERROR "/usr/include/${folder} is missing (scripts/deps.txt)")
  endif()
  file(CREATE_LINK /usr/include/${folder} ${hostHeaders}/${folder} SYMBOLIC)
endforeach()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${hostHeaders})
add_library(CLI11::CLI11 INTERFACE IMPORTED)
set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${hostHeaders})

# 64-bit file sizes and offsets in the C runtime's calls (the file layer's
# Windows bodies, src/platform/files/win32).
add_compile_definitions(_FILE_OFFSET_BITS=64)
# SSE2 (every processor that runs a current Windows): the scaler's loops
# vectorise, and floating point rounds as the 64-bit Linux build's does
# instead of in the x87's 80 bits.
add_compile_options(-msse2 -mfpmath=sse)

# The C and C++ runtimes go into the DLL: it imports system DLLs only.
add_link_options(-static -static-libgcc -static-libstdc++)
