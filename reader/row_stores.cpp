// SPDX-License-Identifier: MIT
// row_stores.cpp - the row-kind table's stores: each hands one row to its
// routine in decode/ or raster/ with what the setup holds for it (or takes
// its inline body), a call a row, never a pixel.
#include "reader/row_stores.h"

#include <cassert>
#include <cstring>

#include "decode/linear64_pixels.h"
#include "decode/nibble_spreading.h"
#include "decode/palette_expansion.h"
#include "raster/row_primitives.h"

void storeBits(uint8_t* dest, const uint8_t* row, uint16_t pixels, const StoreSetup& setup)
{
    mergeBitRow(dest, row, setup.column, int16_t(pixels));
}

void storeIndices(uint8_t* dest, const uint8_t* row, uint16_t pixels, const StoreSetup& setup)
{
    spreadIndices(dest, row, setup.pixelBits, pixels);
}

// The nibble spreading's own bodies, inlined: a call less on every row.
void storeNibblesPlain(uint8_t* dest, const uint8_t* row, uint16_t pixels, const StoreSetup&)
{
    spreadNibbles(dest, row, pixels);
}

// The stack realigned on entry, as for every SSE2 routine of the module.
__attribute__((target("sse2"), force_align_arg_pointer)) void storeNibblesSse2(uint8_t* dest, const uint8_t* row,
                                                                               uint16_t pixels, const StoreSetup&)
{
    spreadNibblesSse2(dest, row, pixels);
}

void storeBytes(uint8_t* dest, const uint8_t* row, uint16_t pixels, const StoreSetup& setup)
{
    memcpy(dest, row, uint32_t(setup.pixelBits / 8u) * pixels);
}

void storeColours(uint8_t* dest, const uint8_t* row, uint16_t pixels, const StoreSetup& setup)
{
    expandIndices(dest, row, setup.pixelBits, pixels, setup.colours);
}

void storeChannelsPlain(uint8_t* dest, const uint8_t* row, uint16_t pixels, const StoreSetup& setup)
{
    convertDeepPixels(dest, row, setup.pixelBits, pixels, *setup.scales);
}

void storeChannelsSse2(uint8_t* dest, const uint8_t* row, uint16_t pixels, const StoreSetup& setup)
{
    assert(setup.pixelBits == 16 && setup.layout != Common16::None);
    convertCommon16Sse2(dest, row, pixels, setup.layout);
}

void storeLinear64(uint8_t* dest, const uint8_t* row, uint16_t pixels, const StoreSetup&)
{
    convertLinear64Row(dest, row, pixels);
}
