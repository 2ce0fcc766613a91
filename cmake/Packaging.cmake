# The Debian package, made by CPack from the install rules:
#   cpack --config BUILD/CPackConfig.cmake -G DEB   ->  quarnet_VERSION_amd64.deb
# Everything under /usr, binaries stripped, Depends from dpkg-shlibdeps,
# a shlibs file and the ldconfig trigger for the codec's libraries (CPack
# adds postinst and postrm scripts that run ldconfig as well).
set(CPACK_PACKAGE_NAME quarnet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quarnet developers")
set(CPACK_PACKAGE_CONTACT "Quarnet developers <quarnet@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "web gallery maker for folders of BMP, GIF and JPEG pictures")
set(CPACK_PACKAGE_DESCRIPTION
  "Quarnet turns a folder of pictures into a small web gallery: a thumbnail of\n"
  "every picture in a sub-folder, JPEG copies of BMP pictures and an HTML index\n"
  "page, in English or German. It carries its own GIF codec, offered on the\n"
  "command line (quarnet gif) and as a C++ library with pkg-config and CMake\n"
  "files, and a plug-in module with a window, driven by the quarnet-host program.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PACKAGE_FILE_NAME quarnet_${PROJECT_VERSION})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  ${CPACK_PACKAGING_INSTALL_PREFIX}/${QUARNET_INSTALL_PRIVATEDIR})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/Packaging/triggers)

# The copyright file and the changelog (gzip -9n, as Debian wants them).
string(TIMESTAMP QUARNET_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/cmake/Packaging/changelog.in ${PROJECT_BINARY_DIR}/cmake/changelog @ONLY)
find_program(QUARNET_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/cmake/changelog.gz
  COMMAND ${QUARNET_GZIP} -9nkf ${PROJECT_BINARY_DIR}/cmake/changelog
  DEPENDS ${PROJECT_BINARY_DIR}/cmake/changelog
  VERBATIM)
add_custom_target(quarnet_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/cmake/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/Packaging/copyright ${PROJECT_BINARY_DIR}/cmake/changelog.gz
  DESTINATION ${QUARNET_INSTALL_DOCDIR})

include(CPack)
