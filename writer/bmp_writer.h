// bmp_writer.h - WRITEBITMAP's work: a host rectangle as an uncompressed BMP.
#pragma once
#include <cstdint>
#include "bmp.h"

int16_t writeBmpFile(HGLOBAL file, ImageDescriptor* image);
int16_t writePalette(HGLOBAL file, const ImageDescriptor* image, int16_t* colorCount);
int16_t writeRows(HGLOBAL file, const ImageDescriptor* image);
