// Sprites and a GUI texture drawn on Mesa's llvmpipe through the OpenGL ES
// device: two overlapping half-transparent sprites, the second flipped on x,
// merged into one dynamic batch by the forward loop, and a GUI texture the
// camera's GUI layer draws over them. Probes at texel centres follow from the
// geometry and the blend; the frame is also checked against a reviewed
// golden image (actual.png and diff.png go to the build directory on a
// mismatch).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxImageServices.h"
#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/GfxDevice/opengles/Tests/GpuSceneTestSupport.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/camera/GUILayer.h"
#include "Runtime/camera/GUITexture.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/graphics/TextureModule.h"
#include "Runtime/graphics/mesh/SharedMeshData.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/renderers/SpriteRenderer.h"
#include "Runtime/renderers/Tests/GoldenImageSupport.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/ScriptMapper.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Tools/shaderwriter/BuiltinShaderAssets.h"

namespace
{
const TestClassRegistration s_SpriteGpuClasses(
    []
    {
        RegisterSpriteClasses();
        GUILayer::RegisterClass();
        GUIElement::RegisterClass();
        GUITexture::RegisterClass();
    });

// The sprite text with an instanced variant: the instance index plus
// velto_BaseInstanceID picks the sprite's matrix, colour and flips; the mesh's
// missing vertex colour comes from the default stream (white), so a missing
// stream shows as black.
const char* const kInstancedSpriteGlsl = R"(#ifdef VERTEX
#if __VERSION__ >= 300
#define VELTO_ATTRIBUTE in
#define VELTO_VARYING out
#else
#define VELTO_ATTRIBUTE attribute
#define VELTO_VARYING varying
#endif
uniform highp mat4 velto_MatrixVP;
VELTO_ATTRIBUTE highp vec4 _glesVertex;
VELTO_ATTRIBUTE lowp vec4 _glesColor;
VELTO_ATTRIBUTE highp vec4 _glesMultiTexCoord0;
VELTO_VARYING lowp vec4 xlv_COLOR;
VELTO_VARYING highp vec2 xlv_TEXCOORD0;
#if defined(INSTANCING_ON) && __VERSION__ >= 300
layout(std140) uniform VeltoDrawCallInfo { highp float velto_BaseInstanceID; };
layout(std140) uniform VeltoInstancingSprites {
    highp mat4 velto_ObjectToWorldArray[16];
    highp vec4 velto_SpriteRendererColorArray[16];
    highp vec4 velto_SpriteFlipArray[16];
};
void main() {
    int i = gl_InstanceID + int(velto_BaseInstanceID);
    highp vec4 p = vec4(_glesVertex.xy * velto_SpriteFlipArray[i].xy, _glesVertex.zw);
    gl_Position = velto_MatrixVP * (velto_ObjectToWorldArray[i] * p);
    xlv_COLOR = velto_SpriteRendererColorArray[i] * _glesColor;
    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;
}
#else
uniform highp mat4 velto_ObjectToWorld;
void main() {
    gl_Position = velto_MatrixVP * (velto_ObjectToWorld * _glesVertex);
    xlv_COLOR = _glesColor;
    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;
}
#endif
#endif
#ifdef FRAGMENT
#if __VERSION__ >= 300
#define VELTO_VARYING in
#define VELTO_TEXTURE2D texture
out mediump vec4 velto_FragData;
#define VELTO_FRAGCOLOR velto_FragData
#else
#define VELTO_VARYING varying
#define VELTO_TEXTURE2D texture2D
#define VELTO_FRAGCOLOR gl_FragColor
#endif
uniform sampler2D _MainTex;
VELTO_VARYING lowp vec4 xlv_COLOR;
VELTO_VARYING highp vec2 xlv_TEXCOORD0;
void main() { VELTO_FRAGCOLOR = xlv_COLOR * VELTO_TEXTURE2D(_MainTex, xlv_TEXCOORD0); }
#endif
)";

class BatchingOn final : public ICameraBuildSettingsService
{
public:
    bool DynamicBatchingEnabled() override { return true; }
    bool HasShadows() override { return false; }
};

