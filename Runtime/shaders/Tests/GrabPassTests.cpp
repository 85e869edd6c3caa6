/*
 * Applies grab passes against a recording graphics device and checks which textures the screen was
 * copied into and what the temporary texture pool holds afterwards. The fixture installs a fake
 * camera service, builds passes from serialized form and turns the device's recorded calls back
 * into texture pointers. A grab takes its size from the active render texture if there is one,
 * otherwise from the camera. Pool counts show whether a texture is still lent out or has been
 * given back, so grabs must be released before the pool is destroyed.
 */
#include "Runtime/shaders/GrabPasses.h"

#include <gtest/gtest.h>

#include <string>

#include "Runtime/graphics/RenderTexture.h"
#include "Runtime/graphics/TempRenderTexturePool.h"
#include "Runtime/graphics/TextureServices.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/Tests/ShaderFixtures.h"

namespace
{
const TestClassRegistration s_RegisterGrabTextureClasses(
    []
    {
        Texture::RegisterClass();
        RenderTexture::RegisterClass();
    });

// A camera of 1024 x 768 pixels at (8, 4), or none.
class GrabCameras final : public IRenderTargetCameraService
{
public:
    // The rectangle is filled in even when there is no camera; the return value alone says whether
    // it counts.
    bool CurrentCamera(RenderTargetCameraInfo& info) override
    {
        info.x = 8;
        info.y = 4;
        info.width = 1024;
        info.height = 768;
        info.colorFormat = 0;
        return m_HasCamera;
    }
    bool CurrentCameraPixelSize(int32_t&, int32_t&) override { return false; }
    bool BackBufferViewport(int32_t&, int32_t&, int32_t&, int32_t&) override { return false; }
    void ForgetRenderTexture(int32_t) override {}
    bool m_HasCamera = true;
};

class GrabPassTest : public RuntimeShaderTest
{
protected:
    // All formats are marked as supported and the size limit is above 1024, so capabilities don't
    // get in the way of the grabs. The surface map is created before the pool, and TearDown
    // removes them in reverse.
    void SetUp() override
    {
        RuntimeShaderTest::SetUp();
        GraphicsCaps& caps = GetGraphicsCaps();
        for (bool& supported : caps.renderTextureFormatSupported)
            supported = true;
        caps.maxRenderTextureSize = 4096;
        caps.npotRenderTextureSupport = 2;
        CreateRenderTextureSurfaceMap();
        CreateTempRenderTexturePool();
    }
    void TearDown() override
    {
        // Gives the grabbed textures back while the pool still exists.
        ReleaseGrabTextures();
        for (ShaderLab::RuntimePass* pass : m_Passes)
            pass->Release();
        DestroyTempRenderTexturePool();
        DestroyRenderTextureSurfaceMap();
        RuntimeShaderTest::TearDown();
    }

    // The fixture keeps the built pass and releases it in TearDown, so tests must not release it
    // themselves.
    ShaderLab::RuntimePass* GrabPass(const char* textureName)
    {
        SerializedPass stored;
        stored.m_Type = kSerializedPassGrab;
        stored.m_TextureName = textureName;
        m_Passes.push_back(ShaderLab::RuntimePass::BuildGrab(stored));
        return m_Passes.back();
    }
    void Apply(ShaderLab::RuntimePass* pass)
    {
        ShaderLab::RuntimePass::Apply(pass, 0, nullptr, *GetGlobalPassApplyContext(), nullptr, nullptr, nullptr);
    }
    // The textures the grabs copied into, in order.
    std::vector<Texture*> GrabbedTextures() const
    {
        std::vector<Texture*> textures;
        // The first recorded argument is the destination's instance ID as decimal text, which is
        // looked up again here. A pass that copied nothing leaves no call and so no element.
        for (const RecordedGfxCall& call : m_Device.CallsOf(RecordingGfxDevice::kSlot_GrabIntoRenderTexture))
            textures.push_back(FindTextureByID(std::stoi(call.arguments[0])));
        return textures;
    }

