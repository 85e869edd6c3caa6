#pragma once
// Native-handle wrappers: script objects that are no engine object (curves,
// keyboards, asynchronous operations ...) keep a pointer to a native record
// they own in their first field, right after the 16-byte object header.
#include <cstring>

#include "Runtime/Mono/ScriptingBackend.h"

constexpr size_t kNativeHandleFieldOffset = 16;

inline void* NativeHandleOf(ScriptingObjectPtr wrapper)
{
    void* handle = nullptr;
    std::memcpy(&handle, reinterpret_cast<const char*>(wrapper) + kNativeHandleFieldOffset, sizeof(handle));
    return handle;
}

inline void SetNativeHandle(ScriptingObjectPtr wrapper, void* handle)
{
    std::memcpy(reinterpret_cast<char*>(wrapper) + kNativeHandleFieldOffset, &handle, sizeof(handle));
}
