// SPDX-License-Identifier: MIT
// The file's class from its header alone: the kind every depth, compression
// and header size pairs to, GETBITMAPINFO's answer for it, and READBITMAP's
// refusals for each host depth, in their order (no size, then the depth,
// then the compression, then compressed rows stored top-down or too wide),
// with the widest rows each compressed kind takes and the first it refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "bmp.h"
#include "format/bmp_file_layout.h"
#include "reader/file_kind.h"
#include "support/codes.h"

namespace {

constexpr uint32_t OS2 = bmpfile::OS2_INFO_HEADER_BYTES;
constexpr uint32_t BITFIELDS = bmpfile::COMPRESSION_BITFIELDS;
constexpr uint32_t ALPHA = bmpfile::COMPRESSION_ALPHABITFIELDS;
// Compression values 3 and 4 depend on the header size. 3 means bit fields in a 40-byte header and
// Huffman in an OS/2 one, so HUFFMAN and BITFIELDS are the same number, and a case needs the right
// headerSize to mean what its name says.
constexpr uint32_t HUFFMAN = bmpfile::COMPRESSION_OS2_HUFFMAN_1D;
constexpr uint32_t RLE24 = bmpfile::COMPRESSION_OS2_RLE24;
// Short names that keep a case on one line. The codes are checked in a fixed order, so a table
// entry names the first reason that applies and says nothing about later ones.
constexpr int16_t OK = RESULT_OK;
constexpr int16_t DEPTH = ERR_BAD_DEPTH;
constexpr int16_t COMPRESSION = ERR_BAD_COMPRESSION;
constexpr int16_t FORMAT = ERR_BAD_FORMAT;

// One header, given by its five deciding fields, and what is expected of it: the kind, one info
// answer and three read answers.
struct ClassCase {
    const char* name;
    uint32_t headerSize;
    uint16_t bitCount;
    uint32_t compression;
    int32_t width, height;
    // None stands for a pairing with no reader. expectClass also derives the expected compression
    // fit from it, so a case does not state that separately.
    FileKind kind;
    int16_t info;     // GETBITMAPINFO's answer
    // In the order of the hosts array in expectClass. {DEPTH, OK, OK} means refused into a 1-bit
    // image and read into 8 and 24 bits.
    int16_t read[3];  // READBITMAP's, into 1-, 8- and 24-bit images
};

// Turns a kind into text for failure messages. The switch has no default, so a compiler that warns
// about unhandled enumerators can point out a new kind; a value outside the enumeration falls
// through to the question mark.
const char* kindName(FileKind k)
{
    switch (k) {
    case FileKind::Bits1: return "Bits1";
    case FileKind::Bits2: return "Bits2";
    case FileKind::Bits4: return "Bits4";
    case FileKind::Bits8: return "Bits8";
    case FileKind::Bits16: return "Bits16";
    case FileKind::Bits16Masks: return "Bits16Masks";
    case FileKind::Bits24: return "Bits24";
    case FileKind::Bits24Masks: return "Bits24Masks";
    case FileKind::Bits32: return "Bits32";
    case FileKind::Bits32Masks: return "Bits32Masks";
    case FileKind::Bits64: return "Bits64";
    case FileKind::Rle8: return "Rle8";
    case FileKind::Rle4: return "Rle4";
    case FileKind::Rle24: return "Rle24";
    case FileKind::Huffman1: return "Huffman1";
    case FileKind::None: return "None";
    }
    return "?";
}

// The case's header classified, and each answer asked of its class.
void expectClass(const ClassCase& c)
{
    SCOPED_TRACE(c.name);
    // Zeroed first, so the header fields a case does not set are 0 and the class can rest on the
    // five set here.
    BITMAPINFOHEADER h{};
    h.biSize = c.headerSize;
    h.biBitCount = c.bitCount;
    h.biCompression = c.compression;
    h.biWidth = c.width;
    h.biHeight = c.height;
    // Classified once; the info code and the three read codes are all asked of this one result,
    // without going back to the header.
    const FileClass file = classifyFile(h);
    EXPECT_EQ(file.kind, c.kind) << "have " << kindName(file.kind) << ", want " << kindName(c.kind);
    // Fits and a kind other than None must go together. A 12-bit uncompressed header is None and
    // so must not fit, although GETBITMAPINFO still answers OK for it.
    EXPECT_EQ(file.compression == CompressionFit::Fits, c.kind != FileKind::None);
    EXPECT_EQ(infoCodeOf(file), c.info) << "have " << codeText(infoCodeOf(file));
    // Must stay in the order of ClassCase::read, since k indexes both.
    const uint16_t hosts[] = {1, 8, 24};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(readCodeFor(file, hosts[k]), c.read[k])
            << "into " << hosts[k] << " bits: have " << codeText(readCodeFor(file, hosts[k]));
    }
}

