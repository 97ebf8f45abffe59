// SPDX-License-Identifier: MIT
// huffman_1d.cpp - the Modified Huffman row decoder. Each code is found by
// one look-up of the next 13 bits (the longest code's length) in a constant
// table per colour, built at compile time from the code lists below; a code
// that is in neither list, a run past the width and an EOL inside a row
// answer Malformed. Near the end of the bytes given, where fewer
// than 13 bits remain, a code is taken when its bits are all there, and
// otherwise the row is incomplete if some code starts with the bits that
// are there, bad if none does. Nothing is read at or past src + available
// and nothing written past the row's (width + 7) / 8 bytes.
#include "decode/huffman_1d.h"

#include <cstring>

namespace {

// The longest code (black make-up codes of 13 bits) and the look-up window.
constexpr uint32_t PEEK_BITS = 13;
constexpr uint32_t WINDOW_COUNT = 1u << PEEK_BITS;
// No code starts with more zeros than 7: eight zeros start fill or an EOL.
constexpr uint32_t FILL_ZEROS = 8;
// An EOL: at least eleven zeros (fill may lengthen them), then a one.
constexpr uint32_t EOL_ZEROS = 11;
// Terminating codes are for runs 0..63; every longer run is a make-up code.
constexpr uint32_t FIRST_MAKE_UP = 64;

struct Code {
    uint16_t run;
    const char* bits;  // most significant first
};

constexpr Code WHITE_CODES[] = {
    {0, "00110101"},     {1, "000111"},       {2, "0111"},         {3, "1000"},         {4, "1011"},
    {5, "1100"},         {6, "1110"},         {7, "1111"},         {8, "10011"},        {9, "10100"},
    {10, "00111"},       {11, "01000"},       {12, "001000"},      {13, "000011"},      {14, "110100"},
    {15, "110101"},      {16, "101010"},      {17, "101011"},      {18, "0100111"},     {19, "0001100"},
    {20, "0001000"},     {21, "0010111"},     {22, "0000011"},     {23, "0000100"},     {24, "0101000"},
    {25, "0101011"},     {26, "0010011"},     {27, "0100100"},     {28, "0011000"},     {29, "00000010"},
    {30, "00000011"},    {31, "00011010"},    {32, "00011011"},    {33, "00010010"},    {34, "00010011"},
    {35, "00010100"},    {36, "00010101"},    {37, "00010110"},    {38, "00010111"},    {39, "00101000"},
    {40, "00101001"},    {41, "00101010"},    {42, "00101011"},    {43, "00101100"},    {44, "00101101"},
    {45, "00000100"},    {46, "00000101"},    {47, "00001010"},    {48, "00001011"},    {49, "01010010"},
    {50, "01010011"},    {51, "01010100"},    {52, "01010101"},    {53, "00100100"},    {54, "00100101"},
    {55, "01011000"},    {56, "01011001"},    {57, "01011010"},    {58, "01011011"},    {59, "01001010"},
    {60, "01001011"},    {61, "00110010"},    {62, "00110011"},    {63, "00110100"},    {64, "11011"},
    {128, "10010"},      {192, "010111"},     {256, "0110111"},    {320, "00110110"},   {384, "00110111"},
    {448, "01100100"},   {512, "01100101"},   {576, "01101000"},   {640, "01100111"},   {704, "011001100"},
    {768, "011001101"},  {832, "011010010"},  {896, "011010011"},  {960, "011010100"},  {1024, "011010101"},
    {1088, "011010110"}, {1152, "011010111"}, {1216, "011011000"}, {1280, "011011001"}, {1344, "011011010"},
    {1408, "011011011"}, {1472, "010011000"}, {1536, "010011001"}, {1600, "010011010"}, {1664, "011000"},
    {1728, "010011011"},
};

constexpr Code BLACK_CODES[] = {
    {0, "0000110111"},
    {1, "010"},
    {2, "11"},
    {3, "10"},
    {4, "011"},
    {5, "0011"},
    {6, "0010"},
    {7, "00011"},
    {8, "000101"},
    {9, "000100"},
    {10, "0000100"},
    {11, "0000101"},
    {12, "0000111"},
    {13, "00000100"},
    {14, "00000111"},
    {15, "000011000"},
    {16, "0000010111"},
    {17, "0000011000"},
    {18, "0000001000"},
    {19, "00001100111"},
    {20, "00001101000"},
    {21, "00001101100"},
    {22, "00000110111"},
    {23, "00000101000"},
    {24, "00000010111"},
    {25, "00000011000"},
    {26, "000011001010"},
    {27, "000011001011"},
    {28, "000011001100"},
    {29, "000011001101"},
    {30, "000001101000"},
    {31, "000001101001"},
    {32, "000001101010"},
    {33, "000001101011"},
    {34, "000011010010"},
    {35, "000011010011"},
    {36, "000011010100"},
    {37, "000011010101"},
    {38, "000011010110"},
    {39, "000011010111"},
    {40, "000001101100"},
    {41, "000001101101"},
    {42, "000011011010"},
    {43, "000011011011"},
    {44, "000001010100"},
    {45, "000001010101"},
    {46, "000001010110"},
    {47, "000001010111"},
    {48, "000001100100"},
    {49, "000001100101"},
    {50, "000001010010"},
    {51, "000001010011"},
    {52, "000000100100"},
    {53, "000000110111"},
    {54, "000000111000"},
    {55, "000000100111"},
    {56, "000000101000"},
    {57, "000001011000"},
    {58, "000001011001"},
    {59, "000000101011"},
    {60, "000000101100"},
    {61, "000001011010"},
    {62, "000001100110"},
    {63, "000001100111"},
    {64, "0000001111"},
    {128, "000011001000"},
    {192, "000011001001"},
    {256, "000001011011"},
    {320, "000000110011"},
    {384, "000000110100"},
    {448, "000000110101"},
    {512, "0000001101100"},
    {576, "0000001101101"},
    {640, "0000001001010"},
    {704, "0000001001011"},
    {768, "0000001001100"},
    {832, "0000001001101"},
    {896, "0000001110010"},
    {960, "0000001110011"},
    {1024, "0000001110100"},
    {1088, "0000001110101"},
    {1152, "0000001110110"},
    {1216, "0000001110111"},
    {1280, "0000001010010"},
    {1344, "0000001010011"},
    {1408, "0000001010100"},
    {1472, "0000001010101"},
    {1536, "0000001011010"},
    {1600, "0000001011011"},
    {1664, "0000001100100"},
    {1728, "0000001100101"},
};

// The make-up codes above 1728, the same for both colours.
constexpr Code EXTENDED_MAKE_UP_CODES[] = {
    {1792, "00000001000"},  {1856, "00000001100"},  {1920, "00000001101"},  {1984, "000000010010"},
    {2048, "000000010011"}, {2112, "000000010100"}, {2176, "000000010101"}, {2240, "000000010110"},
    {2304, "000000010111"}, {2368, "000000011100"}, {2432, "000000011101"}, {2496, "000000011110"},
    {2560, "000000011111"},
};

// One window's code: its length in bits (0: no code starts with the
// window's bits) in the low 4 bits, its run in the 12 above.
using Entry = uint16_t;
constexpr uint32_t LENGTH_BITS = 4;
constexpr Entry LENGTH_MASK = (1u << LENGTH_BITS) - 1;

struct CodeTable {
    Entry entry[WINDOW_COUNT];
    bool clash;  // two codes share a window: the lists are wrong
};

template <size_t N>
constexpr void addCodes(CodeTable& t, const Code (&codes)[N])
{
    for (const Code& c : codes) {
        uint32_t value = 0;
        uint32_t length = 0;
        for (const char* p = c.bits; *p != '\0'; ++p) {
            value = value << 1 | uint32_t(*p == '1');
            ++length;
        }
        if (length == 0 || length > PEEK_BITS) {
            t.clash = true;
            continue;
        }
        // Every window whose first `length` bits are the code.
        const uint32_t first = value << (PEEK_BITS - length);
        const uint32_t count = 1u << (PEEK_BITS - length);
        for (uint32_t k = first; k < first + count; ++k) {
            if (t.entry[k] != 0) t.clash = true;
            t.entry[k] = Entry(length | uint32_t(c.run) << LENGTH_BITS);
        }
    }
}

template <size_t N>
constexpr CodeTable makeTable(const Code (&codes)[N])
{
    CodeTable t{};
    addCodes(t, codes);
    addCodes(t, EXTENDED_MAKE_UP_CODES);
    return t;
}

constexpr CodeTable WHITE_TABLE = makeTable(WHITE_CODES);
constexpr CodeTable BLACK_TABLE = makeTable(BLACK_CODES);
static_assert(!WHITE_TABLE.clash && !BLACK_TABLE.clash, "each colour's codes are a prefix-free set");
static_assert(WHITE_TABLE.entry[0] == 0 && BLACK_TABLE.entry[(1u << (PEEK_BITS - FILL_ZEROS)) - 1] == 0,
              "no code starts with eight zeros");

// The bits in src[0 .. available) as a stream, most significant first.
struct BitSource {
    const uint8_t* src;
    uint32_t available;  // bytes
    uint32_t bits;       // 8 * available

