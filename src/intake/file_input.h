#pragma once

#include <string>

namespace orlisk {

// Opens a regular file for reading without blocking on FIFOs or devices.
// Returns the descriptor, or -1 with a message naming the path in error.
int openInputFile(const std::string& path, std::string& error);

// Reads a whole regular file. False with a message naming the path on failure.
bool readWholeFile(const std::string& path, std::string& content, std::string& error);

}  // namespace orlisk
