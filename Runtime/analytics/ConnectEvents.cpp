#include "Runtime/analytics/ConnectEvents.h"

#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include <xxhash.h>

#include "Platform/kit/LocationManager.h"
#include "Runtime/core/Utilities/EngineVersion.h"
#include "Runtime/platform/ApplicationInfo.h"
#include "Runtime/platform/ShellInterface.h"
#include "Runtime/platform/SystemInformation.h"
#include "Runtime/platform/TouchTable.h"
#include "Runtime/serialize/JsonWriteTransfer.h"
#include "Runtime/services/BuildSettings.h"
#include "Runtime/services/SceneSearches.h"

namespace VeltoEngine::Connect
{
namespace
{
constexpr uint32_t kDeviceInfoHashSeed = 0x8F37154B;

} // namespace

ConnectDeviceFacts ReadPlatformDeviceFacts()
{
    ConnectDeviceFacts facts;
    utsname names{};
    if (uname(&names) == 0)
    {
        facts.osName = names.sysname;
        facts.osVersion = names.release;
        facts.model = names.machine;
        facts.deviceName = names.nodename;
    }
    // The platform's own answers, as its system description gives them.
    facts.cpu = GetProcessorArchitectureName().c_str();
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    facts.cpuCount = processors > 0 ? static_cast<uint32_t>(processors) : 1;
    facts.ramMb = static_cast<uint32_t>(std::max(0, GetPhysicalMemoryMB()));
    // The first preferred language, through the engine's language list
    // (empty for a language the list does not hold).
    facts.lang = GetLanguageCodeForIndex(GetSystemLanguageCode()).c_str();
    facts.gyroAvailable = ::IsGyroAvailable();
    facts.headingAvailable = kit::LocationManager::HeadingAvailable();
    facts.multiTouchEnabled = ::TouchTable::IsMultiTouchEnabled();
    facts.touchPressureSupported = ::TouchTable::TouchPressureSupported();
    if (ApplicationInfo* app = GetApplicationInfo())
    {
        facts.appVersion = app->GetVersion();
        facts.appName = app->GetIdentifier();
        facts.installMode = app->GetInstallMode();
    }
    if (const BuildSettings* build = BuildSettingsInstance())
    {
        facts.debugBuild = build->m_IsDebugBuild;
        facts.buildVersion = build->m_Version;
        for (const core::string& device : build->m_EnabledVRDevices)
            facts.vrDevices.push_back(device);
        for (const core::string& tag : build->m_BuildTags)
            facts.buildTags.push_back(tag);
    }
    return facts;
}

namespace
{
ConnectDeviceFactsProvider s_FactsProvider = nullptr;

uint32_t FormatBits(const bool* supported, size_t count, std::initializer_list<size_t> formats)
{
    uint32_t bits = 0;
    uint32_t bit = 1;
    for (size_t format : formats)
    {
        if (format < count && supported[format])
            bits |= 1u << bit;
        ++bit;
    }
    return bits;
}

void WriteString(JsonWriteTransfer& transfer, const core::string& value, const char* name)
{
    core::string copy(value);
    transfer.Transfer(copy, name);
}

template <typename T>
void WriteNumber(JsonWriteTransfer& transfer, T value, const char* name)
{
    transfer.Transfer(value, name);
}

const char* InstallModeName(int32_t mode)
{
    switch (mode)
    {
    case 1:
        return "store";
    case 2:
        return "dev_release";
    case 3:
        return "adhoc";
    case 4:
        return "enterprise";
    case 5:
        return "editor";
    default:
        return "";
    }
}
} // namespace

void SetConnectDeviceFactsProvider(ConnectDeviceFactsProvider provider)
{
    s_FactsProvider = provider;
}

ConnectDeviceFacts ReadConnectDeviceFacts()
{
    return s_FactsProvider != nullptr ? s_FactsProvider() : ReadPlatformDeviceFacts();
}

uint32_t ConnectTextureFormatBits(const bool* textureFormatSupported, size_t count)
{
    return FormatBits(textureFormatSupported, count, {12, 33, 34, 36, 47, 57, 20, 17, 18});
}

uint32_t ConnectRenderTargetFormatBits(const bool* renderTextureFormatSupported, size_t count)
{
    return FormatBits(renderTextureFormatSupported, count, {1, 3, 2, 11, 8, 14, 13});
}

AppStartEvent::AppStartEvent()
    : CloudServiceEvent("appStart", 1)
{
}

AppStopEvent::AppStopEvent()
    : CloudServiceEvent("appStop", 1)
{
}

AppInstallEvent::AppInstallEvent()
    : CloudServiceEvent("appInstall", 1)
{
}

AppInstallEvent::AppInstallEvent(const char* name)
    : CloudServiceEvent(name, 1)
{
}

void AppInstallEvent::WriteFields(JsonWriteTransfer& transfer)
{
    CloudServiceEvent::WriteFields(transfer);
    if (!engineVersion.empty())
        WriteString(transfer, engineVersion, "velto_ver");
    if (!appVersion.empty())
        WriteString(transfer, appVersion, "app_ver");
}

AppUpdateEvent::AppUpdateEvent()
    : AppInstallEvent("appUpdate")
{
}

AppRunningEvent::AppRunningEvent(uint32_t duration_, uint32_t focusDuration_, uint32_t playDuration_,
                                 uint32_t userDuration_)
    : CloudServiceEvent("appRunning", 0)
    , duration(duration_)
    , focusDuration(focusDuration_)
    , playDuration(playDuration_)
    , userDuration(userDuration_)
{
}

void AppRunningEvent::WriteFields(JsonWriteTransfer& transfer)
{
    CloudServiceEvent::WriteFields(transfer);
    WriteNumber(transfer, duration, "duration");
    if (focusDuration != 0)
        WriteNumber(transfer, focusDuration, "focus_duration");
    if (playDuration != 0)
        WriteNumber(transfer, playDuration, "play_duration");
    if (userDuration != 0)
        WriteNumber(transfer, userDuration, "user_duration");
    WriteNumber(transfer, localTimeOffset, "local_time_offset");
}

DeviceInfoEvent::DeviceInfoEvent(const ConnectDeviceFacts& facts)
    : CloudServiceEvent("deviceInfo", 2)
{
    // Only what the hash reads: the rest waits for Fill, which is skipped
    // when nothing changed.
    m_Facts.osName = facts.osName;
    m_Facts.osVersion = facts.osVersion;
    m_Facts.appVersion = facts.appVersion;
    m_Facts.rooted = facts.rooted;
    m_Facts.debugBuild = facts.debugBuild;
    m_Facts.vrDeviceName = facts.vrDeviceName;
    m_Facts.vrDeviceModel = facts.vrDeviceModel;
    m_Hash = DeviceInfoHash(m_Facts, kEngineVersionText);
}

DeviceInfoEvent::DeviceInfoEvent(const core::string& adsId, bool adsTracking)
    : CloudServiceEvent("deviceInfo", 2)
    , m_AdsId(adsId)
    , m_AdsTracking(adsTracking)
{
}

void DeviceInfoEvent::Fill()
{
    const ConnectDeviceFacts keep = m_Facts;
    m_Facts = ReadConnectDeviceFacts();
    // The hash inputs stay those the hash was made of.
    m_Facts.osName = keep.osName;
    m_Facts.osVersion = keep.osVersion;
    m_Facts.appVersion = keep.appVersion;
    m_Facts.rooted = keep.rooted;
    m_Facts.debugBuild = keep.debugBuild;
    m_Facts.vrDeviceName = keep.vrDeviceName;
    m_Facts.vrDeviceModel = keep.vrDeviceModel;
    m_Filled = true;
}

void DeviceInfoEvent::WriteFields(JsonWriteTransfer& transfer)
{
    CloudServiceEvent::WriteFields(transfer);
    if (!m_AdsId.empty())
    {
        WriteString(transfer, m_AdsId, "adsid");
        WriteNumber(transfer, m_AdsTracking, "ads_tracking");
        return;
    }
    const ConnectDeviceFacts& f = m_Facts;
    WriteString(transfer, f.osName + " " + f.osVersion, "os_ver");
    WriteString(transfer, f.appVersion, "app_ver");
    WriteNumber(transfer, f.rooted, "rooted_jailbroken");
    WriteNumber(transfer, f.debugBuild, "debug_build");
    if (!f.vrDeviceName.empty())
        WriteString(transfer, f.vrDeviceName, "vr_device_name");
    if (!f.vrDeviceModel.empty())
        WriteString(transfer, f.vrDeviceModel, "vr_device_model");
    if (!f.vrDevices.empty())
    {
        std::vector<core::string> copy(f.vrDevices);
        transfer.Transfer(copy, "vr_devices");
    }
    if (!f.buildTags.empty())
    {
        std::vector<core::string> copy(f.buildTags);
        transfer.Transfer(copy, "build_tags");
    }
    WriteNumber(transfer, m_Hash, "device_info_hash");
    WriteString(transfer, core::string("iPhonePlayer"), "make");
    WriteString(transfer, f.model, "model");
    WriteString(transfer, f.deviceName, "device_name");
    WriteString(transfer, f.cpu.empty() ? core::string("UNKNOWN") : f.cpu, "cpu");
    WriteNumber(transfer, f.cpuCount, "cpu_count");
    WriteNumber(transfer, uint32_t(0), "cpu_freq");
    WriteNumber(transfer, f.ramMb, "ram");
    WriteNumber(transfer, f.vramMb, "vram");
    char screen[64];
    std::snprintf(screen, sizeof(screen), "%u x %u", f.screenWidth, f.screenHeight);
    WriteString(transfer, core::string(screen), "screen");
    WriteNumber(transfer, f.dpi, "dpi");
    WriteString(transfer, f.lang, "lang");
    // Bits 1, 2 and 7 always; 5 for a model named "iPhone…"; the rest are
    // the platform's sensor answers.
    uint32_t sensors = (1u << 1) | (1u << 2) | (1u << 7);
    if (f.gyroAvailable)
        sensors |= 1u << 0;
    if (f.headingAvailable)
        sensors |= 1u << 3;
    if (f.multiTouchEnabled)
        sensors |= 1u << 4;
    if (std::strncmp(f.model.c_str(), "iPhone", 6) == 0)
        sensors |= 1u << 5;
    if (f.touchPressureSupported)
        sensors |= 1u << 6;
    WriteNumber(transfer, sensors, "sensors");
    // Bits 24 and 25: render-texture formats 1 and 3 (bits 1 and 2 of gfx_rt).
    uint32_t flags = (1u << 6) | (1u << 11) | (1u << 30) | (1u << 31);
    if ((f.gfxRenderTargetBits & (1u << 1)) != 0)
        flags |= 1u << 24;
    if ((f.gfxRenderTargetBits & (1u << 2)) != 0)
        flags |= 1u << 25;
    WriteNumber(transfer, flags, "flags");
    WriteString(transfer, f.appName, "app_name");
    WriteString(transfer, core::string(InstallModeName(f.installMode)), "app_install_mode");
    WriteString(transfer, core::string(f.installMode == 1 ? "Apple Store" : ""), "app_install_store");
    WriteString(transfer, f.buildVersion, "app_build_ver");
    WriteNumber(transfer, f.gfxDeviceId, "gfx_device_id");
    WriteNumber(transfer, f.gfxVendorId, "gfx_device_vendor_id");
    WriteString(transfer, f.gfxName, "gfx_name");
    WriteString(transfer, f.gfxVendor, "gfx_vendor");
    WriteString(transfer, CleanGfxVersion(f.gfxVersion, f.gfxDriver), "gfx_ver");
    WriteString(transfer, f.gfxDriver, "gfx_driver");
    WriteNumber(transfer, f.gfxShaderLevel, "gfx_shader");
    WriteNumber(transfer, f.gfxApi, "gfx_api");
    WriteNumber(transfer, 1u | f.gfxTextureBits, "gfx_tex");
    WriteNumber(transfer, 1u | f.gfxRenderTargetBits, "gfx_rt");
    // Bits 0-1 and 14-15 hold 1: no mode value 2, no render thread here.
    WriteNumber(transfer, 1u | (1u << 14), "gfx_flags");
    WriteNumber(transfer, f.maxTextureSize, "max_texture_size");
    WriteNumber(transfer, f.copyTextureSupport, "copy_texture_support");
    WriteNumber(transfer, f.maxCubemapSize, "max_cubemap_size");
    WriteNumber(transfer, f.renderTargetCount, "render_target_count");
}

uint32_t DeviceInfoHash(const ConnectDeviceFacts& facts, const char* engineVersion)
{
    const std::string os = std::string(facts.osName.c_str()) + " " + facts.osVersion.c_str();
    const std::string text = os + facts.appVersion.c_str() + engineVersion + std::to_string(facts.rooted ? 1 : 0) +
                             std::to_string(facts.debugBuild ? 1 : 0) + facts.vrDeviceName.c_str() +
                             facts.vrDeviceModel.c_str();
    return XXH32(text.data(), text.size(), kDeviceInfoHashSeed);
}

core::string CleanGfxVersion(const core::string& version, const core::string& driver)
{
    if (driver.empty())
        return version;
    const std::string text(version.c_str(), version.size());
    const size_t at = text.find(driver.c_str());
    if (at == std::string::npos || at < 2)
        return version;
    std::string cleaned = text.substr(0, at - 1) + text.substr(at + driver.size());
    return core::string(cleaned.c_str());
}

int32_t GetLocalTimeOffset()
{
    const time_t now = time(nullptr);
    tm utc{};
    tm local{};
    gmtime_r(&now, &utc);
    localtime_r(&now, &local);
    // Daylight saving is not applied to the UTC fields.
    utc.tm_isdst = 0;
    const time_t utcAsLocal = mktime(&utc);
    const time_t localAsLocal = mktime(&local);
    return static_cast<int32_t>((utcAsLocal - localAsLocal) * 1000);
}
} // namespace VeltoEngine::Connect
