// A light's halo and a lens flare in registry frames on the GLES back end on
// Mesa's llvmpipe, drawn with the built-in halo and flare shaders after the
// camera's scene. ctest label "gpu". With VELTO_HALO_CAPTURE set each frame
// is also written to that PNG file (a second frame to it with "-flare"
// before the extension), to look at.
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/opengles/Tests/GlesTestContext.h"
#include "Runtime/camera/HaloManager.h"
#include "Runtime/camera/LensFlares.h"
#include "Runtime/camera/Tests/CameraTestSupport.h"
#include "Runtime/graphics/BuiltinTextureSet.h"
#include "Runtime/graphics/ImageEncoders.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Runtime/transform/Transform.h"
#include "Tools/shaderwriter/BuiltinShaderAssets.h"
#include "Tools/shaderwriter/ShaderAssetWriter.h"

namespace
{
constexpr int kHaloGpuSize = 64;

// The camera GPU tests register the texture base class.
const TestClassRegistration s_HaloGpuTextureClasses(
    []
    {
        Texture2D::RegisterClass();
        RegisterFlareClasses();
    });

// What the lighting module's service does after each camera's scene: the
// halos of the list for the current camera, then the lens flares (no fog).
class HaloDrawService final : public IHalosAndFlaresService
{
public:
    void Draw(Camera& camera, const CameraCullingOutput& output) override
    {
        if (HaloManager* halos = GetHaloManager(); halos != nullptr && GetGlobalPassApplyContext() != nullptr)
            halos->Render(&output, *GetGlobalPassApplyContext(), camera.GetWorldToCameraMatrix());
        GetFlareManager().RenderFlares(camera.GetWorldToCameraMatrix(), 0.0f);
    }
};

class HaloGpuTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        ASSERT_TRUE(m_Gles.Create(kHaloGpuSize, kHaloGpuSize, true));
        SetCameraTestScreen(kHaloGpuSize, kHaloGpuSize);
        m_OwnsPassContext = GetGlobalPassApplyContext() == nullptr;
        CreateGlobalPassApplyContext();
        // The round falloff the render settings give halos.
        ASSERT_TRUE(BuiltinTextureSet::Create());
        GetGlobalPassApplyContext()->globalSheet->SetTexture(FastPropertyName("_HaloFalloff"), GetBuiltinHaloTexture());
        for (BuiltinShaderAsset& asset : MakeBuiltinShaderAssets())
        {
            Shader** slot = asset.description.name == "Hidden/Internal-Halo"    ? &m_Shader
                            : asset.description.name == "Hidden/Internal-Flare" ? &m_FlareShader
                                                                                : nullptr;
            if (slot == nullptr)
                continue;
            dynamic_array<uint8_t> data;
            ASSERT_TRUE(WriteShaderAsset(asset.description, data));
            Shader* shader = static_cast<Shader*>(
                Object::Produce(Shader::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
            ASSERT_TRUE(
                ReadWith<DirectBinaryRead>(data, [&](DirectBinaryRead& transfer) { shader->Transfer(transfer); }));
            shader->OnLoaded(0);
            *slot = shader;
        }
        ASSERT_NE(m_Shader, nullptr);
        ASSERT_NE(m_FlareShader, nullptr);
        Settings().m_LightHalo.m_Shader = PPtr<Shader>(m_Shader);
        Settings().m_LensFlare.m_Shader = PPtr<Shader>(m_FlareShader);
        m_Service.emplace(HalosAndFlaresServiceSlot(), &m_Draw);
        GetHaloManager()->Clear();
    }
    void TearDown() override
    {
        GetHaloManager()->Clear();
        m_Service.reset();
        if (m_Shader != nullptr)
            DestroyObject(m_Shader);
        if (m_FlareShader != nullptr)
            DestroyObject(m_FlareShader);
        BuiltinTextureSet::Destroy();
        if (m_OwnsPassContext)
            DestroyGlobalPassApplyContext();
        CameraFixture::TearDown();
        m_Gles.Destroy();
    }
    const uint8_t* Pixel(const std::vector<uint8_t>& pixels, int x, int y) const
    {
        return &pixels[static_cast<size_t>((y * kHaloGpuSize + x) * 4)];
    }
    static void AppendBytes(void* sink, const void* bytes, size_t count)
    {
        auto* out = static_cast<std::vector<uint8_t>*>(sink);
        out->insert(out->end(), static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + count);
    }
    void Capture(const std::vector<uint8_t>& pixels, const char* suffix = "") const
    {
        const char* capture = std::getenv("VELTO_HALO_CAPTURE");
        if (capture == nullptr)
            return;
        std::string path = capture;
        const size_t dot = path.rfind('.');
        path.insert(dot == std::string::npos ? path.size() : dot, suffix);
        std::vector<uint8_t> png;
        if (!WritePNG(pixels.data(), kHaloGpuSize, kHaloGpuSize, kHaloGpuSize * 4, TextureFormat::RGBA32, &png,
                      &AppendBytes))
            return;
        if (FILE* file = std::fopen(path.c_str(), "wb"))
        {
            std::fwrite(png.data(), 1, png.size(), file);
            std::fclose(file);
        }
    }

    GlesTestContext m_Gles;
    Shader* m_Shader = nullptr;
    Shader* m_FlareShader = nullptr;
    bool m_OwnsPassContext = false;
    HaloDrawService m_Draw;
    std::optional<ScopedOwnerService<IHalosAndFlaresService>> m_Service;
};

TEST_F(HaloGpuTest, AHaloGlowsWhereItsLightIsAndNowhereElse)
{
    Camera& camera = NewCamera("halo", 0.0f);
    camera.SetClearFlags(Camera::kClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf{0.0f, 0.0f, 0.25f, 1.0f});
    // Ten units in front of the camera, a bit to the right; an orange glow
    // of radius 2 that falls off towards its rim.
    HaloManager& halos = *GetHaloManager();
    halos.Update(halos.Add(), Vector3f(2.0f, 0.0f, 10.0f), ColorRGBA32(255, 128, 0, 255), 1u, 2.0f);
    // One on a layer the camera does not draw.
    camera.SetCullingMask(~4u);
    halos.Update(halos.Add(), Vector3f(-2.0f, 0.0f, 10.0f), ColorRGBA32(0, 255, 0, 255), 4u, 2.0f);

    GetCameraRegistry()->RenderCameras(0, nullptr);
    EXPECT_EQ(m_Gles.Device()->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const std::vector<uint8_t> pixels = m_Gles.ReadPixels();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kHaloGpuSize * kHaloGpuSize * 4));
    Capture(pixels);

