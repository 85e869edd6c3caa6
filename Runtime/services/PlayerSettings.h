#pragma once
// PlayerSettings: the project's player settings, the global manager of
// manager-table slot 0 (class ID 129). Start-up treats its presence as "a game
// was loaded"; the shell reads the settings below by name (through its
// playerSetting hook, which the class fills while it is registered). The rest
// of the settings come with the engine-services work.
// Main thread only.
#include <cstdint>

#include "Runtime/objects/GameManager.h"

class PlayerSettings : public GlobalGameManager
{
    VELTO_DECLARE_OBJECT_CLASS(PlayerSettings, GlobalGameManager)
    VELTO_DECLARE_TRANSFERS()

    PlayerSettings(MemoryLabel label, ObjectCreationMode mode);
    ~PlayerSettings() override;
    void Reset() override;

    // The setting of that name; found is false for a name this class does not hold.
    int32_t GetSettingByName(const char* name, bool* found) const;

    int32_t m_DefaultScreenOrientation = 0;
    int32_t m_AccelerometerFrequency = 0;
    int32_t m_IosAppInBackgroundBehavior = 0;
    uint8_t m_DisableDepthAndStencilBuffers = 0;
    uint8_t m_UseOSAutorotation = 0;
    int32_t m_ActiveColorSpace = 0;

private:
    static void InitializeClass();
    static void CleanupClass();
};

// The manager of table slot 0, or null.
PlayerSettings* PlayerSettingsInstance();
