#pragma once

#include <cstddef>

// Writes all of the bytes to an open file descriptor, going on after
// interrupted and partial writes. False on any other failure.
bool writeAllToDescriptor (int descriptor, const char* data, std::size_t size);
