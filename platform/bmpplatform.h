// SPDX-License-Identifier: MIT
/* bmpplatform.h - the Windows calls the module stands on.
 *
 * In the Windows build this is <windows.h> and nothing else. In the Linux
 * build it declares our POSIX stand-in (libbmpplatform.so) with the same
 * names, ILP32 signatures and constants, so that one source tree serves both.
 * Linux hosts use it too, to build the global memory block of a file record.
 *
 * The declarations are in plain C types: HGLOBAL, HLOCAL, HANDLE and LPVOID
 * are void*, BOOL and HFILE int, UINT unsigned int, LONG int32_t, DWORD
 * uint32_t, SIZE_T size_t, LPCSTR and LPCCH const char*. The Windows type
 * names are typedefs of these, for the module and for hosts that write
 * Windows code. A host whose other headers declare some of those names for
 * themselves (X11's <X11/Xmd.h> typedefs BOOL, for one) defines
 * BMP_NO_WINDOWS_TYPES before it includes this header or bmp.h: the names
 * are then left out, and the declarations and constants stay as they are.
 * On Windows the macro changes nothing.
 */
#ifndef BMPPLATFORM_H
#define BMPPLATFORM_H

#ifdef _WIN32
#include <windows.h>
#else

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(BMPPLATFORM_BUILD)
#define BMPPLATFORM_API __attribute__((visibility("default")))
#else
#define BMPPLATFORM_API
#endif

struct _SECURITY_ATTRIBUTES;

#ifndef BMP_NO_WINDOWS_TYPES
typedef int BOOL;
typedef unsigned int UINT;
typedef int32_t LONG;
typedef uint32_t DWORD;
typedef size_t SIZE_T;
typedef void* LPVOID;
typedef const char* LPCSTR;
typedef const char* LPCCH;
typedef void* HANDLE;
typedef void* HGLOBAL;
typedef void* HLOCAL;
typedef void* HINSTANCE;
typedef int HFILE;
typedef intptr_t INT_PTR;
typedef struct _SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;
#endif

#define HFILE_ERROR (-1)

/* _lopen access and share flags */
#define OF_READ 0x0000
#define OF_WRITE 0x0001
#define OF_READWRITE 0x0002
#define OF_SHARE_COMPAT 0x0000
#define OF_SHARE_EXCLUSIVE 0x0010
#define OF_SHARE_DENY_WRITE 0x0020
#define OF_SHARE_DENY_READ 0x0030
#define OF_SHARE_DENY_NONE 0x0040

/* CreateFileA: access, share, creation and attributes */
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define INVALID_HANDLE_VALUE ((void*)(intptr_t)-1)
#define INVALID_FILE_ATTRIBUTES ((uint32_t)-1)

/* MoveFileExA flags */
#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_COPY_ALLOWED 0x00000002u
#define MOVEFILE_WRITE_THROUGH 0x00000008u

/* _llseek origins */
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

/* global and local memory flags */
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#define LMEM_FIXED 0x0000
#define LMEM_ZEROINIT 0x0040
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

BMPPLATFORM_API void* GlobalAlloc(unsigned int flags, size_t bytes);
BMPPLATFORM_API void* GlobalReAlloc(void* mem, size_t bytes, unsigned int flags);
BMPPLATFORM_API void* GlobalLock(void* mem);
BMPPLATFORM_API int GlobalUnlock(void* mem);
BMPPLATFORM_API void* GlobalFree(void* mem);
BMPPLATFORM_API size_t GlobalSize(void* mem);

BMPPLATFORM_API void* LocalAlloc(unsigned int flags, size_t bytes);
BMPPLATFORM_API void* LocalFree(void* mem);

BMPPLATFORM_API int _lopen(const char* path, int flags);
BMPPLATFORM_API int _lclose(int file);
BMPPLATFORM_API unsigned int _lread(int file, void* buffer, unsigned int count);
BMPPLATFORM_API unsigned int _lwrite(int file, const char* buffer, unsigned int count);
BMPPLATFORM_API int32_t _llseek(int file, int32_t offset, int origin);
BMPPLATFORM_API int _lcreat(const char* path, int attributes);
BMPPLATFORM_API int DeleteFileA(const char* path);

/* CreateFileA's handle is an HFILE of the same table, cast: _lread,
 * _lwrite, _llseek and _lclose take (HFILE)(INT_PTR)handle, as kernel32's
 * do. INVALID_HANDLE_VALUE on failure. The share mode binds as _lopen's
 * does (FILE_SHARE_DELETE is accepted and not kept). */
BMPPLATFORM_API void* CreateFileA(const char* path, uint32_t access, uint32_t share,
                                  struct _SECURITY_ATTRIBUTES* security, uint32_t creation, uint32_t flagsAndAttributes,
                                  void* templateFile);
/* fsync of a handle opened for writing; 0 on failure. */
BMPPLATFORM_API int FlushFileBuffers(void* file);
/* rename() of a file or a folder, refused as Windows refuses it: a source
 * or an existing target held open through any handle or locked by another
 * process, a read-only or folder target, a folder onto a file, an existing
 * target without MOVEFILE_REPLACE_EXISTING, another file system. 0 on
 * failure. */
BMPPLATFORM_API int MoveFileExA(const char* existing, const char* replacement, uint32_t flags);
/* FILE_ATTRIBUTE_DIRECTORY or FILE_ATTRIBUTE_ARCHIVE, with
 * FILE_ATTRIBUTE_READONLY when no write bit is set; INVALID_FILE_ATTRIBUTES
 * when nothing is at the path. */
BMPPLATFORM_API uint32_t GetFileAttributesA(const char* path);
BMPPLATFORM_API uint32_t GetCurrentProcessId(void);
BMPPLATFORM_API uint32_t GetCurrentThreadId(void);

/* Removal as the C library does it on Windows: over DeleteFileA, 0 on
 * success, -1 with errno EACCES (refused, shared, locked, read-only) or
 * ENOENT (the file or a folder on its path is missing). */
BMPPLATFORM_API int platformRemove(const char* path);

#ifdef __cplusplus
}
#endif

#endif /* !_WIN32 */
#endif /* BMPPLATFORM_H */
