// SPDX-License-Identifier: MIT
/* minimal_host.c - the smallest complete host of the bmp module, in C.
 *
 * Loads the module by name, builds a FileRecord in a movable global memory
 * block, an 8-bit image with its header, palette and ImageDescriptor, and a
 * progress callback; fills the image with zeroimage, saves it with
 * WRITEBITMAP, asks GETBITMAPVALID and GETBITMAPINFO about the file, reads
 * it back with READBITMAP and checks that the pixels came back.
 *
 * Usage: minimal_host OUT.bmp [MODULE]   (MODULE: path of the module file;
 * by default BMP_MODULE_NAME, libbmp.so.1 or bmp.dll, through the system's
 * library search, which finds the runtime package's libbmp.so.1).
 *
 * Build (Debian's libbmp-dev has this file in
 * /usr/share/doc/libbmp-dev/examples/):
 *   Linux, i386:
 *     gcc $(pkg-config --cflags bmp) minimal_host.c $(pkg-config --libs bmp)
 *   Linux, amd64 with i386 enabled (libbmp-dev:i386, gcc-multilib,
 *   pkgconf:i386):
 *     gcc $(i686-linux-gnu-pkg-config --cflags bmp) minimal_host.c \
 *         $(i686-linux-gnu-pkg-config --libs bmp)
 *   Windows, the zip's include/ as DIR/include; mingw-w64, and MSVC from
 *   an x86 prompt:
 *     i686-w64-mingw32-gcc -std=c11 -I DIR/include minimal_host.c
 *     cl /std:c11 /I DIR\include minimal_host.c
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bmp.h"

#ifndef _WIN32
#include <dlfcn.h>
#endif

#define WIDTH 64
#define HEIGHT 32
#define ROW_BYTES ((WIDTH * 8 + 31) / 32 * 4) /* rows are padded to 4 bytes */

/* The module's exports, resolved by name. */
static LibMainFn libMain;
static GetBitmapValidFn getBitmapValid;
static GetBitmapInfoFn getBitmapInfo;
static ReadBitmapFn readBitmap;
static WriteBitmapFn writeBitmap;
static ZeroImageFn zeroImage;

static void* findExport(void* module, const char* name)
{
#ifdef _WIN32
    FARPROC p = GetProcAddress((HMODULE)module, name);
    void* address;
    memcpy(&address, &p, sizeof address);
    return address;
#else
    return dlsym(module, name);
#endif
}

#define RESOLVE(var, name)                                          \
    do {                                                            \
        void* p_ = findExport(module, name);                        \
        if (!p_) { fprintf(stderr, "no export %s\n", name); return NULL; } \
        memcpy(&var, &p_, sizeof var);                              \
    } while (0)

static void* loadModule(const char* file)
{
#ifdef _WIN32
    void* module = (void*)LoadLibraryA(file ? file : BMP_MODULE_NAME);
#else
    void* module = dlopen(file ? file : BMP_MODULE_NAME, RTLD_NOW);
#endif
    if (!module) return NULL;
    RESOLVE(libMain, "LibMain");
    RESOLVE(getBitmapValid, "GETBITMAPVALID");
    RESOLVE(getBitmapInfo, "GETBITMAPINFO");
    RESOLVE(readBitmap, "READBITMAP");
    RESOLVE(writeBitmap, "WRITEBITMAP");
    RESOLVE(zeroImage, "zeroimage");
    libMain((HINSTANCE)module);
    return module;
}

/* A FileRecord in its HandleBlock: a 32-bit payload length, then the record:
 * hFile -1 (closed), lastResult 0, 20 bytes of the host's, the path. */
static HGLOBAL newFileRecord(const char* path)
{
    const size_t pathBytes = strlen(path) + 1;
    const int32_t payload = (int32_t)(BMP_FILE_RECORD_PATH_OFFSET + pathBytes);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, (SIZE_T)payload + 4);
    unsigned char* base;
    FileRecord* record;
    if (!block) return NULL;
    base = (unsigned char*)GlobalLock(block);
    if (!base) { GlobalFree(block); return NULL; }
    memcpy(base, &payload, 4);
    record = (FileRecord*)(base + 4);
    record->hFile = HFILE_ERROR;
    record->lastResult = RESULT_OK;
    memcpy(base + 4 + BMP_FILE_RECORD_PATH_OFFSET, path, pathBytes);
    GlobalUnlock(block);
    return block;
}

