// First pixels: one registry frame over a scene built in code — a camera and
// a mesh renderer showing a one-colour quad with an unlit material — drawn
// by the forward loop on the OpenGL ES device (Mesa's llvmpipe) and read back.
// On a mismatch with the reviewed golden image, actual.png and diff.png go to
// the build directory.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/GfxDevice/opengles/Tests/GpuSceneTestSupport.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/core/Utilities/OwnerService.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/renderers/Tests/GoldenImageSupport.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Tools/shaderwriter/ShaderAssetWriter.h"

namespace
{
constexpr int32_t kFirstPixelsSize = GpuSceneFixture::kFrameSize;

class ForwardGpuTest : public GpuSceneFixture
{
protected:
    // A quad of one colour, seen through a unit orthographic camera.
    MeshRenderer* AddQuad(ColorRGBA32 colour)
    {
        Material* material = UnlitMaterial(2000);
        GameObject* quad = NewTransformObject("quad");
        m_Objects.push_back(quad);
        auto* filter = NewTestObject<MeshFilter>();
        filter->m_Mesh = ColouredQuad(colour);
        quad->AddComponentInternal(filter);
        auto* renderer = NewTestObject<MeshRenderer>();
        renderer->SetMaterialCount(1);
        renderer->SetMaterialAt(material->GetInstanceID(), 0);
        quad->AddComponentInternal(renderer);
        filter->AssignToRenderer();
        EXPECT_EQ(renderer->GetCachedMesh(), filter->m_Mesh.Resolve());
        return renderer;
    }
};

TEST_F(ForwardGpuTest, CameraAndMeshRendererDrawFirstPixels)
{
    Camera& camera = OrthographicCamera(1.0f, ColorRGBAf{0.2f, 0.4f, 0.6f, 1.0f});
    EXPECT_EQ(camera.CalculateRenderingPath(), 1);
    AddQuad(ColorRGBA32{230, 140, 20, 255});

    const std::vector<uint8_t> first = RenderFrame();
    ASSERT_EQ(first.size(), static_cast<size_t>(kFirstPixelsSize * kFirstPixelsSize * 4));
    EXPECT_EQ(Texel(first, 32, 32), (std::array<int, 4>{230, 140, 20, 255}));
    // The background, 0.2, 0.4 and 0.6 of 255.
    for (auto corner : {std::pair<int, int>{0, 0}, {63, 0}, {0, 63}, {63, 63}})
        EXPECT_EQ(Texel(first, corner.first, corner.second), (std::array<int, 4>{51, 102, 153, 255}));

    std::vector<uint8_t> golden;
    uint32_t width = 0, height = 0;
    const bool haveGolden = ReadGoldenPng(RenderersGoldenPath("first_pixels.png"), golden, width, height);
    int32_t worst = haveGolden && width == kFirstPixelsSize && height == kFirstPixelsSize ? 0 : 256;
    std::vector<uint8_t> diff(first.size(), 255);
    for (size_t i = 0; worst < 256 && i < first.size(); ++i)
    {
        const int32_t d = std::abs(static_cast<int32_t>(first[i]) - static_cast<int32_t>(golden[i]));
        worst = std::max(worst, d);
        if (i % 4 != 3)
            diff[i] = static_cast<uint8_t>(std::min(255, d * 32));
    }
    EXPECT_LE(worst, 1) << "frame differs from the golden image; see actual.png and diff.png in "
                        << VELTO_RENDERERS_OUTPUT_DIR;
    if (worst > 1)
    {
        WriteFramePng(RenderersOutputPath("actual.png"), first, kFirstPixelsSize);
        WriteFramePng(RenderersOutputPath("diff.png"), diff, kFirstPixelsSize);
    }

    EXPECT_EQ(RenderFrame(), first) << "a second frame draws the same";
}

// Vertex declarations are the device's objects: a mesh drawn on a device made
// after the first one was destroyed must not reuse the first device's.
TEST_F(ForwardGpuTest, SecondDeviceInOneProcessDrawsTheQuadAgain)
{
    for (int32_t round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        if (round > 0)
        {
            TearDown();
            SetUp();
        }
        OrthographicCamera(1.0f, ColorRGBAf{0.2f, 0.4f, 0.6f, 1.0f});
        AddQuad(ColorRGBA32{230, 140, 20, 255});
        const std::vector<uint8_t> frame = RenderFrame();
        EXPECT_EQ(Texel(frame, 32, 32), (std::array<int, 4>{230, 140, 20, 255}));
        EXPECT_EQ(Texel(frame, 0, 0), (std::array<int, 4>{51, 102, 153, 255}));
    }
}

// A quad placed by its transform and seen through an orthographic or a
// perspective camera: the pixels that must and must not be covered follow
// from the geometry, so a missing world matrix, a lost rotation or scale, a
// flipped image or a wrong projection each move a probe to the other side.
struct ForwardPlacementCase
{
    const char* name;
    Vector3f position;
    float degreesAboutZ;
    float scale;
    bool perspective; // field of view 60, quad at distance 10
    std::vector<std::pair<int32_t, int32_t>> covered;
    std::vector<std::pair<int32_t, int32_t>> uncovered;
};

// Orthographic size 1 over 64 pixels: 32 pixels a unit, the view's centre on
// the corner of pixel (32, 32); rows count up from the bottom.
const ForwardPlacementCase kForwardPlacementCases[] = {
    // Centre (40, 28) in pixels; turned 45 degrees the unit square is a
    // diamond of half-diagonal 22.6 pixels: |dx| + |dy| <= 22.6.
    {"OffsetAndTurned",
     Vector3f(0.25f, -0.125f, 0.0f),
     45.0f,
     1.0f,
     false,
     {{40, 28}, {59, 28}, {20, 28}, {40, 47}, {40, 9}},
     {{63, 28}, {16, 28}, {40, 51}, {40, 4}, {54, 42}, {26, 14}, {32, 32 + 12}}},
    // Half size: pixels 24 to 39 in both directions.
    {"HalfScale",
     Vector3f(0.0f, 0.0f, 0.0f),
     0.0f,
     0.5f,
     false,
     {{24, 24}, {39, 39}, {24, 39}, {39, 24}},
     {{23, 32}, {40, 32}, {32, 23}, {32, 40}}},
    // Scale 4 at distance 10 under a 60-degree view: half a side is
    // 2 / (10 tan 30) of the half-height, 11.09 pixels: pixels 21 to 42.
    {"Perspective",
     Vector3f(0.0f, 0.0f, 0.0f),
     0.0f,
     4.0f,
     true,
     {{21, 21}, {42, 42}, {21, 42}, {42, 21}},
     {{20, 32}, {43, 32}, {32, 20}, {32, 43}}},
};

void PrintTo(const ForwardPlacementCase& test, std::ostream* out)
{
    *out << test.name;
}

class ForwardPlacementTest : public ForwardGpuTest, public testing::WithParamInterface<ForwardPlacementCase>
{
};

TEST_P(ForwardPlacementTest, QuadCoversThePixelsItsPlacementGives)
{
    const ForwardPlacementCase& test = GetParam();
    Camera& camera = OrthographicCamera(1.0f, ColorRGBAf{0.2f, 0.4f, 0.6f, 1.0f});
    if (test.perspective)
    {
        camera.SetOrthographic(false);
        camera.SetFov(60.0f);
    }
    MeshRenderer* renderer = AddQuad(ColorRGBA32{230, 140, 20, 255});
    Transform* transform = renderer->GetGameObject()->GetTransform();
    const float half = test.degreesAboutZ * 0.5f * 3.14159265f / 180.0f;
    transform->SetLocalTRS(test.position, Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half)),
                           Vector3f(test.scale, test.scale, test.scale));

    const std::vector<uint8_t> frame = RenderFrame();
    for (const auto& [x, y] : test.covered)
        EXPECT_EQ(Texel(frame, x, y), (std::array<int, 4>{230, 140, 20, 255})) << "(" << x << ", " << y << ")";
    for (const auto& [x, y] : test.uncovered)
        EXPECT_EQ(Texel(frame, x, y), (std::array<int, 4>{51, 102, 153, 255})) << "(" << x << ", " << y << ")";
    if (HasFailure())
        WriteFramePng(RenderersOutputPath((std::string("placement_") + test.name + ".png").c_str()), frame,
                      kFirstPixelsSize);
}
INSTANTIATE_TEST_SUITE_P(Renderers, ForwardPlacementTest, testing::ValuesIn(kForwardPlacementCases),
                         [](const auto& test) { return std::string(test.param.name); });

