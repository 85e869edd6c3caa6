#pragma once
// The connect client's own events: the app's life cycle (start, stop,
// install, update, running) and the device it runs on. Each writes "ts"
// through the base first, then its fields in a fixed order; optional fields
// are left out when empty or zero.
//
// Device facts come from a provider the player may replace (tests fix them,
// so the device-information hash is reproducible); the default reads uname,
// sysconf and /proc/meminfo and leaves the graphics facts empty.
//
// Threading: an event is built and serialised on one thread.
#include <cstdint>
#include <vector>

#include "Runtime/analytics/CloudServiceEvent.h"
#include "Runtime/core/Containers/EngineString.h"

namespace VeltoEngine::Connect
{
// What the device-information event reports, gathered in one place.
struct ConnectDeviceFacts
{
    core::string osName;
    core::string osVersion;
    core::string appVersion;
    core::string appName;
    core::string model;
    core::string deviceName;
    core::string cpu;
    core::string lang;
    core::string vrDeviceName;
    core::string vrDeviceModel;
    std::vector<core::string> vrDevices;
    std::vector<core::string> buildTags;
    core::string buildVersion;
    bool rooted = false;
    bool debugBuild = false;
    // The platform's sensor answers ("sensors" bits 0, 3, 4 and 6).
    bool gyroAvailable = false;
    bool headingAvailable = false;
    bool multiTouchEnabled = false;
    bool touchPressureSupported = false;
    uint32_t cpuCount = 0;
    uint32_t ramMb = 0;
    uint32_t screenWidth = 0;
    uint32_t screenHeight = 0;
    uint32_t dpi = 0;
    int32_t installMode = 0;
    // Graphics capabilities; empty and zero before a device exists.
    int32_t gfxDeviceId = 0;
    int32_t gfxVendorId = 0;
    core::string gfxName;
    core::string gfxVendor;
    core::string gfxVersion;
    core::string gfxDriver;
    uint32_t gfxShaderLevel = 0;
    uint32_t gfxApi = 0;
    uint32_t vramMb = 0;
    int32_t maxTextureSize = 0;
    uint32_t copyTextureSupport = 0;
    int32_t maxCubemapSize = 0;
    int32_t renderTargetCount = 0;
    // The capability record's support flags, already in the event's bit
    // positions: texture formats 12, 33, 34, 36, 47, 57, 20, 17, 18 in bits
    // 1 to 9, render-texture formats 1, 3, 2, 11, 8, 14, 13 in bits 1 to 7.
    uint32_t gfxTextureBits = 0;
    uint32_t gfxRenderTargetBits = 0;
};

using ConnectDeviceFactsProvider = ConnectDeviceFacts (*)();
// Null restores the default provider.
void SetConnectDeviceFactsProvider(ConnectDeviceFactsProvider provider);
ConnectDeviceFacts ReadConnectDeviceFacts();
// What the platform tells without a graphics device (uname, sysconf,
// /proc/meminfo, the bundle and the build settings): the default provider,
// and the start of a provider that adds the graphics facts.
ConnectDeviceFacts ReadPlatformDeviceFacts();
// The support flags of the texture and render-texture formats the event
// reports, as its bit sets (bit 0 left clear).
uint32_t ConnectTextureFormatBits(const bool* textureFormatSupported, size_t count);
uint32_t ConnectRenderTargetFormatBits(const bool* renderTextureFormatSupported, size_t count);

class AppStartEvent final : public CloudWebService::CloudServiceEvent
{
public:
    AppStartEvent();
};

class AppStopEvent final : public CloudWebService::CloudServiceEvent
{
public:
    AppStopEvent();
};

class AppInstallEvent : public CloudWebService::CloudServiceEvent
{
public:
    AppInstallEvent();
    void WriteFields(JsonWriteTransfer& transfer) override;

    core::string engineVersion;
    core::string appVersion;

protected:
    explicit AppInstallEvent(const char* name);
};

class AppUpdateEvent final : public AppInstallEvent
{
public:
    AppUpdateEvent();
};

class AppRunningEvent final : public CloudWebService::CloudServiceEvent
{
public:
    AppRunningEvent(uint32_t duration, uint32_t focusDuration, uint32_t playDuration, uint32_t userDuration);
    void WriteFields(JsonWriteTransfer& transfer) override;

    uint32_t duration;
    uint32_t focusDuration;
    uint32_t playDuration;
    uint32_t userDuration;
    int32_t localTimeOffset = 0;
};

class DeviceInfoEvent final : public CloudWebService::CloudServiceEvent
{
public:
    // The full form: only the hash inputs and the hash; Fill adds the rest.
    explicit DeviceInfoEvent(const ConnectDeviceFacts& facts);
    // The short form: the advertising identifier and the tracking answer.
    DeviceInfoEvent(const core::string& adsId, bool adsTracking);
    void Fill();
    void WriteFields(JsonWriteTransfer& transfer) override;

    const ConnectDeviceFacts& GetFacts() const { return m_Facts; }
    uint32_t GetHash() const { return m_Hash; }
    bool IsFilled() const { return m_Filled; }

private:
    ConnectDeviceFacts m_Facts;
    core::string m_AdsId;
    bool m_AdsTracking = false;
    bool m_Filled = false;
    uint32_t m_Hash = 0;
};

// xxHash32 (seed 0x8F37154B) of os version, app version, engine version, the
// rooted and debug flags and the VR device's name and model.
uint32_t DeviceInfoHash(const ConnectDeviceFacts& facts, const char* engineVersion);
// The graphics version text without the driver text and the character before
// it, when the driver text occurs at position 2 or later.
core::string CleanGfxVersion(const core::string& version, const core::string& driver);
// UTC calendar fields read as local time minus local ones, in milliseconds.
int32_t GetLocalTimeOffset();
} // namespace VeltoEngine::Connect
