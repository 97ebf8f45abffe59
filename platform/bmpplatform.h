// SPDX-License-Identifier: MIT
/* bmpplatform.h - the Windows calls the module stands on.
 *
 * In the Windows build this is <windows.h> and nothing else. In the Linux
 * build it declares our POSIX stand-in (libbmpplatform.so) with the same
 * names, ILP32 signatures and constants, so that one source tree serves both.
 * Linux hosts use it too, to build the global memory block of a file record.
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

#define HFILE_ERROR ((HFILE)-1)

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
#define INVALID_HANDLE_VALUE ((HANDLE)(INT_PTR)-1)
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)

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

BMPPLATFORM_API HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
BMPPLATFORM_API HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags);
BMPPLATFORM_API LPVOID GlobalLock(HGLOBAL mem);
BMPPLATFORM_API BOOL GlobalUnlock(HGLOBAL mem);
BMPPLATFORM_API HGLOBAL GlobalFree(HGLOBAL mem);
BMPPLATFORM_API SIZE_T GlobalSize(HGLOBAL mem);

BMPPLATFORM_API HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
BMPPLATFORM_API HLOCAL LocalFree(HLOCAL mem);

BMPPLATFORM_API HFILE _lopen(LPCSTR path, int flags);
BMPPLATFORM_API HFILE _lclose(HFILE file);
BMPPLATFORM_API UINT _lread(HFILE file, LPVOID buffer, UINT count);
BMPPLATFORM_API UINT _lwrite(HFILE file, LPCCH buffer, UINT count);
BMPPLATFORM_API LONG _llseek(HFILE file, LONG offset, int origin);
BMPPLATFORM_API HFILE _lcreat(LPCSTR path, int attributes);
BMPPLATFORM_API BOOL DeleteFileA(LPCSTR path);

/* CreateFileA's handle is an HFILE of the same table, cast: _lread,
 * _lwrite, _llseek and _lclose take (HFILE)(INT_PTR)handle, as kernel32's
 * do. INVALID_HANDLE_VALUE on failure. The share mode binds as _lopen's
 * does (FILE_SHARE_DELETE is accepted and not kept). */
BMPPLATFORM_API HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                   DWORD creation, DWORD flagsAndAttributes, HANDLE templateFile);
/* fsync of a handle opened for writing; 0 on failure. */
BMPPLATFORM_API BOOL FlushFileBuffers(HANDLE file);
/* rename() of a file or a folder, refused as Windows refuses it: a source
 * or an existing target held open through any handle or locked by another
 * process, a read-only or folder target, a folder onto a file, an existing
 * target without MOVEFILE_REPLACE_EXISTING, another file system. 0 on
 * failure. */
BMPPLATFORM_API BOOL MoveFileExA(LPCSTR existing, LPCSTR replacement, DWORD flags);
/* FILE_ATTRIBUTE_DIRECTORY or FILE_ATTRIBUTE_ARCHIVE, with
 * FILE_ATTRIBUTE_READONLY when no write bit is set; INVALID_FILE_ATTRIBUTES
 * when nothing is at the path. */
BMPPLATFORM_API DWORD GetFileAttributesA(LPCSTR path);
BMPPLATFORM_API DWORD GetCurrentProcessId(void);
BMPPLATFORM_API DWORD GetCurrentThreadId(void);

/* Removal as the C library does it on Windows: over DeleteFileA, 0 on
 * success, -1 with errno EACCES (refused, shared, locked, read-only) or
 * ENOENT (the file or a folder on its path is missing). */
BMPPLATFORM_API int platformRemove(const char* path);

#ifdef __cplusplus
}
#endif

#endif /* !_WIN32 */
#endif /* BMPPLATFORM_H */
