// First pixels: one registry frame over a scene built in code — a camera and
// a mesh renderer showing a one-colour quad with an unlit material — drawn
// by the forward loop on the OpenGL ES device (Mesa's llvmpipe) and read back.
// On a mismatch with the reviewed golden image, actual.png and diff.png go to
// the build directory.
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/opengles/Tests/GlesTestContext.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/camera/Tests/CameraTestSupport.h"
#include "Runtime/graphics/ImageEncoders.h"
#include "Runtime/graphics/PngDecoder.h"
#include "Runtime/renderers/CullingScene.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/Tests/ShadersTestSupport.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Tools/shaderwriter/ShaderAssetWriter.h"

namespace
{
constexpr int32_t kFirstPixelsSize = 64;

const TestClassRegistration s_ForwardGpuClasses([] {
    RegisterMeshClasses();
    Shader::RegisterClass();
    Material::RegisterClass();
    Renderer::RegisterClass();
    MeshFilter::RegisterClass();
    MeshRenderer::RegisterClass();
});

const char* const kUnlitVertexColourGlsl = "#ifdef VERTEX\n"
                                           "in vec4 _glesVertex;\n"
                                           "in vec4 _glesColor;\n"
                                           "uniform highp mat4 velto_ObjectToWorld;\n"
                                           "uniform highp mat4 velto_MatrixVP;\n"
                                           "out lowp vec4 colour;\n"
                                           "void main() {\n"
                                           "    gl_Position = velto_MatrixVP * (velto_ObjectToWorld * vec4(_glesVertex.xyz, 1.0));\n"
                                           "    colour = _glesColor;\n"
                                           "}\n"
                                           "#endif\n"
                                           "#ifdef FRAGMENT\n"
                                           "precision mediump float;\n"
                                           "in lowp vec4 colour;\n"
                                           "out vec4 fragColour;\n"
                                           "void main() { fragColour = colour; }\n"
                                           "#endif\n";

std::string GoldenPath(const char* name) { return std::string(VELTO_RENDERERS_GOLDEN_DIR) + "/" + name; }
std::string OutputPath(const char* name) { return std::string(VELTO_RENDERERS_OUTPUT_DIR) + "/" + name; }

bool ReadPng(const std::string& path, std::vector<uint8_t>& pixels, uint32_t& width, uint32_t& height)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    size_t read;
    while ((read = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + read);
    std::fclose(file);
    PngDecoder decoder;
    if (!decoder.SetMemorySourceAndReadHeader(bytes.data(), bytes.size()))
        return false;
    width = decoder.GetWidth();
    height = decoder.GetHeight();
    pixels.resize(static_cast<size_t>(width) * height * 4);
    // Stored top row first; the read-back is bottom row first.
    return decoder.Decode(pixels.data(), static_cast<int32_t>(width * 4), true, TextureFormat::RGBA32);
}

void WritePng(const std::string& path, const std::vector<uint8_t>& pixels, int32_t size)
{
    // Stored top row first.
    std::vector<uint8_t> flipped(pixels.size());
    for (int32_t y = 0; y < size; ++y)
        std::memcpy(&flipped[static_cast<size_t>(y * size * 4)], &pixels[static_cast<size_t>((size - 1 - y) * size * 4)],
                    static_cast<size_t>(size * 4));
    ImageView top(size, size, size * 4, TextureFormat::RGBA32, flipped.data());
    std::vector<uint8_t> png;
    if (!EncodeImageToPNG(top, png))
        return;
    if (FILE* file = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(png.data(), 1, png.size(), file);
        std::fclose(file);
    }
}

class ForwardGpuTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        ResetShaderRegistriesForTests();
        Renderer::InstallCameraHooks();
        RegisterRenderNodeCallbacks(kRendererMesh, &PrepareMeshRenderNode, &PrepareMeshRenderNodeJob, nullptr,
                                    nullptr);
        ASSERT_TRUE(m_Gles.Create(kFirstPixelsSize, kFirstPixelsSize));
        m_Gles.Device()->Clear(1, ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
        CreateGlobalPassApplyContext();
        Shader::ClearPendingFixups();
        CameraTestTextures().screenWidth = kFirstPixelsSize;
        CameraTestTextures().screenHeight = kFirstPixelsSize;
    }
    void TearDown() override
    {
        for (auto it = m_Assets.rbegin(); it != m_Assets.rend(); ++it)
            DestroyObject(*it);
        m_Assets.clear();
        Material::ForgetBuiltinMaterials();
        Shader::ClearPendingFixups();
        DestroyGlobalPassApplyContext();
        CameraFixture::TearDown();
        GetCullingScene().ApplyPendingChanges();
        m_Gles.Destroy();
        ClearRenderNodeCallbacks();
    }

