// Registration of the legacy particle components: the four classes, the
// reseeding of the three random streams after each scene load, and the module
// start-up that puts the per-frame driver into player-loop slot 77 and into
// the list run while a scene load is being finished.
//
// Order after a single-mode load: SceneLoadCompleted runs first (every
// emitter takes one step with the current frame delta), SceneIntegrated
// afterwards (the streams restart from their seeds), so each level starts its
// effects from the same random sequence.
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/particles/ParticleAnimator.h"
#include "Runtime/particles/ParticleEmitter.h"
#include "Runtime/particles/ParticleRenderer.h"

namespace
{
constexpr int kLegacyParticlePlayerLoopSlot = 77;

void LegacyParticlesAfterClassRegistration(ModuleLifecycleCallbacks*)
{
    SetPlayerLoopSlot(kLegacyParticlePlayerLoopSlot, &UpdateAllLegacyEmitters);
    FixedCallbackList<>& finishing = GetEngineCallbacks().SceneLoadCompleted;
    finishing.Unregister(&UpdateAllLegacyEmitters);
    finishing.Register(&UpdateAllLegacyEmitters);
}

void LegacyParticlesNothing(ModuleLifecycleCallbacks*) {}

void LegacyReseedRegister(void (*seed)())
{
    FixedCallbackList<>& afterLoad = GetEngineCallbacks().SceneIntegrated;
    afterLoad.Unregister(seed);
    afterLoad.Register(seed);
}
} // namespace

void RegisterLegacyEmissionReseed()
{
    LegacyReseedRegister(&SeedLegacyEmissionRandom);
}
void UnregisterLegacyEmissionReseed()
{
    GetEngineCallbacks().SceneIntegrated.Unregister(&SeedLegacyEmissionRandom);
}
void RegisterLegacyEllipsoidReseed()
{
    LegacyReseedRegister(&SeedLegacyEllipsoidRandom);
}
void UnregisterLegacyEllipsoidReseed()
{
    GetEngineCallbacks().SceneIntegrated.Unregister(&SeedLegacyEllipsoidRandom);
}
void RegisterLegacyAnimatorReseed()
{
    LegacyReseedRegister(&SeedLegacyAnimatorRandom);
}
void UnregisterLegacyAnimatorReseed()
{
    GetEngineCallbacks().SceneIntegrated.Unregister(&SeedLegacyAnimatorRandom);
}

void RegisterLegacyParticleClasses()
{
    ParticleEmitter::RegisterClass();
    EllipsoidParticleEmitter::RegisterClass();
    ParticleAnimator::RegisterClass();
    ParticleRenderer::RegisterClass();
}

void RegisterLegacyParticleModule()
{
    ModuleLifecycleCallbacks* block = ModuleLifecycleCallbacksInstance();
    block->lists[0].Register(&LegacyParticlesAfterClassRegistration);
    block->lists[1].Register(&LegacyParticlesNothing);
    block->lists[2].Register(&LegacyParticlesNothing);
}
