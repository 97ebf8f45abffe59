// SPDX-License-Identifier: MIT
// SHA-256 of the tests' pictures: the published test vectors (FIPS 180-4's
// examples, one and two blocks; a million bytes), messages whose padding
// falls on each side of a block's end, and bytes added in pieces of every
// size giving the digest of the whole.
#include "support/sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> bytesOf(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(Sha256, PublishedVectors)
{
    struct Case {
        std::string message;
        const char* want;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrst"
         "nopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) EXPECT_EQ(sha256Hex(bytesOf(c.message)), c.want) << c.message.size() << " bytes";
}

TEST(Sha256, PaddingAtTheBlocksEnd)
{
    // 55 bytes leave room for the length in the block, 56 do not; 64 fill it.
    struct Case {
        size_t size;
        const char* want;
    };
    const Case cases[] = {
        {55, "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {56, "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {63, "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {64, "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    };
    for (const Case& c : cases) EXPECT_EQ(sha256Hex(std::vector<uint8_t>(c.size, 'a')), c.want) << c.size << " bytes";
}

TEST(Sha256, PiecesGiveTheDigestOfTheWhole)
{
    std::vector<uint8_t> message(300);
    for (size_t k = 0; k < message.size(); ++k) message[k] = uint8_t(k * 7 + 3);
    const std::string whole = sha256Hex(message);
    for (size_t piece = 1; piece <= 130; ++piece) {
        Sha256 s;
        for (size_t at = 0; at < message.size(); at += piece) {
            s.add(message.data() + at, std::min(piece, message.size() - at));
        }
        EXPECT_EQ(s.hex(), whole) << "pieces of " << piece;
    }
}

}  // namespace
