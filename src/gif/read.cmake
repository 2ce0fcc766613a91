# The reading side: object model, LZW decoder, stream reading.
list(APPEND QUARNET_GIF_READ_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/GIFTypes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GIFColorMap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GIFItems.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GIFSubImage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GIFDecoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GIFExtensions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GIFImage.cpp
)
