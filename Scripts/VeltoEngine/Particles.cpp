/*
 * Binds the legacy particle components and ParticleSystem to the engine. The legacy emitter
 * reduces its Emit variants to two native calls, one for a plain count and one for a filled
 * argument record. Playing and stopping a ParticleSystem go through a visitor delegate:
 * ForEachSystem applies it to the system itself and, on request, ForEachChildSystem walks the
 * transform hierarchy below. The play visitor carries no state and is kept in the class statics,
 * while a stop visitor is made for each call because it holds the stop behavior. The Describe
 * functions register the types with the runtime.
 */
#include "Scripts/VeltoEngine/Particles.h"

#include <cmath>
#include <limits>

#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/Random.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace VeltoEngine
{
bool ParticleEmitter::get_emit()
{
    static InternalCall<int32_t(ParticleEmitter*)> s_Call("VeltoEngine.ParticleEmitter::get_emit()");
    // Booleans travel as int32_t in this class too: nonzero reads as true, and the setters send 1
    // or 0.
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

// Converts a drawn emission to a count without undefined behavior: a plain cast is defined only
// when the truncated value fits into int32_t. The fraction is dropped toward zero, so 3.9 gives 3
// and -3.9 gives -3. NaN gives 0, and values out of range go to the nearest limit.
int32_t LegacyBurstCount(float drawn)
{
    const float truncated = std::trunc(drawn);
    // NaN is the one value that differs from itself. It has to be caught here, because both range
    // tests below are false for NaN and it would reach the cast.
    if (!(truncated == truncated))
        return 0;
    // 2147483648 is 2^31, which a float holds exactly; 2147483647 is not representable and would
    // round up to it. Hence ">=" against 2^31: the largest float below it is 2147483520, which
    // still fits.
    if (truncated >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    // Strictly less, because -2147483648 itself is a valid int32_t and is left to the cast.
    if (truncated < -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(truncated);
}

// Draws a float between the two emission limits and drops the fraction. With limits of 3 and 5, a
// draw of 4.99 emits 4 particles.
void ParticleEmitter::Emit()
{
    Emit2(LegacyBurstCount(Random::Range(get_minEmission(), get_maxEmission())));
}

// The count is passed on as given, with no clamp and no test for negative numbers in this method.
void ParticleEmitter::Emit(int32_t count)
{
    Emit2(count);
}

// A particle without spin: rotation and angular velocity are both 0. The work is done by the
// seven-argument overload.
void ParticleEmitter::EmitOne(Vector3 position, Vector3 velocity, float size, float energy, Color color)
{
    Emit(position, velocity, size, energy, color, 0.0f, 0.0f);
}

void ParticleEmitter::Emit(Vector3 position, Vector3 velocity, float size, float energy, Color color, float rotation,
                           float angularVelocity)
{
    // The values are gathered into one record because the native method takes a single argument by
    // reference. All seven fields are set before the call, so none depends on a default.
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

// Passes the address of the caller's record. In Emit that record is a local, so the address is
// valid only for the duration of the call.
void ParticleEmitter::Emit3(InternalEmitParticleArguments& arguments)
{
    static InternalCall<void(ParticleEmitter*, InternalEmitParticleArguments*)> s_Call(
        "VeltoEngine.ParticleEmitter::Emit3(VeltoEngine.InternalEmitParticleArguments&)");
    s_Call(this, &arguments);
}

namespace
{
// Both legacy components declare it; an emitter subclass is answered through
// its base.
// clang-format off
constexpr char kLegacyParticleNote[] = "This component is part of the legacy particle system, which is deprecated and will be removed in a future release. Use the ParticleSystem component instead.";
// clang-format on
} // namespace

// The note is given as a template argument, which is why its text is a constexpr array with static
// storage and not a string literal written in place.
void ParticleEmitter::DescribeClass(ambrel::ClassBuilder<ParticleEmitter>& c)
{
    c.Parent<Component>().AttributeWith<DeprecationNote>(NewDeprecationNote<kLegacyParticleNote>);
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
    c.Parent<Component>().AttributeWith<DeprecationNote>(NewDeprecationNote<kLegacyParticleNote>);
}

// A static function with the shape a SystemVisitor needs: it takes a system and returns a bool.
// That lets PlayVisitor wrap it without capturing anything. The answer is the native one, and it
// steers the walk in ForEachChildSystem.
bool ParticleSystem::PlayOne(Ref<ParticleSystem> system)
{
    static InternalCall<int32_t(ambrel::EngineObjectWrapper*)> s_Call(
        "VeltoEngine.ParticleSystem::Internal_Play(VeltoEngine.ParticleSystem)");
    return s_Call(system.Get()) != 0;
}

bool ParticleSystem::StopOne(Ref<ParticleSystem> system, ParticleSystemStopBehavior stopBehavior)
{
    static InternalCall<int32_t(ambrel::EngineObjectWrapper*, int32_t)> s_Call(
        "VeltoEngine.ParticleSystem::Internal_Stop(VeltoEngine.ParticleSystem,VeltoEngine.ParticleSystemStopBehavior)");
    return s_Call(system.Get(), static_cast<int32_t>(stopBehavior)) != 0;
}

// Creates the delegate on first use and returns the same one afterwards. Sharing it works because
// PlayOne needs nothing but its argument. The null test looks at the bare reference held in the
// statics.
Ref<ParticleSystem::SystemVisitor> ParticleSystem::PlayVisitor()
{
    if (Statics<ParticleSystem>().s_PlayVisitor.GetObject() == nullptr)
        Statics<ParticleSystem>().s_PlayVisitor = SystemVisitor::Create<&ParticleSystem::PlayOne>();
    return Statics<ParticleSystem>().s_PlayVisitor;
}

Ref<ParticleSystem::SystemVisitor> ParticleSystem::NewStopVisitor(ParticleSystemStopBehavior stopBehavior)
{
    // The behavior is captured by value, since the delegate is an object of its own and must not
    // refer to a parameter of a function that has returned.
    return SystemVisitor::FromLambda([stopBehavior](Ref<ParticleSystem> system)
                                     { return StopOne(system, stopBehavior); });
}

// With withChildren false only this system is played. The result is true when this system or the
// walk over its children answered true.
bool ParticleSystem::Play(bool withChildren)
{
    return ForEachSystem(Ref<ParticleSystem>(this), withChildren, PlayVisitor());
}

// Works like Play, but with a new visitor for each call: two calls may ask for different
// behaviors, so the delegate cannot be shared through the statics.
bool ParticleSystem::Stop(bool withChildren, ParticleSystemStopBehavior stopBehavior)
{
    return ForEachSystem(Ref<ParticleSystem>(this), withChildren, NewStopVisitor(stopBehavior));
}

// Acts on this system alone; unlike Play and Stop, it does not go through the visitor and has no
// option for children.
void ParticleSystem::Emit(int32_t count)
{
    static InternalCall<void(ambrel::EngineObjectWrapper*, int32_t)> s_Call(
        "VeltoEngine.ParticleSystem::INTERNAL_CALL_Emit(VeltoEngine.ParticleSystem,System.Int32)");
    s_Call(this, count);
}

// The child walk stands on the left of "||", so it runs even when the system itself answered true.
// With the operands exchanged, a true result would short-circuit and the children would not be
// visited.
bool ParticleSystem::ForEachSystem(Ref<ParticleSystem> system, bool withChildren, Ref<SystemVisitor> visitor)
{
    bool result = visitor->Invoke(system);
    // Both sides run: the children are visited whatever the system answered.
    if (withChildren)
        result = ForEachChildSystem(system->get_transform(), visitor) || result;
    return result;
}

// Visits depth first, a parent before its children. Take children A, B and C, where A answers
// false, B has no particle system and C answers true: A is visited, then the systems below A; B is
// passed over together with its subtree; C is visited and the walk returns true at once, without
// going below C or on to later siblings.
bool ParticleSystem::ForEachChildSystem(Ref<Transform> transform, Ref<SystemVisitor> visitor)
{
    // The count is read once before the loop, so a visitor must not remove children of this
    // transform, or GetChild would be asked for an index that no longer exists.
    const int32_t count = transform->get_childCount();
    for (int32_t i = 0; i < count; ++i)
    {
        Ref<Transform> child = transform->GetChild(i);
        Ref<ParticleSystem> system = child->get_gameObject()->GetComponent<ParticleSystem>();
        // The comparison follows the engine's null rule, so a component whose native object is
        // gone is treated like a missing one.
        if (Object::AreEqual(system, nullptr))
            continue;
        if (visitor->Invoke(system))
            return true;
        // The nested walk's answer is not used: a true from deeper down ends only the walk at that
        // level, and this loop goes on with the next child.
        ForEachChildSystem(child, visitor);
    }
    return false;
}

void ParticleSystem::SystemVisitor::DescribeClass(ambrel::ClassBuilder<SystemVisitor>& c)
{
    c.Parent<System::MulticastDelegate>()
        .Method<&SystemVisitor::Invoke>("Invoke", ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Flags(ambrel::kTypeAttrSealed);
}

// Play and Stop are overloaded, so each registration casts to one exact member type; the bare
// address would be ambiguous. Both overloads share one script name and differ in their parameters.
// The two walkers are registered as private statics.
void ParticleSystem::DescribeClass(ambrel::ClassBuilder<ParticleSystem>& c)
{
    using PlayAll = bool (ParticleSystem::*)();
    using PlayWith = bool (ParticleSystem::*)(bool);
    using StopAll = bool (ParticleSystem::*)();
    using StopWith = bool (ParticleSystem::*)(bool, ParticleSystemStopBehavior);
    constexpr uint32_t kPrivateStatic = ambrel::kMethodPrivate | ambrel::kMethodStatic;
    c.Parent<Component>()
        .StaticField("s_PlayVisitor", &s_Statics.s_PlayVisitor, ambrel::kFieldPrivate)
        .Method<static_cast<PlayAll>(&ParticleSystem::Play)>("Play")
        .Method<static_cast<PlayWith>(&ParticleSystem::Play)>("Play")
        .Method<static_cast<StopAll>(&ParticleSystem::Stop)>("Stop")
        .Method<static_cast<StopWith>(&ParticleSystem::Stop)>("Stop")
        .Method<&ParticleSystem::Emit>("Emit")
        .Method<&ParticleSystem::ForEachSystem>("ForEachSystem", kPrivateStatic)
        .Method<&ParticleSystem::ForEachChildSystem>("ForEachChildSystem", kPrivateStatic);
}

void DescribeParticleClasses(ambrel::ImageBuilder& image)
{
    // The enum's names and values are given in place, and its values cross to the engine as
    // int32_t in StopOne.
    image.Add<ParticleSystemStopBehavior>("VeltoEngine", "ParticleSystemStopBehavior",
                                          [](ambrel::ClassBuilder<ParticleSystemStopBehavior>& c)
                                          {
                                              c.EnumValue("StopEmittingAndClear",
                                                          ParticleSystemStopBehavior::StopEmittingAndClear)
                                                  .EnumValue("StopEmitting", ParticleSystemStopBehavior::StopEmitting);
                                          });
    image.Add<ParticleSystem>("VeltoEngine", "ParticleSystem");
    // The slash marks SystemVisitor as a type nested in ParticleSystem, in the usual runtime
    // notation for nested types.
    image.Add<ParticleSystem::SystemVisitor>("VeltoEngine", "ParticleSystem/SystemVisitor");
    image.Add<ParticleEmitter>("VeltoEngine", "ParticleEmitter");
    image.Add<EllipsoidParticleEmitter>("VeltoEngine", "EllipsoidParticleEmitter");
    image.Add<ParticleAnimator>("VeltoEngine", "ParticleAnimator");
    // Emit3 gives the engine the address of this record, so its field types and order have to stay
    // as the native side reads them. A field added to the struct also needs an entry here and an
    // assignment in Emit.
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
