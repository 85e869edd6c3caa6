#pragma once
// What the stored-objects target and its seed writer share: the classes of
// its single-object path, picked by bits 2-7 of an input's first byte modulo
// their count (scene objects and components, script objects, the bundle
// tables and the global managers of the settings file), and the files of its
// scene and settings paths under the names the player gives them.
#include <cstddef>

// Some of the later classes are ones no scene of the seeds holds, each read
// alone; new classes go at the end, so that the selectors of the others stay as
// they were.
inline constexpr const char* kStoredClassNames[] = {
    "GameObject",      "Transform",
    "RectTransform",   "MonoBehaviour",
    "MonoScript",      "TextAsset",
    "MonoManager",     "RuntimeInitializeOnLoadManager",
    "AssetBundle",     "PreloadData",
    "ResourceManager", "PlayerSettings",
    "BuildSettings",   "InputManager",
    "TimeManager",     "DelayedCallManager",
    "PhysicsManager",  "BoxCollider",
    "SphereCollider",  "MeshCollider",
    "Rigidbody",       "Animation",
    "AnimationClip",   "MeshFilter",
    "GUILayer",        "TextMesh",
    "ScriptMapper",    "TagManager",
    "AudioManager",    "GraphicsSettings",
    "QualitySettings", "Camera",
    "Canvas",          "CanvasGroup",
    "CanvasRenderer",  "Cubemap",
    "FlareLayer",      "VeltoAnalyticsManager",
    "Avatar",          "PhysicMaterial",
    "Skybox",          "ShaderVariantCollection",
};
inline constexpr size_t kStoredClassCount = sizeof(kStoredClassNames) / sizeof(kStoredClassNames[0]);

// The paths of the first byte's bits 0-1.
enum FuzzStoredPath : unsigned
{
    kFuzzStoredScene = 0,
    kFuzzStoredSettings = 1,
    kFuzzStoredOneObject = 2,
    kFuzzStoredJsonFields = 3,
};
// With the scene path: the level loaded as an asset file, not as a scene.
inline constexpr unsigned kFuzzStoredAsAssets = 4;

// The scene, its shared assets, the settings file and its preload file.
inline constexpr const char* kSceneFileName = "level0";
inline constexpr const char* kSharedAssetsFileName = "sharedassets0.assets";
inline constexpr const char* kSettingsFileName = "globalgamemanagers";
inline constexpr const char* kSettingsAssetsFileName = "globalgamemanagers.assets";
