#pragma once
// The script side of the legacy particle components: switching emission,
// bursts of a random or given count, single particles with explicit values,
// and the animator's autodestruct flag. Each member is an internal call; the
// script side only draws the random burst count and fills the argument record
// of a single particle. These classes are part of the legacy particle system,
// which is deprecated and will be removed in a future release; the
// ParticleSystem component replaces them. Main thread only.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/Component.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace VeltoEngine
{
// Passed by reference to the single-particle call; 64 bytes.
struct InternalEmitParticleArguments
{
    Vector3 pos{};
    Vector3 velocity{};
    float size = 0.0f;
    float energy = 0.0f;
    Color color{};
    float rotation = 0.0f;        // degrees
    float angularVelocity = 0.0f; // degrees per second
};

class ParticleEmitter : public Component
{
public:
    bool get_emit();
    void set_emit(bool value);
    float get_minEmission();
    float get_maxEmission();
    bool get_enabled();
    void set_enabled(bool value);
    // A burst of Random.Range(min emission, max emission) particles,
    // truncated toward zero.
    void Emit();
    void Emit(int32_t count);
    // One particle with rotation 0 and angular velocity 0.
    void EmitOne(Vector3 position, Vector3 velocity, float size, float energy, Color color);
    void Emit(Vector3 position, Vector3 velocity, float size, float energy, Color color, float rotation,
              float angularVelocity);

    static void DescribeClass(ambrel::ClassBuilder<ParticleEmitter>& c);

private:
    void Emit2(int32_t count);
    void Emit3(InternalEmitParticleArguments& arguments);
};

class EllipsoidParticleEmitter : public ParticleEmitter
{
public:
    static void DescribeClass(ambrel::ClassBuilder<EllipsoidParticleEmitter>& c);
};

class ParticleAnimator : public Component
{
public:
    void set_autodestruct(bool value);

    static void DescribeClass(ambrel::ClassBuilder<ParticleAnimator>& c);
};

// The random burst count: truncated toward zero, NaN as 0, clamped to int32.
int32_t LegacyBurstCount(float drawn);

void DescribeParticleClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine
