#pragma once
// The class library's members of the primitive number types, as static
// functions of the value: the hash codes, equality and text forms that boxed
// numbers and composite formatting use.
#include <cstdint>
#include <string>

#include "Platform/ambrel/ManagedObject.h"

namespace System
{
struct Single
{
    // The 32-bit pattern read as a signed integer.
    static int32_t GetHashCode(float value);
    // Ordinary equality, except that not-a-number equals not-a-number.
    static bool Equals(float a, float b);
    // "G" (7 significant digits), "F<n>", "E<n>", "N<n>"; null or empty means "G".
    // Raises FormatException for any other format.
    static Ref<String> ToString(float value, Ref<String> format = nullptr);
};

struct Double
{
    // The low and high words of the 64-bit pattern, exclusive-or'ed.
    static int32_t GetHashCode(double value);
    static bool Equals(double a, double b);
    // As Single's, with 15 significant digits for "G".
    static Ref<String> ToString(double value, Ref<String> format = nullptr);
};

struct Int64
{
    // "G" or "D<n>" (decimal, at least n digits), "X<n>"/"x<n>" (hexadecimal of
    // the value's own width given in bytes), "F<n>", "N<n>", "E<n>".
    static Ref<String> ToString(int64_t value, int32_t byteWidth, Ref<String> format = nullptr);
};
} // namespace System

namespace corlib
{
// The format items of one argument: the boxed number (or any object's
// ToString) in the given format; a null object gives the empty text.
std::u16string FormatObjectText(System::Object* object, const std::u16string& format);

// Gives a primitive number class its boxed ToString (the "G" form), Equals
// (not-a-number equals itself) and GetHashCode; other classes are left alone.
void DescribeNumberMembers(ambrel::Class* klass);
} // namespace corlib
