# The writing side: colour reduction, the encoders, rendering, import, writing.
list(APPEND QUARNET_GIF_WRITE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ColorReduction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GIFEncoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GIFWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GIFRender.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GIFImport.cpp
)
