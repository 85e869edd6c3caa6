// The particle system's module object (ModuleRegistry::ParticleSystem) and
// the cameras' "ParticleSystems" service, which makes every camera wait for
// the particle update jobs before it renders.
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/particles/ParticleSystem.h"

namespace
{
class ParticlesModule final : public IParticleSystem
{
public:
    void SyncAll() override { ParticleSystem::SyncAll(); }
};

class ParticleSystemsService final : public IParticleSystemsService
{
public:
    void PrepareParticles() override
    {
        // The module may not exist, before it is created or after shutdown, and then there is
        // nothing to wait for.
        if (IParticleSystem* particles = ModuleRegistry::ParticleSystem())
            particles->SyncAll();
    }
};

// A static object, because the service slot is handed its address; registering allocates nothing
// here.
ParticleSystemsService s_ParticleSystemsService;

// Creates the module only if none is set, so a repeated call keeps the existing one.
void ParticlesAfterClassRegistration(ModuleLifecycleCallbacks*)
{
    if (ModuleRegistry::ParticleSystem() == nullptr)
        ModuleRegistry::SetParticleSystem(VELTO_NEW(ParticlesModule, kMemParticles));
}

void ParticlesNothing(ModuleLifecycleCallbacks*) {}

void ParticlesShutdown(ModuleLifecycleCallbacks*)
{
    // The registry is cleared before the object is deleted, so a lookup cannot return a dangling
    // pointer.
    IParticleSystem* module = ModuleRegistry::ParticleSystem();
    ModuleRegistry::SetParticleSystem(nullptr);
    // The cast relies on the registered object being the ParticlesModule made above, and the
    // memory label matches its allocation.
    VELTO_DELETE(static_cast<ParticlesModule*>(module), kMemParticles);
}
} // namespace

void RegisterParticleSystemModule()
{
    ModuleLifecycleCallbacks* block = ModuleLifecycleCallbacksInstance();
    block->lists[0].Register(&ParticlesAfterClassRegistration);
    block->lists[1].Register(&ParticlesNothing);
    block->lists[2].Register(&ParticlesShutdown);
}

void RegisterParticleServices()
{
    ParticleSystemsServiceSlot().Register(&s_ParticleSystemsService);
}

void UnregisterParticleServices()
{
    // Must pass the same address that was registered.
    ParticleSystemsServiceSlot().Unregister(&s_ParticleSystemsService);
}
