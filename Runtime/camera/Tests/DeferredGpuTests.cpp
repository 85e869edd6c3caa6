// Deferred shading on the GLES back end on Mesa's llvmpipe: emission-only
// objects without lights, drawn through the G-buffer and the LDR final
// pass, give the frame the forward loop draws, within one step per channel.
// ctest label "gpu".
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Tests/GlesTestContext.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/camera/DeferredLights.h"
#include "Runtime/camera/DeferredPaths.h"
#include "Runtime/camera/ForwardRenderLoop.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/camera/LightsService.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/camera/Tests/CameraTestSupport.h"
#include "Runtime/camera/Tests/DeferredTestLights.h"
#include "Runtime/camera/Tests/TestBuiltinMeshes.h"
#include "Runtime/graphics/Cubemap.h"
#include "Runtime/graphics/RenderTexture.h"
#include "Runtime/graphics/TempRenderTexturePool.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/RuntimeShader.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/shaders/ShaderTags.h"
#include "Runtime/shaders/Tests/ShadersTestSupport.h"
#include "Tools/shaderwriter/BuiltinShaderAssets.h"
#include "Tools/shaderwriter/ShaderAssetWriter.h"

namespace
{
const TestClassRegistration s_DeferredGpuTextureClasses(
    []
    {
        Texture::RegisterClass();
        RenderTexture::RegisterClass();
        Cubemap::RegisterClass();
        Mesh::RegisterClass();
    });

constexpr int kDeferredGpuSize = 64;

// An emission-only shader: the forward pass writes _Color; the deferred pass
// writes the G-buffer, its light buffer (target 3) the emission as 2^-c with
// alpha 1 where it covers.
const char* const kEmissionVertex =
    "#ifdef VERTEX\n"
    "uniform highp mat4 velto_ObjectToWorld;\n"
    "uniform highp mat4 velto_MatrixVP;\n"
    "in highp vec4 _glesVertex;\n"
    "void main() { gl_Position = velto_MatrixVP * (velto_ObjectToWorld * _glesVertex); }\n"
    "#endif\n";
const std::string kEmissionForwardGlsl = std::string(kEmissionVertex) + "#ifdef FRAGMENT\n"
                                                                        "uniform mediump vec4 _Color;\n"
                                                                        "out mediump vec4 velto_FragData;\n"
                                                                        "void main() { velto_FragData = _Color; }\n"
                                                                        "#endif\n";
const std::string kEmissionDeferredGlsl = std::string(kEmissionVertex) +
                                          "#ifdef FRAGMENT\n"
                                          "uniform mediump vec4 _Color;\n"
                                          "layout(location = 0) out mediump vec4 gbuffer0;\n"
                                          "layout(location = 1) out mediump vec4 gbuffer1;\n"
                                          "layout(location = 2) out mediump vec4 gbuffer2;\n"
                                          "layout(location = 3) out mediump vec4 gbuffer3;\n"
                                          "void main() { gbuffer0 = vec4(0.0); gbuffer1 = vec4(0.0);\n"
                                          "gbuffer2 = vec4(0.5, 0.5, 1.0, 1.0);\n"
                                          "gbuffer3 = vec4(exp2(-_Color.rgb), 1.0); }\n"
                                          "#endif\n";

// A lit surface without emission: albedo _Color, normal (0, 0, -1) (facing a
// camera that looks along +z), an empty light buffer to multiply into; its
// light pre-pass passes follow.
const std::string kAlbedoDeferredGlsl = std::string(kEmissionVertex) +
                                        "#ifdef FRAGMENT\n"
                                        "uniform mediump vec4 _Color;\n"
                                        "layout(location = 0) out mediump vec4 gbuffer0;\n"
                                        "layout(location = 1) out mediump vec4 gbuffer1;\n"
                                        "layout(location = 2) out mediump vec4 gbuffer2;\n"
                                        "layout(location = 3) out mediump vec4 gbuffer3;\n"
                                        "void main() { gbuffer0 = _Color; gbuffer1 = vec4(0.0);\n"
                                        "gbuffer2 = vec4(0.5, 0.5, 0.0, 1.0); gbuffer3 = vec4(1.0); }\n"
                                        "#endif\n";

// The light pre-pass form of the albedo surface: the base pass writes the
// normal (0, 0, -1); the final pass multiplies _Color by the light the
// buffer holds (as 2^-light in LDR).
const std::string kAlbedoPrePassBaseGlsl = std::string(kEmissionVertex) +
                                           "#ifdef FRAGMENT\n"
                                           "out mediump vec4 velto_FragData;\n"
                                           "void main() { velto_FragData = vec4(0.5, 0.5, 0.0, 1.0); }\n"
                                           "#endif\n";
const std::string kAlbedoPrePassFinalGlsl =
    std::string(kEmissionVertex) +
    "#ifdef FRAGMENT\n"
    "uniform mediump vec4 _Color;\n"
    "uniform sampler2D _LightBuffer;\n"
    "out mediump vec4 velto_FragData;\n"
    "void main() {\n"
    "    highp vec3 encoded = texelFetch(_LightBuffer, ivec2(gl_FragCoord.xy), 0).rgb;\n"
    "    velto_FragData = vec4(_Color.rgb * -log2(max(encoded, vec3(1.0 / 65536.0))), 1.0); }\n"
    "#endif\n";

Shader* LoadShader(ShaderAssetDescription& description)
{
    dynamic_array<uint8_t> data;
    if (!WriteShaderAsset(description, data))
        return nullptr;
    auto* shader =
        static_cast<Shader*>(Object::Produce(Shader::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (!ReadWith<DirectBinaryRead>(data, [&](DirectBinaryRead& transfer) { shader->Transfer(transfer); }))
    {
        DestroyObject(shader);
        return nullptr;
    }
    shader->OnLoaded(0);
    return shader;
}

SerializedPass& AddPass(ShaderAssetDescription& description, const std::string& glsl, const char* lightMode)
{
    SerializedSubShader& sub = description.shader.m_SubShaders.back();
    SerializedPass& pass = sub.m_Passes.emplace_back();
    pass.m_State.culling.val = 0.0f;
    pass.m_State.zTest.val = 4.0f;
    pass.m_State.zWrite.val = 1.0f;
    pass.m_State.stencilReadMask.val = 255.0f;
    pass.m_State.stencilWriteMask.val = 255.0f;
    pass.m_State.m_Tags.tags[ShaderTagRegistry::Intern("LIGHTMODE")] = ShaderTagRegistry::Intern(lightMode);
    ShaderAssetPassSource& source = description.passes.emplace_back();
    source.subShaderIndex = 0;
    source.passIndex = sub.m_Passes.size() - 1;
    source.glsl = glsl.c_str();
    return pass;
}

// Each node is a square of its half size around its position, facing the
// camera, in the state the batcher applied.
struct QuadNode
{
    float halfSize;
};
void DrawQuadNode(RenderNodeQueue& queue, uint32_t node, uint32_t channels, uint32_t)
{
    const auto* quad = static_cast<const QuadNode*>(queue.GetNode(node).customData);
    GfxDevice* device = CurrentGfxDevice();
    const float s = quad->halfSize;
    device->ImmediateBegin(kPrimitiveQuads, static_cast<int32_t>(channels));
    device->ImmediateVertex(-s, -s, 0.0f);
    device->ImmediateVertex(-s, s, 0.0f);
    device->ImmediateVertex(s, s, 0.0f);
    device->ImmediateVertex(s, -s, 0.0f);
    device->ImmediateEnd();
}

class DeferredGpuTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        ASSERT_TRUE(m_Gles.Create(kDeferredGpuSize, kDeferredGpuSize, true));
        SetCameraTestScreen(kDeferredGpuSize, kDeferredGpuSize);
        GetGraphicsCaps().deferredShadingSupported = true;
        RegisterCameraServices();
        CreateRenderTextureSurfaceMap();
        CreateTempRenderTexturePool();
        m_Gles.Device()->StoreBackBufferSurfaces(m_Gles.Color(), m_Gles.Depth());
        m_OwnsPassContext = GetGlobalPassApplyContext() == nullptr;
        CreateGlobalPassApplyContext();
        ResetShaderRegistriesForTests();

        for (BuiltinShaderAsset& asset : MakeBuiltinShaderAssets())
            if (asset.description.name == "Hidden/Internal-DeferredShading")
                m_DeferredShader = LoadShader(asset.description);
            else if (asset.description.name == "Hidden/Internal-PrePassLighting")
                m_PrePassLightShader = LoadShader(asset.description);
        ASSERT_NE(m_DeferredShader, nullptr);
        Settings().m_Deferred.m_Shader = m_DeferredShader;
        ASSERT_NE(m_PrePassLightShader, nullptr);
        Settings().m_LegacyDeferred.m_Shader = m_PrePassLightShader;

        ShaderAssetDescription emission;
        emission.name = "Test/Emission";
        emission.shader.m_Name = "Test/Emission";
        emission.shader.m_SubShaders.emplace_back();
        AddPass(emission, kEmissionDeferredGlsl, "DEFERRED");
        AddPass(emission, kEmissionForwardGlsl, "FORWARDBASE");
        m_EmissionShader = LoadShader(emission);
        ASSERT_NE(m_EmissionShader, nullptr);

        ShaderAssetDescription albedo;
        albedo.name = "Test/Albedo";
        albedo.shader.m_Name = "Test/Albedo";
        albedo.shader.m_SubShaders.emplace_back();
        AddPass(albedo, kAlbedoDeferredGlsl, "DEFERRED");
        AddPass(albedo, kAlbedoPrePassBaseGlsl, "PREPASSBASE");
        AddPass(albedo, kAlbedoPrePassFinalGlsl, "PREPASSFINAL");
        m_AlbedoShader = LoadShader(albedo);
        ASSERT_NE(m_AlbedoShader, nullptr);
    }
    void TearDown() override
    {
        for (uint32_t i = 0; i < m_Queue.GetNodeCount(); ++i)
            ReleaseRenderNode(m_Queue.GetNode(i));
        for (Material* material : m_Materials)
            DestroyObject(material);
        ForgetDeferredMaterials();
        if (m_Context != nullptr)
            m_Context->UnrefAndDelete();
        if (m_EmissionShader != nullptr)
            DestroyObject(m_EmissionShader);
        if (m_AlbedoShader != nullptr)
            DestroyObject(m_AlbedoShader);
        if (m_PrePassLightShader != nullptr)
            DestroyObject(m_PrePassLightShader);
        if (m_DeferredShader != nullptr)
            DestroyObject(m_DeferredShader);
        if (m_OwnsPassContext)
            DestroyGlobalPassApplyContext();
        DestroyTempRenderTexturePool();
        DestroyRenderTextureSurfaceMap();
        UnregisterCameraServices();
        CameraFixture::TearDown();
        m_Gles.Destroy();
    }

    void AddQuad(const Vector3f& position, float halfSize, const ColorRGBAf& colour, Shader* shader = nullptr)
    {
        Material* material = Material::CreateWithShader(shader != nullptr ? shader : m_EmissionShader, 0);
        material->SetColor(FastPropertyName("_Color"), colour);
        m_Materials.push_back(material);
        const uint32_t index = m_Queue.AddNode();
        RenderNode& node = m_Queue.GetNode(index);
        node.worldMatrix.MakeTranslation(position);
        node.worldBounds = AABB(position, Vector3f(halfSize, halfSize, 0.01f));
        node.materialCount = 1;
        node.materials =
            static_cast<RenderNodeMaterial*>(m_Queue.MainThreadBuffer().Allocate(sizeof(RenderNodeMaterial)));
        node.materials[0].shared = material->AcquireSharedData();
        node.materials[0].customRenderQueue = -1;
        m_Quads.push_back(QuadNode{halfSize});
        node.customData = &m_Quads.back();
        node.customRender = &DrawQuadNode;
        node.batchingKey[0] = 3;
    }

    // A directional light of colour (0.8, 0.6, 0.4) shining along the
    // camera's view, and the grey albedo quad it lights, half size 1.5 at
    // distance 6.
    static DeferredLightEntry SunAlongTheView()
    {
        DeferredLightEntry light;
        light.type = kDeferredLightDirectional;
        light.direction = Vector3f(0, 0, 1);
        light.color = ColorRGBAf(0.8f, 0.6f, 0.4f, 1.0f);
        light.crossesNearPlane = light.crossesFarPlane = true;
        return light;
    }
    void AddGreyAlbedoQuad()
    {
        m_Quads.reserve(2);
        AddQuad(Vector3f(0.0f, 0.0f, 6.0f), 1.5f, ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f), m_AlbedoShader);
    }

