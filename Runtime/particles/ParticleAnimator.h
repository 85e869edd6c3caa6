#pragma once
// ParticleAnimator (class ID 12): ages, colours, moves, grows and turns the
// particles of the emitter on its game object, removes the dead ones (the
// last particle takes the place of a dead one) and, when asked, destroys the
// whole game object once the effect is over. It has no update of its own: the
// emitter's per-frame step calls UpdateAnimator. Main thread only.
#include <cstdint>

#include "Runtime/math/Color.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/objects/Component.h"
#include "Runtime/particles/LegacyParticles.h"

class ParticleAnimator : public Velto::Component
{
    VELTO_DECLARE_OBJECT_CLASS(ParticleAnimator, Velto::Component)
    VELTO_DECLARE_TRANSFERS()

    static constexpr int32_t kClassID = 12;

    ParticleAnimator(MemoryLabel label, ObjectCreationMode mode);
    ~ParticleAnimator() override;

    void UpdateAnimator(LegacyParticleArray& particles, LegacyParticleUpdateInfo& updateInfo, float deltaTime);
    bool ShouldAutodestruct(const LegacyParticleUpdateInfo& updateInfo) const;
    // The script setter: 1 for true, 0 for false, whatever the state was.
    void SetAutodestructScript(bool value) { autodestructState = value ? 1 : 0; }

    // Serialized fields.
    bool m_DoesAnimateColor = true; // "Does Animate Color?"
    ColorRGBA32 colorAnimation[5];
    Vector3f worldRotationAxis;
    Vector3f localRotationAxis;
    float sizeGrow = 0.0f;
    Vector3f rndForce;
    Vector3f force;
    float damping = 1.0f;
    bool stopSimulation = false;
    // 0 off, 1 requested, 2 requested and particles seen since.
    int32_t autodestructState = 0;
};

// key A blended towards key B by w / 256, two channels at a time in 32-bit
// arithmetic (red in the lowest byte).
ColorRGBA32 LegacyBlendColor(ColorRGBA32 a, ColorRGBA32 b, uint32_t w);
