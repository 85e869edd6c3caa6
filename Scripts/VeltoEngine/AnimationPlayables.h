#pragma once
// The animation playables of the engine's script image, the script classes
// the animation module answers for each kind of animation node of a playable
// graph. AnimationPlayable, the base of every node that produces animation
// for an animator, and its mixers are classes over Playable whose
// constructors run the base one only: the graph fills the node fields. The
// clip and offset playables are values holding one node handle (the node's
// address and the version it was made with, the shape of
// AnimatorControllerPlayable).
#include <cstdint>
#include <limits>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Scripts/VeltoEngine/AnimatorInfo.h"
#include "Scripts/VeltoEngine/Object.h"
#include "Scripts/VeltoEngine/Playables.h"
#include "Scripts/VeltoEngine/Quaternion.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace VeltoEngine
{
class AnimatorControllerParameter;
}

namespace VeltoEngine::Experimental::Director
{
class AnimationPlayable : public Playable
{
public:
    void Ctor() {}

    static void DescribeClass(ambrel::ClassBuilder<AnimationPlayable>& c);
};

class AnimationMixerPlayable : public AnimationPlayable
{
public:
    void Ctor() {}

    static void DescribeClass(ambrel::ClassBuilder<AnimationMixerPlayable>& c);
};

class AnimationLayerMixerPlayable : public AnimationPlayable
{
public:
    void Ctor() {}

    static void DescribeClass(ambrel::ClassBuilder<AnimationLayerMixerPlayable>& c);
};

// The values below hold one node handle. Every member is an internal call
// passing the handle by reference; the native checks the handle first and
// raises on a stale one.
struct AnimationClipPlayable
{
    PlayableHandle handle;

    Ref<VeltoEngine::Object> get_clip() const;
    float get_speed() const;
    void set_speed(float value) const;
    bool get_applyFootIK() const;
    void set_applyFootIK(bool value) const;
    bool get_removeStartOffset() const;
    void set_removeStartOffset(bool value) const;

    static void DescribeClass(ambrel::ClassBuilder<AnimationClipPlayable>& c);
};

struct AnimationOffsetPlayable
{
    PlayableHandle handle;

    Vector3 get_position() const;
    void set_position(Vector3 value) const;
    Quaternion get_rotation() const;
    void set_rotation(Quaternion value) const;

    static void DescribeClass(ambrel::ClassBuilder<AnimationOffsetPlayable>& c);
};

// An animator controller as a node of a graph. States, layers and
// parameters go by the animator's name hashes; a name is hashed first. An
// omitted layer is -1 (whichever layer holds the state), an omitted
// normalized start time -infinity (the state's own start) and an omitted
// fixed cross-fade start 0.
struct AnimatorControllerPlayable
{
    static constexpr float kNoTime = -std::numeric_limits<float>::infinity();

    PlayableHandle handle;

    static int32_t StringToHash(Ref<System::String> name);

    Ref<VeltoEngine::Object> get_animatorController() const;
    int32_t get_layerCount() const;
    Ref<System::String> GetLayerName(int32_t layerIndex) const;
    int32_t GetLayerIndex(Ref<System::String> layerName) const;
    float GetLayerWeight(int32_t layerIndex) const;
    void SetLayerWeight(int32_t layerIndex, float weight) const;
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int32_t layerIndex) const;
    AnimatorStateInfo GetNextAnimatorStateInfo(int32_t layerIndex) const;
    AnimatorTransitionInfo GetAnimatorTransitionInfo(int32_t layerIndex) const;
    Ref<Array<AnimatorClipInfo>> GetCurrentAnimatorClipInfo(int32_t layerIndex) const;
    Ref<Array<AnimatorClipInfo>> GetNextAnimatorClipInfo(int32_t layerIndex) const;
    // Refill the given list in place; a null list raises
    // ArgumentNullException before anything else happens.
    void GetCurrentAnimatorClipInfoList(int32_t layerIndex, Ref<System::Object> clips) const;
    void GetNextAnimatorClipInfoList(int32_t layerIndex, Ref<System::Object> clips) const;
    int32_t GetCurrentAnimatorClipInfoCount(int32_t layerIndex) const;
    int32_t GetNextAnimatorClipInfoCount(int32_t layerIndex) const;
    bool IsInTransition(int32_t layerIndex) const;
    Ref<System::String> ResolveHash(int32_t hash) const;
    int32_t get_parameterCount() const;
    Ref<Array<AnimatorControllerParameter>> get_parameters() const;
    // Raises IndexOutOfRangeException outside 0 .. count - 1.
    Ref<AnimatorControllerParameter> GetParameterAt(int32_t index) const;

