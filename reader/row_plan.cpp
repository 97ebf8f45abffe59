// SPDX-License-Identifier: MIT
// row_plan.cpp - planRows: the row kind's table entry, looked up once, and
// the four small plans made from it and from what the read is. Here, and
// only here, a read's decode and store are picked: the kind's plain ones, or
// their SSE2 twins where the processor has SSE2 (the 16-bit store's only for
// the common layouts, which its twin converts). The features are asked here,
// once, and only for a read that has a twin to pick.
#include "reader/row_plan.h"

#include <cassert>

#include "common/narrowing.h"
#include "decode/huffman_1d.h"
#include "reader/read_area.h"

namespace {

// How much of a row must be ready in the read area, how far ahead the loop
// keeps bytes ready and how far a refill fills the area (the area's rule at
// ReadArea), and whether rows go straight into the host.
AreaPlan planArea(const RowKindEntry& e, const ImageDescriptor& image, const RowSource& source)
{
    AreaPlan a{};
    const uint64_t rowBytes = fileRowBytes(source.header);
    a.fileRowBytes = rowBytes;
    a.streamed = !e.compressed && rowBytes > READ_AREA_BYTES;
    uint64_t rowNeed = rowBytes;
    if (a.streamed) rowNeed = (uint64_t(source.copy.width) * e.pixelBits + 7) / 8;
    const uint64_t lookAhead = e.compressed ? 2 * rowBytes : (rowNeed > 0 ? rowNeed - 1 : 0);
    // An uncompressed row within the area, or the kept part of a streamed
    // one (at most the widest rectangle's row, 4 bytes a pixel for 32-bit
    // files: 16192 bytes), fits the area; lookAhead is at most two rows of a
    // compressed file (below 65536 bytes) or one area.
    assert(e.compressed || rowNeed <= READ_AREA_BYTES);
    assert(lookAhead < READ_AREA_BYTES);
    a.rowNeed = e.compressed ? 0 : uint32_t(rowNeed);
    a.lookAhead = uint32_t(lookAhead);
    a.fill = READ_AREA_BYTES;
    if (!e.compressed && !a.streamed && rowBytes > 0) a.fill = uint32_t(READ_AREA_BYTES / rowBytes * rowBytes);
    a.inPlace = !e.compressed && !a.streamed && hostRowsAreFileRows(image, *source.header, e.kind, source.copy);
    a.dataHeld = source.dataHeld;
    return a;
}

// Compressed rows: a decoded RLE row holds its padded row's whole pixels
// (RLE8's bytes, RLE4's nibbles, RLE24's triplets), a Huffman row codes
// exactly the file's width; the decode area holds one decoded row and the
// margin the decoders' runs reach into behind it (what they leave there,
// and at and past the pixels a row reached, is cleared before the row is
// stored). The row's stored pixels (copy width, never more than the file's
// width) fit it. Uncompressed rows have no decoder and no decode area.
DecodePlan planDecode(const RowKindEntry& e, const RowSource& source, CpuFeatures cpu)
{
    DecodePlan d{};
    if (!e.compressed) return d;
    d.decoder = cpu.sse2 && e.decodeSse2 != nullptr ? e.decodeSse2 : e.decodePlain;
    const uint32_t width = uint32_t(source.header->biWidth);
    const uint64_t rowBytes = fileRowBytes(source.header);
    uint64_t pixels = width;
    if (source.kind == FileKind::Huffman1) {
        assert(width <= HUFFMAN_WIDTH_LIMIT);
    } else {
        pixels = rowBytes * 8 / source.header->biBitCount;
        assert(pixels <= RLE_CAPACITY_LIMIT && rowBytes <= RLE_CAPACITY_LIMIT);
    }
    // At most 65535 pixels; the width at most the capacity.
    d.capacity = uint16_t(pixels);
    d.fileWidth = uint16_t(width);
    d.decodeBytes = uint32_t((pixels * e.pixelBits + 7) / 8) + e.margin;
    d.pixelBytes = uint8_t(e.pixelBits / 8);
    assert(source.copy.width <= pixels);
    return d;
}

// What the row kind's store needs: the pixels' bits, the rectangle's
// column, the tables, and the 16-bit masks' layout.
StoreSetup planSetup(const RowKindEntry& e, const ImageDescriptor& image, const RowSource& source)
{
    StoreSetup setup{};
    setup.pixelBits = e.pixelBits;
    setup.column = image.left;
    if (source.tables != nullptr) {
        setup.colours = source.tables->colours;
        setup.scales = source.tables->scales;
    }
    assert(e.tables != RowTables::Colours || setup.colours != nullptr);
    assert(e.tables != RowTables::Scales || setup.scales != nullptr);
    const bool scales16 = e.tables == RowTables::Scales && e.pixelBits == 16;
    setup.layout = scales16 ? common16Of(*setup.scales) : Common16::None;
    return setup;
}

// Whether the kind's SSE2 store twin can store its rows: the 16-bit one
// converts only the common layouts.
bool storeTwinFits(const RowKindEntry& e, const StoreSetup& setup)
{
    return e.storeSse2 != nullptr && (e.kind != RowKind::Bits16 || setup.layout != Common16::None);
}

// The processor's features, asked only when the read has a twin to pick.
CpuFeatures planFeatures(const RowKindEntry& e, const StoreSetup& setup, const RowSource& source)
{
    const bool twins = e.decodeSse2 != nullptr || storeTwinFits(e, setup);
    return twins ? source.features() : CpuFeatures{};
}

// Rows the loop goes through. A bottom-up file: all of its H rows (the low
// 16 bits of biHeight), the last copy height of them stored, from host row
// bottom upward. A top-down file lands its picture where the same picture
// stored bottom-up would: that file's H rows leave out the picture's top
// |biHeight| - H rows (none below 65536 rows), so these are passed over
// first, then the copy height's rows are stored from host row
// bottom - height + 1 downward, and the read stops.
OrderPlan planOrder(const ImageDescriptor& image, const RowSource& source)
{
    OrderPlan o{};
    const int32_t height = source.header->biHeight;
    const bool topDown = height < 0;
    o.rowsToStore = source.copy.height;
    if (!topDown) {
        o.rowsToPass = uint32_t(low16(height)) - o.rowsToStore;
    } else if (o.rowsToStore > 0) {
        const uint32_t magnitude = uint32_t(-height);
        // Rows of 0 bytes (a width of 0) take no data, so passing over them
        // changes nothing; there may be 2^31 of them, each a turn of the loop.
        o.rowsToPass = fileRowBytes(source.header) == 0 ? 0 : magnitude - uint16_t(magnitude);
    }
    if (o.rowsToStore > 0) {
        const uint32_t firstRow = topDown ? uint32_t(image.bottom - o.rowsToStore + 1) : image.bottom;
        o.firstDest = hostPixelAddress(image, firstRow, image.left);
        o.destStep = topDown ? -hostRowStepUp(image) : hostRowStepUp(image);
    }
    return o;
}

}  // namespace

