// SPDX-License-Identifier: MIT
/* msvc_host.c - a host as MSVC's tools build it: compiled for the MSVC ABI
 * (clang --target=i686-pc-windows-msvc), linked by lld-link against bmp.lib
 * alone, with no C runtime and no Windows header: its entry point is
 * hostStart, and it declares the seven exports itself, as bmp.h does on
 * Windows (cdecl, undecorated, no dllimport: the calls go through the import
 * library's thunks). Calls each export once, and exits with 0, or with bit
 * 7 and bit N-1 set for each failed check N (msvc_link_test.sh names them):
 * an exit code below 128 is Wine's, for a program that did not start. */

typedef struct Header {
    unsigned size;
    int width, height;
    unsigned short planes, bitCount;
    unsigned compression, sizeImage;
    int xPelsPerMeter, yPelsPerMeter;
    unsigned clrUsed, clrImportant;
} Header;

/* bmp.h's ImageDescriptor, 32 bytes. */
typedef struct Descriptor {
    unsigned char* bits;
    unsigned short left, top, right, bottom, rowBytes, unused14;
    unsigned char* palette;
    short paletteEntries;
    unsigned char flags, unused23;
    const Header* header;
    unsigned unused28;
} Descriptor;

typedef struct Info {
    short width, height, bitCount;
} Info;

int __cdecl LibMain(void* instance);
int __cdecl GETBITMAPVALID(void* file);
int __cdecl GETBITMAPINFO(void* file, Info* info);
int __cdecl READBITMAP(void* file, Descriptor* image, void* progress);
int __cdecl GETWRITERCAPABILITY(unsigned kind, unsigned unused);
int __cdecl WRITEBITMAP(Descriptor* image, void* file, void* progress);
short __cdecl zeroimage(unsigned value, Descriptor* image);

enum { ERR_OPEN_FAILED = -504 };

static unsigned char pixels[2 * 4];
static unsigned char palette[256 * 4];

int __cdecl hostStart(void);
int __cdecl hostStart(void)
{
    Header header;
    Descriptor image;
    Info info;
    int failed = 0;
    int filled = 1;
    int k;

    header.size = 40;
    header.width = 4;
    header.height = 2;
    header.planes = 1;
    header.bitCount = 8;
    header.compression = 0;
    header.sizeImage = 0;
    header.xPelsPerMeter = 0;
    header.yPelsPerMeter = 0;
    header.clrUsed = 0;
    header.clrImportant = 0;
    image.bits = pixels;
    image.left = 0;
    image.top = 0;
    image.right = 3;
    image.bottom = 1;
    image.rowBytes = 4;
    image.unused14 = 0;
    image.palette = palette;
    image.paletteEntries = 0;
    image.flags = 0;
    image.unused23 = 0;
    image.header = &header;
    image.unused28 = 0;
    info.width = info.height = info.bitCount = 7;

    /* 1 */ if (LibMain(0) != 1) failed |= 1 << 0;
    /* 2 */ if (GETWRITERCAPABILITY(1, 0) != 1 || GETWRITERCAPABILITY(4, 0) != 0) failed |= 1 << 1;
    /* 3 */ if (zeroimage(0x5a, &image) != 0) failed |= 1 << 2;
    for (k = 0; k < 8; ++k) filled &= pixels[k] == 0x5a;
    /* 4 */ if (!filled) failed |= 1 << 3;
    /* 5: a null record cannot be locked: every file export answers as for a
     * file that cannot be opened, and GETBITMAPINFO writes zeros. */
    if (GETBITMAPVALID(0) != ERR_OPEN_FAILED) failed |= 1 << 4;
    /* 6 */ if (GETBITMAPINFO(0, &info) != ERR_OPEN_FAILED || info.width || info.height || info.bitCount) {
        failed |= 1 << 5;
    }
    /* 7 */ if (READBITMAP(0, &image, 0) != ERR_OPEN_FAILED || WRITEBITMAP(&image, 0, 0) != ERR_OPEN_FAILED) {
        failed |= 1 << 6;
    }
    return failed ? 0x80 | failed : 0;
}