    // The PEEK_BITS bits from pos (at most bits), zeros past the end.
    uint32_t peek(uint32_t pos) const
    {
        const uint32_t at = pos >> 3;
        uint32_t word = 0;
        if (available - at >= 4) {
            // One load, its bytes turned to most significant first.
            memcpy(&word, src + at, 4);
            word = __builtin_bswap32(word);
        } else {
            for (uint32_t k = 0; k < available - at; ++k) word |= uint32_t(src[at + k]) << (24 - 8 * k);
        }
        return (word << (pos & 7u)) >> (32 - PEEK_BITS);
    }

    uint32_t bit(uint32_t pos) const { return uint32_t(src[pos >> 3] >> (7 - (pos & 7u))) & 1u; }

    // The zero bits from pos up to the first one or the end.
    uint32_t zerosFrom(uint32_t pos) const
    {
        uint32_t p = pos;
        while (p < bits && (p & 7u) != 0 && bit(p) == 0) ++p;
        if (p < bits && (p & 7u) != 0) return p - pos;  // a one within pos's byte
        while (p < bits && src[p >> 3] == 0) p += 8;
        while (p < bits && bit(p) == 0) ++p;
        return p - pos;
    }
};

// Whether some code of the table starts with the `real` (1..12) bits at the
// top of window, the bits below them being the zeros past the data.
bool someCodeStartsWith(const CodeTable& table, uint32_t window, uint32_t real)
{
    const uint32_t count = 1u << (PEEK_BITS - real);
    const uint32_t first = window >> (PEEK_BITS - real) << (PEEK_BITS - real);
    for (uint32_t k = first; k < first + count; ++k) {
        if (table.entry[k] != 0) return true;
    }
    return false;
}

// Sets bits [from, from + n) of the row (n >= 1), most significant first.
inline void setBlack(uint8_t* out, uint32_t from, uint32_t n)
{
    const uint32_t last = from + n - 1;
    const uint32_t firstByte = from >> 3;
    const uint32_t lastByte = last >> 3;
    const uint8_t head = uint8_t(0xFFu >> (from & 7u));
    const uint8_t tail = uint8_t(0xFFu << (7 - (last & 7u)));
    if (firstByte == lastByte) {
        out[firstByte] = uint8_t(out[firstByte] | (head & tail));
        return;
    }
    out[firstByte] = uint8_t(out[firstByte] | head);
    if (lastByte - firstByte > 1) memset(out + firstByte + 1, 0xFF, lastByte - firstByte - 1);
    out[lastByte] = uint8_t(out[lastByte] | tail);
}

// Fill and EOLs before a row's first code, from pos: Done with pos at the
// row's first code, or the row's end (EndOfData, Incomplete, Malformed).
RowStatus passFillAndEols(const BitSource& in, uint32_t& pos)
{
    for (uint32_t eols = 0;;) {
        const uint32_t zeros = in.zerosFrom(pos);
        // Zeros up to the end: fill, or the start of a code or an EOL.
        if (zeros == in.bits - pos) return RowStatus::Incomplete;
        if (zeros < FILL_ZEROS) return RowStatus::Done;
        if (zeros < EOL_ZEROS) return RowStatus::Malformed;
        pos += zeros + 1;
        if (++eols == HUFFMAN_RTC_EOLS) return RowStatus::EndOfData;
    }
}

// Where no code of the table has the bits at pos: with all 13 bits there,
// the row is malformed; with fewer, it goes on past the data if a code
// starts with them.
RowStatus noCodeAt(const BitSource& in, const CodeTable& table, uint32_t window, uint32_t pos)
{
    const uint32_t remaining = in.bits - pos;
    if (remaining == 0) return RowStatus::Incomplete;
    if (remaining >= PEEK_BITS) return RowStatus::Malformed;
    return someCodeStartsWith(table, window, remaining) ? RowStatus::Incomplete : RowStatus::Malformed;
}

// The row's runs from its first code at pos, into out (cleared): Done with
// pos past its last code, or Incomplete or Malformed.
RowStatus decodeRuns(uint8_t* out, const BitSource& in, uint32_t& pos, uint32_t width)
{
    const CodeTable* table = &WHITE_TABLE;
    bool black = false;
    uint32_t done = 0;  // pixels of the runs finished so far
    uint32_t run = 0;   // the current run's make-up codes so far
    for (;;) {
        const uint32_t window = in.peek(pos);
        const Entry e = table->entry[window];
        const uint32_t length = e & LENGTH_MASK;
        if (length == 0 || length > in.bits - pos) return noCodeAt(in, *table, window, pos);
        pos += length;
        const uint32_t value = uint32_t(e) >> LENGTH_BITS;
        // done + run <= width throughout.
        if (value > width - done - run) return RowStatus::Malformed;
        run += value;
        if (value >= FIRST_MAKE_UP) continue;  // the run goes on in its colour
        if (black && run > 0) setBlack(out, done, run);
        done += run;
        run = 0;
        if (done == width) return RowStatus::Done;
        black = !black;
        table = black ? &BLACK_TABLE : &WHITE_TABLE;
    }
}

}  // namespace

RowResult decodeHuffmanRowPlain(uint8_t* out, const uint8_t* src, uint32_t available, RowCursor& cursor)
{
    const uint32_t width = cursor.fileWidth;
    if (width == 0 || width > HUFFMAN_WIDTH_LIMIT) return rowEnded(RowStatus::Malformed);
    if (available > HUFFMAN_AVAILABLE_LIMIT) return rowEnded(RowStatus::Malformed);
    const BitSource in{src, available, 8 * available};
    if (cursor.startBit > in.bits) return rowEnded(RowStatus::Malformed);
    uint32_t pos = cursor.startBit;
    const RowStatus before = passFillAndEols(in, pos);
    if (before != RowStatus::Done) return rowEnded(before);
    memset(out, 0, (width + 7) / 8);
    const RowStatus row = decodeRuns(out, in, pos, width);
    if (row != RowStatus::Done) return rowEnded(row);
    cursor.reached = uint16_t(width);
    cursor.endBit = uint8_t(pos % 8);
    return rowDone(pos / 8);
}
