#pragma once
// What the value types of the scripting interface share: boxing, the exact-type
// test of their Equals, the hash code of a float component and their text form
// through the class library's composite formatting.
#include <cstdint>

#include "Platform/ambrel/ClassBinding.h"
#include "Platform/ambrel/ManagedObject.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Number.h"

namespace VeltoEngine
{
// The format of four components, shared by Vector4 and Quaternion.
inline constexpr const char* kFourComponentFormat = "({0:F2}, {1:F2}, {2:F2}, {3:F2})";

template <typename T>
Ref<System::Object> BoxValueOf(const T& value)
{
    return Ref<System::Object>::FromObject(ambrel::BoxValue(ambrel::ClassOf<T>(), &value));
}

// The value inside a boxed T; null when the object is null or anything else
// (a boxed value of another type included).
template <typename T>
const T* UnboxExactValue(const Ref<System::Object>& object)
{
    System::Object* boxed = object.GetObject();
    if (boxed == nullptr || boxed->GetClass() != ambrel::ClassOf<T>())
        return nullptr;
    return static_cast<const T*>(static_cast<ambrel::BoxedValue*>(boxed)->ValueAddress());
}

inline int32_t ValueFloatHash(float value)
{
    return System::Single::GetHashCode(value);
}

inline bool ValueFloatEquals(float a, float b)
{
    return System::Single::Equals(a, b);
}

// Shifts of hash codes: left on the bit pattern, right with the sign.
inline int32_t ValueHashShiftLeft(int32_t hash, int bits)
{
    return static_cast<int32_t>(static_cast<uint32_t>(hash) << bits);
}
inline int32_t ValueHashShiftRight(int32_t hash, int bits)
{
    return hash >> bits;
}

// Formats the arguments, each boxed, with the literal.
template <typename... Values>
Ref<System::String> FormatBoxedValues(const char* literal, const Values&... values)
{
    Ref<Array<System::Object>> arguments = Array<System::Object>::New(static_cast<int32_t>(sizeof...(Values)));
    int32_t index = 0;
    ((void)((*arguments)[index++] = BoxValueOf(values)), ...);
    return System::String::Format(Ref<System::String>(System::String::New(literal)), arguments);
}
} // namespace VeltoEngine
