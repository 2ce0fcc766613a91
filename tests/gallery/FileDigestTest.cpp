// A file's digest, read in blocks, is the digest of its bytes held whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "gallery/RunState.h"

namespace quarnet::test {
namespace {

class FileDigestTest : public GalleryTest {};

TEST_F(FileDigestTest, BlocksGiveTheDigestOfTheWholeBytes) {
    // Around the word size and the 64 KiB blocks the file is read in.
    for (const std::size_t size : {0u, 1u, 7u, 8u, 9u, 65535u, 65536u, 65541u, 200003u}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
        std::FILE* file = std::fopen("picture.jpg", "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, size, file), size);
        std::fclose(file);
        const auto digest = DigestOfFile("picture.jpg");
        ASSERT_TRUE(digest.has_value());
        EXPECT_EQ(*digest, Digest64(bytes.data(), bytes.size()));
    }
    EXPECT_FALSE(DigestOfFile("missing.jpg").has_value());
}

}  // namespace
}  // namespace quarnet::test
