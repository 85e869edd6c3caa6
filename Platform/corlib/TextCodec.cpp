/*
 * Converts between bytes, UTF-16 text and numbers, and hashes and packs byte buffers. Decoders and
 * parsers report bad input through their return value, so a caller has to test the result before
 * using the output. The one piece of state shared between calls is the current culture pointer:
 * FormatSingle and ParseSingle both consult it, so a float text reads back properly only under the
 * culture it was written in. Integer and boolean texts do not depend on it.
 */
#include "Platform/corlib/TextCodec.h"

#include <bzlib.h>
#include <nettle/md5.h>
#include <nettle/sha1.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace corlib
{
namespace
{
constexpr char kTextCodecBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverse of the alphabet table: 'a' gives 26 and '0' gives 52. The -1 also covers '=', which
// Base64Decode relies on to refuse misplaced padding.
int TextCodecBase64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

bool TextCodecIsSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0xA0;
}

std::u16string_view TextCodecTrim(std::u16string_view text)
{
    while (!text.empty() && TextCodecIsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && TextCodecIsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Widens char by char with no decoding, which is right for the ASCII sign and digits that
// FormatInt32 passes in.
std::u16string TextCodecWiden(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

constexpr CultureInfo kTextCodecInvariant{CultureKind::Invariant, u'.', u','};
constexpr CultureInfo kTextCodecDecimalComma{CultureKind::DecimalComma, u',', u'.'};
// Points at one of the two constants above and is never null, so CurrentCulture dereferences it
// without a test.
const CultureInfo* g_TextCodecCulture = &kTextCodecInvariant;
} // namespace

std::string Base64Encode(const uint8_t* data, size_t size)
{
    std::string out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((size + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= size; i += 3)
    {
        const uint32_t v = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | data[i + 2];
        out += kTextCodecBase64Alphabet[v >> 18 & 63];
        out += kTextCodecBase64Alphabet[v >> 12 & 63];
        out += kTextCodecBase64Alphabet[v >> 6 & 63];
        out += kTextCodecBase64Alphabet[v & 63];
    }
    if (size - i == 1)
    {
        // One leftover byte fills the first index and the top two bits of the second. 0xFF gives
        // 63 and 48, so the text is "/w==".
        const uint32_t v = uint32_t(data[i]) << 16;
        out += kTextCodecBase64Alphabet[v >> 18 & 63];
        out += kTextCodecBase64Alphabet[v >> 12 & 63];
        out += "==";
    }
    else if (size - i == 2)
    {
        const uint32_t v = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8;
        out += kTextCodecBase64Alphabet[v >> 18 & 63];
        out += kTextCodecBase64Alphabet[v >> 12 & 63];
        out += kTextCodecBase64Alphabet[v >> 6 & 63];
        out += '=';
    }
    return out;
}

// Empty text succeeds with no bytes. On false, out may already hold bytes of earlier groups, so it
// is meaningful only on success.
bool Base64Decode(std::string_view text, Bytes& out)
{
    out.clear();
    if (text.size() % 4 != 0)
        return false;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4)
    {
        const bool last = i + 4 == text.size();
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k)
        {
            const char c = text[i + k];
            // Padding is recognised only in the last two places of the final group. Elsewhere '='
            // reaches the value lookup, which has no value for it, and the text is refused.
            if (c == '=' && last && k >= 2)
            {
                v[k] = 0;
                ++padding;
                continue;
            }
            if (padding > 0)
                return false; // data after padding
            v[k] = TextCodecBase64Value(c);
            if (v[k] < 0)
                return false;
        }
        const uint32_t bits = uint32_t(v[0]) << 18 | uint32_t(v[1]) << 12 | uint32_t(v[2]) << 6 | uint32_t(v[3]);
        out.push_back(static_cast<uint8_t>(bits >> 16));
        // Each '=' drops one byte from the end: "/w==" has the indexes 63, 48, 0, 0, so bits is
        // 0xFF0000 and only 0xFF is stored.
        if (padding < 2)
            out.push_back(static_cast<uint8_t>(bits >> 8));
        if (padding < 1)
            out.push_back(static_cast<uint8_t>(bits));
    }
    return true;
}

std::array<uint8_t, 20> Sha1(const uint8_t* data, size_t size)
{
    sha1_ctx context;
    sha1_init(&context);
    sha1_update(&context, size, data);
    std::array<uint8_t, 20> digest{};
    sha1_digest(&context, digest.size(), digest.data());
    return digest;
}

std::array<uint8_t, 16> Md5(const uint8_t* data, size_t size)
{
    md5_ctx context;
    md5_init(&context);
    md5_update(&context, size, data);
    std::array<uint8_t, 16> digest{};
    md5_digest(&context, digest.size(), digest.data());
    return digest;
}

std::string HexLower(const uint8_t* data, size_t size)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i)
    {
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 15];
    }
    return out;
}

