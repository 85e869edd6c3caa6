/*
 * Creates, parses, prints and compares 16-byte identifiers. The bytes stay in text order
 * throughout, so Parse and ToString walk the array from front to back without swapping any group.
 * Parse strips each accepted form down to 32 hex digits before it converts them, and NewGuid fills
 * the array with random words and then sets the version and variant bits.
 */
#include "Platform/corlib/Guid.h"

#include <cstring>
#include <random>
#include <string>

#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Exceptions.h"

namespace System
{
namespace
{
// Returns -1 for anything but a hex digit, which Parse uses to reject stray characters.
int GuidHexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

[[noreturn]] void GuidRaiseFormat()
{
    Raise<FormatException>("Unrecognized Guid format.");
}
} // namespace

Guid Guid::NewGuid()
{
    std::random_device source;
    Guid guid;
    for (size_t i = 0; i < guid.bytes.size(); i += 4)
    {
        const uint32_t word = source();
        std::memcpy(&guid.bytes[i], &word, 4);
    }
    // Puts version 4 in the high half of byte 6: 0xAB becomes 0x4B, so the third group of the text
    // starts with '4'.
    guid.bytes[6] = static_cast<uint8_t>((guid.bytes[6] & 0x0F) | 0x40);
    // Sets the top two bits of byte 8 to 10: 0xFF becomes 0xBF, so the fourth group starts with 8,
    // 9, a or b.
    guid.bytes[8] = static_cast<uint8_t>((guid.bytes[8] & 0x3F) | 0x80);
    return guid;
}

Guid Guid::Parse(Ref<String> text)
{
    if (text.Get() == nullptr)
        ambrel::Throw(New<ArgumentNullException>(Ref<String>(String::New("input"))).Get());
    std::string digits = text->ToUtf8();
    // Trailing and leading white space is allowed around any form.
    const size_t first = digits.find_first_not_of(" \t\r\n");
    const size_t last = digits.find_last_not_of(" \t\r\n");
    // Text of white space only has no first character to cut from; it becomes empty and fails the
    // length check below.
    digits = first == std::string::npos ? std::string() : digits.substr(first, last - first + 1);
    // 38 is the hyphenated form of 36 plus one matching pair. Brackets around 32 bare digits stay
    // in place and are refused by length.
    if (digits.size() == 38 &&
        ((digits.front() == '{' && digits.back() == '}') || (digits.front() == '(' && digits.back() == ')')))
        digits = digits.substr(1, 36);
    if (digits.size() == 36)
    {
        // Only the four expected hyphens are removed; one anywhere else remains among the digits
        // and fails the hex check.
        for (size_t dash : {8u, 13u, 18u, 23u})
            if (digits[dash] != '-')
                GuidRaiseFormat();
        std::string packed;
        for (size_t i = 0; i < digits.size(); ++i)
            if (i != 8 && i != 13 && i != 18 && i != 23)
                packed.push_back(digits[i]);
        digits = packed;
    }
    if (digits.size() != 32)
        GuidRaiseFormat();
    Guid guid;
    for (size_t i = 0; i < 16; ++i)
    {
        const int high = GuidHexValue(digits[2 * i]);
        const int low = GuidHexValue(digits[2 * i + 1]);
        if (high < 0 || low < 0)
            GuidRaiseFormat();
        guid.bytes[i] = static_cast<uint8_t>(high * 16 + low);
    }
    return guid;
}

Ref<String> Guid::ToString() const
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < 16; ++i)
    {
        // Hyphens before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text.push_back('-');
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 15]);
    }
    return String::New(text.c_str());
}

bool Guid::Equals(Ref<Object> other) const
{
    Object* object = other.GetObject();
    // The exact class has to be confirmed before the object is treated as a boxed Guid.
    if (object == nullptr || object->GetClass() != ambrel::ClassOf<Guid>())
        return false;
    return *static_cast<const Guid*>(static_cast<ambrel::BoxedValue*>(object)->ValueAddress()) == *this;
}

int32_t Guid::GetHashCode() const
{
    uint32_t words[4];
    // Copies the bytes because the array need not be aligned for 32-bit reads.
    std::memcpy(words, bytes.data(), sizeof(words));
    return static_cast<int32_t>(words[0] ^ words[1] ^ words[2] ^ words[3]);
}
} // namespace System

namespace corlib
{
void DescribeGuid(ambrel::ImageBuilder& image)
{
    image.Add<System::Guid>("System", "Guid",
                            [](ambrel::ClassBuilder<System::Guid>& c)
                            {
                                c.Method<&System::Guid::Parse>("Parse");
                                c.Method<&System::Guid::NewGuid>("NewGuid");
                            });
}
} // namespace corlib
