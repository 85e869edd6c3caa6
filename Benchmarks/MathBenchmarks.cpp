// Skinning: SkinVerticesNeon with 4 bone influences over 100k vertices
// (position and normal) against a straightforward per-vertex loop that
// transforms by each bone and sums the weighted results. Items are vertices.
//
// Curves: AnimationCurve::Sample at slowly advancing times (the warm-cache case
// of playback) against a binary search for the segment plus a Hermite
// evaluation at every sample. Items are samples.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/math/AnimationCurve.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/VertexKernels.h"

namespace
{
const size_t kVertexCount = 100000;
const int kBoneCount = 32;

// The arrays built from this go to SkinVerticesNeon as a bare pointer, so the field order and the
// 32-byte size are part of the call's contract: four weights first, then four bone indices.
struct SkinInfluence4
{
    float weights[4];
    uint32_t indices[4];
};

// Input shared by both skinning benchmarks. Each vertex takes six consecutive floats, position
// then normal, and output has the same layout and size as vertices.
struct SkinFixture
{
    SkinFixture()
        : bones(kBoneCount)
        , vertices(kVertexCount * 6)
        , influences(kVertexCount)
        , output(kVertexCount * 6)
    {
        for (int b = 0; b < kBoneCount; ++b)
            bones[b].SetTRS(Vector3f(float(b), 0.5f * b, -float(b)),
                            Normalize(Quaternionf(0.01f * b, 0.2f, -0.1f, 1.0f)),
                            Vector3f(1.0f, 1.0f + 0.01f * b, 1.0f));
        // The fixed seed gives every run the same vertices, weights and bone indices, so timings
        // compare like with like.
        uint32_t seed = 12345;
        auto next = [&seed]
        {
            // Unsigned arithmetic wraps modulo 2^32. The low bits of such a generator repeat
            // quickly (the lowest one merely alternates), so the shift drops eight of them before
            // callers take a remainder.
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        for (size_t v = 0; v < kVertexCount; ++v)
        {
            // Components fall between -1.0 and 0.999; a draw of 1500 gives 0.5. Normals are
            // therefore not unit length.
            for (int i = 0; i < 6; ++i)
                vertices[v * 6 + i] = float(next() % 2000) / 1000.0f - 1.0f;
            float total = 0.0f;
            for (int i = 0; i < 4; ++i)
            {
                // The added 1 keeps every weight positive, so total is at least 4 and the division
                // below never meets zero. Raw weights 10, 20, 30 and 40 become 0.1, 0.2, 0.3 and
                // 0.4.
                influences[v].weights[i] = float(next() % 100 + 1);
                // The same bone may be drawn twice for one vertex; its weights then simply add up.
                influences[v].indices[i] = next() % kBoneCount;
                total += influences[v].weights[i];
            }
            for (float& w : influences[v].weights)
                w /= total;
        }
    }

    std::vector<Matrix4x4f> bones;
    std::vector<float> vertices;
    std::vector<SkinInfluence4> influences;
    std::vector<float> output;
};

// Built on the first call and kept afterwards. Both benchmarks call it ahead of their timed loop,
// which leaves construction out of the measurement.
SkinFixture& Fixture()
{
    static SkinFixture fixture;
    return fixture;
}

void BM_SkinVerticesKernel4Bones(benchmark::State& state)
{
    SkinFixture& f = Fixture();
    for (auto _ : state)
    {
        SkinVerticesNeon(4, SkinLayout::kPositionNormal, f.bones.data(), f.vertices.data(),
                         f.vertices.data() + f.vertices.size(), f.influences.data(), f.output.data());
        // Marks the output as observed, so the compiler can't discard the stores of an iteration
        // whose results nobody reads.
        benchmark::DoNotOptimize(f.output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kVertexCount));
}
BENCHMARK(BM_SkinVerticesKernel4Bones)->Unit(benchmark::kMicrosecond);

void BM_SkinVerticesNaiveLoop4Bones(benchmark::State& state)
{
    SkinFixture& f = Fixture();
    for (auto _ : state)
    {
        for (size_t v = 0; v < kVertexCount; ++v)
        {
            const float* in = &f.vertices[v * 6];
            const Vector3f position(in[0], in[1], in[2]);
            const Vector3f normal(in[3], in[4], in[5]);
            Vector3f skinnedPosition, skinnedNormal;
            for (int i = 0; i < 4; ++i)
            {
                const Matrix4x4f& bone = f.bones[f.influences[v].indices[i]];
                const float w = f.influences[v].weights[i];
                skinnedPosition += bone.MultiplyPoint3(position) * w;
                skinnedNormal += bone.MultiplyVector3(normal) * w;
            }
            float* out = &f.output[v * 6];
            // Copies three floats each: position to slots 0-2, normal to slots 3-5. The blended
            // normal is stored as summed, without renormalising.
            std::memcpy(out, &skinnedPosition, 12);
            std::memcpy(out + 3, &skinnedNormal, 12);
        }
        benchmark::DoNotOptimize(f.output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kVertexCount));
}
BENCHMARK(BM_SkinVerticesNaiveLoop4Bones)->Unit(benchmark::kMicrosecond);

const int kCurveKeys = 64;
const int kSamplesPerRun = 100000;

AnimationCurve MakeBenchmarkCurve()
{
    AnimationCurve curve;
    for (int i = 0; i < kCurveKeys; ++i)
    {
        // Key times 0 to 63 ascend, as the binary search requires. Values stay within -5 to 5 and
        // slopes within -2 to 2; key 1 gets value 37 % 11 - 5 = -1 and slope -1.
        Keyframe key(float(i), float((i * 37) % 11) - 5.0f);
        key.inSlope = key.outSlope = float(i % 5) - 2.0f;
        curve.m_Curve.PushBack(key);
    }
    // Keys were pushed straight into m_Curve, so the segment cache is reset once they are all in
    // place.
    curve.ResetSegmentCache();
    return curve;
}

// Sample times sweep the key range in small steps, as playback does.
float SampleTime(int i)
{
    // A step is 63 / 100000 = 0.00063, so about 1587 successive samples share a segment and the
    // last one lands just short of the final key.
    return float(i) * (float(kCurveKeys - 1) / float(kSamplesPerRun));
}

void BM_CurveSampleWarmCache(benchmark::State& state)
{
    AnimationCurve curve = MakeBenchmarkCurve();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kSamplesPerRun; ++i)
            sum += curve.Sample(SampleTime(i));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSamplesPerRun);
}
BENCHMARK(BM_CurveSampleWarmCache)->Unit(benchmark::kMicrosecond);

