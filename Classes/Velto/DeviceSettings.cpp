/*
 * Answers the engine's questions about the device and keeps the answers in file-level variables.
 * The text getters go through Keep, which copies a profile string the first time it isn't empty.
 * Some answers build on others: the model string gives a generation code, and that code picks the
 * screen DPI. A stale model would therefore carry through to the rest, which is why
 * ResetDeviceSettingsCache clears them together. The generation is also offered to the engine
 * through a service slot.
 */
#include "Classes/Velto/DeviceSettings.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "Platform/kit/Device.h"
#include "Runtime/platform/ShellOwnerServices.h"

namespace
{
bool g_Gyroscope = false;
bool g_Stylus = false;
char* g_Vendor = nullptr;
char* g_Name = nullptr;
char* g_SystemName = nullptr;
char* g_SystemVersion = nullptr;
char* g_Model = nullptr;
char* g_Language = nullptr;
int32_t g_ProcessorCount = 0;
int32_t g_Generation = 0;
// Negative means not worked out yet, because 0 is a real answer here: the one for a generation the
// DPI switch doesn't list.
float g_DPI = -1.0f;

// Keeps a copy of a non-empty answer; an empty one is asked again next time.
const char* Keep(char*& slot, const std::string& value)
{
    // A filled slot ignores later values, so callers keep getting the same pointer. The copy
    // belongs to the slot: callers must not free it.
    if (slot == nullptr && !value.empty())
        slot = strdup(value.c_str());
    return slot;
}

bool Begins(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Gives the minor number of a model: "iPad4,7" gives 7. With no comma, or no digits after it, the
// result is 0.
int NumberAfterComma(const char* model)
{
    const char* comma = std::strchr(model, ',');
    return comma != nullptr ? std::atoi(comma + 1) : 0;
}
} // namespace

void InitShellFeatureFlags()
{
    g_Gyroscope = g_Stylus = false;
}
void SetShellFeatureFlagsForTests(bool gyroscope, bool preciseStylus)
{
    g_Gyroscope = gyroscope;
    g_Stylus = preciseStylus;
}
bool ShellUsesGyroscope()
{
    return g_Gyroscope;
}
bool ShellUsesPreciseStylus()
{
    return g_Stylus;
}
const void* GetAdSupportManager()
{
    return nullptr;
}
// Both come from the manager, which this machine never has.
const char* GetAdvertisingIdentifier()
{
    return nullptr;
}
bool IsAdvertisingTrackingEnabled()
{
    return false;
}
const char* GetVendorIdentifier()
{
    return Keep(g_Vendor, kit::CurrentDevice().vendorIdentifier);
}
const char* GetDeviceName()
{
    return Keep(g_Name, kit::CurrentDevice().name);
}
const char* GetSystemName()
{
    return Keep(g_SystemName, kit::CurrentDevice().systemName);
}
const char* GetSystemVersion()
{
    return Keep(g_SystemVersion, kit::CurrentDevice().systemVersion);
}
const char* GetDeviceModelIdentifier()
{
    return Keep(g_Model, kit::CurrentDevice().model);
}

int32_t GetProcessorCount()
{
    if (g_ProcessorCount <= 0)
        g_ProcessorCount = kit::DeviceProcessorCount();
    return g_ProcessorCount;
}

const char* GetSystemLanguage()
{
    const auto& languages = kit::CurrentDevice().languages;
    // With no languages listed the answer is null, and the kept copy isn't consulted.
    return languages.empty() ? nullptr : Keep(g_Language, languages.front());
}

int32_t DeviceGenerationForModel(const char* model)
{
    if (model == nullptr)
        return 0;
    const int n = NumberAfterComma(model);
    if (std::strcmp(model, "iPhone2,1") == 0)
        return 3;
    if (Begins(model, "iPhone3,"))
        return 8;
    if (Begins(model, "iPhone4,"))
        return 11;
    // iPhone5,2 gives 13 and iPhone5,3 gives 17.
    if (Begins(model, "iPhone5,"))
        return n > 2 ? 17 : 13;
    if (Begins(model, "iPhone6,"))
        return 18;
    if (Begins(model, "iPhone7,2"))
        return 21;
    if (Begins(model, "iPhone7,1"))
        return 22;
    if (Begins(model, "iPhone8,1"))
        return 25;
    if (Begins(model, "iPhone8,2"))
        return 26;
    if (Begins(model, "iPhone8,4"))
        return 29;
    if (Begins(model, "iPhone9,1") || Begins(model, "iPhone9,3"))
        return 31;
    if (Begins(model, "iPhone9,2") || Begins(model, "iPhone9,4"))
        return 32;
    if (std::strcmp(model, "iPod4,1") == 0)
        return 9;
    if (Begins(model, "iPod5,"))
        return 14;
    if (Begins(model, "iPod7,"))
        return 33;
    if (Begins(model, "iPad2,"))
        return n > 4 ? 15 : 10;
    if (Begins(model, "iPad3,"))
        return n > 3 ? 16 : 12;
    // Three ranges: below 4 gives 19, 4 to 6 give 20, and 7 and up give 23, so iPad4,5 is 20.
    if (Begins(model, "iPad4,"))
        return n >= 7 ? 23 : n < 4 ? 19 : 20;
    if (Begins(model, "iPad5,") && (n == 1 || n == 2))
        return 28;
    if (Begins(model, "iPad5,") && n >= 3)
        return 24;
    if (Begins(model, "iPad6,") && (n == 7 || n == 8))
        return 27;
    if (Begins(model, "iPad6,") && (n == 3 || n == 4))
        return 30;
    if (Begins(model, "iPad6,") && (n == 11 || n == 12))
        return 34;
    // Family fallbacks for models not matched above. They must stay last, since "iPad" is also a
    // prefix of "iPad4,7" and would hide the finer codes. A model such as iPad7,1 ends here with
    // 10002.
    if (Begins(model, "iPhone"))
        return 10001;
    if (Begins(model, "iPad"))
        return 10002;
    if (Begins(model, "iPod"))
        return 10003;
    return 0;
}

int32_t GetDeviceGeneration()
{
    // 0 stands for both "not asked yet" and "unrecognised", so an unrecognised model is looked up
    // again at the next call.
    if (g_Generation == 0)
        g_Generation = DeviceGenerationForModel(GetDeviceModelIdentifier());
    return g_Generation;
}

bool IsIPadProDevice()
{
    const int32_t generation = GetDeviceGeneration();
    // 30 comes from iPad6,3 and iPad6,4, and 27 from iPad6,7 and iPad6,8. The fallback code 10002
    // doesn't count.
    return generation == 30 || generation == 27;
}

float GetScreenDPI()
{
    if (g_DPI >= 0.0f)
        return g_DPI;
    // iPad2,1 is generation 10 and so 132, while iPad2,5 is generation 15 and so 163. A new
    // generation code needs a case here, or its DPI is 0.
    switch (GetDeviceGeneration())
    {
    case 3:
    case 15:
        g_DPI = 163.0f;
        break;
    case 10:
        g_DPI = 132.0f;
        break;
    case 12:
    case 16:
    case 19:
    case 24:
    case 27:
    case 30:
    case 34:
    case 10002:
        g_DPI = 264.0f;
        break;
    case 22:
    case 26:
    case 32:
        g_DPI = 401.0f;
        break;
    case 8:
    case 9:
    case 11:
    case 13:
    case 14:
    case 17:
    case 18:
    case 20:
    case 21:
    case 23:
    case 25:
    case 28:
    case 29:
    case 31:
    case 33:
    case 10001:
    case 10003:
        g_DPI = 326.0f;
        break;
    default:
        g_DPI = 0.0f;
        break;
    }
    return g_DPI;
}

// Strings handed out earlier are freed here, so callers must fetch them again. The feature flags
// are left as they are.
void ResetDeviceSettingsCache()
{
    for (char** slot : {&g_Vendor, &g_Name, &g_SystemName, &g_SystemVersion, &g_Model, &g_Language})
    {
        std::free(*slot);
        *slot = nullptr;
    }
    g_ProcessorCount = 0;
    g_Generation = 0;
    g_DPI = -1.0f;
}

namespace
{
class ShellDeviceGeneration final : public IDeviceGenerationService
{
public:
    int32_t DeviceGeneration() override { return GetDeviceGeneration(); }
};
// Static storage keeps the pointer held by the service slot valid between registering and
// unregistering.
ShellDeviceGeneration s_DeviceGenerationService;
} // namespace

void RegisterDeviceSettingsServices()
{
    DeviceGenerationServiceSlot().Register(&s_DeviceGenerationService);
}
void UnregisterDeviceSettingsServices()
{
    DeviceGenerationServiceSlot().Unregister(&s_DeviceGenerationService);
}
