#pragma once
// System.StringComparer: the ordinal string comparers a dictionary of string
// keys can be made with. Ignoring case folds the letters a to z onto A to Z
// and compares every other character by its code unit, the same in every
// locale (header names and other protocol words are ASCII).
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/ManagedObject.h"
#include "Platform/ambrel/Script.h"

namespace System
{
class StringComparer : public Object
{
public:
    static Ref<StringComparer> get_Ordinal();
    static Ref<StringComparer> get_OrdinalIgnoreCase();

    bool _ignoreCase = false;
};
} // namespace System

namespace corlib
{
// The ASCII letters folded, every other code unit as it is: the same in every
// locale.
constexpr char16_t AsciiUpper(char16_t c)
{
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}
constexpr char16_t AsciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}
// Null texts are equal to each other only, and hash to 0.
bool OrdinalIgnoreCaseEquals(const System::String* a, const System::String* b);
int32_t OrdinalIgnoreCaseHash(const System::String* text);
void DescribeStringComparer(ambrel::ImageBuilder& image);
} // namespace corlib
