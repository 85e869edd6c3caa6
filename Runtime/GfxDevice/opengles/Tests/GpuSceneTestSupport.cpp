/*
 * Builds small scenes from real cameras, mesh renderers, materials and a serialized shader, and
 * renders them into an off-screen GLES target whose pixels tests compare. SetUp adds the renderer
 * services, the device and the pass context to the camera fixture, and has to run before any asset
 * is made. A test then joins a quad and a material in a renderer, adds a camera and calls
 * RenderFrame, which draws and returns the bytes that Texel reads. PixelAt turns scene offsets
 * into positions in that frame.
 */
#include "Runtime/GfxDevice/opengles/Tests/GpuSceneTestSupport.h"

#include <cmath>

#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/culling/CullingScene.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/Tests/ShadersTestSupport.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Tools/shaderwriter/ShaderAssetWriter.h"

namespace
{
const TestClassRegistration s_GpuSceneClasses(
    []
    {
        RegisterMeshClasses();
        Shader::RegisterClass();
        Material::RegisterClass();
        Renderer::RegisterClass();
        MeshFilter::RegisterClass();
        MeshRenderer::RegisterClass();
    });

// Passes the vertex colour through unlit, so a covered pixel shows the colour given to its quad.
// Positions go through the world matrix first, then through view-projection.
const char* const kGpuSceneUnlitGlsl =
    "#ifdef VERTEX\n"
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
} // namespace

