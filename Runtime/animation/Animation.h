#pragma once
// Animation (class ID 111): the legacy animation component. It owns one
// AnimationState per legacy clip of m_Animations (built on first use) plus the
// temporary clones that queued plays make, plays, cross-fades and queues them on
// request, advances them once per frame (player-loop slot 61) or once per fixed
// step (slot 39, with m_AnimatePhysics), and blends the sampled curves of all
// active states into the transforms and values of its hierarchy.
//
// States are kept sorted by layer (highest first), then by name descending;
// the order gives higher layers priority when blending. Main thread only; the
// update-list walk tolerates components that link or unlink themselves (or
// others) while it runs.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/animation/AnimationClip.h"
#include "Runtime/animation/AnimationState.h"
#include "Runtime/objects/Behaviour.h"
#include "Runtime/objects/CurveBinding.h"

class Renderer;
class Transform;

// Script play modes; any value without bit 2 acts as kStopSameLayer.
enum AnimationPlayMode : int32_t
{
    kStopSameLayer = 0,
    kPlayQueued = 1,
    kStopAll = 4,
};

enum AnimationCullingType : int32_t
{
    kCullAlwaysAnimate = 0,
    kCullBasedOnRenderers = 1,
};

// What one bound curve writes: the kinds of the legacy binding.
enum LegacyCurveKind : int32_t
{
    kLegacyUnbound = 0,
    kLegacyPosition = 1,
    kLegacyRotation = 2,
    kLegacyScale = 3,
    kLegacyEuler = 4,
    kLegacyFloat = 5,
    kLegacyBool = 6,
    kLegacyActive = 7,
    // A property of one of the first renderer's materials, written into the
    // renderer's own instance of that material: a float, one component of a
    // vector or colour, one component of a texture's scale and offset.
    kLegacyMaterialFloat = 10,
    kLegacyMaterialVector = 11,
    kLegacyMaterialScaleOffset = 12,
};

// The value type of the curves a binding takes.
enum LegacyCurveType : int32_t
{
    kLegacyCurveQuaternion = 0,
    kLegacyCurveVector3 = 1,
    kLegacyCurveFloat = 2,
};

struct BoundCurve
{
    int32_t kind = kLegacyUnbound;
    int32_t curveType = kLegacyCurveFloat;
    void* address = nullptr;
    Object* targetObject = nullptr;
    InstanceID targetInstanceID = 0;
    // The registry's target for custom kinds (20-30).
    CurveTarget curveTarget;
    // Material kinds: the material slot, the property's name ID and the
    // component (0-3).
    int32_t materialIndex = 0;
    int32_t materialProperty = -1;
    int32_t materialComponent = 0;
    // Bit k: active state k has a curve for this binding.
    uint32_t stateMask = 0;
};

struct QueuedState
{
    int32_t mode = 0;
    int32_t reserved = 0;
    float fadeLength = 0.0f;
    AnimationState* state = nullptr;
};

class Animation;

// One of the two update lists: a circular intrusive list through the
// components' nodes.
struct AnimationListNode
{
    AnimationListNode* previous = this;
    AnimationListNode* next = this;
    Animation* owner = nullptr;

    bool IsLinked() const { return next != this; }
    void Unlink()
    {
        previous->next = next;
        next->previous = previous;
        previous = next = this;
    }
    void InsertBefore(AnimationListNode& head)
    {
        Unlink();
        previous = head.previous;
        next = &head;
        head.previous->next = this;
        head.previous = this;
    }
};

struct AnimationUpdateLists
{
    AnimationListNode normal;
    AnimationListNode physics;

    // Advances every component of the list the time manager's phase selects.
    void Update();
};
// Null outside the class's lifetime (between its init and clean-up callbacks).
AnimationUpdateLists* GetAnimationUpdateLists();

class Animation : public Behaviour
{
    VELTO_DECLARE_OBJECT_CLASS(Animation, Behaviour)
    VELTO_DECLARE_TRANSFERS()

    static constexpr int kMaxActiveStates = 32;
    static constexpr float kActiveWeight = 0.0001f;

    Animation(MemoryLabel label, ObjectCreationMode mode);
    ~Animation() override;

    void Reset() override;
    void CleanupBeforeDestroy() override;
    void OnLoaded(int32_t loadMode) override;
    void Deactivate(int32_t mode) override;

