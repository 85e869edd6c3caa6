/*
 * Finds where a point lies among the light probes and blends baked data there. The search walks
 * the tetrahedral cells to a cell and its weights; the lookups then mix that cell's probes by
 * those weights into SH, shadow-mask channels or one light's occlusion. CaptureLightProbeSnapshot
 * has to run before the lookups, which read their data from the snapshot, while the search takes
 * the probe arrays directly. A ProbeCellRecord carries the result from search to lookup, so both
 * must use the same arrays. Absent data gives default values or an empty record, not an error.
 */
#include "Runtime/camera/LightProbeSampling.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Tests the arrays, not the flags. The occlusion lookups call this before OcclusionOf, which
// checks the index but not the pointer.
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
    // Probe indices are passed on as stored: GetProbeSH and OcclusionOf each check the range on
    // use. For an outer cell probes[3] stays unset, so callers loop to count, not to 4.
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

// The first slot naming the light wins. A probe without an entry, or one that doesn't list the
// light, counts as 1, which is unoccluded.
float LightOcclusionOf(const ProbeOcclusion* entry, int32_t light)
{
    if (entry == nullptr)
        return 1.0f;
    for (int32_t slot = 0; slot < 4; ++slot)
        if (entry->lightIndices[slot] == light)
            return entry->occlusion[slot];
    return 1.0f;
}

} // namespace

// Copies the ambient floats, but of the probes only pointers and counts, so the arrays must
// outlive each use of the snapshot.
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
    // Without probes the snapshot keeps empty arrays, and the lookups take their defaults. With
    // probes and occlusion data flags ends as 1 | 2 = 3.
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
        // Realtime SH is added on top of the baked SH, scaled by the snapshot's weight: baked 0.5
        // and realtime 0.2 at weight 0.5 give 0.6. Either array may be null and then adds nothing.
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
        // An index outside the probes yields zero SH, so that probe's share is lost; the other
        // weights are not rescaled.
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
    // With occlusion data present the base changes from 1 to 0, because the slots are summed into
    // their channels. A channel no slot names stays 0 here, whereas InterpolateProbeOcclusion
    // gives 1 for it.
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
    // Tells a channel whose sum is really 0 from one that no probe names, which must come out as
    // 1.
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
            // With weights 0.75 and 0.25 and occlusion 0.4 and 0.8 on channel 2, the sum is 0.3 +
            // 0.2 = 0.5. A probe that doesn't name the channel adds nothing to it.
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
    // A negative light must be turned away first: -1 marks an empty slot, so it would match one in
    // LightOcclusionOf.
    if (light < 0 || !SnapshotHasOcclusion(snapshot) || !ProbeCellProbes(snapshot, record, probes, count))
        return 1.0f;
    float sum = 0.0f;
    // Probes that don't list the light still add their weight times 1. With weights 0.5, 0.3 and
    // 0.2, and only the first probe listing the light at 0.2, the result is 0.1 + 0.3 + 0.2 = 0.6.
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

