#include "Runtime/camera/LightProbeSampling.h"

#include <cmath>
#include <cstring>

namespace
{
bool SnapshotHasOcclusion(const LightProbeSnapshot& s)
{
    return s.probes.occlusion != nullptr && s.probes.occlusionCount != 0;
}

// The cell's probes (three for an outer cell); false for a cell index or a
// probe index outside the arrays.
bool ProbeCellProbes(const LightProbeSnapshot& s, const ProbeCellRecord& record, int32_t (&probes)[4], int32_t& count)
{
    if (record.tetrahedron < 0 || s.probes.tetrahedra == nullptr ||
        static_cast<uint32_t>(record.tetrahedron) >= s.probes.tetrahedronCount)
        return false;
    const ProbeTetrahedron& cell = s.probes.tetrahedra[record.tetrahedron];
    count = cell.indices[3] < 0 ? 3 : 4;
    for (int32_t i = 0; i < count; ++i)
        probes[i] = cell.indices[i];
    return true;
}

const ProbeOcclusion* OcclusionOf(const LightProbeSnapshot& s, int32_t probe)
{
    if (probe < 0 || static_cast<uint32_t>(probe) >= s.probes.occlusionCount)
        return nullptr;
    return &s.probes.occlusion[probe];
}

float LightOcclusionOf(const ProbeOcclusion* entry, int32_t light)
{
    if (entry == nullptr)
        return 1.0f;
    for (int32_t slot = 0; slot < 4; ++slot)
        if (entry->lightIndices[slot] == light)
            return entry->occlusion[slot];
    return 1.0f;
}

bool Barycentric(const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& d,
                 float (&w)[4])
{
    const Vector3f ab = b - a, ac = c - a, ad = d - a, ap = p - a;
    const auto det3 = [](const Vector3f& x, const Vector3f& y, const Vector3f& z)
    { return x.x * (y.y * z.z - y.z * z.y) - x.y * (y.x * z.z - y.z * z.x) + x.z * (y.x * z.y - y.y * z.x); };
    const float det = det3(ab, ac, ad);
    if (std::fabs(det) < 1e-12f)
        return false;
    w[1] = det3(ap, ac, ad) / det;
    w[2] = det3(ab, ap, ad) / det;
    w[3] = det3(ab, ac, ap) / det;
    w[0] = 1.0f - w[1] - w[2] - w[3];
    const float eps = -1e-5f;
    return w[0] >= eps && w[1] >= eps && w[2] >= eps && w[3] >= eps;
}
} // namespace

void CaptureLightProbeSnapshot(LightProbeSnapshot& snapshot, const LightProbeArrays* probes, const float* ambientSH,
                               float realtimeWeight)
{
    if (ambientSH != nullptr)
        std::memcpy(snapshot.ambientSH, ambientSH, sizeof(snapshot.ambientSH));
    else
        std::memset(snapshot.ambientSH, 0, sizeof(snapshot.ambientSH));
    snapshot.realtimeWeight = realtimeWeight;
    snapshot.probes = LightProbeArrays();
    snapshot.flags = 0;
    if (probes != nullptr && probes->probeCount != 0)
    {
        snapshot.probes = *probes;
        snapshot.flags = 1;
        if (probes->occlusion != nullptr && probes->occlusionCount != 0)
            snapshot.flags |= 2;
    }
}

void GetProbeSH(const LightProbeSnapshot& snapshot, int32_t probe, float out[kProbeSHFloats])
{
    std::memset(out, 0, sizeof(float) * kProbeSHFloats);
    const LightProbeArrays& p = snapshot.probes;
    if (probe < 0 || static_cast<uint32_t>(probe) >= p.probeCount)
        return;
    const size_t base = static_cast<size_t>(probe) * kProbeSHFloats;
    for (int32_t i = 0; i < kProbeSHFloats; ++i)
    {
        float value = p.bakedSH != nullptr ? p.bakedSH[base + i] : 0.0f;
        if (p.realtimeSH != nullptr)
            value += p.realtimeSH[base + i] * snapshot.realtimeWeight;
        out[i] = value;
    }
}

void InterpolateProbeSH(const LightProbeSnapshot& snapshot, const ProbeCellRecord& record, float out[kProbeSHFloats])
{
    std::memset(out, 0, sizeof(float) * kProbeSHFloats);
    int32_t probes[4];
    int32_t count = 0;
    if (!ProbeCellProbes(snapshot, record, probes, count))
        return;
    float sh[kProbeSHFloats];
    for (int32_t i = 0; i < count; ++i)
    {
        GetProbeSH(snapshot, probes[i], sh);
        for (int32_t c = 0; c < kProbeSHFloats; ++c)
            out[c] += record.weights[i] * sh[c];
    }
}