// The colour a half-transparent texel (alpha 128) leaves over dst.
std::array<int, 3> Blend(std::array<int, 3> src, std::array<int, 3> dst)
{
    const float a = 128.0f / 255.0f;
    std::array<int, 3> out{};
    for (int c = 0; c < 3; ++c)
        out[c] = int(std::lround(float(src[c]) * a + float(dst[c]) * (1.0f - a)));
    return out;
}

class SpriteGpuTest : public GpuSceneFixture
{
protected:
    void SetUp() override
    {
        GpuSceneFixture::SetUp();
        InstallTextureImageServices();
        RegisterRenderNodeCallbacks(kRendererSprite, &PrepareSpriteRenderNodes, &PrepareSpriteRenderNodesOnWorker,
                                    nullptr, nullptr);
        m_Mapper = static_cast<ScriptMapper*>(
            Object::Produce(ScriptMapper::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(kScriptMapperSlot, m_Mapper);
        for (BuiltinShaderAsset& asset : MakeBuiltinShaderAssets())
        {
            if (asset.description.name != "Hidden/Internal-GUITexture" && asset.description.name != "Sprites/Default")
                continue;
            if (asset.description.name == "Sprites/Default")
            {
                // The sprite shader with an instanced variant, which reads
                // each sprite's transform, colour and flips from the
                // instance arrays.
                ShaderAssetDescription instanced = asset.description;
                instanced.name = "Test/InstancedSprite";
                instanced.shader.m_Name = "Test/InstancedSprite";
                instanced.passes[0].glsl = kInstancedSpriteGlsl;
                instanced.passes[0].variants = {{}, {"INSTANCING_ON"}};
                instanced.shader.m_SubShaders[0].m_Passes[0].m_HasInstancingVariant = true;
                AddShader(instanced);
            }
            AddShader(asset.description);
        }
        CreateGUIElementManager();
        GetGUIElementManager()->Clear();
    }
    void AddShader(ShaderAssetDescription& description)
    {
        {
            dynamic_array<uint8_t> data;
            ASSERT_TRUE(WriteShaderAsset(description, data));
            auto* shader = static_cast<Shader*>(
                Object::Produce(Shader::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
            m_Assets.push_back(shader);
            ASSERT_TRUE(
                ReadWith<DirectBinaryRead>(data, [&](DirectBinaryRead& transfer) { shader->Transfer(transfer); }));
            shader->OnLoaded(0);
            m_Mapper->AddShader(shader, description.name);
        }
    }
    void TearDown() override
    {
        GetGUIElementManager()->Clear();
        ForgetGUITextureMaterial();
        for (auto it = m_Scene.rbegin(); it != m_Scene.rend(); ++it)
            DestroyTransformObject(*it);
        m_Scene.clear();
        SetManagerInTable(kScriptMapperSlot, nullptr);
        DestroyObject(m_Mapper);
        GpuSceneFixture::TearDown();
        SetGfxImageServices(GfxImageServices());
        TextureIDRegistry::Clear();
    }

    // w x h texels of the colours (row-major from the bottom), nearest
    // filtering, uploaded.
    Texture2D* MakeTexture(int32_t w, int32_t h, const std::vector<ColorRGBA32>& colours)
    {
        auto* texture = NewTestObject<Texture2D>();
        m_Assets.insert(m_Assets.begin(), texture);
        EXPECT_TRUE(texture->InitTexture(w, h, 4, 0, 1, 1));
        texture->SetPixels32(0, colours.data(), int32_t(colours.size()));
        texture->SetFilterMode(0);
        texture->Apply(false, false);
        return texture;
    }
    // A 1 x 1 unit sprite of the 2 x 2 texture, pivot centred.
    Sprite* MakeSprite(Texture2D* texture)
    {
        auto* sprite = NewTestObject<Sprite>();
        m_Assets.insert(m_Assets.begin(), sprite);
        sprite->m_Rect = Rectf(0, 0, 2, 2);
        sprite->m_PixelsToUnits = 2.0f;
        sprite->m_Pivot = Vector2f(0.5f, 0.5f);
        SpriteRenderData& rd = sprite->GetRenderData();
        rd.texture = texture;
        rd.textureRect = Rectf(0, 0, 2, 2);
        rd.uvTransform = Vector4f(2, 1, 2, 1);
        SharedMeshData& mesh = *rd.AcquireUniqueMeshData();
        ResizeSpriteVertexData(mesh, 4);
        ResizeSpriteIndexBuffer(mesh, 6);
        const float corners[4][3] = {{-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}};
        const StridedPointer p = mesh.m_VertexData.GetChannelIterator(kChannelPosition, 0);
        for (uint32_t v = 0; v < 4; ++v)
            std::memcpy(p.pointer + v * p.stride, corners[v], sizeof(corners[v]));
        const uint16_t quad[6] = {0, 1, 3, 1, 2, 3};
        std::memcpy(mesh.m_IndexBuffer.data(), quad, sizeof(quad));
        SubMesh subMesh;
        subMesh.indexCount = 6;
        subMesh.vertexCount = 4;
        mesh.m_SubMeshes.PushBack(subMesh);
        mesh.UnrefAndDelete();
        rd.SetDirtyFlags();
        return sprite;
    }
    SpriteRenderer& AddSprite(const char* name, Sprite* sprite, Material* material, float x, bool flip)
    {
        GameObject* gameObject = NewTransformObject(name);
        m_Scene.push_back(gameObject);
        gameObject->GetTransform()->SetPosition(Vector3f(x, 0, 0));
        auto* renderer = NewTestObject<SpriteRenderer>();
        renderer->SetMaterialCount(1);
        renderer->SetMaterialAt(material->GetInstanceID(), 0);
        gameObject->AddComponentInternal(renderer);
        renderer->SetSprite(sprite->GetInstanceID());
        renderer->SetFlip(flip, false);
        gameObject->SetActive(true);
        renderer->SetEnabled(false);
        renderer->SetEnabled(true);
        return *renderer;
    }
    GUITexture& AddOverlay(Texture2D* texture)
    {
        GameObject* gameObject = NewTransformObject("overlay");
        m_Scene.push_back(gameObject);
        gameObject->GetTransform()->SetPosition(Vector3f(0.8f, 0.85f, 0));
        gameObject->GetTransform()->SetLocalScale(Vector3f(0, 0, 1));
        auto* element = NewTestObject<GUITexture>();
        element->SetPixelInset(Rectf(-4, -4, 8, 8));
        gameObject->AddComponentInternal(element);
        element->SetTexture(texture);
        gameObject->SetActive(true);
        element->SetEnabled(false);
        element->SetEnabled(true);
        return *element;
    }

    ScriptMapper* m_Mapper = nullptr;
    std::vector<GameObject*> m_Scene;
};

TEST_F(SpriteGpuTest, OverlappingSpritesMergeIntoOneBatchUnderTheGUIOverlay)
{
    BatchingOn batching;
    ScopedOwnerService<ICameraBuildSettingsService> installed(CameraBuildSettingsServiceSlot(), &batching);
    Camera& camera = OrthographicCamera(1.0f, ColorRGBAf{0.2f, 0.4f, 0.6f, 1.0f});
    ObjectOf(camera).AddComponentInternal(NewTestObject<GUILayer>());
    // Texels from the bottom left: red, blue / green, white, all half
    // transparent.
    Texture2D* texture = MakeTexture(2, 2,
                                     {ColorRGBA32{255, 0, 0, 128}, ColorRGBA32{0, 0, 255, 128},
                                      ColorRGBA32{0, 255, 0, 128}, ColorRGBA32{255, 255, 255, 128}});
    Sprite* sprite = MakeSprite(texture);
    Material* material = Material::CreateWithShader(ScriptMapper::FindShader("Sprites/Default"), 0);
    m_Assets.insert(m_Assets.begin(), material);
    SpriteRenderer& left = AddSprite("left", sprite, material, -0.25f, false);
    AddSprite("right", sprite, material, 0.25f, true);
    Texture2D* yellow = MakeTexture(1, 1, {ColorRGBA32{255, 255, 0, 255}});
    AddOverlay(yellow);

    // The device counts every draw; the merged run is one of them and holds
    // both sprites' vertices.
    m_Gles.Device()->GetFrameStats().ResetFrameStats();
    const std::vector<uint8_t> frame = RenderFrame();
    const GfxDeviceStats::Counters both = m_Gles.Device()->GetFrameStats().GetCounters();
    EXPECT_EQ(both.batchedObjects, 2);
    EXPECT_EQ(both.batchedVertices, 8);
    ASSERT_EQ(frame.size(), size_t(kFrameSize * kFrameSize * 4));

    // 32 pixels a unit around pixel corner (32, 32). Left sprite: x 8..39,
    // texel column 0 then 1; right sprite (flipped): x 24..55, column 1 then
    // 0; rows 16..31 texel row 0, 32..47 row 1. Columns 24..39 carry column 1
    // of both, so their order does not matter.
    const std::array<int, 3> background{51, 102, 153};
    const std::array<int, 3> red{255, 0, 0}, blue{0, 0, 255}, green{0, 255, 0}, white{255, 255, 255};
    struct Probe
    {
        int x, y;
        std::array<int, 3> colour;
    };
    const Probe probes[] = {
        {12, 20, Blend(red, background)},
        {12, 44, Blend(green, background)},
        {20, 20, Blend(red, background)},
        {32, 20, Blend(blue, Blend(blue, background))},
        {32, 44, Blend(white, Blend(white, background))},
        {50, 20, Blend(red, background)},
        {50, 44, Blend(green, background)},
        {4, 20, background},
        {60, 20, background},
        {32, 10, background},
        {32, 52, background},
        // The overlay: centred on (51.2, 54.4) with an 8-pixel inset,
        // snapped to x 47..54 and y 50..57, opaque yellow.
        {47, 50, {255, 255, 0}},
        {54, 57, {255, 255, 0}},
        {46, 52, background},
        {55, 52, background},
        {50, 49, background},
        {50, 58, background},
    };
    for (const Probe& p : probes)
    {
        const std::array<int, 4> got = Texel(frame, p.x, p.y);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(got[c], p.colour[c], 1) << "pixel " << p.x << ", " << p.y << " channel " << c;
    }

    std::vector<uint8_t> golden;
    uint32_t width = 0, height = 0;
    const bool haveGolden = ReadGoldenPng(RenderersGoldenPath("sprites.png"), golden, width, height);
    int32_t worst = haveGolden && width == uint32_t(kFrameSize) && height == uint32_t(kFrameSize) ? 0 : 256;
    std::vector<uint8_t> diff(frame.size(), 255);
    for (size_t i = 0; worst < 256 && i < frame.size(); ++i)
    {
        const int32_t d = std::abs(int32_t(frame[i]) - int32_t(golden[i]));
        worst = std::max(worst, d);
        if (i % 4 != 3)
            diff[i] = uint8_t(std::min(255, d * 32));
    }
    EXPECT_LE(worst, 1) << "frame differs from the golden image; see sprites_actual.png in "
                        << VELTO_RENDERERS_OUTPUT_DIR;
    if (worst > 1)
    {
        WriteFramePng(RenderersOutputPath("sprites_actual.png"), frame, kFrameSize);
        WriteFramePng(RenderersOutputPath("sprites_diff.png"), diff, kFrameSize);
    }

    // Drawn alone (no run to merge), the flipped sprite gives the same pixels
    // where it did not overlap the other.
    left.SetEnabled(false);
    m_Gles.Device()->GetFrameStats().ResetFrameStats();
    const std::vector<uint8_t> alone = RenderFrame();
    const GfxDeviceStats::Counters one = m_Gles.Device()->GetFrameStats().GetCounters();
    EXPECT_EQ(one.batchedObjects, 0);
    EXPECT_EQ(one.drawCalls, both.drawCalls) << "two merged sprites take the draw one sprite takes";
    for (int y = 16; y < 48; ++y)
        for (int x = 40; x < 56; ++x)
            ASSERT_EQ(Texel(alone, x, y), Texel(frame, x, y)) << x << ", " << y;
    EXPECT_EQ(Texel(alone, 12, 20), (std::array<int, 4>{51, 102, 153, 255}));
}

// Sprites of one render data drawn through an instanced material share one
// instanced draw; a sprite of other render data takes a draw of its own; the
// frame equals the one the non-instanced path (a dynamic batch, colour and
// flips baked into the vertices) draws.
TEST_F(SpriteGpuTest, SpritesOfOneRenderDataShareOneInstancedDraw)
{
    BatchingOn batching;
    ScopedOwnerService<ICameraBuildSettingsService> installed(CameraBuildSettingsServiceSlot(), &batching);
    CacheInstancingSupport();
    ASSERT_TRUE(IsInstancingSupported());
    OrthographicCamera(1.0f, ColorRGBAf{0.2f, 0.4f, 0.6f, 1.0f});
    Texture2D* texture = MakeTexture(2, 2,
                                     {ColorRGBA32{255, 0, 0, 128}, ColorRGBA32{0, 0, 255, 128},
                                      ColorRGBA32{0, 255, 0, 128}, ColorRGBA32{255, 255, 255, 128}});
    Sprite* sprite = MakeSprite(texture);
    Material* material = Material::CreateWithShader(ScriptMapper::FindShader("Test/InstancedSprite"), 0);
    ASSERT_NE(material, nullptr);
    m_Assets.insert(m_Assets.begin(), material);
    SpriteRenderer& left = AddSprite("left", sprite, material, -0.25f, false);
    SpriteRenderer& right = AddSprite("right", sprite, material, 0.25f, true);
    left.SetColor(ColorRGBAf(1.0f, 0.6f, 0.2f, 1.0f));
    right.SetColor(ColorRGBAf(0.2f, 1.0f, 0.6f, 1.0f));

    auto render = [&](bool instancing, GfxDeviceStats::Counters& counters)
    {
        material->m_EnableInstancingVariants = instancing;
        material->OnLoaded(0);
        m_Gles.Device()->GetFrameStats().ResetFrameStats();
        std::vector<uint8_t> frame = RenderFrame();
        counters = m_Gles.Device()->GetFrameStats().GetCounters();
        return frame;
    };
    GfxDeviceStats::Counters merged, instanced, alone;
    const std::vector<uint8_t> reference = render(false, merged);
    const std::vector<uint8_t> frame = render(true, instanced);
    ASSERT_EQ(frame.size(), size_t(kFrameSize * kFrameSize * 4));
    WriteFramePng(RenderersOutputPath("sprites_instanced.png"), frame, kFrameSize);
    WriteFramePng(RenderersOutputPath("sprites_instanced_reference.png"), reference, kFrameSize);

    // Not merged on the CPU: one draw of two instances, the same number of
    // draws the merged batch takes.
    EXPECT_EQ(merged.batchedObjects, 2);
    EXPECT_EQ(instanced.batchedObjects, 0);
    EXPECT_EQ(instanced.drawCalls, merged.drawCalls);
    EXPECT_EQ(instanced.primitives, merged.primitives);
    int32_t worst = 0;
    for (size_t i = 0; i < frame.size(); ++i)
        worst = std::max(worst, std::abs(int32_t(frame[i]) - int32_t(reference[i])));
    EXPECT_LE(worst, 1) << "the instanced frame differs from the merged one";
    // The overlap (texel column 1 of both) blends the two tints; left of it
    // only the left sprite's tinted red texel.
    const std::array<int, 3> background{51, 102, 153};
    const std::array<int, 4> leftRed = Texel(frame, 12, 20);
    EXPECT_NEAR(leftRed[0], Blend({255, 0, 0}, background)[0], 1);
    EXPECT_NEAR(leftRed[1], Blend({0, 0, 0}, background)[1], 1);

    // A third sprite of other render data breaks the shared draw.
    Sprite* other = MakeSprite(texture);
    AddSprite("third", other, material, 0.0f, false).SetColor(ColorRGBAf(1, 1, 1, 1));
    render(true, alone);
    EXPECT_EQ(alone.drawCalls, instanced.drawCalls + 1);
    EXPECT_EQ(alone.batchedObjects, 0);
}
} // namespace
