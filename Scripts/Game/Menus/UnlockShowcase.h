#pragma once
// The unlock showcase of the level-select globe and two small globe effects.
// UnlockShowcase presents reward items one at a time in front of the globe:
// an item comes in with its appear clip, waits for a tap (or Escape while the
// escape blocker is inactive), goes with its disappear clip, and the next one
// follows; the clip events reach it through ShowcaseItemEvents on the item.
// Taps of the rest of the menu stay disabled from the first Show until the
// queue is empty, and Finished is raised once per emptied queue. StagePulse
// breathes an open stage's visual; ConstantSpin turns an object by a fixed
// step per frame. Main thread only.
#include <cstdint>

#include "Platform/corlib/Delegate.h"
#include "Platform/corlib/List.h"
#include "Scripts/VeltoEngine/Audio.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
namespace ShowcaseState
{
constexpr int32_t Idle = 0;
constexpr int32_t Appearing = 1;
constexpr int32_t Waiting = 2;
constexpr int32_t Disappearing = 3;
} // namespace ShowcaseState

using ShowcaseHandler = System::Action<>;
using ShowcaseItemList = System::Collections::Generic::List<VeltoEngine::GameObject>;

class UnlockShowcase : public VeltoEngine::MonoBehaviour
{
public:
    static constexpr const char* kAppearClip = "ItemAppear";
    static constexpr const char* kDisappearClip = "ItemDisappear";
    static constexpr const char* kDuplicateLog = "UnlockShowcase: a second showcase takes over";
    static constexpr int32_t kEscapeKey = 27;

    float scaleTime = 0.5f;
    Ref<VeltoEngine::AudioSource> appearSound;
    Ref<VeltoEngine::AudioSource> disappearSoundB;
    Ref<VeltoEngine::AudioSource> disappearSoundA;
    Ref<VeltoEngine::GameObject> escapeBlocker;
    Ref<VeltoEngine::GameObject> currentItem;
    Ref<ShowcaseItemList> queue;
    float timer = 0.0f;
    int32_t state = ShowcaseState::Idle;
    VeltoEngine::Vector3 itemScale{};

    struct StaticFields
    {
        Ref<ShowcaseHandler> Finished;
        Ref<UnlockShowcase> Instance;
    };
    static inline StaticFields s_Statics;
    static void add_Finished(Ref<ShowcaseHandler> handler);
    static void remove_Finished(Ref<ShowcaseHandler> handler);
    static Ref<UnlockShowcase> get_Instance() { return Statics<UnlockShowcase>().Instance; }

    void Awake();
    void OnDestroy();
    void Update();

    void Show(Ref<VeltoEngine::GameObject> prefab);
    bool IsWaiting() { return state == ShowcaseState::Waiting; }
    void Dismiss();
    void SetWaiting() { state = ShowcaseState::Waiting; }
    void OnItemHidden();
    void GrowStep();
    void ShrinkStep();

    static void DescribeClass(ambrel::ClassBuilder<UnlockShowcase>& c);

private:
    void Present(Ref<VeltoEngine::GameObject> item);
    void ShowNext();
    void FinishQueue(bool resumeIntro);
};

// On each item prefab: the ends of its clips, as animation events.
class ShowcaseItemEvents : public VeltoEngine::MonoBehaviour
{
public:
    bool active = true;

    void OnAppeared();
    void OnDisappeared();

    static void DescribeClass(ambrel::ClassBuilder<ShowcaseItemEvents>& c);
};

// local scale = base × (1 + amplitude × sin(phase)), phase advancing 6 rad/s.
class StagePulse : public VeltoEngine::MonoBehaviour
{
public:
    static constexpr float kPhaseSpeed = 6.0f;

    float amplitude = 0.2f;
    VeltoEngine::Vector3 baseScale{};
    float phase = 0.0f;

    void Start();
    void Update();

    static void DescribeClass(ambrel::ClassBuilder<StagePulse>& c);
};

// Turns by the Euler step (degrees) every frame, whatever the frame time.
class ConstantSpin : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::Vector3 step{};
    Ref<VeltoEngine::Transform> cachedTransform;

    void Start();
    void Update();

    static void DescribeClass(ambrel::ClassBuilder<ConstantSpin>& c);
};
} // namespace tovanix