    // Script operations.
    void Play(const std::string& name, int32_t mode);
    void PlayQueuedByName(const std::string& name);
    void CrossFadeByName(const std::string& name, float fadeLength, int32_t mode);
    bool PlayDefaultAnimation(int32_t mode);
    void StopAll();
    void StopByName(const std::string& name);
    void RewindAll();
    void RewindByName(const std::string& name);
    bool IsAnyPlaying() const;
    bool IsPlayingByName(const std::string& name);
    AnimationState* GetState(const std::string& name);
    AnimationState* GetStateWithClip(const AnimationClip* clip);
    // Null when the index is outside [0, count); the script layer raises then.
    AnimationState* GetStateAtIndex(int32_t index);
    int32_t GetStateCount();
    int32_t GetClipCount() const { return int32_t(m_Animations.size()); }

    // Cores of the operations above.
    void CrossFadeState(AnimationState& target, int32_t mode, bool processQueue, float fadeLength);
    void QueueState(AnimationState& state, bool startNow, int32_t mode, float fadeLength);
    AnimationState* CloneQueuedState(AnimationState& parent);
    bool ProcessQueue();
    float ComputeTimeLeft(int32_t layer) const;
    void BuildAnimationStates();

    void UpdateAnimation(double time);
    void SampleAnimation();
    void SetVisible(bool visible);
    // Visibility culling (m_CullingType 1): the first renderer of every game
    // object of the hierarchy is observed through its object event list
    // (0 became visible, 1 became invisible, 2 destroyed).
    void ObserveRenderers();
    void ReleaseRenderers();
    void RecomputeVisibility();

    // Settings (stored).
    PPtr<AnimationClip> m_Animation;
    std::vector<PPtr<AnimationClip>> m_Animations;
    int32_t m_WrapMode = 0;
    bool m_PlayAutomatically = true;
    bool m_AnimatePhysics = false;
    int32_t m_CullingType = kCullAlwaysAnimate;

    // Read-only views for tests and tools.
    const std::vector<AnimationState*>& GetStates() const { return m_States; }
    const std::vector<QueuedState>& GetQueue() const { return m_Queue; }
    const std::vector<BoundCurve>& GetBoundCurves() const { return m_BoundCurves; }
    const std::vector<Transform*>& GetAffectedTransforms() const { return m_AffectedTransforms; }
    bool IsInUpdateList() const { return m_ListNode.IsLinked(); }
    bool IsInPhysicsList() const { return m_InPhysicsList && m_ListNode.IsLinked(); }
    bool IsVisible() const { return m_Visible; }
    const std::vector<Renderer*>& GetObservedRenderers() const { return m_ObservedRenderers; }
    uint32_t GetDirtyBits() const { return m_DirtyBits; }

    static void OnClipChanged(AnimationClip* clip, ClipUserNode& users);

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    static void InitializeClass();
    static void CleanupClass();

    bool IsLegacyClip(AnimationClip& clip);
    static void OnRendererEvent(void* userData, Object* renderer, int32_t eventCode);
    void DeleteAllStates();
    void SortStates();
    void ReleaseBindings();
    void ReportNotAttached(const AnimationState& state);
    void ReportNotFound(const std::string& name);

    // Binding and blending (AnimationBinding.cpp).
    bool ValidateBoundTargets();
    void RebuildBindings();
    bool UpdateActiveStates();
    void MarkTransformsChanged();
    void BlendBinding(size_t binding, const AnimationState* const* states, const float* weights, size_t count);

    // Scripts reached from inside an update (an activity curve runs OnDisable,
    // a written field announces itself) may destroy this component at once.
    // Each update and sampling on the stack holds a watch; destruction marks
    // every watch, and its holder stops touching the component once it is
    // marked. A watch is never const: destruction writes into it.
    struct DestructionWatch
    {
        explicit DestructionWatch(Animation& animation);
        ~DestructionWatch();
        DestructionWatch(const DestructionWatch&) = delete;
        DestructionWatch& operator=(const DestructionWatch&) = delete;

        Animation* animation;
        DestructionWatch* outer;
        bool destroyed = false;
    };
    void MarkWatchesDestroyed();
    void BlendActiveStates(const DestructionWatch& watch);
    void BlendAllStates(const DestructionWatch& watch);

    DestructionWatch* m_DestructionWatch = nullptr;
    bool m_Visible = false;
    bool m_InPhysicsList = false;
    std::vector<Transform*> m_AffectedTransforms;
    int32_t m_ChannelMask = 0;
    std::vector<Renderer*> m_ObservedRenderers;
    std::vector<BoundCurve> m_BoundCurves;
    std::vector<AnimationState*> m_States;
    AnimationState* m_ActiveStates[kMaxActiveStates] = {};
    int32_t m_ActiveStateCount = 0;
    uint32_t m_DirtyBits = 0;
    AnimationListNode m_ListNode;
    std::vector<QueuedState> m_Queue;
};

// Registers AnimationClip, Animation and Animator (and their abstract bases) with the
// class registry.
void RegisterAnimationClasses();
