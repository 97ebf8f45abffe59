// SPDX-License-Identifier: MIT
// read_bitmap_export.cpp - the export READBITMAP and its frame: the host's
// progress callback goes into this call's relay, a file the host left open is
// closed, the pixel reader (pixel_reader.cpp) works on a private copy of the
// host's descriptor with the processor's features as processorFeatures
// answers them (in the plain test build, none), the copy goes back over the
// host's whatever the result, and a file that was open is reopened for
// reading, its reopen's answer becoming the result. A null progress record means no reports; a null
// descriptor gives ERR_BAD_REGION without any pixel or palette work.
#include <cstring>

#include "bmp.h"
#include "common/cpu_features.h"
#include "fileio/file_ops.h"
#include "fileio/open_state.h"
#include "host/progress_relay.h"
#include "reader/pixel_reader.h"

extern "C" BMP_API int32_t BMP_CDECL READBITMAP(HGLOBAL file, ImageDescriptor* image, ProgressRecord* progress)
{
    const ProgressRelay relay = relayFor(progress);
    const bool wasOpen = hostLeftOpen(file);
    if (wasOpen) fileClose(file);

    int16_t result = ERR_BAD_REGION;
    if (image != nullptr) {
        ImageDescriptor copy;
        std::memcpy(&copy, image, sizeof copy);
        result = readBitmapInto(file, &copy, relay, processorFeatures);
        std::memcpy(image, &copy, sizeof copy);
    }

    // The host gets its file back open for reading, and the reopen's answer.
    if (wasOpen) result = fileOpen(file, FILE_MODE_READ);
    return int32_t(result);
}
