// SPDX-License-Identifier: MIT
// row_stores.h - the ways a row of the file's form (or a decoded row) goes
// into a host row, all of the one signature the row-kind table holds
// (reader/row_kinds.h), so that the row loop stores each row through one
// pointer chosen at planning. Each stores the first `pixels` pixels of the
// row at dest; the host's pixels after them keep their values.
#pragma once
#include <cstdint>

#include "decode/channel_scaling.h"

// What a store needs besides the row, fixed for the whole read.
struct StoreSetup {
    uint16_t pixelBits;         // bits of one pixel of the row stored
    uint16_t column;            // the rectangle's left column (bit rows start at its bit)
    const uint8_t* colours;     // palette rows into colours: the expansion table
    const PixelScales* scales;  // 16- and 32-bit rows: the channel scales
    Common16 layout;            // 16-bit rows: whether the masks are a common layout
};
static_assert(sizeof(StoreSetup) == 16, "a plain record of the read's store setting");

using RowStore = void (*)(uint8_t* dest, const uint8_t* row, uint16_t pixels, const StoreSetup& setup);

// 1-bit rows merged into a 1-bit host row from its left column's bit.
void storeBits(uint8_t* dest, const uint8_t* row, uint16_t pixels, const StoreSetup& setup);
// 1- and 2-bit indices spread to a byte each.
void storeIndices(uint8_t* dest, const uint8_t* row, uint16_t pixels, const StoreSetup& setup);
// 4-bit indices spread to a byte each: word stores, or 16 bytes a turn.
void storeNibblesPlain(uint8_t* dest, const uint8_t* row, uint16_t pixels, const StoreSetup& setup);
void storeNibblesSse2(uint8_t* dest, const uint8_t* row, uint16_t pixels, const StoreSetup& setup);
// Whole bytes a pixel (8-bit indices, 24-bit colours) copied as they are.
void storeBytes(uint8_t* dest, const uint8_t* row, uint16_t pixels, const StoreSetup& setup);
// 1-, 2-, 4- and 8-bit indices through the colour table into colours.
void storeColours(uint8_t* dest, const uint8_t* row, uint16_t pixels, const StoreSetup& setup);
// 16- and 32-bit pixels by their channel masks into colours; the SSE2 twin
// takes only 16-bit rows of a common layout.
void storeChannelsPlain(uint8_t* dest, const uint8_t* row, uint16_t pixels, const StoreSetup& setup);
void storeChannelsSse2(uint8_t* dest, const uint8_t* row, uint16_t pixels, const StoreSetup& setup);
// 64-bit linear-light pixels into sRGB colours.
void storeLinear64(uint8_t* dest, const uint8_t* row, uint16_t pixels, const StoreSetup& setup);
