// SPDX-License-Identifier: MIT
// peers.cpp - SDL2, stb_image and gdk-pixbuf as the bench's peers (peers.h).
#include "peers.h"

#include <cstring>

#if BMP_BENCH_SDL2
#include <SDL.h>
#endif
#if BMP_BENCH_STB
#include <stb_image.h>
#include <stb_image_write.h>
#endif
#if BMP_BENCH_GDK_PIXBUF
#include <gdk-pixbuf/gdk-pixbuf.h>
#endif

namespace bench {
namespace {

#if BMP_BENCH_SDL2
// A surface's pixels as the bench compares them: 8-bit surfaces with a
// palette (every 1-, 4- and 8-bit file, RLE too) as indices, others through
// their pixel format.
void fromSurface(SDL_Surface* s, Decoded* out)
{
    out->width = s->w;
    out->height = s->h;
    const SDL_PixelFormat* fmt = s->format;
    // Both conditions matter: a palette alone does not make a byte an index unless each pixel is a
    // whole byte.
    out->indexed = fmt->palette != nullptr && fmt->BitsPerPixel == 8;
    out->pixels.resize(size_t(s->w) * size_t(s->h) * (out->indexed ? 1 : 3));
    uint8_t* o = out->pixels.data();
    for (int y = 0; y < s->h; ++y) {
        // Rows lie pitch bytes apart, which may be more than their pixels need; the output has no
        // such padding.
        const uint8_t* row = static_cast<const uint8_t*>(s->pixels) + size_t(y) * size_t(s->pitch);
        if (out->indexed) {
            std::memcpy(o, row, size_t(s->w));
            o += s->w;
            continue;
        }
        for (int x = 0; x < s->w; ++x) {
            uint32_t v = 0;
            // On little-endian i386 a 3-byte pixel fills the low bytes of v and the top one stays
            // 0, the value SDL_GetRGB expects. Reading four bytes instead would take in part of
            // the next pixel.
            std::memcpy(&v, row + size_t(x) * fmt->BytesPerPixel, fmt->BytesPerPixel);
            SDL_GetRGB(v, fmt, o, o + 1, o + 2);
            o += 3;
        }
    }
}

bool sdlRead(const std::string& path, Decoded* out, std::string* why)
{
    SDL_Surface* s = SDL_LoadBMP(path.c_str());
    if (!s) {
        *why = SDL_GetError();
        return false;
    }
    // Without out the surface is loaded and freed with no conversion between.
    if (out) fromSurface(s, out);
    SDL_FreeSurface(s);
    return true;
}

bool sdlWrites(uint16_t bits)
{
    return bits == 8 || bits == 24;   // a 1-bit file loads as an 8-bit surface
}

// The surface made here stays alive across the writes until sdlRelease frees it. A null result
// means failure, with the reason in why.
void* sdlPrepare(const BenchFile& f, std::string* why)
{
    SDL_Surface* s = SDL_LoadBMP(f.path.c_str());
    if (!s) *why = SDL_GetError();
    return s;
}

bool sdlWrite(void* picture, const std::string& path)
{
    // SDL_SaveBMP answers 0 for success, the reverse of this function's bool.
    return SDL_SaveBMP(static_cast<SDL_Surface*>(picture), path.c_str()) == 0;
}

void sdlRelease(void* picture)
{
    SDL_FreeSurface(static_cast<SDL_Surface*>(picture));
}
#endif

#if BMP_BENCH_STB
bool stbRead(const std::string& path, Decoded* out, std::string* why)
{
    int w = 0, h = 0, n = 0;
    // The final 3 asks for R, G, B whatever the file holds, while n receives the file's own
    // channel count. The rows come back without padding, so a 10 x 4 picture is one block of 120
    // bytes.
    unsigned char* p = stbi_load(path.c_str(), &w, &h, &n, 3);
    if (!p) {
        *why = stbi_failure_reason();
        return false;
    }
    if (out) {
        out->width = w;
        out->height = h;
        out->indexed = false;
        out->pixels.assign(p, p + size_t(w) * size_t(h) * 3);
    }
    stbi_image_free(p);
    return true;
}

bool stbWrites(uint16_t bits)
{
    return bits == 24;
}

// What stbPrepare hands out behind a void pointer: it owns its pixels, so stbWrite needs nothing
// else from the BenchFile.
struct StbPicture {
    int width, height;
    // Three bytes a pixel and no row padding, since stbi_write_bmp takes no stride.
    std::vector<uint8_t> rgb;
};

// No file is loaded here: the picture is built from the pixels the BenchFile already holds, so
// there is no reason to report.
void* stbPrepare(const BenchFile& f, std::string*)
{
    return new StbPicture{f.kind->width, f.kind->height, f.rgb};
}

bool stbWrite(void* picture, const std::string& path)
{
    const StbPicture* p = static_cast<const StbPicture*>(picture);
    return stbi_write_bmp(path.c_str(), p->width, p->height, 3, p->rgb.data()) != 0;
}

void stbRelease(void* picture)
{
    // The cast back to the real type is needed for the vector's destructor to run.
    delete static_cast<StbPicture*>(picture);
}
#endif

#if BMP_BENCH_GDK_PIXBUF
bool gdkRead(const std::string& path, Decoded* out, std::string* why)
{
    // GLib requires an error pointer to start as null; it is set only on failure and then belongs
    // to the caller.
    GError* error = nullptr;
    GdkPixbuf* pb = gdk_pixbuf_new_from_file(path.c_str(), &error);
    if (!pb) {
        *why = error ? error->message : "no pixbuf";
        if (error) g_error_free(error);
        return false;
    }
    if (out) {
        const int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb);
        const int channels = gdk_pixbuf_get_n_channels(pb), stride = gdk_pixbuf_get_rowstride(pb);
        // These bytes belong to the pixbuf, so the copy has to finish before the unref below.
        const uint8_t* base = gdk_pixbuf_read_pixels(pb);
        out->width = w;
        out->height = h;
        out->indexed = false;
        out->pixels.resize(size_t(w) * size_t(h) * 3);
        uint8_t* o = out->pixels.data();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // A fourth channel, alpha, is stepped over. With a stride of 16 and 3 channels,
                // the pixel at x 2, y 1 starts at byte 16 + 6 = 22.
                const uint8_t* px = base + size_t(y) * size_t(stride) + size_t(x) * size_t(channels);
                *o++ = px[0];
                *o++ = px[1];
                *o++ = px[2];
            }
    }
    g_object_unref(pb);
    return true;
}

