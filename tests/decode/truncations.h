// SPDX-License-Identifier: MIT
// truncations.h - what the RLE decoders' tests ask of every row that ends:
// each supply of fewer bytes than the row's codes use answers "incomplete",
// its ending escape being its last code, and nothing at or beyond the supply
// being read (the codes end at a guard page).
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/row_results.h"

// want: the row's answer with all of its codes (a malformed or incomplete
// row has no shorter supplies to try); decodeFrom(available) decodes the
// first `available` bytes and answers as support/row_results.h writes it.
template <typename DecodeFrom>
void expectShorterSuppliesIncomplete(int32_t want, size_t codeBytes, DecodeFrom decodeFrom)
{
    if (want < 0 && want != ROW_END_OF_BITMAP) return;
    const size_t used = want >= 0 ? size_t(want) : codeBytes;
    for (size_t available = 0; available < used; ++available) {
        SCOPED_TRACE(std::to_string(available) + " of " + std::to_string(used) + " bytes available");
        const int32_t have = decodeFrom(available);
        EXPECT_EQ(have, ROW_INCOMPLETE) << "have " << rowResultText(have);
    }
}