RowPlan planRows(const ImageDescriptor& image, const RowSource& source)
{
    assert(source.header->biWidth >= 0 && source.header->biHeight != INT32_MIN);
    const RowKindEntry& entry = rowKindEntry(source.rowKind);
    assert(entry.hostBits == image.header->biBitCount);
    assert(!(entry.compressed && source.header->biHeight < 0));
    const StoreSetup setup = planSetup(entry, image, source);
    const CpuFeatures cpu = planFeatures(entry, setup, source);
    const RowStore store = cpu.sse2 && storeTwinFits(entry, setup) ? entry.storeSse2 : entry.storePlain;
    return RowPlan{planArea(entry, image, source), planDecode(entry, source, cpu),
                   StorePlan{store, setup, source.copy.width}, planOrder(image, source)};
}

bool hostRowsAreFileRows(const ImageDescriptor& image, const BITMAPINFOHEADER& fileHeader, RowKind kind, CopySize copy)
{
    const RowKindEntry& e = rowKindEntry(kind);
    if (e.compressed || e.pixelBits != e.hostBits) return false;
    const uint64_t rowBytes = fileRowBytes(&fileHeader);
    const uint64_t pixelBits = uint64_t(copy.width) * e.pixelBits;
    // The rows rise in memory in the file's order when file and host are
    // both bottom-up or both top-down.
    const bool sameOrder = (fileHeader.biHeight > 0) == (image.header->biHeight > 0);
    return copy.width > 0 && copy.height > 0 && image.left == 0 && uint32_t(fileHeader.biWidth) == copy.width &&
           pixelBits % 32 == 0 && rowBytes == pixelBits / 8 && rowBytes <= READ_AREA_BYTES &&
           image.rowBytes == rowBytes && sameOrder;
}
