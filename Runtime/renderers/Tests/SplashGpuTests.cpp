// The splash screen drawn on Mesa's llvmpipe through the OpenGL ES device:
// the built-in GUI-texture shader over the built-in white texture, cleared to
// the background colour and read back.
#include <cmath>

#include "Runtime/GfxDevice/GfxImageServices.h"
#include "Runtime/GfxDevice/opengles/Tests/GpuSceneTestSupport.h"
#include "Runtime/core/Utilities/ElapsedRealtime.h"
#include "Runtime/graphics/BuiltinTextureSet.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/graphics/TextureModule.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/renderers/SplashImageRenderer.h"
#include "Runtime/renderers/SplashScreenSettings.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/shaders/ScriptMapper.h"
#include "Runtime/shaders/Shader.h"
#include "Tools/shaderwriter/BuiltinShaderAssets.h"

namespace
{
const TestClassRegistration s_SplashGpuClasses(
    []
    {
        Texture::RegisterClass();
        Texture2D::RegisterClass();
    });

double s_SplashGpuNow = 0.0;
double SplashGpuClock()
{
    return s_SplashGpuNow;
}

class SplashGpuTest : public GpuSceneFixture
{
protected:
    void SetUp() override
    {
        GpuSceneFixture::SetUp();
        InstallTextureImageServices();
        m_Mapper = static_cast<ScriptMapper*>(
            Object::Produce(ScriptMapper::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(kScriptMapperSlot, m_Mapper);
        for (BuiltinShaderAsset& asset : MakeBuiltinShaderAssets())
        {
            if (asset.description.name != "Hidden/Internal-GUITexture")
                continue;
            dynamic_array<uint8_t> data;
            ASSERT_TRUE(WriteShaderAsset(asset.description, data));
            auto* shader = static_cast<Shader*>(
                Object::Produce(Shader::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
            m_Assets.push_back(shader);
            ASSERT_TRUE(
                ReadWith<DirectBinaryRead>(data, [&](DirectBinaryRead& transfer) { shader->Transfer(transfer); }));
            shader->OnLoaded(0);
            m_Mapper->AddShader(shader, asset.description.name);
        }
        ASSERT_NE(ScriptMapper::FindShader("Hidden/Internal-GUITexture"), nullptr);
    }
    void TearDown() override
    {
        // The material and the texture go before the shader and the device.
        m_Splash.ReleaseDrawingResources();
        BuiltinTextureSet::Destroy();
        SetManagerInTable(kScriptMapperSlot, nullptr);
        DestroyObject(m_Mapper);
        GpuSceneFixture::TearDown();
        SetGfxImageServices(GfxImageServices());
        TextureIDRegistry::Clear();
    }

    ScriptMapper* m_Mapper = nullptr;
    SplashImageRenderer m_Splash;
};

TEST_F(SplashGpuTest, ALightPlainBackgroundIsDarkenedForTheLightLogoStyle)
{
    SplashScreenSettings settings;
    settings.m_ShowVeltoSplashScreen = true;
    settings.m_ShowVeltoSplashLogo = false;
    settings.m_SplashScreenLogoStyle = 1;
    settings.m_SplashScreenOverlayOpacity = 1.0f;
    const ColorRGBAf background(0.9f, 0.9f, 0.9f, 1.0f);
    settings.m_SplashScreenBackgroundColor = background;
    // Some engine logo, so that the sequence runs its course.
    const InstanceID engineLogo = 0x7ffff001;
    m_Splash.Configure(&settings, engineLogo, 1.0f, &SplashGpuClock);
    s_SplashGpuNow = 10.0;

    m_Splash.RenderFrame();
    EXPECT_EQ(m_Gles.Device()->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const std::vector<uint8_t> frame = m_Gles.ReadPixels();
    ASSERT_EQ(frame.size(), size_t(kFrameSize * kFrameSize * 4));

    // Style 1 darkens a colour whose brightest channel is above 0.5 by
    // k = (1 - 0.5 / 0.9) x overlay; alpha becomes k + a (1 - k) = 1, so the
    // quad replaces the clear colour.
    const float k = 1.0f - 0.5f / 0.9f;
    const int expected = int(std::lround(255.0f * 0.9f * (1.0f - k)));
    const int clear = int(std::lround(255.0f * 0.9f));
    ASSERT_GT(clear - expected, 50);
    const std::array<int, 4> first = Texel(frame, 0, 0);
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_NEAR(first[channel], expected, 1) << channel;
    EXPECT_EQ(first[3], 255);
    // One colour over the whole frame.
    for (int32_t y = 0; y < kFrameSize; ++y)
        for (int32_t x = 0; x < kFrameSize; ++x)
            ASSERT_EQ(Texel(frame, x, y), first) << x << ", " << y;
}
} // namespace