TEST(FileKind, EveryPairingOfDepthAndCompression)
{
    // Depth is judged before compression. RLE8 on 4 bits gives DEPTH into a 1-bit image, which
    // takes no 4-bit file, and COMPRESSION into 8 and 24 bits. RLE4 on 1 bit gives COMPRESSION
    // three times, as a 1-bit file suits each host depth. The info answer is separate: RLE8 on 12
    // bits is ERR_RLE_DEPTH_OTHER there, but DEPTH for each read.
    const ClassCase cases[] = {
        {"1-bit", 40, 1, BI_RGB, 8, 2, FileKind::Bits1, OK, {OK, OK, OK}},
        {"2-bit", 40, 2, BI_RGB, 8, 2, FileKind::Bits2, OK, {DEPTH, OK, OK}},
        {"4-bit", 40, 4, BI_RGB, 8, 2, FileKind::Bits4, OK, {DEPTH, OK, OK}},
        {"8-bit", 40, 8, BI_RGB, 8, 2, FileKind::Bits8, OK, {DEPTH, OK, OK}},
        {"16-bit", 40, 16, BI_RGB, 8, 2, FileKind::Bits16, OK, {DEPTH, DEPTH, OK}},
        {"16-bit bit fields", 40, 16, BITFIELDS, 8, 2, FileKind::Bits16Masks, OK, {DEPTH, DEPTH, OK}},
        {"16-bit alpha bit fields", 40, 16, ALPHA, 8, 2, FileKind::Bits16Masks, OK, {DEPTH, DEPTH, OK}},
        {"24-bit", 40, 24, BI_RGB, 8, 2, FileKind::Bits24, OK, {DEPTH, DEPTH, OK}},
        {"24-bit bit fields", 40, 24, BITFIELDS, 8, 2, FileKind::Bits24Masks, OK, {DEPTH, DEPTH, OK}},
        {"24-bit alpha bit fields", 40, 24, ALPHA, 8, 2, FileKind::None, OK, {DEPTH, DEPTH, COMPRESSION}},
        {"32-bit", 40, 32, BI_RGB, 8, 2, FileKind::Bits32, OK, {DEPTH, DEPTH, OK}},
        {"32-bit bit fields", 40, 32, BITFIELDS, 8, 2, FileKind::Bits32Masks, OK, {DEPTH, DEPTH, OK}},
        {"32-bit alpha bit fields", 40, 32, ALPHA, 8, 2, FileKind::Bits32Masks, OK, {DEPTH, DEPTH, OK}},
        {"64-bit", 40, 64, BI_RGB, 8, 2, FileKind::Bits64, OK, {DEPTH, DEPTH, OK}},
        {"64-bit bit fields", 40, 64, BITFIELDS, 8, 2, FileKind::None, OK, {DEPTH, DEPTH, COMPRESSION}},
        {"RLE8", 40, 8, BI_RLE8, 8, 2, FileKind::Rle8, OK, {DEPTH, OK, OK}},
        {"RLE4", 40, 4, BI_RLE4, 8, 2, FileKind::Rle4, OK, {DEPTH, OK, OK}},
        {"RLE8 on 4 bits", 40, 4, BI_RLE8, 8, 2, FileKind::None, ERR_RLE_DEPTH_4, {DEPTH, COMPRESSION, COMPRESSION}},
        {"RLE4 on 8 bits", 40, 8, BI_RLE4, 8, 2, FileKind::None, FORMAT, {DEPTH, COMPRESSION, COMPRESSION}},
        {"RLE8 on 24 bits", 40, 24, BI_RLE8, 8, 2, FileKind::None, ERR_RLE_DEPTH_OTHER, {DEPTH, DEPTH, COMPRESSION}},
        {"RLE4 on 1 bit", 40, 1, BI_RLE4, 8, 2, FileKind::None, ERR_RLE_DEPTH_OTHER,
         {COMPRESSION, COMPRESSION, COMPRESSION}},
        {"RLE8 on 12 bits", 40, 12, BI_RLE8, 8, 2, FileKind::None, ERR_RLE_DEPTH_OTHER, {DEPTH, DEPTH, DEPTH}},
        {"12-bit", 40, 12, BI_RGB, 8, 2, FileKind::None, OK, {DEPTH, DEPTH, DEPTH}},
        {"0-bit JPEG", 40, 0, 4, 8, 2, FileKind::None, OK, {DEPTH, DEPTH, DEPTH}},
        {"8-bit, compression 7", 40, 8, 7, 8, 2, FileKind::None, OK, {DEPTH, COMPRESSION, COMPRESSION}},
        {"1-bit bit fields", 40, 1, BITFIELDS, 8, 2, FileKind::None, OK, {COMPRESSION, COMPRESSION, COMPRESSION}},
        {"24-bit, 4 in a 40-byte header (JPEG)", 40, 24, RLE24, 8, 2, FileKind::None, OK, {DEPTH, DEPTH, COMPRESSION}},
        {"OS/2 Huffman 1D", OS2, 1, HUFFMAN, 8, 2, FileKind::Huffman1, OK, {OK, OK, OK}},
        {"OS/2 3 on 8 bits", OS2, 8, HUFFMAN, 8, 2, FileKind::None, OK, {DEPTH, COMPRESSION, COMPRESSION}},
        {"OS/2 3 on 16 bits, not bit fields", OS2, 16, HUFFMAN, 8, 2, FileKind::None, OK, {DEPTH, DEPTH, COMPRESSION}},
        {"OS/2 RLE24", OS2, 24, RLE24, 8, 2, FileKind::Rle24, OK, {DEPTH, DEPTH, OK}},
        {"OS/2 4 on 8 bits", OS2, 8, RLE24, 8, 2, FileKind::None, OK, {DEPTH, COMPRESSION, COMPRESSION}},
        {"OS/2 RLE8", OS2, 8, BI_RLE8, 8, 2, FileKind::Rle8, OK, {DEPTH, OK, OK}},
        {"OS/2 uncompressed 24-bit", OS2, 24, BI_RGB, 8, 2, FileKind::Bits24, OK, {DEPTH, DEPTH, OK}},
    };
    for (const ClassCase& c : cases) expectClass(c);
}

