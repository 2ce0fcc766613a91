// A form's state as one line of JSON, for hosts and tests:
//   {"class":"TFormQuarnet","caption":"Thumbnails","left":..,"top":..,
//    "width":..,"height":..,"visible":true,
//    "controls":{"EditThumbDir":{"enabled":true,"visible":true,"text":"Thumb",
//                "hint":"","left":100,"top":224,"width":60,"height":19}, ...}}
// "controls" holds every named control the form owns; "checked" appears
// for check boxes only. Menu items appear with enabled, visible, text
// (caption) and hint.
#pragma once

#include <string>

#include "platform/widgets/Form.h"

namespace quarnet {
std::string FormStateJson(const TForm& form);
}  // namespace quarnet