    // An LDR camera clearing to the background (51, 26, 76).
    Camera& LdrCamera()
    {
        Camera& camera = NewCamera("camera");
        camera.SetHDR(false);
        camera.SetClearFlags(Camera::kClearSolidColor);
        camera.SetBackgroundColor(ColorRGBAf(0.2f, 0.1f, 0.3f, 1.0f));
        return camera;
    }

    // One frame of the camera into a 64 x 64 texture with depth, read back.
    std::vector<uint8_t> Frame(Camera& camera, int32_t path)
    {
        RenderTextureDesc desc;
        desc.width = desc.height = kDeferredGpuSize;
        desc.colorFormat = 0;
        desc.depthFormat = 2;
        const RenderTextureID target = CameraRenderTextures().GetTemporary(desc);
        EXPECT_NE(target, 0);
        camera.SetCurrentTarget(target);
        CameraRenderTextures().SetActive(target);
        camera.SetupRender(camera.GetCameraMatrices(), Camera::kRenderFlagSetViewport);
        if (m_Context == nullptr)
        {
            m_Context = new RenderLoopContext();
            m_Context->nodes = &m_Queue;
        }
        m_Context->camera = &camera;
        SetupRenderLoopCamera(*m_Context, camera, false);
        BuildRenderObjectLists(*m_Context);
        if (path == 3)
        {
            dynamic_array<RenderObjectRecord> leftovers(kMemTempJobAlloc);
            DeferredPathOutput out;
            RunDeferredShadingPath(*m_Context, m_Context->opaqueList, leftovers, out);
            EXPECT_TRUE(leftovers.empty());
            RenderForwardLeftovers(*m_Context, leftovers, path);
        }
        else if (path == 2)
        {
            dynamic_array<RenderObjectRecord> leftovers(kMemTempJobAlloc);
            DeferredPathOutput out;
            RunLightPrePassPath(*m_Context, m_Context->opaqueList, leftovers, out);
            EXPECT_TRUE(leftovers.empty());
        }
        else
        {
            RenderForwardObjects(*m_Context, m_Context->opaqueList, 1, true, false, true);
        }
        EXPECT_EQ(m_Gles.Device()->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        CameraRenderTextures().SetActive(target);
        std::vector<uint8_t> pixels(kDeferredGpuSize * kDeferredGpuSize * 4);
        CurrentGfxDevice()->ReadPixels(0, 0, kDeferredGpuSize, kDeferredGpuSize, pixels.data());
        CameraRenderTextures().SetActive(0);
        CameraRenderTextures().ReleaseTemporary(target);
        return pixels;
    }

    GlesTestContext m_Gles;
    bool m_OwnsPassContext = false;
    Shader* m_DeferredShader = nullptr;
    Shader* m_EmissionShader = nullptr;
    Shader* m_AlbedoShader = nullptr;
    Shader* m_PrePassLightShader = nullptr;
    std::vector<Material*> m_Materials;
    std::vector<QuadNode> m_Quads;
    RenderNodeQueue m_Queue{kMemTempJobAlloc};
    RenderLoopContext* m_Context = nullptr;
};

TEST_F(DeferredGpuTest, EmissionOnlyFrameWithoutLightsEqualsTheForwardFrame)
{
    m_Quads.reserve(8);
    AddQuad(Vector3f(-1.0f, 0.5f, 6.0f), 1.2f, ColorRGBAf(0.9f, 0.25f, 0.0f, 1.0f));
    AddQuad(Vector3f(1.2f, -0.6f, 5.0f), 1.0f, ColorRGBAf(0.1f, 0.6f, 0.45f, 1.0f));
    AddQuad(Vector3f(0.3f, 0.2f, 8.0f), 3.0f, ColorRGBAf(0.5f, 0.5f, 0.75f, 1.0f));
    Camera& camera = LdrCamera();

    const std::vector<uint8_t> forward = Frame(camera, 1);
    const std::vector<uint8_t> deferred = Frame(camera, 3);
    ASSERT_EQ(forward.size(), deferred.size());
    int worst = 0;
    int covered = 0;
    for (size_t i = 0; i < forward.size(); i += 4)
    {
        for (size_t c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(static_cast<int>(forward[i + c]) - static_cast<int>(deferred[i + c])));
        covered +=
            std::abs(forward[i] - 51) > 2 || std::abs(forward[i + 1] - 26) > 2 || std::abs(forward[i + 2] - 76) > 2;
    }
    // The quads cover part of the frame and the background shows around them.
    EXPECT_GT(covered, 200);
    EXPECT_LT(covered, kDeferredGpuSize * kDeferredGpuSize - 200);
    EXPECT_LE(worst, 1);
    // A camera outside a stack gives the G-buffer back to the pool.
    EXPECT_EQ(GetTempRenderTexturePool()->GetLentCount(), 0u);
}

// A directional light along the view over an albedo quad: the quad's
// pixels are albedo times the light's colour (the normal faces the light),
// through the multiplicative LDR light buffer; the background stays.
TEST_F(DeferredGpuTest, DirectionalLightLightsTheAlbedoThroughTheLightBuffer)
{
    DeferredTestLights testLights;
    testLights.lights.push_back(SunAlongTheView());
    ScopedOwnerService<ILightsService> scoped(LightsServiceSlot(), &testLights);
    AddGreyAlbedoQuad();
    Camera& camera = LdrCamera();
    const std::vector<uint8_t> frame = Frame(camera, 3);
    int lit = 0;
    int wrong = 0;
    for (size_t i = 0; i < frame.size(); i += 4)
    {
        const int r = frame[i], g = frame[i + 1], b = frame[i + 2];
        const bool background = std::abs(r - 51) <= 1 && std::abs(g - 26) <= 1 && std::abs(b - 76) <= 1;
        const bool litColour = std::abs(r - 102) <= 2 && std::abs(g - 77) <= 2 && std::abs(b - 51) <= 2;
        lit += litColour;
        wrong += !background && !litColour;
    }
    // The quad covers the centre of the frame.
    const uint8_t* centre = &frame[(32 * kDeferredGpuSize + 32) * 4];
    EXPECT_NEAR(centre[0], 102, 2);
    EXPECT_NEAR(centre[1], 77, 2);
    EXPECT_NEAR(centre[2], 51, 2);
    EXPECT_GT(lit, 200);
    EXPECT_EQ(wrong, 0);
}

// A directional light's cookie cuts its light: a cookie of two texels, the
// left one opaque, laid over the quad by the cookie size lights the left
// half of the quad and leaves the right half black.
TEST_F(DeferredGpuTest, ADirectionalLightsCookieLightsOnlyWhereItsAlphaIs)
{
    auto* cookie = static_cast<Texture2D*>(
        Object::Produce(Texture2D::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(cookie->InitTexture(2, 1, 4, 0, 1, 1));
    const uint8_t texels[8] = {255, 255, 255, 255, 255, 255, 255, 0};
    std::memcpy(cookie->GetStore()->GetLevelData(0, 0), texels, sizeof(texels));
    cookie->GetSettings().m_FilterMode = 0;
    cookie->GetSettings().m_WrapMode = 1;
    cookie->Apply(false, false);

    DeferredTestLights testLights;
    DeferredLightEntry light = SunAlongTheView();
    light.cookie = cookie->GetInstanceID();
    light.cookieSize = 3.0f;
    testLights.lights.push_back(light);
    ScopedOwnerService<ILightsService> scoped(LightsServiceSlot(), &testLights);
    AddGreyAlbedoQuad();
    Camera& camera = LdrCamera();
    const std::vector<uint8_t> frame = Frame(camera, 3);
    DestroyObject(cookie);
    const uint8_t* left = &frame[(32 * kDeferredGpuSize + 24) * 4];
    const uint8_t* right = &frame[(32 * kDeferredGpuSize + 40) * 4];
    EXPECT_NEAR(left[0], 102, 2);
    EXPECT_NEAR(left[1], 77, 2);
    EXPECT_NEAR(left[2], 51, 2);
    EXPECT_LE(right[0] + right[1] + right[2], 3) << "no light through the transparent texel";
    const uint8_t* corner = &frame[(2 * kDeferredGpuSize + 2) * 4];
    EXPECT_NEAR(corner[0], 51, 1);
}

struct LocalLightCase
{
    const char* name;
    // 3 deferred shading, 2 the light pre-pass.
    int32_t path;
    int32_t type;
    // Drawn as a screen quad (its sphere spans both planes) or as its
    // stencil-marked volume.
    bool asQuad;
    // Pixels right of the centre that are still lit, and the first one that
    // is dark.
    int32_t litAt;
    int32_t darkAt;
};

// A light 1 in front of a flat albedo quad that faces the camera: the
// quad's centre gets albedo x colour x (1 - 1 / range^2), the light fades
// with distance to black within the quad, and the background stays. A
// point light of range 2 lights a disc of radius sqrt(3) (about 16 pixels
// here); a 30-degree spot cone one of radius tan 30 (about 5 pixels).
TEST_F(DeferredGpuTest, LocalLightsLightADiscAroundTheirPositionOnTheSurface)
{
    TestBuiltinMeshes meshes;
    ScopedOwnerService<IBuiltinMeshService> scopedMeshes(BuiltinMeshServiceSlot(), &meshes);
    const LocalLightCase cases[] = {
        {"point as a quad", 3, kDeferredLightPoint, true, 12, 20},
        {"point as a volume", 3, kDeferredLightPoint, false, 12, 20},
        {"spot as a quad", 3, kDeferredLightSpot, true, 3, 8},
        {"spot as a volume", 3, kDeferredLightSpot, false, 3, 8},
        {"pre-pass point as a volume", 2, kDeferredLightPoint, false, 12, 20},
        {"pre-pass spot as a quad", 2, kDeferredLightSpot, true, 3, 8},
    };
    m_Quads.reserve(2);
    AddQuad(Vector3f(0.0f, 0.0f, 6.0f), 3.0f, ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f), m_AlbedoShader);
    Camera& camera = LdrCamera();
    for (const LocalLightCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        DeferredTestLights testLights;
        DeferredLightEntry light;
        light.type = c.type;
        light.range = 2.0f;
        light.position = Vector3f(0.0f, 0.0f, 5.0f);
        light.direction = Vector3f(0.0f, 0.0f, 1.0f);
        light.localToWorld.MakeTranslation(light.position);
        light.worldToLocal.MakeTranslation(-light.position);
        // 30 degrees from the axis.
        light.spotCotangent = 1.0f / std::tan(30.0f * 3.14159265f / 180.0f);
        light.color = ColorRGBAf(0.8f, 0.6f, 0.4f, 1.0f);
        light.crossesNearPlane = light.crossesFarPlane = c.asQuad;
        testLights.lights.push_back(light);
        ScopedOwnerService<ILightsService> scoped(LightsServiceSlot(), &testLights);

        const std::vector<uint8_t> frame = Frame(camera, c.path);
        auto pixel = [&](int32_t x, int32_t y) { return &frame[(y * kDeferredGpuSize + x) * 4]; };
        const uint8_t* centre = pixel(32, 32);
        EXPECT_NEAR(centre[0], 77, 3);
        EXPECT_NEAR(centre[1], 57, 3);
        EXPECT_NEAR(centre[2], 38, 3);
        const uint8_t* lit = pixel(32 + c.litAt, 32);
        EXPECT_GT(lit[0], 5);
        EXPECT_LT(lit[0], centre[0]);
        const uint8_t* dark = pixel(32 + c.darkAt, 32);
        EXPECT_LE(dark[0] + dark[1] + dark[2], 1);
        // The disc is round about the light: the same across and down.
        const uint8_t* below = pixel(32, 31 - c.litAt);
        EXPECT_NEAR(below[0], lit[0], 3);
        // Outside the quad, the background.
        EXPECT_NEAR(pixel(1, 1)[0], 51, 1);
        EXPECT_NEAR(pixel(1, 1)[2], 76, 1);
        // The volume marking leaves nothing behind in the stencil for the
        // next light, and every temporary goes back.
        EXPECT_EQ(GetTempRenderTexturePool()->GetLentCount(), 0u);
    }
}

// A point light's cube cookie: only its +z face is opaque, so of the disc
// the light throws on the quad in front of it only the part within 45
// degrees of the axis stays lit.
TEST_F(DeferredGpuTest, APointLightsCubeCookieLightsOnlyThroughItsOpaqueFace)
{
    TestBuiltinMeshes meshes;
    ScopedOwnerService<IBuiltinMeshService> scopedMeshes(BuiltinMeshServiceSlot(), &meshes);
    auto* cookie =
        static_cast<Cubemap*>(Object::Produce(Cubemap::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(cookie->InitTexture(4, 4, 4, 0, 6, 1));
    for (int32_t face = 0; face < 6; ++face)
    {
        uint8_t* texels = cookie->GetStore()->GetLevelData(face, 0);
        for (int32_t i = 0; i < 16; ++i)
        {
            std::memset(texels + 4 * i, 255, 3);
            // Device face 4 is +z.
            texels[4 * i + 3] = face == 4 ? 255 : 0;
        }
    }
    cookie->GetSettings().m_FilterMode = 0;
    cookie->Apply(false, false);
    m_Quads.reserve(2);
    AddQuad(Vector3f(0.0f, 0.0f, 6.0f), 3.0f, ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f), m_AlbedoShader);
    Camera& camera = LdrCamera();
    DeferredTestLights testLights;
    DeferredLightEntry light;
    light.type = kDeferredLightPoint;
    light.range = 2.0f;
    light.position = Vector3f(0.0f, 0.0f, 5.0f);
    light.localToWorld.MakeTranslation(light.position);
    light.worldToLocal.MakeTranslation(-light.position);
    light.color = ColorRGBAf(0.8f, 0.6f, 0.4f, 1.0f);
    light.crossesNearPlane = light.crossesFarPlane = true;
    light.cookie = cookie->GetInstanceID();
    testLights.lights.push_back(light);
    ScopedOwnerService<ILightsService> scoped(LightsServiceSlot(), &testLights);
    const std::vector<uint8_t> frame = Frame(camera, 3);
    DestroyObject(cookie);
    auto pixel = [&](int32_t x, int32_t y) { return &frame[(y * kDeferredGpuSize + x) * 4]; };
    EXPECT_NEAR(pixel(32, 32)[0], 77, 3);
    EXPECT_GT(pixel(36, 32)[0], 5) << "within the +z face";
    // About 1.3 from the axis, 1 in front: the +x face, transparent; the
    // light alone would still light it.
    EXPECT_LE(pixel(44, 32)[0] + pixel(44, 32)[1] + pixel(44, 32)[2], 1);
    EXPECT_LE(pixel(32, 20)[0] + pixel(32, 20)[1] + pixel(32, 20)[2], 1);
}
} // namespace
