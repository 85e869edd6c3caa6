#pragma once
// LightProbes: the scene's light-probe asset, which the active scene's
// light-map settings reference. It holds the probe positions with their baked
// spherical harmonics, the tetrahedral mesh over them (outer cells included)
// with the hull rays the outer cells extrude along, the real-time probe sets
// and the real-time GI's output array.
//
// Renderers find their cell with FindProbeInTetrahedra; the cameras' draws read
// the arrays through GetLightProbeArrays. The object is stored scene data: a
// read whose arrays do not fit together (coefficients or rays not one per
// probe) is logged and loads empty, and the walk checks every stored index.
//
// Main thread, except that draws read the arrays of the snapshot they took.
#include <cstdint>

#include "Runtime/camera/LightProbeSampling.h"
#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Hashing/Hash128.h"
#include "Runtime/core/Utilities/OwnerService.h"
#include "Runtime/math/SphericalHarmonicsL2.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/math/Vector4.h"
#include "Runtime/objects/NamedObject.h"

class SharedLightmapSettingsData;

struct ProbeSetIndex
{
    Hash128 m_Hash;
    int32_t m_Offset = 0;
    int32_t m_Size = 0;
};

struct ProbeSetMapEntry
{
    Hash128 key;
    ProbeSetIndex index;
};
// Sorted by key: the first 64-bit word, then the second, both unsigned.
using ProbeSetMap = dynamic_array<ProbeSetMapEntry>;

class LightProbes : public NamedObject
{
    VELTO_DECLARE_OBJECT_CLASS(LightProbes, NamedObject)
    VELTO_DECLARE_TRANSFERS()

public:
    // No stored data of another engine carries this class; the ID is ours.
    static constexpr int32_t kClassID = 1120;
    static constexpr int16_t kVersion = 1;

    LightProbes(MemoryLabel label, ObjectCreationMode mode);
    ~LightProbes() override;

    // Fills the arrays as a loaded asset would hold them; false (logged, the
    // probes left empty) when coefficients or rays are not one per position.
    bool SetProbeData(const dynamic_array<Vector3f>& positions, const dynamic_array<SphericalHarmonicsL2>& coefficients,
                      const dynamic_array<ProbeTetrahedron>& tetrahedra, const dynamic_array<Vector3f>& hullRays);
    void SetProbeSets(const dynamic_array<ProbeSetIndex>& probeSets);
    // The baked occlusion of up to four lights per probe, as the light baking
    // hands it over: one entry per probe, or none; any other count is logged
    // and changes nothing. Draws see it only while it matches the probes.
    bool SetProbeOcclusion(const dynamic_array<ProbeOcclusion>& occlusion);

    int32_t GetProbePositionCount() const { return int32_t(m_Positions.size()); }
    int32_t GetTetrahedronCount() const { return int32_t(m_Tetrahedra.size()); }
    const dynamic_array<ProbeSetIndex>& GetProbeSets() const { return m_ProbeSets; }
    // The sum of the probe sets' sizes: the entries a real-time array holds.
    int32_t GetRealtimeProbeCount() const { return m_RealtimeProbeCount; }
    const SphericalHarmonicsL2* GetRealtimeProbeData() const { return m_RealtimeProbeData; }
    // Takes the real-time GI's output when it has one entry per real-time
    // probe (null counts as none); otherwise nothing changes. The caller owns
    // the array and keeps it alive while it is set.
    void SetRealtimeProbeData(const SphericalHarmonicsL2* data, int32_t count);

    // The arrays as the cameras' draws read them.
    LightProbeArrays GetLightProbeArrays() const;

private:
    void CheckLoadedArrays();
    void RefreshRealtimeProbeCount();

    dynamic_array<Vector3f> m_Positions;
    dynamic_array<SphericalHarmonicsL2> m_BakedCoefficients;
    dynamic_array<ProbeTetrahedron> m_Tetrahedra;
    dynamic_array<Vector3f> m_HullRays;
    dynamic_array<ProbeSetIndex> m_ProbeSets;
    dynamic_array<ProbeOcclusion> m_Occlusion;
    int32_t m_RealtimeProbeCount = 0;
    const SphericalHarmonicsL2* m_RealtimeProbeData = nullptr;
};

// The walk of FindProbeInTetrahedra over the asset's mesh; -1 without cells.
int32_t FindProbeInTetrahedra(const LightProbes& probes, const Vector3f& p, int32_t& hint, float weights[4], float& t);
void BuildProbeSetMap(const LightProbes& probes, ProbeSetMap& map);
// The offset of the probe set with that hash, or -1.
int32_t FindProbeSetOffset(const ProbeSetMap& map, const Hash128& hash);

// The light probes of the active scene's light-map settings, which the GI
// module owns: "LightmapLightProbes". Main thread. The null object answers
// null (no light-map settings, no probes).
class ILightmapLightProbesService
{
public:
    virtual LightProbes* GetLightProbes() = 0;
    // A reference to the active scene's published light-map record, which
    // the caller gives back with Unref(kMemDefault); null without settings.
    virtual SharedLightmapSettingsData* AcquireSharedLightmapData() = 0;
    // The baked and real-time light maps' decode values.
    virtual void GetLightmapDecodeValues(Vector4f& baked, Vector4f& realtime) = 0;

protected:
    ~ILightmapLightProbesService() = default;
};
OwnerServiceSlot<ILightmapLightProbesService>& LightmapLightProbesServiceSlot();

// The active scene's light probes, or null.
LightProbes* GetLightProbes();
