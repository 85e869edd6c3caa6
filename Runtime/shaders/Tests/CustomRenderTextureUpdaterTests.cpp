/*
 * Tests what the custom render texture updater creates on its first update, when it repeats its
 * work, and which render target it leaves active. The fixture must create the surface map and
 * register the Hidden/BlitCopy shader before an update runs, because the updater's material is
 * expected to use that shader.
 */
#include "Runtime/shaders/CustomRenderTextureUpdater.h"

#include <gtest/gtest.h>

#include "Runtime/graphics/RenderTexture.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/Tests/ShaderFixtures.h"

namespace
{
const TestClassRegistration s_RegisterUpdaterTextureClasses(
    []
    {
        Texture::RegisterClass();
        RenderTexture::RegisterClass();
    });

class CustomRenderTextureUpdaterTest : public RuntimeShaderTest
{
protected:
    void SetUp() override
    {
        RuntimeShaderTest::SetUp();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.renderTextureFormatSupported[0] = true;
        caps.maxRenderTextureSize = 1024;
        caps.mipmappedRenderTexturesSupported = true;
        CreateRenderTextureSurfaceMap();
        m_BlitCopy = NewShader(Form("Hidden/BlitCopy", {MakeSubShader({MakePass("")})}));
        Mapper()->AddShader(m_BlitCopy, "Hidden/BlitCopy");
    }
    void TearDown() override
    {
        // The updater goes first, while the surface map and the base fixture's objects still
        // exist. It is held by a pointer so that this can happen before the member's own
        // destruction.
        m_Updater.reset();
        DestroyRenderTextureSurfaceMap();
        RuntimeShaderTest::TearDown();
    }
    // Collects every material found, not only the updater's, so a second one made by mistake would
    // show in the count.
    static std::vector<Material*> Materials()
    {
        dynamic_array<Object*> objects;
        FindObjectsOfType(Material::GetClassInfoStatic(), objects, false);
        std::vector<Material*> materials;
        for (Object* object : objects)
            materials.push_back(static_cast<Material*>(object));
        return materials;
    }

    Shader* m_BlitCopy = nullptr;
    std::unique_ptr<CustomRenderTextureUpdater> m_Updater = std::make_unique<CustomRenderTextureUpdater>();
};

TEST_F(CustomRenderTextureUpdaterTest, TheFirstUpdateMakesOneHiddenBlitMaterialAndASecondInTheFrameDoesNothing)
{
    EXPECT_TRUE(Materials().empty());
    m_Updater->Update(false);
    const std::vector<Material*> materials = Materials();
    ASSERT_EQ(1u, materials.size());
    EXPECT_EQ(m_BlitCopy, materials[0]->GetShader());
    EXPECT_EQ(61u, materials[0]->GetHideFlags());
    EXPECT_EQ(materials[0], m_Updater->GetBlitMaterial());
    EXPECT_NE(nullptr, m_Updater->GetDepthState());
    EXPECT_STREQ("_SelfTextureCube", FastPropertyName::GetName(m_Updater->GetPropertyName(7)));

    // From here only later updates are counted. The repeated Update(false) applies no targets,
    // Update(true) runs in spite of the earlier update and applies four, and neither makes another
    // material or depth state.
    m_Device.ClearCalls();
    m_Updater->Update(false);
    EXPECT_EQ(0u, m_Device.CountOf(RecordingGfxDevice::kSlot_ApplyRenderTargets));
    m_Updater->Update(true);
    EXPECT_EQ(4u, m_Device.CountOf(RecordingGfxDevice::kSlot_ApplyRenderTargets));
    EXPECT_EQ(1u, Materials().size());
    EXPECT_EQ(0u, m_Device.CountOf(RecordingGfxDevice::kSlot_CreateDepthState));
}

TEST_F(CustomRenderTextureUpdaterTest, AnUpdateLeavesTheActiveTextureActiveAtMipZeroWithoutAFace)
{
    auto* texture = static_cast<RenderTexture*>(
        Object::Produce(RenderTexture::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Objects.push_back(texture);
    texture->Reset();
    texture->SetMipMap(true);
    // Starts from mip 2 and face 3, so that the values expected after the update, mip 0 and face
    // -1, differ from the starting ones. The texture comes back as active, but its mip and face do
    // not.
    ASSERT_TRUE(RenderTexture::SetActive(texture, 2, 3, 0, 0));
    ASSERT_EQ(2, m_Device.m_ActiveTargets.mipLevel);
    m_Updater->Update(false);
    EXPECT_EQ(texture, RenderTexture::GetActive(0));
    EXPECT_EQ(texture->GetColorSurface(), m_Device.m_ActiveTargets.color[0]);
    EXPECT_EQ(0, m_Device.m_ActiveTargets.mipLevel);
    EXPECT_EQ(-1, m_Device.m_ActiveTargets.cubemapFace);
    // Deactivates the texture before the tear-down, so that it is not still the active target
    // then.
    RenderTexture::SetActive(nullptr);
}
} // namespace
