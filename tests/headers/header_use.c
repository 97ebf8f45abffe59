// SPDX-License-Identifier: MIT
/* header_use.c - bmp.h and bmpplatform.h in a host's translation unit,
 * compiled as C and as C++ at each language level bmp.h promises, with a
 * careful host's warnings as errors (tests header.*, cmake/tests.cmake).
 * One host a compile, named by the macro the test defines:
 *   HOST_WINDOWS_NAMES  the Windows type names, as hosts have always used
 *                       them (on Windows, <windows.h>'s);
 *   HOST_MACRO_ON_WINDOWS  BMP_NO_WINDOWS_TYPES on Windows, which changes
 *                       nothing: <windows.h> comes in, its names stay;
 *   HOST_OWN_NAMES      BMP_NO_WINDOWS_TYPES, and the host declares each
 *                       Windows type name as a type of its own: a name the
 *                       headers still declared would clash;
 *   HOST_X11_FIRST, HOST_X11_AFTER  X11's headers before or after bmp's,
 *                       with BMP_NO_WINDOWS_TYPES: BOOL is X11's.
 * Every host holds the declarations to their types: the exports to the
 * pointer types bmp.h gives for them, and on Linux the stand-in's calls and
 * the Windows names to the plain C types bmpplatform.h documents. */
#if defined(HOST_X11_FIRST)
#include <X11/Xlib.h>
#include <X11/Xmd.h>
#include <X11/Xutil.h>
#endif

#if defined(HOST_OWN_NAMES) || defined(HOST_X11_FIRST) || defined(HOST_X11_AFTER) || defined(HOST_MACRO_ON_WINDOWS)
#define BMP_NO_WINDOWS_TYPES
#endif
#include "bmp.h"
#include "bmpplatform.h"

#if defined(HOST_X11_AFTER)
#include <X11/Xlib.h>
#include <X11/Xmd.h>
#include <X11/Xutil.h>
#endif

#ifdef __cplusplus
#include <type_traits>
#define CHECK_TYPE(expr, type) static_assert(std::is_same<decltype(expr), type>::value, #expr " is " #type)
#else
#define CHECK_TYPE(expr, type) _Static_assert(_Generic((expr), type: 1, default: 0), #expr " is " #type)
#endif

#if defined(HOST_WINDOWS_NAMES) || defined(HOST_MACRO_ON_WINDOWS)
typedef HGLOBAL HostBlock;
typedef BITMAPINFOHEADER HostHeader;
typedef RGBQUAD HostColour;
#else
typedef void* HostBlock;
typedef struct tagBITMAPINFOHEADER HostHeader;
typedef struct tagRGBQUAD HostColour;
#endif

#ifdef _WIN32
#if !defined(HOST_WINDOWS_NAMES) && !defined(HOST_MACRO_ON_WINDOWS)
#error "on Windows only the hosts with the Windows names are built"
#endif
/* <windows.h> came in: the names that only it declares are there. */
CHECK_TYPE(&GetProcAddress, FARPROC(WINAPI*)(HMODULE, LPCSTR));
#else
/* The stand-in's calls, in the plain C types bmpplatform.h gives them. */
typedef void* (*AllocCall)(unsigned int, size_t);
typedef void* (*ReAllocCall)(void*, size_t, unsigned int);
typedef void* (*HandleCall)(void*);
typedef int (*HandleTestCall)(void*);
typedef size_t (*SizeCall)(void*);
typedef int (*OpenCall)(const char*, int);
typedef int (*CloseCall)(int);
typedef unsigned int (*ReadCall)(int, void*, unsigned int);
typedef unsigned int (*WriteCall)(int, const char*, unsigned int);
typedef int32_t (*SeekCall)(int, int32_t, int);
typedef int (*PathCall)(const char*);
typedef void* (*CreateCall)(const char*, uint32_t, uint32_t, struct _SECURITY_ATTRIBUTES*, uint32_t, uint32_t, void*);
typedef int (*MoveCall)(const char*, const char*, uint32_t);
typedef uint32_t (*AttributesCall)(const char*);
typedef uint32_t (*IdCall)(void);
CHECK_TYPE(&GlobalAlloc, AllocCall);
CHECK_TYPE(&GlobalReAlloc, ReAllocCall);
CHECK_TYPE(&GlobalLock, HandleCall);
CHECK_TYPE(&GlobalUnlock, HandleTestCall);
CHECK_TYPE(&GlobalFree, HandleCall);
CHECK_TYPE(&GlobalSize, SizeCall);
CHECK_TYPE(&LocalAlloc, AllocCall);
CHECK_TYPE(&LocalFree, HandleCall);
CHECK_TYPE(&_lopen, OpenCall);
CHECK_TYPE(&_lclose, CloseCall);
CHECK_TYPE(&_lread, ReadCall);
CHECK_TYPE(&_lwrite, WriteCall);
CHECK_TYPE(&_llseek, SeekCall);
CHECK_TYPE(&_lcreat, OpenCall);
CHECK_TYPE(&DeleteFileA, PathCall);
CHECK_TYPE(&CreateFileA, CreateCall);
CHECK_TYPE(&FlushFileBuffers, HandleTestCall);
CHECK_TYPE(&MoveFileExA, MoveCall);
CHECK_TYPE(&GetFileAttributesA, AttributesCall);
CHECK_TYPE(&GetCurrentProcessId, IdCall);
CHECK_TYPE(&GetCurrentThreadId, IdCall);
CHECK_TYPE(&platformRemove, PathCall);
CHECK_TYPE(HFILE_ERROR, int);
CHECK_TYPE(INVALID_HANDLE_VALUE, void*);
CHECK_TYPE(INVALID_FILE_ATTRIBUTES, uint32_t);

