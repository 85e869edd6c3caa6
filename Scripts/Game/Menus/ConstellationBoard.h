#pragma once
// The gems won in battles shown as the stars of constellations. When the
// scene opens, the gems seen before fill their slots at once (a full
// constellation lights its picture); once the loading cover has revealed the
// scene, the gems won since the last visit launch one every launchInterval
// seconds, gather at the launch point, fly along per-axis curves into the
// next free slot and land; a constellation whose last slot fills lights with
// a short fade. Gems beyond the last slot are not launched. Scaled frame
// time. Main thread only.
#include <cstdint>

#include "Platform/corlib/List.h"
#include "Scripts/VeltoEngine/AnimationCurve.h"
#include "Scripts/VeltoEngine/Audio.h"
#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/Material.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Particles.h"

namespace tovanix
{
// One star position with its filled and empty looks.
class ConstellationSlot : public VeltoEngine::MonoBehaviour
{
public:
    Ref<VeltoEngine::GameObject> filledPrefab;
    Ref<VeltoEngine::GameObject> emptyPrefab;
    Ref<VeltoEngine::GameObject> filledInstance;
    Ref<VeltoEngine::GameObject> emptyInstance;
    // What the slot shows: 0 nothing yet, 1 filled, 2 empty.
    int32_t shown = 0;

    void ShowFilled();
    void ShowEmpty(float scale);
    bool IsFilled() { return shown == 1; }
    // The editor's marker of the star position.
    void OnDrawGizmos();
    static constexpr float kGizmoRadius = 0.2f;

    static void DescribeClass(ambrel::ClassBuilder<ConstellationSlot>& c);
};

class ConstellationGroup : public System::Object
{
public:
    Ref<Array<ConstellationSlot>> slots;
    Ref<VeltoEngine::GameObject> picture;
    Ref<VeltoEngine::GameObject> completion;

    int32_t SlotCount() { return slots.GetObject() != nullptr ? slots->get_Length() : 0; }

    static void DescribeClass(ambrel::ClassBuilder<ConstellationGroup>& c);
};

class GemFlight : public System::Object
{
public:
    static constexpr int32_t kDone = 0;
    static constexpr int32_t kGathering = 1;
    static constexpr int32_t kFlying = 2;
    static constexpr int32_t kLanded = 3;

    float timer = 0.0f;
    int32_t gemIndex = 0;
    VeltoEngine::Vector3 position{};
    VeltoEngine::Vector3 start{};
    VeltoEngine::Vector3 delta{};
    VeltoEngine::Vector3 gemScale{};
    int32_t phase = kGathering;
    int32_t targetGroup = 0;
    int32_t targetSlot = 0;

    static void DescribeClass(ambrel::ClassBuilder<GemFlight>& c);
};

class GroupFade : public System::Object
{
public:
    VeltoEngine::Color colour{1.0f, 1.0f, 1.0f, 1.0f};
    float timer = 0.0f;
    int32_t group = 0;

    static void DescribeClass(ambrel::ClassBuilder<GroupFade>& c);
};

class ConstellationBoard : public VeltoEngine::MonoBehaviour
{
public:
    using FlightList = System::Collections::Generic::List<GemFlight>;
    using FadeList = System::Collections::Generic::List<GroupFade>;

    static constexpr int32_t kMaxGems = 180;
    static constexpr const char* kColorProperty = "_Color";

    float litAlpha = 0.5f;
    Ref<Array<ConstellationGroup>> groups;
    Ref<VeltoEngine::GameObject> launchPoint;
    Ref<Array<VeltoEngine::ParticleEmitter>> launchEmitters;
    Ref<Array<VeltoEngine::GameObject>> gems;
    float gatherTime = 0.5f;
    Ref<VeltoEngine::AnimationCurve> gatherCurve;
    Ref<VeltoEngine::GameObject> gatherEffect;
    float emptyScaleMin = 0.8f;
    float emptyScaleMax = 1.0f;
    float flyTime = 1.0f;
    Ref<VeltoEngine::AnimationCurve> flyCurveX;
    Ref<VeltoEngine::AnimationCurve> flyCurveY;
    Ref<VeltoEngine::AnimationCurve> flyCurveZ;
    Ref<VeltoEngine::AnimationCurve> flyScaleCurve;
    Ref<VeltoEngine::GameObject> landEffect;
    Ref<VeltoEngine::AudioSource> landSound;
    Ref<VeltoEngine::AudioSource> groupCompleteSound;
    float launchInterval = 0.5f;
    float groupFadeTime = 0.5f;
    bool debugCounts = false;
    int32_t debugOldCount = 0;
    int32_t debugNewCount = 6;
    int32_t oldCount = 0;
    int32_t newCount = 0;
    int32_t launchedIndex = -1;
    int32_t currentGroup = 0;
    int32_t filledInGroup = 0;
    float launchTimer = 0.0f;
    Ref<Array<VeltoEngine::ParticleEmitter>> gatherEmitters;
    Ref<Array<VeltoEngine::ParticleEmitter>> landEmitters;
    Ref<FlightList> flights;
    Ref<FadeList> fades;
    // The gems that have a slot to fly to: at most the slots left after the
    // old gems.
    int32_t launchable = 0;
    Ref<System::Action<>> revealedHandler;

    void Ctor();
    void Awake();
    void Start();
    void Update();
    void OnDestroy();
    void OnRevealed();
    void ShowSlotEmpty(int32_t group, int32_t slot, float scale);
    // Editor set-up: each pictured constellation's slots from the picture's
    // children (renamed by their 1-based number), and the gems from the
    // launch point's gem holder.
    void InitConstellations();
    void InitGems();
    static constexpr const char* kSlotNamePrefix = "Star";
    static constexpr const char* kGemHolderName = "Gems";
    int32_t TotalSlots();

    static void DescribeClass(ambrel::ClassBuilder<ConstellationBoard>& c);

private:
    void Launch(int32_t gem);
    void StopLaunchEmitters();
    void SetPictureAlpha(int32_t group, float alpha);
    VeltoEngine::Color PictureColour(int32_t group);
    Ref<VeltoEngine::Material> PictureMaterial(int32_t group);
    void StepFlight(Ref<GemFlight> flight, float delta);
};
} // namespace tovanix
