#pragma once
// A byte count as short text, written into the caller's buffer. This is the
// allocation-free form of FormatBytes for code below the memory manager.
#include <cstddef>
#include <cstdint>

// "511 B", "0.5 KB", "256.0 MB", "0.50 GB"; "Unknown" for a negative count.
// Returns what snprintf returns; the text is cut to size - 1 characters.
int FormatBytesToBuffer(char* buffer, size_t size, int64_t bytes);
