# cmake --install: the GNU layout, relocatable as a whole.
#
#   bin/quarnet, bin/quarnet-host
#   LIBDIR/libquarnet_gif.so.0, libquarnet_graphics.so.0   the codec, for other programs too
#   LIBDIR/quarnet/                  the private libraries of the programs and the module
#   LIBDIR/quarnet/modules/Quarnet.so  the module, in a folder of its own
#   include/quarnet/gif/, include/quarnet/platform/          the codec's headers
#   LIBDIR/pkgconfig/quarnet-gif.pc, LIBDIR/cmake/QuarnetGif/
#   share/man/man1/, share/bash-completion/completions/quarnet, share/doc/quarnet/
#
# Every run path is relative to the file ($ORIGIN), and the pkg-config and
# CMake files find the prefix from where they lie, so a tree that is moved
# or unpacked elsewhere keeps working.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
include(${PROJECT_SOURCE_DIR}/src/gif/PublicHeaders.cmake)

set(QUARNET_INSTALL_PRIVATEDIR ${CMAKE_INSTALL_LIBDIR}/quarnet)
set(QUARNET_INSTALL_MODULEDIR ${QUARNET_INSTALL_PRIVATEDIR}/modules)
set(QUARNET_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/QuarnetGif)
set(QUARNET_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(QUARNET_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/quarnet)
set(QUARNET_INSTALL_COMPLETIONDIR ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)

# The path from install folder `from` to install folder `to`, both relative
# to the prefix ("" when they are the same).
function(quarnet_relative_path result from to)
  file(RELATIVE_PATH relative /${from} /${to})
  string(REGEX REPLACE "/$" "" relative "${relative}")
  set(${result} "${relative}" PARENT_SCOPE)
endfunction()

# A target installed in folder `from` finds the libraries in the folders
# that follow through its own location.
function(quarnet_runpath target from)
  set(runpath)
  foreach(folder IN LISTS ARGN)
    quarnet_relative_path(relative ${from} ${folder})
    if(relative STREQUAL "")
      list(APPEND runpath "$ORIGIN")
    else()
      list(APPEND runpath "$ORIGIN/${relative}")
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "${runpath}")
endfunction()

# The codec is a library other programs link: versioned names, headers,
# and an include path that holds only inside the build tree until installed.
set_target_properties(quarnet_gif quarnet_graphics PROPERTIES
  VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
set_target_properties(quarnet_gif PROPERTIES EXPORT_NAME QuarnetGif)
set_target_properties(quarnet_graphics PROPERTIES EXPORT_NAME Graphics)
foreach(target quarnet_gif quarnet_graphics)
  get_target_property(includes ${target} INTERFACE_INCLUDE_DIRECTORIES)
  set(wrapped)
  foreach(folder IN LISTS includes)
    string(FIND "${folder}" "${PROJECT_SOURCE_DIR}/" at)
    if(at EQUAL 0)
      list(APPEND wrapped "$<BUILD_INTERFACE:${folder}>")
    else()
      list(APPEND wrapped "${folder}")
    endif()
  endforeach()
  set_property(TARGET ${target} PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${wrapped}")
  # The headers use C++20 (std::span).
  set_property(TARGET ${target} APPEND PROPERTY INTERFACE_COMPILE_FEATURES cxx_std_20)
endforeach()
list(TRANSFORM QUARNET_GIF_PUBLIC_HEADERS PREPEND ${PROJECT_SOURCE_DIR}/src/)
list(TRANSFORM QUARNET_GRAPHICS_PUBLIC_HEADERS PREPEND ${PROJECT_SOURCE_DIR}/src/)
target_sources(quarnet_gif PUBLIC FILE_SET HEADERS BASE_DIRS ${PROJECT_SOURCE_DIR}/src
  FILES ${QUARNET_GIF_PUBLIC_HEADERS})
target_sources(quarnet_graphics PUBLIC FILE_SET HEADERS BASE_DIRS ${PROJECT_SOURCE_DIR}/src
  FILES ${QUARNET_GRAPHICS_PUBLIC_HEADERS})

# The installed quarnet links the shared libraries: a program that carries
# libjpeg and the C library in itself misses their security fixes and has no
# place in a Debian package. When the build tree's quarnet is linked
# statically (QUARNET_STATIC_CLI, for short runs), the same sources are built
# once more as quarnet_installed, linked the ordinary way.
set(QUARNET_INSTALLED_CLI quarnet)
get_target_property(quarnet_link_options quarnet LINK_OPTIONS)
if("-static" IN_LIST quarnet_link_options)
  get_target_property(quarnet_folder quarnet SOURCE_DIR)
  get_target_property(quarnet_sources quarnet SOURCES)
  list(FILTER quarnet_sources EXCLUDE REGEX "^\\$<")
  list(TRANSFORM quarnet_sources PREPEND ${quarnet_folder}/ REGEX "^[^/]")
  add_executable(quarnet_installed ${quarnet_sources})
  set_target_properties(quarnet_installed PROPERTIES OUTPUT_NAME quarnet
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/installed-bin)
  target_compile_definitions(quarnet_installed PRIVATE $<TARGET_PROPERTY:quarnet,COMPILE_DEFINITIONS>)
  target_include_directories(quarnet_installed PRIVATE ${quarnet_folder})
  target_link_libraries(quarnet_installed PRIVATE quarnet_gallery quarnet_gif quarnet_graphics quarnet_color
    quarnet_still_images
    CLI11::CLI11 nlohmann_json::nlohmann_json)
  set(QUARNET_INSTALLED_CLI quarnet_installed)
endif()
quarnet_runpath(${QUARNET_INSTALLED_CLI} ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_LIBDIR} ${QUARNET_INSTALL_PRIVATEDIR})
quarnet_runpath(quarnet-host ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_LIBDIR} ${QUARNET_INSTALL_PRIVATEDIR})
quarnet_runpath(quarnet_gif ${CMAKE_INSTALL_LIBDIR} ${CMAKE_INSTALL_LIBDIR})
quarnet_runpath(quarnet_widgets ${QUARNET_INSTALL_PRIVATEDIR} ${QUARNET_INSTALL_PRIVATEDIR} ${CMAKE_INSTALL_LIBDIR})
quarnet_runpath(Quarnet ${QUARNET_INSTALL_MODULEDIR} ${QUARNET_INSTALL_PRIVATEDIR} ${CMAKE_INSTALL_LIBDIR})

