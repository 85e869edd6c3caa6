#pragma once
// QualitySettings: the quality levels, the global manager of manager-table
// slot 11 (class ID 47). What the shell reads today: the current level and
// its anti-aliasing sample count (the main surface's samples). The levels'
// other settings and applying them come with the renderer work.
// Main thread only.
#include <cstdint>

#include "Runtime/objects/GameManager.h"

class QualitySettings : public GlobalGameManager
{
    VELTO_DECLARE_OBJECT_CLASS(QualitySettings, GlobalGameManager)
    VELTO_DECLARE_TRANSFERS()

    QualitySettings(MemoryLabel label, ObjectCreationMode mode);
    ~QualitySettings() override;

    int32_t m_CurrentQuality = 0;
    int32_t m_AntiAliasing = 0;

private:
    static void InitializeClass();
    static void CleanupClass();
};

// The manager of table slot 11, or null.
QualitySettings* QualitySettingsInstance();