// With back faces culled, a quad mirrored along one axis still shows its
// front: its renderer's transform type carries the mirroring, so the draw
// turns the winding round.
TEST_F(ForwardGpuTest, MirroredQuadKeepsItsFrontFaceWhenBackFacesAreCulled)
{
    OrthographicCamera(1.0f, ColorRGBAf{0.2f, 0.4f, 0.6f, 1.0f});
    Material* culled = UnlitMaterial(2000, true);
    // Half-unit quads left and right of the centre, around pixels (16, 32)
    // and (48, 32), turned about y so that their front faces the camera;
    // the right one mirrored left to right.
    const float sidesX[2] = {0.5f, -0.5f};
    for (int32_t i = 0; i < 2; ++i)
    {
        GameObject* quad = NewTransformObject("quad");
        m_Objects.push_back(quad);
        auto* filter = NewTestObject<MeshFilter>();
        filter->m_Mesh = ColouredQuad(ColorRGBA32{230, 140, 20, 255});
        quad->AddComponentInternal(filter);
        auto* renderer = NewTestObject<MeshRenderer>();
        renderer->SetMaterialCount(1);
        renderer->SetMaterialAt(culled->GetInstanceID(), 0);
        quad->AddComponentInternal(renderer);
        filter->AssignToRenderer();
        quad->GetTransform()->SetLocalTRS(Vector3f(i == 0 ? -0.5f : 0.5f, 0, 0), Quaternionf(0, 1, 0, 0),
                                          Vector3f(sidesX[i], 0.5f, 0.5f));
    }
    const std::vector<uint8_t> frame = RenderFrame();
    EXPECT_EQ(Texel(frame, 16, 32), (std::array<int, 4>{230, 140, 20, 255})) << "the plain quad";
    EXPECT_EQ(Texel(frame, 48, 32), (std::array<int, 4>{230, 140, 20, 255})) << "the mirrored quad";
}

