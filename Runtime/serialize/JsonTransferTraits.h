#pragma once
// How the JSON transfers sort the values handed to them: basic numbers and
// booleans become JSON scalars, engine strings and shared names JSON strings,
// engine arrays and vectors JSON arrays, and every other type (a structure with
// its own TransferValue routine) a JSON object of its fields.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/core/Containers/SharedConstString.h"

template <typename T>
inline constexpr bool kJsonIsArray = false;
template <typename E, size_t A>
inline constexpr bool kJsonIsArray<dynamic_array<E, A>> = true;
template <typename E, typename TAllocator>
inline constexpr bool kJsonIsArray<std::vector<E, TAllocator>> = true;

template <typename T>
inline constexpr bool kJsonIsString = std::is_same_v<T, core::string> || std::is_same_v<T, SharedConstString>;

template <typename T>
inline constexpr bool kJsonIsScalar = std::is_arithmetic_v<T>;

// Structures are everything else.
template <typename T>
inline constexpr bool kJsonIsStructure = !kJsonIsArray<T> && !kJsonIsString<T> && !kJsonIsScalar<T>;
