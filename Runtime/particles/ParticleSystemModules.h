#pragma once
// The module block of a particle system: the 22 modules held by value in block
// order, each built with its defaults. The behaviour, stored form and object
// references of the modules other than InitialModule and EmissionModule join
// with their own code; here they hold their settings and defaults.
//
// The block lives as long as its system and the render jobs that hold it (see
// ParticleArrays::referenceCount); it is written by one thread at a time.
#include <cstdint>

#include "Runtime/math/Random.h"
#include "Runtime/math/Vector2.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/particles/ClampVelocityModule.h"
#include "Runtime/particles/CollisionModule.h"
#include "Runtime/particles/EmissionModule.h"
#include "Runtime/particles/ForceModule.h"
#include "Runtime/particles/InitialModule.h"
#include "Runtime/particles/LightsModule.h"
#include "Runtime/particles/MinMaxCurve.h"
#include "Runtime/particles/NoiseModule.h"
#include "Runtime/particles/ParticleSystemModule.h"
#include "Runtime/particles/ShapeModule.h"
#include "Runtime/particles/TriggerModule.h"
#include "Runtime/particles/VelocityModule.h"

class ParticleArrays;
struct ParticleRecord;
struct ParticleSystemUpdateContext;
struct ParticleTrails;

class SizeModule : public ParticleSystemModule
{
public:
    SizeModule();
    void Reset();
    // Render time: scales the size buffers of every particle (x alone unless
    // sizes are stored per axis). Any thread; writes only the buffers.
    void Update(const ParticleArrays& particles, float* sizeX, float* sizeY, float* sizeZ) const;
    // One exported particle's sizes; only x unless perAxis.
    void UpdateSingle(const ParticleRecord& particle, bool perAxis, Vector3f& sizes) const;
    template <typename TTransfer>
    void Transfer(TTransfer& transfer);
    MinMaxCurve curve, y, z;
    bool separateAxes;
};

class RotationModule : public ParticleSystemModule
{
public:
    RotationModule();
    void Reset();
    // Simulation step: adds the angular velocity of [first, end); nothing
    // without angular-velocity arrays.
    void Update(ParticleArrays& particles, float randomizeRotationDirection, size_t first, size_t end) const;
    // Turns the particles of [first, end), born within this step, by the
    // angle the curve gives from birth to their present age.
    void IntegrateNewParticles(ParticleArrays& particles, size_t first, size_t end,
                               float randomizeRotationDirection) const;
    template <typename TTransfer>
    void Transfer(TTransfer& transfer);
    MinMaxCurve x, y, curve;
    bool separateAxes;
};

class ColorModule : public ParticleSystemModule
{
public:
    ColorModule();
    void Reset();
    // Render time: multiplies every particle's colour in colors (one packed
    // colour per particle). Any thread; writes only colors.
    void Update(const ParticleArrays& particles, uint32_t* colors) const;
    // One exported particle's packed colour; returns the module's colour.
    ColorRGBA32 UpdateSingle(const ParticleRecord& particle, uint32_t& color) const;
    template <typename TTransfer>
    void Transfer(TTransfer& transfer);
    MinMaxGradient gradient;
};

// The texture-sheet module: each particle's position on a sheet of tilesX ×
// tilesY frames (whole sheet or one row, cycles passes over its life). The
// renderer turns the position into a frame and reads the channel mask and
// the flip shares itself.
class UVModule : public ParticleSystemModule
{
public:
    UVModule();
    void Reset();
    // Enforces the invariants: tiles ≥ 1, animationType 0 or 1, whole cycles
    // ≥ 1, rowIndex within the sheet, curve scalars and flips in range.
    void Validate();
    // True when the module runs: enabled with more than one tile.
    bool HasSheet() const { return enabled && (tilesX > 1 || tilesY > 1); }
    // Writes every particle's sheet position (0 ≤ p < 1) into positions,
    // which holds at least the particle count. Any thread.
    void Update(const ParticleArrays& particles, float* positions) const;
    template <typename TTransfer>
    void Transfer(TTransfer& transfer);

    MinMaxCurve frameOverTime, startFrame;
    int32_t tilesX, tilesY, animationType, rowIndex;
    float cycles;
    bool randomRow;
    int32_t uvChannelMask;
    float flipU, flipV;
};

class SizeBySpeedModule : public ParticleSystemModule
{
public:
    SizeBySpeedModule();
    void Reset();
    // range.x ≤ range.y − 0.001; the lower end moves.
    void Validate();
    void Update(const ParticleArrays& particles, float* sizeX, float* sizeY, float* sizeZ) const;
    void UpdateSingle(const ParticleRecord& particle, bool perAxis, Vector3f& sizes) const;
    template <typename TTransfer>
    void Transfer(TTransfer& transfer);
    MinMaxCurve curve, y, z;
    Vector2f range;
    bool separateAxes;
};