TEST(FileKind, ShapesInTheirOrder)
{
    // The pairs at the limits differ by one pixel. Rows of 32764 bytes (RLE8) and 10921 * 3 =
    // 32763 bytes (RLE24) both pad to 32764; one pixel more pads to 32768, past the largest
    // int16_t. Height -2^31 is refused where -2 is taken, because its positive counterpart does
    // not fit an int32_t. Top-down RLE8 at 40000 wide breaks two rules and must report
    // COMPRESSION, the earlier one.
    const ClassCase cases[] = {
        // No size comes first, before the depth; GETBITMAPINFO still tells
        // an RLE mismatch apart.
        {"negative width", 40, 8, BI_RGB, -1, 2, FileKind::Bits8, OK, {FORMAT, FORMAT, FORMAT}},
        {"negative width, RLE8 on 4 bits", 40, 4, BI_RLE8, -1, 2, FileKind::None, ERR_RLE_DEPTH_4,
         {FORMAT, FORMAT, FORMAT}},
        {"height -2^31", 40, 24, BI_RGB, 8, INT32_MIN, FileKind::Bits24, OK, {FORMAT, FORMAT, FORMAT}},
        {"top-down uncompressed", 40, 8, BI_RGB, 8, -2, FileKind::Bits8, OK, {DEPTH, OK, OK}},
        // Compressed rows are stored bottom-up: after the depth, as bad
        // compression, before rows too wide.
        {"top-down RLE8", 40, 8, BI_RLE8, 8, -2, FileKind::Rle8, OK, {DEPTH, COMPRESSION, COMPRESSION}},
        {"top-down RLE8, too wide", 40, 8, BI_RLE8, 40000, -2, FileKind::Rle8, OK, {DEPTH, COMPRESSION, COMPRESSION}},
        {"top-down Huffman", OS2, 1, HUFFMAN, 8, -2, FileKind::Huffman1, OK, {COMPRESSION, COMPRESSION, COMPRESSION}},
        {"top-down RLE24", OS2, 24, RLE24, 8, -2, FileKind::Rle24, OK, {DEPTH, DEPTH, COMPRESSION}},
        // The widest rows the decoders take, and one pixel more.
        {"RLE8, 32764 wide", 40, 8, BI_RLE8, 32764, 2, FileKind::Rle8, OK, {DEPTH, OK, OK}},
        {"RLE8, 32765 wide", 40, 8, BI_RLE8, 32765, 2, FileKind::Rle8, OK, {DEPTH, FORMAT, FORMAT}},
        {"RLE4, 32760 wide", 40, 4, BI_RLE4, 32760, 2, FileKind::Rle4, OK, {DEPTH, OK, OK}},
        {"RLE4, 32761 wide", 40, 4, BI_RLE4, 32761, 2, FileKind::Rle4, OK, {DEPTH, FORMAT, FORMAT}},
        {"RLE24, 10921 wide", OS2, 24, RLE24, 10921, 2, FileKind::Rle24, OK, {DEPTH, DEPTH, OK}},
        {"RLE24, 10922 wide", OS2, 24, RLE24, 10922, 2, FileKind::Rle24, OK, {DEPTH, DEPTH, FORMAT}},
        {"Huffman, 65535 wide", OS2, 1, HUFFMAN, 65535, 2, FileKind::Huffman1, OK, {OK, OK, OK}},
        {"Huffman, 65536 wide", OS2, 1, HUFFMAN, 65536, 2, FileKind::Huffman1, OK, {FORMAT, FORMAT, FORMAT}},
        // Uncompressed rows have no such limit here.
        {"8-bit, 40000 wide", 40, 8, BI_RGB, 40000, 2, FileKind::Bits8, OK, {DEPTH, OK, OK}},
    };
    for (const ClassCase& c : cases) expectClass(c);
}

TEST(FileKind, CompressedKinds)
{
    for (FileKind k : {FileKind::Rle8, FileKind::Rle4, FileKind::Rle24, FileKind::Huffman1}) {
        EXPECT_TRUE(isCompressed(k)) << kindName(k);
    }
    // Kinds with masks count as uncompressed although their header carries a nonzero compression
    // value, as their rows are plain pixels. None is not compressed either, even when it came from
    // an RLE value on the wrong depth.
    for (FileKind k : {FileKind::Bits1, FileKind::Bits8, FileKind::Bits16Masks, FileKind::Bits24Masks, FileKind::Bits64,
                       FileKind::None}) {
        EXPECT_FALSE(isCompressed(k)) << kindName(k);
    }
}

}  // namespace
