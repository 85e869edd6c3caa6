#pragma once
// The tables native plug-ins reach engine services through. Each interface is
// a table of functions named by a 128-bit identifier; the engine registers its
// own at start-up (the graphics interface here) and plug-ins look them up and
// may add theirs. Registration and lookups run on the main thread; the map has
// no lock. The registry exists from the first runtime-initialisation step to
// the last clean-up step.
#include <cstdint>

struct PluginInterfaceGUID
{
    uint64_t high;
    uint64_t low;
};

struct PluginInterfaceRegistry
{
    void* (*GetInterface)(const PluginInterfaceGUID* guid);
    void (*RegisterInterface)(const PluginInterfaceGUID* guid, void* pointer);
    void* (*GetInterfaceSplit)(uint64_t high, uint64_t low);
    void (*RegisterInterfaceSplit)(uint64_t high, uint64_t low, void* pointer);
};

struct PluginGraphicsInterface
{
    int32_t (*GetRenderer)();
    void (*RegisterDeviceEventCallback)(void (*callback)(int32_t event));
    void (*UnregisterDeviceEventCallback)(void (*callback)(int32_t event));
};

inline constexpr PluginInterfaceGUID kPluginGraphicsInterfaceGUID = {0x7CBA0A9CA4DDB544ull, 0x8C5AD4926EB17B11ull};

PluginInterfaceRegistry* GetPluginInterfaceRegistry();
