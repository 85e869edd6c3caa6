// Cube maps on Mesa's surfaceless EGL (llvmpipe) with the shipped cube
// shaders: two cubes blended, a mip blurred across the faces, and a realtime
// reflection probe rendered through its camera in a registry frame and
// reflected by two mirrors. Face texels are read back from the cube render
// textures.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <list>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Tests/GpuSceneTestSupport.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/camera/ImageEffects.h"
#include "Runtime/camera/RenderToCubemap.h"
#include "Runtime/graphics/Cubemap.h"
#include "Runtime/graphics/RenderTexture.h"
#include "Runtime/graphics/TempRenderTexturePool.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/lighting/LightingServices.h"
#include "Runtime/lighting/ReflectionProbeManager.h"
#include "Runtime/lighting/ReflectionProbeRendering.h"
#include "Runtime/lighting/Tests/LightingGpuShaders.h"
#include "Runtime/math/Quaternion.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/renderers/QualitySettings.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/ScriptMapper.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Runtime/transform/Transform.h"
#include "Tools/shaderwriter/BuiltinShaderAssets.h"
#include "Tools/shaderwriter/ShaderAssetWriter.h"

namespace
{
const TestClassRegistration s_ProbeGpuClasses(
    []
    {
        RenderTexture::RegisterClass();
        Cubemap::RegisterClass();
        QualitySettings::RegisterClass();
        ScriptMapper::RegisterClass();
    });

using Rgba = std::array<int, 4>;

// A mirror: the view direction reflected about the object's facing (its
// local -z turned into the world), looked up in the renderer's first
// reflection source.
const char* const kMirrorGlsl =
    "#ifdef VERTEX\n"
    "in vec4 _glesVertex;\n"
    "uniform highp mat4 velto_ObjectToWorld;\n"
    "uniform highp mat4 velto_MatrixVP;\n"
    "out highp vec3 reflected;\n"
    "void main() {\n"
    "    gl_Position = velto_MatrixVP * (velto_ObjectToWorld * vec4(_glesVertex.xyz, 1.0));\n"
    "    vec3 n = normalize(mat3(velto_ObjectToWorld) * vec3(0.0, 0.0, -1.0));\n"
    "    reflected = reflect(vec3(0.0, 0.0, 1.0), n);\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "precision highp float;\n"
    "uniform samplerCube velto_SpecCube0;\n"
    "in highp vec3 reflected;\n"
    "out vec4 fragColour;\n"
    "void main() { fragColour = vec4(textureLod(velto_SpecCube0, reflected, 0.0).rgb, 1.0); }\n"
    "#endif\n";

class CubeShaderGpuTest : public GpuSceneFixture
{
protected:
    void SetUp() override
    {
        GpuSceneFixture::SetUp();
        GetGraphicsCaps().cubemapRenderTexturesSupported = true;
        RegisterLightingServices();
        RegisterCameraServices();
        CreateRenderTextureSurfaceMap();
        CreateTempRenderTexturePool();
        m_Gles.Device()->StoreBackBufferSurfaces(m_Gles.Color(), m_Gles.Depth());
        // The shipped cube shaders, found by name as the player
        // finds them.
        m_Mapper = static_cast<ScriptMapper*>(
            Object::Produce(ScriptMapper::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(kScriptMapperSlot, m_Mapper);
        for (BuiltinShaderAsset& asset : MakeBuiltinShaderAssets())
        {
            const std::string name = asset.description.name.c_str();
            if (name != "Hidden/CubeBlend" && name != "Hidden/CubeCopy" && name != "Hidden/CubeBlur" &&
                name != "Hidden/BlitCopy")
                continue;
            Shader* shader = ReadTestShader(asset.description, m_Assets);
            m_Mapper->AddShader(shader, name.c_str());
        }
    }
    void TearDown() override
    {
        CameraRenderTextures().SetActive(0);
        ForgetCubemapMaterials();
        ForgetBlitMaterials();
        SetManagerInTable(kScriptMapperSlot, nullptr);
        DestroyObject(m_Mapper);
        DestroyTempRenderTexturePool();
        DestroyRenderTextureSurfaceMap();
        UnregisterCameraServices();
        UnregisterLightingServices();
        GpuSceneFixture::TearDown();
    }

    // A readable cube of side 8, one colour per face.
    Cubemap* SolidCube(const std::array<Rgba, 6>& faces)
    {
        auto* cube = NewTestObject<Cubemap>();
        m_Assets.insert(m_Assets.begin(), cube);
        EXPECT_TRUE(cube->InitTexture(8, 8, static_cast<int32_t>(TextureFormat::RGBA32), 0, 6, 1));
        cube->GetSettings().m_FilterMode = 0;
        for (int32_t face = 0; face < 6; ++face)
        {
            uint8_t* texels = cube->GetStore()->GetLevelData(face, 0);
            for (int32_t i = 0; i < 64; ++i)
                for (int32_t c = 0; c < 4; ++c)
                    texels[4 * i + c] = static_cast<uint8_t>(faces[static_cast<size_t>(face)][static_cast<size_t>(c)]);
        }
        cube->Apply(false, false);
        return cube;
    }
    RenderTexture* CubeTarget(int32_t side, bool mips)
    {
        auto* texture = NewTestObject<RenderTexture>();
        m_Assets.insert(m_Assets.begin(), texture);
        texture->Reset();
        texture->SetDimension(kTexDimCube);
        texture->SetWidth(side);
        texture->SetHeight(side);
        texture->SetColorFormat(kRTFormatARGB32);
        texture->SetDepthFormat(kRTDepthNone);
        texture->SetMipMap(mips);
        texture->SetGenerateMips(false);
        EXPECT_TRUE(texture->Create());
        return texture;
    }
    // Texel (x, y) of a cube render texture's face at a mip.
    Rgba FaceTexel(RenderTexture& texture, int32_t face, int32_t mip, int32_t x, int32_t y)
    {
        RenderTexture::SetActive(&texture, mip, face, 0, 0);
        uint8_t rgba[4] = {};
        EXPECT_TRUE(m_Gles.Device()->ReadPixels(x, y, 1, 1, rgba));
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }
    // A mesh object whose renderer blends reflection probes.
    GameObject& AddProbeUser(Mesh* mesh, Material* material, uint32_t layer)
    {
        MeshRenderer& renderer = AddMeshRenderer(mesh, material);
        renderer.GetRendererData().settings.flags |= 1u << kRendererReflectionProbeUsageShift;
        GameObject& object = *renderer.GetGameObject();
        object.SetLayer(layer);
        return object;
    }

    ScriptMapper* m_Mapper = nullptr;
};

void ExpectNear(const Rgba& actual, const Rgba& expected, int tolerance, const char* what)
{
    for (size_t c = 0; c < 3; ++c)
        EXPECT_NEAR(actual[c], expected[c], tolerance) << what << " channel " << c;
}

// A quarter of the way from A to B on every face.
TEST_F(CubeShaderGpuTest, BlendingTwoCubesAtAQuarterMixesEveryFace)
{
    const std::array<Rgba, 6> a = {Rgba{200, 0, 0, 255},   Rgba{0, 200, 0, 255},   Rgba{0, 0, 200, 255},
                                   Rgba{200, 200, 0, 255}, Rgba{0, 200, 200, 255}, Rgba{40, 80, 120, 255}};
    const std::array<Rgba, 6> b = {Rgba{0, 0, 200, 255},     Rgba{200, 0, 0, 255},  Rgba{0, 200, 0, 255},
                                   Rgba{100, 100, 100, 255}, Rgba{240, 0, 40, 255}, Rgba{120, 200, 0, 255}};
    RenderTexture* destination = CubeTarget(8, false);
    ASSERT_TRUE(CubemapBlend(SolidCube(a), SolidCube(b), destination, 0.25f));
    EXPECT_EQ(m_Gles.Device()->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    for (int32_t face = 0; face < 6; ++face)
    {
        Rgba expected{};
        for (size_t c = 0; c < 3; ++c)
            expected[c] = static_cast<int>(
                std::lround(0.75 * a[static_cast<size_t>(face)][c] + 0.25 * b[static_cast<size_t>(face)][c]));
        for (const auto& [x, y] : {std::pair{4, 4}, std::pair{0, 0}, std::pair{7, 7}})
            ExpectNear(FaceTexel(*destination, face, 0, x, y), expected, 1, "blended face");
    }
}

// Mip 1 blurred from mip 0: a face's middle keeps its colour, its edge takes
// in the neighbouring face's (the blur reaches across the seam).
TEST_F(CubeShaderGpuTest, TheBlurredMipMixesNeighbouringFacesAtTheirSeam)
{
    // +z (face 4) blue; its left edge (x = -1) borders -x (face 1), red.
    const Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255}, black{0, 0, 0, 255};
    const std::array<Rgba, 6> faces = {black, red, black, black, blue, black};
    RenderTexture* a = CubeTarget(16, true);
    RenderTexture* b = CubeTarget(16, true);
    // Every mip of A holds the faces; the blur then writes B's mip 1.
    ASSERT_TRUE(CubemapBlend(SolidCube(faces), SolidCube(faces), a, 0.0f));
    EXPECT_EQ(CubemapFilterMips(a, b, 1, 63, 1, 1, false), 0) << "one mip of four: not complete";
    EXPECT_EQ(m_Gles.Device()->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    ExpectNear(FaceTexel(*b, 4, 1, 4, 4), blue, 1, "the middle of +z");
    const Rgba seam = FaceTexel(*b, 4, 1, 0, 4);
    EXPECT_GT(seam[0], 20) << "red from -x reaches the seam";
    EXPECT_LT(seam[2], 235) << "the seam is no longer pure blue";
    EXPECT_GT(seam[2], 20);
    // The step copies the blurred mip back into A for the next slice.
    ExpectNear(FaceTexel(*a, 4, 1, 0, 4), seam, 1, "A's mip 1");
    ExpectNear(FaceTexel(*a, 4, 0, 0, 8), blue, 1, "A's mip 0 is untouched");
}

class ReflectionProbeGpuTest : public CubeShaderGpuTest
{
protected:
    void SetUp() override
    {
        CubeShaderGpuTest::SetUp();
        m_Quality = NewTestObject<QualitySettings>();
        m_Quality->Reset();
        for (QualitySetting& level : m_Quality->m_QualitySettings)
            level.realtimeReflectionProbes = true;
        SetManagerInTable(kQualitySettingsSlot, m_Quality);
        ReflectionProbeManager::Create();
    }
    void TearDown() override
    {
        if (ReflectionProbeManager* manager = ReflectionProbeManager::Get())
            manager->UnregisterProbe(m_Probe);
        ReflectionProbeManager::Destroy();
        for (int32_t id : {m_Probe.realtimeTexture})
            if (Object* texture = ResolveInstanceID(id))
                DestroyObject(texture);
        SetManagerInTable(kQualitySettingsSlot, nullptr);
        DestroyObject(m_Quality);
        CubeShaderGpuTest::TearDown();
    }
    Material* MirrorMaterial()
    {
        ShaderAssetDescription description;
        description.name = "Test/Mirror";
        AddTestPass(description, kMirrorGlsl);
        Material* material = Material::CreateWithShader(ReadTestShader(description, m_Assets), 0);
        m_Assets.insert(m_Assets.begin(), material);
        return material;
    }

    QualitySettings* m_Quality = nullptr;
    ReflectionProbe m_Probe;
};

// A red wall at +x and a blue one at -x around a realtime probe refreshed
// every frame: the off-screen half of the frame renders the probe's faces through its
// camera, filters and copies them, and two mirrors in front of the camera,
// turned to reflect -x and +x, show blue and red.
TEST_F(ReflectionProbeGpuTest, ARealtimeProbeShowsItsSurroundingsAndMirrorsReflectThem)
{
    const ColorRGBA32 red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    const float quarterTurn = 1.5707964f;
    for (const auto& [colour, x] : {std::pair{red, 3.0f}, std::pair{blue, -3.0f}})
    {
        GameObject& wall = AddProbeUser(ColouredQuad(colour), UnlitMaterial(), 0);
        wall.GetTransform()->SetPositionAndRotation(Vector3f(x, 0, 0),
                                                    QuaternionFromEulerOrder(Vector3f(0, quarterTurn, 0), 4));
        wall.GetTransform()->SetLocalScale(Vector3f(8, 8, 1));
    }
    // The mirrors lie on layer 3, which the probe does not see.
    Material* mirror = MirrorMaterial();
    for (const auto& [x, turn] : {std::pair{-0.5f, 0.7853982f}, std::pair{0.5f, -0.7853982f}})
    {
        GameObject& quad = AddProbeUser(ColouredQuad(ColorRGBA32{255, 255, 255, 255}), mirror, 3);
        quad.GetTransform()->SetPositionAndRotation(Vector3f(x, 0, -1),
                                                    QuaternionFromEulerOrder(Vector3f(0, turn, 0), 4));
        quad.GetTransform()->SetLocalScale(Vector3f(1.5f, 2.5f, 1));
    }
    OrthographicCamera(1.0f, ColorRGBAf{0, 0, 0, 1});

    m_Probe.name = "Probe";
    m_Probe.mode = kReflectionProbeRealtime;
    m_Probe.refreshMode = 1;
    m_Probe.timeSlicingMode = kProbeTimeSlicingNone;
    m_Probe.resolution = 16;
    m_Probe.hdr = false;
    m_Probe.clearFlags = 2;
    m_Probe.backgroundColor = ColorRGBAf(0, 1, 0, 1);
    m_Probe.nearClip = 0.1f;
    m_Probe.farClip = 20.0f;
    m_Probe.cullingMask = ~(1u << 3);
    ReflectionProbeManager::Get()->RegisterProbe(m_Probe);

    // The player's frame: off-screen cameras (then the due probes), then the
    // screen.
    GetCameraRegistry()->RenderOffscreenCameras();
    const std::vector<uint8_t> frame = RenderFrame();
    ASSERT_TRUE(m_Probe.textureSet) << "the frame refreshed the probe";
    auto* texture = ObjectCast<RenderTexture>(ResolveInstanceID(GetProbeTexture(m_Probe)));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetSpec().dimension, kTexDimCube);
    ExpectNear(FaceTexel(*texture, 0, 0, 8, 8), Rgba{255, 0, 0, 255}, 1, "+x face");
    ExpectNear(FaceTexel(*texture, 1, 0, 8, 8), Rgba{0, 0, 255, 255}, 1, "-x face");
    for (int32_t face : {2, 3, 4, 5})
        ExpectNear(FaceTexel(*texture, face, 0, 8, 8), Rgba{0, 255, 0, 255}, 1, "a face seeing the background");

    ExpectNear(Texel(frame, 16, 32), Rgba{0, 0, 255, 255}, 1, "the left mirror reflects -x");
    ExpectNear(Texel(frame, 48, 32), Rgba{255, 0, 0, 255}, 1, "the right mirror reflects +x");
    // The probe camera renders only when a probe asks: never as a scene camera.
    const int32_t probeCamera = GetProbeCamera()->GetInstanceID();
    for (const std::list<int32_t>* cameras :
         {&GetCameraRegistry()->GetOnscreenCameras(), &GetCameraRegistry()->GetOffscreenCameras()})
        EXPECT_EQ(std::count(cameras->begin(), cameras->end(), probeCamera), 0);
}

// A card probe at the origin facing +z renders one view of what lies behind
// it (towards -z) into a 2D texture: red above, blue below the card's centre,
// and a yellow wall behind its camera that it must not see. The view looks
// back through the card upside down, so red comes out at the bottom.
TEST_F(ReflectionProbeGpuTest, ACardProbeHoldsTheSceneBehindItInOneView)
{
    const ColorRGBA32 red{255, 0, 0, 255}, blue{0, 0, 255, 255}, yellow{255, 255, 0, 255};
    for (const auto& [colour, y] : {std::pair{red, 0.5f}, std::pair{blue, -0.5f}})
    {
        GameObject& wall = AddProbeUser(ColouredQuad(colour), UnlitMaterial(), 0);
        wall.GetTransform()->SetPosition(Vector3f(0, y, -2));
        wall.GetTransform()->SetLocalScale(Vector3f(4, 1, 1));
    }
    GameObject& behind = AddProbeUser(ColouredQuad(yellow), UnlitMaterial(), 0);
    behind.GetTransform()->SetPosition(Vector3f(0, 0, 2));
    behind.GetTransform()->SetLocalScale(Vector3f(8, 8, 1));
    // A forward screen camera that draws nothing itself.
    OrthographicCamera(1.0f, ColorRGBAf{0, 0, 0, 1}).SetCullingMask(0);

    m_Probe.name = "Card";
    m_Probe.type = kReflectionProbeCard;
    m_Probe.mode = kReflectionProbeRealtime;
    m_Probe.refreshMode = 1;
    m_Probe.timeSlicingMode = kProbeTimeSlicingNone;
    m_Probe.resolution = 16;
    m_Probe.hdr = false;
    m_Probe.clearFlags = 2;
    m_Probe.backgroundColor = ColorRGBAf(0, 1, 0, 1);
    m_Probe.nearClip = 0.1f;
    m_Probe.farClip = 20.0f;
    // Half as high as wide: the view spans x -1..1 and y -0.5..0.5.
    m_Probe.localToWorld.MakeScale(Vector3f(1.0f, 0.5f, 1.0f));
    ReflectionProbeManager::Get()->RegisterProbe(m_Probe);

    GetCameraRegistry()->RenderOffscreenCameras();
    ASSERT_TRUE(m_Probe.textureSet) << "the frame refreshed the probe";
    auto* texture = ObjectCast<RenderTexture>(ResolveInstanceID(GetProbeTexture(m_Probe)));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetSpec().dimension, kTexDim2D);
    ASSERT_EQ(texture->GetSpec().width, 16);

    RenderTexture::SetActive(texture, 0, -1, 0, 0);
    std::vector<uint8_t> view(16 * 16 * 4);
    ASSERT_TRUE(m_Gles.Device()->ReadPixels(0, 0, 16, 16, view.data()));
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    const auto at = [&](int32_t x, int32_t y)
    {
        const size_t i = static_cast<size_t>(4 * (16 * y + x));
        return Rgba{view[i], view[i + 1], view[i + 2], view[i + 3]};
    };
    for (int32_t x : {1, 8, 14})
    {
        ExpectNear(at(x, 3), Rgba{255, 0, 0, 255}, 1, "the lower half shows the upper wall");
        ExpectNear(at(x, 12), Rgba{0, 0, 255, 255}, 1, "the upper half shows the lower wall");
    }
    if (std::getenv("VELTO_GPU_CAPTURE_DIR") != nullptr)
    {
        // Scaled up to the capture size for a person to look at.
        std::vector<uint8_t> large(64 * 64 * 4);
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x)
                std::memcpy(&large[static_cast<size_t>(4 * (64 * y + x))],
                            &view[static_cast<size_t>(4 * (16 * (y / 4) + x / 4))], 4);
        WriteCaptureIfAsked(large, "card_probe");
    }
}
} // namespace
