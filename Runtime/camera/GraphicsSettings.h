#pragma once
// GraphicsSettings: the project's graphics settings, the global manager of
// manager-table slot 6 (class ID 30). Start-up loads it with the other early
// managers; its shader lists and tier settings come with the camera and
// render-loop work, and with them the always-included shader step.
// Main thread only.
#include "Runtime/objects/GameManager.h"

class GraphicsSettings : public GlobalGameManager
{
    VELTO_DECLARE_OBJECT_CLASS(GraphicsSettings, GlobalGameManager)
    VELTO_DECLARE_TRANSFERS()

    GraphicsSettings(MemoryLabel label, ObjectCreationMode mode);
    ~GraphicsSettings() override;
};

// The manager of table slot 6, or null.
GraphicsSettings* GraphicsSettingsInstance();