/* The exports' pointer types, in plain C types. */
CHECK_TYPE((LibMainFn)0, int32_t (*)(void*));
CHECK_TYPE((GetBitmapValidFn)0, int32_t (*)(void*));
CHECK_TYPE((GetBitmapInfoFn)0, int32_t (*)(void*, BitmapInfoRecord*));
CHECK_TYPE((ReadBitmapFn)0, int32_t (*)(void*, ImageDescriptor*, ProgressRecord*));
CHECK_TYPE((WriteBitmapFn)0, int32_t (*)(ImageDescriptor*, void*, ProgressRecord*));
CHECK_TYPE((ZeroImageFn)0, int16_t (*)(uint32_t, ImageDescriptor*));
#endif

/* The exports have the pointer types bmp.h gives for them. */
CHECK_TYPE(&LibMain, LibMainFn);
CHECK_TYPE(&GETBITMAPVALID, GetBitmapValidFn);
CHECK_TYPE(&GETBITMAPINFO, GetBitmapInfoFn);
CHECK_TYPE(&READBITMAP, ReadBitmapFn);
CHECK_TYPE(&GETWRITERCAPABILITY, GetWriterCapabilityFn);
CHECK_TYPE(&WRITEBITMAP, WriteBitmapFn);
CHECK_TYPE(&zeroimage, ZeroImageFn);
CHECK_TYPE(((ImageDescriptor*)0)->header, const struct tagBITMAPINFOHEADER*);

#if defined(HOST_WINDOWS_NAMES) && !defined(_WIN32)
/* The Windows names are the plain C types the declarations use. */
CHECK_TYPE((BOOL)0, int);
CHECK_TYPE((UINT)0, unsigned int);
CHECK_TYPE((LONG)0, int32_t);
CHECK_TYPE((DWORD)0, uint32_t);
CHECK_TYPE((SIZE_T)0, size_t);
CHECK_TYPE((LPVOID)0, void*);
CHECK_TYPE((LPCSTR)0, const char*);
CHECK_TYPE((LPCCH)0, const char*);
CHECK_TYPE((HANDLE)0, void*);
CHECK_TYPE((HGLOBAL)0, void*);
CHECK_TYPE((HLOCAL)0, void*);
CHECK_TYPE((HINSTANCE)0, void*);
CHECK_TYPE((HFILE)0, int);
CHECK_TYPE((INT_PTR)0, intptr_t);
CHECK_TYPE((LPSECURITY_ATTRIBUTES)0, struct _SECURITY_ATTRIBUTES*);
CHECK_TYPE((BITMAPFILEHEADER*)0, struct tagBITMAPFILEHEADER*);
CHECK_TYPE((BITMAPCOREHEADER*)0, struct tagBITMAPCOREHEADER*);
CHECK_TYPE((BITMAPINFOHEADER*)0, struct tagBITMAPINFOHEADER*);
CHECK_TYPE((RGBQUAD*)0, struct tagRGBQUAD*);
CHECK_TYPE((RGBTRIPLE*)0, struct tagRGBTRIPLE*);
#endif

#if defined(HOST_OWN_NAMES)
/* Each a type of the host's own: any of them still declared by the headers
 * is a conflicting declaration. */
