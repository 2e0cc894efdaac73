// SHA-256 against the published test vectors, fed whole, in pieces and from files.
#include "content/Sha256.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace {

struct Vector {
    std::string input;
    const char* digest;
};

std::vector<Vector> StandardVectors()
{
    return {
        { "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
        { "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
        { "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" },
        { "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
            "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1" },
        { std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0" },
    };
}

TEST(Sha256Test, StandardVectorsWhole)
{
    for (const auto& vector : StandardVectors())
        EXPECT_EQ(varnellobby::Sha256Hex(vector.input), vector.digest) << "input length " << vector.input.size();
}

TEST(Sha256Test, PiecesAcrossBlockBoundariesGiveTheSameDigest)
{
    // Piece sizes that split inside blocks, at block ends and across the
    // 56-byte padding boundary.
    for (const auto& vector : StandardVectors()) {
        for (std::size_t piece : { std::size_t(1), std::size_t(55), std::size_t(64), std::size_t(65), std::size_t(1000) }) {
            varnellobby::Sha256 hash;
            for (std::size_t offset = 0; offset < vector.input.size(); offset += piece)
                hash.Update(std::string_view(vector.input).substr(offset, piece));
            EXPECT_EQ(hash.FinishHex(), vector.digest) << "length " << vector.input.size() << " piece " << piece;
        }
    }
}

TEST(Sha256Test, FileDigestAndMissingFile)
{
    auto folder = ombrixtest::MakeTempDir();
    ombrixtest::WriteFile(folder / "abc.bin", "abc");
    std::string hex, error;
    ASSERT_TRUE(varnellobby::Sha256FileHex(folder / "abc.bin", hex, error)) << error;
    EXPECT_EQ(hex, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    EXPECT_FALSE(varnellobby::Sha256FileHex(folder / "absent.bin", hex, error));
    EXPECT_TRUE(hex.empty());
    EXPECT_FALSE(error.empty());
    std::filesystem::remove_all(folder);
}

} // namespace
