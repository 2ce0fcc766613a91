# The integrator's kit of the Windows build, made by CPack from the install
# rules below:
#   cpack --config build-win32/CPackConfig.cmake -G ZIP -B build-win32/package
#     ->  build-win32/package/Quarnet-VERSION-win32.zip
# The stripped Quarnet.dll, the C header and the Pascal unit of its
# interface, the host document, an example host in C, and the licences
# (ours and those of the libraries inside the DLL). The DLL's debug
# information stays in the build tree (bin/Quarnet.dll.debug, src/module).

install(TARGETS Quarnet LIBRARY DESTINATION . RUNTIME DESTINATION .)
install(FILES
  ${PROJECT_SOURCE_DIR}/src/module/quarnet_module.h
  ${PROJECT_SOURCE_DIR}/src/module/win32/quarnet_module_system.h
  ${PROJECT_SOURCE_DIR}/hosts/pascal/QuarnetModule.pas
  ${PROJECT_SOURCE_DIR}/hosts/c/example_host.c
  ${PROJECT_SOURCE_DIR}/docs/HOST-INTERFACE.md
  DESTINATION .)

# LICENSE.txt: ours and the JSON library's (the copyright file of the Debian
# package, without the command line's parser, which the DLL does not hold),
# then the thread library of the C runtime linked into the DLL.
set(licence ${PROJECT_BINARY_DIR}/kit/LICENSE.txt)
file(READ ${PROJECT_SOURCE_DIR}/cmake/Packaging/copyright copyrightText)
string(REGEX REPLACE "\nCLI11 [^\n]*\n.*SUCH DAMAGE\\.\n" "" copyrightText "${copyrightText}")
string(REPLACE "The programs and libraries of this package are built with two header-only\nlibraries whose code ends up inside them:"
  "Quarnet.dll is built with these libraries, whose code ends up inside it:" copyrightText "${copyrightText}")
set(winpthreadsCopyright /usr/share/doc/mingw-w64-i686-dev/copyright)
if(EXISTS ${winpthreadsCopyright})
  file(READ ${winpthreadsCopyright} runtimeText)
  string(APPEND copyrightText
    "\nlibjpeg-turbo (JPEG reading and writing): see libjpeg-turbo/LICENSE.md and\nlibjpeg-turbo/README.ijg.\n"
    "\nThe mingw-w64 runtime and its winpthreads library (the C runtime's start-up and\nthreads), as Debian's mingw-w64 package describes them:\n\n${runtimeText}")
endif()
file(GENERATE OUTPUT ${licence} CONTENT "${copyrightText}")
install(FILES ${licence} DESTINATION .)
install(FILES ${QUARNET_WIN32_LIBJPEG}/licence/LICENSE.md ${QUARNET_WIN32_LIBJPEG}/licence/README.ijg
  DESTINATION libjpeg-turbo)

set(CPACK_PACKAGE_NAME Quarnet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quarnet developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Quarnet.dll, the Thumbnails module, for 32-bit Windows hosts")
set(CPACK_PACKAGE_FILE_NAME Quarnet-${PROJECT_VERSION}-win32)
set(CPACK_GENERATOR ZIP)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