// Small meshes that share a material are merged into one dynamic batch: each
// is transformed on the CPU by its own world matrix, so every quad still
// covers its own pixels in its own colour. A mirrored quad keeps to a draw
// of its own (the batch is drawn with the ordinary winding).
struct DynamicBatchCase
{
    const char* name;
    bool mirrorLast;
    int32_t draws;
};

const DynamicBatchCase kDynamicBatchCases[] = {
    {"FourQuadsOneDraw", false, 1},
    {"MirroredQuadDrawnAlone", true, 2},
};

void PrintTo(const DynamicBatchCase& test, std::ostream* out)
{
    *out << test.name;
}

// The player's build settings allow dynamic batching unless told otherwise.
class DynamicBatchingOn final : public ICameraBuildSettingsService
{
public:
    bool DynamicBatchingEnabled() override { return true; }
    bool HasShadows() override { return false; }
};

class ForwardDynamicBatchTest : public ForwardGpuTest, public testing::WithParamInterface<DynamicBatchCase>
{
protected:
    DynamicBatchingOn m_Settings;
    ScopedOwnerService<ICameraBuildSettingsService> m_SettingsService{CameraBuildSettingsServiceSlot(), &m_Settings};
};

TEST_P(ForwardDynamicBatchTest, QuadsOfOneMaterialDrawAsOneBatch)
{
    const DynamicBatchCase& test = GetParam();
    OrthographicCamera(1.0f, ColorRGBAf{0.2f, 0.4f, 0.6f, 1.0f});
    Material* material = UnlitMaterial(2000);
    // Half-unit quads in the four quarters of the view, 16 pixels from the
    // centre each way: centres at pixels (16, 16), (48, 16), (16, 48), (48, 48).
    const ColorRGBA32 colours[4] = {{230, 140, 20, 255}, {20, 200, 60, 255}, {200, 30, 180, 255}, {250, 250, 10, 255}};
    const Vector3f places[4] = {Vector3f(-0.5f, -0.5f, 0), Vector3f(0.5f, -0.5f, 0), Vector3f(-0.5f, 0.5f, 0),
                                Vector3f(0.5f, 0.5f, 0)};
    for (int32_t i = 0; i < 4; ++i)
    {
        GameObject* quad = NewTransformObject("quad");
        m_Objects.push_back(quad);
        auto* filter = NewTestObject<MeshFilter>();
        filter->m_Mesh = ColouredQuad(colours[i]);
        quad->AddComponentInternal(filter);
        auto* renderer = NewTestObject<MeshRenderer>();
        renderer->SetMaterialCount(1);
        renderer->SetMaterialAt(material->GetInstanceID(), 0);
        quad->AddComponentInternal(renderer);
        filter->AssignToRenderer();
        const float sideX = test.mirrorLast && i == 3 ? -0.5f : 0.5f;
        quad->GetTransform()->SetLocalTRS(places[i], Quaternionf(0, 0, 0, 1), Vector3f(sideX, 0.5f, 0.5f));
    }

    m_Gles.Device()->GetFrameStats().ResetFrameStats();
    const std::vector<uint8_t> frame = RenderFrame();
    EXPECT_EQ(m_Gles.Device()->GetFrameStats().GetCounters().drawCalls, test.draws);
    const int32_t centres[4][2] = {{16, 16}, {48, 16}, {16, 48}, {48, 48}};
    for (int32_t i = 0; i < 4; ++i)
    {
        const std::array<int, 4> expected{colours[i].r, colours[i].g, colours[i].b, 255};
        EXPECT_EQ(Texel(frame, centres[i][0], centres[i][1]), expected) << "quad " << i;
        // Each quad is 16 pixels wide: 9 pixels out from its centre lies the background.
        EXPECT_EQ(Texel(frame, centres[i][0] + 9, centres[i][1]), (std::array<int, 4>{51, 102, 153, 255}))
            << "beside quad " << i;
    }
    if (HasFailure())
        WriteFramePng(RenderersOutputPath((std::string("dynamic_batch_") + test.name + ".png").c_str()), frame,
                      kFirstPixelsSize);
}
INSTANTIATE_TEST_SUITE_P(Renderers, ForwardDynamicBatchTest, testing::ValuesIn(kDynamicBatchCases),
                         [](const auto& test) { return std::string(test.param.name); });

