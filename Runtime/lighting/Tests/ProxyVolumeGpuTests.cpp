// A renderer lit by a light-probe proxy volume on Mesa's surfaceless EGL
// (llvmpipe): the volume samples one probe tetrahedron into its two cells,
// and the content lit shader draws a quad across the volume with each cell's
// colour at its end.
#include <array>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxImageServices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Tests/GpuSceneTestSupport.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/graphics/Texture3D.h"
#include "Runtime/graphics/TextureModule.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/lighting/LightProbeProxyVolume.h"
#include "Runtime/lighting/LightProbes.h"
#include "Runtime/lighting/LightingServices.h"
#include "Runtime/lighting/Tests/LightingGpuShaders.h"
#include "Runtime/lighting/Tests/ProbeTetrahedronSupport.h"
#include "Runtime/math/SphericalHarmonicsL2.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Runtime/transform/Transform.h"
#include "Tools/shaderwriter/BuiltinShaderAssets.h"

namespace
{
const TestClassRegistration s_ProxyVolumeGpuClasses(
    []
    {
        Texture::RegisterClass();
        Texture3D::RegisterClass();
        LightProbes::RegisterClass();
    });

class ProxyVolumeGpuTest : public GpuSceneFixture
{
protected:
    void SetUp() override
    {
        GpuSceneFixture::SetUp();
        RegisterLightingServices();
        // The coefficients are four floats in the stored order; this device
        // takes them converted, as the player's texture module does.
        InstallTextureImageServices();
        // One tetrahedron over the corners (0, 0, 0), (1, 0, 0), (0, 1, 0)
        // and (0, 0, 1): the probe on the x axis is blue (constant term 3),
        // the others red (1), so the red share falls and the blue rises
        // along x.
        m_Probes.probes = NewTestObject<LightProbes>();
        ASSERT_TRUE(SetUnitProbeTetrahedron(*m_Probes.probes,
                                            [](int i)
                                            {
                                                SphericalHarmonicsL2 sh = {};
                                                sh.m_Coefficients[i == 1 ? 18 : 0] = i == 1 ? 3.0f : 1.0f;
                                                return sh;
                                            }));
        m_Assets.push_back(m_Probes.probes);
        LightmapLightProbesServiceSlot().Register(&m_Probes);
        Settings().GetTierSettings(GetGraphicsCaps().activeTier).enableLPPV = true;
    }
    void TearDown() override
    {
        LightProbeProxyVolumeServiceSlot().Register(nullptr);
        GetLightProbeProxyVolumeManager().Remove(m_Volume);
        LightmapLightProbesServiceSlot().Unregister(&m_Probes);
        SetGfxImageServices(GfxImageServices());
        UnregisterLightingServices();
        GpuSceneFixture::TearDown();
    }

    // A white quad facing the camera (normal -z) from x 0 to 0.4 and y 0.15
    // to 0.25 at z 0.2, in the content lit shader, asking for the given
    // light-probe usage.
    MeshRenderer& AddQuad(uint32_t probeUsage)
    {
        auto* mesh =
            static_cast<Mesh*>(Object::Produce(Mesh::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Assets.insert(m_Assets.begin(), mesh);
        const Vector3f corners[4] = {Vector3f(0.0f, 0.15f, 0.2f), Vector3f(0.4f, 0.15f, 0.2f),
                                     Vector3f(0.4f, 0.25f, 0.2f), Vector3f(0.0f, 0.25f, 0.2f)};
        const Vector3f normals[4] = {Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1)};
        const ColorRGBA32 white{255, 255, 255, 255};
        const ColorRGBA32 colours[4] = {white, white, white, white};
        mesh->SetVertices(corners, 4);
        mesh->SetNormals(normals, 4);
        mesh->SetColors32(colours, 4);
        // Wound clockwise as the camera sees it: the lit shader culls back faces.
        const uint16_t triangles[6] = {0, 2, 1, 0, 3, 2};
        EXPECT_TRUE(mesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles, kMeshIndices16Bit));

        ShaderAssetDescription description;
        EXPECT_TRUE(MakeContentShaderAsset("lit", description));
        Material* material = Material::CreateWithShader(ReadTestShader(description, m_Assets), 0);
        m_Assets.insert(m_Assets.begin(), material);
        MeshRenderer& renderer = AddMeshRenderer(mesh, material);
        uint32_t& flags = renderer.GetRendererData().settings.flags;
        flags = (flags & ~kRendererLightProbeUsageMask) | (probeUsage << kRendererLightProbeUsageShift);
        return renderer;
    }

