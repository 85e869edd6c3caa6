// The menus' tweens on the script runtime alone (no engine objects):
// - AlphaTweenFrame: one frame of 100 AlphaTweens in their show, each with one
//   material whose colour goes through the colour natives (a plain store
//   here), against AlphaFramePlain: the same interpolation and stores as a
//   plain C++ loop over an array of records.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdlib>
#include <vector>

#include "Platform/ambrel/RuntimeApi.h"
#include "Runtime/math/Color.h"
#include "Runtime/memory/AllocationManager.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Menus/Tweens.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"

namespace MenuBench
{
namespace
{
constexpr int32_t kMenuBenchTweens = 100;
constexpr float kMenuBenchDelta = 1.0f / 60.0f;

// The colour native's work: one store per material.
VeltoEngine::Color s_MenuBenchColors[kMenuBenchTweens + 1];

float MenuBenchDeltaTime()
{
    return kMenuBenchDelta;
}

int32_t MenuBenchPropertyToId(System::String*)
{
    return 7;
}

void MenuBenchSetColor(VeltoEngine::Material*, int32_t, ColorRGBAf* color)
{
    // The materials have no engine object: every store lands in one slot.
    s_MenuBenchColors[kMenuBenchTweens] = std::bit_cast<VeltoEngine::Color>(*color);
}

void EnsureMenuBenchRuntime()
{
    static bool started = []
    {
        AllocationManagerInstance().EnsureMainThreadAllocators();
        VeltoEngine::RegisterVeltoEngineImage();
        tovanix::RegisterGameImage();
        ambrel::AddInternalCall("VeltoEngine.Time::get_deltaTime", &MenuBenchDeltaTime);
        ambrel::AddInternalCall("VeltoEngine.Shader::PropertyToID", &MenuBenchPropertyToId);
        ambrel::AddInternalCall("VeltoEngine.Material::INTERNAL_CALL_SetColorImpl", &MenuBenchSetColor);
        RuntimeApiInit("AMBREL Root Domain");
        return RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), "VeltoEngine.dll") != nullptr
            && RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), tovanix::kGameImageName) != nullptr;
    }();
    if (!started)
        std::abort();
}

Ref<Array<tovanix::AlphaTween>> s_MenuBenchTweens;

void BM_AlphaTweenFrame(benchmark::State& state)
{
    EnsureMenuBenchRuntime();
    s_MenuBenchTweens = Array<tovanix::AlphaTween>::New(kMenuBenchTweens);
    for (int32_t i = 0; i < kMenuBenchTweens; ++i)
    {
        Ref<tovanix::AlphaTween> tween = New<tovanix::AlphaTween>();
        tween->duration = 1.0e9f; // showing for the whole run
        tween->colorId = 7;
        tween->materials = Array<VeltoEngine::Material>::New(1);
        tween->baseColors = Array<VeltoEngine::Color>::New(1);
        (*tween->materials)[0] = New<VeltoEngine::Material>();
        (*tween->baseColors)[0] = VeltoEngine::Color(1.0f, 1.0f, 1.0f, 0.0f);
        tween->state = tovanix::TweenState::Showing;
        (*s_MenuBenchTweens)[i] = tween;
    }
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kMenuBenchTweens; ++i)
            (*s_MenuBenchTweens)[i]->Update();
        benchmark::ClobberMemory();
    }
    s_MenuBenchTweens = nullptr;
}
BENCHMARK(BM_AlphaTweenFrame);

struct MenuBenchPlainTween
{
    float timer = 0.0f;
    float duration = 1.0e9f;
    float maxAlpha = 1.0f;
    VeltoEngine::Color color{1.0f, 1.0f, 1.0f, 0.0f};
    VeltoEngine::Color* target = nullptr;
};

void BM_AlphaFramePlain(benchmark::State& state)
{
    std::vector<MenuBenchPlainTween> tweens(kMenuBenchTweens);
    for (int32_t i = 0; i < kMenuBenchTweens; ++i)
        tweens[i].target = &s_MenuBenchColors[i];
    for (auto _ : state)
    {
        const float delta = MenuBenchDeltaTime();
        for (MenuBenchPlainTween& tween : tweens)
        {
            tween.timer += delta;
            tween.color.a = tween.maxAlpha * (tween.timer / tween.duration);
            *tween.target = tween.color;
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AlphaFramePlain);
} // namespace
} // namespace MenuBench

BENCHMARK_MAIN();
