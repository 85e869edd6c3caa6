// A sheet animator seen as a person would: a quad with the content's
// textured shader shows one cell of a 4 x 4 texture sheet, drawn by the
// forward loop on Mesa's llvmpipe through the renderer's own material, whose
// texture scale and offset the animator writes.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "Runtime/GfxDevice/opengles/Tests/GpuSceneTestSupport.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Scripts/Game/Effects/OffsetScrollers.h"
#include "Scripts/Game/Effects/SheetAnimators.h"
#include "Scripts/Game/Tests/Effects/EffectGpuClock.h"
#include "Scripts/Game/Tests/GameTestWorld.h"
#include "Tools/shaderwriter/BuiltinShaderAssets.h"
#include "Tools/shaderwriter/ShaderAssetWriter.h"

namespace GameTests
{
namespace
{
const TestClassRegistration s_SheetGpuClasses([] { Texture2D::RegisterClass(); });

// Each cell of the sheet has its own colour (rows count from the texture's
// first row, which texture coordinate 0 samples).
ColorRGBAf SheetGpuCellColour(int32_t column, int32_t row)
{
    return ColorRGBAf(static_cast<float>(column) / 3.0f, static_cast<float>(row) / 3.0f, 1.0f, 1.0f);
}

class SheetGpuTest : public GpuSceneFixture
{
protected:
    void SetUp() override
    {
        GpuSceneFixture::SetUp();
        EnsureGameTestWorld();
        InstallEffectGpuClock();
    }
    void TearDown() override
    {
        for (auto it = m_SheetAssets.rbegin(); it != m_SheetAssets.rend(); ++it)
            DestroyObject(*it);
        m_SheetAssets.clear();
        GpuSceneFixture::TearDown();
    }

