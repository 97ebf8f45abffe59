// SPDX-License-Identifier: MIT
/* consumer.c - links the installed module at build time (bmp::bmp) and
 * calls it: LibMain, GETWRITERCAPABILITY, and GETBITMAPVALID on a FileRecord
 * built with the platform's global memory calls for a file that does not
 * exist. Prints "consumer ok" and exits 0 when every answer is right. */
#include <stdio.h>
#include <string.h>

#include "bmp.h"

int main(void)
{
    static const char path[] = "no-such-folder/no-such-file.bmp";
    const int32_t payload = (int32_t)(BMP_FILE_RECORD_PATH_OFFSET + sizeof path);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, (SIZE_T)payload + 4);
    unsigned char* base = block ? (unsigned char*)GlobalLock(block) : NULL;
    int32_t valid;
    int ok = 1;

    if (!base) { printf("no global memory\n"); return 1; }
    memcpy(base, &payload, 4);
    ((FileRecord*)(base + 4))->hFile = HFILE_ERROR;
    memcpy(base + 4 + BMP_FILE_RECORD_PATH_OFFSET, path, sizeof path);
    GlobalUnlock(block);

    if (LibMain(NULL) != 1) { printf("LibMain did not answer 1\n"); ok = 0; }
    if (GETWRITERCAPABILITY(2, 0) != 1 || GETWRITERCAPABILITY(4, 0) != 0) {
        printf("GETWRITERCAPABILITY answered wrongly\n");
        ok = 0;
    }
    valid = GETBITMAPVALID(block);
    if (valid != ERR_OPEN_FAILED) { printf("GETBITMAPVALID of a missing file: %d\n", (int)valid); ok = 0; }
    GlobalFree(block);
    printf("%s\n", ok ? "consumer ok" : "consumer failed");
    return ok ? 0 : 1;
}
