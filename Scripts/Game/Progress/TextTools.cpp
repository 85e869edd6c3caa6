/*
 * Turns game texts into the byte forms used for transport and hashing, and back, by passing
 * managed UTF-16 strings through the corlib codecs. Packing, unpacking and the two UTF-16
 * conversions log an exception on bad input and return an empty or null result, while number
 * formatting and the first-word cut raise theirs to the caller. Both signing classes share the
 * same two helpers and differ only in the secret they use. No state is kept between calls: secrets
 * and the unpack limit are read from ProgressSettings each time.
 */
#include "Scripts/Game/Progress/TextTools.h"

#include "Platform/corlib/Exceptions.h"
#include "Platform/corlib/Number.h"
#include "Platform/corlib/TextCodec.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/ProgressSettings.h"
#include "Scripts/VeltoEngine/Debug.h"

namespace tovanix
{
namespace
{
// The view borrows the string's characters, so the caller must keep the string referenced while it
// uses the view. Null gives an empty view.
std::u16string_view TextToolsChars(const Ref<System::String>& text)
{
    if (text.GetObject() == nullptr)
        return {};
    return std::u16string_view(text->Chars(), static_cast<size_t>(text->Length()));
}

Ref<System::String> TextToolsString(std::u16string_view text)
{
    return Ref<System::String>(System::String::NewUtf16(text.data(), static_cast<int32_t>(text.size())));
}

template <typename E>
void TextToolsLogFailure(const char* message)
{
    // The exception is created only to be logged, not raised, so the caller goes on and returns
    // its own empty result.
    VeltoEngine::Debug::LogExceptionObject(New<E>(Text(message)));
}

Ref<System::String> TextToolsDigest(Ref<System::String> text)
{
    // The hash covers the UTF-8 bytes, not the UTF-16 units. Its 20 bytes become 40 characters:
    // "abc" gives a text starting with a9993e36.
    const std::string bytes = Utf8(text);
    const auto digest = corlib::Sha1(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return Text(corlib::HexLower(digest.data(), digest.size()));
}

Ref<System::String> TextToolsSign(const std::string& secret, Ref<System::String> text)
{
    // Secret "k" and text "ab" digest as "kab". The order and the missing separator are part of
    // the signature, so changing either changes the result.
    return TextToolsDigest(Text(secret + Utf8(text)));
}
} // namespace

Ref<System::String> TextTools::Pack(Ref<System::String> text)
{
    if (text.GetObject() == nullptr)
    {
        TextToolsLogFailure<System::ArgumentNullException>("Value cannot be null.");
        return Text("");
    }
    // Only null is refused; an empty text still goes through the compressor, whereas Unpack
    // returns at once for one.
    const std::string bytes = text->ToUtf8();
    corlib::Bytes packed;
    if (!corlib::Bz2Compress(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), packed))
    {
        TextToolsLogFailure<System::InvalidOperationException>("The text could not be compressed.");
        return Text("");
    }
    return Text(corlib::Base64Encode(packed.data(), packed.size()));
}

Ref<System::String> TextTools::Unpack(Ref<System::String> text)
{
    if (text.GetObject() == nullptr || text->Length() == 0)
        return Text("");
    const std::u16string_view chars = TextToolsChars(text);
    std::string ascii;
    ascii.reserve(chars.size());
    for (char16_t c : chars)
    {
        // This must come before the narrowing cast, which keeps only the low byte: U+0141 would
        // turn into 0x41, the valid Base64 letter A.
        if (c >= 128)
        {
            TextToolsLogFailure<System::FormatException>("The input is not a valid Base-64 string.");
            return Text("");
        }
        ascii += static_cast<char>(c);
    }
    corlib::Bytes packed;
    if (!corlib::Base64Decode(ascii, packed))
    {
        TextToolsLogFailure<System::FormatException>("The input is not a valid Base-64 string.");
        return Text("");
    }
    corlib::Bytes bytes;
    // The limit goes into the decompressor because a short packed text can expand to a very large
    // one.
    switch (corlib::Bz2Decompress(packed.data(), packed.size(), ProgressSettings::Current().unpackLimit, bytes))
    {
    case corlib::Bz2Result::Ok:
        return TextToolsString(corlib::AsciiToUtf16(bytes.data(), bytes.size()));
    case corlib::Bz2Result::TooLarge:
        TextToolsLogFailure<System::InvalidOperationException>("The packed text unpacks past the size limit.");
        return Text("");
    case corlib::Bz2Result::Malformed:
    default:
        TextToolsLogFailure<System::FormatException>("The packed text is not a bzip2 stream.");
        return Text("");
    }
}

Ref<System::String> TextTools::FormatNumber(int32_t value, Ref<System::String> format, Ref<System::String> insert,
                                            Ref<Array<int32_t>> positions)
{
    Ref<System::String> formatted = System::Int64::ToString(value, 4, format);
    std::u16string result(TextToolsChars(formatted));
    // Without a format the positions are ignored, even those out of range.
    if (positions.GetObject() != nullptr && format.GetObject() != nullptr && format->Length() > 0)
    {
        const std::u16string_view inserted = TextToolsChars(insert);
        // Positions count earlier insertions: "1234567" with "," at 1 and 5 becomes "1,234567",
        // then "1,234,567".
        for (int32_t position : *positions)
        {
            // A position equal to the current length is allowed and appends.
            if (position < 0 || static_cast<size_t>(position) > result.size())
                Raise<System::ArgumentOutOfRangeException>("Index was out of range.");
            result.insert(static_cast<size_t>(position), inserted);
        }
    }
    return TextToolsString(result);
}

int32_t TextTools::FindCharacterIndex(int32_t code, Ref<VeltoEngine::Font> font)
{
    Ref<Array<VeltoEngine::CharacterInfo>> characters = font->get_characterInfo();
    // A missing character table counts as empty, so the search ends in -1.
    const int32_t count = characters.GetObject() != nullptr ? static_cast<int32_t>(characters->Length()) : 0;
    for (int32_t i = 0; i < count; ++i)
        if ((*characters)[i].index == code)
            return i;
    return -1;
}

Ref<System::String> TextTools::FirstWord(Ref<System::String> text)
{
    if (text.GetObject() == nullptr)
        Raise<System::NullReferenceException>("Object reference not set to an instance of an object");
    const std::u16string_view chars = TextToolsChars(text);
    const size_t space = chars.find(u' ');
    // Only U+0020 ends the word, so a tab does not, and a text that starts with a space gives "".
    // Without a space the same string object is returned, not a copy.
    return space == std::u16string_view::npos ? text : TextToolsString(chars.substr(0, space));
}

Ref<System::String> TextTools::TextFromUtf16(Ref<Array<uint8_t>> bytes)
{
    std::u16string text;
    if (bytes.GetObject() == nullptr)
    {
        TextToolsLogFailure<System::ArgumentNullException>("Value cannot be null.");
        return Text("");
    }
    if (!corlib::Utf16LeDecode(bytes->begin(), static_cast<size_t>(bytes->Count()), text))
    {
        TextToolsLogFailure<System::ArgumentException>("The bytes are not whole UTF-16 code units.");
        return Text("");
    }
    return TextToolsString(text);
}

Ref<Array<uint8_t>> TextTools::Utf16FromText(Ref<System::String> text)
{
    if (text.GetObject() == nullptr)
    {
        TextToolsLogFailure<System::ArgumentNullException>("Value cannot be null.");
        return nullptr;
    }
    // Each character takes two bytes, low byte first: "A" becomes 41 00.
    const corlib::Bytes bytes = corlib::Utf16LeBytes(TextToolsChars(text));
    Ref<Array<uint8_t>> out(Array<uint8_t>::New(static_cast<int32_t>(bytes.size())));
    std::copy(bytes.begin(), bytes.end(), out->begin());
    return out;
}

void TextTools::DescribeClass(ambrel::ClassBuilder<TextTools>& c)
{
    c.VELTO_METHOD(TextTools, Pack)
        .VELTO_METHOD(TextTools, Unpack)
        .VELTO_METHOD(TextTools, FindCharacterIndex)
        .VELTO_METHOD(TextTools, FormatNumber)
        .VELTO_METHOD(TextTools, FirstWord)
        .VELTO_METHOD(TextTools, TextFromUtf16)
        .VELTO_METHOD(TextTools, Utf16FromText);
}

Ref<System::String> RequestSigner::Digest(Ref<System::String> text)
{
    return TextToolsDigest(text);
}

Ref<System::String> RequestSigner::Sign(Ref<System::String> text)
{
    return TextToolsSign(ProgressSettings::Current().requestSecret, text);
}

void RequestSigner::DescribeClass(ambrel::ClassBuilder<RequestSigner>& c)
{
    c.VELTO_METHOD(RequestSigner, Digest).VELTO_METHOD(RequestSigner, Sign);
}

Ref<System::String> TextDigest::Digest(Ref<System::String> text)
{
    return TextToolsDigest(text);
}

Ref<System::String> TextDigest::Sign(Ref<System::String> text)
{
    return TextToolsSign(ProgressSettings::Current().digestSecret, text);
}

void TextDigest::DescribeClass(ambrel::ClassBuilder<TextDigest>& c)
{
    c.VELTO_METHOD(TextDigest, Digest).VELTO_METHOD(TextDigest, Sign);
}
} // namespace tovanix
