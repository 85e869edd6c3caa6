#pragma once
// The value an operation answers when a device has no work for it: nothing
// for void, a value-initialised object otherwise, and for a reference a
// process-wide value-initialised object of that type.
#include <type_traits>

template <typename T>
T GfxDeviceEmptyAnswer()
{
    if constexpr (std::is_void_v<T>)
        return;
    else if constexpr (std::is_reference_v<T>)
    {
        static std::remove_reference_t<T> value{};
        return value;
    }
    else
        return T{};
}
