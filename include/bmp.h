// SPDX-License-Identifier: MIT
/* bmp.h - the public interface of the bmp image filter module.
 *
 * A host loads the module (BMP_MODULE_NAME: bmp.dll, or libbmp.so.1 beside
 * libbmpplatform.so.1 on Linux) and calls its seven exports to recognise,
 * inspect, read and write BMP files. The host owns every record declared
 * here; the module only reads and writes them during a call, and keeps
 * nothing between calls. Calls on different threads may run at once, each
 * on its own records; two calls on one record at once are the host's error.
 * Every layout below is fixed: the module is 32-bit and each record is
 * checked byte by byte at compile time.
 * Written for C11 or later and C++11 or later: the layout checks are
 * _Static_assert and static_assert. docs/host-protocol.md tells the whole
 * protocol.
 *
 * On Windows this header brings in <windows.h>. On Linux it brings in the
 * stand-in's bmpplatform.h, which typedefs the Windows type names (BOOL,
 * DWORD, HGLOBAL, ...), and names the BMP structures below as Windows does
 * (BITMAPINFOHEADER, RGBQUAD, ...). A Linux host whose other headers declare
 * some of those names (X11's <X11/Xmd.h> typedefs BOOL) defines
 * BMP_NO_WINDOWS_TYPES before it includes either header: no Windows type name
 * is declared then, and the declarations, the same as ever, read in plain C
 * types (void* for HGLOBAL and HINSTANCE, struct tagBITMAPINFOHEADER for
 * BITMAPINFOHEADER). The constants (BI_RGB, GMEM_MOVEABLE, ...) stay.
 */
#ifndef BMP_H
#define BMP_H

#include <stddef.h>
#include <stdint.h>
#include "bmpplatform.h"

/* The module's version. These three lines are its only record: the build
 * (CMakeLists.txt) reads them for the packages, bmp.pc, the CMake
 * package's version check and the Linux libraries' sonames. */
#define BMP_VERSION_MAJOR 1
#define BMP_VERSION_MINOR 2
#define BMP_VERSION_PATCH 0
#define BMP_VERSION_TEXT_(n) #n
#define BMP_VERSION_TEXT(n) BMP_VERSION_TEXT_(n)
/* "1.2.0" */
#define BMP_VERSION_STRING                                                                                             \
    BMP_VERSION_TEXT(BMP_VERSION_MAJOR) "." BMP_VERSION_TEXT(BMP_VERSION_MINOR) "." BMP_VERSION_TEXT(BMP_VERSION_PATCH)

/* The file a host loads the module by: "bmp.dll", or on Linux the module's
 * soname, which carries the major version ("libbmp.so.1"). The runtime
 * package has that file in the loader's own search path; the unversioned
 * libbmp.so is the development package's link for the linker alone. */
#ifdef _WIN32
#define BMP_MODULE_NAME "bmp.dll"
#else
#define BMP_MODULE_NAME "libbmp.so." BMP_VERSION_TEXT(BMP_VERSION_MAJOR)
#endif

