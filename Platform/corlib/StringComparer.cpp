/*
 * Makes the two ordinal string comparers, which differ only in one flag, and supplies the equality
 * and the hash that ignore ASCII case. Both of these fold each code unit through AsciiUpper, so
 * texts that compare equal also hash equal.
 */
#include "Platform/corlib/StringComparer.h"

namespace
{
Ref<System::StringComparer> MakeComparer(bool ignoreCase)
{
    Ref<System::StringComparer> comparer = New<System::StringComparer>();
    comparer->_ignoreCase = ignoreCase;
    return comparer;
}
} // namespace

namespace System
{
Ref<StringComparer> StringComparer::get_Ordinal()
{
    return MakeComparer(false);
}

Ref<StringComparer> StringComparer::get_OrdinalIgnoreCase()
{
    return MakeComparer(true);
}
} // namespace System

namespace corlib
{
bool OrdinalIgnoreCaseEquals(const System::String* a, const System::String* b)
{
    // If either pointer is null, comparing the pointers themselves gives true only when both are.
    if (a == nullptr || b == nullptr)
        return a == b;
    // Folding turns one code unit into one code unit, so texts of different length cannot be
    // equal.
    if (a->Length() != b->Length())
        return false;
    for (int32_t i = 0; i < a->Length(); ++i)
        if (corlib::AsciiUpper(a->Chars()[i]) != corlib::AsciiUpper(b->Chars()[i]))
            return false;
    return true;
}

int32_t OrdinalIgnoreCaseHash(const System::String* text)
{
    if (text == nullptr)
        return 0;
    // Unsigned, so that the multiplication wraps around on overflow; a signed overflow would be
    // undefined.
    uint32_t hash = 2166136261u;
    for (int32_t i = 0; i < text->Length(); ++i)
        hash = (hash ^ corlib::AsciiUpper(text->Chars()[i])) * 16777619u;
    return static_cast<int32_t>(hash);
}

void DescribeStringComparer(ambrel::ImageBuilder& image)
{
    using System::StringComparer;
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    image.Add<StringComparer>("System", "StringComparer",
                              [](ambrel::ClassBuilder<StringComparer>& c)
                              {
                                  c.Field("_ignoreCase", &StringComparer::_ignoreCase, ambrel::kFieldPrivate)
                                      .Method<&StringComparer::get_Ordinal>("get_Ordinal", kStatic)
                                      .Method<&StringComparer::get_OrdinalIgnoreCase>("get_OrdinalIgnoreCase", kStatic);
                              });
}
} // namespace corlib
