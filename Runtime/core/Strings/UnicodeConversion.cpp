/*
 * Converts text between UTF-8 and 16-bit units in a single forward pass, writing straight into the
 * caller's buffer. From UTF-8, the lead byte gives the length of a sequence, the length is checked
 * against the remaining input, the bytes are checked for form, and only then is the code point put
 * together. The way back pairs surrogates first and then picks one to four bytes by the size of
 * the code point. Neither direction writes a terminator or checks the room in the output.
 */
#include "Runtime/core/Strings/UnicodeConversion.h"

namespace
{
// Continuation bytes that follow each lead byte. Leads 0xF8-0xFF announce the
// five- and six-byte forms, which the well-formedness check then refuses.
int FollowingBytes(uint8_t lead)
{
    // Stray continuation bytes, 0x80 to 0xBF, also land here as sequences of one byte;
    // IsWellFormed refuses them.
    if (lead < 0xC0)
        return 0;
    if (lead < 0xE0)
        return 1;
    if (lead < 0xF0)
        return 2;
    if (lead < 0xF8)
        return 3;
    if (lead < 0xFC)
        return 4;
    return 5;
}

// What the encoding added to the code point for a sequence of each length.
const uint32_t kSequenceOffsets[6] = {0x00000000u, 0x00003080u, 0x000E2080u, 0x03C82080u, 0xFA082080u, 0x82082080u};

// All length bytes must be readable, which the caller makes sure of by testing for a cut sequence
// first.
bool IsWellFormed(const uint8_t* sequence, int length)
{
    const uint8_t lead = sequence[0];
    // Leads 0xC0 and 0xC1 could only encode values below 0x80, which fit in one byte, so they are
    // overlong whatever follows.
    if ((lead >= 0x80 && lead < 0xC2) || lead > 0xF4)
        return false;
    for (int i = 1; i < length; ++i)
    {
        if (sequence[i] < 0x80 || sequence[i] > 0xBF)
            return false;
    }
    if (length < 2)
        return true;
    // Second-byte limits that shut out overlong forms, encoded surrogates
    // (after 0xED) and code points above U+10FFFF (after 0xF4).
    const uint8_t second = sequence[1];
    switch (lead)
    {
    case 0xE0:
        return second >= 0xA0;
    case 0xED:
        return second < 0xA0;
    case 0xF0:
        return second >= 0x90;
    case 0xF4:
        return second < 0x90;
    default:
        return true;
    }
}
} // namespace

bool ConvertUTF8ToUTF16(const char* source, int32_t byteCount, uint16_t* output, int32_t& outputCount)
{
    const uint8_t* cursor = reinterpret_cast<const uint8_t*>(source);
    // A negative count is treated as empty input.
    const uint8_t* end = cursor + (byteCount > 0 ? byteCount : 0);
    int32_t written = 0;
    while (cursor < end)
    {
        const int following = FollowingBytes(*cursor);
        // Must come before the form check, which would otherwise read past the end. With two bytes
        // left, a lead that needs two more gives 2 >= 2 and stops.
        if (following >= end - cursor)
            break;
        if (!IsWellFormed(cursor, following + 1))
        {
            outputCount = 0;
            return false;
        }
        uint32_t codePoint = 0;
        // Adds the bytes with their marker bits still in and removes those in one subtraction. For
        // C3 A9: (0xC3 << 6) + 0xA9 = 0x3169, less 0x3080 is 0xE9.
        for (int i = 0; i <= following; ++i)
            codePoint = (codePoint << 6) + *cursor++;
        codePoint -= kSequenceOffsets[following];
        const bool single = codePoint <= 0xFFFF && (codePoint < 0xD800 || codePoint > 0xDFFF);
        output[written++] = static_cast<uint16_t>(single ? codePoint : 0xFFFD);
    }
    outputCount = written;
    return true;
}

bool ConvertUTF16ToUTF8(const uint16_t* source, int32_t unitCount, char* output, int32_t& outputCount)
{
    uint8_t* out = reinterpret_cast<uint8_t*>(output);
    int32_t written = 0;
    for (int32_t i = 0; i < unitCount; ++i)
    {
        uint32_t codePoint = source[i];
        // The bound is tested before the next unit is read, so a high surrogate at the very end
        // counts as a lone one.
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF && i + 1 < unitCount && source[i + 1] >= 0xDC00 &&
            source[i + 1] <= 0xDFFF)
        {
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (source[i + 1] - 0xDC00u);
            // The low surrogate is used up here; without this step it would be encoded a second
            // time on its own.
            ++i;
        }
        if (codePoint < 0x80)
        {
            out[written++] = static_cast<uint8_t>(codePoint);
        }
        else if (codePoint < 0x800)
        {
            out[written++] = static_cast<uint8_t>(0xC0 | (codePoint >> 6));
            out[written++] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
        }
        else if (codePoint < 0x10000)
        {
            out[written++] = static_cast<uint8_t>(0xE0 | (codePoint >> 12));
            out[written++] = static_cast<uint8_t>(0x80 | ((codePoint >> 6) & 0x3F));
            out[written++] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
        }
        else
        {
            out[written++] = static_cast<uint8_t>(0xF0 | (codePoint >> 18));
            out[written++] = static_cast<uint8_t>(0x80 | ((codePoint >> 12) & 0x3F));
            out[written++] = static_cast<uint8_t>(0x80 | ((codePoint >> 6) & 0x3F));
            out[written++] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
        }
    }
    outputCount = written;
    return true;
}
