#pragma once
// What every native does the same way: resolving its self object, reducing
// booleans, converting colours. Natives run on the thread of the script that
// called them (the main thread for almost all) and take no lock of their own.
//
// - The self object of an instance member is resolved with
//   NativeObjectOrThrow before anything is read: a null wrapper or one whose
//   engine object is gone raises NullReferenceException with an empty message.
// - Other object arguments go through NativeObjectOrNull and reach the engine
//   as null unless the native says otherwise.
// - A script boolean is an int32: nonzero is true. Boolean results are 0 or 1.
// - Engine strings converted from arguments live on the native's frame, so a
//   raised exception releases them on its way out.
#include <cmath>
#include <cstdint>

#include "Platform/ambrel/ManagedException.h"
#include "Platform/ambrel/ManagedObject.h"
#include "Runtime/Mono/ScriptExceptions.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/math/Color.h"
#include "Runtime/objects/BaseObject.h"

// The engine object behind a wrapper, typed for the member's class (no type
// test: the script class already fixes it).
template <typename T>
T* NativeObjectOrThrow(const ambrel::EngineObjectWrapper* wrapper)
{
    if (wrapper == nullptr || wrapper->m_CachedPtr == nullptr)
        RaiseNullObjectException();
    return static_cast<T*>(static_cast<::Object*>(wrapper->m_CachedPtr));
}

template <typename T = ::Object>
T* NativeObjectOrNullTyped(const ambrel::EngineObjectWrapper* wrapper)
{
    if (wrapper == nullptr || wrapper->m_CachedPtr == nullptr)
        return nullptr;
    return static_cast<T*>(static_cast<::Object*>(wrapper->m_CachedPtr));
}

inline bool ScriptBoolean(int32_t value)
{
    return value != 0;
}

inline int32_t ScriptBooleanResult(bool value)
{
    return value ? 1 : 0;
}

// The wrapper of an engine object as the script class the declaration names.
template <typename T>
T* WrapperAs(ScriptingObjectPtr wrapper)
{
    return static_cast<T*>(wrapper);
}

// The wrapper of the object a stored reference names, as the class the field
// declares, or null when it is of another class: a damaged file's reference
// may name any object of the files.
template <typename T>
T* StoredReferenceAs(ScriptingObjectPtr wrapper)
{
    return ambrel::IsInstanceOf(wrapper, ambrel::ClassOf<T>()) ? static_cast<T*>(wrapper) : nullptr;
}

// A script colour channel to a byte: clamped to [0, 1], times 255, plus 0.5,
// truncated. NaN counts as 0, since a cast of NaN to an integer has no value.
inline uint8_t ScriptColorChannelToByte(float channel)
{
    if (!(channel > 0.0f))
        return 0;
    if (channel > 1.0f)
        channel = 1.0f;
    return static_cast<uint8_t>(channel * 255.0f + 0.5f);
}

inline ColorRGBA32 ScriptColorToColor32(const ColorRGBAf& color)
{
    return ColorRGBA32(ScriptColorChannelToByte(color.r), ScriptColorChannelToByte(color.g),
                       ScriptColorChannelToByte(color.b), ScriptColorChannelToByte(color.a));
}
