#pragma once
// Turns the hashed description of an animated property (GenericBinding) into
// a direct target (CurveTarget) once, at bind time, and reads and writes one
// target afterwards. Subsystems make their own properties animatable by
// registering an IAnimationBinding under a custom type (20-30).
//
// This build binds transforms' children activity, Animator curves (left to the
// animator) and registered custom bindings; plain native and script fields
// found through type trees are not bound yet (they stay unbound, kind 0).
// Main thread only.
#include <cstdint>
#include <vector>

#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/objects/CurveBinding.h"
#include "Runtime/objects/IAnimationBinding.h"

class GameObject;
class Transform;
struct RuntimeClassInfo;

// CRC-32 of a transform's relative path, built one name at a time: the root
// has the initial state and hash 0.
uint32_t ContinuePathHashState(uint32_t parentState, const char* name);
uint32_t FinishPathHash(uint32_t state);
// The hash of a whole "/"-separated path ("" → 0) or of a dotted attribute.
uint32_t AnimationPathHash(const char* path);

class AnimationBindingRegistry
{
public:
    static constexpr int kMaxCustomType = 30;
    static constexpr uint8_t kAnimatorCustomType = 8;

    // Created at animation module start-up, destroyed at shutdown; null between.
    static AnimationBindingRegistry* Get();
    static void Create();
    static void Destroy();

    // A later registration of a custom type replaces the binding used for it.
    void Register(const RuntimeClassInfo* classInfo, int32_t customType, const IAnimationBinding* binding);
    const IAnimationBinding* GetBinding(int32_t customType) const;

    GenericBinding MakeGenericBinding(const char* path, const RuntimeClassInfo* classInfo, int32_t scriptInstanceID,
                                      const char* attribute, bool isObjectCurve) const;
    // The value type of the bound value, or null with out left unbound.
    const RuntimeClassInfo* BindFloatCurve(const GenericBinding& binding, Transform& transform,
                                           CurveTarget& out) const;

private:
    struct Registration
    {
        const RuntimeClassInfo* classInfo;
        int32_t customType;
    };
    std::vector<Registration> m_Registrations;
    const IAnimationBinding* m_Bindings[kMaxCustomType + 1] = {};
    uint32_t m_IsActiveHash = 0;
};

// Writes one value; true when a stored field changed.
bool WriteFloatTarget(const CurveTarget& target, float value);
float ReadFloatTarget(const CurveTarget& target);