void BM_CurveSampleBinarySearch(benchmark::State& state)
{
    AnimationCurve curve = MakeBenchmarkCurve();
    const Keyframe* keys = curve.m_Curve.data();
    const int count = curve.GetKeyCount();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kSamplesPerRun; ++i)
        {
            const float t = SampleTime(i);
            // Finds the first key strictly later than t. For t = 2.5, and equally for t = 2, that
            // is key 3, making key 2 the left end.
            const Keyframe* upper =
                std::upper_bound(keys, keys + count, t, [](float x, const Keyframe& k) { return x < k.time; });
            const int left = std::max(int(upper - keys) - 1, 0);
            // At or past the last key both ends are the same key, dx is zero and the key's value
            // is held.
            const int right = std::min(left + 1, count - 1);
            const Keyframe& l = keys[left];
            const Keyframe& r = keys[right];
            const float dx = r.time - l.time;
            float value = l.value;
            if (dx != 0.0f)
            {
                // Slopes are per unit of time while s runs from 0 to 1, hence the factor dx.
                // Halfway between keys 0 and 1 (values -5 and -1, slopes -2 and -1) the terms are
                // -2.5 - 0.25 + 0.125 - 0.5 = -3.125.
                const float s = (t - l.time) / dx, s2 = s * s, s3 = s2 * s;
                value = l.value * (2.0f * s3 - 3.0f * s2 + 1.0f) + dx * l.outSlope * (s3 - 2.0f * s2 + s) +
                        dx * r.inSlope * (s3 - s2) + r.value * (3.0f * s2 - 2.0f * s3);
            }
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSamplesPerRun);
}
BENCHMARK(BM_CurveSampleBinarySearch)->Unit(benchmark::kMicrosecond);
} // namespace

// Expands to main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