class RotationBySpeedModule : public ParticleSystemModule
{
public:
    RotationBySpeedModule();
    void Reset();
    // range.y ≥ range.x + 0.001; the upper end moves.
    void Validate();
    void Update(ParticleArrays& particles, float randomizeRotationDirection, size_t first, size_t end) const;
    template <typename TTransfer>
    void Transfer(TTransfer& transfer);
    MinMaxCurve x, y, curve;
    bool separateAxes;
    Vector2f range;
};

class ColorBySpeedModule : public ParticleSystemModule
{
public:
    ColorBySpeedModule();
    void Reset();
    // range.x ≤ range.y − 0.001; the lower end moves.
    void Validate();
    void Update(const ParticleArrays& particles, uint32_t* colors) const;
    ColorRGBA32 UpdateSingle(const ParticleRecord& particle, uint32_t& color) const;
    template <typename TTransfer>
    void Transfer(TTransfer& transfer);
    MinMaxGradient gradient;
    Vector2f range;
};

class TrailModule : public ParticleSystemModule
{
public:
    TrailModule();
    void Reset();
    // Clamps ratio and the lifetime scalar to [0, 1], the distance and the
    // width scalar to ≥ 0.
    void Validate();
    // Post pass of a step: expires and adds points for the particles from
    // first on; the trail history must be set up.
    void Update(const ParticleSystemUpdateContext& context, ParticleArrays& particles, size_t first, float dt);
    // trailVertexCount for the present rings: 2n + 4 for a ring of n points.
    void CountVertices(const ParticleArrays& particles);
    // Empties every ring; the next point of each goes to ring index 0.
    static void ClearTrails(ParticleTrails& trails);
    template <typename TTransfer>
    void Transfer(TTransfer& transfer);

    // Rings grow by doubling while particles add points faster than they
    // expire; beyond this many stored points in all a full ring drops its
    // oldest point instead.
    static constexpr uint64_t kMaxStoredPoints = uint64_t(1) << 22;

    float ratio;
    MinMaxCurve lifetime;
    float minVertexDistance;
    int32_t textureMode;
    bool worldSpace, dieWithParticles, sizeAffectsWidth, sizeAffectsLifetime, inheritParticleColor;
    MinMaxGradient colorOverLifetime;
    MinMaxCurve widthOverTrail;
    MinMaxGradient colorOverTrail;
    // Run time only: set when a read changed worldSpace (the next update
    // empties the rings); the sum of the update steps since the reset, which
    // stamps new points; the vertices the present rings draw with.
    bool worldSpaceChanged;
    float trailTime;
    uint64_t trailVertexCount;
};

class ParticleSystem;

// One sub-emitter: the child system, what triggers it (0 birth, 1 collision,
// 2 death; above 2 counts as death) and what its particles inherit (1 colour,
// 2 size, 4 rotation).
struct SubEmitterData
{
    PPtr<ParticleSystem> emitter;
    int32_t type = 0;
    int32_t properties = 0;
};

class SubModule : public ParticleSystemModule
{
public:
    SubModule()
        : subEmitters(kMemDynamicArray)
    {
        Reset();
    }
    void Reset()
    {
        enabled = false;
        subEmitters.Clear();
    }
    // Version 2; the tolerant reader turns the six single references of
    // version 1 into entries.
    template <typename TTransfer>
    void Transfer(TTransfer& transfer);

    // The live child system of an entry (null for a null, unresolved or
    // foreign reference).
    static ParticleSystem* ResolveEmitter(const SubEmitterData& entry);
    // Entries, except that a lone entry whose emitter does not resolve counts 0.
    size_t CountSubEmitters() const;
    // The distinct children whose own game object is active, births first,
    // then collisions, then deaths; equal (emitter, type) pairs merge. The
    // arrays hold at least CountSubEmitters() entries; properties may be null.
    size_t GatherSubEmitters(ParticleSystem** systems, int32_t* properties, size_t& birthCount, size_t& collisionCount,
                             size_t& deathCount) const;
    // The birth pass over [first, end) of the context's birth sub-emitters.
    static void UpdateBirth(ParticleSystemUpdateContext& context, ParticleArrays& particles, size_t first, size_t end,
                            const float (&timeStep)[4]);

    dynamic_array<SubEmitterData> subEmitters;
};

