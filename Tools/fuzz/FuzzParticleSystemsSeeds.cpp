/*
 * Builds particle-system settings in memory and writes them out as starting inputs for the
 * particle_systems target. Two are plain ParticleSystemBlock values, which ValueReadSeed turns
 * into a type tree and native bytes; the third is a whole component and goes through
 * ObjectReadSeed. The kind passed along has to agree with the option byte the harness decodes: 0
 * leads to a block, 4 is bit 2 and leads to a component. The blocks switch on modules that
 * UseSystem passes over while they are disabled.
 */
#include "Tools/fuzz/FuzzSeedSupport.h"

#include <string>

#include "Runtime/particles/ParticleSystem.h"
#include "Runtime/particles/ParticleSystemBlock.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace fuzzseeds
{
namespace
{
// A value that is not an object (it has no class to describe it), stored the
// same three ways.
template <typename TValue>
void ValueReadSeed(TValue& value, uint8_t kind, const std::string& name, const char* target)
{
    // Tree and bytes must describe the same state, so the value may not change between these two
    // steps: the tolerant reader goes through the data by the stored tree.
    TypeTree tree;
    BuildValueTree(value, tree);
    const ByteArray native = WriteWith([&](DirectBinaryWrite& transfer) { value.Transfer(transfer); });
    ThreeFormSeeds(tree, native, kind, name, target);
}
} // namespace

// Particle-system data with curves, gradients and bursts in use.
void ParticleSystemSeeds()
{
    ParticleSystemBlock block;
    block.settings.looping = false;
    block.settings.startDelay.Init(kMinMaxCurveTwoConstants, 0.5f);
    // UseSystem seeds the emission state from this number, so a fixed value keeps its draws
    // repeatable.
    block.settings.randomSeed = 77;
    InitialModule& initial = block.modules.initial;
    initial.startLifetime.Init(kMinMaxCurveTwoCurves, 2.0f);
    initial.startColor.SetMode(kMinMaxGradientTwoGradients);
    initial.size3D = true;
    initial.gravityModifier.Init(kMinMaxCurveCurve, 0.5f);
    EmissionModule& emission = block.modules.emission;
    emission.rateOverTime.Init(kMinMaxCurveCurve, 40.0f);
    // Slot 0 counts as a burst too and keeps its default contents; only slots 1 and 2 are filled
    // below.
    emission.m_BurstCount = 3;
    emission.m_Bursts[1] = ParticleSystemEmissionBurst{0.5f, 5, 9, 0, 0.2f};
    emission.m_Bursts[2] = ParticleSystemEmissionBurst{1.0f, 2, 2, 3, 0.1f};
    block.modules.sub.enabled = true;
    block.modules.sub.subEmitters.PushBack(SubEmitterData{PPtr<ParticleSystem>(InstanceID(5)), 2, 3});
    block.modules.uv.enabled = true;
    block.modules.uv.tilesX = 4;
    block.modules.uv.tilesY = 2;
    block.modules.uv.animationType = 1;
    block.modules.uv.flipU = 0.5f;
    ParticleSystemModules& look = block.modules;
    look.color.enabled = look.colorBySpeed.enabled = true;
    look.color.gradient.SetMode(kMinMaxGradientTwoGradients);
    look.colorBySpeed.range = Vector2f(1.0f, 3.0f);
    look.size.enabled = look.size.separateAxes = true;
    look.sizeBySpeed.enabled = true;
    look.rotation.enabled = look.rotationBySpeed.enabled = true;
    look.rotation.curve.Init(kMinMaxCurveCurve, 2.0f);
    look.rotationBySpeed.separateAxes = true;
    look.trail.enabled = look.trail.sizeAffectsLifetime = true;
    look.trail.minVertexDistance = 0.1f;
    look.trail.widthOverTrail.Init(kMinMaxCurveCurve, 0.5f);
    look.customData.enabled = true;
    // UseSystem enables a custom stream only when its mode is not 0, so modes 1 and 2 here bring
    // both streams into use.
    look.customData.mode0 = 1;
    look.customData.vectorComponentCount0 = 3;
    look.customData.vector0[1].Init(kMinMaxCurveTwoCurves, 2.0f);
    look.customData.mode1 = 2;
    look.customData.color1.SetMode(kMinMaxGradientRandomColor);
    ValueReadSeed(block, 0, "system", "particle_systems");

    // The shape, velocity, force and speed-limit modules in use.
    ParticleSystemBlock motion;
    ShapeModule& shape = motion.modules.shape;
    shape.type = kShapeBoxEdges;
    shape.arc.mode = kMultiModeBurstSpread;
    shape.radius.speed.Init(kMinMaxCurveCurve, 2.0f);
    shape.randomDirectionAmount = 0.5f;
    shape.alignToDirection = true;
    // UseSystem steps velocity, then force, then the speed limit, so the limit works on what the
    // other two left.
    motion.modules.velocity.enabled = true;
    motion.modules.velocity.x.Init(kMinMaxCurveTwoCurves, 3.0f);
    motion.modules.inheritVelocity.enabled = true;
    motion.modules.inheritVelocity.m_Curve.Init(kMinMaxCurveCurve, 0.5f);
    motion.modules.force.enabled = true;
    motion.modules.force.y.Init(kMinMaxCurveTwoConstants, -4.0f);
    motion.modules.force.randomizePerFrame = true;
    motion.modules.externalForces.enabled = true;
    motion.modules.externalForces.multiplier = 2.0f;
    motion.modules.clampVelocity.enabled = true;
    motion.modules.clampVelocity.separateAxis = true;
    motion.modules.clampVelocity.dampen = 0.25f;
    ValueReadSeed(motion, 0, "motion", "particle_systems");

    // A whole component whose limit and rate ask for every particle there is.
    FuzzRegisterObjectClasses(&FuzzSeedTextureClasses);
    auto* flood = static_cast<ParticleSystem*>(
        Object::Produce(ParticleSystem::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    flood->Reset();
    flood->GetModules().initial.maxNumParticles = INT32_MAX;
    flood->GetModules().initial.startLifetime.Init(kMinMaxCurveConstant, 100.0f);
    // A rate of 1e8 over a lifetime of 100 asks for 1e10 particles, more than INT32_MAX (about
    // 2.1e9), so the reserved count depends on the limits and not on the rate. The harness itself
    // adds at most 64 a step, 256 over its four steps.
    flood->GetModules().emission.rateOverTime.Init(kMinMaxCurveConstant, 1e8f);
    ObjectReadSeed(*flood, 4, "flood", "particle_systems");
    DestroyObject(flood);
}
} // namespace fuzzseeds
