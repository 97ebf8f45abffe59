// pixel_reader.h - READBITMAP's work: a file's rows into a host rectangle.
#pragma once
#include <cstdint>
#include "bmp.h"

int16_t readPixels(HGLOBAL file, ImageDescriptor* image);
int16_t checkFileDepth(const ImageDescriptor* image, const BITMAPINFOHEADER* fileHeader);
int16_t readRows(HGLOBAL file, ImageDescriptor* image, const BITMAPINFOHEADER* fileHeader);
