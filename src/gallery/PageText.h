// Page text: conversion of UTF-8 text to the page's code page, and the
// escaping of names for HTML text and for link targets.
#pragma once

#include <string>
#include <string_view>

#include "gallery/GallerySettings.h"

namespace quarnet {

// A literal of ours (UTF-8) in the page's code page. Characters that
// Windows-1252 lacks become character references.
std::string PageLiteral(std::string_view utf8, CodePage page);

// Names are text of the system's code page (platform/system/CodePage.h):
// UTF-8 on Linux, the ANSI code page on Windows.

// A file or folder name as HTML text: & < > " escaped, control characters
// written as character references, converted to the
// page's code page where it fits (characters that do not fit become
// character references, so the page shows the name the file has).
// replaceInvalid: bytes that are not UTF-8 show as U+FFFD on a UTF-8 page
// too, where they otherwise pass through as the name has them.
std::string PageName(std::string_view name, CodePage page, bool replaceInvalid = false);

// A relative name as an href/src value: percent-encoded for the bytes that
// would change what the URL points at (%, #, ?, ", \, :, blanks and control
// characters) and for bytes the page cannot carry (a name that does not fit
// the code page, bytes that are not UTF-8), then escaped for the attribute.
// "/" stays a path separator. Ordinary names come out unchanged.
std::string PageTarget(std::string_view name, CodePage page);

// Windows-1252 byte of a Unicode code point, or -1 when it has none.
int Cp1252Byte(char32_t codePoint);

}  // namespace quarnet
