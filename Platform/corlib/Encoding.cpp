/*
 * Maps script text to byte arrays and back under one of three encodings. An Encoding object holds
 * just a code page number; GetBytes, GetString and get_WebName switch on it, and UTF-8 serves as
 * the default branch of each switch. The static getters and GetEncoding build objects through
 * MakeEncoding, and DescribeEncoding registers the class under its script names.
 */
#include "Platform/corlib/Encoding.h"

#include <cstring>
#include <string>

#include "Platform/ambrel/ManagedException.h"
#include "Platform/corlib/StringComparer.h"
#include "Platform/corlib/TextCodec.h"

namespace System::Text
{
namespace
{
// Makes a new object on each call, so two requests for UTF-8 give different references; Equals and
// GetHashCode work on the code page to make up for that.
Ref<Encoding> MakeEncoding(int32_t codePage)
{
    Ref<Encoding> encoding = New<Encoding>();
    encoding->_codePage = codePage;
    return encoding;
}

// ASCII letters folded, so the lookup does not depend on any locale.
std::string FoldedName(const String& name)
{
    std::string folded;
    folded.reserve(static_cast<size_t>(name.Length()));
    for (int32_t i = 0; i < name.Length(); ++i)
    {
        const char16_t c = name.Chars()[i];
        // One unit outside ASCII discards the whole name, so GetEncoding ends in its
        // ArgumentException. This check also keeps the narrowing to char below lossless.
        if (c > 127)
            return std::string();
        folded.push_back(static_cast<char>(corlib::AsciiLower(c)));
    }
    return folded;
}

} // namespace

Ref<Encoding> Encoding::get_UTF8()
{
    return MakeEncoding(kUtf8);
}

Ref<Encoding> Encoding::get_ASCII()
{
    return MakeEncoding(kAscii);
}

// Matches the folded name against fixed spellings, so "UTF-8" and "Latin1" are found, while
// surrounding spaces are not trimmed and make a name unknown.
Ref<Encoding> Encoding::GetEncoding(Ref<String> name)
{
    if (name.GetObject() == nullptr)
        ambrel::RaiseArgumentNull("name");
    const std::string folded = FoldedName(*name);
    if (folded == "utf-8" || folded == "utf8")
        return MakeEncoding(kUtf8);
    if (folded == "us-ascii" || folded == "ascii")
        return MakeEncoding(kAscii);
    if (folded == "iso-8859-1" || folded == "latin1")
        return MakeEncoding(kLatin1);
    // Quotes the name as the caller wrote it, not the folded form, which can be empty.
    const std::string message = "'" + name->ToUtf8() + "' is not a supported encoding name.";
    ambrel::RaiseCorlibException("System", "ArgumentException", message.c_str());
}

Ref<::Array<uint8_t>> Encoding::GetBytes(Ref<String> text)
{
    if (text.GetObject() == nullptr)
        ambrel::RaiseArgumentNull("s");
    const std::u16string_view units(text->Chars(), static_cast<size_t>(text->Length()));
    switch (_codePage)
    {
    case kAscii:
    {
        const std::string ascii = corlib::AsciiFromUtf16(units);
        return corlib::NewByteArray(reinterpret_cast<const uint8_t*>(ascii.data()), ascii.size());
    }
    case kLatin1:
    {
        // Latin-1 gives one byte per UTF-16 unit, so the array length is known up front. U+00E9
        // becomes 0xE9, U+20AC becomes '?', and a character stored as two surrogate units becomes
        // two '?'.
        Ref<::Array<uint8_t>> bytes = ::Array<uint8_t>::New(text->Length());
        for (int32_t i = 0; i < text->Length(); ++i)
        {
            const char16_t c = units[static_cast<size_t>(i)];
            bytes->begin()[i] = c <= 0xFF ? static_cast<uint8_t>(c) : static_cast<uint8_t>('?');
        }
        return bytes;
    }
    // Takes kUtf8 and any other code page value; _codePage itself starts as kUtf8.
    default:
    {
        const std::string utf8 = text->ToUtf8();
        return corlib::NewByteArray(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size());
    }
    }
}

Ref<String> Encoding::GetString(Ref<::Array<uint8_t>> bytes)
{
    if (bytes.GetObject() == nullptr)
        ambrel::RaiseArgumentNull("bytes");
    const uint8_t* data = bytes->begin();
    const size_t size = bytes->Length();
    switch (_codePage)
    {
    case kAscii:
    {
        const std::u16string units = corlib::AsciiToUtf16(data, size);
        return String::NewUtf16(units.data(), static_cast<int32_t>(units.size()));
    }
    case kLatin1:
    {
        // Latin-1 byte values equal their code points, so widening is the whole conversion (0xE9
        // becomes U+00E9) and no byte is invalid.
        std::u16string units(size, u'\0');
        for (size_t i = 0; i < size; ++i)
            units[i] = static_cast<char16_t>(data[i]);
        return String::NewUtf16(units.data(), static_cast<int32_t>(units.size()));
    }
    default:
        return String::New(reinterpret_cast<const char*>(data), size);
    }
}

// Returns one fixed name per encoding, and GetEncoding accepts each of them: an encoding found as
// "latin1" reports "iso-8859-1", which leads back to an equal object.
Ref<String> Encoding::get_WebName()
{
    switch (_codePage)
    {
    case kAscii:
        return String::New("us-ascii");
    case kLatin1:
        return String::New("iso-8859-1");
    default:
        return String::New("utf-8");
    }
}

// Equality rests on the code page alone. GetHashCode returns the same number, so equal encodings
// hash alike; change the two together.
bool Encoding::Equals(Ref<Object> other)
{
    auto* encoding = ambrel::IsInstanceOf(other.GetObject(), ambrel::ClassOf<Encoding>())
                         ? static_cast<Encoding*>(other.GetObject())
                         : nullptr;
    return encoding != nullptr && encoding->_codePage == _codePage;
}
} // namespace System::Text

namespace corlib
{
Ref<::Array<uint8_t>> NewByteArray(const uint8_t* data, size_t size)
{
    Ref<::Array<uint8_t>> bytes = ::Array<uint8_t>::New(static_cast<int32_t>(size));
    // An empty source may come with a null data pointer, which memcpy must not receive even for
    // zero bytes.
    if (size > 0)
        std::memcpy(bytes->begin(), data, size);
    return bytes;
}

// The strings are the names scripts see, so renaming a C++ method must leave them alone. _codePage
// is private to scripts although it is public in C++.
void DescribeEncoding(ambrel::ImageBuilder& image)
{
    using System::Text::Encoding;
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    image.Add<Encoding>("System.Text", "Encoding",
                        [](ambrel::ClassBuilder<Encoding>& c)
                        {
                            c.Flags(ambrel::kTypeAttrSerializable)
                                .Field("_codePage", &Encoding::_codePage, ambrel::kFieldPrivate)
                                .Method<&Encoding::get_UTF8>("get_UTF8", kStatic)
                                .Method<&Encoding::get_ASCII>("get_ASCII", kStatic)
                                .Method<&Encoding::GetEncoding>("GetEncoding", kStatic)
                                .Method<&Encoding::GetBytes>("GetBytes", kVirtual)
                                .Method<&Encoding::GetString>("GetString", kVirtual)
                                .Method<&Encoding::get_WebName>("get_WebName", kVirtual)
                                .Method<&Encoding::get_CodePage>("get_CodePage", kVirtual)
                                .Method<&Encoding::Equals>("Equals", kVirtual)
                                .Method<&Encoding::GetHashCode>("GetHashCode", kVirtual);
                        });
}
} // namespace corlib
