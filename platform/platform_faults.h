// SPDX-License-Identifier: MIT
/* platform_faults.h - test-only fault hooks of the Linux stand-in.
 *
 * Each hook makes the N-th call (counted from the hook's own call, 1 = the
 * next one) of one platform function fail, and every call after it too,
 * until platformFaultsReset(). A count of 0 switches the hook off. The module
 * never calls these; only tests do. They exist only in the test build of
 * the stand-in (libbmpplatform_hooks.so, built with BMP_FAULT_HOOKS), never
 * in the installed libbmpplatform.so, nor in the Windows build.
 */
#ifndef BMPPLATFORM_FAULTS_H
#define BMPPLATFORM_FAULTS_H

#ifndef _WIN32
#include "bmpplatform.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum PlatformFaultKind {
    FAULT_LOCAL_ALLOC = 0, /* LocalAlloc answers null */
    FAULT_LREAD = 1,       /* _lread answers HFILE_ERROR */
    FAULT_LWRITE = 2,      /* _lwrite answers HFILE_ERROR */
    FAULT_LLSEEK = 3,      /* _llseek answers HFILE_ERROR */
    FAULT_LCLOSE = 4,      /* _lclose gives the handle up, then answers HFILE_ERROR,
                              as close() does when it reports a lost write */
    FAULT_LOPEN = 5,       /* _lopen answers HFILE_ERROR */
    FAULT_CREATEFILE = 6,  /* CreateFileA answers INVALID_HANDLE_VALUE, creating nothing */
    FAULT_FLUSH = 7,       /* FlushFileBuffers answers 0 */
    FAULT_MOVEFILE = 8,    /* MoveFileExA answers 0, moving nothing */
    FAULT_KIND_COUNT = 9
} PlatformFaultKind;

BMPPLATFORM_API void platformFailFrom(PlatformFaultKind kind, uint32_t nth);
BMPPLATFORM_API void platformFaultsReset(void);
/* Calls made of a kind since the last reset, failed ones included. */
BMPPLATFORM_API uint32_t platformCallCount(PlatformFaultKind kind);
/* Bytes currently held through LocalAlloc, and the peak since the last reset. */
BMPPLATFORM_API uint32_t platformLocalBytesInUse(void);
BMPPLATFORM_API uint32_t platformLocalBytesPeak(void);
/* Largest single LocalAlloc request since the last reset. */
BMPPLATFORM_API uint32_t platformLocalLargestRequest(void);
/* File handles currently open through _lopen and _lcreat. */
BMPPLATFORM_API uint32_t platformOpenHandleCount(void);

#ifdef __cplusplus
}
#endif

#endif /* !_WIN32 */
#endif
