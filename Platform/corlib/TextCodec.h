#pragma once
// Byte-level text tools of the class library: Base64, SHA-1 and MD5 digests,
// bzip2 streams, the ASCII and UTF-16LE encodings, and the current number
// culture that number texts are written and read in. Plain C++ on std types;
// the script-facing classes wrap them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corlib
{
using Bytes = std::vector<uint8_t>;

// Standard alphabet, "=" padding.
std::string Base64Encode(const uint8_t* data, size_t size);
// Strict: only the standard alphabet, length a multiple of four, padding only
// at the end; surrounding white space is not accepted. False on anything else.
bool Base64Decode(std::string_view text, Bytes& out);

std::array<uint8_t, 20> Sha1(const uint8_t* data, size_t size);
std::array<uint8_t, 16> Md5(const uint8_t* data, size_t size);
// Two lower-case hexadecimal digits per byte, no separators.
std::string HexLower(const uint8_t* data, size_t size);

// A whole bzip2 stream at block size 9 (900 000-byte blocks).
bool Bz2Compress(const uint8_t* data, size_t size, Bytes& out);
enum class Bz2Result
{
    Ok,
    Malformed, // not a bzip2 stream, damaged, or cut short
    TooLarge,  // the decompressed bytes would pass the cap
};
// Decompresses one stream, stopping as soon as the output would pass maxOutput
// bytes (so a small input cannot allocate without bound).
Bz2Result Bz2Decompress(const uint8_t* data, size_t size, size_t maxOutput, Bytes& out);

// UTF-16 text to ASCII bytes: one "?" per character outside ASCII (a surrogate
// pair is one character).
std::string AsciiFromUtf16(std::u16string_view text);
// Bytes read as ASCII: every byte above 127 becomes "?".
std::u16string AsciiToUtf16(const uint8_t* data, size_t size);
// UTF-16 code units as little-endian bytes, without a byte-order mark.
Bytes Utf16LeBytes(std::u16string_view text);
// Little-endian UTF-16 bytes to text; false for an odd byte count.
bool Utf16LeDecode(const uint8_t* data, size_t size, std::u16string& out);

// The current number culture. Numbers in preferences are written and read in
// it; the invariant one writes "1.5", the decimal-comma one "1,5" (with "."
// grouping). The culture is process-wide and main-thread only, as on the device.
enum class CultureKind
{
    Invariant,
    DecimalComma,
};
struct CultureInfo
{
    CultureKind kind;
    char16_t decimalSeparator;
    char16_t groupSeparator;
};
const CultureInfo& CurrentCulture();
void SetCurrentCulture(CultureKind kind);

// Decimal text of an integer ("-12").
std::u16string FormatInt32(int32_t value);
// The general float text: rounded to 7 significant digits, fixed notation for
// decimal exponents -4 to 6 and "E+dd"/"E-dd" otherwise, trailing zeros
// dropped; "NaN", "Infinity", "-Infinity"; the culture's decimal separator.
std::u16string FormatSingle(float value);

enum class ParseResult
{
    Ok,
    Format,
    Overflow,
};
// Surrounding white space and one leading sign; decimal digits only.
ParseResult ParseInt32(std::u16string_view text, int32_t& out);
// Surrounding white space, a leading sign, group separators in the whole part,
// the culture's decimal separator, an exponent, and the culture's symbols for
// not-a-number and the infinities. Above the float range is Overflow; below it
// reads as negative infinity.
ParseResult ParseSingle(std::u16string_view text, float& out);
// "true"/"false" in any letter case, surrounding white space ignored.
bool ParseBooleanWord(std::u16string_view text, bool& out);
} // namespace corlib
