/*
 * Gives the primitive number types their text, equality and hash codes. A format string is parsed
 * into a letter and a digit count, then NumberFormatInteger or NumberFormatReal prints the value
 * with snprintf and adjusts the result, which is widened to UTF-16 last. FormatObjectText takes
 * this path for boxed numbers and handles other objects itself. DescribeNumberMembers installs the
 * same behaviour on a number class as its boxed members.
 */
#include "Platform/corlib/Number.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "Platform/ambrel/ClassBinding.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Exceptions.h"

namespace
{
struct NumberFormatSpec
{
    char letter = 'G';
    int32_t digits = -1; // -1: the format's default
};

// "G", "F2", "x8" ...: one letter and up to two digits. An empty format is "G".
NumberFormatSpec NumberParseFormat(const std::u16string& format)
{
    NumberFormatSpec spec;
    if (format.empty())
        return spec;
    // One letter and two digits at most keeps the digit count at 99 or below, which the fixed
    // buffers of the formatters count on.
    bool valid = format.size() <= 3;
    char16_t letter = format[0];
    valid = valid && ((letter >= u'A' && letter <= u'Z') || (letter >= u'a' && letter <= u'z'));
    // No digits and zero digits stay distinct: "F" gives -1, which later means two decimals, while
    // "F0" gives 0 and prints none.
    int32_t digits = format.size() > 1 ? 0 : -1;
    for (size_t i = 1; valid && i < format.size(); ++i)
    {
        valid = format[i] >= u'0' && format[i] <= u'9';
        digits = digits * 10 + (format[i] - u'0');
    }
    if (!valid)
        Raise<System::FormatException>("Format specifier was invalid.");
    spec.letter = static_cast<char>(letter);
    spec.digits = digits;
    return spec;
}

std::u16string NumberWiden(const std::string& text)
{
    // Widens char by char, which is correct only for ASCII, the kind of text the formatters here
    // produce.
    return std::u16string(text.begin(), text.end());
}

// The exponent written with a sign and at least minDigits digits ("E+08").
std::string NumberFixExponent(const std::string& text, size_t minDigits)
{
    // Text without an exponent passes unchanged, so "G" can use this for short and long numbers
    // alike. With minDigits 3, "1.23E+03" becomes "1.23E+003".
    size_t e = text.find_first_of("Ee");
    if (e == std::string::npos)
        return text;
    size_t pos = e + 1;
    char sign = '+';
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        sign = text[pos++];
    // Leading zeros are dropped before padding, so the result does not depend on how many the C
    // library wrote. An exponent of zero leaves no digits at all, and the padding supplies them.
    size_t firstDigit = text.find_first_not_of('0', pos);
    std::string digits = firstDigit == std::string::npos ? std::string() : text.substr(firstDigit);
    std::string padding(digits.size() < minDigits ? minDigits - digits.size() : 0, '0');
    return text.substr(0, e + 1) + sign + padding + digits;
}

// Group separators in the whole part of a fixed-point text.
std::string NumberGroup(const std::string& text)
{
    // The sign is skipped so that "-123" does not become "-,123".
    size_t start = text[0] == '-' ? 1 : 0;
    size_t end = text.find('.');
    if (end == std::string::npos)
        end = text.size();
    std::string out = text.substr(0, start);
    for (size_t i = start; i < end; ++i)
    {
        // A comma goes before a digit when the digits left, itself included, are a multiple of
        // three. In "-1234567.50" that holds at the 2 with six left and at the 5 with three left,
        // giving "-1,234,567.50".
        if (i > start && (end - i) % 3 == 0)
            out += ',';
        out += text[i];
    }
    out += text.substr(end);
    return out;
}

std::string NumberFormatReal(double value, NumberFormatSpec spec, int32_t generalDigits)
{
    // Not-a-number and the infinities are answered first, as printf would spell them its own way.
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    // Grouping happens later in a std::string, so its commas need no room here.
    char buffer[512]; // 309 whole digits, a point and 99 decimals at most
    switch (spec.letter)
    {
    case 'G':
    case 'g':
    {
        // "G0" means the same as "G". The default suits the source type: 0.1f widened to double is
        // about 0.100000001, and 7 significant digits bring it back to "0.1".
        int32_t digits = spec.digits > 0 ? spec.digits : generalDigits;
        std::snprintf(buffer, sizeof(buffer), spec.letter == 'G' ? "%.*G" : "%.*g", digits, value);
        // At least two exponent digits for "G", so 1e20 prints as "1E+20"; the "E" format below
        // asks for three.
        return NumberFixExponent(buffer, 2);
    }
    case 'F':
    case 'f':
    case 'N':
    case 'n':
    {
        int32_t digits = spec.digits >= 0 ? spec.digits : 2;
        std::snprintf(buffer, sizeof(buffer), "%.*f", digits, value);
        return spec.letter == 'N' || spec.letter == 'n' ? NumberGroup(buffer) : std::string(buffer);
    }
    case 'E':
    case 'e':
    {
        int32_t digits = spec.digits >= 0 ? spec.digits : 6;
        std::snprintf(buffer, sizeof(buffer), spec.letter == 'E' ? "%.*E" : "%.*e", digits, value);
        return NumberFixExponent(buffer, 3);
    }
    default:
        Raise<System::FormatException>("Format specifier was invalid.");
    }
    return {};
}

// The value carries the bits of any integer type: isUnsigned tells how to read them, and
// byteWidth, the source type's size in bytes, matters only for hexadecimal.
std::string NumberFormatInteger(int64_t value, bool isUnsigned, int32_t byteWidth, NumberFormatSpec spec)
{
    char buffer[160]; // 20 digits padded to at most 99, a sign
    // Keeps the padding within the buffer even for a spec that did not come from the parser; the
    // default of -1 passes through.
    spec.digits = std::min(spec.digits, 99);
    switch (spec.letter)
    {
    case 'G':
    case 'g':
    case 'D':
    case 'd':
    {
        int32_t digits = spec.letter == 'D' || spec.letter == 'd' ? std::max(spec.digits, 0) : 0;
        // A negative value has its sign written apart, so the padding counts digits only: -7 with
        // "D4" gives "-0007", where padding the signed number would give "-007". Subtracting from
        // zero as unsigned also handles the smallest int64, whose negation does not fit a signed
        // one.
        if (isUnsigned)
            std::snprintf(buffer, sizeof(buffer), "%0*llu", digits, static_cast<unsigned long long>(value));
        else if (value < 0)
            std::snprintf(buffer, sizeof(buffer), "-%0*llu", digits, 0ull - static_cast<unsigned long long>(value));
        else
            std::snprintf(buffer, sizeof(buffer), "%0*lld", digits, static_cast<long long>(value));
        return buffer;
    }
    case 'X':
    case 'x':
    {
        uint64_t bits = static_cast<uint64_t>(value);
        // Cuts off the sign extension: an int8 of -1 arrives as 64 one bits, and the mask for
        // width 1 leaves "FF". Width 8 needs no mask, and shifting a 64-bit value by 64 would be
        // undefined.
        if (byteWidth < 8)
            bits &= (uint64_t{1} << (8 * byteWidth)) - 1;
        std::snprintf(buffer, sizeof(buffer), spec.letter == 'X' ? "%0*llX" : "%0*llx", std::max(spec.digits, 0),
                      static_cast<unsigned long long>(bits));
        return buffer;
    }
    default:
        // The letters F, N and E are left to the real formatter, which also raises the error for
        // an unknown letter. An unsigned value is cast back to uint64 first, or one above the
        // int64 range would print as negative.
        return NumberFormatReal(
            isUnsigned ? static_cast<double>(static_cast<uint64_t>(value)) : static_cast<double>(value), spec, 15);
    }
}

std::u16string NumberFormatText(Ref<System::String> format)
{
    // A null format becomes the empty one, which the parser reads as "G".
    if (format.Get() == nullptr)
        return {};
    return std::u16string(format->Chars(), static_cast<size_t>(format->Length()));
}

template <typename T>
T NumberRead(const void* value)
{
    // Copying the bytes avoids any demand on the alignment of the address.
    T result;
    std::memcpy(&result, value, sizeof(T));
    return result;
}

std::u16string NumberBoxedText(ambrel::Class* klass, const void* value, const std::u16string& format)
{
    using namespace ambrel;
    NumberFormatSpec spec = NumberParseFormat(format);
    // The type code decides how many bytes are read, so it must describe the value at the address.
    // Each case also passes the matching signedness and width, or the default digits for a real.
    switch (klass->m_ByValueType.code)
    {
    case kTypeR4:
        return NumberWiden(NumberFormatReal(NumberRead<float>(value), spec, 7));
    case kTypeR8:
        return NumberWiden(NumberFormatReal(NumberRead<double>(value), spec, 15));
    case kTypeI1:
        return NumberWiden(NumberFormatInteger(NumberRead<int8_t>(value), false, 1, spec));
    case kTypeU1:
        return NumberWiden(NumberFormatInteger(NumberRead<uint8_t>(value), true, 1, spec));
    case kTypeI2:
        return NumberWiden(NumberFormatInteger(NumberRead<int16_t>(value), false, 2, spec));
    case kTypeU2:
        return NumberWiden(NumberFormatInteger(NumberRead<uint16_t>(value), true, 2, spec));
    case kTypeI4:
        return NumberWiden(NumberFormatInteger(NumberRead<int32_t>(value), false, 4, spec));
    case kTypeU4:
        return NumberWiden(NumberFormatInteger(NumberRead<uint32_t>(value), true, 4, spec));
    case kTypeI8:
        return NumberWiden(NumberFormatInteger(NumberRead<int64_t>(value), false, 8, spec));
    case kTypeU8:
        return NumberWiden(NumberFormatInteger(static_cast<int64_t>(NumberRead<uint64_t>(value)), true, 8, spec));
    default:
        return {};
    }
}

bool NumberIsFormattable(const ambrel::Class* klass)
{
    switch (klass->m_ByValueType.code)
    {
    case ambrel::kTypeR4:
    case ambrel::kTypeR8:
    case ambrel::kTypeI1:
    case ambrel::kTypeU1:
    case ambrel::kTypeI2:
    case ambrel::kTypeU2:
    case ambrel::kTypeI4:
    case ambrel::kTypeU4:
    case ambrel::kTypeI8:
    case ambrel::kTypeU8:
        // The code alone is not enough: a class with a number's code that is not itself primitive
        // is turned down, and FormatObjectText then uses its ToString.
        return klass->m_IsPrimitive;
    default:
        return false;
    }
}

System::String* NumberNewString(const std::u16string& text)
{
    return System::String::NewUtf16(text.data(), static_cast<int32_t>(text.size()));
}

// The class must be the one of T, since the functions read sizeof(T) bytes from the boxed value.
// They capture nothing and find the class again through ClassOf.
template <typename T>
void NumberSetBoxedMembers(ambrel::Class* klass)
{
    klass->m_BoxedToString = [](const void* value)
    { return NumberNewString(NumberBoxedText(ambrel::ClassOf<T>(), value, {})); };
    klass->m_BoxedEquals = [](const void* value, System::Object* other)
    {
        // The classes must match exactly, so a boxed int32 5 does not equal a boxed int64 5. The
        // check also has to come before the read of the other value as a T.
        if (other == nullptr || other->GetClass() != ambrel::ClassOf<T>())
            return false;
        T a = NumberRead<T>(value);
        T b = NumberRead<T>(static_cast<ambrel::BoxedValue*>(other)->ValueAddress());
        if constexpr (std::is_same_v<T, float>)
            return System::Single::Equals(a, b);
        else if constexpr (std::is_same_v<T, double>)
            return System::Double::Equals(a, b);
        else
            return a == b;
    };
    klass->m_BoxedHashCode = [](const void* value)
    {
        T v = NumberRead<T>(value);
        // Reals use the same functions as Single and Double. A 64-bit integer folds its high word
        // into the low one, so 1 shifted left by 32 hashes to 1 rather than 0; narrower integers
        // are their own hash.
        if constexpr (std::is_same_v<T, float>)
            return System::Single::GetHashCode(v);
        else if constexpr (std::is_same_v<T, double>)
            return System::Double::GetHashCode(v);
        else if constexpr (sizeof(T) == 8)
            return static_cast<int32_t>(static_cast<uint64_t>(v) ^ (static_cast<uint64_t>(v) >> 32));
        else
            return static_cast<int32_t>(v);
    };
}
} // namespace