    GrabCameras m_Cameras;
    // Declared after m_Cameras because it is given that object's address; members are destroyed in
    // reverse, so it goes first.
    ScopedOwnerService<IRenderTargetCameraService> m_ScopedCameras{RenderTargetCameraServiceSlot(), &m_Cameras};
    std::vector<ShaderLab::RuntimePass*> m_Passes;
};

// Two separate passes share one name, so the second finds the first's texture and makes no copy.
// Releasing returns the texture to the pool's free list rather than destroying it.
TEST_F(GrabPassTest, NamedGrabsOfOneNameCopyOnceAndShareTheTexture)
{
    Apply(GrabPass("_Behind"));
    Apply(GrabPass("_Behind"));
    const std::vector<Texture*> grabbed = GrabbedTextures();
    ASSERT_EQ(1u, grabbed.size());
    ASSERT_NE(nullptr, grabbed[0]);
    EXPECT_STREQ("GrabPass Temp", grabbed[0]->GetName());
    EXPECT_EQ(1u, GetTempRenderTexturePool()->GetLentCount());
    // The copy is of the camera's rectangle, clipped to the texture.
    const std::vector<std::string> call =
        m_Device.CallsOf(RecordingGfxDevice::kSlot_GrabIntoRenderTexture)[0].arguments;
    EXPECT_EQ((std::vector<std::string>{"8", "4", "1024", "768"}),
              std::vector<std::string>(call.begin() + 2, call.end()));
    // A camera's end gives it back.
    ReleaseGrabTextures();
    EXPECT_EQ(0u, GetTempRenderTexturePool()->GetLentCount());
    EXPECT_EQ(1u, GetTempRenderTexturePool()->GetFreeCount());
}

// The second grab takes its texture before the first is given back, otherwise the pool could hand
// out the same one again. That leaves one texture lent and one free.
TEST_F(GrabPassTest, UnnamedGrabsEachTakeAFreshTextureAndGiveThePreviousBack)
{
    ShaderLab::RuntimePass* pass = GrabPass("");
    Apply(pass);
    Apply(pass);
    const std::vector<Texture*> grabbed = GrabbedTextures();
    ASSERT_EQ(2u, grabbed.size());
    EXPECT_NE(grabbed[0], grabbed[1]);
    EXPECT_EQ(1u, GetTempRenderTexturePool()->GetLentCount());
    EXPECT_EQ(1u, GetTempRenderTexturePool()->GetFreeCount());
}

TEST_F(GrabPassTest, WithARenderTextureActiveTheGrabHasItsSize)
{
    auto* target = static_cast<RenderTexture*>(
        Object::Produce(RenderTexture::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Objects.push_back(target);
    target->Reset();
    // 100 x 50 differs from the camera's 1024 x 768, so the result shows which of the two was
    // used.
    target->SetWidth(100);
    target->SetHeight(50);
    ASSERT_TRUE(RenderTexture::SetActive(target));
    Apply(GrabPass("_Behind"));
    const std::vector<Texture*> grabbed = GrabbedTextures();
    ASSERT_EQ(1u, grabbed.size());
    EXPECT_EQ(100, grabbed[0]->GetDataWidth());
    EXPECT_EQ(50, grabbed[0]->GetDataHeight());
    // Deactivated before TearDown, while the target still exists.
    RenderTexture::SetActive(nullptr);
}

// The created count shows that the camera is asked before a texture is taken from the pool, so a
// refused grab costs nothing.
TEST_F(GrabPassTest, WithoutACameraAGrabDoesNothing)
{
    m_Cameras.m_HasCamera = false;
    Apply(GrabPass("_Behind"));
    EXPECT_TRUE(GrabbedTextures().empty());
    EXPECT_EQ(0, GetTempRenderTexturePool()->GetCreatedCount());
}
} // namespace
