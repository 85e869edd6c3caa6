/*
 * Puts a two-entry function table into the plug-in registry and keeps byte copies of the
 * descriptors that arrive through it. A descriptor is copied first, then its name is lower-cased
 * and looked up in the build settings, and only a match reaches the list. The list hangs on one
 * static pointer, null until the first accepted descriptor and again after a clear, so its users
 * test it first.
 */
#include "Runtime/services/VRDeviceRegistration.h"

#include <cctype>
#include <cstring>
#include <string>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/platform/ShellOwnerServices.h"
#include "Runtime/services/BuildSettings.h"

namespace
{
struct VRDeviceDescriptor
{
    uint8_t bytes[kVRDeviceDescriptorSize];
};

// Made on the first registration, freed with the runtime's clean-up.
dynamic_array<VRDeviceDescriptor>* s_Descriptors = nullptr;
// Static storage keeps the address given to the registry valid while the program runs.
PluginVRInterface s_PluginVRInterface = {};

std::string LowerCase(const char* text, size_t length)
{
    std::string lower(text, length);
    // The cast to unsigned char matters: tolower is undefined for negative values other than EOF,
    // which plain char can produce.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// The name at the start of a descriptor, or false when it runs to the end of
// the block: the plug-in's memory past it is not ours to read.
bool DescriptorName(const VRDeviceDescriptor& descriptor, std::string& lower)
{
    const char* text = reinterpret_cast<const char*>(descriptor.bytes);
    // A length of 1216 means no terminator was found; the longest accepted name has 1215
    // characters.
    const size_t length = strnlen(text, kVRDeviceDescriptorSize);
    if (length == kVRDeviceDescriptorSize)
        return false;
    lower = LowerCase(text, length);
    return true;
}

bool IsEnabledDevice(const std::string& lower)
{
    const BuildSettings* settings = BuildSettingsInstance();
    if (settings == nullptr)
        return false;
    for (const core::string& enabled : settings->m_EnabledVRDevices)
        if (LowerCase(enabled.c_str(), enabled.size()) == lower)
            return true;
    return false;
}
} // namespace

void RegisterPluginVRInterface(void*)
{
    s_PluginVRInterface.RegisterDevice = &RegisterVRDeviceDescriptor;
    s_PluginVRInterface.DeviceQuery = &QueryVRDevice;
    const PluginInterfaceGUID guid = kPluginVRInterfaceGUID;
    GetPluginInterfaceRegistry()->RegisterInterface(&guid, &s_PluginVRInterface);
}

void ReleaseVRDeviceDescriptors(void*)
{
    ClearVRDeviceDescriptors();
}

void RegisterVRDeviceDescriptor(const void* descriptor)
{
    if (descriptor == nullptr)
        return;
    VRDeviceDescriptor copy;
    std::memcpy(copy.bytes, descriptor, kVRDeviceDescriptorSize);
    std::string name;
    if (!DescriptorName(copy, name) || !IsEnabledDevice(name))
        return;
    // Created only after both checks pass, so a rejected descriptor allocates nothing.
    if (s_Descriptors == nullptr)
        s_Descriptors = VELTO_NEW(dynamic_array<VRDeviceDescriptor>, kMemVR, kMemVR);
    // One match at most can exist, as each registration removes its predecessor, so the search may
    // stop there. With A and B kept, a new A leaves B, A.
    for (size_t i = 0; i < s_Descriptors->size(); ++i)
    {
        std::string existing;
        if (DescriptorName((*s_Descriptors)[i], existing) && existing == name)
        {
            s_Descriptors->Erase(i);
            break;
        }
    }
    s_Descriptors->PushBack(copy);
}

uintptr_t QueryVRDevice()
{
    return VRDeviceServiceSlot().Get().DeviceQuery();
}

size_t VRDeviceDescriptorCount()
{
    return s_Descriptors != nullptr ? s_Descriptors->size() : 0;
}

const uint8_t* VRDeviceDescriptorAt(size_t index)
{
    // The pointer leads into the array itself, so it must not be held across a later registration
    // or clear.
    return s_Descriptors != nullptr && index < s_Descriptors->size() ? (*s_Descriptors)[index].bytes : nullptr;
}

void ClearVRDeviceDescriptors()
{
    if (s_Descriptors == nullptr)
        return;
    VELTO_DELETE(s_Descriptors, kMemVR);
    s_Descriptors = nullptr;
}
