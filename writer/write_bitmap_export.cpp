// SPDX-License-Identifier: MIT
// write_bitmap_export.cpp - the export WRITEBITMAP and its frame: the host's
// progress callback is saved for the relay, the compression request is
// cleared, and the writer works on a private copy of the host's descriptor,
// which is never written. The work itself is in bmp_writer.cpp. A null
// progress record means no reports; a null descriptor is refused with
// ERR_BAD_REGION before any file operation.
#include <cstring>

#include "bmp.h"
#include "host/module_state.h"
#include "host/progress_relay.h"
#include "writer/bmp_writer.h"

extern "C" BMP_API int32_t BMP_CDECL WRITEBITMAP(ImageDescriptor* image, HGLOBAL file, ProgressRecord* progress)
{
    if (progress != nullptr) {
        moduleState.hostCallback = progress->callback;
        moduleState.hostContext = progress->context;
        progress->compress = 0;  // files are always written uncompressed
    } else {
        moduleState.hostCallback = nullptr;
        moduleState.hostContext = 0;
    }
    moduleState.internalProgress = progressRelay;
    if (image == nullptr) return ERR_BAD_REGION;

    ImageDescriptor copy;
    std::memcpy(&copy, image, sizeof copy);
    return int32_t(writeBmpFile(file, &copy));
}
