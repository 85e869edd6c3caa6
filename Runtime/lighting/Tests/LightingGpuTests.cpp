// Lit pixels: registry frames over a white quad with a lit test shader
// (albedo × _LightColor0 × max(0, n·l), and an additive pass for each further
// per-pixel light) under lights of the scene, drawn by the forward loop on the
// OpenGL ES device (Mesa's llvmpipe) and read back.
#include <array>
#include <cmath>
#include <vector>

#include "Runtime/GfxDevice/opengles/Tests/GpuSceneTestSupport.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/lighting/Light.h"
#include "Runtime/lighting/LightProbes.h"
#include "Runtime/lighting/LightingServices.h"
#include "Runtime/lighting/Tests/LightingGpuShaders.h"
#include "Runtime/lighting/Tests/ProbeTetrahedronSupport.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/ShaderTags.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Tools/shaderwriter/ShaderAssetWriter.h"

namespace
{
const TestClassRegistration s_LightClass([] { Light::RegisterClass(); });

// The lit shader with the constant term of the draw's SH added, so that what
// the probes give a renderer shows too.
const char* const kLitWithSHGlsl =
    "#ifdef VERTEX\n"
    "in vec4 _glesVertex;\n"
    "in vec3 _glesNormal;\n"
    "in vec4 _glesColor;\n"
    "uniform highp mat4 velto_ObjectToWorld;\n"
    "uniform highp mat4 velto_MatrixVP;\n"
    "uniform mediump vec4 _WorldSpaceLightPos0;\n"
    "uniform mediump vec4 _LightColor0;\n"
    "uniform mediump vec4 velto_SHAr;\n"
    "uniform mediump vec4 velto_SHAg;\n"
    "uniform mediump vec4 velto_SHAb;\n"
    "out lowp vec4 colour;\n"
    "void main() {\n"
    "    gl_Position = velto_MatrixVP * (velto_ObjectToWorld * vec4(_glesVertex.xyz, 1.0));\n"
    "    vec3 n = normalize((velto_ObjectToWorld * vec4(_glesNormal, 0.0)).xyz);\n"
    "    vec3 l = _WorldSpaceLightPos0.xyz;\n"
    "    float lit = dot(l, l) > 1e-8 ? max(0.0, dot(n, normalize(l))) : 0.0;\n"
    "    vec3 ambient = vec3(velto_SHAr.w, velto_SHAg.w, velto_SHAb.w);\n"
    "    colour = vec4(_glesColor.rgb * _LightColor0.rgb * lit + ambient, 1.0);\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "precision mediump float;\n"
    "in lowp vec4 colour;\n"
    "out vec4 fragColour;\n"
    "void main() { fragColour = colour; }\n"
    "#endif\n";

const char* const kLitGlsl = "#ifdef VERTEX\n"
                             "in vec4 _glesVertex;\n"
                             "in vec3 _glesNormal;\n"
                             "in vec4 _glesColor;\n"
                             "uniform highp mat4 velto_ObjectToWorld;\n"
                             "uniform highp mat4 velto_MatrixVP;\n"
                             "uniform mediump vec4 _WorldSpaceLightPos0;\n"
                             "uniform mediump vec4 _LightColor0;\n"
                             "out lowp vec4 colour;\n"
                             "void main() {\n"
                             "    gl_Position = velto_MatrixVP * (velto_ObjectToWorld * vec4(_glesVertex.xyz, 1.0));\n"
                             "    vec3 n = normalize((velto_ObjectToWorld * vec4(_glesNormal, 0.0)).xyz);\n"
                             "    vec3 l = _WorldSpaceLightPos0.xyz;\n"
                             "    float lit = dot(l, l) > 1e-8 ? max(0.0, dot(n, normalize(l))) : 0.0;\n"
                             "    colour = vec4(_glesColor.rgb * _LightColor0.rgb * lit, 1.0);\n"
                             "}\n"
                             "#endif\n"
                             "#ifdef FRAGMENT\n"
                             "precision mediump float;\n"
                             "in lowp vec4 colour;\n"
                             "out vec4 fragColour;\n"
                             "void main() { fragColour = colour; }\n"
                             "#endif\n";

class NoPixelLightsQuality final : public ICameraQualityService
{
public:
    int32_t AntiAliasing() override { return 0; }
    int32_t PixelLightCount() override { return 0; }
    void SetBillboardCameraParams(GfxDevice&, const Matrix4x4f&, const Vector3f&) override {}
    int32_t ShadowProjection() override { return 0; }
    bool SoftParticles() override { return false; }
};

class LightingGpuTest : public GpuSceneFixture
{
protected:
    void SetUp() override
    {
        GpuSceneFixture::SetUp();
        RegisterLightingServices();
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_Lights)
            DestroyTransformObject(gameObject);
        m_Lights.clear();
        UnregisterLightingServices();
        GpuSceneFixture::TearDown();
    }

