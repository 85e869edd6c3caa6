// Clearing the active target on the GLES back end on Mesa's llvmpipe: the
// device's clear and the builtin clear shader's eight passes leave the same
// pixels. ctest label "gpu".
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Tests/GlesTestContext.h"
#include "Runtime/camera/RenderTargetUtilities.h"
#include "Runtime/camera/Tests/CameraTestSupport.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/Shader.h"
#include "Tools/shaderwriter/BuiltinShaderAssets.h"
#include "Tools/shaderwriter/ShaderAssetWriter.h"

namespace
{
constexpr int kClearGpuSize = 64;

// File-level because ClearGpuShaderLookup is registered as a plain function and is handed nothing
// but a name. SetUp fills the pointer; TearDown and the last part of the test set it back to null.
Shader* s_ClearGpuShader = nullptr;

Shader* ClearGpuShaderLookup(const char* name)
{
    return std::string(name) == "Internal-Clear.shader" ? s_ClearGpuShader : nullptr;
}

class ClearTargetGpuTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        ASSERT_TRUE(m_Gles.Create(kClearGpuSize, kClearGpuSize, true));
        for (BuiltinShaderAsset& asset : MakeBuiltinShaderAssets())
        {
            if (asset.description.name != "Hidden/InternalClear")
                continue;
            dynamic_array<uint8_t> data;
            // The shader takes the route of a stored asset: written to bytes, read back through
            // Transfer, then completed by OnLoaded. The clear passes are therefore tested together
            // with their serialized form.
            ASSERT_TRUE(WriteShaderAsset(asset.description, data));
            s_ClearGpuShader = static_cast<Shader*>(
                Object::Produce(Shader::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
            ASSERT_TRUE(ReadWith<DirectBinaryRead>(data, [&](DirectBinaryRead& transfer)
                                                   { s_ClearGpuShader->Transfer(transfer); }));
            s_ClearGpuShader->OnLoaded(0);
        }
        ASSERT_NE(s_ClearGpuShader, nullptr);
        m_SavedLookup = GetBuiltinShaderLookup();
        SetBuiltinShaderLookup(&ClearGpuShaderLookup);
        // Asked before the create call, because afterwards a global context exists either way.
        // TearDown destroys the context only if there was none before this test.
        m_OwnsPassContext = GetGlobalPassApplyContext() == nullptr;
        CreateGlobalPassApplyContext();
    }
    void TearDown() override
    {
        GetGraphicsCaps().clearsWithShader = false;
        // The former lookup goes back in before the shader is destroyed, so the shader cannot be
        // found by name while it is going away.
        SetBuiltinShaderLookup(m_SavedLookup);
        if (s_ClearGpuShader != nullptr)
            DestroyObject(s_ClearGpuShader);
        s_ClearGpuShader = nullptr;
        if (m_OwnsPassContext)
            DestroyGlobalPassApplyContext();
        CameraFixture::TearDown();
        m_Gles.Destroy();
    }
    // Fills the target with a colour the clears must replace, clears, and
    // reads the target back.
    std::vector<uint8_t> ClearedPixels(const ColorRGBAf& colour)
    {
        // Goes straight to the device, so the fill lands whatever clearsWithShader says and
        // whatever the shader lookup returns.
        m_Gles.Device()->Clear(kClearTargetColor, ColorRGBAf{0.2f, 0.9f, 0.4f, 1.0f}, 1.0f, 0);
        ClearRenderTarget(kClearTargetColor | kClearTargetDepth, colour, 1.0f, 0, *GetGlobalPassApplyContext());
        EXPECT_EQ(m_Gles.Device()->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return m_Gles.ReadPixels();
    }

    GlesTestContext m_Gles;
    BuiltinShaderLookup m_SavedLookup = nullptr;
    bool m_OwnsPassContext = false;
};
} // namespace

TEST_F(ClearTargetGpuTest, TheDeviceClearAndTheClearShaderGiveTheSamePixels)
{
    const ColorRGBAf colour{1.0f, 0.5f, 0.0f, 1.0f};
    const std::vector<uint8_t> direct = ClearedPixels(colour);
    ASSERT_EQ(direct.size(), static_cast<size_t>(kClearGpuSize * kClearGpuSize * 4));
    EXPECT_EQ(direct[0], 255);
    // 0.5 * 255 = 127.5, which the 8-bit target holds as 128.
    EXPECT_EQ(direct[1], 128);
    EXPECT_EQ(direct[2], 0);

    GetGraphicsCaps().clearsWithShader = true;
    const std::vector<uint8_t> drawn = ClearedPixels(colour);
    EXPECT_EQ(drawn, direct);

    // Without the shader a shader clear does nothing at all.
    SetBuiltinShaderLookup(nullptr);
    DestroyObject(s_ClearGpuShader);
    // Nulled after the destroy so that TearDown does not destroy the shader a second time.
    s_ClearGpuShader = nullptr;
    const std::vector<uint8_t> untouched = ClearedPixels(colour);
    // 0.9 * 255 = 229.5, stored as 230: green still has the fill's value, where a clear that took
    // effect would have left 128.
    EXPECT_EQ(untouched[1], 230);
}
