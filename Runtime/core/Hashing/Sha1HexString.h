#pragma once
// SHA-1 digests as text: the 40 lowercase hexadecimal characters of the 20-byte
// digest, two per byte in digest order, high nibble first. The one SHA-1 of the
// engine; any thread.
#include <cstddef>

#include "Runtime/core/Containers/EngineString.h"

// A new string under the String label.
core::string Sha1HexString(const void* data, size_t length);
