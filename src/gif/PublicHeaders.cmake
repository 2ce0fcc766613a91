# The codec's public headers: what a program that links quarnet_gif includes,
# installed under include/quarnet/ with their folders (gif/, platform/), so
# the includes read the same inside and outside the project. The graphics
# headers are the ones the codec's headers bring in, plus the streams.
set(QUARNET_GIF_PUBLIC_HEADERS
  gif/GIFImage.h
  gif/GIFTypes.h
  gif/GIFColorMap.h
  gif/GIFItems.h
  gif/GIFSubImage.h
  gif/GIFExtensions.h
  gif/ColorReduction.h
)
set(QUARNET_GRAPHICS_PUBLIC_HEADERS
  platform/Exceptions.h
  platform/graphics/Types.h
  platform/graphics/Palette.h
  platform/graphics/Graphic.h
  platform/graphics/Bitmap.h
  platform/graphics/Stream.h
)
