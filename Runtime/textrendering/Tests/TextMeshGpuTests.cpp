// A text mesh drawn by the forward loop on the OpenGL ES device (Mesa's
// llvmpipe): a white "HI" on black, one atlas texel per pixel, through the
// game object's MeshRenderer with the font's material on the built-in text
// shader. ctest label "gpu".
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#include "Runtime/GfxDevice/GfxImageServices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Tests/GlesTestContext.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/camera/Tests/CameraTestSupport.h"
#include "Runtime/culling/CullingScene.h"
#include "Runtime/graphics/Image.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/graphics/TextureModule.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/Tests/ShadersTestSupport.h"
#include "Runtime/textrendering/Font.h"
#include "Runtime/textrendering/TextMesh.h"
#include "Runtime/textrendering/TextMeshGenerator.h"
#include "Runtime/textrendering/TextRenderingModule.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Tools/shaderwriter/BuiltinShaderAssets.h"

namespace
{
// Draws a text mesh through the whole camera path and compares the pixels with coverage computed
// on the CPU. The fixture sets up the graphics context, the services and a dynamic font whose
// material shows the font's atlas. The test renders "HI", then walks the mesh's own triangles,
// samples the atlas at each pixel centre and checks the frame against that. The comparison needs
// one world unit, one atlas texel and one pixel to be the same size, so this constant sets the
// surface, the screen and the camera's height together.
constexpr int32_t kTextMeshGpuSize = 64;

// Texture comes before Texture2D and Renderer before MeshRenderer, so a base class is registered
// ahead of the class built on it.
const TestClassRegistration s_TextMeshGpuClasses(
    []
    {
        Texture::RegisterClass();
        Texture2D::RegisterClass();
        RegisterMeshClasses();
        Renderer::RegisterClass();
        MeshFilter::RegisterClass();
        MeshRenderer::RegisterClass();
        RegisterTextRenderingClasses();
    });

// Owns what a test creates through two lists: m_Objects for game objects and m_Assets for fonts,
// textures, shaders and materials. An object in either list is destroyed by TearDown, so a test
// must not destroy it as well.
class TextMeshGpuTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        ResetShaderRegistriesForTests();
        RegisterRenderersServices();
        // Tells the render node queue how to prepare nodes for mesh renderers, the kind that draws
        // the text here. TearDown clears the callbacks again.
        RegisterRenderNodeCallbacks(kRendererMesh, &MeshRenderer::PrepareRenderNodes,
                                    &MeshRenderer::PrepareRenderNodesJob, nullptr, nullptr);
        InstallTextureImageServices();
        // A fatal failure here leaves SetUp at once, and the test body is then skipped, though
        // TearDown still runs.
        ASSERT_TRUE(m_Gles.Create(kTextMeshGpuSize, kTextMeshGpuSize));
        CreateGlobalPassApplyContext();
        Shader::ClearPendingFixups();
        SetCameraTestScreen(kTextMeshGpuSize, kTextMeshGpuSize);
    }
    // Takes things down from user to used: cached text meshes, then game objects, then assets. The
    // graphics context goes only after all of them, so it still exists while they are destroyed.
    void TearDown() override
    {
        TextRendering::TextMeshGenerator::Flush();
        for (GameObject* gameObject : m_Objects)
            DestroyTransformObject(gameObject);
        m_Objects.clear();
        // Reverse order of creation. MakeFont adds the font, its texture, the shader and the
        // material, so the material goes before the shader and the texture it refers to.
        for (auto it = m_Assets.rbegin(); it != m_Assets.rend(); ++it)
            DestroyObject(*it);
        m_Assets.clear();
        Material::ForgetBuiltinMaterials();
        Shader::ClearPendingFixups();
        DestroyGlobalPassApplyContext();
        CameraFixture::TearDown();
        // Runs after the objects are gone and while the graphics context still exists, so no
        // change stays queued for the next test.
        GetCullingScene().ApplyPendingChanges();
        m_Gles.Destroy();
        ClearRenderNodeCallbacks();
        SetGfxImageServices(GfxImageServices());
        TextureIDRegistry::Clear();
    }

    // Creates an object, resets it to its defaults and hands ownership to m_Assets. It does not
    // call OnLoaded: a caller that fills in stored data does that itself once the data is in
    // place.
    template <typename T>
    T* MakeAsset()
    {
        Object* object = Object::Produce(T::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault);
        object->Reset();
        m_Assets.push_back(object);
        return static_cast<T*>(object);
    }
    // The built-in text shader, written as stored data and read back.
    Shader* TextShader()
    {
        for (BuiltinShaderAsset& asset : MakeBuiltinShaderAssets())
        {
            if (asset.description.name != "Hidden/Internal-Text")
                continue;
            // The description goes through the writer and the binary reader, so the shader under
            // test is built from stored data. OnLoaded follows the transfer because it works on
            // what was read.
            dynamic_array<uint8_t> data;
            EXPECT_TRUE(WriteShaderAsset(asset.description, data));
            auto* shader = MakeAsset<Shader>();
            EXPECT_TRUE(
                ReadWith<DirectBinaryRead>(data, [&](DirectBinaryRead& transfer) { shader->Transfer(transfer); }));
            shader->OnLoaded(0);
            return shader;
        }
        ADD_FAILURE() << "no built-in text shader";
        return nullptr;
    }
    // A dynamic DejaVu Sans at 16 pixels whose atlas texels are layout units,
    // with a material on the text shader showing its atlas.
    TextRendering::Font* MakeFont()
    {
        auto* font = MakeAsset<TextRendering::Font>();
        font->m_FontSize = 16;
        TextRendering::FontCore& core = font->GetCore();
        core.m_ConvertCase = TextRendering::kDynamicFontConvertCase;
        std::ifstream stream(std::string(VELTO_TEST_FONT_DIR) + "/DejaVuSans.ttf", std::ios::binary);
        core.m_FontData.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
        core.m_FontNames.emplace_back("DejaVu Sans");
        core.m_PixelScale = 1.0f;
        font->m_Texture = MakeAsset<Texture2D>();
        font->OnLoaded(0);
        Material* material = Material::CreateWithShader(TextShader(), 0);
        // CreateWithShader bypasses MakeAsset, so the material is added to the owned list by hand.
        m_Assets.push_back(material);
        // Uses the texture the font holds after loading, the same one the test later reads back as
        // the atlas.
        material->SetTexture(FastPropertyName("_MainTex"), font->GetTexture2D());
        material->m_CustomRenderQueue = 3000;
        font->m_DefaultMaterial.SetInstanceID(material->GetInstanceID());
        return font;
    }
    // The atlas's alpha bytes, first row first (v = 0).
    static std::vector<uint8_t> Atlas(const Texture2D& texture, int32_t& width, int32_t& height)
    {
        ImageView image;
        // The cast is needed because the call is not const; the pixels are only read. When no
        // image is available the result is empty, which the caller checks for.
        if (!const_cast<Texture2D&>(texture).GetWritableImage(image, 0, 0))
            return {};
        width = image.GetWidth();
        height = image.GetHeight();
        std::vector<uint8_t> pixels;
        // Copies row by row through GetRowPtr, so any padding between rows is left out. The result
        // is packed at one byte per texel, and texel (x, y) is at y * width + x.
        for (int32_t y = 0; y < height; ++y)
            pixels.insert(pixels.end(), image.GetRowPtr(y), image.GetRowPtr(y) + width);
        return pixels;
    }

    GlesTestContext m_Gles;
    std::vector<Object*> m_Assets;
};

