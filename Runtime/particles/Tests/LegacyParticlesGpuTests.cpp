// A legacy particle drawn on the forward path on Mesa's llvmpipe: the
// renderer's node carries the particle, the draw builds its camera-facing
// quad in the dynamic buffer and the frame is read back.
#include <array>
#include <vector>

#include "Runtime/GfxDevice/opengles/Tests/GpuSceneTestSupport.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/particles/ParticleEmitter.h"
#include "Runtime/particles/ParticleRenderer.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

namespace
{
const TestClassRegistration s_LegacyParticlesGpuClasses(&RegisterLegacyParticleClasses);

using LegacyParticlesGpuTest = GpuSceneFixture;

TEST_F(LegacyParticlesGpuTest, WhiteBillboardInFrontOfTheCameraColoursTheCentre)
{
    OrthographicCamera(1.0f, ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f});
    GameObject* effect = NewTransformObject("effect");
    m_Objects.push_back(effect);
    auto* emitter = NewTestObject<EllipsoidParticleEmitter>();
    emitter->SetEmit(false);
    effect->AddComponentInternal(emitter);
    emitter->OnLoaded(0);
    auto* renderer = NewTestObject<ParticleRenderer>();
    renderer->SetMaterialCount(1);
    renderer->SetMaterialAt(UnlitMaterial(3000)->GetInstanceID(), 0);
    effect->AddComponentInternal(renderer);
    renderer->OnLoaded(0);

    // Side 0.4, under the renderer's size limit (a quarter of the view's
    // width of 2).
    emitter->EmitParticle(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0.4f, 10.0f, ColorRGBA32{255, 255, 255, 255}, 0.0f,
                          0.0f);
    renderer->MarkTransformDirty();

    const std::vector<uint8_t> frame = RenderFrame();
    const int32_t centre = PixelAt(0.0f, 1.0f);
    EXPECT_EQ(Texel(frame, centre, centre), (std::array<int, 4>{255, 255, 255, 255}));
    // Half the side is 0.2: 0.3 off the centre is background in each direction.
    const std::array<int, 4> background{0, 0, 0, 255};
    EXPECT_EQ(Texel(frame, centre, PixelAt(0.3f, 1.0f)), background);
    EXPECT_EQ(Texel(frame, centre, PixelAt(-0.3f, 1.0f)), background);
    EXPECT_EQ(Texel(frame, PixelAt(0.3f, 1.0f), centre), background);
    EXPECT_EQ(Texel(frame, PixelAt(-0.3f, 1.0f), centre), background);
}
} // namespace
