/*
 * Puts the file's name in front of the tools' input errors, and compares input and output by file
 * identity rather than by path.
 */
#include "ToolFiles.h"

#include <cerrno>
#include <cstring>

#include "platform/Exceptions.h"
#include "platform/files/FileIO.h"

namespace quarnet::cli {
namespace {

[[noreturn]] void Fail(const std::string& fileName, const std::string& reason, int error) {
    throw EInOutError(fileName + ": cannot read: " + reason, error);
}

}  // namespace

std::vector<std::uint8_t> ReadInput(const std::string& fileName) {
    files::WholeFile whole = files::ReadWholeFile(fileName, MaxStreamBytes);
    if (whole.TooLong) Fail(fileName, "more than " + std::to_string(MaxStreamBytes >> 20) + " MB from a stream", EFBIG);
    if (whole.Error != 0) Fail(fileName, std::strerror(whole.Error), whole.Error);
    // A plain return does not move a member of a local: without std::move the bytes would be
    // copied.
    return std::move(whole.Bytes);
}

std::optional<std::string> OutputOnInput(const std::string& input, const std::string& output) {
    const auto in = files::IdentityOf(input);
    // Without the !in test, two paths that both lack an identity would compare equal.
    if (!in || in != files::IdentityOf(output)) return std::nullopt;
    return output + " is the input file " + input + ": write to another file";
}

}  // namespace quarnet::cli
