/*
 * Formats, parses, compares, searches, splits and hex-encodes text. Number formatting goes through
 * one bounded buffer, both SplitString forms share one loop, and the case-insensitive functions
 * fold bytes with the same ASCII helper, so they agree on what is equal. The parsers report no
 * errors: they stop at the first character that does not fit and return what they have. Searches
 * return -1 for "not found", which TrimString relies on to recognise a text with nothing to keep.
 */
#include "Runtime/core/Strings/StringUtilities.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/core/Strings/ByteCountText.h"

namespace
{
const char kLowerHexDigits[] = "0123456789abcdef";

// Works on unsigned char, so callers cast first; bytes above 127 then stay positive and compare in
// the right order.
inline unsigned char FoldCase(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

inline core::string MakeString(const char* text, size_t length, MemoryLabel label = kMemString)
{
    core::string result(label);
    result.Assign(text, length);
    return result;
}

// The attribute makes the compiler check the arguments against the format. It sits on a separate
// declaration because GCC rejects it after the parameter list of a definition.
core::string FormatNumber(const char* format, ...) __attribute__((format(printf, 1, 2)));

core::string FormatNumber(const char* format, ...)
{
    // Longer text is cut at 254 characters; a 64-bit integer needs at most 20.
    char buffer[255];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return core::string(buffer);
}

inline bool InSet(const char* set, char c)
{
    // strchr also finds the terminator of the set, so NUL is excluded explicitly; otherwise an
    // embedded NUL would count as a member of every set.
    return std::strchr(set, c) != nullptr && c != '\0';
}

// The one splitting algorithm behind both SplitString forms.
void SplitCharacters(const char* text, size_t length, char separator, dynamic_array<core::string>& output, int maximum)
{
    // The whole text is one piece here, even when it is empty or consists of separators.
    if (maximum == 1)
    {
        output.PushBack(MakeString(text, length));
        return;
    }
    size_t appended = 0;
    size_t start = 0;
    for (size_t i = 0; i < length; ++i)
    {
        if (text[i] != separator)
            continue;
        // Adjacent or leading separators leave i equal to start; such empty pieces are neither
        // stored nor counted towards the maximum.
        if (i > start)
        {
            output.PushBack(MakeString(text + start, i - start));
            ++appended;
        }
        start = i + 1;
        // For "a,b,c" with a maximum of 2, the loop stops after "a" with start at 2, and "b,c"
        // becomes the final piece. The rest is not cleaned, so "a,,b" ends with ",b".
        if (maximum >= 2 && appended == static_cast<size_t>(maximum - 1))
            break;
    }
    // After a trailing separator start equals length, so no empty last piece is added.
    if (start < length)
        output.PushBack(MakeString(text + start, length - start));
}
} // namespace

core::string VPrintfToString(const char* format, va_list args)
{
    char buffer[10240];
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    return core::string(buffer);
}

core::string PrintfToString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    core::string result = VPrintfToString(format, args);
    va_end(args);
    return result;
}

int VFormatToBuffer(char* buffer, size_t size, const char* format, va_list args)
{
    return std::vsnprintf(buffer, size, format, args);
}

int FormatToBuffer(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    return result;
}

core::string FormatInt(int32_t value)
{
    return FormatNumber("%i", value);
}

core::string FormatUInt(uint32_t value)
{
    return FormatNumber("%u", value);
}

core::string FormatInt64(int64_t value)
{
    // int64_t is long on some platforms and long long on others; the cast makes the argument match
    // the format on both.
    return FormatNumber("%lli", static_cast<long long>(value));
}

core::string FormatUInt64(uint64_t value)
{
    return FormatNumber("%llu", static_cast<unsigned long long>(value));
}

core::string FormatDouble(double value)
{
    return FormatNumber("%f", value);
}

core::string FormatBytes(int64_t bytes)
{
    // The longest result, for the largest int64_t, is "8589934592.00 GB", 16 characters.
    char buffer[64];
    FormatBytesToBuffer(buffer, sizeof(buffer), bytes);
    return core::string(buffer);
}

int64_t ParseIntText(const char* text)
{
    // Same accepted text as atol, but strtoll saturates where atol's overflow
    // is undefined; errno is left as the caller had it.
    const int savedErrno = errno;
    const long long value = std::strtoll(text, nullptr, 10);
    errno = savedErrno;
    return static_cast<int64_t>(value);
}

uint64_t ParseUInt64Text(const char* text)
{
    // strtoull sets errno on overflow, so the caller's value is saved and put back.
    const int savedErrno = errno;
    const unsigned long long value = std::strtoull(text, nullptr, 10);
    errno = savedErrno;
    return static_cast<uint64_t>(value);
}

