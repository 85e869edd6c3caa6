#pragma once
// Character classes of the class library by Unicode category, for one UTF-16
// unit (a surrogate half is neither a letter nor a digit). Independent of the
// C locale, unlike <cctype> and <cwctype>.
namespace corlib
{
// Categories Lu, Ll, Lt, Lm and Lo.
bool IsLetter(char16_t c);
// Category Nd.
bool IsDecimalDigit(char16_t c);
// Space, line and paragraph separators, U+0009 to U+000D and U+0085.
bool IsWhiteSpace(char16_t c);
} // namespace corlib
