/*
 * Holds a scene's probe arrays and hands them to readers as raw pointers. Data enters through the
 * setters or a transfer read. CheckLoadedArrays then empties probe arrays that do not match in
 * length and recounts the real-time probes, which also drops the real-time array set before.
 * GetLightProbeArrays packs what is left into the record that draws and the cell search use.
 * Setters that replace an array draws may hold wait for the geometry jobs first. Probe sets are
 * looked up by hash through a separately built sorted map.
 */
#include "Runtime/lighting/LightProbes.h"

#include <algorithm>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/lighting/LightProbesTransfer.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"

VELTO_IMPLEMENT_OBJECT_CLASS(LightProbes, "LightProbes", "", LightProbes::kClassID, kClassFlagsNone)

namespace
{
class NullLightmapLightProbes final : public ILightmapLightProbesService
{
public:
    LightProbes* GetLightProbes() override { return nullptr; }
    SharedLightmapSettingsData* AcquireSharedLightmapData() override { return nullptr; }
    // The decode values of a light map of format 0 (none bound anyway).
    void GetLightmapDecodeValues(Vector4f& baked, Vector4f& realtime) override
    {
        baked = Vector4f(1, 1, 0, 0);
        realtime = Vector4f(1, 1, 0, 0);
    }
};
NullLightmapLightProbes s_NullLightmapLightProbes;
OwnerServiceSlot<ILightmapLightProbesService> s_LightmapLightProbesSlot("LightmapLightProbes",
                                                                        s_NullLightmapLightProbes);
} // namespace

OwnerServiceSlot<ILightmapLightProbesService>& LightmapLightProbesServiceSlot()
{
    return s_LightmapLightProbesSlot;
}

LightProbes* GetLightProbes()
{
    return LightmapLightProbesServiceSlot().Get().GetLightProbes();
}

LightProbes::LightProbes(MemoryLabel label, ObjectCreationMode /*mode*/)
    : NamedObject(label)
{
}

LightProbes::~LightProbes() = default;

bool LightProbes::SetProbeData(const dynamic_array<Vector3f>& positions,
                               const dynamic_array<SphericalHarmonicsL2>& coefficients,
                               const dynamic_array<ProbeTetrahedron>& tetrahedra,
                               const dynamic_array<Vector3f>& hullRays)
{
    m_Positions = positions;
    m_BakedCoefficients = coefficients;
    m_Tetrahedra = tetrahedra;
    m_HullRays = hullRays;
    CheckLoadedArrays();
    // The check empties mismatched arrays, so positions that went in but are gone mean failure: 4
    // positions with 3 coefficient sets end as 0 positions and return false.
    return !m_Positions.empty() || positions.empty();
}

void LightProbes::SetProbeSets(const dynamic_array<ProbeSetIndex>& probeSets)
{
    m_ProbeSets = probeSets;
    RefreshRealtimeProbeCount();
}

bool LightProbes::SetProbeOcclusion(const dynamic_array<ProbeOcclusion>& occlusion)
{
    if (!occlusion.empty() && occlusion.size() != m_Positions.size())
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "LightProbes::SetProbeOcclusion(): %d occlusion entries for %d probes; ignored",
                        int32_t(occlusion.size()), int32_t(m_Positions.size()));
        return false;
    }
    // GetLightProbeArrays gives out the raw pointer of this array, and the assignment below may
    // reallocate it, so jobs using the old storage have to finish first.
    WaitForGeometryJobsOnCurrentDevice();
    m_Occlusion = occlusion;
    GetEngineCallbacks().LightProbesChanged.Invoke();
    return true;
}

void LightProbes::SetRealtimeProbeData(const SphericalHarmonicsL2* data, int32_t count)
{
    // The length must equal the probe sets' total: with sets of 5 and 7, a count of 12 is taken
    // and 11 is not. Set the probe sets before this call, since changing them drops the array
    // again.
    const int32_t elements = data != nullptr ? count : 0;
    if (elements != m_RealtimeProbeCount)
        return;
    // Draws recorded for the render thread may still read the previous array.
    WaitForGeometryJobsOnCurrentDevice();
    m_RealtimeProbeData = data;
    GetEngineCallbacks().LightProbesChanged.Invoke();
}

LightProbeArrays LightProbes::GetLightProbeArrays() const
{
    LightProbeArrays arrays;
    // Leaving here also protects the index 0 access below. Past this point the coefficients have
    // as many entries as the positions, because CheckLoadedArrays clears both otherwise.
    if (m_Positions.empty())
        return arrays;
    arrays.positions = m_Positions.data();
    arrays.probeCount = uint32_t(m_Positions.size());
    arrays.tetrahedra = m_Tetrahedra.data();
    arrays.tetrahedronCount = uint32_t(m_Tetrahedra.size());
    arrays.bakedSH = m_BakedCoefficients[0].m_Coefficients;
    arrays.hullRays = m_HullRays.data();
    if (!m_Occlusion.empty() && m_Occlusion.size() == m_Positions.size())
    {
        arrays.occlusion = m_Occlusion.data();
        arrays.occlusionCount = uint32_t(m_Occlusion.size());
    }
    // The real-time array is indexed like the baked one only when it covers
    // every probe.
    if (m_RealtimeProbeData != nullptr && m_RealtimeProbeCount == int32_t(m_Positions.size()))
        arrays.realtimeSH = m_RealtimeProbeData[0].m_Coefficients;
    return arrays;
}

