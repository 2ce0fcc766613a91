#pragma once

// The module's side of the five exports, in C++: the entry points in
// ExportBodies.cpp only guard these and convert their arguments, so an entry
// stub for another calling convention can sit in front of them.

#include <cstdint>
#include <string>

class TFormQuarnet;

namespace quarnet::module {

struct CreateArguments {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t OSType = 0;
    std::int32_t Language = 0;
    std::string Caption;
    std::string Hint;
    std::uint32_t SupportedOS = 0;
    std::int32_t HelpNr = 0;
};

// The window the exports reach (FormQuarnet), or null when there is none,
// it is gone, or it has been asked to end.
TFormQuarnet* CurrentWindow();

std::int32_t Nr();
std::int32_t SaveChanges();
std::int32_t Changed();
std::int32_t Free();
std::int32_t Create(const CreateArguments& arguments);

}  // namespace quarnet::module
