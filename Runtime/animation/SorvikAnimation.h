#pragma once
// The animation module's interface to other modules (ModuleRegistry::Animation):
// subsystems register their animatable properties through it. Installed at
// animation module start-up and removed at shutdown; callers test for null.
#include <cstdint>

class Animator;
class IAnimationBinding;
struct RuntimeClassInfo;

class IAnimation
{
public:
    IAnimation() = default;
    IAnimation(const IAnimation&) = delete;
    IAnimation& operator=(const IAnimation&) = delete;

    // Maps a skinned mesh's bones onto an Animator's skeleton.
    virtual bool MapBonesToSkeleton(Animator& animator, const int32_t* boneNameHashes, uint64_t count,
                                    int16_t* nodeIndices) = 0;
    virtual void RegisterBinding(const RuntimeClassInfo* classInfo, int32_t customType,
                                 const IAnimationBinding* binding) = 0;

protected:
    ~IAnimation() = default;
};

namespace sorvik
{
class SorvikAnimation final : public IAnimation
{
public:
    // No Animator skeletons exist in this build: always false.
    bool MapBonesToSkeleton(Animator&, const int32_t*, uint64_t, int16_t*) override { return false; }
    void RegisterBinding(const RuntimeClassInfo* classInfo, int32_t customType,
                         const IAnimationBinding* binding) override;

    // Creates the binding registry and installs the interface; Shutdown undoes both.
    static void Startup();
    static void Shutdown();
};
} // namespace sorvik