bool Bz2Compress(const uint8_t* data, size_t size, Bytes& out)
{
    out.clear();
    bz_stream stream{};
    if (BZ2_bzCompressInit(&stream, 9, 0, 0) != BZ_OK)
        return false;
    stream.next_in = const_cast<char*>(reinterpret_cast<const char*>(data));
    stream.avail_in = static_cast<unsigned>(size);
    // Inputs past 4 GiB are not packed in one call; the game's texts are far smaller.
    if (size > std::numeric_limits<unsigned>::max())
    {
        // The stream is already initialised here, so it has to be ended before leaving.
        BZ2_bzCompressEnd(&stream);
        return false;
    }
    char chunk[16384];
    int status;
    do
    {
        stream.next_out = chunk;
        stream.avail_out = sizeof(chunk);
        // All input is handed over at the start, so each call asks to finish. BZ_FINISH_OK means
        // more output is waiting and the next round supplies an empty chunk; BZ_STREAM_END means
        // the last bytes are out.
        status = BZ2_bzCompress(&stream, BZ_FINISH);
        if (status != BZ_FINISH_OK && status != BZ_STREAM_END)
        {
            BZ2_bzCompressEnd(&stream);
            return false;
        }
        out.insert(out.end(), chunk, chunk + (sizeof(chunk) - stream.avail_out));
    } while (status != BZ_STREAM_END);
    BZ2_bzCompressEnd(&stream);
    return true;
}

Bz2Result Bz2Decompress(const uint8_t* data, size_t size, size_t maxOutput, Bytes& out)
{
    out.clear();
    // Tested before the decompressor is initialised, so this return has nothing to release.
    if (size > std::numeric_limits<unsigned>::max())
        return Bz2Result::Malformed;
    bz_stream stream{};
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK)
        return Bz2Result::Malformed;
    stream.next_in = const_cast<char*>(reinterpret_cast<const char*>(data));
    stream.avail_in = static_cast<unsigned>(size);
    char chunk[16384];
    Bz2Result result = Bz2Result::Malformed;
    for (;;)
    {
        stream.next_out = chunk;
        stream.avail_out = sizeof(chunk);
        const int status = BZ2_bzDecompress(&stream);
        const size_t produced = sizeof(chunk) - stream.avail_out;
        if (status != BZ_OK && status != BZ_STREAM_END)
            break;
        // Checked before the append, so out never grows past maxOutput. With a cap of 20000, a
        // first full chunk of 16384 bytes is kept; a second would make 32768 and ends the loop.
        if (out.size() + produced > maxOutput)
        {
            result = Bz2Result::TooLarge;
            break;
        }
        out.insert(out.end(), chunk, chunk + produced);
        if (status == BZ_STREAM_END)
        {
            result = Bz2Result::Ok;
            break;
        }
        // Output can still be pending after the input is used up, so only a round that produces
        // nothing counts.
        if (produced == 0 && stream.avail_in == 0)
            break; // cut short: no input left and the stream has not ended
    }
    BZ2_bzDecompressEnd(&stream);
    if (result != Bz2Result::Ok)
        out.clear();
    return result;
}

std::string AsciiFromUtf16(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char16_t c = text[i];
        if (c < 128)
        {
            out += static_cast<char>(c);
            continue;
        }
        // A valid pair is stepped over whole and gives one '?'. A lone surrogate gives one as
        // well, and the unit after it is handled on its own.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            ++i;
        out += '?';
    }
    return out;
}

std::u16string AsciiToUtf16(const uint8_t* data, size_t size)
{
    std::u16string out;
    out.reserve(size);
    for (size_t i = 0; i < size; ++i)
        out += data[i] < 128 ? static_cast<char16_t>(data[i]) : u'?';
    return out;
}