class CustomDataModule : public ParticleSystemModule
{
public:
    CustomDataModule();
    void Reset();
    // Both component counts within 1..4.
    void Validate();
    // The per-particle pass: vector streams for [first, end), colour streams
    // for every particle; a stream without its arrays, or whose mode is not
    // 1 or 2, is left as it is.
    void Update(ParticleArrays& particles, size_t first, size_t end) const;
    template <typename TTransfer>
    void Transfer(TTransfer& transfer);
    int32_t mode0, mode1;
    int32_t vectorComponentCount0, vectorComponentCount1;
    MinMaxGradient color0, color1;
    MinMaxCurve vector0[4], vector1[4];
};

struct ParticleSystemModules
{
    static constexpr int kModuleCount = 22;

    // Every module's reset in the stored order (the trail after the
    // lights); the generators keep their state.
    void ResetAll();

    InitialModule initial;
    ShapeModule shape;
    EmissionModule emission;
    SizeModule size;
    RotationModule rotation;
    ColorModule color;
    UVModule uv;
    VelocityModule velocity;
    InheritVelocityModule inheritVelocity;
    ForceModule force;
    ExternalForcesModule externalForces;
    ClampVelocityModule clampVelocity;
    NoiseModule noise;
    SizeBySpeedModule sizeBySpeed;
    RotationBySpeedModule rotationBySpeed;
    ColorBySpeedModule colorBySpeed;
    CollisionModule collision;
    TrailModule trail;
    TriggerModule trigger;
    SubModule sub;
    LightsModule lights;
    CustomDataModule customData;

    // The modules in block order.
    ParticleSystemModule* Module(int index);
};

VELTO_STRUCT_SERIALIZE_TRAITS(UVModule, "UVModule")

template <typename TTransfer>
void TransferValue(TTransfer& transfer, UVModule& module)
{
    module.Transfer(transfer);
}

extern template void UVModule::Transfer(TypeTreeBuilder&);
extern template void UVModule::Transfer(DirectBinaryRead&);
extern template void UVModule::Transfer(SwappedBinaryRead&);
extern template void UVModule::Transfer(DirectBinaryWrite&);
extern template void UVModule::Transfer(TolerantBinaryRead&);
extern template void UVModule::Transfer(IDRemapTransfer&);

// The appearance modules' stored forms.
#define VELTO_APPEARANCE_MODULE_TRANSFERS(Type)                                                                        \
    VELTO_STRUCT_SERIALIZE_TRAITS(Type, #Type)                                                                         \
    template <typename TTransfer>                                                                                      \
    void TransferValue(TTransfer& transfer, Type& module)                                                              \
    {                                                                                                                  \
        module.Transfer(transfer);                                                                                     \
    }                                                                                                                  \
    extern template void Type::Transfer(TypeTreeBuilder&);                                                             \
    extern template void Type::Transfer(DirectBinaryRead&);                                                            \
    extern template void Type::Transfer(SwappedBinaryRead&);                                                           \
    extern template void Type::Transfer(DirectBinaryWrite&);                                                           \
    extern template void Type::Transfer(TolerantBinaryRead&);                                                          \
    extern template void Type::Transfer(IDRemapTransfer&);
VELTO_APPEARANCE_MODULE_TRANSFERS(ColorModule)
VELTO_APPEARANCE_MODULE_TRANSFERS(ColorBySpeedModule)
VELTO_APPEARANCE_MODULE_TRANSFERS(SizeModule)
VELTO_APPEARANCE_MODULE_TRANSFERS(SizeBySpeedModule)
VELTO_APPEARANCE_MODULE_TRANSFERS(RotationModule)
VELTO_APPEARANCE_MODULE_TRANSFERS(RotationBySpeedModule)
VELTO_APPEARANCE_MODULE_TRANSFERS(TrailModule)
VELTO_APPEARANCE_MODULE_TRANSFERS(CustomDataModule)
#undef VELTO_APPEARANCE_MODULE_TRANSFERS

VELTO_STRUCT_SERIALIZE_TRAITS(SubModule, "SubModule")

template <typename TTransfer>
void TransferValue(TTransfer& transfer, SubModule& module)
{
    module.Transfer(transfer);
}

extern template void SubModule::Transfer(TypeTreeBuilder&);
extern template void SubModule::Transfer(DirectBinaryRead&);
extern template void SubModule::Transfer(SwappedBinaryRead&);
extern template void SubModule::Transfer(DirectBinaryWrite&);
extern template void SubModule::Transfer(TolerantBinaryRead&);
extern template void SubModule::Transfer(IDRemapTransfer&);
