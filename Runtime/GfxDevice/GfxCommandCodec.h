#pragma once
// The payload of a generated command: the operation's arguments in order, each
// written the way its declared type says.
//   bool                      one byte in a 4-byte cell
//   4-byte numbers and enums  4 bytes at the current position
//   8-byte numbers, pointers  8 bytes, first aligned to 8
//   records (by value or const reference): copied in one piece, aligned to 8
//                             when they hold 8-byte members, else to 4
// Pointers may only name objects (client records, opaque device objects,
// functions): a pointer to caller data or an out parameter cannot be carried
// by a generated command, and the static_assert below keeps such a slot from
// being marked generated.
#include <cstring>
#include <tuple>
#include <type_traits>

#include "Runtime/core/Threads/ThreadedStreamBuffer.h"

class GfxBuffer;
class GPUSkinPoseBuffer;
class GpuProgram;
class ThreadSharedObject;
struct RenderSurfaceBase;
struct VertexDeclaration;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceStencilState;
struct DeviceRasterState;

template <typename T>
inline constexpr bool kGfxCommandPointerAllowed =
    std::is_function_v<std::remove_pointer_t<T>> || std::is_same_v<T, void*> || std::is_same_v<T, RenderSurfaceBase*> ||
    std::is_same_v<T, const RenderSurfaceBase*> || std::is_same_v<T, GfxBuffer*> ||
    std::is_same_v<T, GPUSkinPoseBuffer*> || std::is_same_v<T, GpuProgram*> || std::is_same_v<T, ThreadSharedObject*> ||
    std::is_same_v<T, VertexDeclaration*> || std::is_same_v<T, const DeviceBlendState*> ||
    std::is_same_v<T, const DeviceDepthState*> || std::is_same_v<T, const DeviceStencilState*> ||
    std::is_same_v<T, const DeviceRasterState*>;

template <typename P>
struct GfxCommandArg
{
    using Value = std::remove_cv_t<std::remove_reference_t<P>>;
    static_assert(!std::is_reference_v<P> || std::is_const_v<std::remove_reference_t<P>>,
                  "an out parameter cannot travel in a generated command");
    static_assert(!std::is_pointer_v<Value> || kGfxCommandPointerAllowed<Value>,
                  "a pointer to caller data cannot travel in a generated command");
    static_assert(std::is_trivially_copyable_v<Value>, "a generated command copies its arguments bytewise");

    static constexpr uint32_t kAlignment = alignof(Value) > 4 ? 8 : 4;

    static void Write(ThreadedStreamBuffer& stream, const Value& value)
    {
        if constexpr (std::is_same_v<Value, bool>)
            stream.WriteValueType<uint8_t>(value ? 1 : 0);
        else if (void* target = stream.GetWriteData(sizeof(Value), kAlignment))
            std::memcpy(target, &value, sizeof(Value));
    }
    static Value Read(ThreadedStreamBuffer& stream)
    {
        Value value{};
        if constexpr (std::is_same_v<Value, bool>)
            value = stream.ReadValueType<uint8_t>() != 0;
        else if (const void* source = stream.GetReadData(sizeof(Value), kAlignment))
            std::memcpy(&value, source, sizeof(Value));
        return value;
    }
};

template <typename>
struct GfxMemberTraits;
template <typename R, typename C, typename... A>
struct GfxMemberTraits<R (C::*)(A...)>
{
    using Return = R;
    using Arguments = std::tuple<A...>;
};
template <typename>
struct GfxCommandValues;
template <typename... A>
struct GfxCommandValues<std::tuple<A...>>
{
    using Type = std::tuple<typename GfxCommandArg<A>::Value...>;
};

// Writes the arguments of an operation of type Member.
template <typename Member, typename... Given>
void GfxWriteCommandArguments(ThreadedStreamBuffer& stream, const std::tuple<Given...>& given)
{
    using Arguments = typename GfxMemberTraits<Member>::Arguments;
    [&]<size_t... I>(std::index_sequence<I...>)
    {
        (GfxCommandArg<std::tuple_element_t<I, Arguments>>::Write(stream, std::get<I>(given)), ...);
    }
    (std::index_sequence_for<Given...>{});
}

// Reads what GfxWriteCommandArguments wrote, in order.
template <typename Member>
auto GfxReadCommandArguments(ThreadedStreamBuffer& stream)
{
    using Arguments = typename GfxMemberTraits<Member>::Arguments;
    typename GfxCommandValues<Arguments>::Type values;
    [&]<size_t... I>(std::index_sequence<I...>)
    {
        // Sequenced: the comma operator reads the fields in argument order.
        ((std::get<I>(values) = GfxCommandArg<std::tuple_element_t<I, Arguments>>::Read(stream)), ...);
    }
    (std::make_index_sequence<std::tuple_size_v<Arguments>>{});
    return values;
}