namespace
{
// A probe's position or ray, or the previous value for an index the arrays do
// not hold (stored cells are outside input).
void ProbeWalkRead(const Vector3f* values, uint32_t count, int32_t index, Vector3f& inOut)
{
    if (values != nullptr && index >= 0 && static_cast<uint32_t>(index) < count)
        inOut = values[index];
}

// Solves t^3 + k2 t^2 + k1 t + k0 = 0. With several real roots it answers the smallest that is not
// negative, or the largest if all are negative; a single real root is returned whatever its sign.
double ProbeSmallestCubicRoot(double k2, double k1, double k0)
{
    // Substituting t = x - b removes the square term and leaves x^3 + 3c x + 2e = 0. The sign of
    // c^3 + e^2 then separates one real root from three.
    const double b = k2 / 3.0;
    const double c = k1 / 3.0 - b * b;
    const double d = c * c * c;
    const double e = b * b * b - b * k1 / 2.0 + k0 / 2.0;
    if (d + e * e > 0.0)
    {
        const double f = std::cbrt(std::sqrt(d + e * e) - e);
        return f == 0.0 ? -b : f - b - c / f;
    }
    const double rootMinusD = std::sqrt(-d);
    // Here c and e are both 0, a triple root at -b. Returning now also avoids dividing by g below.
    if (rootMinusD == 0.0)
        return -b;
    const double g = std::cbrt(rootMinusD);
    // Rounding can push the ratio just past 1 or -1, where acos would give NaN.
    const double phi = std::acos(std::clamp(-e / rootMinusD, -1.0, 1.0));
    const double kPi = 3.14159265358979323846;
    double smallestNonNegative = 0.0;
    bool found = false;
    double largest = 0.0;
    for (int k = 0; k < 3; ++k)
    {
        // The trigonometric form of the three roots; c is -g^2 here, so the factor is 2g. For k2 =
        // -6, k1 = 11, k0 = -6 the loop gives 3, 1, 2 and the function answers 1.
        const double root = (g - c / g) * std::cos((phi + 2.0 * kPi * k) / 3.0) - b;
        if (k == 0 || root > largest)
            largest = root;
        if (root >= 0.0 && (!found || root < smallestNonNegative))
        {
            smallestNonNegative = root;
            found = true;
        }
    }
    return found ? smallestNonNegative : largest;
}

void ComputeOuterCellWeights(const LightProbeArrays& probes, const ProbeTetrahedron& cell, const Vector3f& p,
                             Vector3f (&corners)[3], float weights[4], float& t)
{
    for (int i = 0; i < 3; ++i)
        ProbeWalkRead(probes.positions, probes.probeCount, cell.indices[i], corners[i]);
    const Vector3f& a = corners[0];
    const Vector3f& b = corners[1];
    const Vector3f& c = corners[2];
    // The sign tells on which side of the hull face p lies. A negative value means the inner side,
    // and the weights (0, 0, 0, -1) then make the walk leave through neighbours[3].
    const float s = (p.x - a.x) * ((b.z - a.z) * (c.y - a.y) - (b.y - a.y) * (c.z - a.z)) +
                    (p.y - a.y) * ((b.x - a.x) * (c.z - a.z) - (b.z - a.z) * (c.x - a.x)) +
                    ((b.y - a.y) * (c.x - a.x) - (b.x - a.x) * (c.y - a.y)) * (p.z - a.z);
    if (s < 0.0f)
    {
        weights[0] = weights[1] = weights[2] = 0.0f;
        weights[3] = -1.0f;
        t = s;
        return;
    }
    const float* f = cell.coefficients;
    const float k2 = f[0] * p.x + f[3] * p.y + f[6] * p.z + f[9];
    const float k1 = f[1] * p.x + f[4] * p.y + f[7] * p.z + f[10];
    const float k0 = f[2] * p.x + f[5] * p.y + f[8] * p.z + f[11];
    // t is how far the face must slide along its probes' rays for its plane to contain p. The
    // quadratic case takes the root with the positive square root: k2 = 1, k1 = 1, k0 = -6 gives
    // (5 - 1) * 0.5 = 2. A k2 near 0 is solved as linear to avoid dividing by it.
    if (cell.indices[3] == -1)
        t = static_cast<float>(ProbeSmallestCubicRoot(k2, k1, k0));
    else if (std::fabs(k2) < 0.00001f)
        t = std::fabs(k1) > 0.00001f ? -k0 / k1 : 0.0f;
    else
    {
        const float discriminant = k1 * k1 - 4.0f * k2 * k0;
        t = discriminant < 0.0f ? 0.0f : (std::sqrt(discriminant) - k1) * 0.5f / k2;
    }
    Vector3f rays[3];
    for (int i = 0; i < 3; ++i)
        ProbeWalkRead(probes.hullRays, probes.probeCount, cell.indices[i], rays[i]);
    // The weights are those of p in the face moved out by t. The fourth is set to 0, so it never
    // blocks the walk's acceptance test.
    const Vector3f uvw = TriangleBarycentric(a + rays[0] * t, b + rays[1] * t, c + rays[2] * t, p);
    weights[0] = uvw.x;
    weights[1] = uvw.y;
    weights[2] = uvw.z;
    weights[3] = 0.0f;
}
} // namespace

Vector3f TriangleBarycentric(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& p)
{
    const Vector3f n = Cross(b - a, c - a);
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    // The two axes kept: drop the one of the largest normal component (x
    // before y before z on ties).
    int u = 1, v = 2;
    // The signed area belongs to the same two axes as u and v, hence -n.y for x and z. Matching
    // signs make the weights independent of the triangle's winding.
    float area = n.x;
    if (ax >= ay && ax >= az)
    {
        u = 1;
        v = 2;
        area = n.x;
    }
    else if (ay >= az)
    {
        u = 0;
        v = 2;
        area = -n.y;
    }
    else
    {
        u = 0;
        v = 1;
        area = n.z;
    }
    const auto at = [](const Vector3f& q, int axis) { return axis == 0 ? q.x : (axis == 1 ? q.y : q.z); };
    const auto area2 = [&](const Vector3f& q, const Vector3f& r, const Vector3f& s)
    { return (at(r, u) - at(q, u)) * (at(s, v) - at(q, v)) - (at(r, v) - at(q, v)) * (at(s, u) - at(q, u)); };
    // Each weight is the area opposite its corner over the whole. For (0,0,0), (1,0,0), (0,1,0)
    // and p = (0.25, 0.25, 0) this gives 0.5, 0.25 and 0.25.
    const float wu = area2(p, b, c) / area;
    const float wv = area2(p, c, a) / area;
    return Vector3f(wu, wv, 1.0f - wu - wv);
}