#define HOST_OWN(name) typedef struct HostOwn_##name { int value; } name;
HOST_OWN(BOOL)
HOST_OWN(UINT)
HOST_OWN(LONG)
HOST_OWN(DWORD)
HOST_OWN(SIZE_T)
HOST_OWN(LPVOID)
HOST_OWN(LPCSTR)
HOST_OWN(LPCCH)
HOST_OWN(HANDLE)
HOST_OWN(HGLOBAL)
HOST_OWN(HLOCAL)
HOST_OWN(HINSTANCE)
HOST_OWN(HFILE)
HOST_OWN(INT_PTR)
HOST_OWN(LPSECURITY_ATTRIBUTES)
HOST_OWN(BITMAPFILEHEADER)
HOST_OWN(BITMAPCOREHEADER)
HOST_OWN(BITMAPINFOHEADER)
HOST_OWN(RGBQUAD)
HOST_OWN(RGBTRIPLE)
int hostOwnNames(BOOL flag, DWORD count);
#endif

#if defined(HOST_X11_FIRST) || defined(HOST_X11_AFTER)
/* BOOL is X11's (<X11/Xmd.h>: CARD8), and X11's calls are at hand. */
CHECK_TYPE((BOOL)0, CARD8);
int hostX11(Display* display, BOOL flag);
#endif

/* What a host does with the headers: a file record in a movable block, an
 * 8-bit image with its header, palette and descriptor, a progress record,
 * and the exports as pointers. */
int hostUse(const char* path, size_t pathBytes);
int hostUse(const char* path, size_t pathBytes)
{
    static HostColour palette[256];
    static uint8_t pixels[4 * 2];
    HostHeader header;
    ImageDescriptor image;
    ProgressRecord progress;
    LibMainFn libMain = &LibMain;
    GetBitmapValidFn getBitmapValid = &GETBITMAPVALID;
    GetBitmapInfoFn getBitmapInfo = &GETBITMAPINFO;
    ReadBitmapFn readBitmap = &READBITMAP;
    GetWriterCapabilityFn getWriterCapability = &GETWRITERCAPABILITY;
    WriteBitmapFn writeBitmap = &WRITEBITMAP;
    ZeroImageFn zeroImage = &zeroimage;
    const int32_t payload = (int32_t)(BMP_FILE_RECORD_PATH_OFFSET + pathBytes);
    HostBlock block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, (size_t)payload + 4);
    unsigned char* base;
    FileRecord* record;
    size_t k;
    int ok = 1;

    if (!block) return 0;
    base = (unsigned char*)GlobalLock(block);
    if (!base) return 0;
    for (k = 0; k < 4; ++k) base[k] = (unsigned char)((uint32_t)payload >> (8 * k));
    record = (FileRecord*)(void*)(base + 4);
    record->hFile = HFILE_ERROR;
    record->lastResult = RESULT_OK;
    for (k = 0; k < pathBytes; ++k) record->pathName[k] = path[k];
    GlobalUnlock(block);

    header.biSize = 40;
    header.biWidth = 4;
    header.biHeight = 2;
    header.biPlanes = 1;
    header.biBitCount = 8;
    header.biCompression = BI_RGB;
    header.biSizeImage = 0;
    header.biXPelsPerMeter = 0;
    header.biYPelsPerMeter = 0;
    header.biClrUsed = 0;
    header.biClrImportant = 0;
    image.bits = pixels;
    image.left = 0;
    image.top = 0;
    image.right = 3;
    image.bottom = 1;
    image.rowBytes = 4;
    image.hostReserved14 = 0;
    image.palette = (uint8_t*)palette;
    image.paletteEntries = 0;
    image.flags = 0;
    image.hostReserved23 = 0;
    image.header = &header;
    image.hostReserved28 = 0;
    progress.callback = 0;
    progress.context = 0;
    progress.compress = 0;

    ok &= libMain(0) == 1;
    ok &= getWriterCapability(1, 0) == 1;
    ok &= zeroImage(0x80, &image) == RESULT_OK;
    ok &= writeBitmap(&image, block, &progress) == RESULT_OK;
    ok &= getBitmapValid(block) == 0;
    ok &= getBitmapInfo(block, 0) == RESULT_OK;
    ok &= readBitmap(block, &image, &progress) == RESULT_OK;
    ok &= bmpResultName(ERR_BAD_FORMAT) != 0;
    GlobalFree(block);
    return ok;
}
