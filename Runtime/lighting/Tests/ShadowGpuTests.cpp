// A real shadow map on Mesa's surfaceless EGL (llvmpipe): a quad between a
// directional light and a floor casts its depth into the map, which a test
// shader samples into the 64 x 64 frame.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Tests/GpuSceneTestSupport.h"
#include "Runtime/camera/CameraCulling.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/camera/CameraShadowCache.h"
#include "Runtime/camera/DeferredPaths.h"
#include "Runtime/camera/ImageEffects.h"
#include "Runtime/camera/RenderToCubemap.h"
#include "Runtime/camera/Tests/TestBuiltinMeshes.h"
#include "Runtime/graphics/Cubemap.h"
#include "Runtime/graphics/ImageEncoders.h"
#include "Runtime/graphics/RenderTexture.h"
#include "Runtime/graphics/TempRenderTexturePool.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/lighting/ForwardLightList.h"
#include "Runtime/lighting/Light.h"
#include "Runtime/lighting/LightingServices.h"
#include "Runtime/lighting/ReflectionProbeManager.h"
#include "Runtime/lighting/Tests/LightingGpuShaders.h"
#include "Runtime/lighting/shadows/ShadowCasterCulling.h"
#include "Runtime/lighting/shadows/ShadowMapJob.h"
#include "Runtime/lighting/shadows/ShadowMapRendering.h"
#include "Runtime/lighting/shadows/ShadowMask.h"
#include "Runtime/math/Quaternion.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/renderers/QualitySettings.h"
#include "Runtime/renderers/RenderingCommandBuffer.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/ScriptMapper.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Runtime/transform/Transform.h"
#include "Tools/shaderwriter/BuiltinShaderAssets.h"

namespace
{
// Every test shader places the mesh in the world and projects it.
const char* const kPlacedVertexGlsl = "#ifdef VERTEX\n"
                                      "in vec4 _glesVertex;\n"
                                      "uniform highp mat4 velto_ObjectToWorld;\n"
                                      "uniform highp mat4 velto_MatrixVP;\n"
                                      "void main() {\n"
                                      "    gl_Position = velto_MatrixVP * (velto_ObjectToWorld * vec4(_glesVertex.xyz, "
                                      "1.0));\n"
                                      "}\n"
                                      "#endif\n";
const char* const kCasterFragmentGlsl = "#ifdef FRAGMENT\n"
                                        "precision mediump float;\n"
                                        "out vec4 fragColour;\n"
                                        "void main() { fragColour = vec4(0.0); }\n"
                                        "#endif\n";
// The map's value at each frame pixel (the frame is the map's 0..1 square):
// with native shadow maps the comparison against just below the far value
// (0 nearer, 1 at the far value), else the stored depth.
const char* const kSampleShadowFragmentGlsl =
    "#ifdef FRAGMENT\n"
    "precision highp float;\n"
    "uniform highp sampler2DShadow _ShadowMapTexture;\n"
    "out vec4 fragColour;\n"
    "void main() {\n"
    "    float s = texture(_ShadowMapTexture, vec3(gl_FragCoord.xy / 64.0, 0.999));\n"
    "    fragColour = vec4(s, s, s, 1.0);\n"
    "}\n"
    "#endif\n";
const char* const kSampleDepthFragmentGlsl = "#ifdef FRAGMENT\n"
                                             "precision highp float;\n"
                                             "uniform highp sampler2D _ShadowMapTexture;\n"
                                             "out vec4 fragColour;\n"
                                             "void main() {\n"
                                             "    float d = texture(_ShadowMapTexture, gl_FragCoord.xy / 64.0).r;\n"
                                             "    fragColour = vec4(d, d, d, 1.0);\n"
                                             "}\n"
                                             "#endif\n";

// The map's corners texel for texel: frame pixel x below 32 shows texel x
// from the left edge, the others texel x from the right edge (width - 64 +
// x), and the same along y; a map narrower than the frame is shown whole
// from its corner. Red: 1 where the texel holds the far value, else 0. Blue:
// 1 on the map's outermost texels. Green 0.5: no texel of the map here.
std::string MapCornersFragmentGlsl(bool native)
{
    return std::string("#ifdef FRAGMENT\n"
                       "precision highp float;\n") +
           (native ? "uniform highp sampler2DShadow _ShadowMapTexture;\n"
                   : "uniform highp sampler2D _ShadowMapTexture;\n") +
           "out vec4 fragColour;\n"
           "void main() {\n"
           "    vec2 size = vec2(textureSize(_ShadowMapTexture, 0));\n"
           "    vec2 f = floor(gl_FragCoord.xy);\n"
           "    vec2 t = vec2(size.x >= 64.0 && f.x >= 32.0 ? size.x - 64.0 + f.x : f.x,\n"
           "                  size.y >= 64.0 && f.y >= 32.0 ? size.y - 64.0 + f.y : f.y);\n"
           "    if (t.x >= size.x || t.y >= size.y) { fragColour = vec4(0.0, 0.5, 0.0, 1.0); return; }\n"
           "    vec2 uv = (t + 0.5) / size;\n" +
           (native ? "    float s = texture(_ShadowMapTexture, vec3(uv, 0.999));\n"
                   : "    float s = texture(_ShadowMapTexture, uv).r >= 0.999 ? 1.0 : 0.0;\n") +
           "    bool ring = t.x == 0.0 || t.y == 0.0 || t.x == size.x - 1.0 || t.y == size.y - 1.0;\n"
           "    fragColour = vec4(s, 0.0, ring ? 1.0 : 0.0, 1.0);\n"
           "}\n"
           "#endif\n";
}

const TestClassRegistration s_ShadowGpuClasses(
    []
    {
        RenderTexture::RegisterClass();
        Cubemap::RegisterClass();
        QualitySettings::RegisterClass();
        ScriptMapper::RegisterClass();
    });

class ShadowGpuTest : public GpuSceneFixture
{
protected:
    void SetUp() override
    {
        GpuSceneFixture::SetUp();
        RegisterLightingServices();
        RegisterCameraServices();
        CreateRenderTextureSurfaceMap();
        CreateTempRenderTexturePool();
        m_Gles.Device()->StoreBackBufferSurfaces(m_Gles.Color(), m_Gles.Depth());
    }
    void TearDown() override
    {
        CameraRenderTextures().SetActive(0);
        for (GameObject* gameObject : m_Scene)
            DestroyTransformObject(gameObject);
        m_Scene.clear();
        DestroyTempRenderTexturePool();
        DestroyRenderTextureSurfaceMap();
        UnregisterCameraServices();
        UnregisterLightingServices();
        GpuSceneFixture::TearDown();
    }

    Shader* TestShader(const char* name, const char* fragmentGlsl, const char* lightMode, bool writesDepth)
    {
        return PassesShader(name, {{lightMode, fragmentGlsl, writesDepth}});
    }
    // A shader of the given passes (light mode, fragment GLSL, writes depth).
    Shader* PassesShader(const char* name, const std::vector<std::tuple<const char*, std::string, bool>>& passes,
                         const char* vertexGlsl = kPlacedVertexGlsl)
    {
        ShaderAssetDescription description;
        description.name = name;
        std::vector<std::string> sources;
        sources.reserve(passes.size());
        for (const auto& [mode, fragment, writesDepth] : passes)
        {
            sources.push_back(std::string(vertexGlsl) + fragment);
            SerializedPass& pass = AddTestPass(description, sources.back().c_str());
            if (mode != nullptr)
                pass.m_State.m_Tags.tags[ShaderTagRegistry::Intern("LIGHTMODE")] = ShaderTagRegistry::Intern(mode);
            if (writesDepth)
            {
                pass.m_State.zTest.val = 4.0f;
                pass.m_State.zWrite.val = 1.0f;
            }
        }
        return ReadTestShader(description, m_Assets);
    }
    GameObject& AddMeshObject(Mesh* mesh, Material* material, uint32_t layer)
    {
        GameObject* object = NewTransformObject("object");
        m_Scene.push_back(object);
        object->SetLayer(layer);
        auto* filter = NewTestObject<MeshFilter>();
        filter->m_Mesh = mesh;
        object->AddComponentInternal(filter);
        auto* renderer = NewTestObject<MeshRenderer>();
        renderer->SetMaterialCount(1);
        renderer->SetMaterialAt(material->GetInstanceID(), 0);
        object->AddComponentInternal(renderer);
        filter->AssignToRenderer();
        return *object;
    }