    Shader* LitShader(const char* glsl = kLitGlsl)
    {
        ShaderAssetDescription description;
        description.name = "Test/Lit";
        const char* const modes[2] = {"ForwardBase", "ForwardAdd"};
        for (int i = 0; i < 2; ++i)
        {
            SerializedPass& pass = AddTestPass(description, glsl);
            pass.m_State.m_Name = i == 0 ? "BASE" : "ADD";
            pass.m_State.m_Tags.tags[ShaderTagRegistry::Intern("LIGHTMODE")] = ShaderTagRegistry::Intern(modes[i]);
            if (i == 1)
                pass.m_State.rtBlend[0].destBlend.val = 1.0f; // one, one: adds
        }
        return ReadTestShader(description, m_Assets);
    }

    // A white unit quad at the origin facing the camera (normal −z).
    MeshRenderer& AddLitQuad(const char* glsl = kLitGlsl)
    {
        auto* mesh =
            static_cast<Mesh*>(Object::Produce(Mesh::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Assets.insert(m_Assets.begin(), mesh);
        const Vector3f corners[4] = {Vector3f(-0.5f, -0.5f, 0), Vector3f(0.5f, -0.5f, 0), Vector3f(0.5f, 0.5f, 0),
                                     Vector3f(-0.5f, 0.5f, 0)};
        const Vector3f normals[4] = {Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1)};
        const ColorRGBA32 white{255, 255, 255, 255};
        const ColorRGBA32 colours[4] = {white, white, white, white};
        mesh->SetVertices(corners, 4);
        mesh->SetNormals(normals, 4);
        mesh->SetColors32(colours, 4);
        const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
        EXPECT_TRUE(mesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles, kMeshIndices16Bit));

        Material* material = Material::CreateWithShader(LitShader(glsl), 0);
        m_Assets.insert(m_Assets.begin(), material);
        return AddMeshRenderer(mesh, material);
    }

    // A light at position whose forward axis is direction.
    Light& AddLight(int32_t type, float intensity, const Vector3f& position, const Vector3f& direction,
                    float range = 10.0f)
    {
        GameObject* gameObject = NewTransformObject("light");
        m_Lights.push_back(gameObject);
        gameObject->GetTransform()->SetPositionAndRotation(
            position, QuaternionFromToRotation(Vector3f(0, 0, 1), Normalize(direction)));
        auto* light = NewTestObject<Light>();
        SharedLightData& data = light->EditData();
        data.type = type;
        data.intensity = intensity;
        data.range = range;
        gameObject->AddComponentInternal(light);
        light->OnLoaded(0);
        return *light;
    }

    std::array<int, 4> Centre()
    {
        const std::vector<uint8_t> frame = RenderFrame();
        return Texel(frame, 32, 32);
    }

    std::vector<GameObject*> m_Lights;
};

TEST_F(LightingGpuTest, DirectionalLightLightsTheQuadFacingIt)
{
    OrthographicCamera(1.0f, ColorRGBAf{0, 0, 0, 1});
    AddLitQuad();
    Light& sun = AddLight(kLightDirectional, 1.0f, Vector3f(0, 0, -5), Vector3f(0, 0, 1));
    EXPECT_EQ(Centre(), (std::array<int, 4>{255, 255, 255, 255}));

    // Turned away, nothing else lights it (ambient 0).
    sun.GetGameObject()->GetTransform()->SetRotation(QuaternionFromToRotation(Vector3f(0, 0, 1), Vector3f(0, 0, -1)));
    EXPECT_EQ(Centre(), (std::array<int, 4>{0, 0, 0, 255}));
}

TEST_F(LightingGpuTest, PointLightBeyondItsRangeLeavesTheQuadBlack)
{
    OrthographicCamera(1.0f, ColorRGBAf{0, 0, 0, 1});
    AddLitQuad();
    AddLight(kLightPoint, 1.0f, Vector3f(0, 0, -8), Vector3f(0, 0, 1), 3.0f);
    EXPECT_EQ(Centre(), (std::array<int, 4>{0, 0, 0, 255}));
}

