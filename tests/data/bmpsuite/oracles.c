// SPDX-License-Identifier: MIT
/* oracles.c - three independent BMP decoders of Debian's packages (stb_image,
 * gdk-pixbuf, SDL2) over the files named on the command line, for
 * make_expectations.py. For each file and decoder it writes one line
 *
 *   <file> <decoder> ok <width> <height> <palette entries or 0>
 *
 * followed by width * height * 3 bytes (red, green, blue, rows top-down) and,
 * for SDL2's palette images, width * height index bytes and the palette's
 * entries as red, green, blue; or the line
 *
 *   <file> <decoder> refused
 *
 * when the decoder does not read the file. Alpha is dropped, never blended.
 * Built for i386 by the Linux builds without sanitizers (cmake/tests.cmake:
 * bin/bmpsuite_oracles) against the packages tools/setup-debian.sh installs;
 * the test programs do not use it.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <SDL.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#include <stb/stb_image.h>

static void refused(const char* file, const char* decoder)
{
    printf("%s %s refused\n", file, decoder);
}

static void header(const char* file, const char* decoder, int width, int height, int entries)
{
    printf("%s %s ok %d %d %d\n", file, decoder, width, height, entries);
}

static void stbDecode(const char* file)
{
    int width, height, channels;
    unsigned char* rgb = stbi_load(file, &width, &height, &channels, 3);
    if (rgb == NULL) {
        refused(file, "stb");
        return;
    }
    header(file, "stb", width, height, 0);
    fwrite(rgb, 3, (size_t)width * (size_t)height, stdout);
    stbi_image_free(rgb);
}

static void pixbufDecode(const char* file)
{
    GError* error = NULL;
    GdkPixbuf* image = gdk_pixbuf_new_from_file(file, &error);
    if (image == NULL) {
        g_clear_error(&error);
        refused(file, "gdk-pixbuf");
        return;
    }
    const int width = gdk_pixbuf_get_width(image);
    const int height = gdk_pixbuf_get_height(image);
    const int stride = gdk_pixbuf_get_rowstride(image);
    const int step = gdk_pixbuf_get_n_channels(image);
    const guchar* pixels = gdk_pixbuf_read_pixels(image);
    header(file, "gdk-pixbuf", width, height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) fwrite(pixels + (size_t)y * stride + (size_t)x * step, 1, 3, stdout);
    }
    g_object_unref(image);
}

static void sdlDecode(const char* file)
{
    SDL_Surface* image = SDL_LoadBMP(file);
    if (image == NULL) {
        refused(file, "sdl2");
        return;
    }
    SDL_PixelFormat* format = image->format;
    const int indexed = format->BitsPerPixel == 8 && format->palette != NULL;
    const int entries = indexed ? format->palette->ncolors : 0;
    header(file, "sdl2", image->w, image->h, entries);
    SDL_LockSurface(image);
    const int bytes = format->BytesPerPixel;
    for (int y = 0; y < image->h; ++y) {
        for (int x = 0; x < image->w; ++x) {
            const uint8_t* at = (const uint8_t*)image->pixels + (size_t)y * image->pitch + (size_t)x * bytes;
            uint32_t value = 0;
            memcpy(&value, at, (size_t)bytes); /* little-endian machine */
            uint8_t rgb[3];
            SDL_GetRGB(value, format, &rgb[0], &rgb[1], &rgb[2]);
            fwrite(rgb, 1, 3, stdout);
        }
    }
    if (indexed) {
        for (int y = 0; y < image->h; ++y) {
            fwrite((const uint8_t*)image->pixels + (size_t)y * image->pitch, 1, (size_t)image->w, stdout);
        }
        for (int k = 0; k < entries; ++k) {
            const SDL_Color c = format->palette->colors[k];
            const uint8_t rgb[3] = {c.r, c.g, c.b};
            fwrite(rgb, 1, 3, stdout);
        }
    }
    SDL_UnlockSurface(image);
    SDL_FreeSurface(image);
}

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        stbDecode(argv[i]);
        pixbufDecode(argv[i]);
        sdlDecode(argv[i]);
    }
    return fflush(stdout) == 0 ? 0 : 1;
}