    // A 2 x 2 quad lying flat at height 1 over the origin.
    Mesh* FlatQuad()
    {
        auto* mesh =
            static_cast<Mesh*>(Object::Produce(Mesh::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Assets.insert(m_Assets.begin(), mesh);
        const Vector3f corners[4] = {Vector3f(-1, 1, -1), Vector3f(1, 1, -1), Vector3f(1, 1, 1), Vector3f(-1, 1, 1)};
        mesh->SetVertices(corners, 4);
        const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
        EXPECT_TRUE(mesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles, kMeshIndices16Bit));
        return mesh;
    }

    // A quality settings object whose every level has hard shadows of the
    // cascades out to 20 units.
    QualitySettings* ShadowQuality(int32_t cascades)
    {
        auto* quality = NewTestObject<QualitySettings>();
        for (QualitySetting& level : quality->m_QualitySettings)
        {
            level.shadows = 1;
            level.shadowCascades = cascades;
            level.shadowResolution = 3;
            level.shadowProjection = 0;
            level.shadowDistance = 20.0f;
            level.softParticles = false;
        }
        return quality;
    }

    std::vector<GameObject*> m_Scene;
};

struct Footprint
{
    float u0 = 1.0f, v0 = 1.0f, u1 = 0.0f, v1 = 0.0f;
    bool Contains(float u, float v, float margin) const
    {
        return u > u0 + margin && u < u1 - margin && v > v0 + margin && v < v1 - margin;
    }
    bool Near(float u, float v, float margin) const
    {
        return u >= u0 - margin && u <= u1 + margin && v >= v0 - margin && v <= v1 + margin;
    }
};

// The quad's footprints in the map (one per valid cascade that draws it) and
// the sampled map as the frame shows it.
struct ShadowSceneResult
{
    std::vector<Footprint> footprints;
    std::vector<uint8_t> frame;
    int32_t cascades = 0;
    // The map's filter mode and whether it is a native shadow map.
    int32_t filterMode = -1;
    bool native = false;
};

class ShadowGpuSceneTest : public ShadowGpuTest
{
protected:
    // A flat quad over a floor under a sun straight down; the map of the
    // light's shadow job, sampled into the frame (its corners texel for
    // texel with corners). The quad spans 2 x casterScale.
    ShadowSceneResult Render(float casterScale = 1.0f, bool corners = false)
    {
        ShadowSceneResult result;
        Shader* caster = TestShader("Test/Shadow Caster", kCasterFragmentGlsl, "SHADOWCASTER", true);
        Material* casterMaterial = Material::CreateWithShader(caster, 0);
        m_Assets.insert(m_Assets.begin(), casterMaterial);
        AddMeshObject(FlatQuad(), casterMaterial, 0)
            .GetTransform()
            ->SetLocalScale(Vector3f(casterScale, 1, casterScale));

        GameObject* sun = NewTransformObject("sun");
        m_Scene.push_back(sun);
        sun->GetTransform()->SetPositionAndRotation(Vector3f(0, 10, 0),
                                                    QuaternionFromToRotation(Vector3f(0, 0, 1), Vector3f(0, -1, 0)));
        auto* light = NewTestObject<Light>();
        light->EditData().type = kLightDirectional;
        light->EditData().shadows.m_Type = 1;
        light->EditData().shadows.m_Strength = 1.0f;
        sun->AddComponentInternal(light);
        light->OnLoaded(0);

        // The camera whose view the shadows are for looks down at the floor.
        Camera& view = NewCamera("view", -10.0f);
        ObjectOf(view).GetTransform()->SetPositionAndRotation(
            Vector3f(0, 6, 6), QuaternionFromToRotation(Vector3f(0, 0, 1), Normalize(Vector3f(0, -1, -1))));
        view.SetFar(40.0f);
        view.SetCullingMask(0);
        CameraCullingOutput output;
        Camera::CullWithFlags(view, output, 0);
        output.WaitForJobs();
        EXPECT_NE(nullptr, output.shadowCulling);
        if (output.shadowCulling == nullptr)
            return result;
        output.shadowCulling->shadowDistance = 20.0f;

        // The caster list as caster culling leaves it: the quad.
        ShadowCasterCullingRecord casters;
        const SceneCullingParameters& parameters = output.parameters;
        for (int32_t s = 0; s < kRendererSourceCount; ++s)
        {
            for (int32_t i = 0; i < parameters.sources[s].count; ++i)
                casters.casters[s].push_back(i);
            casters.casterCounts[s] = parameters.sources[s].count;
        }
        CameraLight record;
        MakeDirectionalCameraLight(light->EditData(), record);
        const MinMaxAABB floor(Vector3f(-5, -0.05f, -5), Vector3f(5, 0.05f, 5));
        ShadowMapJobHeader* header = StartShadowMapJob(output, record, casters, floor);
        record.data->Unref(record.data->GetLabel());
        EXPECT_NE(nullptr, header);
        if (header == nullptr)
            return result;
        // The casters' bias stays with the casters: a later caster-pass draw
        // (the camera depth texture) finds the value it had before.
        int32_t biasIndex = -1;
        FindBuiltinVector("velto_LightShadowBias", biasIndex);
        EXPECT_LE(0, biasIndex);
        BuiltinVector4& bias = m_Gles.Device()->GetBuiltinState().vectors[std::max(biasIndex, 0)];
        bias = BuiltinVector4{0.25f, 0, 0, 0};
        // So do the billboards' viewer values: the casters see them from the
        // light, the camera's passes afterwards from the camera.
        int32_t billboardIndex = -1;
        FindBuiltinVector("velto_BillboardCameraParams", billboardIndex);
        EXPECT_LE(0, billboardIndex);
        BuiltinVector4& billboard = m_Gles.Device()->GetBuiltinState().vectors[std::max(billboardIndex, 0)];
        billboard = BuiltinVector4{1.0f, 2.0f, 3.0f, 0.5f};
        const RenderTextureID map = RenderShadowMap(*header, *GetGlobalPassApplyContext());
        EXPECT_NE(0, map);
        if (const auto* texture = dynamic_cast<const Texture*>(FindInstanceIDInMemory(map)))
            result.filterMode = texture->GetSettings().m_FilterMode;
        result.native = header->format == kShadowMapFormatNative;
        EXPECT_EQ(0.25f, bias.x);
        EXPECT_EQ(0.0f, bias.z);
        EXPECT_EQ(2.0f, billboard.y);
        EXPECT_EQ(0.5f, billboard.w);
        bias = BuiltinVector4{0, 0, 0, 0};
        EXPECT_EQ(m_Gles.Device()->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        result.cascades = header->cascadeCount;
        for (int32_t c = 0; c < header->cascadesDone; ++c)
        {
            if (!header->cascades[c].valid || header->casterRecords.empty() ||
                (header->casterRecords[0].cascadeMask & (1 << c)) == 0)
                continue;
            Footprint footprint;
            for (const Vector3f& corner :
                 {Vector3f(-1, 1, -1), Vector3f(1, 1, -1), Vector3f(1, 1, 1), Vector3f(-1, 1, 1)})
            {
                const Vector3f p = header->worldToShadow[c].MultiplyPoint3(corner);
                footprint.u0 = std::min(footprint.u0, p.x);
                footprint.u1 = std::max(footprint.u1, p.x);
                footprint.v0 = std::min(footprint.v0, p.y);
                footprint.v1 = std::max(footprint.v1, p.y);
            }
            result.footprints.push_back(footprint);
        }
        const bool native = header->format == kShadowMapFormatNative;

        const std::string cornersGlsl = MapCornersFragmentGlsl(native);
        Shader* sampler =
            TestShader("Test/Sample Shadow Map",
                       corners ? cornersGlsl.c_str() : (native ? kSampleShadowFragmentGlsl : kSampleDepthFragmentGlsl),
                       nullptr, false);
        Material* sampleMaterial = Material::CreateWithShader(sampler, 0);
        m_Assets.insert(m_Assets.begin(), sampleMaterial);
        sampleMaterial->SetTexture(FastPropertyName("_ShadowMapTexture"),
                                   dynamic_cast<Texture*>(FindInstanceIDInMemory(map)));
        GameObject& screen = AddMeshObject(ColouredQuad(ColorRGBA32{255, 255, 255, 255}), sampleMaterial, 1);
        screen.GetTransform()->SetLocalScale(Vector3f(4, 4, 1));
        Camera& camera = OrthographicCamera(1.0f, ColorRGBAf{0.5f, 0.0f, 0.0f, 1.0f});
        camera.SetCullingMask(1u << 1);
        result.frame = RenderFrame();
        ReleaseTemporaryRenderTexture(map);
        ReleaseShadowMapJob(header);
        return result;
    }

    // Inside every footprint the map is nearer than the far value; away
    // from all of them it is the far value.
    void ExpectFootprints(const ShadowSceneResult& result)
    {
        ASSERT_FALSE(result.footprints.empty());
        const float margin = 2.0f / kFrameSize;
        for (const Footprint& footprint : result.footprints)
        {
            EXPECT_GT(footprint.u1 - footprint.u0, 0.05f) << "the footprint is big enough to look at";
            EXPECT_GT(footprint.v1 - footprint.v0, 0.05f);
        }
        int32_t inside = 0;
        int32_t insideWrong = 0;
        int32_t outsideWrong = 0;
        for (int32_t y = 0; y < kFrameSize; ++y)
        {
            for (int32_t x = 0; x < kFrameSize; ++x)
            {
                const float u = (static_cast<float>(x) + 0.5f) / kFrameSize;
                const float v = (static_cast<float>(y) + 0.5f) / kFrameSize;
                const int value = Texel(result.frame, x, y)[0];
                bool in = false;
                bool near = false;
                for (const Footprint& footprint : result.footprints)
                {
                    in = in || footprint.Contains(u, v, margin);
                    near = near || footprint.Near(u, v, margin);
                }
                if (in)
                {
                    ++inside;
                    insideWrong += value >= 250 ? 1 : 0;
                }
                else if (!near)
                    outsideWrong += value < 255 ? 1 : 0;
            }
        }
        EXPECT_GT(inside, 4 * static_cast<int32_t>(result.footprints.size()));
        EXPECT_EQ(0, insideWrong) << "the quad's footprint is nearer than the far value";
        EXPECT_EQ(0, outsideWrong) << "the rest of the map keeps the far value";
    }
};

TEST_F(ShadowGpuSceneTest, AQuadOverAFloorLeavesItsFootprintNearerThanTheFarValue)
{
    const ShadowSceneResult result = Render();
    EXPECT_EQ(1, result.cascades);
    ExpectFootprints(result);
    // Hard shadows on a tier without cascades: the comparisons do not blend.
    EXPECT_TRUE(result.native);
    EXPECT_EQ(0, result.filterMode);
}

TEST_F(ShadowGpuSceneTest, WithOneCascadeTheOuterRingOfTexelsKeepsTheFarValue)
{
    // A caster far wider than the receivers covers the whole map but its
    // outermost texels, which the scissor keeps at the far value.
    const ShadowSceneResult result = Render(10.0f, true);
    ASSERT_EQ(1, result.cascades);
    int32_t ring = 0;
    int32_t ringWrong = 0;
    int32_t insideWrong = 0;
    for (int32_t y = 0; y < kFrameSize; ++y)
    {
        for (int32_t x = 0; x < kFrameSize; ++x)
        {
            const std::array<int, 4> texel = Texel(result.frame, x, y);
            if (texel[1] != 0)
                continue;
            if (texel[2] == 255)
            {
                ++ring;
                ringWrong += texel[0] == 255 ? 0 : 1;
            }
            else
                insideWrong += texel[0] == 0 ? 0 : 1;
        }
    }
    EXPECT_GT(ring, 60);
    EXPECT_EQ(0, ringWrong) << "the edge texels hold the far value";
    EXPECT_EQ(0, insideWrong) << "every texel inside the ring holds the caster";
    WriteCaptureIfAsked(result.frame, "shadow_map_corners");
}

TEST_F(ShadowGpuSceneTest, WithTwoCascadesEveryCascadeThatDrawsTheQuadShowsItsFootprint)
{
    QualitySettings* quality = ShadowQuality(2);
    GameManager* previous = GetManagerFromTable(kQualitySettingsSlot);
    SetManagerInTable(kQualitySettingsSlot, quality);
    Settings().GetTierSettings(GetGraphicsCaps().activeTier).useCascadedShadowMaps = true;
    const ShadowSceneResult result = Render();
    SetManagerInTable(kQualitySettingsSlot, previous);
    EXPECT_EQ(2, result.cascades);
    ExpectFootprints(result);
    // A tier drawing cascades blends a native map's comparisons.
    EXPECT_TRUE(result.native);
    EXPECT_EQ(1, result.filterMode);
}

// ---- Through the camera: its depth texture and the forward loop's shadows ----

// A deferred surface: the four G-buffer targets' values as GLSL
// expressions (albedo, specular, normal encoded into 0..1, and the light
// buffer, which holds light as 2^-light in LDR).
std::string DeferredSurfaceGlsl(const char* albedo, const char* specular, const char* normal, const char* light)
{
    return std::string("#ifdef FRAGMENT\n"
                       "precision highp float;\n"
                       "layout(location = 0) out vec4 gbuffer0;\n"
                       "layout(location = 1) out vec4 gbuffer1;\n"
                       "layout(location = 2) out vec4 gbuffer2;\n"
                       "layout(location = 3) out vec4 gbuffer3;\n"
                       "void main() {\n    gbuffer0 = ") +
           albedo + ";\n    gbuffer1 = " + specular + ";\n    gbuffer2 = " + normal + ";\n    gbuffer3 = " + light +
           ";\n}\n#endif\n";
}
// A receiver: white albedo, the floor's normal (up), and an emission of 0.2
// (the ambient of the forward receiver).
const std::string kDeferredReceiverFragmentGlsl =
    DeferredSurfaceGlsl("vec4(1.0)", "vec4(0.0)", "vec4(0.5, 1.0, 0.5, 1.0)", "vec4(vec3(exp2(-0.2)), 1.0)");
// A mirror: no albedo, white specular, the floor's normal, no emission.
const std::string kDeferredMirrorFragmentGlsl =
    DeferredSurfaceGlsl("vec4(0.0)", "vec4(1.0)", "vec4(0.5, 1.0, 0.5, 1.0)", "vec4(1.0)");
// A surface facing a camera that looks along +z.
const std::string kDeferredFacingFragmentGlsl =
    DeferredSurfaceGlsl("vec4(0.0)", "vec4(0.0)", "vec4(0.5, 0.5, 0.0, 1.0)", "vec4(1.0)");
// Every frame pixel shows the camera's depth-normals texture.
const char* const kShowDepthNormalsFragmentGlsl =
    "#ifdef FRAGMENT\n"
    "precision highp float;\n"
    "uniform highp sampler2D _CameraDepthNormalsTexture;\n"
    "out vec4 fragColour;\n"
    "void main() { fragColour = texelFetch(_CameraDepthNormalsTexture, ivec2(gl_FragCoord.xy), 0); }\n"
    "#endif\n";
// Green: the receiver drawn forward instead of through the G-buffer.
const char* const kForwardFallbackFragmentGlsl = "#ifdef FRAGMENT\n"
                                                 "precision mediump float;\n"
                                                 "out vec4 fragColour;\n"
                                                 "void main() { fragColour = vec4(0.0, 1.0, 0.0, 1.0); }\n"
                                                 "#endif\n";
// Every frame pixel shows the camera's depth texture.
const char* const kShowDepthFragmentGlsl = "#ifdef FRAGMENT\n"
                                           "precision highp float;\n"
                                           "uniform highp sampler2D _CameraDepthTexture;\n"
                                           "out vec4 fragColour;\n"
                                           "void main() {\n"
                                           "    float d = texture(_CameraDepthTexture, gl_FragCoord.xy / 64.0).r;\n"
                                           "    fragColour = vec4(d, d, d, 1.0);\n"
                                           "}\n"
                                           "#endif\n";
const char* const kGreyFragmentGlsl = "#ifdef FRAGMENT\n"
                                      "precision mediump float;\n"
                                      "out vec4 fragColour;\n"
                                      "void main() { fragColour = vec4(0.5, 0.5, 0.5, 1.0); }\n"
                                      "#endif\n";
// A receiver: the ambient colour plus the light's colour where the
// screen-space shadow mask is lit.
const char* const kReceiverFragmentGlsl = "#ifdef FRAGMENT\n"
                                          "precision highp float;\n"
                                          "uniform highp sampler2D _ShadowMapTexture;\n"
                                          "uniform highp vec4 _LightColor0;\n"
                                          "out vec4 fragColour;\n"
                                          "void main() {\n"
                                          "    float s = texture(_ShadowMapTexture, gl_FragCoord.xy / 64.0).r;\n"
                                          "    fragColour = vec4(vec3(0.2) + _LightColor0.rgb * s, 1.0);\n"
                                          "}\n"
                                          "#endif\n";
// The screen-space mask: each pixel's world position from the camera's depth
// texture and its ray to the far plane, looked up in the cascade its view
// depth falls in.
const char* const kMaskVertexGlsl =
    "#ifdef VERTEX\n"
    "in vec4 _glesVertex;\n"
    "in vec4 _glesMultiTexCoord0;\n"
    "in vec4 _glesMultiTexCoord1;\n"
    "uniform highp mat4 velto_ObjectToWorld;\n"
    "uniform highp mat4 velto_MatrixVP;\n"
    "out highp vec2 uv;\n"
    "out highp vec3 ray;\n"
    "void main() {\n"
    "    uv = _glesMultiTexCoord0.xy;\n"
    "    ray = _glesMultiTexCoord1.xyz;\n"
    "    gl_Position = velto_MatrixVP * (velto_ObjectToWorld * vec4(_glesVertex.xyz, 1.0));\n"
    "}\n"
    "#endif\n";
std::string MaskFragmentGlsl(bool native)
{
    return std::string("#ifdef FRAGMENT\n"
                       "precision highp float;\n"
                       "uniform highp sampler2D _CameraDepthTexture;\n") +
           (native ? "uniform highp sampler2DShadow _ShadowMapTexture;\n"
                   : "uniform highp sampler2D _ShadowMapTexture;\n") +
           "uniform highp mat4 velto_CameraToWorld;\n"
           "uniform highp mat4 velto_WorldToShadow0;\n"
           "uniform highp mat4 velto_WorldToShadow1;\n"
           "uniform highp vec4 _LightSplitsFar;\n"
           "uniform highp vec4 _ProjectionParams;\n"
           "in highp vec2 uv;\n"
           "in highp vec3 ray;\n"
           "out vec4 fragColour;\n"
           "void main() {\n"
           "    float n = _ProjectionParams.y;\n"
           "    float f = _ProjectionParams.z;\n"
           "    float z = texture(_CameraDepthTexture, uv).r * 2.0 - 1.0;\n"
           "    float eye = 2.0 * f * n / ((f + n) - z * (f - n));\n"
           "    vec4 world = velto_CameraToWorld * vec4(ray * (eye / f), 1.0);\n"
           "    vec4 c = eye < _LightSplitsFar.x ? velto_WorldToShadow0 * world : velto_WorldToShadow1 * world;\n" +
           (native ? "    float s = texture(_ShadowMapTexture, vec3(c.xy, c.z));\n"
                   : "    float s = c.z <= texture(_ShadowMapTexture, c.xy).r ? 1.0 : 0.0;\n") +
           "    fragColour = vec4(s, s, s, 1.0);\n"
           "}\n"
           "#endif\n";
}

// The build as the player ships it: shadows on.
class ShadowsBuild final : public ICameraBuildSettingsService
{
public:
    bool DynamicBatchingEnabled() override { return false; }
    bool HasShadows() override { return true; }
};

class ForwardShadowGpuTest : public ShadowGpuTest
{
protected:
    void SetUp() override
    {
        ShadowGpuTest::SetUp();
        m_Quality = ShadowQuality(1);
        m_PreviousQuality = GetManagerFromTable(kQualitySettingsSlot);
        SetManagerInTable(kQualitySettingsSlot, m_Quality);
    }
    void TearDown() override
    {
        if (m_Deferred)
        {
            ForgetDeferredMaterials();
            GetGraphicsCaps().deferredShadingSupported = m_SavedDeferredCaps;
        }
        if (m_Mapped)
        {
            ForgetBlitMaterials();
            SetManagerInTable(kScriptMapperSlot, m_PreviousMapper);
        }
        SetManagerInTable(kQualitySettingsSlot, m_PreviousQuality);
        ForgetScreenSpaceShadowMaterial();
        ShadowGpuTest::TearDown();
    }
    // Deferred shading on this device with the shipped deferred shaders.
    // A deferred camera draws into the stack's intermediate texture, which
    // reaches the screen through "Hidden/BlitCopy".
    void UseDeferredShading()
    {
        m_Deferred = true;
        m_SavedDeferredCaps = GetGraphicsCaps().deferredShadingSupported;
        GetGraphicsCaps().deferredShadingSupported = true;
        for (BuiltinShaderAsset& asset : MakeBuiltinShaderAssets())
        {
            if (asset.localIdentifier == kBuiltinDeferredShadingShaderID)
                Settings().m_Deferred.m_Shader = PPtr<Shader>(ReadTestShader(asset.description, m_Assets));
            else if (asset.localIdentifier == kBuiltinDeferredReflectionsShaderID)
                Settings().m_DeferredReflections.m_Shader = PPtr<Shader>(ReadTestShader(asset.description, m_Assets));
            else if (asset.localIdentifier == kBuiltinCombineDepthNormalsShaderID)
                m_CombineDepthNormals = ReadTestShader(asset.description, m_Assets);
        }
        ASSERT_NE(Settings().m_Deferred.m_Shader.operator->(), nullptr);
        ScriptMapper& mapper = UseShippedBlitCopy();
        if (m_CombineDepthNormals != nullptr)
        {
            mapper.AddShader(m_CombineDepthNormals, "Hidden/Internal-CombineDepthNormals");
            mapper.RebuildNameIndex();
        }
    }
    // A ScriptMapper that serves the shipped "Hidden/BlitCopy", as the
    // player's built-in resources do: the camera stack copies an
    // intermediate texture to the screen with it.
    ScriptMapper& UseShippedBlitCopy()
    {
        m_Mapped = true;
        auto* mapper = static_cast<ScriptMapper*>(
            Object::Produce(ScriptMapper::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Assets.push_back(mapper);
        m_PreviousMapper = GetManagerFromTable(kScriptMapperSlot);
        SetManagerInTable(kScriptMapperSlot, mapper);
        for (BuiltinShaderAsset& asset : MakeBuiltinShaderAssets())
            if (asset.localIdentifier == kBuiltinBlitCopyShaderID)
                mapper->AddShader(ReadTestShader(asset.description, m_Assets), asset.description.name.c_str());
        mapper->RebuildNameIndex();
        EXPECT_NE(ScriptMapper::FindShader("Hidden/BlitCopy"), nullptr);
        return *mapper;
    }
    // A camera looking down at the floor at 45 degrees from (0, 6, -6),
    // clearing to blue.
    Camera& FloorCamera()
    {
        Camera& camera = NewCamera("view");
        ObjectOf(camera).GetTransform()->SetPositionAndRotation(
            Vector3f(0, 6, -6), QuaternionFromToRotation(Vector3f(0, 0, 1), Normalize(Vector3f(0, -1, 1))));
        camera.SetNear(0.3f);
        camera.SetFar(40.0f);
        camera.SetClearFlags(Camera::kClearSolidColor);
        camera.SetBackgroundColor(ColorRGBAf{0.0f, 0.0f, 1.0f, 1.0f});
        return camera;
    }
    // visit(x, z, texel) for the floor points of a 0.1 grid over -3..3 that
    // land inside the frame.
    template <typename Visit>
    static void ForEachFloorTexel(const std::vector<uint8_t>& frame, const Camera& camera, Visit visit)
    {
        for (float x = -3.0f; x <= 3.0f; x += 0.1f)
        {
            for (float z = -3.0f; z <= 3.0f; z += 0.1f)
            {
                const Vector3f p = camera.WorldToViewportPoint(Vector3f(x, 0, z));
                const int32_t px = static_cast<int32_t>(p.x * kFrameSize);
                const int32_t py = static_cast<int32_t>(p.y * kFrameSize);
                if (px < 1 || py < 1 || px >= kFrameSize - 1 || py >= kFrameSize - 1)
                    continue;
                visit(x, z, Texel(frame, px, py));
            }
        }
    }
    Shader* m_CombineDepthNormals = nullptr;
    bool m_Deferred = false;
    bool m_Mapped = false;
    bool m_SavedDeferredCaps = false;
    GameManager* m_PreviousMapper = nullptr;
    Material* MaterialOf(Shader* shader, int32_t queue = -1)
    {
        Material* material = Material::CreateWithShader(shader, 0);
        material->m_CustomRenderQueue = queue;
        m_Assets.insert(m_Assets.begin(), material);
        return material;
    }
    // A square quad of the side lying flat at the height, normal up.
    Mesh* Floor(float half, float height)
    {
        auto* mesh =
            static_cast<Mesh*>(Object::Produce(Mesh::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Assets.insert(m_Assets.begin(), mesh);
        const Vector3f corners[4] = {Vector3f(-half, height, -half), Vector3f(half, height, -half),
                                     Vector3f(half, height, half), Vector3f(-half, height, half)};
        mesh->SetVertices(corners, 4);
        const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
        EXPECT_TRUE(mesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles, kMeshIndices16Bit));
        return mesh;
    }

    // The red of the floor at the world point, or -1 off the frame.
    static int FloorRed(const std::vector<uint8_t>& frame, Camera& camera, float x, float z)
    {
        const Vector3f p = camera.WorldToViewportPoint(Vector3f(x, 0, z));
        const int32_t px = static_cast<int32_t>(p.x * kFrameSize);
        const int32_t py = static_cast<int32_t>(p.y * kFrameSize);
        if (px < 1 || py < 1 || px >= kFrameSize - 1 || py >= kFrameSize - 1)
            return -1;
        return Texel(frame, px, py)[0];
    }

    QualitySettings* m_Quality = nullptr;
    GameManager* m_PreviousQuality = nullptr;
    ShadowsBuild m_Build;
    ScopedOwnerService<ICameraBuildSettingsService> m_BuildInstalled{CameraBuildSettingsServiceSlot(), &m_Build};
};

TEST_F(ForwardShadowGpuTest, TheDepthTextureHoldsTheQuadsDepthAndTheFarValueAroundIt)
{
    // A half-size quad at z = 0 seen by an orthographic camera at z = -10
    // with near 1 and far 21: its depth is (10 - 1) / (21 - 1).
    Shader* quad = PassesShader("Test/Depth Quad",
                                {{nullptr, kGreyFragmentGlsl, true}, {"SHADOWCASTER", kCasterFragmentGlsl, true}});
    AddMeshObject(ColouredQuad(ColorRGBA32{255, 255, 255, 255}), MaterialOf(quad), 0);
    // Drawn after the scene over the whole view: the depth texture as grey.
    Shader* show = PassesShader("Test/Show Depth", {{nullptr, kShowDepthFragmentGlsl, false}});
    GameObject& screen = AddMeshObject(ColouredQuad(ColorRGBA32{255, 255, 255, 255}), MaterialOf(show, 3000), 0);
    screen.GetTransform()->SetPosition(Vector3f(0, 0, -5));
    screen.GetTransform()->SetLocalScale(Vector3f(4, 4, 1));
    Camera& camera = OrthographicCamera(1.0f, ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f});
    camera.SetNear(1.0f);
    camera.SetFar(21.0f);
    camera.SetDepthTextureMode(1);
    const std::vector<uint8_t> frame = RenderFrame();
    const int expectedInside = static_cast<int>(std::lround(255.0f * 9.0f / 20.0f));
    int inside = 0, insideWrong = 0, outsideWrong = 0;
    for (int32_t y = 0; y < kFrameSize; ++y)
    {
        for (int32_t x = 0; x < kFrameSize; ++x)
        {
            const int value = Texel(frame, x, y)[0];
            const bool in = x > 17 && x < 46 && y > 17 && y < 46;
            const bool edge = !in && x >= 14 && x <= 49 && y >= 14 && y <= 49;
            if (in)
            {
                ++inside;
                insideWrong += std::abs(value - expectedInside) > 2 ? 1 : 0;
            }
            else if (!edge)
                outsideWrong += value != 255 ? 1 : 0;
        }
    }
    EXPECT_GT(inside, 500);
    EXPECT_EQ(insideWrong, 0) << "inside: " << Texel(frame, 32, 32)[0] << ", expected " << expectedInside;
    EXPECT_EQ(outsideWrong, 0) << "outside: " << Texel(frame, 2, 2)[0];
    EXPECT_EQ(camera.GetDepthTexture(), 0) << "the texture went back to the pool after the render";
    WriteCaptureIfAsked(frame, "depth_texture");
}

// A quad that only casts shadows hangs over a floor under a sun straight
// down; the camera looks down at the floor at an angle.
class ForwardShadowSceneGpuTest : public ForwardShadowGpuTest
{
protected:
    std::vector<uint8_t> RenderShadowedFloor(int32_t cascades, Camera*& view)
    {
        for (QualitySetting& level : m_Quality->m_QualitySettings)
            level.shadowCascades = cascades;
        Settings().GetTierSettings(GetGraphicsCaps().activeTier).renderingPath = m_RenderingPath;
        Settings().GetTierSettings(GetGraphicsCaps().activeTier).useCascadedShadowMaps = true;
        const bool native = GetGraphicsCaps().shadowSamplersSupported;
        Shader* mask = nullptr;
        if (m_ShippedMask)
        {
            ShaderAssetDescription description;
            EXPECT_TRUE(MakeContentShaderAsset("screen-space-shadows", description));
            mask = ReadTestShader(description, m_Assets);
        }
        else
        {
            mask = PassesShader("Test/Screen-space Shadows", {{nullptr, MaskFragmentGlsl(native), false}},
                                kMaskVertexGlsl);
        }
        Settings().m_ScreenSpaceShadows.m_Mode = 1;
        Settings().m_ScreenSpaceShadows.m_Shader = PPtr<Shader>(mask);

        // Shadows only: the quad is in no view of the camera, its depth
        // texture included.
        Shader* caster = PassesShader("Test/Caster Only", {{"SHADOWCASTER", kCasterFragmentGlsl, true}});
        GameObject& quad = AddMeshObject(FlatQuad(), MaterialOf(caster), 0);
        static_cast<MeshRenderer*>(quad.FindComponentOfType(MeshRenderer::GetClassInfoStatic()))->SetCastShadows(3);
        Shader* receiver =
            m_RenderingPath == 3
                ? PassesShader("Test/Deferred Receiver", {{"DEFERRED", kDeferredReceiverFragmentGlsl, true},
                                                          {"FORWARDBASE", kForwardFallbackFragmentGlsl, true},
                                                          {"SHADOWCASTER", kCasterFragmentGlsl, true}})
                : PassesShader("Test/Receiver", {{"FORWARDBASE", kReceiverFragmentGlsl, true},
                                                 {"SHADOWCASTER", kCasterFragmentGlsl, true}});
        GameObject& floor = AddMeshObject(Floor(6.0f, 0.0f), MaterialOf(receiver), 0);
        static_cast<MeshRenderer*>(floor.FindComponentOfType(MeshRenderer::GetClassInfoStatic()))->SetCastShadows(0);

        GameObject* sun = NewTransformObject("sun");
        m_Scene.push_back(sun);
        sun->GetTransform()->SetPositionAndRotation(Vector3f(0, 10, 0),
                                                    QuaternionFromToRotation(Vector3f(0, 0, 1), Vector3f(0, -1, 0)));
        auto* light = NewTestObject<Light>();
        light->EditData().type = kLightDirectional;
        light->EditData().color = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
        light->EditData().shadows.m_Type = m_ShadowType;
        light->EditData().shadows.m_Strength = 1.0f;
        sun->AddComponentInternal(light);
        light->OnLoaded(0);
        m_LightColour = light->EditData().finalColor.r;
        m_Light = light;
        if (m_AttachLightBuffers)
            m_AttachLightBuffers(light->EditData().commandBuffers);

        view = &FloorCamera();
        if (m_ExplicitProjection)
        {
            Matrix4x4f projection;
            projection.MakePerspective(view->GetFov(), 1.0f, view->GetNearClipPlane(), view->GetFarClipPlane());
            view->SetProjectionMatrix(projection);
        }
        return RenderFrame();
    }
    // The tier's rendering path for the frame.
    int32_t m_RenderingPath = 1;
    // The sun's shadow type, and whether the mask is the content's shipped
    // "screen-space-shadows" shader instead of the test's one-pass mask.
    int32_t m_ShadowType = 1;
    bool m_ShippedMask = false;
    // The camera's projection set explicitly (the mask then reconstructs
    // positions with the inverse projection).
    bool m_ExplicitProjection = false;
    // The red of the light's colour as shaders get it.
    float m_LightColour = 0.0f;
    Light* m_Light = nullptr;
    // Called with the light's command-buffer lists before the frame renders.
    void (*m_AttachLightBuffers)(CommandBufferEventLists& lists) = nullptr;

    // The floor under the quad (x and z within 0.6) shows the ambient colour
    // alone, the floor well away from it the lit colour.
    void ExpectShadow(const std::vector<uint8_t>& frame, Camera& camera, const char* name, int tolerance = 1)
    {
        const int ambient = static_cast<int>(std::lround(255.0f * 0.2f));
        const int litColour = std::min(255, static_cast<int>(std::lround(255.0f * (0.2f + m_LightColour))));
        int shadowed = 0, shadowedWrong = 0, lit = 0, litWrong = 0;
        ForEachFloorTexel(frame, camera,
                          [&](float x, float z, const std::array<int, 4>& texel)
                          {
                              const int red = texel[0];
                              if (std::fabs(x) < 0.6f && std::fabs(z) < 0.6f)
                              {
                                  ++shadowed;
                                  shadowedWrong += std::abs(red - ambient) > tolerance ? 1 : 0;
                              }
                              else if (std::fabs(x) > 1.5f || std::fabs(z) > 1.5f)
                              {
                                  ++lit;
                                  litWrong += std::abs(red - litColour) > tolerance ? 1 : 0;
                              }
                          });
        EXPECT_GT(shadowed, 20) << name;
        EXPECT_GT(lit, 100) << name;
        EXPECT_EQ(shadowedWrong, 0) << name << ": the shadow shows the ambient colour";
        EXPECT_EQ(litWrong, 0) << name << ": the lit floor shows ambient plus light";
        WriteCaptureIfAsked(frame, name);
    }
};

TEST_F(ForwardShadowSceneGpuTest, ADirectionalLightShadowsTheFloorUnderTheQuadWithOneCascade)
{
    Camera* camera = nullptr;
    const std::vector<uint8_t> frame = RenderShadowedFloor(1, camera);
    ASSERT_NE(camera, nullptr);
    ExpectShadow(frame, *camera, "shadow_one_cascade");
}

TEST_F(ForwardShadowSceneGpuTest, ADirectionalLightShadowsTheFloorUnderTheQuadWithTwoCascades)
{
    Camera* camera = nullptr;
    const std::vector<uint8_t> frame = RenderShadowedFloor(2, camera);
    ASSERT_NE(camera, nullptr);
    ExpectShadow(frame, *camera, "shadow_two_cascades");
}

// The shipped mask with positions from the inverse projection (a camera
// with a projection of its own), hard and soft: the same shadow.
TEST_F(ForwardShadowSceneGpuTest, TheShippedMaskShadowsTheFloorThroughTheInverseProjection)
{
    m_ShippedMask = true;
    m_ExplicitProjection = true;
    for (QualitySetting& level : m_Quality->m_QualitySettings)
        level.shadows = 2;
    for (const int32_t type : {1, 2})
    {
        m_ShadowType = type;
        Camera* camera = nullptr;
        const std::vector<uint8_t> frame = RenderShadowedFloor(1, camera);
        ASSERT_NE(camera, nullptr);
        EXPECT_TRUE(ForcesInverseProjection(*camera));
        ExpectShadow(frame, *camera, type == 1 ? "mask_hard_inverse" : "mask_soft_inverse");
        for (GameObject* object : m_Scene)
            DestroyTransformObject(object);
        m_Scene.clear();
    }
}

// The shipped mask shader under a sun with hard (1) and soft (2) shadows:
// soft shadows filter 5 x 5 shadow-map texels, so the edge of the quad's
// shadow spreads over more frame texels between the shadowed and the lit
// colour. A coarse map (low resolution) makes its texels wider than the
// frame's.
TEST_F(ForwardShadowSceneGpuTest, SoftShadowsOfTheShippedMaskHaveAWiderPenumbraThanHardOnes)
{
    m_ShippedMask = true;
    for (QualitySetting& level : m_Quality->m_QualitySettings)
    {
        level.shadows = 2;
        level.shadowResolution = 1;
    }
    std::array<int, 3> penumbra{};
    for (const int32_t type : {1, 2})
    {
        m_ShadowType = type;
        Camera* camera = nullptr;
        const std::vector<uint8_t> frame = RenderShadowedFloor(1, camera);
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(m_Gles.Device()->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        const int ambient = static_cast<int>(std::lround(255.0f * 0.2f));
        const int litColour = std::min(255, static_cast<int>(std::lround(255.0f * (0.2f + m_LightColour))));
        // Texels of the floor strictly between the two colours; the middle
        // of the shadow stays dark with either filter.
        int between = 0, middle = 0, middleDark = 0;
        for (int32_t y = 0; y < kFrameSize; ++y)
        {
            for (int32_t x = 0; x < kFrameSize; ++x)
            {
                const std::array<int, 4> texel = Texel(frame, x, y);
                if (texel[2] > texel[0] + 8)
                    continue; // the blue background
                between += texel[0] > ambient + 3 && texel[0] < litColour - 3 ? 1 : 0;
            }
        }
        ForEachFloorTexel(frame, *camera,
                          [&](float fx, float fz, const std::array<int, 4>& texel)
                          {
                              if (std::fabs(fx) < 0.3f && std::fabs(fz) < 0.3f)
                              {
                                  ++middle;
                                  middleDark += std::abs(texel[0] - ambient) <= 1 ? 1 : 0;
                              }
                          });
        EXPECT_GT(middle, 0) << type;
        EXPECT_EQ(middleDark, middle) << type << ": the middle of the shadow is dark";
        penumbra[size_t(type)] = between;
        WriteCaptureIfAsked(frame, type == 1 ? "mask_hard" : "mask_soft");
        for (GameObject* object : m_Scene)
            DestroyTransformObject(object);
        m_Scene.clear();
    }
    EXPECT_GT(penumbra[2], 2 * penumbra[1] + 8) << "hard " << penumbra[1] << ", soft " << penumbra[2];
}

// The same scene through deferred shading with the shipped light shader:
// the light pass renders the sun's map, collects it into the screen-space
// mask and darkens the floor's light by it; the emission stands in for the
// forward receiver's ambient.
TEST_F(ForwardShadowSceneGpuTest, ADeferredShadingSunShadowsTheFloorUnderTheQuad)
{
    UseDeferredShading();
    m_RenderingPath = 3;
    for (int32_t cascades : {1, 2})
    {
        Camera* camera = nullptr;
        const std::vector<uint8_t> frame = RenderShadowedFloor(cascades, camera);
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->CalculateRenderingPath(), 3);
        // The LDR light buffer keeps 8 or 10 bits of 2^-light.
        ExpectShadow(frame, *camera, cascades == 1 ? "deferred_shadow_one_cascade" : "deferred_shadow_two_cascades", 3);
        EXPECT_TRUE(camera->GetShadowCache().IsEmpty()) << "the maps went back after the render";
        for (GameObject* gameObject : m_Scene)
            DestroyTransformObject(gameObject);
        m_Scene.clear();
    }
}

// A deferred camera asking for the depth-normals texture gets it from the
// G-buffer: a quad facing the camera at distance 10 (near 1, far 21) reads
// a normal facing the camera (0.5, 0.5) with its depth 10 / 21 in two
// bytes; around it the clear of the far plane (0.5, 0.5, 1, 1).
TEST_F(ForwardShadowGpuTest, ADeferredCamerasDepthNormalsTextureComesFromTheGBuffer)
{
    UseDeferredShading();
    ASSERT_NE(m_CombineDepthNormals, nullptr);
    Settings().GetTierSettings(GetGraphicsCaps().activeTier).renderingPath = 3;
    Shader* facing = PassesShader("Test/Facing", {{"DEFERRED", kDeferredFacingFragmentGlsl, true},
                                                  {"FORWARDBASE", kForwardFallbackFragmentGlsl, true}});
    GameObject& quad = AddMeshObject(ColouredQuad(ColorRGBA32{255, 255, 255, 255}), MaterialOf(facing), 0);
    quad.GetTransform()->SetLocalScale(Vector3f(4, 4, 1));
    Shader* show = PassesShader("Test/Show Depth Normals", {{nullptr, kShowDepthNormalsFragmentGlsl, false}});
    GameObject& screen = AddMeshObject(ColouredQuad(ColorRGBA32{255, 255, 255, 255}), MaterialOf(show, 3000), 0);
    screen.GetTransform()->SetPosition(Vector3f(0, 0, -5));
    screen.GetTransform()->SetLocalScale(Vector3f(12, 12, 1));
    Camera& camera = NewCamera("view");
    ObjectOf(camera).GetTransform()->SetPosition(Vector3f(0, 0, -10));
    camera.SetNear(1.0f);
    camera.SetFar(21.0f);
    camera.SetClearFlags(Camera::kClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf{0.0f, 0.0f, 1.0f, 1.0f});
    camera.SetDepthTextureMode(2);
    const std::vector<uint8_t> frame = RenderFrame();
    ASSERT_EQ(camera.CalculateRenderingPath(), 3);
    const float linear = 10.0f / 21.0f;
    const int high = static_cast<int>(std::floor(linear * 255.0f));
    const int low = static_cast<int>(std::lround((linear * 255.0f - static_cast<float>(high)) * 255.0f));
    const std::array<int, 4> inside = Texel(frame, 32, 32);
    EXPECT_NEAR(inside[0], 128, 1);
    EXPECT_NEAR(inside[1], 128, 1);
    EXPECT_EQ(inside[2], high);
    EXPECT_NEAR(inside[3], low, 8);
    const std::array<int, 4> outside = Texel(frame, 2, 2);
    EXPECT_NEAR(outside[0], 128, 1);
    EXPECT_NEAR(outside[1], 128, 1);
    EXPECT_EQ(outside[2], 255);
    EXPECT_EQ(outside[3], 255);
    WriteCaptureIfAsked(frame, "deferred_depth_normals");
}

// A mirror floor (black albedo, white specular) seen by a path-3 camera
// without lights shows the reflections alone: the scene's default cube
// where no probe reaches, and a registered probe's cube inside its box
// (the left half of the floor, blended in over its blend distance).
TEST_F(ForwardShadowGpuTest, DeferredReflectionsShowTheProbesCubeInsideItsBoxAndTheDefaultElsewhere)
{
    UseDeferredShading();
    // The probe's box is drawn as the built-in cube.
    TestBuiltinMeshes meshes;
    ScopedOwnerService<IBuiltinMeshService> meshesInstalled(BuiltinMeshServiceSlot(), &meshes);
    Settings().m_DeferredReflections.m_Mode = 1;
    Settings().GetTierSettings(GetGraphicsCaps().activeTier).renderingPath = 3;
    const bool ownManager = ReflectionProbeManager::Get() == nullptr;
    if (ownManager)
        ReflectionProbeManager::Create();
    const auto solidCube = [&](const uint8_t colour[4])
    {
        auto* cube = NewTestObject<Cubemap>();
        m_Assets.insert(m_Assets.begin(), cube);
        EXPECT_TRUE(cube->InitTexture(4, 4, static_cast<int32_t>(TextureFormat::RGBA32), 0, 6, -1));
        for (int32_t face = 0; face < 6; ++face)
        {
            uint8_t* texels = cube->GetStore()->GetLevelData(face, 0);
            for (int32_t i = 0; i < 16; ++i)
                std::memcpy(texels + 4 * i, colour, 4);
        }
        cube->Apply(false, false);
        return cube;
    };
    const uint8_t defaultColour[4] = {153, 51, 102, 255};
    const uint8_t probeColour[4] = {40, 180, 60, 255};
    Cubemap* defaultCube = solidCube(defaultColour);
    Cubemap* probeCube = solidCube(probeColour);
    ReflectionProbeManager& manager = *ReflectionProbeManager::Get();
    manager.SetDefaultReflection(defaultCube->GetInstanceID(), 1.0f);
    ReflectionProbe probe;
    probe.instanceID = 99;
    probe.mode = kReflectionProbeBaked;
    probe.bakedTexture = probeCube->GetInstanceID();
    probe.boxSize = Vector3f(6, 4, 12);
    probe.blendDistance = 0.5f;
    probe.localToWorld.MakeIdentity();
    probe.localToWorld.Get(0, 3) = -3.0f;
    manager.RegisterProbe(probe);

    Shader* mirror = PassesShader("Test/Mirror", {{"DEFERRED", kDeferredMirrorFragmentGlsl, true},
                                                  {"FORWARDBASE", kForwardFallbackFragmentGlsl, true}});
    AddMeshObject(Floor(6.0f, 0.0f), MaterialOf(mirror), 0);
    Camera& camera = FloorCamera();
    const std::vector<uint8_t> frame = RenderFrame();
    manager.UnregisterProbe(probe);
    manager.SetDefaultReflection(0, 1.0f);
    if (ownManager)
        ReflectionProbeManager::Destroy();
    ASSERT_EQ(camera.CalculateRenderingPath(), 3);

    int inProbe = 0, inProbeWrong = 0, inDefault = 0, inDefaultWrong = 0;
    const auto near = [](const std::array<int, 4>& texel, const uint8_t colour[4])
    {
        return std::abs(texel[0] - colour[0]) <= 3 && std::abs(texel[1] - colour[1]) <= 3 &&
               std::abs(texel[2] - colour[2]) <= 3;
    };
    ForEachFloorTexel(frame, camera,
                      [&](float x, float, const std::array<int, 4>& texel)
                      {
                          if (x < -0.7f)
                          {
                              ++inProbe;
                              inProbeWrong += near(texel, probeColour) ? 0 : 1;
                          }
                          else if (x > 0.2f)
                          {
                              ++inDefault;
                              inDefaultWrong += near(texel, defaultColour) ? 0 : 1;
                          }
                      });
    EXPECT_GT(inProbe, 100);
    EXPECT_GT(inDefault, 100);
    EXPECT_EQ(inProbeWrong, 0) << "inside the probe's box: " << Texel(frame, 16, 20)[0] << ", "
                               << Texel(frame, 16, 20)[1] << ", " << Texel(frame, 16, 20)[2];
    EXPECT_EQ(inDefaultWrong, 0) << "outside it: " << Texel(frame, 48, 20)[0] << ", " << Texel(frame, 48, 20)[1] << ", "
                                 << Texel(frame, 48, 20)[2];
    // The sky over the floor keeps the camera's clear.
    EXPECT_EQ(Texel(frame, 32, 62), (std::array<int, 4>{0, 0, 255, 255}));
    WriteCaptureIfAsked(frame, "deferred_reflections");
}

// A camera forced into an intermediate texture: the stack copies its
// picture (red on the left, green on the right) to the back buffer with the
// shipped copy shader, texel for texel.
TEST_F(ForwardShadowGpuTest, ACameraWithAnIntermediateTargetShowsItsPictureOnTheScreen)
{
    UseShippedBlitCopy();
    for (const auto& [x, colour] :
         {std::pair{-0.5f, ColorRGBA32{255, 0, 0, 255}}, std::pair{0.5f, ColorRGBA32{0, 255, 0, 255}}})
    {
        MeshRenderer& half = AddMeshRenderer(ColouredQuad(colour), UnlitMaterial());
        half.GetGameObject()->GetTransform()->SetPosition(Vector3f(x, 0, 0));
        half.GetGameObject()->GetTransform()->SetLocalScale(Vector3f(1, 2, 1));
    }
    Camera& camera = OrthographicCamera(1.0f, ColorRGBAf{0.0f, 0.0f, 1.0f, 1.0f});
    camera.SetForceIntoRT(true);
    const std::vector<uint8_t> frame = RenderFrame();
    WriteCaptureIfAsked(frame, "intermediate_to_screen");
    int wrong = 0;
    for (int32_t y = 0; y < kFrameSize; ++y)
        for (int32_t px = 0; px < kFrameSize; ++px)
            wrong += Texel(frame, px, y) !=
                     (px < kFrameSize / 2 ? std::array<int, 4>{255, 0, 0, 255} : std::array<int, 4>{0, 255, 0, 255});
    EXPECT_EQ(wrong, 0) << "left " << Texel(frame, 8, 32)[0] << ", " << Texel(frame, 8, 32)[1] << ", "
                        << Texel(frame, 8, 32)[2] << "; right " << Texel(frame, 56, 32)[0] << ", "
                        << Texel(frame, 56, 32)[1] << ", " << Texel(frame, 56, 32)[2];
}

// Local lights through deferred shading, the lights module and the camera
// registry: a point light and a spot light (60 degrees) straight down, 2 over
// the floor, seen by the tilted floor camera. Under the light the floor shows
// the emission plus the light by its falloff and angle; beyond the light's
// reach the emission alone. The shadowed rows have a caster of 0.5 x 0.5
// halfway down, whose shadow (1 x 1) on the floor keeps the emission.
TEST_F(ForwardShadowGpuTest, DeferredPointAndSpotLightsLightTheFloorUnderThemInACameraFrame)
{
    UseDeferredShading();
    TestBuiltinMeshes meshes;
    ScopedOwnerService<IBuiltinMeshService> meshesInstalled(BuiltinMeshServiceSlot(), &meshes);
    Settings().GetTierSettings(GetGraphicsCaps().activeTier).renderingPath = 3;
    Shader* receiver = PassesShader("Test/Deferred Receiver", {{"DEFERRED", kDeferredReceiverFragmentGlsl, true},
                                                               {"FORWARDBASE", kForwardFallbackFragmentGlsl, true},
                                                               {"SHADOWCASTER", kCasterFragmentGlsl, true}});
    Shader* caster = PassesShader("Test/Caster Only", {{"SHADOWCASTER", kCasterFragmentGlsl, true}});
    struct Row
    {
        int32_t type;
        float range;
        bool shadowed;
        float litOut; // floor points nearer the middle are lit (outside the shadow)
        float reach;  // floor points farther from the middle are not
        const char* name;
    };
    const Row rows[] = {{kLightPoint, 3.0f, false, 1.0f, 2.3f, "deferred_point_light"},
                        {kLightSpot, 4.0f, false, 0.8f, 1.5f, "deferred_spot_light"},
                        {kLightSpot, 4.0f, true, 0.8f, 1.5f, "deferred_shadowed_spot_light"},
                        {kLightPoint, 3.0f, true, 1.0f, 2.3f, "deferred_shadowed_point_light"},
                        {kLightPoint, 12.0f, false, 1.0f, 99.0f, "deferred_point_light_around_the_camera"},
                        {kLightSpot, 12.0f, false, 0.8f, 1.5f, "deferred_spot_light_around_the_camera"}};
    for (const Row& row : rows)
    {
        GameObject& floor = AddMeshObject(Floor(6.0f, 0.0f), MaterialOf(receiver), 0);
        static_cast<MeshRenderer*>(floor.FindComponentOfType(MeshRenderer::GetClassInfoStatic()))->SetCastShadows(0);
        if (row.shadowed)
        {
            GameObject& quad = AddMeshObject(FlatQuad(), MaterialOf(caster), 0);
            quad.GetTransform()->SetLocalScale(Vector3f(0.25f, 1.0f, 0.25f));
            static_cast<MeshRenderer*>(quad.FindComponentOfType(MeshRenderer::GetClassInfoStatic()))->SetCastShadows(3);
        }
        GameObject* bulb = NewTransformObject("bulb");
        m_Scene.push_back(bulb);
        bulb->GetTransform()->SetPositionAndRotation(Vector3f(0, 2, 0),
                                                     QuaternionFromToRotation(Vector3f(0, 0, 1), Vector3f(0, -1, 0)));
        auto* light = NewTestObject<Light>();
        light->EditData().type = row.type;
        light->EditData().range = row.range;
        light->EditData().spotAngle = 60.0f;
        light->EditData().color = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
        light->EditData().shadows.m_Type = row.shadowed ? 1 : 0;
        light->EditData().shadows.m_Strength = 1.0f;
        bulb->AddComponentInternal(light);
        light->OnLoaded(0);
        const float colour = light->EditData().finalColor.r;
        Camera& camera = FloorCamera();
        const std::vector<uint8_t> frame = RenderFrame();
        ASSERT_EQ(camera.CalculateRenderingPath(), 3);
        WriteCaptureIfAsked(frame, row.name);

        const float emission = 0.2f;
        int lit = 0, litWrong = 0, shadowed = 0, shadowedWrong = 0, beyond = 0, beyondWrong = 0;
        ForEachFloorTexel(frame, camera,
                          [&](float x, float z, const std::array<int, 4>& texel)
                          {
                              const float r = std::sqrt(x * x + z * z);
                              const float squared = r * r + 4.0f;
                              const float falloff = std::max(0.0f, 1.0f - squared / (row.range * row.range));
                              const float share = colour * falloff * 2.0f / std::sqrt(squared);
                              const auto off = [&](float expected)
                              { return std::abs(texel[0] - static_cast<int>(std::lround(255.0f * expected))) > 4; };
                              if (row.shadowed && std::fabs(x) < 0.4f && std::fabs(z) < 0.4f)
                              {
                                  ++shadowed;
                                  shadowedWrong += off(emission) ? 1 : 0;
                              }
                              else if (r < row.litOut &&
                                       (!row.shadowed || std::max(std::fabs(x), std::fabs(z)) > 0.65f))
                              {
                                  ++lit;
                                  litWrong += off(emission + share) ? 1 : 0;
                              }
                              else if (r > row.reach)
                              {
                                  ++beyond;
                                  beyondWrong += off(emission) ? 1 : 0;
                              }
                          });
        EXPECT_GT(lit, 8) << row.name;
        EXPECT_TRUE(beyond > 50 || row.reach > 6.0f) << row.name;
        EXPECT_EQ(litWrong, 0) << row.name << ": the floor under the light is lit, " << Texel(frame, 32, 32)[0];
        EXPECT_EQ(beyondWrong, 0) << row.name << ": beyond its reach the emission alone";
        if (row.shadowed)
        {
            EXPECT_GT(shadowed, 8) << row.name;
            EXPECT_EQ(shadowedWrong, 0) << row.name << ": the caster's shadow keeps the emission";
        }
        for (GameObject* gameObject : m_Scene)
            DestroyTransformObject(gameObject);
        m_Scene.clear();
    }
}

// What the recording executor saw: the buffer's name, the viewport the
// device had when it ran and the billboards' viewer values.
struct LightEventRun
{
    std::string name;
    int32_t x = 0;
    int32_t y = 0;
    bool hadNodes = false;
    BuiltinVector4 billboardViewer{0, 0, 0, 0};
};
std::vector<LightEventRun>& LightEventRuns()
{
    static std::vector<LightEventRun> runs;
    return runs;
}
void RecordLightEventRun(RenderingCommandBuffer& buffer, void*, void* nodes)
{
    const GfxRect viewport = CurrentGfxDevice()->GetViewport();
    int32_t billboardIndex = -1;
    FindBuiltinVector("velto_BillboardCameraParams", billboardIndex);
    const BuiltinVector4 viewer = billboardIndex >= 0 ? CurrentGfxDevice()->GetBuiltinState().vectors[billboardIndex]
                                                      : BuiltinVector4{-1, -1, -1, -1};
    LightEventRuns().push_back({buffer.GetName().c_str(), viewport.x, viewport.y, nodes != nullptr, viewer});
}

TEST_F(ForwardShadowSceneGpuTest, TheLightsCommandBuffersRunAroundTheMapItsCascadesAndTheMask)
{
    LightEventRuns().clear();
    SetCommandBufferExecutor(&RecordLightEventRun);
    m_AttachLightBuffers = [](CommandBufferEventLists& lists)
    {
        const struct
        {
            const char* name;
            int32_t event;
            int32_t mask;
        } attached[] = {
            {"before map", 0, -1},  {"after map", 1, -1},  {"before mask", 2, -1},          {"after mask", 3, -1},
            {"before pass", 4, -1}, {"after pass", 5, -1}, {"second cascade only", 4, 128}, {"spot only", 4, 1024},
        };
        for (const auto& a : attached)
        {
            auto* buffer = new RenderingCommandBuffer(a.name);
            lists.Add(a.event, buffer, a.mask);
            buffer->UnrefAndDelete(); // the list holds its own reference
        }
    };
    Camera* camera = nullptr;
    const std::vector<uint8_t> frame = RenderShadowedFloor(2, camera);
    SetCommandBufferExecutor(nullptr);
    ASSERT_NE(camera, nullptr);
    ExpectShadow(frame, *camera, "shadow_light_events");

    // Each cascade is its own pass, drawn into its half of the map: the pass
    // buffers see the cascade's viewport. The mask's buffers run after the
    // whole map.
    std::vector<std::string> names;
    for (const LightEventRun& run : LightEventRuns())
        names.push_back(run.name);
    const std::vector<std::string> expected = {"before map",  "before pass",         "after pass",
                                               "before pass", "second cascade only", "after pass",
                                               "after map",   "before mask",         "after mask"};
    EXPECT_EQ(expected, names);
    const std::vector<LightEventRun>& runs = LightEventRuns();
    if (runs.size() == expected.size())
    {
        EXPECT_EQ(runs[1].x, 0) << "the first cascade's tile";
        EXPECT_GT(runs[3].x, 0) << "the second cascade's tile lies to the right of the first";
        EXPECT_EQ(runs[3].x, runs[4].x);
        for (const LightEventRun& run : runs)
            EXPECT_TRUE(run.hadNodes) << run.name << " gets a node queue for the renderers it draws";
        // A cascade's billboards face the light's view from no position; the
        // map's end gives the camera's viewer values back.
        const Vector3f cameraPosition = ObjectOf(*camera).GetTransform()->GetPosition();
        ASSERT_GT(SqrMagnitude(cameraPosition), 0.0f);
        for (int32_t pass : {1, 3})
        {
            EXPECT_EQ(0.0f, runs[pass].billboardViewer.x);
            EXPECT_EQ(0.0f, runs[pass].billboardViewer.y);
            EXPECT_EQ(0.0f, runs[pass].billboardViewer.z);
        }
        EXPECT_FLOAT_EQ(cameraPosition.x, runs[6].billboardViewer.x) << "after map";
        EXPECT_FLOAT_EQ(cameraPosition.y, runs[6].billboardViewer.y);
        EXPECT_FLOAT_EQ(cameraPosition.z, runs[6].billboardViewer.z);
    }
    LightEventRuns().clear();
}

// ---- A point light's cube shadow map ----

// A point light over a floor with a ball between them, both in the content
// shader that lights by further per-pixel lights and casts shadows; the ball
// only casts (the camera does not draw it), so every floor pixel is seen.
class PointShadowGpuTest : public ForwardShadowGpuTest
{
protected:
    // A white mesh of the positions with their normals and triangles.
    Mesh* LitMesh(const std::vector<Vector3f>& positions, const std::vector<Vector3f>& normals,
                  const std::vector<uint16_t>& triangles)
    {
        auto* mesh =
            static_cast<Mesh*>(Object::Produce(Mesh::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Assets.insert(m_Assets.begin(), mesh);
        const uint32_t count = static_cast<uint32_t>(positions.size());
        mesh->SetVertices(positions.data(), count);
        mesh->SetNormals(normals.data(), count);
        const std::vector<ColorRGBAf> white(positions.size(), ColorRGBAf(1, 1, 1, 1));
        mesh->SetColors(white.data(), count);
        EXPECT_TRUE(mesh->SetIndices(triangles.data(), static_cast<uint32_t>(triangles.size()), 0, kPrimitiveTriangles,
                                     kMeshIndices16Bit));
        return mesh;
    }
    Mesh* LitFloor(float half)
    {
        const std::vector<Vector3f> corners = {Vector3f(-half, 0, -half), Vector3f(-half, 0, half),
                                               Vector3f(half, 0, half), Vector3f(half, 0, -half)};
        return LitMesh(corners, std::vector<Vector3f>(4, Vector3f(0, 1, 0)), {0, 1, 2, 0, 2, 3});
    }
    // A ball of rings x segments quads, outward faces counter-clockwise.
    Mesh* Ball(float radius)
    {
        const int32_t rings = 12;
        const int32_t segments = 16;
        std::vector<Vector3f> positions;
        std::vector<Vector3f> normals;
        for (int32_t r = 0; r <= rings; ++r)
        {
            const float polar = 3.14159265f * static_cast<float>(r) / static_cast<float>(rings);
            for (int32_t g = 0; g <= segments; ++g)
            {
                const float around = 6.2831853f * static_cast<float>(g) / static_cast<float>(segments);
                const Vector3f n(std::sin(polar) * std::cos(around), std::cos(polar),
                                 std::sin(polar) * std::sin(around));
                normals.push_back(n);
                positions.push_back(n * radius);
            }
        }
        std::vector<uint16_t> triangles;
        for (int32_t r = 0; r < rings; ++r)
        {
            for (int32_t g = 0; g < segments; ++g)
            {
                const auto at = [&](int32_t ring, int32_t segment)
                { return static_cast<uint16_t>(ring * (segments + 1) + segment); };
                triangles.insert(triangles.end(),
                                 {at(r, g), at(r, g + 1), at(r + 1, g), at(r + 1, g), at(r, g + 1), at(r + 1, g + 1)});
            }
        }
        return LitMesh(positions, normals, triangles);
    }
    Material* ContentMaterial(const char* kind)
    {
        ShaderAssetDescription description;
        EXPECT_TRUE(MakeContentShaderAsset(kind, description));
        return MaterialOf(ReadTestShader(description, m_Assets));
    }

    // Renders the scene; the light's shadows of the type (0 none, 1 hard).
    // The light is a point light, or a spot light straight down.
    std::vector<uint8_t> RenderBallOverFloor(int32_t shadowType, Camera*& view, int32_t lightType = kLightPoint)
    {
        for (QualitySetting& level : m_Quality->m_QualitySettings)
            level.pixelLightCount = 4;
        GetGraphicsCaps().cubemapRenderTexturesSupported = true;
        Settings().GetTierSettings(GetGraphicsCaps().activeTier).renderingPath = 1;
        Material* lit = ContentMaterial("shadowed-lit");
        GameObject& ball = AddMeshObject(Ball(0.5f), lit, 0);
        ball.GetTransform()->SetPosition(Vector3f(0, 1.5f, 0));
        static_cast<MeshRenderer*>(ball.FindComponentOfType(MeshRenderer::GetClassInfoStatic()))->SetCastShadows(3);
        GameObject& floor = AddMeshObject(LitFloor(6.0f), lit, 0);
        static_cast<MeshRenderer*>(floor.FindComponentOfType(MeshRenderer::GetClassInfoStatic()))->SetCastShadows(0);

        GameObject* bulb = NewTransformObject("bulb");
        m_Scene.push_back(bulb);
        bulb->GetTransform()->SetPositionAndRotation(Vector3f(0, 3, 0),
                                                     QuaternionFromToRotation(Vector3f(0, 0, 1), Vector3f(0, -1, 0)));
        auto* light = NewTestObject<Light>();
        light->EditData().type = lightType;
        light->EditData().spotAngle = 120.0f;
        light->EditData().range = 10.0f;
        light->EditData().color = ColorRGBAf(0.8f, 0.8f, 0.8f, 1.0f);
        light->EditData().shadows.m_Type = shadowType;
        light->EditData().shadows.m_Strength = 1.0f;
        bulb->AddComponentInternal(light);
        light->OnLoaded(0);

        Camera& camera = NewCamera("view");
        ObjectOf(camera).GetTransform()->SetPositionAndRotation(
            Vector3f(0, 7, -4), QuaternionFromToRotation(Vector3f(0, 0, 1), Normalize(Vector3f(0, -7, 4))));
        camera.SetNear(0.3f);
        camera.SetFar(40.0f);
        camera.SetClearFlags(Camera::kClearSolidColor);
        camera.SetBackgroundColor(ColorRGBAf{0.0f, 0.0f, 1.0f, 1.0f});
        view = &camera;
        return RenderFrame();
    }

    // The ball (radius 0.5 at height 1.5, the light at 3) covers the floor
    // out to about 1.06 from the middle: well inside it only the ambient
    // share (0.2) is left with shadows; well outside it, and everywhere
    // without shadows, the light adds its share.
    void ExpectFloor(int32_t shadowType, const char* name, int32_t lightType = kLightPoint)
    {
        const int ambient = static_cast<int>(std::lround(255.0f * 0.2f));
        Camera* camera = nullptr;
        const std::vector<uint8_t> frame = RenderBallOverFloor(shadowType, camera, lightType);
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(m_Gles.Device()->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        int under = 0, underDark = 0, around = 0, aroundLit = 0;
        for (float x = -2.5f; x <= 2.5f; x += 0.1f)
        {
            for (float z = -2.5f; z <= 2.5f; z += 0.1f)
            {
                const int red = FloorRed(frame, *camera, x, z);
                const float r = std::sqrt(x * x + z * z);
                if (red < 0 || (r > 0.8f && r < 1.4f))
                    continue;
                if (r <= 0.8f)
                {
                    ++under;
                    underDark += std::abs(red - ambient) <= 2 ? 1 : 0;
                }
                else
                {
                    ++around;
                    aroundLit += red > ambient + 40 ? 1 : 0;
                }
            }
        }
        EXPECT_GT(under, 50);
        EXPECT_GT(around, 500);
        EXPECT_EQ(aroundLit, around) << "the floor around the shadow is lit";
        if (shadowType != 0)
            EXPECT_EQ(underDark, under) << "the floor under the ball shows the ambient colour alone";
        else
            EXPECT_EQ(underDark, 0) << "without shadows the light reaches under the ball";
        WriteCaptureIfAsked(frame, name);
    }
};

TEST_F(PointShadowGpuTest, TheBallShadowsTheFloorUnderItAndTheFloorAroundStaysLit)
{
    ExpectFloor(1, "point_shadow");
}

TEST_F(PointShadowGpuTest, WithoutShadowsTheLightReachesTheFloorUnderTheBall)
{
    ExpectFloor(0, "point_no_shadow");
}

// A spot light pointing down through the additive pass: its map shadows the
// floor under the ball.
TEST_F(PointShadowGpuTest, ASpotLightsBallShadowsTheFloorUnderItAndTheFloorAroundStaysLit)
{
    ExpectFloor(1, "spot_shadow", kLightSpot);
}

TEST_F(PointShadowGpuTest, WithoutShadowsTheSpotLightReachesTheFloorUnderTheBall)
{
    ExpectFloor(0, "spot_no_shadow", kLightSpot);
}

// Soft (2) spot and point shadows compare a 3 x 3 block of map texels, so the
// edge of the ball's shadow fades over more frame texels than the hard (1)
// one does (a hard spot shadow's one comparison is filtered between map
// texels, a hard point shadow's is not). Each floor texel's share of the
// light is read against the same frame without shadows, since the light
// falls off over the floor.
TEST_F(PointShadowGpuTest, SoftSpotAndPointShadowsHaveAWiderPenumbraThanHardOnes)
{
    for (QualitySetting& level : m_Quality->m_QualitySettings)
        level.shadows = 2;
    const int ambient = static_cast<int>(std::lround(255.0f * 0.2f));
    for (const int32_t lightType : {kLightSpot, kLightPoint})
    {
        const char* light = lightType == kLightSpot ? "spot" : "point";
        std::array<std::vector<uint8_t>, 3> frames;
        std::array<int, 3> middleDark{};
        int middle = 0;
        for (const int32_t type : {0, 1, 2})
        {
            Camera* camera = nullptr;
            frames[size_t(type)] = RenderBallOverFloor(type, camera, lightType);
            ASSERT_NE(camera, nullptr);
            EXPECT_EQ(m_Gles.Device()->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << light << " " << type;
            middle = 0;
            for (float x = -0.4f; x <= 0.4f; x += 0.1f)
            {
                for (float z = -0.4f; z <= 0.4f; z += 0.1f)
                {
                    if (x * x + z * z > 0.16f)
                        continue;
                    const int red = FloorRed(frames[size_t(type)], *camera, x, z);
                    ++middle;
                    middleDark[size_t(type)] += red >= 0 && std::abs(red - ambient) <= 2 ? 1 : 0;
                }
            }
            const std::string name = std::string(light) + (type == 0 ? "_unshadowed" : type == 1 ? "_hard" : "_soft");
            WriteCaptureIfAsked(frames[size_t(type)], name.c_str());
            for (GameObject* object : m_Scene)
                DestroyTransformObject(object);
            m_Scene.clear();
        }
        // Texels of the floor whose share of the light is strictly between
        // shadowed and lit.
        std::array<int, 3> between{};
        for (int32_t y = 0; y < kFrameSize; ++y)
        {
            for (int32_t x = 0; x < kFrameSize; ++x)
            {
                const std::array<int, 4> open = Texel(frames[0], x, y);
                if (open[2] > open[0] + 8 || open[0] < ambient + 40)
                    continue; // the blue background, or too little light to tell
                for (const size_t type : {size_t(1), size_t(2)})
                {
                    const float share = static_cast<float>(Texel(frames[type], x, y)[0] - ambient) /
                                        static_cast<float>(open[0] - ambient);
                    between[type] += share > 0.15f && share < 0.85f ? 1 : 0;
                }
            }
        }
        EXPECT_EQ(middleDark[1], middle) << light << ": the middle of the hard shadow is dark";
        EXPECT_EQ(middleDark[2], middle) << light << ": the middle of the soft shadow is dark";
        EXPECT_EQ(middleDark[0], 0) << light << ": without shadows the light reaches under the ball";
        EXPECT_GT(between[2], 2 * between[1] + 8) << light << ": hard " << between[1] << ", soft " << between[2];
    }
}

// ---- A camera into a readable cubemap ----

TEST_F(ForwardShadowGpuTest, EachCubemapFaceShowsWhatLiesAlongItsAxis)
{
    GetGraphicsCaps().cubemapRenderTexturesSupported = true;
    // A red quad ahead along +z and a green one behind along -z, each facing
    // the origin; the camera at the origin clears to blue.
    GameObject& ahead = AddMeshObject(ColouredQuad(ColorRGBA32{255, 0, 0, 255}), UnlitMaterial(), 0);
    ahead.GetTransform()->SetPosition(Vector3f(0, 0, 3));
    ahead.GetTransform()->SetLocalScale(Vector3f(8, 8, 1));
    GameObject& behind = AddMeshObject(ColouredQuad(ColorRGBA32{0, 255, 0, 255}), UnlitMaterial(), 0);
    behind.GetTransform()->SetPosition(Vector3f(0, 0, -3));
    behind.GetTransform()->SetLocalScale(Vector3f(8, 8, 1));
    Settings().GetTierSettings(GetGraphicsCaps().activeTier).renderingPath = 1;
    Camera& camera = NewCamera("probe");
    camera.SetClearFlags(Camera::kClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf{0.0f, 0.0f, 1.0f, 1.0f});
    camera.SetNear(0.1f);
    camera.SetFar(10.0f);

    auto* cube = NewTestObject<Cubemap>();
    m_Assets.insert(m_Assets.begin(), cube);
    ASSERT_TRUE(cube->InitTexture(16, 16, static_cast<int32_t>(TextureFormat::RGBA32), 0, 6, 1));
    ASSERT_TRUE(camera.RenderToCubemap(cube, 63, nullptr, nullptr));
    EXPECT_EQ(m_Gles.Device()->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const auto centre = [&](int32_t face) { return cube->GetPixel(face, 8, 8); };
    EXPECT_GT(centre(4).r, 0.9f) << "+z sees the red quad";
    EXPECT_LT(centre(4).b, 0.1f);
    EXPECT_GT(centre(5).g, 0.9f) << "-z sees the green quad";
    EXPECT_LT(centre(5).b, 0.1f);
    for (int32_t face : {0, 1, 2, 3})
    {
        EXPECT_GT(centre(face).b, 0.9f) << "face " << face << " sees the background";
        EXPECT_LT(centre(face).r + centre(face).g, 0.1f) << "face " << face;
    }
    EXPECT_EQ(camera.GetFov(), 60.0f) << "the camera is as it was";
    EXPECT_TRUE(camera.IsImplicitWorldToCamera());
}
} // namespace