int32_t FindProbeInTetrahedra(const LightProbeArrays& probes, const Vector3f& p, int32_t& hint, float weights[4],
                              float& t)
{
    weights[0] = weights[1] = weights[2] = weights[3] = 0.0f;
    t = 0.0f;
    const uint32_t count = probes.tetrahedra != nullptr ? probes.tetrahedronCount : 0;
    if (count == 0)
        return -1;
    if (hint < 0 || static_cast<uint32_t>(hint) >= count)
        hint = 0;
    int32_t current = hint;
    int32_t oneBack = -1;
    int32_t twoBack = -1;
    // Kept across steps on purpose: an index the arrays don't hold leaves the corner of the cell
    // before in place.
    Vector3f corners[4];
    for (uint32_t step = 0; step < count; ++step)
    {
        const ProbeTetrahedron& cell = probes.tetrahedra[current];
        if (cell.indices[3] >= 0)
        {
            for (int i = 0; i < 4; ++i)
                ProbeWalkRead(probes.positions, probes.probeCount, cell.indices[i], corners[i]);
            const Vector3f d = p - corners[3];
            const float* m = cell.coefficients;
            weights[0] = d.x * m[0] + d.y * m[3] + d.z * m[6];
            weights[1] = d.x * m[1] + d.y * m[4] + d.z * m[7];
            weights[2] = d.x * m[2] + d.y * m[5] + d.z * m[8];
            weights[3] = 1.0f - weights[0] - weights[1] - weights[2];
        }
        else
        {
            Vector3f face[3] = {corners[0], corners[1], corners[2]};
            // Only outer cells write t, so it has meaning only when the walk ends in one.
            ComputeOuterCellWeights(probes, cell, p, face, weights, t);
            for (int i = 0; i < 3; ++i)
                corners[i] = face[i];
        }
        hint = current;
        if (weights[0] >= 0.0f && weights[1] >= 0.0f && weights[2] >= 0.0f && weights[3] >= 0.0f)
            return current;
        // Tested after the weights are computed, so they belong to the returned cell. Walking A,
        // B, A stops at the second A.
        if (current == twoBack)
            return current;
        int32_t next;
        // Leaves through the side of the smallest weight. The comparisons are strict, so a tie for
        // smallest goes to the later index.
        if (weights[0] < weights[1] && weights[0] < weights[2] && weights[0] < weights[3])
            next = cell.neighbours[0];
        else if (weights[1] < weights[2] && weights[1] < weights[3])
            next = cell.neighbours[1];
        else if (weights[3] > weights[2])
            next = cell.neighbours[2];
        else
            next = cell.neighbours[3];
        // A neighbour the data does not hold ends the walk where it is.
        if (next < 0 || static_cast<uint32_t>(next) >= count)
            return current;
        twoBack = oneBack;
        oneBack = current;
        current = next;
        hint = current;
    }
    return current;
}

int32_t FindProbeCell(const LightProbeArrays* probes, const Vector3f& position, int32_t hint, ProbeCellRecord& record)
{
    record = ProbeCellRecord();
    if (probes == nullptr || probes->probeCount == 0 || probes->positions == nullptr)
        return 0;
    float t = 0.0f;
    // hint is a by-value parameter, so the caller's own hint does not change; the cell to start
    // from next time is record.tetrahedron.
    const int32_t cell = FindProbeInTetrahedra(*probes, position, hint, record.weights, t);
    if (cell < 0)
    {
        record = ProbeCellRecord();
        return 0;
    }
    record.tetrahedron = cell;
    return 1;
}

// Names a cell without locating a point: the weights stay 0, so InterpolateProbeSH gives zero SH
// for it. The index is not checked here but when a lookup uses the record.
void MakeProbeCellRecord(int32_t index, ProbeCellRecord& record)
{
    record = ProbeCellRecord();
    record.tetrahedron = index;
}
