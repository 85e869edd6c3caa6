#pragma once
// System.Guid: a 128-bit identifier, compared by value. Parse reads the
// 32-digit forms with or without hyphens ("D", "N") and the braced or
// parenthesised hyphenated ones ("B", "P"); a null text raises
// ArgumentNullException, any other text FormatException.
#include <array>
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/ManagedObject.h"

namespace System
{
struct Guid
{
    // The 16 bytes in text order (first group first).
    std::array<uint8_t, 16> bytes{};

    static Guid Parse(Ref<String> text);
    // A random (version 4) identifier from the system's random source.
    static Guid NewGuid();
    // Lower-case hyphenated form.
    Ref<String> ToString() const;
    bool Equals(Ref<Object> other) const;
    int32_t GetHashCode() const;
    bool operator==(const Guid& other) const { return bytes == other.bytes; }
};
static_assert(sizeof(Guid) == 16);
} // namespace System

namespace corlib
{
void DescribeGuid(ambrel::ImageBuilder& image);
} // namespace corlib
