#pragma once
// The interface through which a native plug-in that provides a VR device
// announces it: a descriptor of 1216 bytes whose first bytes are the device's
// name. A descriptor is kept only when the build settings enable a VR device
// of that name (letter case ignored), and one per name: a later one replaces
// the earlier at the end of the list. No VR device is active in this system
// and nothing in the engine reads the list; the registration path is offered
// to plug-ins all the same. Main thread only, like the plug-in registry.
#include <cstddef>
#include <cstdint>

#include "Runtime/services/PluginInterfaceRegistry.h"

inline constexpr PluginInterfaceGUID kPluginVRInterfaceGUID = {0x3C1FEEFF22F14E65ull, 0x80CCBA4F19682DF3ull};
inline constexpr size_t kVRDeviceDescriptorSize = 1216;

struct PluginVRInterface
{
    void (*RegisterDevice)(const void* descriptor);
    // The active VR device's answer; 0 without one.
    uintptr_t (*DeviceQuery)();
};

// Runtime initialisation steps: the interface goes into the plug-in registry
// at start-up; the kept descriptors are freed at the end.
void RegisterPluginVRInterface(void*);
void ReleaseVRDeviceDescriptors(void*);

// The interface's two entries. A descriptor whose name has no terminator
// within its 1216 bytes is ignored.
void RegisterVRDeviceDescriptor(const void* descriptor);
uintptr_t QueryVRDevice();

// The kept descriptors, in order.
size_t VRDeviceDescriptorCount();
const uint8_t* VRDeviceDescriptorAt(size_t index);
// Empties the list (the program's end, and tests).
void ClearVRDeviceDescriptors();
