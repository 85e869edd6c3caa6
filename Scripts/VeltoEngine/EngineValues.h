#pragma once
// The one convention for value types that cross to a native by reference: the
// script side declares the engine's own type at the call (Vector3f,
// Quaternionf, Matrix4x4f), because the natives are registered with those
// types and a declaration naming another type refuses to bind. The script
// types have the engine's layouts, so the value is copied bit for bit into an
// engine value on the caller's stack and back; nothing is reinterpreted in
// place.
#include <bit>
#include <type_traits>

#include "Runtime/math/AABB.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Quaternion.h"
#include "Runtime/math/Vector3.h"
#include "Scripts/VeltoEngine/Bounds.h"
#include "Scripts/VeltoEngine/Matrix4x4.h"
#include "Scripts/VeltoEngine/Quaternion.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace VeltoEngine
{
template <typename Script>
struct EngineValueOf;
template <>
struct EngineValueOf<Vector3>
{
    using Type = Vector3f;
};
template <>
struct EngineValueOf<Quaternion>
{
    using Type = Quaternionf;
};
template <>
struct EngineValueOf<Matrix4x4>
{
    using Type = Matrix4x4f;
};
template <>
struct EngineValueOf<Bounds>
{
    using Type = AABB;
};

static_assert(sizeof(Vector3) == sizeof(Vector3f) && std::is_trivially_copyable_v<Vector3>);
static_assert(sizeof(Quaternion) == sizeof(Quaternionf) && std::is_trivially_copyable_v<Quaternion>);
static_assert(sizeof(Matrix4x4) == sizeof(Matrix4x4f) && std::is_trivially_copyable_v<Matrix4x4>);
static_assert(sizeof(Bounds) == sizeof(AABB) && std::is_trivially_copyable_v<Bounds>);

template <typename Script>
typename EngineValueOf<Script>::Type ToEngineValue(const Script& value)
{
    return std::bit_cast<typename EngineValueOf<Script>::Type>(value);
}

template <typename Script>
Script FromEngineValue(const typename EngineValueOf<Script>::Type& value)
{
    return std::bit_cast<Script>(value);
}
} // namespace VeltoEngine