TEST_F(LightingGpuTest, SecondDirectionalLightAddsThroughTheAdditivePass)
{
    OrthographicCamera(1.0f, ColorRGBAf{0, 0, 0, 1});
    AddLitQuad();
    const Vector3f aDirection = Vector3f(0.6f, 0.0f, 0.8f);
    const Vector3f bDirection = Vector3f(0.0f, -0.8f, 0.6f);
    Light& a = AddLight(kLightDirectional, 0.8f, Vector3f(0, 0, -5), aDirection);
    Light& b = AddLight(kLightDirectional, 0.5f, Vector3f(0, 0, -5), bDirection);
    const std::array<int, 4> both = Centre();

    b.SetEnabled(false);
    const std::array<int, 4> aAlone = Centre();
    b.SetEnabled(true);
    a.SetEnabled(false);
    const std::array<int, 4> bAlone = Centre();
    a.SetEnabled(true);

    EXPECT_GT(aAlone[0], 0);
    EXPECT_GT(bAlone[0], 0);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(both[c], std::min(255, aAlone[c] + bAlone[c]), 1) << "channel " << c;

    // A quality level without per-pixel lights leaves the second light to the
    // vertex lights and the SH, which this shader does not read.
    NoPixelLightsQuality quality;
    ScopedOwnerService<ICameraQualityService> installed(CameraQualityServiceSlot(), &quality);
    EXPECT_EQ(aAlone, Centre());
}
// This shader does not attenuate, so the additive draw of a point light
// would light the whole quad; the scissor keeps it to the light's screen
// extent, and the next frame's clear is not cut by it.
TEST_F(LightingGpuTest, PointLightAdditiveDrawIsCutToTheLightsScreenExtent)
{
    OrthographicCamera(1.0f, ColorRGBAf{0, 0, 0, 1});
    AddLitQuad();
    // On the right of the quad, just in front of it: its extent spans x from
    // 0.05 to 0.55 (pixels 33 to 50 of 64), centred vertically.
    Light& lamp = AddLight(kLightPoint, 1.0f, Vector3f(0.3f, 0, -0.1f), Vector3f(0, 0, 1), 0.25f);
    const std::vector<uint8_t> frame = RenderFrame();
    EXPECT_GT(Texel(frame, 42, 32)[0], 0) << "inside the light's extent";
    EXPECT_EQ(Texel(frame, 22, 32), (std::array<int, 4>{0, 0, 0, 255})) << "on the quad, outside the extent";

    lamp.SetEnabled(false);
    const std::vector<uint8_t> dark = RenderFrame();
    EXPECT_EQ(Texel(dark, 42, 32), (std::array<int, 4>{0, 0, 0, 255})) << "the clear covers the whole target";
}

// Baked light probes over the quad: one tetrahedron whose corner at the
// origin (the quad's centre) holds a blue constant term, the others none;
// every probe records baked light 0 at a quarter of its strength.
class ProbeLitGpuTest : public LightingGpuTest
{
protected:
    void SetUp() override
    {
        LightingGpuTest::SetUp();
        LightProbes::RegisterClass();
        m_Probes.probes = NewTestObject<LightProbes>();
        ASSERT_TRUE(SetUnitProbeTetrahedron(*m_Probes.probes,
                                            [](int i)
                                            {
                                                SphericalHarmonicsL2 sh = {};
                                                sh.m_Coefficients[18] = i == 0 ? 0.5f : 0.0f;
                                                return sh;
                                            }));
        dynamic_array<ProbeOcclusion> occlusion;
        for (int i = 0; i < 4; ++i)
        {
            ProbeOcclusion entry;
            entry.lightIndices[0] = 0;
            entry.occlusion[0] = 0.25f;
            entry.channels[0] = 0;
            occlusion.PushBack(entry);
        }
        ASSERT_TRUE(m_Probes.probes->SetProbeOcclusion(occlusion));
        m_Assets.push_back(m_Probes.probes);
        LightmapLightProbesServiceSlot().Register(&m_Probes);
    }
    void TearDown() override
    {
        LightmapLightProbesServiceSlot().Unregister(&m_Probes);
        LightingGpuTest::TearDown();
    }

    TestSceneProbes m_Probes;
};

TEST_F(ProbeLitGpuTest, ProbesLightTheRendererAndDimTheLightTheyOcclude)
{
    OrthographicCamera(1.0f, ColorRGBAf{0, 0, 0, 1});
    MeshRenderer& quad = AddLitQuad(kLitWithSHGlsl);
    uint32_t& flags = quad.GetRendererData().settings.flags;
    flags = (flags & ~kRendererLightProbeUsageMask) | (1u << kRendererLightProbeUsageShift);
    Light& sun = AddLight(kLightDirectional, 1.0f, Vector3f(0, 0, -5), Vector3f(0, 0, 1));
    sun.EditData().color = ColorRGBAf(1, 0, 0, 1);
    sun.OnLoaded(0);

    // A light the probes do not know is whole; the probe at the quad's
    // centre adds its blue.
    const std::array<int, 4> whole = Centre();
    EXPECT_EQ(255, whole[0]);
    EXPECT_EQ(0, whole[1]);
    EXPECT_NEAR(128, whole[2], 3);

    // Baked as probe light 0: a quarter of its colour is left.
    sun.EditData().bakingOutput.probeOcclusionLightIndex = 0;
    sun.OnLoaded(0);
    const std::vector<uint8_t> frame = RenderFrame();
    const std::array<int, 4> dimmed = Texel(frame, 32, 32);
    EXPECT_NEAR(64, dimmed[0], 3);
    EXPECT_EQ(whole[2], dimmed[2]) << "the probes' light is not occluded";
    WriteCaptureIfAsked(frame, "probe_occluded_light");

    // Asking for a proxy volume where none is: blended probes all the same.
    flags = (flags & ~kRendererLightProbeUsageMask) | (2u << kRendererLightProbeUsageShift);
    EXPECT_EQ(Centre(), dimmed);

    // Not lit by probes: the ambient probe (black) and the light whole.
    flags &= ~kRendererLightProbeUsageMask;
    EXPECT_EQ(Centre(), (std::array<int, 4>{255, 0, 0, 255}));
}
} // namespace