/* An 8-bit bottom-up image: header, pixels, a grey palette, the descriptor
 * with the whole image as its rectangle. */
typedef struct HostImage {
    BITMAPINFOHEADER header;
    RGBQUAD palette[256];
    uint8_t* pixels;
    ImageDescriptor desc;
} HostImage;

static int newImage(HostImage* image)
{
    int k;
    memset(image, 0, sizeof *image);
    image->header.biSize = 40;
    image->header.biWidth = WIDTH;
    image->header.biHeight = HEIGHT; /* positive: bottom-up */
    image->header.biPlanes = 1;
    image->header.biBitCount = 8;
    image->header.biCompression = BI_RGB;
    for (k = 0; k < 256; ++k) {
        image->palette[k].rgbBlue = image->palette[k].rgbGreen = image->palette[k].rgbRed = (uint8_t)k;
    }
    image->pixels = (uint8_t*)calloc(ROW_BYTES, HEIGHT);
    if (!image->pixels) return 0;
    image->desc.bits = image->pixels;
    image->desc.left = 0;
    image->desc.top = 0;
    image->desc.right = WIDTH - 1;
    image->desc.bottom = HEIGHT - 1;
    image->desc.rowBytes = ROW_BYTES;
    image->desc.palette = (uint8_t*)image->palette;
    image->desc.header = &image->header;
    return 1;
}

/* Called between rows with 0..99; answering -128 would cancel. */
static int32_t BMP_CDECL onProgress(uint32_t context, int32_t percent)
{
    int* reports = (int*)(uintptr_t)context;
    ++*reports;
    (void)percent;
    return 0;
}

static int check(const char* what, int32_t code)
{
    const char* name = bmpResultName(code);
    printf("%-14s %s\n", what, name ? name : "(not a result code)");
    return code == RESULT_OK;
}

int main(int argc, char** argv)
{
    HostImage image, copy;
    HGLOBAL file;
    BitmapInfoRecord info;
    ProgressRecord progress;
    int reports = 0, ok = 1;
    void* module;

    if (argc < 2) { fprintf(stderr, "usage: minimal_host OUT.bmp [MODULE]\n"); return 2; }
    module = loadModule(argc > 2 ? argv[2] : NULL);
    if (!module) { fprintf(stderr, "cannot load the module\n"); return 1; }
    file = newFileRecord(argv[1]);
    if (!file || !newImage(&image) || !newImage(&copy)) { fprintf(stderr, "out of memory\n"); return 1; }

    /* A mid-grey image with a white box at columns 8..23, rows 4..11. */
    ok &= check("zeroimage", zeroImage(0x80, &image.desc));
    image.desc.left = 8; image.desc.top = 4; image.desc.right = 23; image.desc.bottom = 11;
    ok &= check("zeroimage", zeroImage(255, &image.desc));
    image.desc.left = 0; image.desc.top = 0; image.desc.right = WIDTH - 1; image.desc.bottom = HEIGHT - 1;

    progress.callback = onProgress;
    progress.context = (uint32_t)(uintptr_t)&reports;
    progress.compress = 0;
    ok &= check("WRITEBITMAP", writeBitmap(&image.desc, file, &progress));

    printf("%-14s %d\n", "GETBITMAPVALID", (int)getBitmapValid(file));
    ok &= check("GETBITMAPINFO", getBitmapInfo(file, &info));
    printf("%-14s %d x %d, %d bits\n", "", info.width, info.height, info.bitCount);

    ok &= check("READBITMAP", readBitmap(file, &copy.desc, &progress));
    printf("%-14s %d entries\n", "palette", copy.desc.paletteEntries);
    printf("%-14s %d\n", "reports", reports);
    if (memcmp(image.pixels, copy.pixels, (size_t)ROW_BYTES * HEIGHT) != 0) {
        printf("the pixels read back differ from those written\n");
        ok = 0;
    }

    free(image.pixels);
    free(copy.pixels);
    GlobalFree(file);
#ifdef _WIN32
    FreeLibrary((HMODULE)module);
#else
    dlclose(module);
#endif
    printf("%s\n", ok ? "round trip ok" : "round trip failed");
    return ok ? 0 : 1;
}
