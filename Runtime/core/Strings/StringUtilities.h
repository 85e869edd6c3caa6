#pragma once
// Free functions over NUL-terminated texts and engine strings. Every function
// that returns an engine string creates it under the String label.
#include <cstdint>

#include "Runtime/core/Containers/EngineString.h"

// A byte count as short text: "511 B", "0.5 KB", "256.0 MB", "0.50 GB";
// "Unknown" for a negative count.
core::string FormatBytes(int64_t bytes);
