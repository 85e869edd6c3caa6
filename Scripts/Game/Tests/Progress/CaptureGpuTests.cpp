// The game's camera capture on the GLES back end (Mesa's llvmpipe): a camera
// clearing to a colour rendered into a temporary render texture and read back
// into a new texture, with its target, the active target, the pool and the
// camera's aspect as they must be afterwards.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/GfxDevice/opengles/Tests/GlesTestContext.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/graphics/RenderTexture.h"
#include "Runtime/graphics/TempRenderTexturePool.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/graphics/TextureModule.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/platform/ScreenManager.h"
#include "Runtime/platform/ScreenState.h"
#include "Scripts/Game/Progress/FileTools.h"
#include "Scripts/Game/Tests/GameTestWorld.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace GameTests
{
namespace
{
using tovanix::CaptureTools;

constexpr int32_t kCaptureScreenSize = 64;

const TestClassRegistration s_CaptureClasses(
    []
    {
        ::Camera::RegisterClass();
        GraphicsSettings::RegisterClass();
        Texture::RegisterClass();
        Texture2D::RegisterClass();
        RenderTexture::RegisterClass();
    });

class CaptureGpuTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGameTestWorld();
        ASSERT_TRUE(m_Gles.Create(kCaptureScreenSize, kCaptureScreenSize, true));
        InstallTextureImageServices();
        CreateTempRenderTexturePool();
        if (GetCameraRegistry() == nullptr)
            CreateCameraRegistry();
        if (GetManagerFromTable(kGraphicsSettingsSlot) == nullptr)
            SetManagerInTable(kGraphicsSettingsSlot, NewTestObject<GraphicsSettings>());
        RegisterCameraServices();
        // The real screen manager, over a square screen of the capture's size.
        ResetScreenState();
        GetScreenState().width = kCaptureScreenSize;
        GetScreenState().height = kCaptureScreenSize;
        CreateScreenManager();

        m_Object = NewScriptTestObject("capture camera");
        m_Camera = NewTestObject<::Camera>();
        m_Camera->SetClearFlags(::Camera::kClearSolidColor);
        m_Camera->SetBackgroundColor(ColorRGBAf{1.0f, 0.0f, 1.0f, 1.0f});
        m_Object->AddComponentInternal(m_Camera);
        m_Camera->OnLoaded(0);
    }
    void TearDown() override
    {
        DestroyScriptTestObject(m_Object);
        DestroyTempRenderTexturePool();
        UnregisterCameraServices();
        ReleaseScreenManager();
        ResetScreenState();
        m_Gles.Destroy();
    }

    Ref<VeltoEngine::Camera> CameraWrapper() const
    {
        return Ref<VeltoEngine::Camera>::FromObject(ScriptWrapperOf(m_Camera));
    }

    // Pixels that are not the camera's clear colour.
    static int WrongPixels(Ref<VeltoEngine::Texture2D> texture)
    {
        int wrong = 0;
        for (int32_t y = 0; y < texture->get_height(); ++y)
            for (int32_t x = 0; x < texture->get_width(); ++x)
            {
                const VeltoEngine::Color c = texture->GetPixel(x, y);
                wrong += c.r != 1.0f || c.g != 0.0f || c.b != 1.0f || c.a != 1.0f;
            }
        return wrong;
    }

    GlesTestContext m_Gles;
    GameObject* m_Object = nullptr;
    ::Camera* m_Camera = nullptr;
};

TEST_F(CaptureGpuTest, RenderToTextureHoldsTheCamerasPictureAndGivesEverythingBack)
{
    m_Camera->SetAspect(3.0f);
    Ref<VeltoEngine::Texture2D> texture = CaptureTools::RenderToTexture(CameraWrapper(), 16, 8, 24);
    ASSERT_TRUE(texture.GetObject() != nullptr);
    EXPECT_EQ(texture->get_width(), 16);
    EXPECT_EQ(texture->get_height(), 8);
    EXPECT_EQ(WrongPixels(texture), 0);
    auto* engine = static_cast<::Texture2D*>(static_cast<Object*>(texture->m_CachedPtr));
    EXPECT_EQ(engine->GetTextureFormat(), 5); // four bytes per pixel, alpha first

    EXPECT_EQ(m_Camera->GetTargetTexture(), 0);
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    EXPECT_EQ(GetTempRenderTexturePool()->GetLentCount(), 0u);
    EXPECT_EQ(GetTempRenderTexturePool()->GetFreeCount(), 1u);
    // Another shape than the screen's: the aspect was reset to follow the
    // target, so once the target is cleared it follows the (square) screen
    // again instead of keeping the 3 it was given.
    EXPECT_FLOAT_EQ(m_Camera->GetAspect(), 1.0f);

    // The pixels encode as a PNG of the same size.
    Ref<Array<uint8_t>> png = texture->EncodeToPNG();
    ASSERT_TRUE(png.GetObject() != nullptr);
    EXPECT_GT(png->Length(), 8);
}

TEST_F(CaptureGpuTest, AtTheScreensSizeTheCamerasAspectIsLeftAlone)
{
    m_Camera->SetAspect(3.0f);
    Ref<VeltoEngine::Texture2D> texture =
        CaptureTools::RenderToTexture(CameraWrapper(), kCaptureScreenSize, kCaptureScreenSize, 0);
    EXPECT_EQ(WrongPixels(texture), 0);
    EXPECT_FLOAT_EQ(m_Camera->GetAspect(), 3.0f);
}
} // namespace
} // namespace GameTests
