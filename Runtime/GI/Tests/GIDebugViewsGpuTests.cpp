// The GI texture overlay on llvmpipe: its frame, the texture inside it with
// the properties each kind is shown with, and the renderer's UV layout over
// it, drawn with test shaders under the debug shaders' names.
#include <array>
#include <string>
#include <vector>

#include "Runtime/GI/GIDebugViews.h"
#include "Runtime/GI/GIInputs.h"
#include "Runtime/GfxDevice/opengles/Tests/GpuSceneTestSupport.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/lighting/Tests/LightingGpuShaders.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/platform/ScreenManager.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/ScriptMapper.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

namespace
{
const TestClassRegistration s_GIDebugViewsGpuClasses(
    []
    {
        Texture::RegisterClass();
        Texture2D::RegisterClass();
    });

const char* const kUnlitColourGlsl =
    "#ifdef VERTEX\n"
    "in vec4 _glesVertex;\n"
    "uniform highp mat4 velto_ObjectToWorld;\n"
    "uniform highp mat4 velto_MatrixVP;\n"
    "void main() { gl_Position = velto_MatrixVP * (velto_ObjectToWorld * _glesVertex); }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "precision mediump float;\n"
    "uniform vec4 _Color;\n"
    "out vec4 fragColour;\n"
    "void main() { fragColour = _Color; }\n"
    "#endif\n";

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

// The mesh at its real-time light-map UVs, cyan.
const char* const kUVLayoutGlsl = "#ifdef VERTEX\n"
                                  "in vec4 _glesMultiTexCoord2;\n"
                                  "uniform highp vec4 velto_DynamicLightmapST;\n"
                                  "uniform highp mat4 velto_MatrixVP;\n"
                                  "void main() { gl_Position = velto_MatrixVP * vec4(_glesMultiTexCoord2.xy * "
                                  "velto_DynamicLightmapST.xy + velto_DynamicLightmapST.zw, 0.0, 1.0); }\n"
                                  "#endif\n"
                                  "#ifdef FRAGMENT\n"
                                  "precision mediump float;\n"
                                  "out vec4 fragColour;\n"
                                  "void main() { fragColour = vec4(0.0, 1.0, 1.0, 1.0); }\n"
                                  "#endif\n";

SerializedProperty Property(const char* name, int32_t type)
{
    SerializedProperty property;
    property.m_Name = name;
    property.m_Description = name;
    property.m_Type = type;
    return property;
}

using Pixel = std::array<int, 4>;

class GIDebugViewsGpuTest : public GpuSceneFixture
{
protected:
    void SetUp() override
    {
        GpuSceneFixture::SetUp();
        EnsureTransformTestEnvironment();
        // The overlay fits the screen the screen manager reports (64 × 64).
        m_CreatedScreen = ScreenManagerInstance() == nullptr;
        if (m_CreatedScreen)
            CreateScreenManager();
        m_Mapper = static_cast<ScriptMapper*>(
            Object::Produce(ScriptMapper::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(kScriptMapperSlot, m_Mapper);
        AddShader("Unlit/Color", kUnlitColourGlsl, {Property("_Color", kSerializedPropertyColor)});
        AddShader("Hidden/GIDebug/UV1sAsPositions", kUVLayoutGlsl,
                  {Property("_Color", kSerializedPropertyColor), Property("_StaticUV1", kSerializedPropertyFloat)});
        m_Texture = BuildSystemTexture(8, 4, kGIAlbedoTexture);
        m_Assets.insert(m_Assets.begin(), m_Texture);
    }
    void TearDown() override
    {
        ForgetGIDebugMaterials();
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyTransformObject(*it);
        SetManagerInTable(kScriptMapperSlot, nullptr);
        DestroyObject(m_Mapper);
        if (m_CreatedScreen)
            ReleaseScreenManager();
        GpuSceneFixture::TearDown();
    }
    void AddShader(const char* name, const char* glsl, const std::vector<SerializedProperty>& properties)
    {
        ShaderAssetDescription description;
        description.name = name;
        description.shader.m_PropInfo.m_Props = properties;
        AddTestPass(description, glsl);
        m_Mapper->AddShader(ReadTestShader(description, m_Assets), name);
    }
    void AddTextureShader()
    {
        AddShader("Hidden/GIDebug/TextureUV", kTextureValuesGlsl,
                  {Property("_MainTex", kSerializedPropertyTexture), Property("_StaticUV1", kSerializedPropertyFloat),
                   Property("_Decode_HDR", kSerializedPropertyVector),
                   Property("_ConvertToLinearSpace", kSerializedPropertyFloat)});
    }
    MeshRenderer& AddQuad()
    {
        Mesh* mesh = ColouredQuad(ColorRGBA32{255, 255, 255, 255});
        const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        mesh->SetUV(2, uv, 2, 4);
        GameObject* quad = NewTransformObject("quad");
        m_Objects.push_back(quad);
        auto* filter = NewTestObject<MeshFilter>();
        filter->m_Mesh = mesh;
        quad->AddComponentInternal(filter);
        auto* renderer = NewTestObject<MeshRenderer>();
        renderer->SetMaterialCount(1);
        renderer->SetMaterialAt(UnlitMaterial()->GetInstanceID(), 0);
        quad->AddComponentInternal(renderer);
        filter->AssignToRenderer();
        return *renderer;
    }
    std::vector<uint8_t> Draw(int32_t kind, float scale, Renderer* renderer = nullptr)
    {
        auto& device = *m_Gles.Device();
        device.SetViewport(GfxRect{0, 0, kFrameSize, kFrameSize});
        device.Clear(1, ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
        DrawGITextureOverlay(m_Texture, 1, renderer, kind, scale);
        EXPECT_EQ(device.Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        const GfxRect after = device.GetViewport();
        EXPECT_EQ(after.width, kFrameSize);
        return m_Gles.ReadPixels();
    }

    ScriptMapper* m_Mapper = nullptr;
    Texture2D* m_Texture = nullptr;
    bool m_CreatedScreen = false;
    std::vector<GameObject*> m_Objects;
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