void GetProbeOcclusion(const LightProbeSnapshot& snapshot, int32_t probe, float out[4])
{
    out[0] = out[1] = out[2] = out[3] = 1.0f;
    if (!SnapshotHasOcclusion(snapshot))
        return;
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    const ProbeOcclusion* entry = OcclusionOf(snapshot, probe);
    if (entry == nullptr)
        return;
    for (int32_t slot = 0; slot < 4; ++slot)
    {
        // Channels come from stored data: only 0 to 3 name a component.
        const int32_t c = entry->channels[slot];
        if (c >= 0 && c < 4)
            out[c] += entry->occlusion[slot];
    }
}

void InterpolateProbeOcclusion(const LightProbeSnapshot& snapshot, const ProbeCellRecord& record, float out[4])
{
    out[0] = out[1] = out[2] = out[3] = 1.0f;
    int32_t probes[4];
    int32_t count = 0;
    if (!SnapshotHasOcclusion(snapshot) || !ProbeCellProbes(snapshot, record, probes, count))
        return;
    float sums[4] = {0, 0, 0, 0};
    bool marked[4] = {false, false, false, false};
    for (int32_t i = 0; i < count; ++i)
    {
        const ProbeOcclusion* entry = OcclusionOf(snapshot, probes[i]);
        if (entry == nullptr)
            continue;
        for (int32_t slot = 0; slot < 4; ++slot)
        {
            const int32_t c = entry->channels[slot];
            if (c < 0 || c > 3)
                continue;
            sums[c] += record.weights[i] * entry->occlusion[slot];
            marked[c] = true;
        }
    }
    for (int32_t c = 0; c < 4; ++c)
        out[c] = marked[c] ? sums[c] : 1.0f;
}

float GetProbeLightOcclusion(const LightProbeSnapshot& snapshot, const ProbeCellRecord& record, int32_t light)
{
    int32_t probes[4];
    int32_t count = 0;
    if (light < 0 || !SnapshotHasOcclusion(snapshot) || !ProbeCellProbes(snapshot, record, probes, count))
        return 1.0f;
    float sum = 0.0f;
    for (int32_t i = 0; i < count; ++i)
        sum += record.weights[i] * LightOcclusionOf(OcclusionOf(snapshot, probes[i]), light);
    return sum;
}

float GetSingleProbeLightOcclusion(const LightProbeSnapshot& snapshot, int32_t probe, int32_t light)
{
    if (light < 0 || !SnapshotHasOcclusion(snapshot))
        return 1.0f;
    return LightOcclusionOf(OcclusionOf(snapshot, probe), light);
}

int32_t FindProbeCell(const LightProbeArrays* probes, const Vector3f& position, int32_t hint, ProbeCellRecord& record)
{
    record = ProbeCellRecord();
    if (probes == nullptr || probes->probeCount == 0 || probes->tetrahedra == nullptr ||
        probes->tetrahedronCount == 0 || probes->positions == nullptr)
        return 0;
    const auto tryCell = [&](uint32_t cellIndex)
    {
        const ProbeTetrahedron& cell = probes->tetrahedra[cellIndex];
        for (int32_t i = 0; i < 4; ++i)
            if (cell.indices[i] < 0 || static_cast<uint32_t>(cell.indices[i]) >= probes->probeCount)
                return false;
        float w[4];
        if (!Barycentric(position, probes->positions[cell.indices[0]], probes->positions[cell.indices[1]],
                         probes->positions[cell.indices[2]], probes->positions[cell.indices[3]], w))
            return false;
        for (int32_t i = 0; i < 4; ++i)
            record.weights[i] = w[i];
        record.tetrahedron = static_cast<int32_t>(cellIndex);
        return true;
    };
    if (hint >= 0 && static_cast<uint32_t>(hint) < probes->tetrahedronCount && tryCell(static_cast<uint32_t>(hint)))
        return 1;
    for (uint32_t i = 0; i < probes->tetrahedronCount; ++i)
        if (tryCell(i))
            return 1;
    record = ProbeCellRecord();
    return 0;
}

void MakeProbeCellRecord(int32_t index, ProbeCellRecord& record)
{
    record = ProbeCellRecord();
    record.tetrahedron = index;
}
