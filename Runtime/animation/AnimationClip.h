#pragma once
// AnimationClip (class ID 74): the asset holding animation curves and events.
// At run time it answers its time range, keeps two user lists (the Motion list
// of dependent objects and the intrusive list of the legacy AnimationStates
// that play it) and tells both when it is reloaded, renamed or destroyed.
// The clip never depends on the legacy component: the component installs
// StateCallback, which the clip calls with the list of its legacy users.
// Main thread only.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/animation/AnimatorInfo.h"
#include "Runtime/animation/Motion.h"
#include "Runtime/animation/sorvik/Allocator.h"
#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/math/AABB.h"
#include "Runtime/math/AnimationCurve.h"
#include "Runtime/math/Quaternion.h"
#include "Runtime/objects/CurveBinding.h"

class AnimationState;
class MonoBehaviour;
namespace sorvik
{
struct ClipMuscleConstant;
}
namespace Velto
{
class Component;
}

// A link of an AnimationState into its clip's list of legacy users: a circular
// list whose head is a node owned by the clip (owner null).
struct ClipUserNode
{
    ClipUserNode* previous = this;
    ClipUserNode* next = this;
    AnimationState* owner = nullptr;

    bool IsLinked() const { return next != this; }
    void Unlink()
    {
        previous->next = next;
        next->previous = previous;
        previous = next = this;
    }
    // Inserts the node before the head (at the tail of the list).
    void InsertBefore(ClipUserNode& head)
    {
        Unlink();
        previous = head.previous;
        next = &head;
        head.previous->next = this;
        head.previous = this;
    }
};

template <typename CurveType>
struct PathCurve
{
    CurveType curve{kMemAnimation};
    core::string path;
    // Binding hash of (path, class, attribute), computed on first binding; 0 = not yet.
    int32_t hash = 0;
};
using QuaternionCurve = PathCurve<AnimationCurveQuat>;
using Vector3Curve = PathCurve<AnimationCurveVec3>;

struct FloatCurve
{
    AnimationCurve curve{kMemAnimation};
    core::string attribute;
    core::string path;
    const RuntimeClassInfo* classInfo = nullptr;
    PPtr<Object> script;
    int32_t hash = 0;
};

struct PPtrKeyframe
{
    float time = 0.0f;
    PPtr<Object> value;
};

struct PPtrCurve
{
    std::vector<PPtrKeyframe> curve;
    core::string attribute;
    core::string path;
    const RuntimeClassInfo* classInfo = nullptr;
    PPtr<Object> script;
};

// Who fires an event: a legacy state, or an Animator with the state and clip
// it recorded for this frame. The pointers are read during the firing only.
struct AnimationEventSender
{
    AnimationState* state = nullptr;
    const AnimatorStateInfo* stateInfo = nullptr;
    const AnimatorClipInfo* clipInfo = nullptr;
};

// A script function called when a playing state passes the event's time.
struct AnimationEvent
{
    float time = 0.0f;
    core::string functionName;
    core::string stringParameter;
    PPtr<Object> objectReferenceParameter;
    float floatParameter = 0.0f;
    int32_t intParameter = 0;
    int32_t messageOptions = 0;

    // Calls the event's method on every script behaviour of the target's game
    // object, in component order; false when that object is not active in the
    // hierarchy. Handlers run with immediate destruction refused.
    // An Animator passes the state and clip info of its record (a legacy
    // state passes itself and neither).
    static bool FireEvent(const AnimationEvent& event, Velto::Component& target, AnimationState* sender,
                          const AnimatorStateInfo* stateInfo = nullptr, const AnimatorClipInfo* clipInfo = nullptr);
    // One behaviour: looks the method up, matches its parameter to the event's
    // values and calls it; a wrong signature is logged. False when the
    // behaviour has no such method.
    static bool DeliverToScript(MonoBehaviour& behaviour, const AnimationEvent& event,
                                const AnimationEventSender& sender);
    // The per-behaviour delivery FireEvent uses; null restores DeliverToScript.
    // Returns the previous one (tests install recorders here).
    using DeliveryFunction = bool (*)(MonoBehaviour& behaviour, const AnimationEvent& event,
                                      const AnimationEventSender& sender);
    static DeliveryFunction SetDeliveryFunction(DeliveryFunction function);
    // Fills the script-side event a handler with an AnimationEvent parameter
    // receives: source 2 with copies of the Animator's infos when clip info is
    // present, else source 1 with the state's wrapper when a state sends it,
    // else 0. The fields are written by name through the scripting backend;
    // false (logged) when the object's class lacks one of them or holds one
    // with another kind or size, and the object is then left as it was.
    static bool ToScriptObject(const AnimationEvent& event, const AnimationEventSender& sender, ScriptingObjectPtr out);
};

class AnimationClip;

// What the Animator recorded of one clip in one frame, for firing its events:
// the clip's unwrapped times this frame and last, the state and clip info the
// handlers receive, the play direction (its sign bit: backwards) and whether
// events at time 0 fire at a loop restart.
struct AnimatorEventRecord
{
    AnimationClip* clip = nullptr;
    float time = 0.0f;
    float previousTime = 0.0f;
    AnimatorStateInfo stateInfo;
    AnimatorClipInfo clipInfo;
    float direction = 1.0f;
    bool fireAtLoopStart = false;
};

struct AnimationClipBindingConstant
{
    dynamic_array<GenericBinding> genericBindings;
    dynamic_array<PPtr<Object>> pptrCurveMapping;
};

