/*
 * Solves a system's lighting at its input points, writes the result into output textures, and
 * projects lighting into probe coefficients. SolveSystem groups the points into clusters, lights
 * each point directly, then alternates between working out what clusters give off and gathering it
 * back at the points. These passes share one SolveJob and split into work items that write
 * separate ranges, so each pass must finish before the next starts. SolveProbes takes the clusters
 * SolveSystem hands out, so the systems must be solved first for probes to receive their bounce.
 * The packing helpers turn solved colours into four-byte texels.
 */
#include "Platform/enlighten/EnlightenSolver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Platform/enlighten/EnlightenGpuTexture.h"

namespace Enlighten
{
namespace
{
constexpr float kPi = 3.14159265358979f;
// Largest channel value RGBM can hold. A reader must decode with the same number, as rgb × alpha ×
// 5, so changing it here alone would change the brightness of every texel read back.
constexpr float kRGBMRange = 5.0f;
// Input points, and receiving clusters, per work item.
constexpr int32_t kPointsPerItem = 256;
constexpr size_t kClustersPerItem = 16;
// Two normals this close belong to one cluster.
constexpr float kClusterNormalDot = 0.9f;
// Environment samples a cube face side when projecting into probes.
constexpr int32_t kProbeSamplesPerSide = 8;
// The squared normalisation of each basis polynomial (1, y, z, x, xy, yz,
// 3z² − 1, xz, x² − y²) and the cosine-lobe factor of its band.
constexpr float kBasisNormSquared[kProbeCoefficients] = {
    0.2820948f * 0.2820948f,   0.48860252f * 0.48860252f, 0.48860252f * 0.48860252f,
    0.48860252f * 0.48860252f, 1.0925485f * 1.0925485f,   1.0925485f * 1.0925485f,
    0.31539157f * 0.31539157f, 1.0925485f * 1.0925485f,   0.54627424f * 0.54627424f};
constexpr float kBandLobe[kProbeCoefficients] = {1.0f,  2.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f, 0.25f,
                                                 0.25f, 0.25f,       0.25f,       0.25f};
// π × 16/17: a windowed lobe's value in its own direction is the light's.
constexpr float kLobeScale = 2.956793f;

float Dot(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The polynomials are left unnormalised. Code that builds coefficients multiplies by
// kBasisNormSquared instead, which lets EvaluateProbe be a plain sum of products. The order must
// match kBasisNormSquared and kBandLobe.
void Basis(const float n[3], float out[kProbeCoefficients])
{
    const float x = n[0], y = n[1], z = n[2];
    out[0] = 1.0f;
    out[1] = y;
    out[2] = z;
    out[3] = x;
    out[4] = x * y;
    out[5] = y * z;
    out[6] = 3.0f * z * z - 1.0f;
    out[7] = x * z;
    out[8] = x * x - y * y;
}

// Adds a cosine lobe of the colour from unit direction d.
void AddLobe(float* sh, const float d[3], const float colour[3])
{
    float basis[kProbeCoefficients];
    Basis(d, basis);
    // Coefficients are stored channel by channel: all of red, then green, then blue. For a unit d
    // the three bands add up to (1 + 2 + 1.25) / 4π in the direction d itself, and kLobeScale of
    // 16π/17 turns that into exactly 1, so the probe reads back the colour there.
    for (int32_t c = 0; c < 3; ++c)
        for (int32_t i = 0; i < kProbeCoefficients; ++i)
            sh[c * kProbeCoefficients + i] += colour[c] * kLobeScale * kBasisNormSquared[i] * kBandLobe[i] * basis[i];
}

// Strength of a light at t, the distance as a fraction of its range. Without a table it is full
// strength up to the range. A t of 1 or more, or one that is not a number, gives 0.
float SampleFalloff(const float* table, float t)
{
    if (table == nullptr)
        return t < 1.0f ? 1.0f : 0.0f;
    if (!(t < 1.0f))
        return 0.0f;
    t = std::max(t, 0.0f);
    for (int32_t k = 0; k + 1 < kFalloffTableSize; ++k)
    {
        // Entries run from the far end to the near one, so k is the farther of the pair. With far
        // 0.8, near 0.6 and t 0.65, f is 0.25 and the result is a quarter of table[k] plus three
        // quarters of table[k + 1].
        const float far = kFalloffDistance[k];
        const float near = kFalloffDistance[k + 1];
        if (t <= far && t >= near)
        {
            const float f = far > near ? (t - near) / (far - near) : 0.0f;
            return table[k + 1] + (table[k] - table[k + 1]) * f;
        }
    }
    // A t that no pair brackets takes the last entry, the one for the nearest distance.
    return table[kFalloffTableSize - 1];
}

// The light arriving at p: its unit direction towards the light and its
// colour before the receiver's cosine; false when none arrives.
bool LightAt(const LightRecord& light, const float p[3], float toLight[3], float colour[3])
{
    float strength = 1.0f;
    if (light.kind == kLightKindDirectional)
    {
        // The stored direction is the way the light travels, so it is negated to point towards the
        // light. It need not be unit length, but a zero one gives no light.
        const float length = std::sqrt(Dot(light.direction, light.direction));
        if (!(length > 0.0f))
            return false;
        for (int32_t c = 0; c < 3; ++c)
            toLight[c] = -light.direction[c] / length;
    }
    else
    {
        float v[3] = {light.position[0] - p[0], light.position[1] - p[1], light.position[2] - p[2]};
        const float distance = std::sqrt(Dot(v, v));
        if (!(light.range > 0.0f) || !(distance < light.range))
            return false;
        // At the light's own position there is no direction to normalise. A zero toLight tells the
        // callers so, and they then add the colour without any facing term.
        if (distance > 1e-6f)
            for (int32_t c = 0; c < 3; ++c)
                toLight[c] = v[c] / distance;
        else
            toLight[0] = toLight[1] = toLight[2] = 0.0f;
        strength = SampleFalloff(light.falloff, distance / light.range);
        if (light.kind == kLightKindSpot)
        {
            const float length = std::sqrt(Dot(light.direction, light.direction));
            if (!(length > 0.0f))
                return false;
            // The cosine between the spot's axis and the way to the point.
            const float along = distance > 1e-6f ? -Dot(toLight, light.direction) / length : 1.0f;
            // The angles are full cone angles in radians, hence the halving. For half angles of
            // 30° and 20° and a point 25° off the axis, the cosines are 0.866, 0.940 and 0.906, so
            // the cone factor is about 0.55.
            const float outer = std::cos(std::clamp(light.outerAngle * 0.5f, 0.0f, kPi));
            const float inner = std::cos(std::clamp(light.innerAngle * 0.5f, 0.0f, kPi));
            float cone = along > outer ? 1.0f : 0.0f;
            // The soft edge needs an inner cone narrower than the outer. Otherwise the divisor
            // would be zero or negative, and the hard edge chosen above stays.
            if (inner > outer)
                cone = std::clamp((along - outer) / (inner - outer), 0.0f, 1.0f);
            strength *= cone;
        }
    }
    // The colour is written only past this point, so callers must not read it after a false
    // result.
    if (!(strength > 0.0f))
        return false;
    for (int32_t c = 0; c < 3; ++c)
        colour[c] = light.colour[c] * strength;
    return true;
}

// Blends the average colours of the up to three cube faces that n points towards, weighted by its
// components. For n = (0.6, 0, 0.8) the weights are 0.6 and 0.8, giving about 43% of +X and 57% of
// +Z. Null averages or a zero normal give black.
void EnvironmentAt(const float (*averages)[3], const float n[3], float out[3])
{
    out[0] = out[1] = out[2] = 0.0f;
    if (averages == nullptr)
        return;
    // Face axes +X, −X, +Y, −Y, +Z, −Z.
    const float facing[6] = {std::max(n[0], 0.0f),  std::max(-n[0], 0.0f), std::max(n[1], 0.0f),
                             std::max(-n[1], 0.0f), std::max(n[2], 0.0f),  std::max(-n[2], 0.0f)};
    float total = 0.0f;
    for (int32_t f = 0; f < 6; ++f)
    {
        total += facing[f];
        for (int32_t c = 0; c < 3; ++c)
            out[c] += averages[f][c] * facing[f];
    }
    const float scale = total > 0.0f ? 1.0f / total : 0.0f;
    for (int32_t c = 0; c < 3; ++c)
        out[c] *= scale;
}

// A run of consecutive input points forming one cluster. Spans and clusters are parallel arrays:
// spans[i] holds the points of clusters[i].
struct ClusterSpan
{
    uint32_t first = 0;
    uint32_t last = 0; // one past
};

// What the work items of one solve share. It is filled by position in SolveSystem, so the field
// order matters. The pointers are borrowed from that call's locals and arguments.
struct SolveJob
{
    const InputWorkspace* workspace;
    const SolveLighting* lighting;
    const SolveMaterials* materials;
    // Direct and environment light of each point, three floats a point.
    float* incident;
    // The direct light alone, three floats a point (may be null).
    float* direct;
    // The current irradiance of each point, and the next gather's.
    float* current;
    float* next;
    const std::vector<ClusterSpan>* spans;
    const std::vector<SolveCluster>* clusters;
};

// Computes the direct and environment light of up to kPointsPerItem points. Items write only their
// own points' slots, so they need no locking.
void IncidentItem(void* user, int32_t item, int32_t)
{
    const SolveJob& job = *static_cast<const SolveJob*>(user);
    const uint32_t first = uint32_t(item) * kPointsPerItem;
    const uint32_t last = std::min<uint32_t>(first + kPointsPerItem, job.workspace->pointCount);
    for (uint32_t p = first; p < last; ++p)
    {
        const float* position = job.workspace->positions + size_t(p) * 3;
        const float* n = job.workspace->normals + size_t(p) * 3;
        float* out = job.incident + size_t(p) * 3;
        float direct[3] = {0.0f, 0.0f, 0.0f};
        for (int32_t l = 0; l < job.lighting->lightCount; ++l)
        {
            float toLight[3];
            float colour[3];
            if (!LightAt(job.lighting->lights[l], position, toLight, colour))
                continue;
            // A zero toLight means the point sits on the light, where no cosine exists, so the
            // light counts in full.
            const float facing = Dot(toLight, toLight) > 0.0f ? std::max(Dot(n, toLight), 0.0f) : 1.0f;
            for (int32_t c = 0; c < 3; ++c)
                direct[c] += colour[c] * facing;
        }
        // Saved before the environment is added, because this output is meant to hold the lights
        // alone.
        if (job.direct != nullptr)
            std::memcpy(job.direct + size_t(p) * 3, direct, sizeof(direct));
        EnvironmentAt(job.lighting->environment, n, out);
        for (int32_t c = 0; c < 3; ++c)
            out[c] += direct[c];
        // The first gather starts from the incident light, so the current irradiance has to be
        // seeded here.
        std::memcpy(job.current + size_t(p) * 3, out, sizeof(float) * 3);
    }
}

// The form factor from a cluster to a receiver at p facing n; 0 when they
// do not face each other.
float FormFactor(const SolveCluster& cluster, const float p[3], const float n[3], float towards[3])
{
    float v[3] = {cluster.position[0] - p[0], cluster.position[1] - p[1], cluster.position[2] - p[2]};
    const float d2 = Dot(v, v);
    // Positions closer than 0.0001 have no usable direction. The test is negated so that a
    // distance that is not a number is refused too.
    if (!(d2 > 1e-8f))
        return 0.0f;
    const float d = std::sqrt(d2);
    for (int32_t c = 0; c < 3; ++c)
        towards[c] = v[c] / d;
    // Both cosines must be positive: the receiver has to face the cluster and the cluster has to
    // face the receiver.
    const float receiving = Dot(n, towards);
    const float giving = -Dot(cluster.normal, towards);
    if (!(receiving > 0.0f) || !(giving > 0.0f))
        return 0.0f;
    // Adding the area to πd² keeps the factor below 1 however close the two come. An area of 1 at
    // distance 1, facing squarely, gives 1 / (π + 1), about 0.24.
    return receiving * giving * cluster.area / (kPi * d2 + cluster.area);
}

// One item gathers for kClustersPerItem receiving clusters: each cluster
// gathers at its centre and facing, and its points take what it gathered
// on top of their own incident light.
void GatherItem(void* user, int32_t item, int32_t)
{
    const SolveJob& job = *static_cast<const SolveJob*>(user);
    const std::vector<SolveCluster>& clusters = *job.clusters;
    const std::vector<ClusterSpan>& spans = *job.spans;
    const size_t first = size_t(item) * kClustersPerItem;
    const size_t last = std::min(first + kClustersPerItem, clusters.size());
    for (size_t r = first; r < last; ++r)
    {
        const SolveCluster& receiver = clusters[r];
        float gathered[3] = {0.0f, 0.0f, 0.0f};
        float total = 0.0f;
        for (size_t c = 0; c < clusters.size(); ++c)
        {
            if (c == r)
                continue;
            float towards[3];
            const float f = FormFactor(clusters[c], receiver.position, receiver.normal, towards);
            if (f <= 0.0f)
                continue;
            total += f;
            for (int32_t k = 0; k < 3; ++k)
                gathered[k] += f * clusters[c].exitance[k];
        }
        // Factors are estimated separately and can add up to more than a full hemisphere. Scaling
        // the sum back stops bounces from creating energy: a total of 2.5 scales the gathered
        // light by 0.4, while totals up to 1 stay as they are.
        const float scale = total > 1.0f ? 1.0f / total : 1.0f;
        // The result replaces the old irradiance instead of adding to it: incident light plus this
        // gather. Spans do not overlap, so items never write the same point.
        for (uint32_t p = spans[r].first; p < spans[r].last; ++p)
            for (int32_t k = 0; k < 3; ++k)
                job.next[size_t(p) * 3 + k] = job.incident[size_t(p) * 3 + k] + gathered[k] * scale;
    }
}

// Runs the context's items on the thread group, with one task per thread, or on the calling thread
// when there is no group or it has no threads. The tasks point to the same context and draw their
// items from it. The task array is local, so RunTasks has to wait for them all.
void RunItems(ParallelWorkContext& context, IThreadGroup* threads)
{
    const int32_t threadCount = threads != nullptr ? threads->GetThreadCount() : 0;
    if (threadCount > 0)
    {
        std::vector<ThreadTask> tasks(static_cast<size_t>(threadCount));
        for (int32_t i = 0; i < threadCount; ++i)
            tasks[size_t(i)] = {&context, nullptr, i};
        threads->RunTasks(tasks.data());
        return;
    }
    while (RunOneWorkItem(&context, 0))
    {
    }
}

// Runs one pass to its end. The context is on this stack frame, and the caller reads or swaps the
// job's buffers straight after, so no worker may still be running on return.
void RunPass(void (*work)(void*, int32_t, int32_t), int32_t items, SolveJob& job, IThreadGroup* threads)
{
    ParallelWorkContext context;
    context.count = items;
    context.work = work;
    context.user = &job;
    RunItems(context, threads);
}

// Cuts the points, in stored order, into runs with similar normals. Each point falls in exactly
// one span, so the gather can write every point through the spans. No points give no clusters.
void BuildClusters(const InputWorkspace& workspace, std::vector<ClusterSpan>& spans,
                   std::vector<SolveCluster>& clusters)
{
    const uint32_t count = workspace.pointCount;
    for (uint32_t p = 0; p < count;)
    {
        const float* firstNormal = workspace.normals + size_t(p) * 3;
        // Each candidate is compared with the run's first normal, not its neighbour's, so a gently
        // curving surface cannot drift far from where the cluster began.
        ClusterSpan span{p, p + 1};
        while (span.last < count && span.last - span.first < uint32_t(kClusterPoints) &&
               Dot(firstNormal, workspace.normals + size_t(span.last) * 3) >= kClusterNormalDot)
            ++span.last;
        SolveCluster cluster;
        for (uint32_t q = span.first; q < span.last; ++q)
        {
            for (int32_t c = 0; c < 3; ++c)
            {
                cluster.position[c] += workspace.positions[size_t(q) * 3 + c];
                cluster.normal[c] += workspace.normals[size_t(q) * 3 + c];
            }
        }
        const float points = float(span.last - span.first);
        for (int32_t c = 0; c < 3; ++c)
            cluster.position[c] /= points;
        // A zero summed normal stays zero instead of dividing by zero. Such a cluster neither
        // gives nor receives bounce, since both cosines in FormFactor are then 0.
        const float length = std::sqrt(Dot(cluster.normal, cluster.normal));
        for (int32_t c = 0; c < 3; ++c)
            cluster.normal[c] = length > 0.0f ? cluster.normal[c] / length : 0.0f;
        cluster.area = points * kPointArea;
        spans.push_back(span);
        clusters.push_back(cluster);
        p = span.last;
    }
}

// What each cluster gives off for the point irradiance `current`.
void UpdateExitance(const SolveJob& job, std::vector<SolveCluster>& clusters)
{
    // Runs on the calling thread between gathers. The gather items read the exitance of all
    // clusters, so it must not change while they run.
    const std::vector<ClusterSpan>& spans = *job.spans;
    for (size_t c = 0; c < spans.size(); ++c)
    {
        float sum[3] = {0.0f, 0.0f, 0.0f};
        for (uint32_t p = spans[c].first; p < spans[c].last; ++p)
        {
            for (int32_t k = 0; k < 3; ++k)
            {
                const float albedo =
                    job.materials->albedo != nullptr ? job.materials->albedo[size_t(p) * 4 + k] : kDefaultAlbedo;
                const float emission =
                    job.materials->emission != nullptr ? job.materials->emission[size_t(p) * 4 + k] : 0.0f;
                // Averaged over the cluster's points below. An albedo of 0.5, irradiance of 2,
                // bounce scale of 1 and emission of 0.1 add 1.1. The material buffers have four
                // floats a point, the irradiance three, hence the different strides.
                sum[k] += albedo * job.current[size_t(p) * 3 + k] * job.lighting->bounceScale + emission;
            }
        }
        const float points = float(spans[c].last - spans[c].first);
        for (int32_t k = 0; k < 3; ++k)
            clusters[c].exitance[k] = sum[k] / points;
    }
}

// Stores a colour as three bytes relative to a shared multiplier in alpha. Channels above
// kRGBMRange are cut to it.
void WriteRGBM(uint8_t* texel, const float input[3])
{
    // A value that is not a number reads as black, like RGB9E5's.
    float rgb[3];
    for (int32_t c = 0; c < 3; ++c)
        rgb[c] = input[c] >= 0.0f ? std::min(input[c], kRGBMRange) : 0.0f;
    const float peak = std::max({rgb[0], rgb[1], rgb[2], 1e-6f});
    // The floor of 1/255 keeps the division below defined for black.
    float m = std::clamp(peak / kRGBMRange, 1.0f / 255.0f, 1.0f);
    // Rounded up to a step alpha can store, so no channel exceeds 1 after the division. A peak of
    // 1.1 gives 0.22 × 255 = 56.1, so alpha is 57 and the peak channel 251, which decodes to about
    // 1.1.
    m = std::ceil(m * 255.0f) / 255.0f;
    for (int32_t c = 0; c < 3; ++c)
        texel[c] = uint8_t(std::clamp(rgb[c] / (m * kRGBMRange), 0.0f, 1.0f) * 255.0f + 0.5f);
    texel[3] = uint8_t(m * 255.0f + 0.5f);
}

void WriteTexel(const SolveOutput& output, int32_t x, int32_t y, const float rgb[3], bool black)
{
    uint8_t* texel = output.memory + int64_t(y) * output.rowPitch + int64_t(x) * 4;
    if (black)
    {
        // A texel without a point is zero in all four bytes. In RGBM a lit texel has an alpha of
        // at least 1 even when black, so the two can be told apart.
        std::memset(texel, 0, 4);
        return;
    }
    if (output.format == kGpuTextureFormatRGB9E5)
    {
        const uint32_t packed = PackRGB9E5(rgb[0], rgb[1], rgb[2]);
        std::memcpy(texel, &packed, 4);
    }
    else
        WriteRGBM(texel, rgb);
}

struct EnvironmentSample
{
    float direction[3];
    float weight; // solid angle
};

// Texel-centre directions of a cube with their solid angles (4π in all).
const std::vector<EnvironmentSample>& EnvironmentSamples()
{
    // Built once on first use and then shared. The language makes the initialisation of a local
    // static thread-safe, and the list is not changed afterwards.
    static const std::vector<EnvironmentSample> samples = []
    {
        std::vector<EnvironmentSample> made;
        constexpr int32_t n = kProbeSamplesPerSide;
        for (int32_t face = 0; face < 6; ++face)
        {
            const int32_t axis = face / 2;
            const float sign = face % 2 == 0 ? 1.0f : -1.0f;
            for (int32_t j = 0; j < n; ++j)
            {
                for (int32_t i = 0; i < n; ++i)
                {
                    const float u = (float(i) + 0.5f) / n * 2.0f - 1.0f;
                    const float v = (float(j) + 0.5f) / n * 2.0f - 1.0f;
                    float d[3];
                    d[axis] = sign;
                    d[(axis + 1) % 3] = u;
                    d[(axis + 2) % 3] = v;
                    const float r2 = 1.0f + u * u + v * v;
                    const float r = std::sqrt(r2);
                    EnvironmentSample sample;
                    for (int32_t c = 0; c < 3; ++c)
                        sample.direction[c] = d[c] / r;
                    // A texel's area on the cube, 4 / n², over the cube of its distance. With n =
                    // 8, a texel next to the face centre weighs about 0.060 and a corner one about
                    // 0.016.
                    sample.weight = (4.0f / float(n * n)) / (r2 * r);
                    made.push_back(sample);
                }
            }
        }
        // The texel-centre solid angles fall a little short of the sphere.
        double total = 0.0;
        for (const EnvironmentSample& sample : made)
            total += sample.weight;
        // Rescaled to add up to 4π, so that projecting a constant environment returns that
        // constant.
        for (EnvironmentSample& sample : made)
            sample.weight = float(double(sample.weight) * 4.0 * 3.14159265358979 / total);
        return made;
    }();
    return samples;
}
} // namespace

// Plain mean colour of each cube face. The faces lie one after another, four floats a texel with
// the fourth ignored. A null environment or a resolution of 0 gives black.
void ComputeEnvironmentFaceAverages(const float* environment, int32_t resolution, float averages[6][3])
{
    const int64_t texels = int64_t(resolution) * resolution;
    for (int32_t f = 0; f < 6; ++f)
    {
        // Summed in double, since adding many small texels to a large float total would lose them.
        double sum[3] = {0, 0, 0};
        for (int64_t t = 0; environment != nullptr && t < texels; ++t)
            for (int32_t c = 0; c < 3; ++c)
                sum[c] += environment[(f * texels + t) * 4 + c];
        for (int32_t c = 0; c < 3; ++c)
            averages[f][c] = texels > 0 ? float(sum[c] / double(texels)) : 0.0f;
    }
}

// Memory for either texture may be null to skip it, as may points, clustersOut and directLight.
// The points and the irradiance texture are multiplied by indirectScale; the clusters and
// directLight are not.
void SolveSystem(const InputWorkspace& workspace, const RadSystemCore& core, const SolveLighting& lighting,
                 const SolveMaterials& materials, const SolveOutput& irradiance, const SolveOutput& directionality,
                 IThreadGroup* threads, float* points, std::vector<SolveCluster>* clustersOut, float* directLight)
{
    const size_t floats = size_t(workspace.pointCount) * 3;
    std::vector<float> incident(floats);
    std::vector<float> current(floats);
    std::vector<float> next(floats);
    std::vector<ClusterSpan> spans;
    std::vector<SolveCluster> clusters;
    BuildClusters(workspace, spans, clusters);
    SolveJob job{&workspace,     &lighting,   &materials, incident.data(), directLight,
                 current.data(), next.data(), &spans,     &clusters};
    // Rounded up so a partial last item still runs: 257 points make two items, the second with a
    // single point.
    const int32_t pointItems = int32_t((workspace.pointCount + kPointsPerItem - 1) / kPointsPerItem);
    const int32_t clusterItems = int32_t((clusters.size() + kClustersPerItem - 1) / kClustersPerItem);
    RunPass(&IncidentItem, pointItems, job, threads);
    // Each gather carries light one bounce further. A lone cluster has nothing to gather from, as
    // a cluster skips itself.
    for (int32_t gather = 0; gather < kBounceGathers && clusters.size() > 1; ++gather)
    {
        UpdateExitance(job, clusters);
        RunPass(&GatherItem, clusterItems, job, threads);
        // Only the job's pointers swap, so the newest irradiance may sit in either vector. Read it
        // through job.current, not through the local named current.
        std::swap(job.current, job.next);
    }
    // What the clusters give off for the final irradiance, for the probes.
    UpdateExitance(job, clusters);
    // Appended, not replaced, so one list can collect the clusters of several systems. The caller
    // clears it.
    if (clustersOut != nullptr)
        clustersOut->insert(clustersOut->end(), clusters.begin(), clusters.end());
    const float* solved = job.current;
    for (size_t i = 0; i < floats && points != nullptr; ++i)
        points[i] = solved[i] * lighting.indirectScale;

    for (int32_t y = 0; y < core.outputHeight; ++y)
    {
        for (int32_t x = 0; x < core.outputWidth; ++x)
        {
            const uint32_t point = core.texelPoint[int64_t(y) * core.outputWidth + x];
            // The second test also turns an index beyond this workspace's points into an empty
            // texel, which keeps the reads below inside their arrays.
            const bool none = point == kNoPoint || point >= workspace.pointCount;
            if (irradiance.memory != nullptr)
            {
                float value[3] = {0.0f, 0.0f, 0.0f};
                for (int32_t c = 0; !none && c < 3; ++c)
                    value[c] = solved[size_t(point) * 3 + c] * lighting.indirectScale;
                WriteTexel(irradiance, x, y, value, none);
            }
            if (directionality.memory != nullptr)
            {
                uint8_t* texel = directionality.memory + int64_t(y) * directionality.rowPitch + int64_t(x) * 4;
                if (none)
                    std::memset(texel, 0, 4);
                else
                {
                    const float* n = workspace.normals + size_t(point) * 3;
                    // Maps -1 to 1 onto 0 to 255, so a component of 0 is stored as 128. Alpha is
                    // 255 where there is a normal and 0 where there is none.
                    for (int32_t c = 0; c < 3; ++c)
                        texel[c] = uint8_t(std::clamp(n[c] * 0.5f + 0.5f, 0.0f, 1.0f) * 255.0f + 0.5f);
                    texel[3] = 255;
                }
            }
        }
    }
}

// Writes kProbeFloats floats a probe: sky, then lights, then cluster bounce. Positions have four
// floats a probe, unlike the workspace's three. Null positions leave the sky alone, and null sky
// visibility counts as fully open.
void SolveProbes(const float* positions, const float* skyVisibility, uint32_t count, const SolveLighting& lighting,
                 const SolveCluster* clusters, size_t clusterCount, float* output)
{
    if (output == nullptr)
        return;
    // The environment's point model, projected once for all probes.
    float environment[kProbeFloats] = {};
    if (lighting.environment != nullptr)
    {
        for (const EnvironmentSample& sample : EnvironmentSamples())
        {
            float value[3];
            EnvironmentAt(lighting.environment, sample.direction, value);
            float basis[kProbeCoefficients];
            Basis(sample.direction, basis);
            for (int32_t c = 0; c < 3; ++c)
                for (int32_t i = 0; i < kProbeCoefficients; ++i)
                    environment[c * kProbeCoefficients + i] += value[c] * basis[i] * sample.weight;
        }
        // Completes the projection. For a constant environment of 1 the first coefficient is 4π ×
        // 0.2820948² = 1, so the probe reads 1 in every direction.
        for (int32_t c = 0; c < 3; ++c)
            for (int32_t i = 0; i < kProbeCoefficients; ++i)
                environment[c * kProbeCoefficients + i] *= kBasisNormSquared[i];
    }
    for (uint32_t p = 0; p < count; ++p)
    {
        float* sh = output + size_t(p) * kProbeFloats;
        const float sky = skyVisibility != nullptr ? std::clamp(skyVisibility[p], 0.0f, 1.0f) : 1.0f;
        for (int32_t i = 0; i < kProbeFloats; ++i)
            sh[i] = environment[i] * sky;
        if (positions == nullptr)
            continue;
        const float* position = positions + size_t(p) * 4;
        for (int32_t l = 0; l < lighting.lightCount; ++l)
        {
            float toLight[3];
            float colour[3];
            if (LightAt(lighting.lights[l], position, toLight, colour))
            {
                // A probe sitting on the light gets the colour in its first coefficient alone,
                // whose basis is 1, so it appears equally from all sides.
                if (Dot(toLight, toLight) > 0.0f)
                    AddLobe(sh, toLight, colour);
                else
                    for (int32_t c = 0; c < 3; ++c)
                        sh[c * kProbeCoefficients] += colour[c];
            }
        }
        for (size_t c = 0; c < clusterCount; ++c)
        {
            // Seen from the probe, the cluster fills a solid angle of about
            // A cos / d²: a lobe of what it gives off, bounded as a point's
            // gather is.
            float v[3] = {clusters[c].position[0] - position[0], clusters[c].position[1] - position[1],
                          clusters[c].position[2] - position[2]};
            const float d2 = Dot(v, v);
            if (!(d2 > 1e-8f))
                continue;
            const float d = std::sqrt(d2);
            const float towards[3] = {v[0] / d, v[1] / d, v[2] / d};
            const float giving = -Dot(clusters[c].normal, towards);
            if (!(giving > 0.0f))
                continue;
            const float f = giving * clusters[c].area / (kPi * d2 + clusters[c].area);
            const float colour[3] = {clusters[c].exitance[0] * f, clusters[c].exitance[1] * f,
                                     clusters[c].exitance[2] * f};
            AddLobe(sh, towards, colour);
        }
    }
    // Applied once at the end over sky, lights and bounce alike. The clusters come unscaled from
    // SolveSystem, so the scale is not applied twice.
    for (size_t i = 0; i < size_t(count) * kProbeFloats; ++i)
        output[i] *= lighting.indirectScale;
}

// Value of one colour channel for a unit normal. The pointer is to that channel's own run of
// coefficients, so green starts kProbeCoefficients floats after red.
float EvaluateProbe(const float* coefficients, const float normal[3])
{
    float basis[kProbeCoefficients];
    Basis(normal, basis);
    float value = 0.0f;
    for (int32_t i = 0; i < kProbeCoefficients; ++i)
        value += coefficients[i] * basis[i];
    return value;
}

// Packs three channels of 9 bits with a shared 5-bit exponent. For a peak of 1.0 the exponent is
// 16 and a step is 2^-8, so the channel holds 256. Negative values and values that are not numbers
// become 0.
uint32_t PackRGB9E5(float r, float g, float b)
{
    constexpr float kMax = 65408.0f; // (2^9 − 1) / 2^9 × 2^16
    r = std::clamp(std::isnan(r) ? 0.0f : r, 0.0f, kMax);
    g = std::clamp(std::isnan(g) ? 0.0f : g, 0.0f, kMax);
    b = std::clamp(std::isnan(b) ? 0.0f : b, 0.0f, kMax);
    const float peak = std::max({r, g, b});
    // floor(log2(peak)) is frexp's exponent minus one.
    int peakExponent = 0;
    // The tiny floor matters for black: frexp reports exponent 0 for zero, as it does for 0.5.
    // With the floor, the exponent falls to the lowest and black packs to all zero bits.
    std::frexp(std::max(peak, 1e-30f), &peakExponent);
    int32_t exponent = std::max(-16, peakExponent - 1) + 1 + 15;
    float scale = std::ldexp(1.0f, exponent - 15 - 9);
    // Rounding can push the peak to 512, which does not fit in 9 bits. A peak of 1.999 at step
    // 1/256 does so; the next exponent doubles the step to 1/128 and stores 256, read back as 2.0.
    if (int32_t(std::floor(peak / scale + 0.5f)) == 512)
    {
        ++exponent;
        scale *= 2.0f;
    }
    exponent = std::clamp(exponent, 0, 31);
    const auto channel = [&](float v) { return uint32_t(std::min(511.0f, std::floor(v / scale + 0.5f))); };
    return channel(r) | (channel(g) << 9) | (channel(b) << 18) | (uint32_t(exponent) << 27);
}

// Reverses PackRGB9E5: each 9-bit channel times 2^(exponent - 24). A channel of 256 with exponent
// 16 gives back 1.0.
void UnpackRGB9E5(uint32_t packed, float& r, float& g, float& b)
{
    const float scale = std::ldexp(1.0f, int32_t(packed >> 27) - 15 - 9);
    r = float(packed & 511u) * scale;
    g = float((packed >> 9) & 511u) * scale;
    b = float((packed >> 18) & 511u) * scale;
}
} // namespace Enlighten
