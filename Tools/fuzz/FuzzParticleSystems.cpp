// Stored particle-system data after the component base (main settings and the
// module fields, sub-emitter list included), or with bit 2 of the option byte
// a whole ParticleSystem component: the input is one option byte, then (for
// the tolerant reader) a stored type tree in the flat form with its length in
// four bytes, then the data. Bit 0 of the option byte picks the other byte
// order, bit 1 the tolerant reader. What was read is then used as the passes
// use it: a component's storage reserved for its estimated count, a few
// particles emitted and placed on their shape, stepped through the velocity,
// force, noise and speed-limit modules, their lights chosen, tested against a
// floor plane and the trigger volumes, and counted, their drawn colour, size,
// spin, custom streams, trail points and trail ribbons taken, their sheet
// positions taken, and their quads written in the layout of a stream list made
// of the input's last bytes.
#include <cstdint>
#include <vector>

#include "Runtime/particles/ParticleGeometry.h"
#include "Runtime/particles/ParticleSystem.h"
#include "Runtime/particles/ParticleSystemBlock.h"
#include "Runtime/renderers/LineGeometry.h"
#include "Tools/fuzz/FuzzObjectRead.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
void FuzzParticleClasses()
{
    ParticleSystem::RegisterClass();
}

void UseSystem(ParticleSystemMainSettings& settings, ParticleSystemRuntimeState& state, ParticleSystemModules& modules,
               const uint8_t* data, size_t size)
{
    ParticleArrays particles;
    Matrix4x4f emitter;
    emitter.MakeIdentity();
    modules.initial.SeedRandom(settings);
    state.emission.Reset(uint32_t(settings.randomSeed));
    float time = 0.0f;
    for (int step = 0; step < 4; ++step)
    {
        const float before = time;
        state.AdvanceTime(settings, 0.25f);
        time = state.time;
        int rateCount = 0;
        const int wanted = EmissionModule::EmitOverTime(state.emission, rateCount, modules.emission, before, time,
                                                        settings.lengthInSec);
        const size_t oldCount = particles.count();
        size_t added = 0;
        const size_t first = particles.AddParticleBlock(size_t(wanted < 64 ? wanted : 64),
                                                        size_t(modules.initial.maxNumParticles), added);
        if (modules.shape.enabled)
            modules.shape.AdvanceLoopPositions(settings, state, 0.25f);
        if (added > 0)
        {
            modules.initial.Start(settings, particles, emitter, first, first + added, time);
            if (modules.shape.enabled)
                modules.shape.PlaceParticles(settings, state, particles, EmissionTiming{0.25f, 0.5f},
                                             SpaceConversion::Identity(), first, 1u, added);
            particles.CloseGap(oldCount, first);
        }
        const float steps[4] = {0.25f, 0.25f, 0.25f, 0.25f};
        const bool spin = modules.rotation.enabled || modules.rotationBySpeed.enabled;
        if (spin)
            particles.EnableAngularVelocity();
        modules.initial.Update(settings, state, particles, 0, particles.count(), steps, spin);
        if (modules.velocity.enabled)
            modules.velocity.Update(settings, state, particles, 0, particles.count());
        if (modules.force.enabled)
            modules.force.Update(settings, state, particles, 0, particles.count(), steps);
        if (modules.noise.enabled && particles.count() > 0)
            modules.noise.Update(settings, particles, 0, particles.count(), steps, true, time);
        if (modules.clampVelocity.enabled)
            modules.clampVelocity.Update(settings, state, particles, 0, particles.count(), steps);
        if (modules.lights.enabled && added > 0)
            modules.lights.AssignLights(particles, oldCount, added);
        {
            // A floor plane for the plane test; the world test finds no query
            // service here and the trigger no collider.
            ParticleSystemUpdateContext context;
            context.mainSettings = &settings;
            context.state = &state;
            if (modules.collision.enabled)
            {
                context.collisionPlanes.push_back({Vector3f(0.0f, 1.0f, 0.0f), 0.0f, 1});
                modules.collision.PlanesToLocal(context);
                modules.collision.Update(context, particles, 0, steps);
            }
            if (modules.trigger.enabled)
                modules.trigger.Update(context, particles, 0, steps);
        }
        const float randomize = modules.initial.randomizeRotationDirection;
        if (modules.rotation.enabled)
        {
            modules.rotation.Update(particles, randomize, 0, particles.count());
            modules.rotation.IntegrateNewParticles(particles, 0, particles.count(), randomize);
        }
        if (modules.rotationBySpeed.enabled)
            modules.rotationBySpeed.Update(particles, randomize, 0, particles.count());
        if (modules.customData.enabled)
        {
            for (int stream = 0; stream < 2; ++stream)
                if ((stream == 0 ? modules.customData.mode0 : modules.customData.mode1) != 0)
                    particles.EnableCustomData(stream);
            modules.customData.Update(particles, 0, particles.count());
        }
        if (modules.trail.enabled)
        {
            particles.SetTrailHistory(true, -1);
            ParticleSystemUpdateContext context;
            context.mainSettings = &settings;
            context.state = &state;
            for (size_t i = 0; i < particles.count(); ++i)
                particles.positionX[i] += float(step);
            modules.trail.Update(context, particles, 0, 0.25f);
            modules.trail.CountVertices(particles);
        }
    }
    if (particles.count() > 0)
    {
        // The single-particle forms the lights and trails use.
        ParticleRecord record;
        ExportParticles(particles, &record, 1, 0);
        uint32_t color = record.color;
        (void)modules.color.UpdateSingle(record, color);
        (void)modules.colorBySpeed.UpdateSingle(record, color);
        Vector3f sizes = record.size;
        modules.size.UpdateSingle(record, particles.size3D, sizes);
        modules.sizeBySpeed.UpdateSingle(record, particles.size3D, sizes);
    }
    (void)EmissionModule::EmitOverDistance(state.emission, modules.emission, Vector3f(1.0f, 2.0f, 3.0f), time, 0.25f,
                                           settings.lengthInSec);
    std::vector<float> sheet(particles.count() + 4);
    if (modules.uv.HasSheet())
        modules.uv.Update(particles, sheet.data());

    ParticleGeometryJob job;
    job.viewMatrix.MakeIdentity();
    job.cameraToWorld.MakeIdentity();
    job.simulationToWorld.MakeIdentity();
    job.simulationToView.MakeIdentity();
    job.emitterRotation.MakeIdentity();
    job.flags = PackSheetTiles(modules.uv);
    const size_t listLength = size < 39 ? size : 39;
    job.settings.useCustomStreams = listLength > 0 && (data[size - 1] & 1) != 0 ? 1 : 0;
    SetParticleStreamList(job.settings.configuredStreams, data + size - listLength, int(listLength));
    VertexChannelLayout layout;
    UpdateParticleVertexLayout(job.settings, layout, nullptr);
    job.particles = &particles;
    job.modules = &modules;
    const uint32_t vertexCount = uint32_t(4 * ((particles.count() + 3) / 4));
    std::vector<uint8_t> vertices(size_t(vertexCount) * job.settings.vertexStride + 1);
    WriteParticleQuads(job, vertices.data(), vertexCount);
    if (modules.trail.enabled && modules.trail.trailVertexCount > 0 && modules.trail.trailVertexCount < 65536)
    {
        ParticleTrailJob trailJob;
        trailJob.particles = &particles;
        trailJob.modules = &modules;
        trailJob.pointMatrix.MakeIdentity();
        trailJob.cameraToWorld.MakeIdentity();
        trailJob.simulationToWorld.MakeIdentity();
        std::vector<LineVertex> trailVertices(size_t(modules.trail.trailVertexCount));
        WriteParticleTrails(trailJob, trailVertices.data(), uint32_t(trailVertices.size()));
    }
    (void)modules.sub.CountSubEmitters();
    (void)modules.initial.startLifetime.GetIntegralRange();
    (void)modules.emission.rateOverTime.GetDoubleIntegralRange();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitializeEngine();
    FuzzRegisterObjectClasses(&FuzzParticleClasses);
    FuzzInput input(data, size);
    FuzzStoredObject stored;
    if (!stored.Parse(input))
        return 0;
    if ((stored.Options() & 4) != 0)
    {
        // The component, its base fields first.
        auto* system = static_cast<ParticleSystem*>(
            Object::Produce(ParticleSystem::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        system->Reset();
        stored.ReadInto(*system);
        // Storage for the count the settings lead to, within the limit the
        // storage sets on any stored maxNumParticles.
        system->ReserveForEstimatedCount();
        UseSystem(system->GetMainSettings(), system->GetState(), system->GetModules(), data, size);
        DestroyObject(system);
        return 0;
    }
    ParticleSystemBlock block;
    stored.ReadInto(block);
    UseSystem(block.settings, block.state, block.modules, data, size);
    return 0;
}