class AnimationClip : public Motion
{
    VELTO_DECLARE_OBJECT_CLASS(AnimationClip, Motion)
    VELTO_DECLARE_TRANSFERS()

    // Called with the clip (null when it is being destroyed) and the head of its
    // legacy users list.
    using StateCallbackFunction = void (*)(AnimationClip* clip, ClipUserNode& users);
    static StateCallbackFunction StateCallback;

    AnimationClip(MemoryLabel label, ObjectCreationMode mode);
    ~AnimationClip() override;

    void CleanupBeforeDestroy() override;
    void OnLoaded(int32_t loadMode) override;
    // Sends "OnDidModifyMotion" when the name changes.
    void SetName(const char* name) override;

    // Seconds; computed on first use after construction or a reload.
    std::pair<float, float> GetRange();

    // The muscle clip's stop time minus start time; 0 without one.
    float GetLength() const override;
    float GetAverageAngularSpeed() const override;
    Vector3f GetAverageSpeed() const override;
    float GetApparentSpeed() const override;
    // A float curve of the Animator whose attribute names a body slot (above
    // the motion and root slots).
    bool IsHumanMotion() const override;
    bool IsLooping() const override;
    // A compiled muscle clip came with the data: the constant exists and its
    // stored size is not 0. A clip written without one gains a default
    // constant but keeps size 0, so it still has none.
    bool HasMuscleClip() const { return m_MuscleClip != nullptr && m_MuscleClipSize != 0; }
    sorvik::ClipMuscleConstant* GetMuscleClip() { return m_MuscleClip; }
    // Editing the blob of a run-time built clip: its records come from here.
    sorvik::memory::ChainedAllocator& GetMuscleClipAllocator() { return m_MuscleClipAllocator; }
    bool IsLegacy() const override { return m_Legacy; }
    void SetLegacy(bool legacy) { m_Legacy = legacy; }
    // The clips this motion plays, by instance ID: a clip plays only itself.
    // Null gives the one entry 0, so callers can count a missing clip.
    static dynamic_array<int32_t> CollectAnimationClips(const AnimationClip* clip);

    int32_t GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int32_t mode) { m_WrapMode = mode; }
    bool HasEvents() const { return !m_Events.empty(); }
    // Fires the events the record's time window crosses on the animator's game
    // object: forward over every cycle of a looping clip up to the record's
    // time (upper bound inclusive), backward from the previous time down to the
    // current one. Handlers may change the clip's events: the list is read
    // again after each call.
    static void FireAnimationEvents(AnimationClip& clip, const AnimatorEventRecord& record, Velto::Component& animator);
    const std::vector<AnimationEvent>& GetEvents() const { return m_Events; }
    ClipUserNode& GetLegacyUsers() { return m_LegacyUsers; }

    // Curve editing for run-time built clips and tests; the cached range is
    // recomputed on the next GetRange.
    void AddRotationCurve(const AnimationCurveQuat& curve, const char* path);
    void AddEulerCurve(const AnimationCurveVec3& curve, const char* path);
    void AddPositionCurve(const AnimationCurveVec3& curve, const char* path);
    void AddScaleCurve(const AnimationCurveVec3& curve, const char* path);
    void AddFloatCurve(const AnimationCurve& curve, const char* path, const RuntimeClassInfo* classInfo,
                       const char* attribute, Object* script = nullptr);
    void AddPPtrCurve(PPtrCurve curve);
    void AddEvent(const AnimationEvent& event);

    std::vector<QuaternionCurve>& GetRotationCurves() { return m_RotationCurves; }
    std::vector<Vector3Curve>& GetEulerCurves() { return m_EulerCurves; }
    std::vector<Vector3Curve>& GetPositionCurves() { return m_PositionCurves; }
    std::vector<Vector3Curve>& GetScaleCurves() { return m_ScaleCurves; }
    std::vector<FloatCurve>& GetFloatCurves() { return m_FloatCurves; }
    std::vector<PPtrCurve>& GetPPtrCurves() { return m_PPtrCurves; }

    float m_SampleRate = 60.0f;
    bool m_Compressed = false;
    bool m_UseHighQualityCurve = true;
    AABB m_Bounds;
    // Byte size of the muscle clip blob as stored with the data: read and
    // written back as held, never computed; it sizes the arena's first block.
    uint32_t m_MuscleClipSize = 0;
    AnimationClipBindingConstant m_ClipBindingConstant;

    static void InitializeClass();

private:
    void InvalidateRange();

    ClipUserNode m_LegacyUsers;
    // The muscle clip blob lives in its own arena, released only with the clip.
    sorvik::ClipMuscleConstant* m_MuscleClip = nullptr;
    sorvik::memory::ChainedAllocator m_MuscleClipAllocator;
    int32_t m_WrapMode = 0;
    std::vector<QuaternionCurve> m_RotationCurves;
    std::vector<Vector3Curve> m_EulerCurves;
    std::vector<Vector3Curve> m_PositionCurves;
    std::vector<Vector3Curve> m_ScaleCurves;
    std::vector<FloatCurve> m_FloatCurves;
    std::vector<PPtrCurve> m_PPtrCurves;
    std::vector<AnimationEvent> m_Events;
    bool m_Legacy = false;
    float m_RangeStart = 0.0f;
    float m_RangeEnd = 0.0f;
};
