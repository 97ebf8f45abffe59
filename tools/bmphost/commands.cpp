// SPDX-License-Identifier: MIT
// commands.cpp - probe, copy and blank, each driven only through the
// module's exports: the host builds its FileRecord blocks, images, palettes
// and progress records, calls the exports one at a time and reports what
// they answer. bmphost converts no pixel itself; a code the module returns
// is shown with its name and its meaning and ends the command with a
// non-zero exit status. A copy or blank that fails or is cancelled says
// last what is at OUT: the module writes the new file beside OUT and moves
// it into OUT's place only once it is whole, so OUT is then as it was before
// the command, or absent if it was. Only regular files reach the module: a
// folder, a FIFO or a device is refused at once, and after the module's
// ERR_OPEN_FAILED the host looks at the file itself and says what it finds.
#include "commands.h"

#include <algorithm>
#include <cstdio>
#include "file_checks.h"
#include "host_records.h"
#include "messages.h"

namespace {

// Drives the module through three commands that share a handful of small helpers. copyCommand and
// blankCommand each fill a HostImage, by readBitmap or by zeroImage, and pass it to writeImage,
// while probeCommand builds no image and only asks questions about files. Each command checks the
// exports it needs before it creates a record, because a missing export is a null pointer. Helpers
// print complaints to standard error and hand back an exit status, which the command returns; the
// result lines go to standard output. HostFile and HostImage free their memory in their
// destructors, so the early returns need no cleanup.
void complain(const std::string& subject, const std::string& text)
{
    std::fprintf(stderr, "bmphost: %s: %s\n", subject.c_str(), text.c_str());
}

// The function pointer arrives cast to a plain pointer, used only for the null test. Callers chain
// these tests with ||, so only the first missing export is named.
bool haveExport(const void* fn, const char* name)
{
    if (fn) return true;
    std::fprintf(stderr, "bmphost: the module does not export %s\n", name);
    return false;
}

// The host's answer to a failed read or write: the code in words, and the
// exit status that goes with it.
int reportFailure(const char* what, const std::string& subject, int32_t code)
{
    complain(subject, std::string(what) + " " + (code == ERR_CANCELLED ? "cancelled" : "failed") +
                          ": " + codeMessage(code));
    // A cancel keeps its own status, 130, so a script can tell Ctrl-C from an error, which gives
    // 1.
    return code == ERR_CANCELLED ? EXIT_CANCELLED : EXIT_FAILED;
}

uint16_t smaller(uint16_t a, uint16_t b) { return a < b ? a : b; }
uint16_t larger(uint16_t a, uint16_t b) { return a < b ? b : a; }

// What the host finds by itself after the module's ERR_OPEN_FAILED.
void tellWhyNotOpened(const std::string& path)
{
    const std::string why = whyNotOpened(path);
    if (!why.empty()) complain(path, why);
}

void tellWhyNotSaved(const std::string& path)
{
    const std::string why = whyNotSaved(path);
    if (!why.empty()) complain(path, why);
}

// A path to read that holds something other than a regular file is refused
// before the module opens it (a FIFO would hold the open until a writer
// came); nothing at the path is left to the module to report.
bool refusedToRead(const std::string& path)
{
    const PathKind kind = pathKind(path);
    if (kind == PathKind::Nothing || kind == PathKind::RegularFile) return false;
    complain(path, std::string("not opened: it is ") + kindWords(kind) + ", and bmphost reads regular files only");
    return true;
}

bool refusedToWrite(const std::string& path)
{
    const PathKind kind = pathKind(path);
    if (kind == PathKind::Nothing || kind == PathKind::RegularFile) return false;
    complain(path, std::string("not written: it is ") + kindWords(kind) + ", and bmphost replaces regular files only");
    return true;
}

// WRITEBITMAP of the image's current rectangle to `out`.
int writeImage(const HostModule& module, ProgressMode progress, HostImage& image,
               const std::string& out)
{
    HostFile file(out);
    if (!file.ok()) {
        complain(out, "no global memory for the file record");
        return EXIT_FAILED;
    }
    ProgressBar bar("write", progress);
    ProgressRecord record = bar.record();
    const int32_t code = module.writeBitmap(&image.desc, file.handle(), &record);
    bar.finish(code);
    if (code != RESULT_OK) {
        const int status = reportFailure("write", out, code);
        if (code == ERR_OPEN_FAILED) tellWhyNotSaved(out);
        return status;
    }
    return EXIT_DONE;
}

// Whether a file (or anything else) is at the path.
bool somethingAt(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The last word of a copy or blank that was not done.
void tellWhatIsAt(const std::string& out, bool wasThere)
{
    complain(out, wasThere ? "the file there was left as it was" : "no file was made");
}

// The image depths READBITMAP reads a file of this bit count into, the
// smallest first; none for a bit count it does not read.
std::vector<uint16_t> depthsFor(int16_t bitCount)
{
    switch (bitCount) {
    case 1: return {1, 8, 24};  // Huffman 1D too
    case 2:
    case 4:
    case 8: return {8, 24};
    case 16:
    case 24:  // RLE24 too
    case 32:
    case 64: return {24};
    default: return {};
    }
}

// The host depth whose images hold a file of this bit count; others the
// module refuses, and the read says so.
uint16_t ownDepthFor(int16_t bitCount)
{
    const std::vector<uint16_t> depths = depthsFor(bitCount);
    return depths.empty() ? uint16_t(bitCount) : depths.front();
}

// "1, 8 or 24"
std::string alternatives(const std::vector<uint16_t>& depths)
{
    std::string text;
    for (size_t k = 0; k < depths.size(); ++k) {
        if (k > 0) text += k + 1 == depths.size() ? " or " : ", ";
        text += std::to_string(depths[k]);
    }
    return text;
}

// After a read's ERR_BAD_DEPTH: the --depth that would do.
void tellDepthsThatWork(const std::string& in, int16_t bitCount, uint16_t depth)
{
    const std::vector<uint16_t> depths = depthsFor(bitCount);
    const std::string file = "a file of " + std::to_string(bitCount) + " bits";
    if (depths.empty()) {
        complain(in, "no --depth reads " + file + ": the module reads files of 1, 2, 4, 8, 16, 24, 32 and 64 bits");
        return;
    }
    if (std::find(depths.begin(), depths.end(), depth) != depths.end()) return;
    complain(in, file + " reads with --depth " + alternatives(depths) + ", or with no --depth");
}

}  // namespace

int probeCommand(const HostModule& module, const std::vector<std::string>& files)
{
    if (!haveExport(reinterpret_cast<const void*>(module.getBitmapValid), "GETBITMAPVALID") ||
        !haveExport(reinterpret_cast<const void*>(module.getBitmapInfo), "GETBITMAPINFO"))
        return EXIT_FAILED;
    int status = EXIT_DONE;
    for (const std::string& path : files) {
        // Ctrl-C between two files ends the probe there.
        if (cancelRequested()) {
            std::fprintf(stderr, "bmphost: probe cancelled\n");
            return EXIT_CANCELLED;
        }
        const PathKind kind = pathKind(path);
        if (kind != PathKind::Nothing && kind != PathKind::RegularFile) {
            std::printf("%s: not opened, %s\n", path.c_str(), kindWords(kind));
            std::fflush(stdout);
            refusedToRead(path);
            status = EXIT_FAILED;
            continue;
        }
        HostFile file(path);
        if (!file.ok()) {
            complain(path, "no global memory for the file record");
            status = EXIT_FAILED;
            continue;
        }
        const int32_t valid = module.getBitmapValid(file.handle());
        BitmapInfoRecord info{};
        const int32_t code = module.getBitmapInfo(file.handle(), &info);
        // "valid" only when both exports take the file; "refused" when its
        // first bytes pass and GETBITMAPINFO refuses it.
        const std::string verdict = valid == 0 && code == RESULT_OK ? "valid"
                                    : valid == 0                    ? "refused"
                                    : valid == BMP_NOT_A_BITMAP     ? "not a BMP"
                                                                    : codeName(valid);
        std::printf("%s: %s, width %d, height %d, bits %d, %s\n", path.c_str(), verdict.c_str(),
                    int(info.width), int(info.height), int(info.bitCount), codeName(code).c_str());
        std::fflush(stdout);   // the line first, then what stderr says about it
        if (valid == BMP_NOT_A_BITMAP && code == RESULT_OK)
            complain(path, "GETBITMAPVALID does not take it: its first bytes are not \"BM\" "
                           "followed by zero reserved bytes");
        else if (valid != 0 && valid != BMP_NOT_A_BITMAP && valid != code)
            complain(path, codeMessage(valid));
        if (code != RESULT_OK) complain(path, codeMessage(code));
        if (valid == ERR_OPEN_FAILED || code == ERR_OPEN_FAILED) tellWhyNotOpened(path);
        if (valid != 0 || code != RESULT_OK) status = EXIT_FAILED;
    }
    return status;
}

namespace {

int copyImage(const HostModule& module, ProgressMode progress, const std::string& in, const std::string& out,
              const Rect* rect, uint16_t askedDepth)
{
    if (!haveExport(reinterpret_cast<const void*>(module.getBitmapInfo), "GETBITMAPINFO") ||
        !haveExport(reinterpret_cast<const void*>(module.readBitmap), "READBITMAP") ||
        !haveExport(reinterpret_cast<const void*>(module.writeBitmap), "WRITEBITMAP"))
        return EXIT_FAILED;
    if (refusedToRead(in)) return EXIT_FAILED;

    HostFile source(in);
    if (!source.ok()) {
        complain(in, "no global memory for the file record");
        return EXIT_FAILED;
    }
    BitmapInfoRecord info{};
    const int32_t infoCode = module.getBitmapInfo(source.handle(), &info);
    if (infoCode != RESULT_OK) {
        complain(in, codeMessage(infoCode));
        if (infoCode == ERR_OPEN_FAILED) tellWhyNotOpened(in);
        return EXIT_FAILED;
    }
    if (info.width <= 0 || info.height == 0) {
        complain(in, "the file reports " + std::to_string(info.width) + " x " +
                         std::to_string(info.height) + " pixels: there is no image to read into");
        return EXIT_FAILED;
    }

    const uint16_t depth = askedDepth != 0 ? askedDepth : ownDepthFor(info.bitCount);
    uint32_t width = uint32_t(info.width);
    const uint32_t rows = info.height < 0 ? uint32_t(-int32_t(info.height)) : uint32_t(info.height);
    if (width > widthLimitFor(depth)) {
        width = widthLimitFor(depth);
        complain(in, "note: " + std::to_string(info.width) + " pixels wide; the module reads at most " +
                         std::to_string(width) + " columns into an image, so the copy keeps the first " +
                         std::to_string(width));
    }
    HostImage image;
    std::string why;
    if (!image.create(width, rows, depth, why)) {
        complain(in, why);
        return EXIT_FAILED;
    }

    {
        ProgressBar bar("read", progress);
        ProgressRecord record = bar.record();
        const int32_t code = module.readBitmap(source.handle(), &image.desc, &record);
        bar.finish(code);
        if (code != RESULT_OK) {
            const int status = reportFailure("read", in, code);
            if (code == ERR_OPEN_FAILED) tellWhyNotOpened(in);
            if (code == ERR_BAD_DEPTH) tellDepthsThatWork(in, info.bitCount, depth);
            return status;
        }
    }
    if (image.desc.paletteEntries < 0)
        complain(in, "the palette could not be read: " + codeMessage(image.desc.paletteEntries));

    if (rect) image.setRect(rect->left, rect->top, rect->right, rect->bottom);
    else image.setRect(0, 0, uint16_t(width - 1), uint16_t(rows - 1));
    const Rect asked{image.desc.left, image.desc.top, image.desc.right, image.desc.bottom};
    const int status = writeImage(module, progress, image, out);
    if (status != EXIT_DONE) return status;

    const uint16_t l = smaller(asked.left, asked.right), r = larger(asked.left, asked.right);
    const uint16_t t = smaller(asked.top, asked.bottom), b = larger(asked.top, asked.bottom);
    std::printf("copied %s (%u x %u, %d bits) to %s: rectangle %u,%u,%u,%u, %u x %u pixels at %u bits\n",
                in.c_str(), unsigned(width), unsigned(rows), int(info.bitCount), out.c_str(),
                unsigned(l), unsigned(t), unsigned(r), unsigned(b), unsigned(r - l + 1),
                unsigned(b - t + 1), unsigned(depth));
    std::fflush(stdout);
    return EXIT_DONE;
}

// What zeroimage fills with: the value's low 16 bits, and of them only the
// lowest in a 1-bit image. (Which values it refuses it judges itself.)
uint32_t valueUsed(uint32_t value, uint16_t depth)
{
    const uint32_t low = value & 0xFFFFu;
    return depth == 1 ? low & 1u : low;
}

int blankImage(const HostModule& module, ProgressMode progress, const std::string& out, uint32_t width, uint32_t height,
               uint16_t depth, uint32_t value, const std::string& valueText)
{
    if (!haveExport(reinterpret_cast<const void*>(module.zeroImage), "zeroimage") ||
        !haveExport(reinterpret_cast<const void*>(module.writeBitmap), "WRITEBITMAP"))
        return EXIT_FAILED;
    HostImage image;
    std::string why;
    if (!image.create(width, height, depth, why)) {
        complain(out, why);
        return EXIT_FAILED;
    }
    image.setGreyPalette();
    // zeroimage reads only the value's low 16 bits and judges it itself.
    const int16_t fill = module.zeroImage(value, &image.desc);
    if (fill != RESULT_OK) {
        complain(out, "fill failed: " + codeMessage(fill));
        if (fill == ERR_BAD_DEPTH) complain(out, "blank makes images of --depth 1, 8 or 24");
        return EXIT_FAILED;
    }
    const int status = writeImage(module, progress, image, out);
    if (status != EXIT_DONE) return status;
    const uint32_t used = valueUsed(value, depth);
    std::string from;
    if (used != value) from = (depth == 1 ? ", the lowest bit of " : ", the low 16 bits of ") + valueText;
    std::printf("wrote %s: %u x %u pixels at %u bits, filled with %u%s\n", out.c_str(), unsigned(width),
                unsigned(height), unsigned(depth), unsigned(used), from.c_str());
    std::fflush(stdout);
    return EXIT_DONE;
}

}  // namespace

int copyCommand(const HostModule& module, ProgressMode progress, const std::string& in,
                const std::string& out, const Rect* rect, uint16_t askedDepth)
{
    if (refusedToWrite(out)) return EXIT_FAILED;
    const bool outWasThere = somethingAt(out);
    const int status = copyImage(module, progress, in, out, rect, askedDepth);
    if (status != EXIT_DONE) tellWhatIsAt(out, outWasThere);
    return status;
}

int blankCommand(const HostModule& module, ProgressMode progress, const std::string& out, uint32_t width,
                 uint32_t height, uint16_t depth, uint32_t value, const std::string& valueText)
{
    if (refusedToWrite(out)) return EXIT_FAILED;
    const bool outWasThere = somethingAt(out);
    const int status = blankImage(module, progress, out, width, height, depth, value, valueText);
    if (status != EXIT_DONE) tellWhatIsAt(out, outWasThere);
    return status;
}