    // The volume on the quad's game object: a custom box of 2 x 1 x 1 cells
    // whose cell centres lie at x 0.1 and 0.3, y and z 0.2. The device's
    // renderer number says whether volumes are supported; this one is not
    // among them, so the manager's update runs as it would on a device that
    // is, and the frame then draws with what it published.
    void PublishVolumeFor(const GameObject& owner)
    {
        m_Volume.gameObjectID = owner.GetInstanceID();
        m_Volume.boundingBoxMode = 2;
        m_Volume.resolutionMode = 1;
        m_Volume.customResolution[0] = 2;
        m_Volume.customSize = Vector3f(0.2f, 0.1f, 0.1f);
        m_Volume.customOrigin = Vector3f(0.2f, 0.2f, 0.2f);
        LightProbeProxyVolumeManager& manager = GetLightProbeProxyVolumeManager();
        manager.Add(m_Volume);
        GfxDevice& device = *CurrentGfxDevice();
        const int32_t renderer = device.GetRenderer();
        device.SetRenderer(kGfxRendererOpenGLCore);
        manager.Update();
        device.SetRenderer(renderer);
        LightProbeProxyVolumeServiceSlot().Register(nullptr);
        ASSERT_TRUE(manager.IsEnabled());
        ASSERT_EQ(1u, manager.GetRenderData().size());
        ASSERT_NE(0, manager.GetRenderData()[0].textureID);
    }

    std::vector<uint8_t> RenderQuad()
    {
        Camera& camera = OrthographicCamera(0.25f, ColorRGBAf{0.0f, 1.0f, 0.0f, 1.0f});
        ObjectOf(camera).GetTransform()->SetPosition(Vector3f(0.2f, 0.2f, -10.0f));
        return RenderFrame();
    }