install(TARGETS ${QUARNET_INSTALLED_CLI} quarnet-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS quarnet_gif quarnet_graphics EXPORT QuarnetGifTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quarnet)
install(TARGETS quarnet_system quarnet_widgets MalvoroHelp LIBRARY DESTINATION ${QUARNET_INSTALL_PRIVATEDIR})
install(TARGETS Quarnet LIBRARY DESTINATION ${QUARNET_INSTALL_MODULEDIR})

# find_package(QuarnetGif): the imported targets QuarnetGif::QuarnetGif and
# QuarnetGif::Graphics.
install(EXPORT QuarnetGifTargets NAMESPACE QuarnetGif:: DESTINATION ${QUARNET_INSTALL_CMAKEDIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/QuarnetGifConfig.cmake.in
  ${PROJECT_BINARY_DIR}/cmake/QuarnetGifConfig.cmake
  INSTALL_DESTINATION ${QUARNET_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/cmake/QuarnetGifConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/cmake/QuarnetGifConfig.cmake
  ${PROJECT_BINARY_DIR}/cmake/QuarnetGifConfigVersion.cmake
  DESTINATION ${QUARNET_INSTALL_CMAKEDIR})

# pkg-config: the prefix is found from the .pc file's own folder.
quarnet_relative_path(QUARNET_PC_TO_PREFIX ${QUARNET_INSTALL_PKGCONFIGDIR} "")
configure_file(${PROJECT_SOURCE_DIR}/cmake/QuarnetGif.pc.in ${PROJECT_BINARY_DIR}/cmake/quarnet-gif.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/cmake/quarnet-gif.pc DESTINATION ${QUARNET_INSTALL_PKGCONFIGDIR})

# Bash completion, written by the program from its own option table, so it
# offers what --help lists and nothing else.
set(QUARNET_COMPLETION ${PROJECT_BINARY_DIR}/share/bash-completion/completions/quarnet)
add_custom_command(OUTPUT ${QUARNET_COMPLETION}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/share/bash-completion/completions
  COMMAND quarnet bash-completion -o ${QUARNET_COMPLETION}
  DEPENDS quarnet
  COMMENT "Writing the bash completion of quarnet"
  VERBATIM)
add_custom_target(quarnet_completion ALL DEPENDS ${QUARNET_COMPLETION})
install(FILES ${QUARNET_COMPLETION} DESTINATION ${QUARNET_INSTALL_COMPLETIONDIR})

add_subdirectory(${PROJECT_SOURCE_DIR}/docs/man ${PROJECT_BINARY_DIR}/docs/man)
include(${PROJECT_SOURCE_DIR}/cmake/Packaging.cmake)

if(QUARNET_TESTS)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/install ${PROJECT_BINARY_DIR}/tests/install)
endif()