    void CrossFadeInFixedTime(Ref<System::String> stateName, float transitionDuration, int32_t layer = -1,
                              float fixedTime = 0.0f) const;
    void CrossFadeInFixedTimeByHash(int32_t stateNameHash, float transitionDuration, int32_t layer = -1,
                                    float fixedTime = 0.0f) const;
    void CrossFade(Ref<System::String> stateName, float transitionDuration, int32_t layer = -1,
                   float normalizedTime = kNoTime) const;
    void CrossFadeByHash(int32_t stateNameHash, float transitionDuration, int32_t layer = -1,
                         float normalizedTime = kNoTime) const;
    void PlayInFixedTime(Ref<System::String> stateName, int32_t layer = -1, float fixedTime = kNoTime) const;
    void PlayInFixedTimeByHash(int32_t stateNameHash, int32_t layer = -1, float fixedTime = kNoTime) const;
    void Play(Ref<System::String> stateName, int32_t layer = -1, float normalizedTime = kNoTime) const;
    void PlayByHash(int32_t stateNameHash, int32_t layer = -1, float normalizedTime = kNoTime) const;
    bool HasState(int32_t layerIndex, int32_t stateID) const;
    // The same four state changes on a handle given by reference.
    static void CrossFadeInFixedTimeOn(PlayableHandle& target, int32_t stateNameHash, float transitionDuration,
                                       int32_t layer = -1, float fixedTime = 0.0f);
    static void CrossFadeOn(PlayableHandle& target, int32_t stateNameHash, float transitionDuration, int32_t layer = -1,
                            float normalizedTime = kNoTime);
    static void PlayInFixedTimeOn(PlayableHandle& target, int32_t stateNameHash, int32_t layer = -1,
                                  float fixedTime = kNoTime);
    static void PlayOn(PlayableHandle& target, int32_t stateNameHash, int32_t layer = -1,
                       float normalizedTime = kNoTime);

    float GetFloat(Ref<System::String> name) const;
    float GetFloatByID(int32_t id) const;
    void SetFloat(Ref<System::String> name, float value) const;
    void SetFloatByID(int32_t id, float value) const;
    bool GetBool(Ref<System::String> name) const;
    bool GetBoolByID(int32_t id) const;
    void SetBool(Ref<System::String> name, bool value) const;
    void SetBoolByID(int32_t id, bool value) const;
    int32_t GetInteger(Ref<System::String> name) const;
    int32_t GetIntegerByID(int32_t id) const;
    void SetInteger(Ref<System::String> name, int32_t value) const;
    void SetIntegerByID(int32_t id, int32_t value) const;
    void SetTrigger(Ref<System::String> name) const;
    void SetTriggerByID(int32_t id) const;
    void ResetTrigger(Ref<System::String> name) const;
    void ResetTriggerByID(int32_t id) const;
    bool IsParameterControlledByCurve(Ref<System::String> name) const;
    bool IsParameterControlledByCurveByID(int32_t id) const;

    static void DescribeClass(ambrel::ClassBuilder<AnimatorControllerPlayable>& c);
};
static_assert(sizeof(AnimatorControllerPlayable) == sizeof(PlayableHandle));

void DescribeAnimationPlayableClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::Experimental::Director
