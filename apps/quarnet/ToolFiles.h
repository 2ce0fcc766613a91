// Inputs and outputs of the gif tools: an input is read as a stream (a
// file, a pipe or standard input alike), an output never lands on its input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarnet::cli {

// The bytes of fileName read to its end; raises EInOutError naming the file
// and the system's reason (a folder, an unreadable file, a stream longer
// than MaxStreamBytes).
std::vector<std::uint8_t> ReadInput(const std::string& fileName);
inline constexpr std::uint64_t MaxStreamBytes = std::uint64_t{1} << 30;

// Why output may not be written, when it is the input itself (the same
// file after links, hard links or "..": writing it would destroy what is
// being read); nullopt otherwise.
std::optional<std::string> OutputOnInput(const std::string& input, const std::string& output);

}  // namespace quarnet::cli
