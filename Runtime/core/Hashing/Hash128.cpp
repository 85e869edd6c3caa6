/*
 * Renders a hash as text by hex-encoding a plain copy of its 16 bytes.
 */
#include "Runtime/core/Hashing/Hash128.h"

#include <cstring>

#include "Runtime/core/Strings/StringUtilities.h"

core::string Hash128ToString(const Hash128& hash)
{
    uint8_t bytes[16];
    std::memcpy(bytes, &hash, sizeof(bytes));
    return HexOf16Bytes(bytes);
}
