// Stored particle-system data after the component base (main settings and the
// module fields, sub-emitter list included): the input is one option byte, then (for the tolerant reader)
// a stored type tree in the flat form with its length in four bytes, then the
// data. Bit 0 of the option byte picks the other byte order, bit 1 the
// tolerant reader. What was read is then used as the passes use it: a few
// particles emitted, stepped and counted.
#include <cstdint>

#include "Runtime/particles/ParticleSystemBlock.h"
#include "Tools/fuzz/FuzzObjectRead.h"
#include "Tools/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitializeEngine();
    FuzzInput input(data, size);
    FuzzStoredObject stored;
    if (!stored.Parse(input))
        return 0;
    ParticleSystemBlock block;
    stored.ReadInto(block);

    ParticleSystemModules& modules = block.modules;
    ParticleArrays particles;
    Matrix4x4f emitter;
    emitter.MakeIdentity();
    modules.initial.SeedRandom(block.settings);
    block.state.emission.Reset(uint32_t(block.settings.randomSeed));
    float time = 0.0f;
    for (int step = 0; step < 4; ++step)
    {
        const float before = time;
        block.state.AdvanceTime(block.settings, 0.25f);
        time = block.state.time;
        int rateCount = 0;
        const int wanted = EmissionModule::EmitOverTime(block.state.emission, rateCount, modules.emission, before, time,
                                                        block.settings.lengthInSec);
        const size_t oldCount = particles.count();
        size_t added = 0;
        const size_t first = particles.AddParticleBlock(size_t(wanted < 64 ? wanted : 64),
                                                        size_t(modules.initial.maxNumParticles), added);
        if (added > 0)
        {
            modules.initial.Start(block.settings, particles, emitter, first, first + added, time);
            particles.CloseGap(oldCount, first);
        }
        const float steps[4] = {0.25f, 0.25f, 0.25f, 0.25f};
        modules.initial.Update(block.settings, block.state, particles, 0, particles.count(), steps, false);
    }
    (void)EmissionModule::EmitOverDistance(block.state.emission, modules.emission, Vector3f(1.0f, 2.0f, 3.0f), time,
                                           0.25f, block.settings.lengthInSec);
    (void)modules.sub.CountSubEmitters();
    (void)modules.initial.startLifetime.GetIntegralRange();
    (void)modules.emission.rateOverTime.GetDoubleIntegralRange();
    return 0;
}