bool gdkWrites(uint16_t bits)
{
    return bits == 24;
}

// The caller holds the one reference to the pixbuf until gdkRelease drops it; null means failure.
void* gdkPrepare(const BenchFile& f, std::string* why)
{
    GError* error = nullptr;
    GdkPixbuf* pb = gdk_pixbuf_new_from_file(f.path.c_str(), &error);
    if (!pb) {
        *why = error ? error->message : "no pixbuf";
        if (error) g_error_free(error);
    }
    return pb;
}

bool gdkWrite(void* picture, const std::string& path)
{
    GError* error = nullptr;
    // The last nullptr ends the variable list of save options, here empty.
    const gboolean ok = gdk_pixbuf_save(static_cast<GdkPixbuf*>(picture), path.c_str(), "bmp", &error, nullptr);
    // Only success or failure is passed on, but the error still has to be freed.
    if (error) g_error_free(error);
    return ok;
}

void gdkRelease(void* picture)
{
    g_object_unref(static_cast<GdkPixbuf*>(picture));
}
#endif

}  // namespace

const std::vector<ReadPeer>& readPeers()
{
    // Built on the first call and shared by later ones, so the returned reference stays valid. The
    // list is empty when no peer is compiled in.
    static const std::vector<ReadPeer> peers = {
#if BMP_BENCH_SDL2
        {"SDL2", true, sdlRead},
#endif
#if BMP_BENCH_STB
        {"stb_image", false, stbRead},
#endif
#if BMP_BENCH_GDK_PIXBUF
        {"gdk-pixbuf", false, gdkRead},
#endif
    };
    return peers;
}

const std::vector<WritePeer>& writePeers()
{
    // The entries fill WritePeer by position, so the functions must keep its field order: writes,
    // prepare, write, release.
    static const std::vector<WritePeer> peers = {
#if BMP_BENCH_SDL2
        {"SDL2", sdlWrites, sdlPrepare, sdlWrite, sdlRelease},
#endif
#if BMP_BENCH_STB
        {"stb_image", stbWrites, stbPrepare, stbWrite, stbRelease},
#endif
#if BMP_BENCH_GDK_PIXBUF
        {"gdk-pixbuf", gdkWrites, gdkPrepare, gdkWrite, gdkRelease},
#endif
    };
    return peers;
}

std::string missingPeers()
{
    // The tests mirror those of the two lists, so a peer is either in both lists or named here.
    // Each name brings its own leading space, which also separates it from the one before.
    std::string missing;
#if !BMP_BENCH_SDL2
    missing += " SDL2 (libsdl2-dev:i386)";
#endif
#if !BMP_BENCH_STB
    missing += " stb_image (libstb-dev:i386)";
#endif
#if !BMP_BENCH_GDK_PIXBUF
    missing += " gdk-pixbuf (libgdk-pixbuf-2.0-dev:i386)";
#endif
    return missing;
}

}  // namespace bench