// The unlit vertex-colour text with an instanced variant: the instance index
// plus velto_BaseInstanceID picks the renderer's matrix.
const char* const kInstancedUnlitGlsl = R"(#ifdef VERTEX
in vec4 _glesVertex;
in vec4 _glesColor;
uniform highp mat4 velto_MatrixVP;
out lowp vec4 colour;
#ifdef INSTANCING_ON
layout(std140) uniform VeltoDrawCallInfo { highp float velto_BaseInstanceID; };
layout(std140) uniform VeltoInstancingMeshes { highp mat4 velto_ObjectToWorldArray[8]; };
#define OBJECT_TO_WORLD velto_ObjectToWorldArray[gl_InstanceID + int(velto_BaseInstanceID)]
#else
uniform highp mat4 velto_ObjectToWorld;
#define OBJECT_TO_WORLD velto_ObjectToWorld
#endif
void main() {
    gl_Position = velto_MatrixVP * (OBJECT_TO_WORLD * vec4(_glesVertex.xyz, 1.0));
    colour = _glesColor;
}
#endif
#ifdef FRAGMENT
precision mediump float;
in lowp vec4 colour;
out vec4 fragColour;
void main() { fragColour = colour; }
#endif
)";

// Mesh renderers of one mesh under an instanced material draw with one
// instanced draw (three draws without the material's switch) and the same
// pixels.
TEST_F(ForwardGpuTest, QuadsOfOneMeshDrawAsOneInstancedDraw)
{
    CacheInstancingSupport();
    ASSERT_TRUE(IsInstancingSupported());
    ShaderAssetDescription description;
    description.name = "Test/Instanced Unlit";
    SerializedSubShader& sub = description.shader.m_SubShaders.emplace_back();
    SerializedPass& pass = sub.m_Passes.emplace_back();
    pass.m_State.culling.val = 0.0f;
    pass.m_State.zTest.val = 8.0f;
    pass.m_State.zWrite.val = 0.0f;
    pass.m_HasInstancingVariant = true;
    ShaderAssetPassSource source;
    source.glsl = kInstancedUnlitGlsl;
    source.variants = {{}, {"INSTANCING_ON"}};
    description.passes.push_back(source);
    dynamic_array<uint8_t> data;
    ASSERT_TRUE(WriteShaderAsset(description, data));
    auto* shader =
        static_cast<Shader*>(Object::Produce(Shader::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Assets.push_back(shader);
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(data, [&](DirectBinaryRead& transfer) { shader->Transfer(transfer); }));
    shader->OnLoaded(0);
    Material* material = Material::CreateWithShader(shader, 0);
    m_Assets.insert(m_Assets.begin(), material);

    OrthographicCamera(1.0f, ColorRGBAf{0.2f, 0.4f, 0.6f, 1.0f});
    Mesh* quad = ColouredQuad(ColorRGBA32{230, 140, 20, 255});
    const float xs[3] = {-0.6f, 0.0f, 0.6f};
    for (float x : xs)
    {
        MeshRenderer& renderer = AddMeshRenderer(quad, material);
        Transform* transform = renderer.GetGameObject()->GetTransform();
        transform->SetPosition(Vector3f(x, 0.3f * x, 0));
        transform->SetLocalScale(Vector3f(0.5f, 0.5f, 1));
    }
    auto render = [&](bool instancing, GfxDeviceStats::Counters& counters)
    {
        material->m_EnableInstancingVariants = instancing;
        material->OnLoaded(0);
        m_Gles.Device()->GetFrameStats().ResetFrameStats();
        std::vector<uint8_t> frame = RenderFrame();
        counters = m_Gles.Device()->GetFrameStats().GetCounters();
        return frame;
    };
    GfxDeviceStats::Counters apart, instanced;
    const std::vector<uint8_t> reference = render(false, apart);
    const std::vector<uint8_t> frame = render(true, instanced);
    WriteFramePng(RenderersOutputPath("quads_instanced.png"), frame, kFirstPixelsSize);
    EXPECT_EQ(instanced.drawCalls, apart.drawCalls - 2);
    EXPECT_EQ(instanced.primitives, apart.primitives);
    EXPECT_TRUE(frame == reference) << "the instanced frame differs from the one drawn node by node";
    // Each quad where its transform puts it.
    for (float x : xs)
        EXPECT_EQ(Texel(frame, PixelAt(x, 1.0f), PixelAt(0.3f * x, 1.0f)), (std::array<int, 4>{230, 140, 20, 255}))
            << x;
    EXPECT_EQ(Texel(frame, PixelAt(-0.3f, 1.0f), PixelAt(0.3f, 1.0f)), (std::array<int, 4>{51, 102, 153, 255}));
}
} // namespace
