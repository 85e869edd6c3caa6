// A transition effect's fade seen as a person would: a quad drawn by the
// forward loop on Mesa's llvmpipe, its vertex colours written by the
// effect's frames, read back at the start of the run and after its end.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "Runtime/GfxDevice/opengles/Tests/GpuSceneTestSupport.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Scripts/Game/Effects/TransitionEffect.h"
#include "Scripts/Game/Tests/Effects/EffectGpuClock.h"
#include "Scripts/Game/Tests/GameTestWorld.h"

namespace GameTests
{
namespace
{
class TransitionGpuTest : public GpuSceneFixture
{
protected:
    void SetUp() override
    {
        GpuSceneFixture::SetUp();
        EnsureGameTestWorld();
        InstallEffectGpuClock();
    }
};

TEST_F(TransitionGpuTest, FadeOnVertexColoursReadsBackAtItsEndColour)
{
    OrthographicCamera(1.0f, ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f});
    // Destroyed the script world's way at the end (it carries a script).
    GameObject* quad = NewTransformObject("Fading");
    auto* filter = NewTestObject<MeshFilter>();
    filter->m_Mesh = ColouredQuad(ColorRGBA32{255, 255, 255, 255});
    quad->AddComponentInternal(filter);
    auto* renderer = NewTestObject<MeshRenderer>();
    renderer->SetMaterialCount(1);
    renderer->SetMaterialAt(UnlitMaterial(2000)->GetInstanceID(), 0);
    quad->AddComponentInternal(renderer);
    filter->AssignToRenderer();

    Ref<tovanix::TransitionEffect> effect =
        ScriptOf<tovanix::TransitionEffect>(AddScript<tovanix::TransitionEffect>(*quad));
    ASSERT_NE(effect.GetObject(), nullptr);
    // Red to blue, so that both ends show in the colour channels.
    effect->fade->fromColor = VeltoEngine::Color(1.0f, 0.0f, 0.0f, 1.0f);
    effect->fade->toColor = VeltoEngine::Color(0.0f, 0.0f, 1.0f, 1.0f);
    effect->Play();
    const int32_t centre = PixelAt(0.0f, 1.0f);
    EXPECT_EQ(Texel(RenderFrame(), centre, centre), (std::array<int, 4>{255, 0, 0, 255}));

    int32_t frames = 0;
    while (effect->get_enabled() && frames < 100)
    {
        EffectGpuTime() += EffectGpuDelta();
        effect->Update();
        ++frames;
    }
    EXPECT_FALSE(effect->get_enabled());
    EXPECT_EQ(Texel(RenderFrame(), centre, centre), (std::array<int, 4>{0, 0, 255, 255}));
    DestroyScriptTestObject(quad);
}
} // namespace
} // namespace GameTests
