// SPDX-License-Identifier: MIT
// peers.h - the BMP readers and writers a user would pick instead of the
// module, built for i386 from Debian's packages: SDL2, stb_image (with
// stb_image_write) and gdk-pixbuf. Each is used as its own documentation
// shows: a file name in, a surface, buffer or pixbuf out, and back. Those
// the build did not find are left out of the list. Pillow runs in Python
// (pillow_peer.py).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "bench_files.h"

namespace bench {

struct ReadPeer {
    const char* name;
    bool keepsIndices;   // hands palette indices back (else R, G, B)
    // Reads the file and frees what it made; with out, hands its picture
    // over first. On failure, false and why.
    bool (*read)(const std::string& path, Decoded* out, std::string* why);
};

struct WritePeer {
    const char* name;
    bool (*writes)(uint16_t bits);   // the depths it writes as they are
    // The peer's own in-memory picture of a file, made before timing.
    void* (*prepare)(const BenchFile& f, std::string* why);
    bool (*write)(void* picture, const std::string& path);
    void (*release)(void* picture);
};

const std::vector<ReadPeer>& readPeers();
const std::vector<WritePeer>& writePeers();
// The peers the build left out, and why ("" when none).
std::string missingPeers();

}  // namespace bench
