#pragma once
// Device facts read once from the device profile and kept for the process; an
// empty answer is asked again. Main thread only; no locks.
#include <cstdint>

void InitShellFeatureFlags();
// Tests that run the optional sensor paths.
void SetShellFeatureFlagsForTests(bool gyroscope, bool preciseStylus);
bool ShellUsesGyroscope();
bool ShellUsesPreciseStylus();
// The advertising framework's identifier manager. This machine has no
// advertising framework, so there is none: null.
const void* GetAdSupportManager();
// The manager's identifier and tracking permission: null and false without a
// manager.
const char* GetAdvertisingIdentifier();
bool IsAdvertisingTrackingEnabled();
const char* GetVendorIdentifier();
const char* GetDeviceName();
const char* GetSystemName();
const char* GetSystemVersion();
const char* GetDeviceModelIdentifier();
int32_t GetProcessorCount();
const char* GetSystemLanguage();
int32_t GetDeviceGeneration();
bool IsIPadProDevice();
float GetScreenDPI();
// Generation from a model identifier (no caching).
int32_t DeviceGenerationForModel(const char* model);
// Forgets every kept answer (tests changing the device profile).
void ResetDeviceSettingsCache();
// The engine's device-generation service ("DeviceGeneration"), answered by
// GetDeviceGeneration; the application delegate registers it at start-up.
void RegisterDeviceSettingsServices();
void UnregisterDeviceSettingsServices();
