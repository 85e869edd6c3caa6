/*
 * Puts texts on a bit stream and takes them back through one stateless shared object, both
 * directions capping the length at the smaller of the caller's limit and kMaxCharacters.
 */
#include "Platform/raknet/StringCompressor.h"

#include <algorithm>

#include "Platform/raknet/BitStream.h"

namespace raknet
{
StringCompressor& StringCompressor::Instance()
{
    static StringCompressor s_Instance;
    return s_Instance;
}

void StringCompressor::EncodeString(const std::string& text, uint32_t maxCharacters, BitStream& output) const
{
    const size_t limit = std::min<uint32_t>(maxCharacters, kMaxCharacters);
    const size_t count = std::min(text.size(), limit);
    // The limit is at most 4096, so the count fits 16 bits uncut.
    output.WriteUInt16(static_cast<uint16_t>(count));
    output.WriteBytes(reinterpret_cast<const uint8_t*>(text.data()), count);
}

bool StringCompressor::DecodeString(std::string& out, uint32_t maxCharacters, BitStream& input) const
{
    out.clear();
    const uint32_t start = input.GetReadOffset();
    uint16_t count = 0;
    if (!input.ReadUInt16(count))
        return false;
    const uint32_t limit = std::min<uint32_t>(maxCharacters, kMaxCharacters);
    // Checked before the resize, so a stated 65535 allocates nothing; times 8 that is 524280, well
    // within 32 bits.
    if (count > limit || static_cast<uint32_t>(count) * 8 > input.GetNumberOfUnreadBits())
    {
        // The count is already consumed, so rewind to zero and skip forward to where this call
        // began.
        input.ResetReadPointer();
        input.IgnoreBits(start);
        return false;
    }
    out.resize(count);
    input.ReadBytes(reinterpret_cast<uint8_t*>(out.data()), count);
    return true;
}
} // namespace raknet
