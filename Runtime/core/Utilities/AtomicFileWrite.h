#pragma once
// Files replaced whole or not at all: the bytes go to "<path>.tmp" beside the
// file, are flushed to disk and renamed over it, so a crash, a killed process
// or a full disk leaves the previous file or the new one, never a torn one.
// Any thread; two writers of one path at once are the caller's to prevent.
#include <cstddef>

// Writes size bytes at data to path with the given permission bits (for a new
// file). On failure the temporary is removed, the old file is untouched, false
// is returned and errno holds the first failure's code.
bool WriteFileAtomically(const char* path, const void* data, size_t size, unsigned mode);