Bytes Utf16LeBytes(std::u16string_view text)
{
    Bytes out;
    out.reserve(text.size() * 2);
    for (char16_t c : text)
    {
        // Split by arithmetic, so the byte order does not depend on the host: 0x20AC becomes AC
        // 20.
        out.push_back(static_cast<uint8_t>(c & 0xFF));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    return out;
}

bool Utf16LeDecode(const uint8_t* data, size_t size, std::u16string& out)
{
    out.clear();
    if (size % 2 != 0)
        return false;
    out.reserve(size / 2);
    for (size_t i = 0; i < size; i += 2)
        out += static_cast<char16_t>(data[i] | data[i + 1] << 8);
    return true;
}

const CultureInfo& CurrentCulture()
{
    return *g_TextCodecCulture;
}

void SetCurrentCulture(CultureKind kind)
{
    // Both cultures are static constants, so a reference taken from CurrentCulture stays valid
    // after a change but keeps describing the old culture.
    g_TextCodecCulture = kind == CultureKind::DecimalComma ? &kTextCodecDecimalComma : &kTextCodecInvariant;
}

std::u16string FormatInt32(int32_t value)
{
    return TextCodecWiden(std::to_string(value));
}

std::u16string FormatSingle(float value)
{
    // NaN and the infinities are named here because printf spells them differently from what
    // ParseSingle accepts.
    if (std::isnan(value))
        return u"NaN";
    if (std::isinf(value))
        return value > 0 ? u"Infinity" : u"-Infinity";
    // %.7G rounds to 7 significant digits and picks fixed notation exactly for
    // decimal exponents -4 to 6; the exponent then gets at least two digits.
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%.7G", static_cast<double>(value));
    std::u16string out;
    // Only the point is swapped and no group separators are added: under the decimal-comma culture
    // 1234.5 becomes "1234,5".
    for (const char* p = buffer; *p != '\0'; ++p)
        out += *p == '.' ? CurrentCulture().decimalSeparator : static_cast<char16_t>(*p);
    return out;
}

ParseResult ParseInt32(std::u16string_view text, int32_t& out)
{
    text = TextCodecTrim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == u'-' || text.front() == u'+'))
    {
        negative = text.front() == u'-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return ParseResult::Format;
    int64_t value = 0;
    bool overflow = false;
    for (char16_t c : text)
    {
        if (c < u'0' || c > u'9')
            return ParseResult::Format;
        // Once the value is too large it stops growing, but the scan goes on, so "99999999999x" is
        // Format and not Overflow.
        if (!overflow)
        {
            value = value * 10 + (c - u'0');
            // One past the maximum is let through because the sign is applied later: "-2147483648"
            // needs 2147483648 here. Without the minus, the range test below refuses it.
            if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1)
                overflow = true;
        }
    }
    if (negative)
        value = -value;
    if (overflow || value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min())
        return ParseResult::Overflow;
    out = static_cast<int32_t>(value);
    return ParseResult::Ok;
}

ParseResult ParseSingle(std::u16string_view text, float& out)
{
    const CultureInfo& culture = CurrentCulture();
    text = TextCodecTrim(text);
    if (text == u"NaN")
    {
        out = std::numeric_limits<float>::quiet_NaN();
        return ParseResult::Ok;
    }
    if (text == u"Infinity" || text == u"+Infinity")
    {
        out = std::numeric_limits<float>::infinity();
        return ParseResult::Ok;
    }
    if (text == u"-Infinity")
    {
        out = -std::numeric_limits<float>::infinity();
        return ParseResult::Ok;
    }
    // Rebuilt as a C-locale number for strtod: sign, digits, ".", exponent.
    std::string plain;
    size_t i = 0;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        plain += static_cast<char>(text[i++]);
    size_t digits = 0;
    for (; i < text.size(); ++i)
    {
        // A group separator is skipped anywhere after the first digit, whatever the group sizes.
        // Under the decimal-comma culture "1.234,5" becomes 1234.5; under the invariant one it is
        // Format, because the comma is left over.
        const char16_t c = text[i];
        if (c >= u'0' && c <= u'9')
        {
            plain += static_cast<char>(c);
            ++digits;
        }
        else if (c == culture.groupSeparator && digits > 0)
            continue;
        else
            break;
    }
    if (i < text.size() && text[i] == culture.decimalSeparator)
    {
        plain += '.';
        for (++i; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        {
            plain += static_cast<char>(text[i]);
            ++digits;
        }
    }
    // Digits on either side of the separator are enough, so "5." and ".5" pass under the invariant
    // culture while a lone sign or separator does not.
    if (digits == 0)
        return ParseResult::Format;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E'))
    {
        plain += 'e';
        ++i;
        if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
            plain += static_cast<char>(text[i++]);
        size_t exponentDigits = 0;
        for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i, ++exponentDigits)
            plain += static_cast<char>(text[i]);
        if (exponentDigits == 0)
            return ParseResult::Format;
    }
    // Any character the scan did not use makes the text invalid, so strtod gets only text it can
    // read whole.
    if (i != text.size())
        return ParseResult::Format;
    errno = 0;
    const double value = std::strtod(plain.c_str(), nullptr);
    // "3.4028235e38" lies just above FLT_MAX as a double but converts to it, so it is accepted;
    // "1e39" is Overflow.
    if (value > static_cast<double>(FLT_MAX))
    {
        // Values that round down to the largest float still read as it.
        if (static_cast<float>(value) == FLT_MAX)
        {
            out = FLT_MAX;
            return ParseResult::Ok;
        }
        return ParseResult::Overflow;
    }
    out = static_cast<float>(value);
    return ParseResult::Ok;
}

bool ParseBooleanWord(std::u16string_view text, bool& out)
{
    text = TextCodecTrim(text);
    // Only the text is folded, and only its ASCII letters, so word has to be given in lower case.
    auto equalsIgnoringCase = [&](std::u16string_view word)
    {
        if (text.size() != word.size())
            return false;
        for (size_t i = 0; i < text.size(); ++i)
        {
            char16_t c = text[i];
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c - u'A' + u'a');
            if (c != word[i])
                return false;
        }
        return true;
    };
    // When neither word matches, out keeps its old value.
    if (equalsIgnoringCase(u"true"))
        out = true;
    else if (equalsIgnoringCase(u"false"))
        out = false;
    else
        return false;
    return true;
}
} // namespace corlib
