// bmpsamples.cpp - writes the demo's sample BMP files into a folder, built
// byte by byte with the project's own fixture writer: every depth the module
// reads, RLE8 and RLE4, a core-header file, a top-down file and one
// malformed file (a header cut short). No sample is kept in the source tree.
// Usage: bmpsamples FOLDER. Exit status 0 when every file was written.
#include <cstdio>
#include <string>

#include "support/bmp_fixture.h"

namespace {

// Small enough to probe at a glance, odd so rows end inside a byte and a pad.
constexpr int32_t SAMPLE_WIDTH = 97;
constexpr int32_t SAMPLE_HEIGHT = 61;
// The malformed sample keeps its file header and 16 bytes of its 40-byte
// bitmap header: the signature is right, the header is not all there.
constexpr size_t MALFORMED_LENGTH = bmpfile::FILE_HEADER_BYTES + 16;

bool save(const std::string& folder, const char* name, const fixture::Bytes& bytes)
{
    const std::string path = folder + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "bmpsamples: cannot create %s\n", path.c_str());
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !ok) {
        std::fprintf(stderr, "bmpsamples: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s (%zu bytes)\n", path.c_str(), bytes.size());
    return true;
}

fixture::Bytes rleFile(uint16_t bitCount)
{
    return fixture::rleBmp(fixture::realisticPicture(SAMPLE_WIDTH, SAMPLE_HEIGHT, bitCount, 3), bitCount, true);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bmpsamples FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    using fixture::realisticPicture;
    using fixture::simpleBmp;
    const int32_t w = SAMPLE_WIDTH, h = SAMPLE_HEIGHT;

    fixture::Bytes malformed = simpleBmp(realisticPicture(w, h, 8, 9), 8);
    malformed.resize(MALFORMED_LENGTH);

    bool ok = true;
    ok &= save(folder, "1bit.bmp", simpleBmp(realisticPicture(w, h, 1, 1), 1));
    ok &= save(folder, "4bit.bmp", simpleBmp(realisticPicture(w, h, 4, 2), 4));
    ok &= save(folder, "8bit.bmp", simpleBmp(realisticPicture(w, h, 8, 3), 8));
    ok &= save(folder, "24bit.bmp", simpleBmp(realisticPicture(w, h, 24, 4), 24));
    ok &= save(folder, "rle8.bmp", rleFile(8));
    ok &= save(folder, "rle4.bmp", rleFile(4));
    ok &= save(folder, "core-header-8bit.bmp", simpleBmp(realisticPicture(w, h, 8, 5), 8, true));
    ok &= save(folder, "top-down-24bit.bmp", simpleBmp(realisticPicture(w, h, 24, 6), 24, false, true));
    ok &= save(folder, "malformed-short-header.bmp", malformed);
    return ok ? 0 : 1;
}