namespace System
{
int32_t Single::GetHashCode(float value)
{
    return std::bit_cast<int32_t>(value);
}

bool Single::Equals(float a, float b)
{
    // The second test is needed because not-a-number compares unequal to everything, itself
    // included.
    return a == b || (std::isnan(a) && std::isnan(b));
}

Ref<String> Single::ToString(float value, Ref<String> format)
{
    return NumberNewString(NumberWiden(NumberFormatReal(value, NumberParseFormat(NumberFormatText(format)), 7)));
}

int32_t Double::GetHashCode(double value)
{
    uint64_t bits = std::bit_cast<uint64_t>(value);
    // For 1.0 the low word is zero, so the hash is the high word, 0x3FF00000.
    return static_cast<int32_t>(static_cast<uint32_t>(bits) ^ static_cast<uint32_t>(bits >> 32));
}

bool Double::Equals(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

Ref<String> Double::ToString(double value, Ref<String> format)
{
    return NumberNewString(NumberWiden(NumberFormatReal(value, NumberParseFormat(NumberFormatText(format)), 15)));
}

Ref<String> Int64::ToString(int64_t value, int32_t byteWidth, Ref<String> format)
{
    // The value is formatted as signed, and byteWidth sets the hexadecimal width: -1 with width 4
    // and "X" gives "FFFFFFFF".
    return NumberNewString(
        NumberWiden(NumberFormatInteger(value, false, byteWidth, NumberParseFormat(NumberFormatText(format)))));
}
} // namespace System

namespace corlib
{
std::u16string FormatObjectText(System::Object* object, const std::u16string& format)
{
    if (object == nullptr)
        return {};
    ambrel::Class* klass = object->GetClass();
    // Only numbers use the format. Booleans, characters and all other objects ignore it, so even a
    // malformed format raises nothing for them here.
    if (klass->m_IsValueType && NumberIsFormattable(klass))
        return NumberBoxedText(klass, static_cast<ambrel::BoxedValue*>(object)->ValueAddress(), format);
    if (klass->m_IsPrimitive && klass->m_ByValueType.code == ambrel::kTypeBoolean)
        return NumberRead<bool>(static_cast<ambrel::BoxedValue*>(object)->ValueAddress()) ? u"True" : u"False";
    if (klass->m_IsPrimitive && klass->m_ByValueType.code == ambrel::kTypeChar)
        return std::u16string(1, NumberRead<char16_t>(static_cast<ambrel::BoxedValue*>(object)->ValueAddress()));
    Ref<System::String> text = object->ToString();
    // ToString may return null, which counts as empty text.
    if (text.Get() == nullptr)
        return {};
    return std::u16string(text->Chars(), static_cast<size_t>(text->Length()));
}

void DescribeNumberMembers(ambrel::Class* klass)
{
    // The type code selects T, so the installed functions read the width that the boxed value has.
    // Booleans and characters have no case and keep the members they came with.
    switch (klass->m_ByValueType.code)
    {
    case ambrel::kTypeR4:
        return NumberSetBoxedMembers<float>(klass);
    case ambrel::kTypeR8:
        return NumberSetBoxedMembers<double>(klass);
    case ambrel::kTypeI1:
        return NumberSetBoxedMembers<int8_t>(klass);
    case ambrel::kTypeU1:
        return NumberSetBoxedMembers<uint8_t>(klass);
    case ambrel::kTypeI2:
        return NumberSetBoxedMembers<int16_t>(klass);
    case ambrel::kTypeU2:
        return NumberSetBoxedMembers<uint16_t>(klass);
    case ambrel::kTypeI4:
        return NumberSetBoxedMembers<int32_t>(klass);
    case ambrel::kTypeU4:
        return NumberSetBoxedMembers<uint32_t>(klass);
    case ambrel::kTypeI8:
        return NumberSetBoxedMembers<int64_t>(klass);
    case ambrel::kTypeU8:
        return NumberSetBoxedMembers<uint64_t>(klass);
    default:
        return;
    }
}
} // namespace corlib
