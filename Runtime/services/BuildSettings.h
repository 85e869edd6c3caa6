#pragma once
// BuildSettings: what the build recorded, the global manager of manager-table
// slot 10 (class ID 141): the scene list (the first entry is the first scene)
// with each scene's level file, the rendering features and graphics APIs the
// build uses (renderer values: 8 OpenGL ES 2, 11 OpenGL ES 3, 16 Metal), its
// identity and engine version, and the serialized-layout hash of every engine
// and script class, which bundles without type information are checked
// against. Its presence tells the shell and the player's pause and focus
// entries that a game is loaded. It is read once and never changes after, so
// any thread may read it.
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/core/Hashing/Hash128.h"
#include "Runtime/core/Utilities/GUID.h"
#include "Runtime/objects/GameManager.h"

struct RuntimeClassInfo;
struct SerializedTypeHashInfo;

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
    // "Assets/" put in front and ".velto" appended unless already there (any
    // case): "Levels/Forest" gives "Assets/Levels/Forest.velto".
    static core::string FullScenePath(const core::string& name);
    // The level file of a build index ("level3"); "" outside the scene list.
    core::string GetLevelName(int32_t index) const;
    // The stored layout hashes; the zero hash when none is stored.
    Hash128 GetRuntimeClassHash(const RuntimeClassInfo* classInfo) const;
    Hash128 GetScriptHash(const Hash128& scriptIdentity) const;

    // Rebuilds the level file names from the scene list.
    void OnLoaded(int32_t loadMode) override;

    struct ClassHash
    {
        const RuntimeClassInfo* classInfo; // null stands for class ID -1
        Hash128 hash;
    };
    struct ScriptHash
    {
        Hash128 identity;
        Hash128 hash;
    };

    dynamic_array<core::string> m_Scenes;
    dynamic_array<core::string> m_Levels; // not stored
    dynamic_array<core::string> m_PreloadedPlugins;
    dynamic_array<core::string> m_EnabledVRDevices;
    dynamic_array<core::string> m_BuildTags;
    GUID m_BuildGUID;
    // Sorted by class record address, then hash, for the binary search.
    dynamic_array<ClassHash> m_RuntimeClassHashes;
    // Sorted by identity after every read, for the binary search.
    dynamic_array<ScriptHash> m_ScriptHashes;
    // Bytes of the stored form no code reads; kept so a rewrite is unchanged.
    bool m_ReservedFlags[6] = {false, false, false, false, false, false};
    bool m_EnableDynamicBatching = true;
    bool m_IsEmbedded = false;
    bool m_HasShadows = true;
    bool m_HasSoftShadows = true;
    bool m_HasLocalLightShadows = true;
    bool m_IsDebugBuild = true;
    bool m_UsesOnMouseEvents = true;
    bool m_HasClusterRendering = false;
    core::string m_AuthToken;
    // The version of the engine that wrote the data; data older than 5.0.0a1
    // ends the process.
    core::string m_Version;
    dynamic_array<int32_t> m_GraphicsAPIs;

private:
    static void InitializeClass();
    static void CleanupClass();
};

// The manager of table slot 10, or null before the global managers load.
BuildSettings* BuildSettingsInstance();

// The layout hash a bundle's stored type must have to load without type trees,
// from the loaded build settings: a script component's (class ID 114) by its
// script, any other type's by its class. Zero without settings or entry. The
// player installs it as the bundle load's type-hash lookup.
void BuildSettingsBundleTypeHash(const SerializedTypeHashInfo& type, uint32_t outHash[4]);