    // The unlit one-pass ALWAYS shader, written as stored data and read back.
    Shader* UnlitShader()
    {
        ShaderAssetDescription description;
        description.name = "Test/Unlit Vertex Colour";
        SerializedSubShader& sub = description.shader.m_SubShaders.emplace_back();
        SerializedPass& pass = sub.m_Passes.emplace_back();
        pass.m_State.m_Name = "UNLIT";
        pass.m_State.culling.val = 0.0f;
        pass.m_State.zTest.val = 8.0f;
        pass.m_State.zWrite.val = 0.0f;
        ShaderAssetPassSource source;
        source.glsl = kUnlitVertexColourGlsl;
        source.variants = {{}};
        description.passes.push_back(source);
        dynamic_array<uint8_t> data;
        EXPECT_TRUE(WriteShaderAsset(description, data));
        auto* shader = static_cast<Shader*>(
            Object::Produce(Shader::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Assets.push_back(shader);
        EXPECT_TRUE(ReadWith<DirectBinaryRead>(data, [&](DirectBinaryRead& transfer) { shader->Transfer(transfer); }));
        shader->OnLoaded(0);
        return shader;
    }
    Mesh* ColouredQuad(ColorRGBA32 colour)
    {
        auto* mesh =
            static_cast<Mesh*>(Object::Produce(Mesh::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Assets.insert(m_Assets.begin(), mesh);
        const Vector3f corners[4] = {Vector3f(-0.5f, -0.5f, 0), Vector3f(0.5f, -0.5f, 0), Vector3f(0.5f, 0.5f, 0),
                                     Vector3f(-0.5f, 0.5f, 0)};
        const ColorRGBA32 colours[4] = {colour, colour, colour, colour};
        mesh->SetVertices(corners, 4);
        mesh->SetColors32(colours, 4);
        const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
        EXPECT_TRUE(mesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles, kMeshIndices16Bit));
        return mesh;
    }

    // A frame's draws leave no GL error behind (a uniform written at a
    // location the linked program does not have would).
    GLenum FrameError()
    {
        return m_Gles.Device()->Api().glGetError();
    }

    GlesTestContext m_Gles;
    std::vector<Object*> m_Assets;
};

TEST_F(ForwardGpuTest, CameraAndMeshRendererDrawFirstPixels)
{
    Settings().GetTierSettings(GetGraphicsCaps().activeTier).renderingPath = 1;
    Camera& camera = NewCamera("camera");
    ObjectOf(camera).GetTransform()->SetPosition(Vector3f(0, 0, -10));
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(1.0f);
    camera.SetClearFlags(Camera::kClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf{0.2f, 0.4f, 0.6f, 1.0f});
    EXPECT_EQ(camera.CalculateRenderingPath(), 1);

    const ColorRGBA32 quadColour{230, 140, 20, 255};
    Material* material = Material::CreateWithShader(UnlitShader(), 0);
    m_Assets.insert(m_Assets.begin(), material);
    material->m_CustomRenderQueue = 2000;
    GameObject* quad = NewTransformObject("quad");
    m_Objects.push_back(quad);
    auto* filter = NewTestObject<MeshFilter>();
    filter->m_Mesh = ColouredQuad(quadColour);
    quad->AddComponentInternal(filter);
    auto* renderer = NewTestObject<MeshRenderer>();
    renderer->SetMaterialCount(1);
    renderer->SetMaterialAt(material->GetInstanceID(), 0);
    quad->AddComponentInternal(renderer);
    filter->AssignToRenderer();
    ASSERT_EQ(renderer->GetCachedMesh(), filter->m_Mesh.Resolve());

    GetCameraRegistry()->RenderCameras(0, nullptr);
    EXPECT_EQ(FrameError(), static_cast<GLenum>(GL_NO_ERROR));
    const std::vector<uint8_t> first = m_Gles.ReadPixels();
    ASSERT_EQ(first.size(), static_cast<size_t>(kFirstPixelsSize * kFirstPixelsSize * 4));
    const auto texel = [&](int x, int y) {
        const uint8_t* p = &first[static_cast<size_t>((y * kFirstPixelsSize + x) * 4)];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(texel(32, 32), (std::vector<int>{230, 140, 20, 255}));
    // The background, 0.2, 0.4 and 0.6 of 255.
    for (auto corner : {std::pair<int, int>{0, 0}, {63, 0}, {0, 63}, {63, 63}})
        EXPECT_EQ(texel(corner.first, corner.second), (std::vector<int>{51, 102, 153, 255}));

    std::vector<uint8_t> golden;
    uint32_t width = 0, height = 0;
    const bool haveGolden = ReadPng(GoldenPath("first_pixels.png"), golden, width, height);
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
        WritePng(OutputPath("actual.png"), first, kFirstPixelsSize);
        WritePng(OutputPath("diff.png"), diff, kFirstPixelsSize);
    }

    GetCameraRegistry()->RenderCameras(0, nullptr);
    EXPECT_EQ(FrameError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(m_Gles.ReadPixels(), first) << "a second frame draws the same";
}
} // namespace
