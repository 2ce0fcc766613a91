#include <cerrno>

#include "platform/files/FileIO.h"
#include "platform/files/PlainFile.h"

namespace quarnet::files {

// A regular file's size is only a hint: it may grow or shrink while it is
// read. A pipe, a terminal or a device tells none, and may never end.
void ReadRest(PlainFile& file, bool regular, std::int64_t size, std::size_t streamLimit, WholeFile& out) {
    std::vector<std::uint8_t>& bytes = out.Bytes;
    std::size_t filled = 0;
    bytes.resize(regular && size > 0 ? static_cast<std::size_t>(size) + 1 : 65536);
    for (;;) {
        if (filled == bytes.size()) {
            if (!regular && bytes.size() >= streamLimit) {
                out.TooLong = true;
                bytes.clear();
                return;
            }
            bytes.resize(bytes.size() * 2);
        }
        const std::int64_t got = file.Read(bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            out.Error = errno;
            bytes.clear();
            return;
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
}

}  // namespace quarnet::files
