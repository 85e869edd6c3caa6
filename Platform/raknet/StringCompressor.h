#pragma once
// StringCompressor: texts on a BitStream with their length and a character
// limit. The coding is a 16-bit character count followed by the bytes; the
// decoder refuses a count above the limit or one that needs more bits than
// the stream has left, so a peer cannot make the reader allocate or read
// beyond its packet. Texts are bytes (UTF-8 passes through unchanged).
#include <cstdint>
#include <string>

namespace raknet
{
class BitStream;

class StringCompressor
{
public:
    // The largest limit a caller may give; longer texts are cut to the limit.
    static constexpr uint32_t kMaxCharacters = 4096;

    static StringCompressor& Instance();

    // Writes at most maxCharacters characters of text (and at most
    // kMaxCharacters).
    void EncodeString(const std::string& text, uint32_t maxCharacters, BitStream& output) const;
    // False, with out empty and the read position unchanged, when the stream
    // is too short or holds a longer text than maxCharacters.
    bool DecodeString(std::string& out, uint32_t maxCharacters, BitStream& input) const;
};
} // namespace raknet
