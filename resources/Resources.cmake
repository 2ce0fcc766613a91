# The files built into the module (forms and images, named as the form
# descriptions name them). Quarnet.so carries them as compiled-in data,
# Quarnet.dll as Windows resources (RCDATA named like the file).
set(QUARNET_RESOURCE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(QUARNET_RESOURCE_FILES
  forms/frmVexelTemplate.json
  forms/FormQuarnet.json
  images/frame-buttons.bmp
  images/open-index.bmp)
