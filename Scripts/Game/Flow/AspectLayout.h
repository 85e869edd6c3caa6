#pragma once
// Components that fit the scene to the device's screen:
// - AspectLayout moves, scales and turns its object to the stored layout of
//   the current screen aspect (ten listed ratios).
// - CameraAspectSize does the same and can also set a camera's orthographic
//   size; it owns the current aspect the whole game shares.
// - DeviceOrientationFollower keeps the screen awake and turns it with the
//   device, never while a finger is down.
// - CinematicBars shows and hides letterbox bars by shrinking the main
//   camera's viewport from top and bottom.
// The screen aspect is height over width, rounded to two decimals. The
// layouts themselves are scene data. Main thread only.
#include <cstdint>

#include "Platform/corlib/Delegate.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/Component.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Rect.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace tovanix
{
using AspectChangedHandler = System::Action<float>;

class AspectLayoutEntry : public System::Object
{
public:
    VeltoEngine::Vector3 scale{1.0f, 1.0f, 1.0f};
    VeltoEngine::Vector3 position{};
    VeltoEngine::Vector3 eulerAngles{};
    bool applyScale = false;
    bool applyPosition = false;
    bool applyRotation = false;
    static void DescribeClass(ambrel::ClassBuilder<AspectLayoutEntry>& c);
};

class CameraAspectSizeEntry : public System::Object
{
public:
    VeltoEngine::Vector3 scale{1.0f, 1.0f, 1.0f};
    VeltoEngine::Vector3 position{};
    VeltoEngine::Vector3 eulerAngles{};
    float orthographicSize = 0.0f;
    bool applyScale = false;
    bool applyPosition = false;
    bool applyRotation = false;
    bool applySize = false;
    static void DescribeClass(ambrel::ClassBuilder<CameraAspectSizeEntry>& c);
};

class AspectLayout : public VeltoEngine::MonoBehaviour
{
public:
    static constexpr int32_t kSlotCount = 10;

    float currentAspect = 0.0f;
    Ref<AspectLayoutEntry> slot1, slot2, slot3, slot4, slot5, slot6, slot7, slot8, slot9, slot10;
    Ref<AspectChangedHandler> aspectChanged;

    // ceil(100 r - 0.5) / 100 in double precision, narrowed to float: an
    // exact half rounds down.
    static float RoundAspect(float ratio);
    // Screen height over width, rounded.
    static float ComputeScreenAspect();
    // The slot (0 .. 9) whose ratio equals the aspect exactly, or -1.
    static int32_t SlotOf(float aspect);
    Ref<AspectLayoutEntry> EntryAt(int32_t slot);

    void Start() { RefreshFromShared(); }
    void Update() { RefreshFromScreen(); }
    void RefreshFromScreen();
    void RefreshFromShared();
    void SetAspect(float aspect);
    virtual void Apply(Ref<AspectLayoutEntry> entry);
    void Capture(Ref<AspectLayoutEntry> entry);
    VeltoEngine::Vector3 GetPositionForAspect();
    // The editor's context-menu commands; the player leaves the layout as it is.
    void SaveAspectData() {}
    void SetAspectData() {}

    static void DescribeClass(ambrel::ClassBuilder<AspectLayout>& c);
};

class CameraAspectSize : public VeltoEngine::MonoBehaviour
{
public:
    Ref<VeltoEngine::Camera> camera;
    float currentAspect = 0.0f;
    Ref<CameraAspectSizeEntry> slot1, slot2, slot3, slot4, slot5, slot6, slot7, slot8, slot9, slot10;

    struct StaticFields
    {
        float sharedAspect;
    };
    static inline StaticFields s_Statics;
    static float GetSharedAspect() { return Statics<CameraAspectSize>().sharedAspect; }

    Ref<CameraAspectSizeEntry> EntryAt(int32_t slot);
    void Update() { RefreshFromScreen(); }
    void RefreshFromScreen();
    static float ComputeAspect();
    void SetAspect(float aspect);
    void Apply(Ref<CameraAspectSizeEntry> entry);
    void Capture(Ref<CameraAspectSizeEntry> entry);
    // The editor's context-menu commands; the player leaves the layout as it is.
    void SaveAspectData() {}
    void SetAspectData() {}

    static void DescribeClass(ambrel::ClassBuilder<CameraAspectSize>& c);
};

class DeviceOrientationFollower : public VeltoEngine::MonoBehaviour
{
public:
    int32_t lastDeviceOrientation = 1;
    int32_t wantedOrientation = 1;

    void Start();
    void Update();
    void ApplyOrientation();

    static void DescribeClass(ambrel::ClassBuilder<DeviceOrientationFollower>& c);
};

class CinematicBars : public VeltoEngine::MonoBehaviour
{
public:
    float showDuration = 0.5f;
    float hideDuration = 0.5f;
    float maximumInset = 0.1f;
    bool showOnStart = false;
    Ref<VeltoEngine::Component> bars;
    float timer = 0.0f;
    int32_t state = 0; // 0 hidden, 1 showing, 2 shown, 3 hiding
    float inset = 0.0f;
    VeltoEngine::Rect viewport{0.0f, 0.0f, 1.0f, 1.0f};

    void Start();
    void Update();
    // Bars destroyed while they show (the boss carrying its entrance's bars
    // dies early) give the main camera its whole viewport back, instead of
    // leaving the battle letterboxed for the rest of the stage.
    void OnDestroy();
    void Show();
    void Hide();
    void SetInset(float value);

    static void DescribeClass(ambrel::ClassBuilder<CinematicBars>& c);
};
} // namespace tovanix