#ifdef __cplusplus
extern "C" {
#endif

#ifdef _WIN32
#define BMP_CDECL __cdecl
#else
#define BMP_CDECL
#endif

#if defined(BMP_BUILD) && !defined(_WIN32)
#define BMP_API __attribute__((visibility("default")))
#else
#define BMP_API
#endif

/* The handle types of the exports: <windows.h>'s on Windows; on Linux
 * void*, which the stand-in's HGLOBAL and HINSTANCE are. */
#ifdef _WIN32
#define BMP_HGLOBAL HGLOBAL
#define BMP_HINSTANCE HINSTANCE
#else
#define BMP_HGLOBAL void*
#define BMP_HINSTANCE void*
#endif

/* ---- Result codes ------------------------------------------------------
 * Signed 16-bit. 0 is success, every failure is negative. Exports widen them
 * with their sign to 32 bits (zeroimage returns the 16-bit value itself). */
enum BmpResult {
    RESULT_OK = 0,                /* success of any operation */
    ERR_DISK_FULL = -34,          /* fileWrite: fewer bytes written than asked */
    ERR_END_OF_FILE = -39,        /* fileRead: nothing came back although bytes were asked */
    ERR_FILE_NOT_FOUND = -43,     /* open or create failed; delete found no file */
    ERR_FILE_IO = -50,            /* close, seek or the platform read failed */
    ERR_ACCESS_DENIED = -54,      /* delete refused; the platform write failed */
    RLE_END_OF_BITMAP = -100,     /* deprecated: no export returns it, nor uses the module */
    ERR_CANCELLED = -128,         /* the progress callback answered -128 */
    ERR_BAD_REGION = -501,        /* descriptor: no header or bits, rectangle, stride */
    ERR_WRITE_FAILED = -503,      /* the save failed; the target is as it was */
    ERR_OPEN_FAILED = -504,       /* cannot open the file, or replace the save's target */
    ERR_BAD_FILL_VALUE = -505,    /* zeroimage: value outside 0..255 */
    ERR_BAD_COMPRESSION = -509,   /* compression not read at the depth, or malformed data */
    ERR_COMPRESSED_TARGET = -512, /* the host image's header announces compression */
    ERR_NO_MEMORY = -514,         /* a working buffer could not be allocated */
    ERR_BAD_DEPTH = -516,         /* host depth unsupported, or file depth unfit for it */
    ERR_BAD_FORMAT = -527,        /* no "BM", headers cut short, a shape not read; RLE4 on 8 bits */
    ERR_RLE_DEPTH_4 = -528,       /* GETBITMAPINFO: RLE8 on a 4-bit file */
    ERR_RLE_DEPTH_OTHER = -529    /* GETBITMAPINFO: RLE on a depth other than 4 or 8 */
};

/* GETBITMAPVALID's answer for a file without the BMP signature (not a code). */
#define BMP_NOT_A_BITMAP (-1)

/* The code's name, or null for a value outside the table. */
static inline const char* bmpResultName(int32_t code)
{
    switch (code) {
    case RESULT_OK: return "RESULT_OK";
    case ERR_DISK_FULL: return "ERR_DISK_FULL";
    case ERR_END_OF_FILE: return "ERR_END_OF_FILE";
    case ERR_FILE_NOT_FOUND: return "ERR_FILE_NOT_FOUND";
    case ERR_FILE_IO: return "ERR_FILE_IO";
    case ERR_ACCESS_DENIED: return "ERR_ACCESS_DENIED";
    case RLE_END_OF_BITMAP: return "RLE_END_OF_BITMAP";
    case ERR_CANCELLED: return "ERR_CANCELLED";
    case ERR_BAD_REGION: return "ERR_BAD_REGION";
    case ERR_WRITE_FAILED: return "ERR_WRITE_FAILED";
    case ERR_OPEN_FAILED: return "ERR_OPEN_FAILED";
    case ERR_BAD_FILL_VALUE: return "ERR_BAD_FILL_VALUE";
    case ERR_BAD_COMPRESSION: return "ERR_BAD_COMPRESSION";
    case ERR_COMPRESSED_TARGET: return "ERR_COMPRESSED_TARGET";
    case ERR_NO_MEMORY: return "ERR_NO_MEMORY";
    case ERR_BAD_DEPTH: return "ERR_BAD_DEPTH";
    case ERR_BAD_FORMAT: return "ERR_BAD_FORMAT";
    case ERR_RLE_DEPTH_4: return "ERR_RLE_DEPTH_4";
    case ERR_RLE_DEPTH_OTHER: return "ERR_RLE_DEPTH_OTHER";
    default: return 0;
    }
}

/* ---- Rectangle limits ----------------------------------------------------
 * A rectangle's right column must lie below BMP_WIDTH_LIMIT (below
 * BMP_WIDTH_LIMIT_1BIT in a 1-bit image) and its bottom row below
 * BMP_ROW_LIMIT; READBITMAP, WRITEBITMAP and zeroimage refuse any other with
 * ERR_BAD_REGION. The widest 24-bit row, 4048 pixels, is 3 * 4048 = 12144
 * bytes, which the area the module reads file rows into and the one it
 * collects written rows in always hold whole. A 1-bit row of 32384 pixels is
 * 4048 bytes. Row numbers are signed 16-bit values. */
#define BMP_WIDTH_LIMIT 4048
#define BMP_WIDTH_LIMIT_1BIT (8 * BMP_WIDTH_LIMIT)
#define BMP_ROW_LIMIT 32768

/* ---- BMP structures, as the published format defines them --------------
 * Windows declares them in <windows.h>. Here they are the same structures
 * under the same tags; BITMAPINFOHEADER and the other typedef names are
 * left out under BMP_NO_WINDOWS_TYPES. */
#ifndef _WIN32
#define BI_RGB 0
#define BI_RLE8 1
#define BI_RLE4 2
#define BI_BITFIELDS 3

#pragma pack(push, 2)
/*  +0 UINT16 bfType ("BM")  +2 UINT32 bfSize  +6 UINT16 bfReserved1
 *  +8 UINT16 bfReserved2    +10 UINT32 bfOffBits                   (14 bytes) */
struct tagBITMAPFILEHEADER {
    uint16_t bfType;
    uint32_t bfSize;
    uint16_t bfReserved1;
    uint16_t bfReserved2;
    uint32_t bfOffBits;
};
#pragma pack(pop)

/*  +0 UINT32 bcSize  +4 UINT16 bcWidth  +6 UINT16 bcHeight
 *  +8 UINT16 bcPlanes  +10 UINT16 bcBitCount                       (12 bytes) */
struct tagBITMAPCOREHEADER {
    uint32_t bcSize;
    uint16_t bcWidth;
    uint16_t bcHeight;
    uint16_t bcPlanes;
    uint16_t bcBitCount;
};

/*  +0 UINT32 biSize  +4 INT32 biWidth  +8 INT32 biHeight  +12 UINT16 biPlanes
 *  +14 UINT16 biBitCount  +16 UINT32 biCompression  +20 UINT32 biSizeImage
 *  +24 INT32 biXPelsPerMeter  +28 INT32 biYPelsPerMeter
 *  +32 UINT32 biClrUsed  +36 UINT32 biClrImportant                 (40 bytes) */
struct tagBITMAPINFOHEADER {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};

/*  +0 blue  +1 green  +2 red  +3 reserved                          (4 bytes) */
struct tagRGBQUAD {
    uint8_t rgbBlue;
    uint8_t rgbGreen;
    uint8_t rgbRed;
    uint8_t rgbReserved;
};

/*  +0 blue  +1 green  +2 red                                       (3 bytes) */
struct tagRGBTRIPLE {
    uint8_t rgbtBlue;
    uint8_t rgbtGreen;
    uint8_t rgbtRed;
};

#ifndef BMP_NO_WINDOWS_TYPES
typedef struct tagBITMAPFILEHEADER BITMAPFILEHEADER;
typedef struct tagBITMAPCOREHEADER BITMAPCOREHEADER;
typedef struct tagBITMAPINFOHEADER BITMAPINFOHEADER;
typedef struct tagRGBQUAD RGBQUAD;
typedef struct tagRGBTRIPLE RGBTRIPLE;
#endif
#endif /* !_WIN32 */

/* ---- FileRecord ----------------------------------------------------------
 * The payload of a global memory block (HandleBlock) that the host builds:
 *   block +0   INT32  payload length in bytes
 *   block +4   the payload:
 *     +0   INT32  hFile       handle of the open file, -1 (HFILE_ERROR) when closed
 *     +4   INT16  lastResult  result code of the last file operation
 *     +6   20 bytes           the host's; never read or written by the module
 *     +26  pathName           ANSI path, NUL-terminated, to the end of the payload
 * The module locks the block only for one file operation at a time. A block
 * too small for hFile and lastResult (a length word below 6, or an allocation
 * shorter than the length word and 6 bytes) is left untouched, as one that
 * cannot be locked: the exports answer as for a file that cannot be opened. */
#define BMP_FILE_RECORD_PATH_OFFSET 26
typedef struct FileRecord {
    int32_t hFile;
    int16_t lastResult;
    uint8_t hostReserved[20];
    char pathName[2]; /* the path runs on to the end of the payload */
} FileRecord;

/* ---- ImageDescriptor -----------------------------------------------------
 *   +0   ADDR   bits            the host image's pixel buffer
 *   +4   UINT16 left            rectangle, inclusive, columns
 *   +6   UINT16 top             rows counted from the image's top, inclusive
 *   +8   UINT16 right
 *   +10  UINT16 bottom
 *   +12  UINT16 rowBytes        distance from one row to the next
 *   +14  UINT16                 not used by the module
 *   +16  ADDR   palette         host palette, RGBQUAD entries, room for 256; or null
 *   +20  INT16  paletteEntries  READBITMAP: entries delivered, or a negative code
 *   +22  UINT8  flags           READBITMAP clears bit 0 after a pixel read
 *   +23  UINT8                  not used by the module
 *   +24  ADDR   header          the image's BITMAPINFOHEADER (never written)
 *   +28  UINT32                 not used by the module                 (32 bytes)
 * A positive biHeight is a bottom-up image (row y from the top starts at
 * bits + (biHeight - 1 - y) * rowBytes); a negative one is top-down (row y
 * starts at bits + y * rowBytes). */
typedef struct ImageDescriptor {
    uint8_t* bits;
    uint16_t left;
    uint16_t top;
    uint16_t right;
    uint16_t bottom;
    uint16_t rowBytes;
    uint16_t hostReserved14;
    uint8_t* palette;
    int16_t paletteEntries;
    uint8_t flags;
    uint8_t hostReserved23;
    const struct tagBITMAPINFOHEADER* header;
    uint32_t hostReserved28;
} ImageDescriptor;

/* ---- Progress ------------------------------------------------------------
 * The callback gets the record's context and a percentage 0..99, and answers
 * -128 (in its low 16 bits) to stop the read or write; anything else goes on.
 * It may call the module again on other records, images and files.
 *   +0 ADDR callback (or null)  +4 UINT32 context  +8 UINT32 compress (12 bytes)
 * WRITEBITMAP stores 0 into compress; READBITMAP does not read it. */
typedef int32_t(BMP_CDECL* ProgressCallback)(uint32_t context, int32_t percent);
typedef struct ProgressRecord {
    ProgressCallback callback;
    uint32_t context;
    uint32_t compress;
} ProgressRecord;

/* ---- BitmapInfoRecord, filled by GETBITMAPINFO ---------------------------
 *   +0 INT16 width  +2 INT16 height  +4 INT16 bitCount               (6 bytes)
 * width and height are the low 16 bits of the file's biWidth and biHeight. */
typedef struct BitmapInfoRecord {
    int16_t width;
    int16_t height;
    int16_t bitCount;
} BitmapInfoRecord;

#if defined(__cplusplus)
#define BMP_LAYOUT_CHECK(cond, text) static_assert(cond, text)
#else
#define BMP_LAYOUT_CHECK(cond, text) _Static_assert(cond, text)
#endif
#define BMP_OFFSET(type, field) offsetof(type, field)

BMP_LAYOUT_CHECK(sizeof(void*) == 4, "the records are laid out for 4-byte addresses");
BMP_LAYOUT_CHECK(sizeof(struct tagBITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");
BMP_LAYOUT_CHECK(sizeof(struct tagBITMAPFILEHEADER) == 14, "BITMAPFILEHEADER is 14 bytes");
BMP_LAYOUT_CHECK(sizeof(struct tagBITMAPCOREHEADER) == 12, "BITMAPCOREHEADER is 12 bytes");
BMP_LAYOUT_CHECK(sizeof(struct tagRGBQUAD) == 4, "RGBQUAD is 4 bytes");
BMP_LAYOUT_CHECK(sizeof(struct tagRGBTRIPLE) == 3, "RGBTRIPLE is 3 bytes");
BMP_LAYOUT_CHECK(BMP_OFFSET(struct tagBITMAPINFOHEADER, biWidth) == 4, "biWidth at +4");
BMP_LAYOUT_CHECK(BMP_OFFSET(struct tagBITMAPINFOHEADER, biHeight) == 8, "biHeight at +8");
BMP_LAYOUT_CHECK(BMP_OFFSET(struct tagBITMAPINFOHEADER, biPlanes) == 12, "biPlanes at +12");
BMP_LAYOUT_CHECK(BMP_OFFSET(struct tagBITMAPINFOHEADER, biBitCount) == 14, "biBitCount at +14");
BMP_LAYOUT_CHECK(BMP_OFFSET(struct tagBITMAPINFOHEADER, biCompression) == 16, "biCompression at +16");
BMP_LAYOUT_CHECK(BMP_OFFSET(struct tagBITMAPINFOHEADER, biSizeImage) == 20, "biSizeImage at +20");
BMP_LAYOUT_CHECK(BMP_OFFSET(struct tagBITMAPINFOHEADER, biXPelsPerMeter) == 24, "biXPelsPerMeter at +24");
BMP_LAYOUT_CHECK(BMP_OFFSET(struct tagBITMAPINFOHEADER, biYPelsPerMeter) == 28, "biYPelsPerMeter at +28");
BMP_LAYOUT_CHECK(BMP_OFFSET(struct tagBITMAPINFOHEADER, biClrUsed) == 32, "biClrUsed at +32");
BMP_LAYOUT_CHECK(BMP_OFFSET(struct tagBITMAPINFOHEADER, biClrImportant) == 36, "biClrImportant at +36");

BMP_LAYOUT_CHECK(BMP_OFFSET(FileRecord, hFile) == 0, "hFile at +0");
BMP_LAYOUT_CHECK(BMP_OFFSET(FileRecord, lastResult) == 4, "lastResult at +4");
BMP_LAYOUT_CHECK(BMP_OFFSET(FileRecord, hostReserved) == 6, "host bytes at +6");
BMP_LAYOUT_CHECK(BMP_OFFSET(FileRecord, pathName) == BMP_FILE_RECORD_PATH_OFFSET, "pathName at +26");

BMP_LAYOUT_CHECK(sizeof(ImageDescriptor) == 32, "ImageDescriptor is 32 bytes");
BMP_LAYOUT_CHECK(BMP_OFFSET(ImageDescriptor, bits) == 0, "bits at +0");
BMP_LAYOUT_CHECK(BMP_OFFSET(ImageDescriptor, left) == 4, "left at +4");
BMP_LAYOUT_CHECK(BMP_OFFSET(ImageDescriptor, top) == 6, "top at +6");
BMP_LAYOUT_CHECK(BMP_OFFSET(ImageDescriptor, right) == 8, "right at +8");
BMP_LAYOUT_CHECK(BMP_OFFSET(ImageDescriptor, bottom) == 10, "bottom at +10");
BMP_LAYOUT_CHECK(BMP_OFFSET(ImageDescriptor, rowBytes) == 12, "rowBytes at +12");
BMP_LAYOUT_CHECK(BMP_OFFSET(ImageDescriptor, hostReserved14) == 14, "unused at +14");
BMP_LAYOUT_CHECK(BMP_OFFSET(ImageDescriptor, palette) == 16, "palette at +16");
BMP_LAYOUT_CHECK(BMP_OFFSET(ImageDescriptor, paletteEntries) == 20, "paletteEntries at +20");
BMP_LAYOUT_CHECK(BMP_OFFSET(ImageDescriptor, flags) == 22, "flags at +22");
BMP_LAYOUT_CHECK(BMP_OFFSET(ImageDescriptor, hostReserved23) == 23, "unused at +23");
BMP_LAYOUT_CHECK(BMP_OFFSET(ImageDescriptor, header) == 24, "header at +24");
BMP_LAYOUT_CHECK(BMP_OFFSET(ImageDescriptor, hostReserved28) == 28, "unused at +28");

BMP_LAYOUT_CHECK(sizeof(ProgressRecord) == 12, "ProgressRecord is 12 bytes");
BMP_LAYOUT_CHECK(BMP_OFFSET(ProgressRecord, callback) == 0, "callback at +0");
BMP_LAYOUT_CHECK(BMP_OFFSET(ProgressRecord, context) == 4, "context at +4");
BMP_LAYOUT_CHECK(BMP_OFFSET(ProgressRecord, compress) == 8, "compress at +8");

BMP_LAYOUT_CHECK(sizeof(BitmapInfoRecord) == 6, "BitmapInfoRecord is 6 bytes");
BMP_LAYOUT_CHECK(BMP_OFFSET(BitmapInfoRecord, width) == 0, "width at +0");
BMP_LAYOUT_CHECK(BMP_OFFSET(BitmapInfoRecord, height) == 2, "height at +2");
BMP_LAYOUT_CHECK(BMP_OFFSET(BitmapInfoRecord, bitCount) == 4, "bitCount at +4");

/* ---- The seven exports (cdecl; every argument one 32-bit value) -------- */

/* Initialisation call; keeps nothing. Answers 1. */
BMP_API int32_t BMP_CDECL LibMain(BMP_HINSTANCE instance);

/* The reading exports open the file for reading shared with other readers
 * and closed to writers (OF_READ | OF_SHARE_DENY_WRITE): any number of reads
 * of one file may run at once (threads, processes, a read's own progress
 * callback), and a read answers ERR_OPEN_FAILED while another handle holds
 * the file for writing or exclusively. A file the host left open is reopened
 * exclusively (OF_READ | OF_SHARE_EXCLUSIVE). */

/* 0 when the file starts with "BM" and bytes 6, 7 and 8 are 0; -1 when not
 * (also for a file shorter than 9 bytes); ERR_OPEN_FAILED when it had to be
 * opened and could not (one open, shared with readers). A file the host left
 * open is used in place and left open at offset 0. */
BMP_API int32_t BMP_CDECL GETBITMAPVALID(BMP_HGLOBAL file);

/* Width, height (low 16 bits) and bit count of the file into *info, on every
 * path (zeros when no header could be read); a null info gets nothing
 * written and the same result. One open for the header read. A file is too
 * short (ERR_BAD_FORMAT) only when it ends inside its 14-byte file header,
 * before the 12 bytes of a core header or before min(size, 40) bytes of an
 * info header; what lies past its end reads as 0. Result: RESULT_OK,
 * ERR_OPEN_FAILED, ERR_BAD_FORMAT, ERR_RLE_DEPTH_4, ERR_RLE_DEPTH_OTHER;
 * when the host left the file open, it is reopened for reading and the
 * reopen's result is returned instead. */
BMP_API int32_t BMP_CDECL GETBITMAPINFO(BMP_HGLOBAL file, BitmapInfoRecord* info);

/* Reads the file's pixels into the descriptor's rectangle and its palette
 * into the descriptor's palette buffer (room for 256 entries), all through
 * one open of the file, so the read sees one file throughout; short files as
 * for GETBITMAPINFO. A 1-bit image takes 1-bit files; an 8-bit image 1-, 2-,
 * 4- and 8-bit files (RLE too) as one index a byte; a 24-bit image every
 * file of 1 to 32 bits, palette files through their colour table, 16- and
 * 32-bit ones by their channel masks. The descriptor comes back normalised,
 * with paletteEntries and flags set after a successful read. Result: a code
 * of the table; when the host left the file open, it is reopened for
 * reading and the reopen's result is returned. */
BMP_API int32_t BMP_CDECL READBITMAP(BMP_HGLOBAL file, ImageDescriptor* image, ProgressRecord* progress);

/* 1 for kinds 1, 2 and 3, 0 for every other kind. */
BMP_API int32_t BMP_CDECL GETWRITERCAPABILITY(uint32_t kind, uint32_t unused);

/* Writes the rectangle of a 1-, 8- or 24-bit image as an uncompressed BMP
 * file at the record's path. Note the order: image first, then file.
 * The new file is written beside the target (<path>.<pid>-<tid>-<n>.tmp),
 * flushed to the disk, closed, and only then moved over the path in one
 * step. A target that is a folder, read-only or held open by any handle is
 * refused with ERR_OPEN_FAILED before anything is written. On every failure
 * or cancel the new file is removed and the path holds what it held before.
 * The record is left closed, lastResult RESULT_OK after a save, else the
 * failed step's code.
 * Result: RESULT_OK, ERR_BAD_REGION, ERR_COMPRESSED_TARGET, ERR_BAD_DEPTH,
 * ERR_OPEN_FAILED, ERR_NO_MEMORY, ERR_CANCELLED, ERR_WRITE_FAILED. */
BMP_API int32_t BMP_CDECL WRITEBITMAP(ImageDescriptor* image, BMP_HGLOBAL file, ProgressRecord* progress);

/* Fills the rectangle with value (low 16 bits, 0..255): every byte for 8- and
 * 24-bit images, the lowest bit for 1-bit images. The host's descriptor is
 * normalised in place. Result: RESULT_OK, ERR_BAD_REGION,
 * ERR_COMPRESSED_TARGET, ERR_BAD_DEPTH, ERR_BAD_FILL_VALUE, ERR_NO_MEMORY. */
BMP_API int16_t BMP_CDECL zeroimage(uint32_t value, ImageDescriptor* image);

/* Pointer types for hosts that resolve the exports at run time. */
typedef int32_t(BMP_CDECL* LibMainFn)(BMP_HINSTANCE);
typedef int32_t(BMP_CDECL* GetBitmapValidFn)(BMP_HGLOBAL);
typedef int32_t(BMP_CDECL* GetBitmapInfoFn)(BMP_HGLOBAL, BitmapInfoRecord*);
typedef int32_t(BMP_CDECL* ReadBitmapFn)(BMP_HGLOBAL, ImageDescriptor*, ProgressRecord*);
typedef int32_t(BMP_CDECL* GetWriterCapabilityFn)(uint32_t, uint32_t);
typedef int32_t(BMP_CDECL* WriteBitmapFn)(ImageDescriptor*, BMP_HGLOBAL, ProgressRecord*);
typedef int16_t(BMP_CDECL* ZeroImageFn)(uint32_t, ImageDescriptor*);

#ifdef __cplusplus
}
#endif

#endif /* BMP_H */
