// Natives of the legacy particle script classes VeltoEngine.ParticleEmitter
// and VeltoEngine.ParticleAnimator, and the playback calls of
// VeltoEngine.ParticleSystem. Every native resolves its self object
// first, so a null or destroyed wrapper raises NullReferenceException before
// anything changes.
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

#include <algorithm>

#include "Runtime/particles/ParticleAnimator.h"
#include "Runtime/particles/ParticleEmitter.h"
#include "Runtime/particles/ParticleSystem.h"
#include "Scripts/VeltoEngine/Particles.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"

namespace
{
::ParticleEmitter* ParticleNativesEmitterOf(VeltoEngine::ParticleEmitter* self)
{
    return NativeObjectOrThrow<::ParticleEmitter>(static_cast<const ambrel::EngineObjectWrapper*>(self));
}

// Each channel clamped to [0, 1], times 255, plus 0.5, truncated (NaN as 0).
uint8_t ParticleNativesColorByte(float channel)
{
    const float clamped = channel > 1.0f ? 1.0f : (channel >= 0.0f ? channel : 0.0f);
    return static_cast<uint8_t>(clamped * 255.0f + 0.5f);
}

int32_t ParticleEmitterGetEmit(VeltoEngine::ParticleEmitter* self)
{
    return ScriptBooleanResult(ParticleNativesEmitterOf(self)->m_Emit);
}

void ParticleEmitterSetEmit(VeltoEngine::ParticleEmitter* self, int32_t value)
{
    ParticleNativesEmitterOf(self)->SetEmit(ScriptBoolean(value));
}

float ParticleEmitterGetMinEmission(VeltoEngine::ParticleEmitter* self)
{
    return ParticleNativesEmitterOf(self)->minEmission;
}

float ParticleEmitterGetMaxEmission(VeltoEngine::ParticleEmitter* self)
{
    return ParticleNativesEmitterOf(self)->maxEmission;
}

// A negative count asks for nothing: added to the count as an unsigned
// number it would fill the emitter to its limit.
void ParticleEmitterEmit2(VeltoEngine::ParticleEmitter* self, int32_t count)
{
    ::ParticleEmitter* emitter = ParticleNativesEmitterOf(self);
    emitter->ResetEmitterPositions();
    emitter->EmitParticles(count > 0 ? static_cast<uint32_t>(count) : 0u, 0.0f);
}

void ParticleEmitterEmit3(VeltoEngine::ParticleEmitter* self, VeltoEngine::InternalEmitParticleArguments* arguments)
{
    ::ParticleEmitter* emitter = ParticleNativesEmitterOf(self);
    const VeltoEngine::InternalEmitParticleArguments& a = *RequireNonNull(arguments);
    const ColorRGBA32 color(ParticleNativesColorByte(a.color.r), ParticleNativesColorByte(a.color.g),
                            ParticleNativesColorByte(a.color.b), ParticleNativesColorByte(a.color.a));
    emitter->EmitParticle(Vector3f(a.pos.x, a.pos.y, a.pos.z), Vector3f(a.velocity.x, a.velocity.y, a.velocity.z),
                          a.size, a.energy, color, a.rotation, a.angularVelocity);
}

int32_t ParticleEmitterGetEnabled(VeltoEngine::ParticleEmitter* self)
{
    return ScriptBooleanResult(ParticleNativesEmitterOf(self)->GetEnabled());
}

void ParticleEmitterSetEnabled(VeltoEngine::ParticleEmitter* self, int32_t value)
{
    ::ParticleEmitter* emitter = ParticleNativesEmitterOf(self);
    const bool enabled = ScriptBoolean(value);
    if (emitter->GetEnabled() != enabled)
        emitter->SetEnabled(enabled);
}

void ParticleAnimatorSetAutodestruct(VeltoEngine::ParticleAnimator* self, int32_t value)
{
    NativeObjectOrThrow<::ParticleAnimator>(static_cast<const ambrel::EngineObjectWrapper*>(self))
        ->SetAutodestructScript(ScriptBoolean(value));
}
// The system behind a script object; a wrapper of another class counts as no
// system at all.
::ParticleSystem* ParticleNativesSystemOf(ambrel::EngineObjectWrapper* self)
{
    ::ParticleSystem* system = ObjectCast<::ParticleSystem>(NativeObjectOrThrow<::Object>(self));
    if (system == nullptr)
        RaiseNullObjectException();
    return system;
}

// Each call first completes the system's pending update job (and the render
// jobs reading its particles), so it never changes a system a job still
// writes. Play and Stop answer false: the script side ORs the answers of a
// system and its children.
int32_t ParticleSystemInternalPlay(ambrel::EngineObjectWrapper* self)
{
    ::ParticleSystem* system = ParticleNativesSystemOf(self);
    system->SyncJobs(true);
    system->Play(true);
    return ScriptBooleanResult(false);
}

int32_t ParticleSystemInternalStop(ambrel::EngineObjectWrapper* self, int32_t stopBehavior)
{
    ::ParticleSystem* system = ParticleNativesSystemOf(self);
    system->SyncJobs(true);
    system->Stop(stopBehavior);
    return ScriptBooleanResult(false);
}

void ParticleSystemInternalEmit(ambrel::EngineObjectWrapper* self, int32_t count)
{
    ::ParticleSystem* system = ParticleNativesSystemOf(self);
    system->SyncJobs(true);
    system->Emit(count);
}
} // namespace

void RegisterParticleNatives()
{
    RegisterEngineNative("VeltoEngine.ParticleSystem::Internal_Play", "VeltoEngine.ParticleSystem",
                         &ParticleSystemInternalPlay);
    RegisterEngineNative("VeltoEngine.ParticleSystem::Internal_Stop",
                         "VeltoEngine.ParticleSystem,VeltoEngine.ParticleSystemStopBehavior",
                         &ParticleSystemInternalStop);
    RegisterEngineNative("VeltoEngine.ParticleSystem::INTERNAL_CALL_Emit", "VeltoEngine.ParticleSystem,System.Int32",
                         &ParticleSystemInternalEmit);
    RegisterEngineNative("VeltoEngine.ParticleEmitter::get_emit", "", &ParticleEmitterGetEmit);
    RegisterEngineNative("VeltoEngine.ParticleEmitter::set_emit", "System.Boolean", &ParticleEmitterSetEmit);
    RegisterEngineNative("VeltoEngine.ParticleEmitter::get_minEmission", "", &ParticleEmitterGetMinEmission);
    RegisterEngineNative("VeltoEngine.ParticleEmitter::get_maxEmission", "", &ParticleEmitterGetMaxEmission);
    RegisterEngineNative("VeltoEngine.ParticleEmitter::Emit2", "System.Int32", &ParticleEmitterEmit2);
    RegisterEngineNative("VeltoEngine.ParticleEmitter::Emit3", "VeltoEngine.InternalEmitParticleArguments&",
                         &ParticleEmitterEmit3);
    RegisterEngineNative("VeltoEngine.ParticleEmitter::get_enabled", "", &ParticleEmitterGetEnabled);
    RegisterEngineNative("VeltoEngine.ParticleEmitter::set_enabled", "System.Boolean", &ParticleEmitterSetEnabled);
    RegisterEngineNative("VeltoEngine.ParticleAnimator::set_autodestruct", "System.Boolean",
                         &ParticleAnimatorSetAutodestruct);
}
