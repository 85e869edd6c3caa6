#pragma once
// The shape module: where a new particle starts and in which direction it
// leaves the emitter. Settings with their stored form (version 4, with the
// upgrades of the float radius and arc and of the old random-direction
// switch), the placement on the fourteen primitive shapes with the four modes
// of the arc and radius parameters, the per-step advance of the loop positions
// and the shape's part of the procedural bounds.
//
// The module belongs to one particle system and is called from that system's
// update job (or the main thread for Simulate and Emit), never from two
// threads at once; it takes no locks. Placement allocates nothing.
#include <cstdint>

#include "Runtime/math/Random.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/particles/MinMaxCurve.h"
#include "Runtime/particles/ParticleModuleUtilities.h"
#include "Runtime/particles/ParticleSystemModule.h"

class Mesh;
class MeshRenderer;
class SkinnedMeshRenderer;
class ParticleArrays;
struct ParticleSystemMainSettings;
struct ParticleSystemRuntimeState;

enum ShapeType : int32_t
{
    kShapeSphere = 0,
    kShapeSphereSurface = 1,
    kShapeHemisphere = 2,
    kShapeHemisphereSurface = 3,
    kShapeConeBase = 4,
    kShapeBox = 5,
    kShapeMesh = 6,
    kShapeConeBaseRim = 7,
    kShapeConeVolume = 8,
    kShapeConeSurface = 9,
    kShapeCircle = 10,
    kShapeCircleRim = 11,
    kShapeEdge = 12,
    kShapeMeshRenderer = 13,
    kShapeSkinnedMeshRenderer = 14,
    kShapeBoxSurface = 15,
    kShapeBoxEdges = 16,
};

// How positions along an arc or an edge are chosen; every value above 2 (and
// every negative one) spreads the particles of one emission evenly.
enum MultiMode : int32_t
{
    kMultiModeRandom = 0,
    kMultiModeLoop = 1,
    kMultiModePingPong = 2,
    kMultiModeBurstSpread = 3,
};

// A value with its distribution over the emission: mode, spread and the speed
// of its loop position.
struct MultiModeParameter
{
    float value = 0.0f;
    int32_t mode = 0;
    float spread = 0.0f;
    MinMaxCurve speed;

    void Reset(float initialValue);
};

// The part of the current step that new particle k of one emission call has
// already lived: clamp(ageFractionStep × (ageFractionOffset + k), 0, 1).
struct EmissionTiming
{
    float ageFractionStep = 0.0f;
    float ageFractionOffset = 0.0f;
};

class ShapeModule : public ParticleSystemModule
{
public:
    ShapeModule();
    // Every setting to its default except the three source references; the
    // loop positions to 0; the random stream keeps its state.
    void Reset();
    // Clamps the settings into their ranges; runs after every transfer.
    void Validate();
    // The random stream from the system's seed (lane i from seed + 367·i)
    // and the loop positions back to 0: the same seed replays the same
    // placements.
    void ResetSeed(const ParticleSystemMainSettings& settings);
    template <typename TTransfer>
    void Transfer(TTransfer& transfer);

    // Places the new particles [first, particles.count()): moves each by a
    // point on the shape and turns its velocity into the shape's direction,
    // four particles at a time. basis maps shape space into simulation space;
    // the shape scale is the run-time state's. Bit 0 of axisFlag allows the
    // axis of rotation to be written; emittedCount is the call's count, which
    // the burst-spread mode divides the range by. Mesh types and types above
    // 16 leave the particles as they are.
    void PlaceParticles(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                        ParticleArrays& particles, const EmissionTiming& timing, const SpaceConversion& basis,
                        size_t first, uint32_t axisFlag, size_t emittedCount);
    // Moves the loop positions on by dt at the system's normalised time; once
    // per regular step while the module is enabled.
    void AdvanceLoopPositions(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                              float dt);
    // Replaces the bounds (minimum x, y, z; maximum x, y, z) by the shape's
    // start region scaled by scale and widened by the travel (shortest,
    // longest) along the directions particles can leave in. The travel comes
    // back as absolute values when the random direction can point anywhere.
    void ExtendBounds(float (&bounds)[6], const float (&scale)[3], float (&travel)[2]) const;

    int32_t type;
    MultiModeParameter radius;
    float angle, length, boxX, boxY, boxZ;
    MultiModeParameter arc;
    int32_t placementMode;
    PPtr<Mesh> m_Mesh;
    PPtr<MeshRenderer> m_MeshRenderer;
    PPtr<SkinnedMeshRenderer> m_SkinnedMeshRenderer;
    int32_t m_MeshMaterialIndex;
    float m_MeshNormalOffset, m_MeshScale;
    float randomDirectionAmount, sphericalDirectionAmount;
    bool alignToDirection, m_UseMeshMaterialIndex, m_UseMeshColors;
    RandomLanes m_Random;
    // Loop positions of radius (distance) and arc (turns), now and one
    // regular step ago; they grow without limit and are wrapped by the modes.
    float m_RadiusLoopPosition, m_PrevRadiusLoopPosition;
    float m_ArcLoopPosition, m_PrevArcLoopPosition;
};

// Polynomial forms the placement uses instead of library calls; exposed for
// their tests. The trigonometric ones take the angle in radians.
float ShapeSin(float radians);
float ShapeCos(float radians);
float ShapeCubeRoot(float v);
float ShapeAtan2(float y, float x);

VELTO_STRUCT_SERIALIZE_TRAITS(MultiModeParameter, "MultiModeParameter")
VELTO_STRUCT_SERIALIZE_TRAITS(ShapeModule, "ShapeModule")

template <typename TTransfer>
void TransferValue(TTransfer& transfer, MultiModeParameter& parameter)
{
    if constexpr (!std::is_same_v<TTransfer, IDRemapTransfer>)
    {
        TransferField(transfer, "value", parameter.value);
        TransferField(transfer, "mode", parameter.mode);
        TransferField(transfer, "spread", parameter.spread);
    }
    TransferField(transfer, "speed", parameter.speed);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, ShapeModule& module)
{
    module.Transfer(transfer);
}

extern template void ShapeModule::Transfer(TypeTreeBuilder&);
extern template void ShapeModule::Transfer(DirectBinaryRead&);
extern template void ShapeModule::Transfer(SwappedBinaryRead&);
extern template void ShapeModule::Transfer(DirectBinaryWrite&);
extern template void ShapeModule::Transfer(TolerantBinaryRead&);
extern template void ShapeModule::Transfer(IDRemapTransfer&);