TEST_F(TextMeshGpuTest, WhiteHiLightsOnlyItsBoundsWithTheAtlasCoverage)
{
    // The atlas keeps a CPU image here so the test can read what it holds; the
    // region-upload path writes the same bytes (the atlas GPU test shows it).
    GetGraphicsCaps().updatesTexturesThroughCPUImage = true;
    Settings().GetTierSettings(GetGraphicsCaps().activeTier).renderingPath = 1;
    Camera& camera = NewCamera("camera");
    ObjectOf(camera).GetTransform()->SetPosition(Vector3f(0, 0, -10));
    camera.SetOrthographic(true);
    // The orthographic size is half the visible height: 32 shows 64 units over 64 pixels.
    camera.SetOrthographicSize(kTextMeshGpuSize / 2.0f); // one world unit per pixel
    camera.SetClearFlags(Camera::kClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f});

    TextRendering::Font* font = MakeFont();
    GameObject* text = NewTransformObject("text");
    m_Objects.push_back(text);
    auto* renderer = NewTestObject<MeshRenderer>();
    // One slot is made and left empty, so that SetupRenderer has a place to put the font's
    // material. The renderer joins the game object before the text mesh that looks for it.
    renderer->SetMaterialCount(1);
    text->AddComponentInternal(renderer);
    auto* textMesh = NewTestObject<TextRenderingPrivate::TextMesh>();
    text->AddComponentInternal(textMesh);
    textMesh->SetFont(font);
    textMesh->SetText("HI");
    textMesh->SetupRenderer();
    ASSERT_EQ(renderer->GetMaterial(0), font->GetMaterial()) << "the empty slot takes the font's material";
    ASSERT_EQ(renderer->GetCachedMesh(), textMesh->GetMesh());
    // The glyphs share the baseline's fraction: moving the object by it puts
    // every glyph corner on a pixel corner, one texel per pixel.
    const Mesh& mesh = *textMesh->GetMesh();
    // ExtractPositions receives only a pointer, so the buffer must already hold one entry for each
    // vertex.
    std::vector<Vector3f> positions(mesh.GetVertexCount());
    ASSERT_FALSE(positions.empty());
    mesh.ExtractPositions(positions.data());
    // Subtracts the fraction of the first corner. If its x were 3.25, the origin would be -12.25
    // and the corner would land on -9 exactly.
    const Vector3f origin(-12.0f - (positions[0].x - std::floor(positions[0].x)),
                          10.0f - (positions[0].y - std::floor(positions[0].y)), 0.0f);
    text->GetTransform()->SetPosition(origin);
    // Exact comparison is intended. A corner off the pixel grid would make the rasteriser blend or
    // pick other texels, and the comparison below would no longer hold.
    for (const Vector3f& p : positions)
        ASSERT_TRUE(p.x + origin.x == std::floor(p.x + origin.x) && p.y + origin.y == std::floor(p.y + origin.y))
            << "glyph corner " << p.x << "," << p.y;

    GetCameraRegistry()->RenderCameras(0, nullptr);
    EXPECT_EQ(m_Gles.Device()->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const std::vector<uint8_t> frame = m_Gles.ReadPixels();
    ASSERT_EQ(frame.size(), static_cast<size_t>(kTextMeshGpuSize * kTextMeshGpuSize * 4));

    // Pixel (x, y), bottom row first, sees world (x + 0.5 - 32, y + 0.5 - 32).
    const float half = kTextMeshGpuSize / 2.0f;
    AABB world;
    renderer->GetWorldAABB(world);
    // Minimum edges round down and maximum edges round up, so a partly covered pixel counts as
    // inside. A world x of -12 becomes column 20, since 32 is added.
    const int32_t minX = static_cast<int32_t>(std::floor(world.GetMin().x + half));
    const int32_t maxX = static_cast<int32_t>(std::ceil(world.GetMax().x + half));
    const int32_t minY = static_cast<int32_t>(std::floor(world.GetMin().y + half));
    const int32_t maxY = static_cast<int32_t>(std::ceil(world.GetMax().y + half));
    ASSERT_LT(minX, maxX);
    ASSERT_LT(minY, maxY);

    // The expected coverage: each triangle of the mesh, its UV interpolated at
    // the pixel centre, the atlas texel there.
    int32_t atlasWidth = 0, atlasHeight = 0;
    const std::vector<uint8_t> atlas = Atlas(*font->GetTexture2D(), atlasWidth, atlasHeight);
    ASSERT_FALSE(atlas.empty());
    const StridedPointer uvs = mesh.GetChannelBegin(kChannelTexCoord0, VertexFormat::kFloat, 2);
    ASSERT_NE(uvs.pointer, nullptr);
    // Steps by the channel's stride in bytes, not by two floats, because other vertex data may lie
    // between the UVs.
    const auto uvOf = [&](uint32_t v) { return reinterpret_cast<const float*>(uvs.pointer + size_t(v) * uvs.stride); };
    std::vector<int32_t> expected(size_t(kTextMeshGpuSize) * kTextMeshGpuSize, 0);
    std::vector<uint32_t> triangles;
    mesh.GetTriangles(triangles);
    ASSERT_GE(triangles.size(), 12u); // two glyphs
    for (size_t t = 0; t + 2 < triangles.size(); t += 3)
    {
        const Vector3f a = positions[triangles[t]] + origin, b = positions[triangles[t + 1]] + origin,
                       c = positions[triangles[t + 2]] + origin;
        // Twice the signed area, negative when the corners run clockwise. A triangle without area
        // covers no pixel and would cause a division by zero below.
        const float area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
        if (area == 0.0f)
            continue;
        for (int32_t y = 0; y < kTextMeshGpuSize; ++y)
            for (int32_t x = 0; x < kTextMeshGpuSize; ++x)
            {
                const float px = x + 0.5f - half, py = y + 0.5f - half;
                // Barycentric weights of the pixel centre. With a (0,0), b (4,0), c (0,4) and the
                // point (1.5, 0.5), the area term is 16, wb is 6/16, wc is 2/16 and wa is 0.5.
                // Dividing by the signed area keeps the weights of inside points positive for
                // either winding.
                const float wb = ((px - a.x) * (c.y - a.y) - (c.x - a.x) * (py - a.y)) / area;
                const float wc = ((b.x - a.x) * (py - a.y) - (px - a.x) * (b.y - a.y)) / area;
                const float wa = 1.0f - wb - wc;
                if (wa < 0.0f || wb < 0.0f || wc < 0.0f)
                    continue;
                const float* ua = uvOf(triangles[t]);
                const float* ub = uvOf(triangles[t + 1]);
                const float* uc = uvOf(triangles[t + 2]);
                const float u = wa * ua[0] + wb * ub[0] + wc * uc[0];
                const float v = wa * ua[1] + wb * ub[1] + wc * uc[1];
                // A coordinate of exactly 1 would give a column one past the end: at width 256 it
                // yields 256, which is cut to 255.
                const int32_t tx = std::clamp(static_cast<int32_t>(std::floor(u * atlasWidth)), 0, atlasWidth - 1);
                const int32_t ty = std::clamp(static_cast<int32_t>(std::floor(v * atlasHeight)), 0, atlasHeight - 1);
                // Assigned, not added, so a pixel centre on the diagonal shared by a glyph's two
                // triangles is not counted twice. Rows run bottom first, as in the frame read
                // back.
                expected[size_t(y) * kTextMeshGpuSize + x] = atlas[size_t(ty) * atlasWidth + tx];
            }
    }

    int32_t lit = 0, outside = 0, worst = 0;
    for (int32_t y = 0; y < kTextMeshGpuSize; ++y)
        for (int32_t x = 0; x < kTextMeshGpuSize; ++x)
        {
            // Four bytes per pixel: pixel (2, 1) starts at (64 + 2) * 4 = 264.
            const uint8_t* p = &frame[size_t(y * kTextMeshGpuSize + x) * 4];
            const bool inside = x >= minX && x < maxX && y >= minY && y < maxY;
            if (p[0] != 0 || p[1] != 0 || p[2] != 0)
            {
                ++lit;
                outside += inside ? 0 : 1;
            }
            EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << "white text on black stays grey at " << x << "," << y;
            // One channel is enough because the line above requires all three to be equal. For
            // white text on black, that channel is the coverage itself, on the atlas's scale of 0
            // to 255.
            worst = std::max(worst, std::abs(int32_t(p[0]) - expected[size_t(y) * kTextMeshGpuSize + x]));
        }
    EXPECT_EQ(outside, 0) << "pixels lit outside the projected bounds";
    // An empty atlas and a black frame would agree with each other and light nothing outside the
    // bounds; this minimum rules that out.
    EXPECT_GT(lit, 40) << "H and I light pixels";
    // One step of 255 is allowed for rounding when the blended colour is stored in eight bits.
    EXPECT_LE(worst, 1) << "the drawn coverage follows the atlas";
}
} // namespace