    // The halo's centre: its colour added over the background.
    Vector3f centre;
    ASSERT_TRUE(camera.WorldToScreenPoint(Vector3f(2.0f, 0.0f, 10.0f), centre));
    const uint8_t* lit = Pixel(pixels, int(centre.x), int(centre.y));
    // The falloff is whole at the centre texel, so within a few steps there.
    EXPECT_NEAR(lit[0], 255, 4);
    EXPECT_NEAR(lit[1], 128, 4);
    EXPECT_NEAR(lit[2], 64, 2);
    // Half-way to the rim it is dimmer but there.
    Vector3f rim;
    ASSERT_TRUE(camera.WorldToScreenPoint(Vector3f(3.0f, 0.0f, 10.0f), rim));
    const uint8_t* dim = Pixel(pixels, int(rim.x), int(rim.y));
    EXPECT_GT(dim[0], 20);
    EXPECT_LT(dim[0], 250);
    // The other side and the corners keep the background: the halo on the
    // hidden layer is not drawn.
    Vector3f hidden;
    ASSERT_TRUE(camera.WorldToScreenPoint(Vector3f(-2.0f, 0.0f, 10.0f), hidden));
    for (const uint8_t* p : {Pixel(pixels, int(hidden.x), int(hidden.y)), Pixel(pixels, 0, 0),
                             Pixel(pixels, kHaloGpuSize - 1, kHaloGpuSize - 1)})
    {
        EXPECT_EQ(p[0], 0);
        EXPECT_EQ(p[1], 0);
        EXPECT_NEAR(p[2], 64, 1);
    }
}
TEST_F(HaloGpuTest, AVisibleLensFlareDrawsItsElementOverTheScene)
{
    Camera& camera = NewCamera("flares", 0.0f);
    camera.SetClearFlags(Camera::kClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf{0.0f, 0.0f, 0.25f, 1.0f});
    auto* layer = NewTestObject<FlareLayer>();
    ObjectOf(camera).AddComponentInternal(layer);
    layer->OnLoaded(0);

    // One element at the flare, a white texture, an orange flare ten units
    // in front and to the left.
    auto* look = NewTestObject<Flare>();
    look->Reset();
    look->m_FlareTexture = PPtr<Texture>(GetBuiltinWhiteTexture());
    look->m_Elements[0].m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    look->m_Elements[0].m_Size = 20.0f;
    look->m_Elements[0].m_Zoom = false;
    GameObject* owner = NewTransformObject("sun");
    m_Objects.push_back(owner);
    owner->GetTransform()->SetPosition(Vector3f(-2.0f, 0.0f, 10.0f));
    auto* flare = NewTestObject<LensFlare>();
    flare->Reset();
    flare->m_Flare = PPtr<Flare>(look);
    flare->m_Color = ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f);
    owner->AddComponentInternal(flare);
    flare->OnLoaded(0);
    // Faded in fully (no physics: nothing blocks the view).
    GetFlareManager().UpdateVisibility(camera, 1.0f);

    GetCameraRegistry()->RenderCameras(0, nullptr);
    EXPECT_EQ(m_Gles.Device()->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const std::vector<uint8_t> pixels = m_Gles.ReadPixels();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kHaloGpuSize * kHaloGpuSize * 4));
    Capture(pixels, "-flare");

    Vector3f at;
    ASSERT_TRUE(camera.WorldToScreenPoint(Vector3f(-2.0f, 0.0f, 10.0f), at));
    const uint8_t* lit = Pixel(pixels, int(at.x), int(at.y));
    EXPECT_EQ(lit[0], 255);
    EXPECT_NEAR(lit[1], 128, 2);
    EXPECT_NEAR(lit[2], 64, 2);
    const uint8_t* other = Pixel(pixels, kHaloGpuSize - 2, kHaloGpuSize / 2);
    EXPECT_EQ(other[0], 0);
    EXPECT_NEAR(other[2], 64, 1);

    // Without its flare layer the camera draws no flares.
    layer->SetEnabled(false);
    GetCameraRegistry()->RenderCameras(0, nullptr);
    const std::vector<uint8_t> after = m_Gles.ReadPixels();
    EXPECT_EQ(Pixel(after, int(at.x), int(at.y))[0], 0);
    flare->SetEnabled(false);
    DestroyObject(look);
}
} // namespace
