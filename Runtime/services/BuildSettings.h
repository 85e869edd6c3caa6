#pragma once
// BuildSettings: what the build recorded, the global manager of manager-table
// slot 10 (class ID 141): the scene list (the first entry is the first scene)
// and the graphics APIs the build supports, in preference order (renderer
// values: 8 OpenGL ES 2, 11 OpenGL ES 3, 16 Metal). Its presence tells the
// shell and the player's pause and focus entries that a game is loaded.
// Main thread only.
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/objects/GameManager.h"

class BuildSettings : public GlobalGameManager
{
    VELTO_DECLARE_OBJECT_CLASS(BuildSettings, GlobalGameManager)
    VELTO_DECLARE_TRANSFERS()

    BuildSettings(MemoryLabel label, ObjectCreationMode mode);
    ~BuildSettings() override;

    // The build index of a scene given by name or path, or -1. Comparisons
    // need equal byte lengths and ignore ASCII case; the lowest index wins. A
    // text without '/' is compared with each scene's file name without
    // extension; one with '/' with each whole path, then (only when none
    // matched) with each path's ShortScenePath.
    int32_t FindSceneIndex(const core::string& nameOrPath) const;
    // The path without its extension (a '.' after the last '/'), and without
    // its first folder when it begins with "Assets/" (any case):
    // "Assets/Levels/Forest.velto" gives "Levels/Forest".
    static core::string ShortScenePath(const core::string& path);

    dynamic_array<core::string> m_Scenes;
    dynamic_array<int32_t> m_GraphicsAPIs;

private:
    static void InitializeClass();
    static void CleanupClass();
};

// The manager of table slot 10, or null before the global managers load.
BuildSettings* BuildSettingsInstance();
