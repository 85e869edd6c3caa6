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
#include "Platform/corlib/Delegate.h"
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

class Transform;

// How a particle system stops: 0 also clears its particles, 1 only stops
// emitting and lets the live ones run out.
enum class ParticleSystemStopBehavior : int32_t
{
    StopEmittingAndClear = 0,
    StopEmitting = 1,
};

// Play and stop reach the system and, with children, every particle system
// below it along children that have one: a child without a ParticleSystem
// ends the walk down that branch. Main thread only.
class ParticleSystem : public Component
{
public:
    class SystemVisitor : public System::MulticastDelegate
    {
    public:
        template <typename L>
        static Ref<SystemVisitor> FromLambda(const L& lambda)
        {
            return corlib::DelegateFactory<SystemVisitor, bool, Ref<ParticleSystem>>::FromLambda(lambda);
        }
        template <auto F>
        static Ref<SystemVisitor> Create()
        {
            return corlib::DelegateFactory<SystemVisitor, bool, Ref<ParticleSystem>>::template Create<F>();
        }
        // A combined visitor calls each in order and answers the last result.
        bool Invoke(Ref<ParticleSystem> system)
        {
            return corlib::InvokeDelegate<SystemVisitor, bool, Ref<ParticleSystem>>(this, system);
        }

        static void DescribeClass(ambrel::ClassBuilder<SystemVisitor>& c);
    };

    struct StaticFields
    {
        // Made on the first play and kept: play needs no state of its own.
        Ref<SystemVisitor> s_PlayVisitor;
    };
    static inline StaticFields s_Statics;

    // Each answers the natives' results ORed over the systems reached (the
    // natives answer false).
    bool Play() { return Play(true); }
    bool Play(bool withChildren);
    bool Stop() { return Stop(true, ParticleSystemStopBehavior::StopEmitting); }
    bool Stop(bool withChildren, ParticleSystemStopBehavior stopBehavior);
    // This system only.
    void Emit(int32_t count);

    static Ref<SystemVisitor> PlayVisitor();
    // A new closure on every call, holding the behaviour.
    static Ref<SystemVisitor> NewStopVisitor(ParticleSystemStopBehavior stopBehavior);
    static bool ForEachSystem(Ref<ParticleSystem> system, bool withChildren, Ref<SystemVisitor> visitor);
    // Children in index order; a true answer ends the walk with true.
    static bool ForEachChildSystem(Ref<Transform> transform, Ref<SystemVisitor> visitor);

    static void DescribeClass(ambrel::ClassBuilder<ParticleSystem>& c);

private:
    static bool PlayOne(Ref<ParticleSystem> system);
    static bool StopOne(Ref<ParticleSystem> system, ParticleSystemStopBehavior stopBehavior);
};

// The random burst count: truncated toward zero, NaN as 0, clamped to int32.
int32_t LegacyBurstCount(float drawn);

void DescribeParticleClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine
