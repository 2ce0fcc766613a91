# Little CMS for the statically linked program: Debian ships no static
# archive of it, so it is built here from Debian's source package (the
# version Debian's liblcms2-2 has), as objects the program takes in.
set(lcmsWork ${CMAKE_BINARY_DIR}/lcms2-work)
set(lcmsFound ${CMAKE_BINARY_DIR}/lcms2-source.txt)
set(lcmsSource "")
if(EXISTS ${lcmsFound})
  file(STRINGS ${lcmsFound} lcmsLines)
  list(GET lcmsLines 0 lcmsSource)
endif()
# Fetched once per build tree.
if(NOT lcmsSource OR NOT EXISTS ${lcmsSource}/src/cmsxform.c)
  execute_process(
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/debian-source.sh lcms2 ${lcmsWork}
    OUTPUT_VARIABLE lcmsOut RESULT_VARIABLE lcmsResult)
  if(NOT lcmsResult EQUAL 0)
    message(FATAL_ERROR "scripts/debian-source.sh lcms2 failed")
  endif()
  string(STRIP "${lcmsOut}" lcmsOut)
  string(REPLACE "\n" ";" lcmsLines "${lcmsOut}")
  file(WRITE ${lcmsFound} "${lcmsOut}\n")
endif()
list(GET lcmsLines 0 lcmsSource)
list(GET lcmsLines 1 lcmsVersion)
message(STATUS "Little CMS ${lcmsVersion} (Debian source package) in ${lcmsSource}")

file(GLOB lcmsFiles ${lcmsSource}/src/*.c)
add_library(quarnet_lcms2 STATIC ${lcmsFiles})
target_include_directories(quarnet_lcms2 SYSTEM PUBLIC ${lcmsSource}/include)
# Their code, their warnings: none of ours apply.
target_compile_options(quarnet_lcms2 PRIVATE -w -O2)
set_target_properties(quarnet_lcms2 PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(quarnet_lcms2 PUBLIC Threads::Threads m)

