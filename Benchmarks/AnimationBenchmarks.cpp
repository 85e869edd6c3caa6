// Animation benchmarks. Sampling: one Animation::SampleAnimation of a legacy
// state whose clip has 1,000 float curves, each bound to the activity of its
// own child object (value 1, so no object changes state), against 1,000
// SampleClamped calls on the same curves. Unpacking: Decompress of a 500-key
// compressed rotation curve against copying the 500 keys of a plain curve.
#include <cmath>
#include <string>
#include <vector>

#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/animation/Animation.h"
#include "Runtime/animation/CompressedAnimationCurve.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/GameObjectClasses.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/transform/Transform.h"
#include "Runtime/transform/TransformHierarchy.h"

namespace
{
const TestClassRegistration s_BenchAnimationGameObjects(&RegisterGameObjectClasses);
const TestClassRegistration s_BenchAnimationTransforms(&RegisterTransformModule);
const TestClassRegistration s_BenchAnimationClasses(&RegisterAnimationClasses);

constexpr int kBenchCurveCount = 1000;
constexpr int kBenchRotationKeys = 500;

template <typename T>
T* AnimationBenchNew()
{
    T* object = static_cast<T*>(Object::Produce(T::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    object->Reset();
    return object;
}

GameObject* AnimationBenchObject(const char* name)
{
    GameObject* gameObject = AnimationBenchNew<GameObject>();
    gameObject->SetName(name);
    gameObject->AddComponentInternal(AnimationBenchNew<Transform>());
    gameObject->SetActive(true);
    return gameObject;
}

AnimationCurve AnimationBenchCurve(int index)
{
    AnimationCurve curve;
    for (int k = 0; k < 4; ++k)
    {
        Keyframe key(float(k) * 0.5f, 1.0f + 0.001f * float(index + k));
        curve.InsertKey(key);
    }
    return curve;
}

struct AnimationSamplingFixture
{
    AnimationSamplingFixture()
    {
        EnsureObjectModelForTests();
        root = AnimationBenchObject("Root");
        clip = AnimationBenchNew<AnimationClip>();
        clip->SetName("Many");
        clip->SetLegacy(true);
        clip->SetWrapMode(kWrapLoop);
        for (int i = 0; i < kBenchCurveCount; ++i)
        {
            const std::string name = "C" + std::to_string(i);
            GameObject* child = AnimationBenchObject(name.c_str());
            child->GetTransform()->SetParent(root->GetTransform(), kTransformWorldPositionStays);
            clip->AddFloatCurve(AnimationBenchCurve(i), name.c_str(), GameObject::GetClassInfoStatic(), "m_IsActive");
        }
        clip->OnLoaded(0);
        animation = AnimationBenchNew<Animation>();
        animation->m_Animations.push_back(clip);
        root->AddComponentInternal(animation);
        animation->Play("Many", kStopSameLayer);
        animation->SampleAnimation(); // binds once outside the timed loop
    }
    GameObject* root = nullptr;
    AnimationClip* clip = nullptr;
    Animation* animation = nullptr;
};

AnimationSamplingFixture& SamplingFixture()
{
    static AnimationSamplingFixture s_Fixture;
    return s_Fixture;
}

void BM_SampleAnimationThousandFloatCurves(benchmark::State& state)
{
    AnimationSamplingFixture& fixture = SamplingFixture();
    AnimationState* playing = fixture.animation->GetState("Many");
    float time = 0.0f;
    for (auto _ : state)
    {
        time = time > 1.4f ? 0.0f : time + 0.016f;
        playing->SetTime(time);
        fixture.animation->SampleAnimation();
    }
    state.SetItemsProcessed(state.iterations() * kBenchCurveCount);
}
BENCHMARK(BM_SampleAnimationThousandFloatCurves)->Unit(benchmark::kMicrosecond);

void BM_SampleClampedThousandFloatCurves(benchmark::State& state)
{
    AnimationSamplingFixture& fixture = SamplingFixture();
    const auto& curves = fixture.clip->GetFloatCurves();
    float time = 0.0f;
    for (auto _ : state)
    {
        time = time > 1.4f ? 0.0f : time + 0.016f;
        float sum = 0.0f;
        for (const FloatCurve& curve : curves)
            sum += curve.curve.SampleClamped(time);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kBenchCurveCount);
}
BENCHMARK(BM_SampleClampedThousandFloatCurves)->Unit(benchmark::kMicrosecond);

QuaternionCurve AnimationBenchRotationCurve()
{
    QuaternionCurve record;
    for (int k = 0; k < kBenchRotationKeys; ++k)
    {
        const float angle = 0.01f * float(k);
        KeyframeTpl<Quaternionf> key(float(k) / 30.0f, Quaternionf(0.0f, std::sin(angle), 0.0f, std::cos(angle)));
        key.inSlope = key.outSlope = Quaternionf(0.0f, 0.01f * std::cos(angle), 0.0f, -0.01f * std::sin(angle));
        record.curve.m_Curve.PushBack(key);
    }
    return record;
}

void BM_DecompressRotationCurve500Keys(benchmark::State& state)
{
    CompressedAnimationCurve packed;
    CompressedAnimationCurve::Compress(packed, AnimationBenchRotationCurve());
    QuaternionCurve out;
    for (auto _ : state)
    {
        CompressedAnimationCurve::Decompress(packed, out);
        benchmark::DoNotOptimize(out.curve.m_Curve.data());
    }
    state.SetItemsProcessed(state.iterations() * kBenchRotationKeys);
}
BENCHMARK(BM_DecompressRotationCurve500Keys)->Unit(benchmark::kMicrosecond);

void BM_CopyRotationCurve500Keys(benchmark::State& state)
{
    const QuaternionCurve source = AnimationBenchRotationCurve();
    QuaternionCurve out;
    for (auto _ : state)
    {
        out.curve.m_Curve = source.curve.m_Curve;
        benchmark::DoNotOptimize(out.curve.m_Curve.data());
    }
    state.SetItemsProcessed(state.iterations() * kBenchRotationKeys);
}
BENCHMARK(BM_CopyRotationCurve500Keys)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv);
}
