/*
 * Gives the particle-system modules defined here their default settings and treats all 22 modules
 * as one block. Each constructor here only calls its own Reset, so a new module and a reset one
 * hold the same values. ResetAll restores the whole block, while Module turns a block index into a
 * base pointer for code that handles modules alike. The settings set here are read later by the
 * simulation and render passes.
 */
#include "Runtime/particles/ParticleSystemModules.h"

namespace
{
// In radians, 45 degrees a second: a full turn takes 8 seconds.
constexpr float kQuarterTurnPerSecond = 0.7853982f; // pi / 4
} // namespace

SizeModule::SizeModule()
{
    Reset();
}

void SizeModule::Reset()
{
    enabled = false;
    // y and z are filled even though separateAxes starts false, so switching it on later finds
    // usable curves.
    for (MinMaxCurve* c : {&curve, &y, &z})
        c->Init(kMinMaxCurveCurve, 1.0f);
    separateAxes = false;
}

RotationModule::RotationModule()
{
    Reset();
}

void RotationModule::Reset()
{
    enabled = false;
    x.Init(kMinMaxCurveConstant, 0.0f);
    y.Init(kMinMaxCurveConstant, 0.0f);
    // This is the axis that turns when separateAxes is false; x and y count only when it is true.
    curve.Init(kMinMaxCurveConstant, kQuarterTurnPerSecond);
    separateAxes = false;
}

ColorModule::ColorModule()
{
    Reset();
}

void ColorModule::Reset()
{
    enabled = false;
    gradient.Reset(kMinMaxGradientGradient);
}

UVModule::UVModule()
{
    Reset();
}

void UVModule::Reset()
{
    enabled = false;
    // Just under 1, so the position stays inside the sheet: with 16 frames, 0.9999 * 16 = 15.998
    // is still in frame 15.
    frameOverTime.Init(kMinMaxCurveCurve, 0.9999f);
    startFrame.Init(kMinMaxCurveConstant, 0.0f);
    // One tile means HasSheet stays false even once the module is enabled.
    tilesX = tilesY = 1;
    animationType = 0;
    rowIndex = 0;
    cycles = 1.0f;
    randomRow = true;
    // All bits set, so the mask selects every channel.
    uvChannelMask = -1;
    flipU = flipV = 0.0f;
}

SizeBySpeedModule::SizeBySpeedModule()
{
    Reset();
}

void SizeBySpeedModule::Reset()
{
    enabled = false;
    for (MinMaxCurve* c : {&curve, &y, &z})
        c->Init(kMinMaxCurveCurve, 1.0f);
    range = Vector2f(0.0f, 1.0f);
    separateAxes = false;
}

RotationBySpeedModule::RotationBySpeedModule()
{
    Reset();
}

void RotationBySpeedModule::Reset()
{
    enabled = false;
    x.Init(kMinMaxCurveConstant, 0.0f);
    y.Init(kMinMaxCurveConstant, 0.0f);
    curve.Init(kMinMaxCurveConstant, kQuarterTurnPerSecond);
    separateAxes = false;
    range = Vector2f(0.0f, 1.0f);
}

ColorBySpeedModule::ColorBySpeedModule()
{
    Reset();
}

void ColorBySpeedModule::Reset()
{
    enabled = false;
    gradient.Reset(kMinMaxGradientGradient);
    range = Vector2f(0.0f, 1.0f);
}

TrailModule::TrailModule()
{
    Reset();
}

void TrailModule::Reset()
{
    enabled = false;
    ratio = 1.0f;
    lifetime.Init(kMinMaxCurveConstant, 1.0f);
    minVertexDistance = 0.2f;
    textureMode = 0;
    worldSpace = false;
    dieWithParticles = true;
    sizeAffectsWidth = true;
    sizeAffectsLifetime = false;
    inheritParticleColor = true;
    colorOverLifetime.Reset(kMinMaxGradientColor);
    widthOverTrail.Init(kMinMaxCurveConstant, 1.0f);
    colorOverTrail.Reset(kMinMaxGradientColor);
    // Only the module's own run-time figures are cleared; the rings live in ParticleTrails and
    // need ClearTrails.
    worldSpaceChanged = false;
    trailTime = 0.0f;
    trailVertexCount = 0;
}

CustomDataModule::CustomDataModule()
{
    Reset();
}

void CustomDataModule::Reset()
{
    enabled = false;
    // Mode 0 makes Update leave the streams as they are.
    mode0 = mode1 = 0;
    vectorComponentCount0 = vectorComponentCount1 = 4;
    color0.Reset(kMinMaxGradientColor);
    color1.Reset(kMinMaxGradientColor);
    for (int i = 0; i < 4; ++i)
    {
        vector0[i].Init(kMinMaxCurveConstant, 0.0f);
        vector1[i].Init(kMinMaxCurveConstant, 0.0f);
    }
}

// Reset is not virtual, so a new module must be named here as well as in Module.
void ParticleSystemModules::ResetAll()
{
    initial.Reset();
    shape.Reset();
    emission.Reset();
    size.Reset();
    rotation.Reset();
    color.Reset();
    uv.Reset();
    velocity.Reset();
    inheritVelocity.Reset();
    force.Reset();
    externalForces.Reset();
    clampVelocity.Reset();
    noise.Reset();
    sizeBySpeed.Reset();
    rotationBySpeed.Reset();
    colorBySpeed.Reset();
    collision.Reset();
    trigger.Reset();
    sub.Reset();
    lights.Reset();
    trail.Reset();
    customData.Reset();
}

ParticleSystemModule* ParticleSystemModules::Module(int index)
{
    // The position is the index callers use: 17 is the trail and 20 the lights, unlike the order
    // in ResetAll.
    ParticleSystemModule* const modules[kModuleCount] = {
        &initial, &shape,       &emission,        &size,         &rotation,       &color,
        &uv,      &velocity,    &inheritVelocity, &force,        &externalForces, &clampVelocity,
        &noise,   &sizeBySpeed, &rotationBySpeed, &colorBySpeed, &collision,      &trail,
        &trigger, &sub,         &lights,          &customData};
    // An index of -1 or 22 gives null, so callers must test the result.
    return index >= 0 && index < kModuleCount ? modules[index] : nullptr;
}
