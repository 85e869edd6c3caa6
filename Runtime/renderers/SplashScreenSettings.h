#pragma once
// The records that live inside PlayerSettings: the splash-screen configuration
// with its logo list, the supported aspect ratios and the settings of each VR
// device family. Their stored forms are written by PlayerSettings' transfer:
// the splash-screen members inline among its own fields, the other two as
// nested records. They sit with the splash image renderer, which draws from the
// splash-screen record; the settings manager above reads and stores them.
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/math/Color.h"
#include "Runtime/math/Rect.h"
#include "Runtime/objects/BaseObject.h"

// A reference stored as "PPtr<ClassName>" to a class these records need not
// know (textures, sprites): in memory the instance ID, stored like any PPtr.
template <typename TClassName>
struct ClassNamedReference
{
    InstanceID instanceID = 0;
};

struct Texture2DClassName
{
    static constexpr const char* kStoredTypeName = "PPtr<Texture2D>";
};
struct SpriteClassName
{
    static constexpr const char* kStoredTypeName = "PPtr<Sprite>";
};
using Texture2DReference = ClassNamedReference<Texture2DClassName>;
using SpriteReference = ClassNamedReference<SpriteClassName>;

// One logo of the splash screen, shown for duration seconds (the drawing code
// shows it for at least two).
struct SplashScreenLogo
{
    SpriteReference logo;
    float duration = 0.0f;
};

class SplashScreenSettings
{
public:
    SplashScreenSettings();

    // Every member to its default; the logo list is emptied and its storage
    // released.
    void Reset();

    bool GetShowSplashScreen() const { return m_ShowVeltoSplashScreen; }
    float GetBackgroundLandscapeAspect() const { return m_SplashScreenBackgroundLandscapeAspect; }
    float GetBackgroundPortraitAspect() const { return m_SplashScreenBackgroundPortraitAspect; }
    // A stored negative opacity means none.
    float GetOverlayOpacity() const
    {
        return m_SplashScreenOverlayOpacity < 0.0f ? 0.0f : m_SplashScreenOverlayOpacity;
    }
    const Rectf& GetBackgroundLandscapeUvs() const { return m_SplashScreenBackgroundLandscapeUvs; }
    const Rectf& GetBackgroundPortraitUvs() const { return m_SplashScreenBackgroundPortraitUvs; }
    InstanceID GetBackgroundLandscape() const { return m_SplashScreenBackgroundLandscape.instanceID; }
    InstanceID GetBackgroundPortrait() const { return m_SplashScreenBackgroundPortrait.instanceID; }

    // The drawing code reads these directly.
    bool m_ShowVeltoSplashScreen;
    bool m_ShowVeltoSplashLogo;
    int32_t m_SplashScreenLogoStyle;
    int32_t m_SplashScreenAnimation;
    int32_t m_SplashScreenDrawMode;
    float m_SplashScreenBackgroundAnimationZoom;
    float m_SplashScreenLogoAnimationZoom;
    float m_SplashScreenBackgroundLandscapeAspect;
    float m_SplashScreenBackgroundPortraitAspect;
    float m_SplashScreenOverlayOpacity;
    Rectf m_SplashScreenBackgroundLandscapeUvs;
    Rectf m_SplashScreenBackgroundPortraitUvs;
    dynamic_array<SplashScreenLogo> m_SplashScreenLogos;
    Texture2DReference m_SplashScreenBackgroundLandscape;
    Texture2DReference m_SplashScreenBackgroundPortrait;
    ColorRGBAf m_SplashScreenBackgroundColor;
    Texture2DReference m_VirtualRealitySplashScreen;
};

// The supported aspect ratios, in memory in the order Others, 4:3, 5:4, 16:10,
// 16:9 (stored in another order). Nothing on this platform reads them.
struct AspectRatios
{
    bool others = true;
    bool aspect4by3 = true;
    bool aspect5by4 = true;
    bool aspect16by10 = true;
    bool aspect16by9 = true;
};

// The settings of each VR device family. Stored, never read on this platform.
struct VRSettingsNone
{
};
struct VRSettingsCardboard
{
    int32_t depthFormat = 0;
    bool enableTransitionView = false;
};
struct VRSettingsDaydream
{
    int32_t depthFormat = 0;
    bool useSustainedPerformanceMode = false;
};
struct VRSettingsHoloLens
{
    int32_t depthFormat = 1;
};
struct VRSettings
{
    VRSettingsNone none;
    VRSettingsCardboard cardboard;
    VRSettingsDaydream daydream;
    VRSettingsHoloLens hololens;
};
