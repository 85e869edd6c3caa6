#pragma once
// Class-library types the engine looks up among its common classes: the
// non-generic collections, their interfaces, AttributeUsageAttribute and
// DateTime. Script code of this system does not use their members, so they
// carry the names and the class relations only.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/corlib/CorlibTypes.h"

namespace System
{
namespace Collections
{
class IList
{
public:
    static constexpr bool kScriptInterface = true;
    virtual int32_t get_Count() = 0;
};

class IDictionary
{
public:
    static constexpr bool kScriptInterface = true;
    virtual int32_t get_Count() = 0;
};

class ArrayList : public Object
{
};

class Hashtable : public Object
{
};
} // namespace Collections

class AttributeUsageAttribute : public Attribute
{
};

// Ticks of 100 nanoseconds since 0001-01-01.
struct DateTime
{
    int64_t ticks = 0;
};

// A length of time in ticks of 100 nanoseconds (C++ only: no script class
// reads it yet).
struct TimeSpan
{
    int64_t ticks = 0;
};
} // namespace System

namespace corlib
{
// Registers the classes above, after System.Attribute and IEnumerator.
void DescribeCommonClasses(ambrel::ImageBuilder& image);
} // namespace corlib
