// SPDX-License-Identifier: MIT
// file_kind.cpp - the one place that reads a file's kind from its header's
// depth, compression and size. In a 64-byte OS/2 2.x header, compressions 3
// and 4 are Huffman 1D and RLE24; in any other header 3 is bit fields, and 4
// (JPEG) and 5 (PNG) are not read. A 24-bit file with bit fields reads as an
// uncompressed one once its masks prove to be the standard ones; 64-bit
// files are read uncompressed only.
#include "reader/file_kind.h"

#include "decode/huffman_1d.h"
#include "format/bmp_file_layout.h"

namespace {

// The kind of an uncompressed file of this depth (None: no kind has it).
FileKind uncompressedKind(uint16_t depth)
{
    switch (depth) {
    case 1: return FileKind::Bits1;
    case 2: return FileKind::Bits2;
    case 4: return FileKind::Bits4;
    case 8: return FileKind::Bits8;
    case 16: return FileKind::Bits16;
    case 24: return FileKind::Bits24;
    case 32: return FileKind::Bits32;
    case 64: return FileKind::Bits64;
    default: return FileKind::None;  // 0 (JPEG, PNG), 12, ...
    }
}

// The kind of a file with channel masks: bit fields at 16, 24 and 32 bits,
// alpha bit fields at 16 and 32.
FileKind maskedKind(uint16_t depth, bool alpha)
{
    if (depth == 16) return FileKind::Bits16Masks;
    if (depth == 32) return FileKind::Bits32Masks;
    return depth == 24 && !alpha ? FileKind::Bits24Masks : FileKind::None;
}

FileKind kindOf(uint16_t depth, uint32_t compression, uint32_t headerSize)
{
    const bool os2 = headerSize == bmpfile::OS2_INFO_HEADER_BYTES;
    if (os2 && compression == bmpfile::COMPRESSION_OS2_HUFFMAN_1D) {
        return depth == 1 ? FileKind::Huffman1 : FileKind::None;
    }
    if (os2 && compression == bmpfile::COMPRESSION_OS2_RLE24) {
        return depth == 24 ? FileKind::Rle24 : FileKind::None;
    }
    switch (compression) {
    case BI_RGB: return uncompressedKind(depth);
    case BI_RLE8: return depth == 8 ? FileKind::Rle8 : FileKind::None;
    case BI_RLE4: return depth == 4 ? FileKind::Rle4 : FileKind::None;
    case bmpfile::COMPRESSION_BITFIELDS: return maskedKind(depth, false);
    case bmpfile::COMPRESSION_ALPHABITFIELDS: return maskedKind(depth, true);
    default: return FileKind::None;
    }
}

CompressionFit compressionFit(FileKind kind, uint16_t depth, uint32_t compression)
{
    if (kind != FileKind::None) return CompressionFit::Fits;
    if (compression == BI_RLE8) return depth == 4 ? CompressionFit::Rle8On4Bits : CompressionFit::RleOnOtherDepth;
    if (compression == BI_RLE4) return depth == 8 ? CompressionFit::Rle4On8Bits : CompressionFit::RleOnOtherDepth;
    return CompressionFit::NotRead;
}

uint8_t hostDepthsFor(uint16_t depth)
{
    switch (depth) {
    case 1: return HOST_TAKES_1 | HOST_TAKES_8 | HOST_TAKES_24;
    case 2:
    case 4:
    case 8: return HOST_TAKES_8 | HOST_TAKES_24;
    case 16:
    case 24:
    case 32:
    case 64: return HOST_TAKES_24;
    default: return 0;
    }
}

// Compressed rows: bottom-up, and no wider than the decoders take (the RLE
// decoders' signed 16-bit width; Huffman's widest row).
ShapeFit compressedShape(FileKind kind, const BITMAPINFOHEADER& header)
{
    if (header.biHeight < 0) return ShapeFit::TopDownCompressed;
    if (kind == FileKind::Huffman1) {
        return uint32_t(header.biWidth) > HUFFMAN_WIDTH_LIMIT ? ShapeFit::RowsTooWide : ShapeFit::Fits;
    }
    const uint64_t rowBytes = fileRowBytes(&header);
    const uint64_t capacity = kind == FileKind::Rle4 ? 2 * rowBytes : rowBytes;
    return capacity > RLE_CAPACITY_LIMIT ? ShapeFit::RowsTooWide : ShapeFit::Fits;
}

ShapeFit shapeFit(FileKind kind, const BITMAPINFOHEADER& header)
{
    if (header.biWidth < 0 || header.biHeight == INT32_MIN) return ShapeFit::NoSize;
    if (kind == FileKind::None || !isCompressed(kind)) return ShapeFit::Fits;
    return compressedShape(kind, header);
}

uint8_t hostTakesBit(uint16_t hostBits)
{
    if (hostBits == 1) return HOST_TAKES_1;
    if (hostBits == 8) return HOST_TAKES_8;
    return hostBits == 24 ? HOST_TAKES_24 : uint8_t(0);
}

}  // namespace

FileClass classifyFile(const BITMAPINFOHEADER& header)
{
    const uint16_t depth = header.biBitCount;
    FileClass file;
    file.kind = kindOf(depth, header.biCompression, header.biSize);
    file.compression = compressionFit(file.kind, depth, header.biCompression);
    file.shape = shapeFit(file.kind, header);
    file.hostDepths = hostDepthsFor(depth);
    return file;
}

int16_t infoCodeOf(const FileClass& file)
{
    switch (file.compression) {
    case CompressionFit::Rle8On4Bits: return ERR_RLE_DEPTH_4;
    case CompressionFit::Rle4On8Bits: return ERR_BAD_FORMAT;
    case CompressionFit::RleOnOtherDepth: return ERR_RLE_DEPTH_OTHER;
    case CompressionFit::Fits:
    case CompressionFit::NotRead: return RESULT_OK;
    }
    return RESULT_OK;
}

int16_t readCodeFor(const FileClass& file, uint16_t hostBits)
{
    if (file.shape == ShapeFit::NoSize) return ERR_BAD_FORMAT;
    if ((file.hostDepths & hostTakesBit(hostBits)) == 0) return ERR_BAD_DEPTH;
    if (file.compression != CompressionFit::Fits) return ERR_BAD_COMPRESSION;
    switch (file.shape) {
    case ShapeFit::TopDownCompressed: return ERR_BAD_COMPRESSION;
    case ShapeFit::RowsTooWide: return ERR_BAD_FORMAT;
    case ShapeFit::NoSize:
    case ShapeFit::Fits: return RESULT_OK;
    }
    return RESULT_OK;
}

bool isCompressed(FileKind kind)
{
    switch (kind) {
    case FileKind::Rle8:
    case FileKind::Rle4:
    case FileKind::Rle24:
    case FileKind::Huffman1: return true;
    case FileKind::Bits1:
    case FileKind::Bits2:
    case FileKind::Bits4:
    case FileKind::Bits8:
    case FileKind::Bits16:
    case FileKind::Bits16Masks:
    case FileKind::Bits24:
    case FileKind::Bits24Masks:
    case FileKind::Bits32:
    case FileKind::Bits32Masks:
    case FileKind::Bits64:
    case FileKind::None: return false;
    }
    return false;
}

uint64_t fileRowBytes(const BITMAPINFOHEADER* fileHeader)
{
    if (fileHeader->biWidth < 0) return 0;
    const uint64_t bits = uint64_t(uint32_t(fileHeader->biWidth)) * fileHeader->biBitCount;
    return ((bits + 31) / 32) * 4;
}
