// The noise module: settings, stored form, the job split and the six curl
// kernels over fractal gradient noise.
#include "Runtime/particles/NoiseModule.h"

#include <algorithm>
#include <vector>

#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/math/Random.h"
#include "Runtime/particles/ForceModule.h"
#include "Runtime/particles/ParticleArrays.h"
#include "Runtime/particles/ParticleModuleUtilities.h"
#include "Runtime/particles/ParticleNoise.h"
#include "Runtime/particles/ParticleSystemMainSettings.h"
#include "Runtime/serialize/BasicValueTransfers.h"

namespace
{
// Adds curl noise to the animated velocities of a range of particles and holds the settings that
// shape it. Update first advances the scroll on the calling thread, then uses quality to choose
// 1D, 2D or 3D noise and separateAxes to choose the kernel variant. The range is split into job
// records that share the module and the particle arrays, and the call returns only when every job
// has finished. Jobs only read the module and write disjoint particle indices, so they need no
// locks as long as nobody edits the settings meanwhile.
constexpr uint32_t kNoiseRandomOffset = 1054653076u;
// Bound on the magnitude of every curve scalar that Validate clamps.
constexpr float kCurveLimit = 100000.0f;

// A straight line from (0, −1) to (1, 1) in curve mode with scalar 1.
void SetLinearRemap(MinMaxCurve& curve)
{
    curve.Init(kMinMaxCurveCurve, 1.0f);
    Keyframe keys[2] = {Keyframe(0.0f, -1.0f), Keyframe(1.0f, 1.0f)};
    // Both slopes equal the rise over the run, (1 - (-1)) / (1 - 0) = 2, which keeps the cubic
    // between the keys a straight line.
    keys[0].outSlope = 2.0f;
    keys[1].inSlope = 2.0f;
    curve.GetMaxCurve().curve.SetKeys(keys, keys + 2);
    // The keys were set directly on the curve, so the two-segment form has to be rebuilt to match
    // them.
    curve.RefreshPolynomialForm();
}

void ClampCurveScalar(MinMaxCurve& curve)
{
    if (curve.scalar < -kCurveLimit)
        curve.scalar = -kCurveLimit;
    else
        curve.scalar = std::min(curve.scalar, kCurveLimit);
    // The two-segment form has the scalar multiplied in, so it must be rebuilt after the scalar
    // may have changed.
    curve.RefreshPolynomialForm();
}

// Picks the noise function at compile time, so the choice costs nothing inside the particle loop.
// Any dimension count other than 1 or 2 gets the 3D version.
template <int kDimensions>
NoiseDerivatives4 Sample(const NoisePoint4& point, const NoiseLanes& frequency, int32_t octaves,
                         const NoiseLanes& octaveScale, const NoiseLanes& octaveMultiplier)
{
    if constexpr (kDimensions == 1)
        return FractalNoise1D(point, frequency, octaves, octaveScale, octaveMultiplier);
    else if constexpr (kDimensions == 2)
        return FractalNoise2D(point, frequency, octaves, octaveScale, octaveMultiplier);
    else
        return FractalNoise3D(point, frequency, octaves, octaveScale, octaveMultiplier);
}

NoiseLanes Broadcast(float value)
{
    return NoiseLanes{{value, value, value, value}};
}

// One job: the particles of [first, end) four at a time. Lanes past end are
// neither read as particles nor written.
template <int kDimensions, bool kSeparateAxes>
void ApplyNoise(const NoiseJobRecord& job)
{
    const NoiseModule& m = *job.module;
    ParticleArrays& p = *job.particles;
    // The floor keeps the division below finite even if Validate has not run.
    const float f = std::max(m.frequency, 0.00001f);
    const float k = 1.0f / f;
    // Damping divides the result by the frequency: at frequency 0.5 the velocity is doubled, at 4
    // it is quartered. This offsets the steeper slopes of higher-frequency noise.
    const float damping = m.damping ? k : 1.0f;
    // Offsets derived from the system's seed move the sampling position, so systems with different
    // seeds read different parts of the noise field.
    const float ox = 100.0f * job.offsets[0], oy = 100.0f * job.offsets[1], oz = 100.0f * job.offsets[2];
    const float s = m.scrollOffset;
    const NoiseLanes frequency = Broadcast(f), scale = Broadcast(m.octaveScale),
                     multiplier = Broadcast(m.octaveMultiplier);
    const MinMaxCurve* strengths[3] = {&m.strength, kSeparateAxes ? &m.strengthY : &m.strength,
                                       kSeparateAxes ? &m.strengthZ : &m.strength};
    const MinMaxCurve* remaps[3] = {&m.remap, kSeparateAxes ? &m.remapY : &m.remap,
                                    kSeparateAxes ? &m.remapZ : &m.remap};
    const float ones[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (uint64_t group = job.first; group < job.end; group += 4)
    {
        const size_t stop = size_t(std::min<uint64_t>(group + 4, job.end));
        const size_t count = stop - size_t(group);
        // Zeroed because a final group may fill fewer than four lanes, while the curves and the
        // noise are still evaluated on all four.
        float age[4] = {}, r[3][4] = {};
        NoisePoint4 n1 = {}, n2 = {}, n3 = {};
        for (size_t lane = 0; lane < count; ++lane)
        {
            const size_t i = size_t(group) + lane;
            age[lane] = p.agePercent[i] * 0.01f;
            // Derived from the particle's own seed, so a particle keeps the same random picks from
            // step to step.
            MotionRandom3(p.randomSeed[i], kNoiseRandomOffset, r[0][lane], r[1][lane], r[2][lane]);
            const float px = p.positionX[i] + ox, py = p.positionY[i] + oy, pz = p.positionZ[i] + oz;
            // The scroll goes on the last coordinate the noise reads.
            const float c1[3] = {pz, py, px};
            // The three samples stand in for the three components of a vector potential. Each
            // reads the position in a different axis order, and two shift x by 100, so that they
            // do not repeat one another. The orders match the differences taken further down, so
            // changing one means changing both.
            const float c2[3] = {px + 100.0f, pz, py};
            const float c3[3] = {py, px + 100.0f, pz};
            NoiseLanes* targets1[3] = {&n1.a, &n1.b, &n1.c};
            NoiseLanes* targets2[3] = {&n2.a, &n2.b, &n2.c};
            NoiseLanes* targets3[3] = {&n3.a, &n3.b, &n3.c};
            for (int c = 0; c < 3; ++c)
            {
                // With two dimensions, for example, index 1 takes the scroll, so the first sample
                // reads (pz, py + s).
                const float scroll = c == kDimensions - 1 ? s : 0.0f;
                targets1[c]->v[lane] = c1[c] + scroll;
                targets2[c]->v[lane] = c2[c] + scroll;
                targets3[c]->v[lane] = c3[c] + scroll;
            }
        }
        float strength[3][4];
        strengths[0]->Evaluate4(age, r[0], strength[0]);
        if constexpr (kSeparateAxes)
        {
            strengths[1]->Evaluate4(age, r[1], strength[1]);
            strengths[2]->Evaluate4(age, r[2], strength[2]);
        }
        else
        {
            // One evaluation with the first random value serves all axes, so a random strength
            // scales x, y and z of a particle alike.
            std::copy(std::begin(strength[0]), std::end(strength[0]), std::begin(strength[1]));
            std::copy(std::begin(strength[0]), std::end(strength[0]), std::begin(strength[2]));
        }
        const NoiseDerivatives4 s1 = Sample<kDimensions>(n1, frequency, m.octaves, scale, multiplier);
        const NoiseDerivatives4 s2 = Sample<kDimensions>(n2, frequency, m.octaves, scale, multiplier);
        const NoiseDerivatives4 s3 = Sample<kDimensions>(n3, frequency, m.octaves, scale, multiplier);
        float v[3][4];
        for (int lane = 0; lane < 4; ++lane)
        {
            // Curl of the three samples: x = dA3/dy - dA2/dz, y = dA1/dz - dA3/dx, z = dA2/dx -
            // dA1/dy. For x, the third sample has y as its first coordinate and the second has z
            // as its second, hence d1 and d2.
            v[0][lane] = s3.d1.v[lane] - s2.d2.v[lane];
            v[1][lane] = s1.d1.v[lane] - s3.d2.v[lane];
            v[2][lane] = s2.d1.v[lane] - s1.d2.v[lane];
        }
        if (m.remapEnabled)
        {
            for (int axis = 0; axis < 3; ++axis)
            {
                float t[4];
                // Multiplying by k removes the frequency from the slope, and the clamp keeps the
                // curve input in [0, 1]. Zero noise lands at 0.5, the middle of the curve.
                for (int lane = 0; lane < 4; ++lane)
                    t[lane] = std::clamp(v[axis][lane] * k * 0.25f + 0.5f, 0.0f, 1.0f);
                float mapped[4];
                // The random input is fixed at 1, so equal noise maps to equal output for every
                // particle.
                remaps[axis]->Evaluate4(t, ones, mapped);
                // Undoes the scaling above, so the default line from -1 to 1 returns unclamped
                // noise unchanged. With f = 0.5 and v = 0.6: t = 0.6 × 2 × 0.25 + 0.5 = 0.8,
                // mapped = 0.6, and 0.6 × 2 × 0.5 = 0.6.
                for (int lane = 0; lane < 4; ++lane)
                    v[axis][lane] = mapped[lane] * 2.0f * f;
            }
        }
        for (size_t lane = 0; lane < count; ++lane)
        {
            const size_t i = size_t(group) + lane;
            // Added to what the array already holds, so contributions written earlier survive.
            // Stopping at count keeps a partial group from touching particles of another range.
            p.animatedVelocityX[i] += strength[0][lane] * damping * v[0][lane];
            p.animatedVelocityY[i] += strength[1][lane] * damping * v[1][lane];
            p.animatedVelocityZ[i] += strength[2][lane] * damping * v[2][lane];
        }
    }
}

// Adapts the kernel to the untyped signature the job list takes; data must point to a
// NoiseJobRecord.
template <int kDimensions, bool kSeparateAxes>
void ApplyNoiseJob(void* data)
{
    ApplyNoise<kDimensions, kSeparateAxes>(*static_cast<const NoiseJobRecord*>(data));
}

using NoiseJobFunction = void (*)(void*);

// The six kernels by dimension count, with one strength and remap for all
// axes or one per axis.
constexpr NoiseJobFunction ApplyNoise1D = &ApplyNoiseJob<1, false>;
constexpr NoiseJobFunction ApplyNoise2D = &ApplyNoiseJob<2, false>;
constexpr NoiseJobFunction ApplyNoise3D = &ApplyNoiseJob<3, false>;
constexpr NoiseJobFunction ApplyNoiseSeparateAxes1D = &ApplyNoiseJob<1, true>;
constexpr NoiseJobFunction ApplyNoiseSeparateAxes2D = &ApplyNoiseJob<2, true>;
constexpr NoiseJobFunction ApplyNoiseSeparateAxes3D = &ApplyNoiseJob<3, true>;

// Expects from < to, which Update checks. Splits the range, completes each record and blocks until
// the whole range is processed.
void ScheduleNoiseJobs(const NoiseModule& module, ParticleArrays& particles, const ParticleSystemMainSettings& settings,
                       uint64_t from, uint64_t to, NoiseJobFunction kernel)
{
    // Stack room for ranges of up to 8000 particles; larger ones take the heap.
    constexpr uint32_t kInlineJobs = 16;
    NoiseJobRecord inlineRecords[kInlineJobs];
    JobListEntry inlineEntries[kInlineJobs];
    const uint32_t n = uint32_t(to - from);
    const uint32_t jobCount = (n + kNoiseJobSize - 1) / kNoiseJobSize;
    std::vector<NoiseJobRecord> heapRecords;
    std::vector<JobListEntry> heapEntries;
    NoiseJobRecord* records = inlineRecords;
    JobListEntry* entries = inlineEntries;
    if (jobCount > kInlineJobs)
    {
        // Sized once, before the pointers are taken; growing the vectors later would invalidate
        // the record pointers held by the entries.
        heapRecords.resize(jobCount);
        heapEntries.resize(jobCount);
        records = heapRecords.data();
        entries = heapEntries.data();
    }
    const uint32_t made = SplitNoiseJobs(from, to, records, jobCount);
    float offsets[3];
    // Computed once and copied into each record, so all jobs sample the same field and no seam
    // shows at job borders.
    NoiseSeedOffsets(uint32_t(settings.randomSeed), offsets);
    for (uint32_t i = 0; i < made; ++i)
    {
        records[i].module = &module;
        records[i].particles = &particles;
        std::copy(std::begin(offsets), std::end(offsets), std::begin(records[i].offsets));
        entries[i] = JobListEntry{kernel, &records[i]};
    }
    // A single job runs directly on the calling thread, without a trip through the job system.
    if (made == 1)
    {
        kernel(&records[0]);
        return;
    }
    JobSyncPoint done;
    SubmitJobListAfter(done, entries, made, JobSyncPoint{}, kJobSubmitNoDefaultDependency);
    // The records and entries belong to this call, so it must not return while a job can still
    // read them.
    WaitJobSyncPoint(done);
}

// One dimension count: the kernel by separate axes, run over [from, to).
void UpdateNoise1D(const NoiseModule& module, ParticleArrays& particles, const ParticleSystemMainSettings& settings,
                   uint64_t from, uint64_t to)
{
    ScheduleNoiseJobs(module, particles, settings, from, to,
                      module.separateAxes ? ApplyNoiseSeparateAxes1D : ApplyNoise1D);
}

void UpdateNoise2D(const NoiseModule& module, ParticleArrays& particles, const ParticleSystemMainSettings& settings,
                   uint64_t from, uint64_t to)
{
    ScheduleNoiseJobs(module, particles, settings, from, to,
                      module.separateAxes ? ApplyNoiseSeparateAxes2D : ApplyNoise2D);
}

void UpdateNoise3D(const NoiseModule& module, ParticleArrays& particles, const ParticleSystemMainSettings& settings,
                   uint64_t from, uint64_t to)
{
    ScheduleNoiseJobs(module, particles, settings, from, to,
                      module.separateAxes ? ApplyNoiseSeparateAxes3D : ApplyNoise3D);
}
} // namespace

// Divides [from, to) into at most maxJobs consecutive ranges and returns how many it wrote. Only
// first and end are set; the caller fills in the rest. With a job size of 500, 1001 particles from
// 0 give 3 jobs of length 334, rounded to 336: [0, 336), [336, 672) and [672, 1001).
uint32_t SplitNoiseJobs(uint64_t from, uint64_t to, NoiseJobRecord* records, uint32_t maxJobs)
{
    const uint32_t n = uint32_t(to - from);
    const uint32_t jobCount = std::min((n + kNoiseJobSize - 1) / kNoiseJobSize, maxJobs);
    // Covers an empty range and also protects the division below.
    if (jobCount == 0)
        return 0;
    uint32_t length = (n + jobCount - 1) / jobCount;
    // Rounding up to a multiple of four means only the last range can end in a partial group.
    if (length != 1)
        length = (length + 3u) & ~3u;
    for (uint32_t i = 0; i < jobCount; ++i)
    {
        records[i].first = from + uint64_t(i) * length;
        // The rounded length can overshoot the range, so the end is capped.
        records[i].end = std::min<uint64_t>(from + uint64_t(i + 1) * length, to);
    }
    return jobCount;
}

// Three successive draws from a generator seeded here, so the same seed gives the same offsets on
// every call.
void NoiseSeedOffsets(uint32_t randomSeed, float (&offsets)[3])
{
    RandomState random;
    random.Seed(randomSeed);
    for (float& offset : offsets)
        offset = RandomBitsToFloat(random.Next());
}

NoiseModule::NoiseModule()
{
    for (MinMaxCurve* c : {&strength, &strengthY, &strengthZ, &scrollSpeed, &remap, &remapY, &remapZ})
        c->Init(kMinMaxCurveConstant, 1.0f);
    // Reset sets all of these curves again, so its values are the defaults that count.
    Reset();
}

// Also clears scrollOffset, which is running state rather than a stored setting. The remap curves
// get their line even though remapping is off, so they are ready when it is switched on.
void NoiseModule::Reset()
{
    enabled = false;
    frequency = 0.5f;
    separateAxes = false;
    damping = true;
    octaves = 1;
    octaveMultiplier = 0.5f;
    octaveScale = 2.0f;
    quality = 2;
    scrollOffset = 0.0f;
    scrollSpeed.Init(kMinMaxCurveConstant, 0.0f);
    remapEnabled = false;
    for (MinMaxCurve* c : {&strength, &strengthY, &strengthZ})
        c->Init(kMinMaxCurveConstant, 1.0f);
    for (MinMaxCurve* c : {&remap, &remapY, &remapZ})
        SetLinearRemap(*c);
}

// Brings edited or loaded values into the ranges the kernels work with. Afterwards quality is 0 to
// 2, so Update always finds a kernel.
void NoiseModule::Validate()
{
    for (MinMaxCurve* c : {&strength, &strengthY, &strengthZ})
        ClampCurveScalar(*c);
    // Written so a NaN takes the lower bound.
    frequency = ClampParticleSetting(frequency, 0.0001f, 100000.0f);
    octaves = std::clamp(octaves, 1, 4);
    octaveMultiplier = ClampParticleSetting(octaveMultiplier, 0.0f, 1.0f);
    octaveScale = ClampParticleSetting(octaveScale, 1.0f, 4.0f);
    quality = std::clamp(quality, 0, 2);
    for (MinMaxCurve* c : {&scrollSpeed, &remap, &remapY, &remapZ})
        ClampCurveScalar(*c);
}

// One routine serves reading, writing, type description and ID remapping, so the order of fields
// and alignments is the stored layout. Reordering changes the format for existing data.
// scrollOffset is left out and is not restored by a load.
template <typename TTransfer>
void NoiseModule::Transfer(TTransfer& transfer)
{
    TransferModuleEnabled(*this, transfer);
    TransferField(transfer, "strength", strength);
    TransferField(transfer, "strengthY", strengthY);
    TransferField(transfer, "strengthZ", strengthZ);
    TransferField(transfer, "separateAxes", separateAxes);
    // Pads after the bool so that the next field starts aligned.
    TransferAlign(transfer);
    TransferField(transfer, "frequency", frequency);
    TransferField(transfer, "damping", damping);
    TransferAlign(transfer);
    TransferField(transfer, "octaves", octaves);
    TransferField(transfer, "octaveMultiplier", octaveMultiplier);
    TransferField(transfer, "octaveScale", octaveScale);
    TransferField(transfer, "quality", quality);
    TransferField(transfer, "scrollSpeed", scrollSpeed);
    TransferField(transfer, "remap", remap);
    TransferField(transfer, "remapY", remapY);
    TransferField(transfer, "remapZ", remapZ);
    // The last byte of the module: the next module follows unaligned.
    TransferField(transfer, "remapEnabled", remapEnabled);
}

// The template body is visible only in this source file, so each transfer type used elsewhere
// needs its instantiation here.
template void NoiseModule::Transfer(TypeTreeBuilder&);
template void NoiseModule::Transfer(DirectBinaryRead&);
template void NoiseModule::Transfer(SwappedBinaryRead&);
template void NoiseModule::Transfer(DirectBinaryWrite&);
template void NoiseModule::Transfer(TolerantBinaryRead&);
template void NoiseModule::Transfer(IDRemapTransfer&);

void NoiseModule::Update(const ParticleSystemMainSettings& settings, ParticleArrays& particles, uint64_t from,
                         uint64_t to, const float* stepTime, bool advanceScroll, float playbackTime)
{
    // Runs before the empty-range check, so the field keeps scrolling while there are no
    // particles. A speed of 2 over a step of 0.02 adds 0.04. Passing false lets several ranges be
    // updated at one scroll position.
    if (advanceScroll)
        scrollOffset += stepTime[0] * scrollSpeed.Evaluate(playbackTime / settings.lengthInSec, 1.0f);
    if (from >= to)
        return;
    switch (quality)
    {
    case 0:
        UpdateNoise1D(*this, particles, settings, from, to);
        break;
    case 1:
        UpdateNoise2D(*this, particles, settings, from, to);
        break;
    case 2:
        UpdateNoise3D(*this, particles, settings, from, to);
        break;
    // Reached when quality is outside 0 to 2; the error is logged and the velocities stay as they
    // were.
    default:
        EngineLog("Unexpected number of dimensions passed to particle noise", 0, __FILE__, __LINE__, kLogModeError, 0);
        break;
    }
}