    TestSceneProbes m_Probes;
    LightProbeProxyVolume m_Volume;
};

TEST_F(ProxyVolumeGpuTest, EachEndOfTheQuadShowsTheColourOfItsCell)
{
    GameObject& quad = *AddQuad(2).GetGameObject();
    PublishVolumeFor(quad);
    const std::vector<uint8_t> frame = RenderQuad();
    EXPECT_EQ(m_Gles.Device()->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Barycentric weights at (x, 0.2, 0.2): the blue probe x, the red ones
    // 1 - x. Cell x 0.1: red 0.9, blue 0.3; cell x 0.3: red 0.7, blue 0.9.
    // The quad's outer quarters lie beyond the cell centres: flat colours.
    const int32_t y = PixelAt(0.0f, 0.25f);
    const std::array<int, 4> left = Texel(frame, PixelAt(-0.15f, 0.25f), y);
    const std::array<int, 4> right = Texel(frame, PixelAt(0.15f, 0.25f), y);
    const auto near = [](int value, float expected) { return std::abs(value - int(std::lround(255 * expected))) <= 6; };
    EXPECT_TRUE(near(left[0], 0.9f) && near(left[1], 0.0f) && near(left[2], 0.3f))
        << "left " << left[0] << " " << left[1] << " " << left[2];
    EXPECT_TRUE(near(right[0], 0.7f) && near(right[1], 0.0f) && near(right[2], 0.9f))
        << "right " << right[0] << " " << right[1] << " " << right[2];
    // Between the cells the colour runs from one to the other.
    const std::array<int, 4> middle = Texel(frame, PixelAt(0.0f, 0.25f), y);
    EXPECT_GT(middle[2], left[2] + 20);
    EXPECT_LT(middle[2], right[2] - 20);
    WriteCaptureIfAsked(frame, "proxy_volume");
}

bool Near(const Vector3f& a, const Vector3f& b, float tolerance)
{
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

// The volume's box comes from the renderers on its game object that ask for
// it, in world or local space by mode; a custom box is sized from them once;
// without such a renderer the box is the unit box.
TEST_F(ProxyVolumeGpuTest, TheBoxFollowsTheRenderersThatUseTheVolume)
{
    for (const uint32_t usage : {2u, 1u})
    {
        GameObject& quad = *AddQuad(usage).GetGameObject();
        // The quad's own vertices span x 0..0.4, y 0.15..0.25 at z 0.2.
        quad.GetTransform()->SetPosition(Vector3f(1, 0, 0));
        const bool lit = usage == 2;
        struct Case
        {
            int32_t mode;
            Vector3f center;
            Vector3f extents;
            Vector3f volumeOrigin;
        };
        const Case cases[] = {
            {1, lit ? Vector3f(1.2f, 0.2f, 0.2f) : Vector3f(1, 0, 0),
             lit ? Vector3f(0.2f, 0.05f, 0.0f) : Vector3f(0.5f, 0.5f, 0.5f), Vector3f(0, 0, 0)},
            {0, lit ? Vector3f(0.2f, 0.2f, 0.2f) : Vector3f(0, 0, 0),
             lit ? Vector3f(0.2f, 0.05f, 0.0f) : Vector3f(0.5f, 0.5f, 0.5f), Vector3f(1, 0, 0)},
            {2, Vector3f(0, 0, 0), lit ? Vector3f(0.2f, 0.05f, 0.0f) : Vector3f(0.5f, 0.5f, 0.5f),
             lit ? Vector3f(1.2f, 0.2f, 0.2f) : Vector3f(1, 0, 0)},
        };
        for (const Case& c : cases)
        {
            LightProbeProxyVolume volume;
            volume.gameObjectID = quad.GetInstanceID();
            volume.boundingBoxMode = c.mode;
            UpdateProxyVolumeBounds(volume);
            const std::string what = "usage " + std::to_string(usage) + " mode " + std::to_string(c.mode);
            EXPECT_TRUE(Near(volume.boundsCenter, c.center, 1e-5f)) << what;
            EXPECT_TRUE(Near(volume.boundsExtents, c.extents, 1e-5f)) << what;
            EXPECT_TRUE(Near(volume.volumeToWorld.GetPosition(), c.volumeOrigin, 1e-5f)) << what;
        }
        // A sized custom box stays as it was given.
        LightProbeProxyVolume custom;
        custom.gameObjectID = quad.GetInstanceID();
        custom.boundingBoxMode = 2;
        custom.customSize = Vector3f(2, 4, 6);
        custom.customOrigin = Vector3f(0, 1, 0);
        UpdateProxyVolumeBounds(custom);
        EXPECT_TRUE(Near(custom.boundsExtents, Vector3f(1, 2, 3), 1e-6f));
        EXPECT_TRUE(Near(custom.volumeToWorld.GetPosition(), Vector3f(1, 1, 0), 1e-6f));
    }
}

TEST_F(ProxyVolumeGpuTest, ARendererBlendingProbesIsNotLitByTheVolume)
{
    // The same quad asking for blended probes: the volume on its game object
    // does not light it (the content shader adds no probe light of its own).
    GameObject& quad = *AddQuad(1).GetGameObject();
    PublishVolumeFor(quad);
    const std::vector<uint8_t> frame = RenderQuad();
    const std::array<int, 4> centre = Texel(frame, PixelAt(0.0f, 0.25f), PixelAt(0.0f, 0.25f));
    EXPECT_LE(centre[0] + centre[1] + centre[2], 3) << "black: no light, no volume";
}
} // namespace