    // One of the content builder's shaders ("textured": _MainTex with its
    // tiling times _Color times the vertex colour).
    Shader* SheetContentShader(const char* kind = "textured")
    {
        ShaderAssetDescription description;
        EXPECT_TRUE(MakeContentShaderAsset(kind, description));
        dynamic_array<uint8_t> data;
        EXPECT_TRUE(WriteShaderAsset(description, data));
        auto* shader = static_cast<Shader*>(
            Object::Produce(Shader::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_SheetAssets.push_back(shader);
        EXPECT_TRUE(ReadWith<DirectBinaryRead>(data, [&](DirectBinaryRead& transfer) { shader->Transfer(transfer); }));
        shader->OnLoaded(0);
        return shader;
    }
    // A texture of point-sampled texels, row by row from texture row 0.
    Texture2D* SheetTexture(int32_t width, int32_t height, const std::vector<ColorRGBAf>& texels)
    {
        auto* texture = static_cast<Texture2D*>(
            Object::Produce(Texture2D::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        texture->Reset();
        m_SheetAssets.insert(m_SheetAssets.begin(), texture);
        EXPECT_TRUE(texture->InitTexture(width, height, static_cast<int32_t>(TextureFormat::RGBA32), 0, 1, -1));
        texture->GetSettings().m_FilterMode = 0;
        for (int32_t row = 0; row < height; ++row)
            for (int32_t column = 0; column < width; ++column)
                texture->SetPixel(0, column, row, texels[static_cast<size_t>(row * width + column)]);
        texture->Apply(false, false);
        texture->ApplySettings();
        return texture;
    }
    Texture2D* SheetTexture()
    {
        std::vector<ColorRGBAf> cells;
        for (int32_t row = 0; row < 4; ++row)
            for (int32_t column = 0; column < 4; ++column)
                cells.push_back(SheetGpuCellColour(column, row));
        return SheetTexture(4, 4, cells);
    }
    // A unit quad, white, with texture coordinates from (0, 0) to (1, 1),
    // wound clockwise as the camera sees it: the content shaders cull back
    // faces.
    Mesh* SheetQuad()
    {
        auto* mesh =
            static_cast<Mesh*>(Object::Produce(Mesh::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_SheetAssets.insert(m_SheetAssets.begin(), mesh);
        const Vector3f corners[4] = {Vector3f(-0.5f, -0.5f, 0), Vector3f(0.5f, -0.5f, 0), Vector3f(0.5f, 0.5f, 0),
                                     Vector3f(-0.5f, 0.5f, 0)};
        const ColorRGBA32 white{255, 255, 255, 255};
        const ColorRGBA32 colours[4] = {white, white, white, white};
        const float uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        mesh->SetVertices(corners, 4);
        mesh->SetColors32(colours, 4);
        mesh->SetUV(0, uvs, 2, 4);
        const uint16_t triangles[6] = {0, 2, 1, 0, 3, 2};
        EXPECT_TRUE(mesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles, kMeshIndices16Bit));
        return mesh;
    }

    // The quad drawn with the material; destroyed the script world's way at
    // the end (it carries a script).
    GameObject* SheetQuadObject(Material& material)
    {
        GameObject* quad = NewTransformObject("Sheet");
        auto* filter = NewTestObject<MeshFilter>();
        filter->m_Mesh = SheetQuad();
        quad->AddComponentInternal(filter);
        auto* renderer = NewTestObject<MeshRenderer>();
        renderer->SetMaterialCount(1);
        renderer->SetMaterialAt(material.GetInstanceID(), 0);
        quad->AddComponentInternal(renderer);
        filter->AssignToRenderer();
        return quad;
    }

    std::vector<Object*> m_SheetAssets;
};

TEST_F(SheetGpuTest, CellFiveOfAFourByFourSheetFillsTheQuad)
{
    OrthographicCamera(0.5f, ColorRGBAf{0.5f, 0.0f, 0.0f, 1.0f});
    Material* material = Material::CreateWithShader(SheetContentShader(), 0);
    m_SheetAssets.insert(m_SheetAssets.begin(), material);
    material->SetTexture(FastPropertyName("_MainTex"), SheetTexture());

    GameObject* quad = SheetQuadObject(*material);

    // Before the animator runs the whole sheet covers the quad: the corner
    // cells show at the quad's corners.
    const int32_t low = PixelAt(-0.4f, 0.5f);
    const int32_t high = PixelAt(0.4f, 0.5f);
    const int32_t centre = PixelAt(0.0f, 0.5f);
    {
        const std::vector<uint8_t> frame = RenderFrame();
        EXPECT_EQ(Texel(frame, low, low), (std::array<int, 4>{0, 0, 255, 255}));
        EXPECT_EQ(Texel(frame, high, high), (std::array<int, 4>{255, 255, 255, 255}));
    }

    Ref<tovanix::SheetAnimator> sheet = ScriptOf<tovanix::SheetAnimator>(AddScript<tovanix::SheetAnimator>(*quad));
    ASSERT_NE(sheet.GetObject(), nullptr);
    sheet->columns = 4;
    sheet->rows = 4;
    Ref<tovanix::SheetSequence> sequence = New<tovanix::SheetSequence>();
    sequence->frames = Array<int32_t>::New(1);
    (*sequence->frames)[0] = 5;
    sheet->sequences = Array<tovanix::SheetSequence>::New(1);
    (*sheet->sequences)[0] = sequence;
    sheet->Start();
    EffectGpuTime() += 1.0f;
    sheet->Update();
    ASSERT_EQ(sheet->cell, 5);

    // Cell 5 (column 1, row 1: offset (0.25, 0.25)) now fills the quad; the
    // renderer draws its own material instance.
    const std::array<int, 4> cellTexel{85, 85, 255, 255};
    const std::vector<uint8_t> frame = RenderFrame();
    EXPECT_EQ(Texel(frame, centre, centre), cellTexel);
    EXPECT_EQ(Texel(frame, low, low), cellTexel);
    EXPECT_EQ(Texel(frame, high, high), cellTexel);
    DestroyScriptTestObject(quad);
}

// The two-layer shader gives each texture its own tiling and offset, so a
// dual scroller's layers move apart: the sheet a quarter across, the second
// layer (its left half white, its right half black) half across.
TEST_F(SheetGpuTest, DualScrollerMovesEachLayerOfTheTwoLayerShaderByItsOwnOffset)
{
    OrthographicCamera(0.5f, ColorRGBAf{0.5f, 0.0f, 0.0f, 1.0f});
    Material* material = Material::CreateWithShader(SheetContentShader("two-layer"), 0);
    m_SheetAssets.insert(m_SheetAssets.begin(), material);
    material->SetTexture(FastPropertyName("_MainTex"), SheetTexture());
    const ColorRGBAf white(1, 1, 1, 1), black(0, 0, 0, 1);
    material->SetTexture(FastPropertyName(tovanix::kSecondTextureProperty), SheetTexture(2, 1, {white, black}));
    GameObject* quad = SheetQuadObject(*material);

    // The top row of cells, at the quad's left and right edges.
    const int32_t left = PixelAt(-0.4f, 0.5f);
    const int32_t right = PixelAt(0.4f, 0.5f);
    const int32_t top = right;
    {
        const std::vector<uint8_t> frame = RenderFrame();
        EXPECT_EQ(Texel(frame, left, top), (std::array<int, 4>{0, 255, 255, 255}));
        EXPECT_EQ(Texel(frame, right, top), (std::array<int, 4>{0, 0, 0, 255}));
    }

    Ref<tovanix::DualOffsetScroller> scroller =
        ScriptOf<tovanix::DualOffsetScroller>(AddScript<tovanix::DualOffsetScroller>(*quad));
    ASSERT_NE(scroller.GetObject(), nullptr);
    scroller->Awake();
    ASSERT_TRUE(scroller->hasMain);
    ASSERT_TRUE(scroller->hasSecond);
    scroller->mainSpeed = VeltoEngine::Vector2(0.25f, 0.0f);
    scroller->secondSpeed = VeltoEngine::Vector2(0.5f, 0.0f);
    EffectGpuDelta() = 1.0f;
    // What it writes trails its advance by a frame.
    scroller->Update();
    scroller->Update();

    // Left edge: the sheet's column 1 under the second layer's black half;
    // right edge: the sheet's column 0 (wrapped) under its white half.
    const std::vector<uint8_t> frame = RenderFrame();
    EXPECT_EQ(Texel(frame, left, top), (std::array<int, 4>{0, 0, 0, 255}));
    EXPECT_EQ(Texel(frame, right, top), (std::array<int, 4>{0, 255, 255, 255}));
    DestroyScriptTestObject(quad);
}
} // namespace
} // namespace GameTests