void GpuSceneFixture::SetUp()
{
    CameraFixture::SetUp();
    ResetShaderRegistriesForTests();
    RegisterRenderersServices();
    RegisterRenderNodeCallbacks(kRendererMesh, &MeshRenderer::PrepareRenderNodes, &MeshRenderer::PrepareRenderNodesJob,
                                nullptr, nullptr);
    ASSERT_TRUE(m_Gles.Create(kFrameSize, kFrameSize));
    // A frame that draws nothing then reads back as opaque black instead of undefined contents.
    m_Gles.Device()->Clear(1, ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
    CreateGlobalPassApplyContext();
    Shader::ClearPendingFixups();
    // The screen matches the target, so positions worked out from kFrameSize hold for both.
    SetCameraTestScreen(kFrameSize, kFrameSize);
}

void GpuSceneFixture::TearDown()
{
    for (auto it = m_Assets.rbegin(); it != m_Assets.rend(); ++it)
        DestroyObject(*it);
    m_Assets.clear();
    // These point at shaders destroyed with the assets and must not be handed out again.
    m_Unlit[0] = m_Unlit[1] = nullptr;
    Material::ForgetBuiltinMaterials();
    Shader::ClearPendingFixups();
    DestroyGlobalPassApplyContext();
    CameraFixture::TearDown();
    GetCullingScene().ApplyPendingChanges();
    // The device goes after the assets and scene objects, which may still hold resources on it.
    m_Gles.Destroy();
    ClearRenderNodeCallbacks();
}

// Made on first use and cached per culling mode, slot 1 culled and slot 0 not, so materials with
// the same flag share one shader.
Shader* GpuSceneFixture::UnlitShader(bool cullBack)
{
    // A reference to the slot, so the assignment near the end fills the cache.
    Shader*& cached = m_Unlit[cullBack ? 1 : 0];
    if (cached != nullptr)
        return cached;
    ShaderAssetDescription description;
    description.name = cullBack ? "Test/Unlit Vertex Colour Culled" : "Test/Unlit Vertex Colour";
    SerializedSubShader& sub = description.shader.m_SubShaders.emplace_back();
    SerializedPass& pass = sub.m_Passes.emplace_back();
    pass.m_State.m_Name = "UNLIT";
    pass.m_State.culling.val = cullBack ? 2.0f : 0.0f; // back faces culled, or none
    pass.m_State.zTest.val = 8.0f;
    // The target has no depth buffer, so where quads overlap, the order of drawing decides which
    // one shows.
    pass.m_State.zWrite.val = 0.0f;
    ShaderAssetPassSource source;
    source.glsl = kGpuSceneUnlitGlsl;
    source.variants = {{}};
    description.passes.push_back(source);
    dynamic_array<uint8_t> data;
    // The description is written as a serialized asset and read back below, so the shader is
    // filled by its own Transfer and then finished by OnLoaded.
    EXPECT_TRUE(WriteShaderAsset(description, data));
    auto* shader =
        static_cast<Shader*>(Object::Produce(Shader::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Assets.push_back(shader);
    EXPECT_TRUE(ReadWith<DirectBinaryRead>(data, [&](DirectBinaryRead& transfer) { shader->Transfer(transfer); }));
    shader->OnLoaded(0);
    cached = shader;
    return shader;
}

Material* GpuSceneFixture::UnlitMaterial(int32_t queue, bool cullBack)
{
    Material* material = Material::CreateWithShader(UnlitShader(cullBack), 0);
    // Destroyed before the shader it names.
    m_Assets.insert(m_Assets.begin(), material);
    material->m_CustomRenderQueue = queue;
    return material;
}

Mesh* GpuSceneFixture::ColouredQuad(ColorRGBA32 colour)
{
    auto* mesh =
        static_cast<Mesh*>(Object::Produce(Mesh::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Assets.insert(m_Assets.begin(), mesh);
    // A unit square around the origin, in the plane z = 0.
    const Vector3f corners[4] = {Vector3f(-0.5f, -0.5f, 0), Vector3f(0.5f, -0.5f, 0), Vector3f(0.5f, 0.5f, 0),
                                 Vector3f(-0.5f, 0.5f, 0)};
    const ColorRGBA32 colours[4] = {colour, colour, colour, colour};
    mesh->SetVertices(corners, 4);
    mesh->SetColors32(colours, 4);
    // Two triangles sharing the diagonal from corner 0 to corner 2, counter-clockwise with x to
    // the right and y up; the winding matters with the culled shader.
    const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
    EXPECT_TRUE(mesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles, kMeshIndices16Bit));
    return mesh;
}

MeshRenderer& GpuSceneFixture::AddMeshRenderer(Mesh* mesh, Material* material)
{
    GameObject* gameObject = NewTransformObject("mesh");
    m_Objects.push_back(gameObject);
    auto* filter = NewTestObject<MeshFilter>();
    filter->m_Mesh = mesh;
    gameObject->AddComponentInternal(filter);
    auto* renderer = NewTestObject<MeshRenderer>();
    renderer->SetMaterialCount(1);
    renderer->SetMaterialAt(material->GetInstanceID(), 0);
    gameObject->AddComponentInternal(renderer);
    // Called last, when the filter has its mesh and both components are on the object.
    filter->AssignToRenderer();
    return *renderer;
}

Camera& GpuSceneFixture::OrthographicCamera(float size, ColorRGBAf background)
{
    Settings().GetTierSettings(GetGraphicsCaps().activeTier).renderingPath = 1;
    Camera& camera = NewCamera("camera");
    // Moved back along z, away from the quads' plane at z = 0.
    ObjectOf(camera).GetTransform()->SetPosition(Vector3f(0, 0, -10));
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(size);
    camera.SetClearFlags(Camera::kClearSolidColor);
    camera.SetBackgroundColor(background);
    return camera;
}

std::vector<uint8_t> GpuSceneFixture::RenderFrame()
{
    GetCameraRegistry()->RenderCameras(0, nullptr);
    // Checked before the read-back, so an error is not mistaken for one raised by ReadPixels.
    EXPECT_EQ(m_Gles.Device()->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return m_Gles.ReadPixels();
}

std::array<int, 4> GpuSceneFixture::Texel(const std::vector<uint8_t>& pixels, int32_t x, int32_t y)
{
    const size_t at = static_cast<size_t>((y * kFrameSize + x) * 4);
    // A short or empty read-back gives -1, which no byte can equal, so the comparison fails
    // instead of reading past the end.
    if (at + 4 > pixels.size())
        return {-1, -1, -1, -1};
    return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
}

// Maps an offset from the view's centre to a pixel; size is half the view's height. If the frame
// were 64 pixels and size 2, a unit would be 16 pixels and offset -0.5 would give 32 - 8 = 24.
int32_t GpuSceneFixture::PixelAt(float offset, float size)
{
    const float pixelsPerUnit = static_cast<float>(kFrameSize) / (2.0f * size);
    // Rounds down rather than towards zero: a position of -0.5 becomes -1, outside the frame,
    // where a bare cast would give pixel 0.
    return static_cast<int32_t>(std::floor(static_cast<float>(kFrameSize) * 0.5f + offset * pixelsPerUnit));
}
