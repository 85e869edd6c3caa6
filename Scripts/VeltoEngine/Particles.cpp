#include "Scripts/VeltoEngine/Particles.h"

#include <cmath>
#include <limits>

#include "Scripts/VeltoEngine/Random.h"

namespace VeltoEngine
{
bool ParticleEmitter::get_emit()
{
    static InternalCall<int32_t(ParticleEmitter*)> s_Call("VeltoEngine.ParticleEmitter::get_emit()");
    return s_Call(this) != 0;
}

void ParticleEmitter::set_emit(bool value)
{
    static InternalCall<void(ParticleEmitter*, int32_t)> s_Call(
        "VeltoEngine.ParticleEmitter::set_emit(System.Boolean)");
    s_Call(this, value ? 1 : 0);
}

float ParticleEmitter::get_minEmission()
{
    static InternalCall<float(ParticleEmitter*)> s_Call("VeltoEngine.ParticleEmitter::get_minEmission()");
    return s_Call(this);
}

float ParticleEmitter::get_maxEmission()
{
    static InternalCall<float(ParticleEmitter*)> s_Call("VeltoEngine.ParticleEmitter::get_maxEmission()");
    return s_Call(this);
}

bool ParticleEmitter::get_enabled()
{
    static InternalCall<int32_t(ParticleEmitter*)> s_Call("VeltoEngine.ParticleEmitter::get_enabled()");
    return s_Call(this) != 0;
}

void ParticleEmitter::set_enabled(bool value)
{
    static InternalCall<void(ParticleEmitter*, int32_t)> s_Call(
        "VeltoEngine.ParticleEmitter::set_enabled(System.Boolean)");
    s_Call(this, value ? 1 : 0);
}

int32_t LegacyBurstCount(float drawn)
{
    const float truncated = std::trunc(drawn);
    if (!(truncated == truncated))
        return 0;
    if (truncated >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    if (truncated < -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(truncated);
}

void ParticleEmitter::Emit()
{
    Emit2(LegacyBurstCount(Random::Range(get_minEmission(), get_maxEmission())));
}

void ParticleEmitter::Emit(int32_t count)
{
    Emit2(count);
}

void ParticleEmitter::EmitOne(Vector3 position, Vector3 velocity, float size, float energy, Color color)
{
    Emit(position, velocity, size, energy, color, 0.0f, 0.0f);
}

void ParticleEmitter::Emit(Vector3 position, Vector3 velocity, float size, float energy, Color color, float rotation,
                           float angularVelocity)
{
    InternalEmitParticleArguments arguments;
    arguments.pos = position;
    arguments.velocity = velocity;
    arguments.size = size;
    arguments.energy = energy;
    arguments.color = color;
    arguments.rotation = rotation;
    arguments.angularVelocity = angularVelocity;
    Emit3(arguments);
}

void ParticleEmitter::Emit2(int32_t count)
{
    static InternalCall<void(ParticleEmitter*, int32_t)> s_Call("VeltoEngine.ParticleEmitter::Emit2(System.Int32)");
    s_Call(this, count);
}

void ParticleEmitter::Emit3(InternalEmitParticleArguments& arguments)
{
    static InternalCall<void(ParticleEmitter*, InternalEmitParticleArguments*)> s_Call(
        "VeltoEngine.ParticleEmitter::Emit3(VeltoEngine.InternalEmitParticleArguments&)");
    s_Call(this, &arguments);
}

void ParticleEmitter::DescribeClass(ambrel::ClassBuilder<ParticleEmitter>& c)
{
    c.Parent<Component>();
}

void EllipsoidParticleEmitter::DescribeClass(ambrel::ClassBuilder<EllipsoidParticleEmitter>& c)
{
    c.Parent<ParticleEmitter>();
}

void ParticleAnimator::set_autodestruct(bool value)
{
    static InternalCall<void(ParticleAnimator*, int32_t)> s_Call(
        "VeltoEngine.ParticleAnimator::set_autodestruct(System.Boolean)");
    s_Call(this, value ? 1 : 0);
}

void ParticleAnimator::DescribeClass(ambrel::ClassBuilder<ParticleAnimator>& c)
{
    c.Parent<Component>();
}

void DescribeParticleClasses(ambrel::ImageBuilder& image)
{
    image.Add<ParticleEmitter>("VeltoEngine", "ParticleEmitter");
    image.Add<EllipsoidParticleEmitter>("VeltoEngine", "EllipsoidParticleEmitter");
    image.Add<ParticleAnimator>("VeltoEngine", "ParticleAnimator");
    image.Add<InternalEmitParticleArguments>("VeltoEngine", "InternalEmitParticleArguments",
                                             [](ambrel::ClassBuilder<InternalEmitParticleArguments>& c)
                                             {
                                                 c.Field("pos", &InternalEmitParticleArguments::pos)
                                                     .Field("velocity", &InternalEmitParticleArguments::velocity)
                                                     .Field("size", &InternalEmitParticleArguments::size)
                                                     .Field("energy", &InternalEmitParticleArguments::energy)
                                                     .Field("color", &InternalEmitParticleArguments::color)
                                                     .Field("rotation", &InternalEmitParticleArguments::rotation)
                                                     .Field("angularVelocity",
                                                            &InternalEmitParticleArguments::angularVelocity);
                                             });
}
} // namespace VeltoEngine