float ParseFloatText(const char* text, int* consumed)
{
    const char* cursor = text;
    bool negative = false;
    if (*cursor == '+' || *cursor == '-')
    {
        negative = *cursor == '-';
        ++cursor;
    }
    const char* afterSign = cursor;
    bool anyDigit = false;
    // Digits accumulate in double and are narrowed to float once at the end, which limits rounding
    // error.
    double value = 0.0;
    while (*cursor >= '0' && *cursor <= '9')
    {
        value = value * 10.0 + (*cursor - '0');
        anyDigit = true;
        ++cursor;
    }
    if (*cursor == '.')
    {
        const char* afterPoint = cursor + 1;
        // Each digit is weighted a tenth of the one before: ".25" adds 2 * 0.1 and then 5 * 0.01.
        double scale = 0.1;
        while (*afterPoint >= '0' && *afterPoint <= '9')
        {
            value += (*afterPoint - '0') * scale;
            scale *= 0.1;
            anyDigit = true;
            ++afterPoint;
        }
        // The point counts as read when there is a digit on either side of it: "5." consumes 2
        // bytes and ".5" also 2, but a lone "." consumes none.
        if (anyDigit)
            cursor = afterPoint;
    }
    if (!anyDigit)
        cursor = afterSign;
    if (consumed != nullptr)
        *consumed = static_cast<int>(cursor - text);
    return static_cast<float>(negative ? -value : value);
}

int CompareStringsOrdinal(const char* a, const char* b)
{
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    // Checking x alone for the end is enough: if y ends first, its NUL differs from the byte in x
    // and stops the loop.
    while (*x != 0 && *x == *y)
    {
        ++x;
        ++y;
    }
    return static_cast<int>(*x) - static_cast<int>(*y);
}

int CompareStringsIgnoreCase(const char* a, const char* b)
{
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    while (*x != 0 && FoldCase(*x) == FoldCase(*y))
    {
        ++x;
        ++y;
    }
    return static_cast<int>(FoldCase(*x)) - static_cast<int>(FoldCase(*y));
}

int CompareIgnoreCaseN(const char* a, const char* b, size_t n)
{
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    for (size_t i = 0; i < n; ++i)
    {
        const int difference = static_cast<int>(FoldCase(x[i])) - static_cast<int>(FoldCase(y[i]));
        if (difference != 0)
            return difference;
        // The folded bytes are equal at this point, so a NUL in a means b ends here too, and
        // neither text is read further.
        if (x[i] == 0)
            break;
    }
    return 0;
}

bool StringStartsWith(const char* text, const char* prefix)
{
    for (; *prefix != '\0'; ++prefix, ++text)
    {
        // A text shorter than the prefix fails here, because its NUL differs from the prefix byte,
        // before anything past its end is read.
        if (*text != *prefix)
            return false;
    }
    return true;
}

bool StringStartsWithIgnoreCase(const char* text, const char* prefix)
{
    for (; *prefix != '\0'; ++prefix, ++text)
    {
        if (FoldCase(static_cast<unsigned char>(*text)) != FoldCase(static_cast<unsigned char>(*prefix)))
            return false;
    }
    return true;
}

bool StringEndsWith(const char* text, size_t textLength, const char* suffix, size_t suffixLength)
{
    // Without this check the subtraction below would wrap and point outside the text.
    if (textLength < suffixLength)
        return false;
    return std::memcmp(text + textLength - suffixLength, suffix, suffixLength) == 0;
}

bool StringEndsWithIgnoreCase(const char* text, size_t textLength, const char* suffix, size_t suffixLength)
{
    if (textLength < suffixLength)
        return false;
    return CompareIgnoreCaseN(text + textLength - suffixLength, suffix, suffixLength) == 0;
}

core::string ConcatCStrings(const char* a, const char* b)
{
    const size_t lengthA = std::strlen(a);
    const size_t lengthB = std::strlen(b);
    core::string result;
    // Reserving the full length up front lets both appends fit without regrowing the string.
    result.Reserve(lengthA + lengthB);
    result.Append(a, lengthA);
    result.Append(b, lengthB);
    return result;
}

core::string AppendCString(const core::string& text, const char* tail)
{
    const size_t tailLength = std::strlen(tail);
    core::string result;
    result.Reserve(text.size() + tailLength);
    result.Append(text.data(), text.size());
    result.Append(tail, tailLength);
    return result;
}

core::string JoinWithSeparator(const core::string& a, const char* separator, const core::string& b)
{
    core::string result(a);
    if (!a.empty() && !b.empty())
        result.Append(separator);
    result.Append(b);
    return result;
}

core::string TrimString(const core::string& text, const char* characters)
{
    const int first = FindFirstNotOf(text, characters);
    if (first < 0)
        return core::string();
    // A first match guarantees a last one at or after it, so the length is at least 1. For "  ab "
    // the positions are 2 and 3, giving length 2.
    const int last = FindLastNotOf(text, characters);
    return MakeString(text.data() + first, static_cast<size_t>(last - first + 1));
}

void SplitString(const core::string& text, char separator, dynamic_array<core::string>& output, int maximum)
{
    SplitCharacters(text.data(), text.size(), separator, output, maximum);
}

dynamic_array<core::string> SplitString(const char* text, size_t length, char separator)
{
    dynamic_array<core::string> pieces;
    SplitCharacters(text, length, separator, pieces, 0);
    return pieces;
}

int FindFirstNotOf(const core::string& text, const char* set, size_t position)
{
    for (size_t i = position; i < text.size(); ++i)
    {
        if (!InSet(set, text[i]))
            return static_cast<int>(i);
    }
    return -1;
}

int FindLastNotOf(const core::string& text, const char* set, size_t position)
{
    if (text.empty())
        return -1;
    // The loop decrements before its first read, hence position + 1. The default npos is never
    // below the size, so it takes the other branch and is not incremented, which would wrap it to
    // 0.
    for (size_t i = position < text.size() ? position + 1 : text.size(); i-- > 0;)
    {
        if (!InSet(set, text[i]))
            return static_cast<int>(i);
    }
    return -1;
}

int FindLastOf(const core::string& text, const char* set, size_t position)
{
    if (text.empty())
        return -1;
    const size_t start = position < text.size() ? position : text.size() - 1;
    // InSet matches nothing in an empty set, so the rule that an empty set matches at the start
    // needs its own case.
    if (*set == '\0')
        return static_cast<int>(start);
    for (size_t i = start + 1; i-- > 0;)
    {
        if (InSet(set, text[i]))
            return static_cast<int>(i);
    }
    return -1;
}

void BytesToHex(const void* data, size_t count, char* output)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < count; ++i)
    {
        // The byte 0x3f becomes '3' and then 'f'.
        output[2 * i] = kLowerHexDigits[bytes[i] >> 4];
        output[2 * i + 1] = kLowerHexDigits[bytes[i] & 15];
    }
}

void HexToBytes(const char* text, size_t byteCount, void* output)
{
    // Both letter offsets map the first letter to 10: 'A' is 65 - 55 and 'a' is 97 - 87. "2F"
    // therefore gives 2 * 16 + 15 = 47.
    auto digit = [](char c) -> unsigned
    {
        if (c >= '0' && c <= '9')
            return static_cast<unsigned>(c - '0');
        if (c >= 'A' && c <= 'Z')
            return static_cast<unsigned>(c - 55);
        return static_cast<unsigned>(c - 87);
    };
    uint8_t* bytes = static_cast<uint8_t*>(output);
    for (size_t i = 0; i < byteCount; ++i)
        bytes[i] = static_cast<uint8_t>((digit(text[2 * i]) << 4) | digit(text[2 * i + 1]));
}

core::string HexOf16Bytes(const uint8_t* bytes)
{
    // 32 digits plus the terminator, which BytesToHex does not write.
    char text[33];
    BytesToHex(bytes, 16, text);
    text[32] = '\0';
    return core::string(text);
}

core::string HexOfFourWords(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    const uint32_t words[4] = {a, b, c, d};
    uint8_t bytes[16];
    for (int w = 0; w < 4; ++w)
    {
        // Shifting puts the low byte first whatever the host's byte order: 0x11223344 comes out as
        // "44332211".
        for (int i = 0; i < 4; ++i)
            bytes[4 * w + i] = static_cast<uint8_t>(words[w] >> (8 * i));
    }
    return HexOf16Bytes(bytes);
}

core::string UuidToHex(const uint8_t* uuid)
{
    char text[33];
    for (int w = 0; w < 4; ++w)
    {
        const uint32_t word = uint32_t(uuid[4 * w]) | (uint32_t(uuid[4 * w + 1]) << 8) |
                              (uint32_t(uuid[4 * w + 2]) << 16) | (uint32_t(uuid[4 * w + 3]) << 24);
        // Taking the low nibble first swaps the two digits of each byte compared with
        // HexOf16Bytes: the bytes 12 34 56 78 (hex) give "21436587".
        for (int nibble = 0; nibble < 8; ++nibble)
            text[8 * w + nibble] = kLowerHexDigits[(word >> (4 * nibble)) & 15];
    }
    text[32] = '\0';
    return core::string(text);
}

void ClearFileTime(FileTime& time)
{
    time.secondsHigh = 0;
    time.secondsLow = 0;
}

void FileTimeFromSeconds(int64_t seconds, FileTime& time)
{
    const uint64_t bits = static_cast<uint64_t>(seconds);
    // Bits 48 to 63 are dropped. 4294967297 seconds (2^32 + 1) are stored as 1 and 1.
    time.secondsHigh = static_cast<uint32_t>((bits >> 32) & 0xFFFF);
    time.secondsLow = static_cast<uint32_t>(bits);
}
