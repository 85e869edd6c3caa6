// The GI texture overlay on llvmpipe: its frame, the texture inside it with
// the properties each kind is shown with, and the renderer's UV layout over
// it, drawn with test shaders under the debug shaders' names.
#include <array>
#include <string>
#include <vector>

#include "Runtime/GI/GIDebugViews.h"
#include "Runtime/GI/GIInputs.h"
#include "Runtime/GI/Tests/GIGpuTestSupport.h"
#include "Runtime/graphics/Texture2D.h"

namespace
{
const TestClassRegistration s_GIDebugViewsGpuClasses(
    []
    {
        Texture::RegisterClass();
        Texture2D::RegisterClass();
    });

// Shows the values the texture is drawn with: red _StaticUV1, green
// (_Decode_HDR.x + 1) / 100, blue _ConvertToLinearSpace.
const char* const kTextureValuesGlsl =
    "#ifdef VERTEX\n"
    "in vec4 _glesVertex;\n"
    "uniform highp mat4 velto_ObjectToWorld;\n"
    "uniform highp mat4 velto_MatrixVP;\n"
    "void main() { gl_Position = velto_MatrixVP * (velto_ObjectToWorld * _glesVertex); }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "precision highp float;\n"
    "uniform float _StaticUV1;\n"
    "uniform vec4 _Decode_HDR;\n"
    "uniform float _ConvertToLinearSpace;\n"
    "out vec4 fragColour;\n"
    "void main() { fragColour = vec4(_StaticUV1, (_Decode_HDR.x + 1.0) / 100.0, _ConvertToLinearSpace, 1.0); }\n"
    "#endif\n";

using Pixel = std::array<int, 4>;

class GIDebugViewsGpuTest : public GIGpuSceneTest
{
protected:
    void SetUp() override
    {
        GIGpuSceneTest::SetUp();
        AddNamedShader("Unlit/Color", kGISolidColourGlsl, {{"_Color", kSerializedPropertyColor}});
        // The layout in cyan.
        AddNamedShader("Hidden/GIDebug/UV1sAsPositions", UVPlacedColourGlsl({0.0f, 1.0f, 1.0f}).c_str(),
                       {{"_Color", kSerializedPropertyColor}, {"_StaticUV1", kSerializedPropertyFloat}});
        m_Texture = BuildSystemTexture(8, 4, kGIAlbedoTexture);
        m_Assets.insert(m_Assets.begin(), m_Texture);
    }
    void TearDown() override
    {
        ForgetGIDebugMaterials();
        GIGpuSceneTest::TearDown();
    }
    void AddTextureShader()
    {
        AddNamedShader("Hidden/GIDebug/TextureUV", kTextureValuesGlsl,
                       {{"_MainTex", kSerializedPropertyTexture},
                        {"_StaticUV1", kSerializedPropertyFloat},
                        {"_Decode_HDR", kSerializedPropertyVector},
                        {"_ConvertToLinearSpace", kSerializedPropertyFloat}});
    }
    std::vector<uint8_t> Draw(int32_t kind, float scale, Renderer* renderer = nullptr)
    {
        auto& device = *m_Gles.Device();
        device.SetViewport(GfxRect{0, 0, kFrameSize, kFrameSize});
        device.Clear(1, ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
        DrawGITextureOverlay(m_Texture, 1, renderer, kind, scale);
        ExpectNoGLError();
        // The overlay put the viewport back.
        EXPECT_EQ(device.GetViewport().width, kFrameSize);
        return m_Gles.ReadPixels();
    }
    MeshRenderer& AddQuad() { return AddUVQuad(UnlitMaterial()); }

    Texture2D* m_Texture = nullptr;
};

const Pixel kOrange{242, 184, 68, 255};
const Pixel kBlack{0, 0, 0, 255};
} // namespace

TEST_F(GIDebugViewsGpuTest, WithoutTheTextureShaderOnlyTheFrameIsDrawn)
{
    // Unscaled: the frame at (4, 4), 10 × 6, the texture's place inside it.
    std::vector<uint8_t> pixels = Draw(kGIAlbedoTexture, 0.0f);
    EXPECT_EQ(Texel(pixels, 4, 4), kOrange);
    EXPECT_EQ(Texel(pixels, 13, 9), kOrange);
    EXPECT_EQ(Texel(pixels, 8, 6), kOrange);
    EXPECT_EQ(Texel(pixels, 14, 10), kBlack);
    // Scaled with a mesh renderer: still no texture, and so no UV layout.
    MeshRenderer& quad = AddQuad();
    pixels = Draw(kGIAlbedoTexture, 1.0f, &quad);
    EXPECT_EQ(Texel(pixels, 30, 16), (Pixel{255, 255, 255, 255}));
}

TEST_F(GIDebugViewsGpuTest, EachKindIsShownWithItsDecodeAndUVSetAndTheLayoutGoesOverIt)
{
    AddTextureShader();
    const bool gamma = QueryActiveColorSpace() == 0;
    struct KindCase
    {
        int32_t kind;
        Pixel expected;
    };
    // Realtime kinds and kind 7 use the real-time UVs, the baked kinds
    // (8 among them) the baked ones; emission decodes with 97 and converts
    // in a gamma project; a baked light map takes the scene's decode values
    // (none here: 1).
    const KindCase cases[] = {
        {kGIInputWorkspaceTexture, {0, 0, 0, 255}},
        {8, {255, 0, 0, 255}},
        {kGIEmissiveTexture, {0, 250, gamma ? 255 : 0, 255}},
        {kGIBakedTexture, {255, 5, 0, 255}},
    };
    for (const KindCase& c : cases)
    {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        const std::vector<uint8_t> pixels = Draw(c.kind, 0.0f);
        EXPECT_EQ(Texel(pixels, 4, 4), kOrange);
        const Pixel inside = Texel(pixels, 8, 6);
        for (int32_t channel = 0; channel < 4; ++channel)
            EXPECT_NEAR(inside[size_t(channel)], c.expected[size_t(channel)], 1);
    }
    // Scaled to the 64 × 64 screen (54 × 27 at (5, 5)) in a white frame, the
    // mesh renderer's UV layout covers the texture.
    MeshRenderer& quad = AddQuad();
    const std::vector<uint8_t> pixels = Draw(kGIAlbedoTexture, 1.0f, &quad);
    EXPECT_EQ(Texel(pixels, 4, 4), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(Texel(pixels, 30, 16), (Pixel{0, 255, 255, 255}));
    EXPECT_EQ(Texel(pixels, 30, 40), kBlack);
}
