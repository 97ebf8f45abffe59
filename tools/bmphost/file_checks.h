// SPDX-License-Identifier: MIT
// file_checks.h - what bmphost finds out about a path by itself, with the
// system's own calls rather than the module's: whether it is a regular file
// (the only kind it hands to the module), and after the module answered
// ERR_OPEN_FAILED, why the file could not be opened or replaced.
#pragma once
#include <string>

// What is at a path, as the system sees it through links.
enum class PathKind { Nothing, RegularFile, Folder, Pipe, Device, Socket, Other };

PathKind pathKind(const std::string& path);

// The words for a kind: "a folder", "a FIFO (a named pipe)", "a device", ...
const char* kindWords(PathKind kind);

// After a read's ERR_OPEN_FAILED: why the file could not be opened, as far
// as a stat and a trial open tell ("there is no file by that name", "it is
// in use by another program, which has it open for writing", ...); empty
// when they tell nothing.
std::string whyNotOpened(const std::string& path);

// After a save's ERR_OPEN_FAILED: why no new file could be made beside the
// path, or the file there may not be replaced ("the file there is
// read-only", "the folder ... does not exist", ...); empty when nothing
// tells.
std::string whyNotSaved(const std::string& path);
