#pragma once
// The shape module: where a new particle starts and in which direction it
// leaves the emitter. Settings with their stored form (version 4, with the
// upgrades of the float radius and arc and of the old random-direction
// switch), the placement on the fourteen primitive shapes with the four modes
// of the arc and radius parameters, the per-step advance of the loop positions
// and the shape's part of the procedural bounds; emission from a mesh or the
// mesh of a mesh renderer (vertices, edges or area-weighted triangles, with
// vertex or material colours).
//
// The module belongs to one particle system and is called from that system's
// update job (or the main thread for Simulate and Emit), never from two
// threads at once; it takes no locks. Placement allocates nothing. Resolving
// a mesh source, its triangle table and the mesh user link are main-thread
// work (start-up, the prepare pass, the mesh's messages); the update job only
// reads the table and the mesh data held for the pass.
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/graphics/mesh/IntrusiveUserList.h"
#include "Runtime/math/AABB.h"
#include "Runtime/math/Color.h"

#include "Runtime/math/Random.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/particles/MinMaxCurve.h"
#include "Runtime/particles/ParticleModuleUtilities.h"
#include "Runtime/particles/ParticleSystemModule.h"

class Matrix4x4f;
class Mesh;
class MeshRenderer;
class SkinnedMeshRenderer;
class SkinningSnapshot;
class Transform;
class SharedMeshData;
class ParticleArrays;
class ParticleSystemMainSettings;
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

// Where particles of a mesh shape start (placementMode): at a vertex, on an
// edge or inside a triangle.
enum MeshPlacementMode : int32_t
{
    kMeshPlacementVertex = 0,
    kMeshPlacementEdge = 1,
    kMeshPlacementTriangle = 2,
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

// One triangle of a mesh source: its area and corners, and which of the
// selected submeshes it belongs to.
struct TriangleAreaEntry
{
    float area;
    uint16_t index0, index1, index2;
    uint16_t subMeshOrdinal;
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
    // Drops a mesh reference still held and leaves the mesh's user list, so
    // a module destroyed without its system's clean-up leaves nothing behind.
    ~ShapeModule() override;
    ShapeModule(const ShapeModule&) = delete;
    ShapeModule& operator=(const ShapeModule&) = delete;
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

    // When the system becomes active: binds the module to its system (the
    // object the mesh's messages reach), resolves the mesh source and
    // reseeds. Main thread.
    void Awake(Object& owner, const ParticleSystemMainSettings& settings);
    // The mesh of the source of the current type, its bounds, the user link,
    // the clamped material index and the triangle table. Main thread.
    void ResolveMeshSource();
    // The area table of the selected submeshes, largest first. A selected
    // submesh that is not a triangle list or strip, or whose indices leave
    // the index or vertex buffer, makes the mesh unusable. Main thread.
    void BuildTriangleTable();
    // Before an emission pass of a mesh type: resolves again when the source
    // changed and holds the mesh data for the pass; a skinned-mesh source also
    // holds the renderer's pose, its bones taken relative to worldToLocal (the
    // emitter's). Main thread.
    void AcquireMeshData(const Matrix4x4f& worldToLocal);
    // After the pass. Any thread that runs the pass.
    void ReleaseMeshData();
    // The mesh is being destroyed: forget it; the next pass resolves again.
    void OnMeshDeleted() { m_CachedMesh = nullptr; }
    // The transform the emitter follows instead of the particle system's own
    // while the module is enabled: a mesh renderer source's, a skinned mesh
    // renderer source's root bone (its own transform without one); null for
    // every other source. Main thread.
    Transform* GetEmitterSourceTransform() const;
    // Leaves the cached mesh's user list.
    void DetachFromMesh() { m_MeshUserNode.Unlink(); }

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
    float m_TotalTriangleArea = 0.0f;
    Mesh* m_CachedMesh = nullptr;
    AABB m_CachedMeshBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    SharedMeshData* m_MeshData = nullptr;
    // The skinned-mesh source's pose, held with m_MeshData for one pass.
    SkinningSnapshot* m_SkinningSnapshot = nullptr;
    dynamic_array<TriangleAreaEntry> m_TriangleTable{kMemParticles};
    dynamic_array<ColorRGBA32> m_SubMeshColors{kMemParticles};
    IntrusiveUserListNode m_MeshUserNode;
    // The vertex count the triangle table was checked against; held mesh data
    // with fewer vertices is not read through the table.
    uint32_t m_TableVertexCount = 0;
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