void LightProbes::CheckLoadedArrays()
{
    const size_t count = m_Positions.size();
    // Readers index coefficients and hull rays with a probe index, so both must be as long as the
    // positions. The tetrahedra have a length of their own and are not compared here.
    if (m_BakedCoefficients.size() != count || m_HullRays.size() != count)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "LightProbes: %d probe positions with %d coefficient sets and %d hull rays; the probes are "
                        "loaded empty",
                        int32_t(count), int32_t(m_BakedCoefficients.size()), int32_t(m_HullRays.size()));
        m_Positions.Clear();
        m_BakedCoefficients.Clear();
        m_Tetrahedra.Clear();
        m_HullRays.Clear();
    }
    RefreshRealtimeProbeCount();
}

void LightProbes::RefreshRealtimeProbeCount()
{
    int64_t total = 0;
    // A negative stored size counts as 0, so sizes 5, -2 and 7 give 12. Summing in 64 bits keeps
    // large sizes from overflowing before the result is limited to INT32_MAX.
    for (const ProbeSetIndex& set : m_ProbeSets)
        total += std::max(set.m_Size, 0);
    m_RealtimeProbeCount = int32_t(std::min<int64_t>(total, INT32_MAX));
    // The array was accepted against the previous count and may be too short for the new one. It
    // has to be set again after each recount.
    if (m_RealtimeProbeData != nullptr)
        m_RealtimeProbeData = nullptr;
}

template <typename TransferFunction>
void LightProbes::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferSetVersion(transfer, kVersion);
    // The occlusion and the real-time array are not among the transferred fields; they arrive
    // through their own setters.
    TransferField(transfer, "m_Positions", m_Positions);
    TransferField(transfer, "m_BakedCoefficients", m_BakedCoefficients);
    TransferField(transfer, "m_Tetrahedra", m_Tetrahedra);
    TransferField(transfer, "m_HullRays", m_HullRays);
    TransferField(transfer, "m_ProbeSets", m_ProbeSets);
    // Writing transfers leave the object as it is. On a read the check comes after m_ProbeSets,
    // because it also recounts the real-time probes from them.
    if constexpr (kTransferReadsValues<TransferFunction>)
        CheckLoadedArrays();
}

VELTO_IMPLEMENT_TRANSFERS(LightProbes)

int32_t FindProbeInTetrahedra(const LightProbes& probes, const Vector3f& p, int32_t& hint, float weights[4], float& t)
{
    return FindProbeInTetrahedra(probes.GetLightProbeArrays(), p, hint, weights, t);
}

void BuildProbeSetMap(const LightProbes& probes, ProbeSetMap& map)
{
    map.Clear();
    for (const ProbeSetIndex& set : probes.GetProbeSets())
        map.PushBack(ProbeSetMapEntry{set.m_Hash, set});
    // FindProbeSetOffset does a binary search with the same Hash128Less order, so an entry
    // appended later without sorting could be missed.
    std::sort(map.begin(), map.end(),
              [](const ProbeSetMapEntry& a, const ProbeSetMapEntry& b) { return Hash128Less(a.key, b.key); });
}

int32_t FindProbeSetOffset(const ProbeSetMap& map, const Hash128& hash)
{
    const ProbeSetMapEntry* found =
        std::lower_bound(map.begin(), map.end(), hash,
                         [](const ProbeSetMapEntry& entry, const Hash128& key) { return Hash128Less(entry.key, key); });
    // lower_bound stops at the first key not less than the hash, which may be a larger one, so
    // equality is tested separately.
    if (found == map.end() || found->key != hash)
        return -1;
    return found->index.m_Offset;
}

const char* const* SphericalHarmonicsFieldNames()
{
    // TransferValue indexes this table with 0 to 26. The names are the keys of stored fields, so
    // changing the text, even the blank, stops older data from matching.
    static const char* const kNames[27] = {"sh[ 0]", "sh[ 1]", "sh[ 2]", "sh[ 3]", "sh[ 4]", "sh[ 5]", "sh[ 6]",
                                           "sh[ 7]", "sh[ 8]", "sh[ 9]", "sh[10]", "sh[11]", "sh[12]", "sh[13]",
                                           "sh[14]", "sh[15]", "sh[16]", "sh[17]", "sh[18]", "sh[19]", "sh[20]",
                                           "sh[21]", "sh[22]", "sh[23]", "sh[24]", "sh[25]", "sh[26]"};
    return kNames;
}
