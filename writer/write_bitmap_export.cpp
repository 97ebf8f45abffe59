// SPDX-License-Identifier: MIT
// write_bitmap_export.cpp - the export WRITEBITMAP and its frame: the host's
// progress callback goes into this call's relay, the compression request is
// cleared, and the writer works on a private copy of the host's descriptor,
// which is never written. The work itself is in bmp_writer.cpp. A null
// progress record means no reports; a null descriptor is refused with
// ERR_BAD_REGION before any file operation.
#include <cstring>

#include "bmp.h"
#include "host/progress_relay.h"
#include "writer/bmp_writer.h"

extern "C" BMP_API int32_t BMP_CDECL WRITEBITMAP(ImageDescriptor* image, HGLOBAL file, ProgressRecord* progress)
{
    const ProgressRelay relay = relayFor(progress);
    if (progress != nullptr) progress->compress = 0;  // files are always written uncompressed
    if (image == nullptr) return ERR_BAD_REGION;

    ImageDescriptor copy;
    std::memcpy(&copy, image, sizeof copy);
    return int32_t(writeBmpFile(file, &copy, relay));
}
