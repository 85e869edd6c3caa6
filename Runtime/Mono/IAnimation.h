#pragma once
// The animation module's interfaces to other modules, declared here below
// their users so that renderers, networking and the rest never include the
// animation classes. Owner: the animation module (Runtime/animation).
//
// IAnimation (ModuleRegistry::Animation): subsystems register their animatable
// properties through it. sorvik::SorvikAnimation installs it at animation
// module start-up and removes it at shutdown; callers test for null and then
// register nothing.
//
// IAnimationStateNetworkProvider (ModuleRegistry::AnimationStateNetworkProvider):
// how legacy networking reads and writes the states of an Animation. The
// Animation class registers it; null while the animation module is absent.
//
// Main thread only.
#include <cstdint>

#include "Runtime/core/Jobs/JobTypes.h"

class Animation;
class Animator;
class IAnimationBinding;
class Matrix4x4f;
class SharedMeshData;
struct RuntimeClassInfo;

// The bone matrices a skinned renderer asks of an Animator's current pose, run
// as a job by the hook the animation module hands out. space 0: relative to the
// root bone's rigid world frame (times bind pose i when bindPoseData is set);
// space 1: world. The hook releases bindPoseData and frees the record
// (TempJobAlloc) when done.
struct AnimatorBoneMatrixJob
{
    Animator* animator = nullptr;
    const int16_t* skeletonIndices = nullptr;
    int16_t rootSkeletonIndex = 0;
    int32_t boneCount = 0;
    SharedMeshData* bindPoseData = nullptr;
    int32_t space = 0;
    Matrix4x4f* output = nullptr;
};

class IAnimation
{
public:
    IAnimation() = default;
    IAnimation(const IAnimation&) = delete;
    IAnimation& operator=(const IAnimation&) = delete;

    // Maps a skinned mesh's bones onto an Animator's skeleton.
    virtual bool MapBonesToSkeleton(Animator& animator, const int32_t* boneNameHashes, uint64_t count,
                                    int16_t* nodeIndices) = 0;
    // The work that writes the Animator's pose; empty when there is none.
    virtual JobSyncPoint GetEvaluationFence(Animator& animator) = 0;
    // The job running an AnimatorBoneMatrixJob; null while no Animator can
    // pose a skeleton.
    virtual JobFunction GetAnimatorBoneMatrixHook() = 0;
    virtual void RegisterBinding(const RuntimeClassInfo* classInfo, int32_t customType,
                                 const IAnimationBinding* binding) = 0;

protected:
    ~IAnimation() = default;
};

// One 12-byte record per state {bool enabled at byte 0, float weight at byte 4,
// float time at byte 8}, in state order.
class IAnimationStateNetworkProvider
{
public:
    virtual int32_t GetStateCount(Animation& animation) = 0;
    // Writes the first count states; the buffer holds count records.
    virtual void WriteStates(Animation& animation, uint8_t* buffer, int32_t count) = 0;
    virtual void ReadStates(Animation& animation, const uint8_t* buffer, int32_t count) = 0;

protected:
    ~IAnimationStateNetworkProvider() = default;
};
