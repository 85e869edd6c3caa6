// Registry frames drawn by the GLES back end on Mesa's llvmpipe: two cameras
// in depth order, the second over the right half of a 64 x 64 target; a
// camera with an image effect drawn through the engine's render textures.
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/opengles/Tests/GlesTestContext.h"
#include "Runtime/camera/ImageEffects.h"
#include "Runtime/camera/Tests/CameraTestSupport.h"
#include "Runtime/graphics/RenderTexture.h"
#include "Runtime/graphics/TempRenderTexturePool.h"

namespace
{
// The image effect test creates engine render textures, so their classes are registered here.
const TestClassRegistration s_CameraGpuTextureClasses(
    []
    {
        Texture::RegisterClass();
        RenderTexture::RegisterClass();
    });

// Width and height of the square target; reading it back gives 64 * 64 * 4 = 16384 bytes.
constexpr int kCameraGpuSize = 64;

class CameraGpuTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        ASSERT_TRUE(m_Gles.Create(kCameraGpuSize, kCameraGpuSize));
        // Starts out blue, a colour no camera here draws, so a pixel that no camera has touched
        // counts as wrong.
        m_Gles.Device()->Clear(1, ColorRGBAf{0.0f, 0.0f, 1.0f, 1.0f}, 1.0f, 0);
        SetCameraTestScreen(kCameraGpuSize, kCameraGpuSize);
    }
    void TearDown() override
    {
        // The base fixture goes down first, while the GLES context still exists.
        CameraFixture::TearDown();
        m_Gles.Destroy();
    }
    std::vector<uint8_t> Pixels()
    {
        std::vector<uint8_t> pixels = m_Gles.ReadPixels();
        EXPECT_EQ(pixels.size(), static_cast<size_t>(kCameraGpuSize * kCameraGpuSize * 4));
        // The expectation above reports a wrong size but lets the test go on; the resize keeps the
        // callers' indexing inside the buffer.
        pixels.resize(static_cast<size_t>(kCameraGpuSize * kCameraGpuSize * 4));
        return pixels;
    }

    GlesTestContext m_Gles;
};

TEST_F(CameraGpuTest, SecondCameraClearsOnlyItsViewport)
{
    Camera& back = NewCamera("back", 0.0f);
    back.SetClearFlags(Camera::kClearSolidColor);
    back.SetBackgroundColor(ColorRGBAf{1.0f, 0.0f, 0.0f, 1.0f});
    Camera& front = NewCamera("front", 1.0f);
    front.SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    front.SetBackgroundColor(ColorRGBAf{0.0f, 1.0f, 0.0f, 1.0f});

    // The back camera paints everything red in each frame, so green left by the first case does
    // not carry over. With the other two flags the front camera must leave that red as it is.
    const uint32_t cases[] = {Camera::kClearSolidColor, Camera::kClearDepthOnly, Camera::kClearNothing};
    for (uint32_t flags : cases)
    {
        front.SetClearFlags(flags);
        GetCameraRegistry()->RenderCameras(0, nullptr);
        const std::vector<uint8_t> pixels = Pixels();
        // Wrong pixels are counted, so a bad frame gives one failure instead of up to 4096.
        int wrong = 0;
        for (int y = 0; y < kCameraGpuSize; ++y)
        {
            for (int x = 0; x < kCameraGpuSize; ++x)
            {
                // The front viewport starts at 0.5 * 64 = 32, so column 31 is red and column 32 is
                // the first green one.
                const bool green = flags == Camera::kClearSolidColor && x >= kCameraGpuSize / 2;
                const uint8_t expected[4] = {uint8_t(green ? 0 : 255), uint8_t(green ? 255 : 0), 0, 255};
                const uint8_t* p = &pixels[static_cast<size_t>((y * kCameraGpuSize + x) * 4)];
                wrong += p[0] != expected[0] || p[1] != expected[1] || p[2] != expected[2] || p[3] != expected[3];
            }
        }
        EXPECT_EQ(wrong, 0) << "clear flags " << flags;
    }
}

// The effect reads the centre of its source and covers its destination in
// green when that was the camera's red: what reaches the screen came through
// the source texture.
struct StackEffect
{
    // The fields are static because the effect is called through a plain function pointer. They
    // start at -1 since 0 is a real answer, the back buffer: a destination still at -1 means the
    // effect did not run.
    static inline RenderTextureID s_Source = -1;
    static inline RenderTextureID s_Destination = -1;
    static inline std::string s_SourceName;
    static inline uint8_t s_SourceRed = 0;
    static void Invoke(Velto::Component&, int32_t source, int32_t destination)
    {
        s_Source = source;
        s_Destination = destination;
        auto* texture = dynamic_cast<RenderTexture*>(FindInstanceIDInMemory(source));
        if (texture == nullptr)
            return;
        s_SourceName = texture->GetName();
        // ReadPixels reads from the active texture, so the source is made active first, and the
        // destination afterwards for the clear.
        CameraRenderTextures().SetActive(source);
        uint8_t rgba[4] = {};
        CurrentGfxDevice()->ReadPixels(32, 32, 1, 1, rgba);
        s_SourceRed = rgba[0];
        CameraRenderTextures().SetActive(destination);
        if (rgba[0] == 255 && rgba[1] == 0)
            CurrentGfxDevice()->Clear(1, ColorRGBAf{0.0f, 1.0f, 0.0f, 1.0f}, 1.0f, 0);
    }
};

TEST_F(CameraGpuTest, AnImageEffectDrawsThroughTheCamerasIntermediateTexture)
{
    // The engine's render textures and pool, as the player registers them,
    // with the test target as the back buffer.
    RegisterCameraServices();
    CreateRenderTextureSurfaceMap();
    CreateTempRenderTexturePool();
    // Without this, target 0 would not lead to the colour and depth surfaces that Pixels reads.
    m_Gles.Device()->StoreBackBufferSurfaces(m_Gles.Color(), m_Gles.Depth());

    Camera& camera = NewCamera("effect", 0.0f);
    camera.SetClearFlags(Camera::kClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf{1.0f, 0.0f, 0.0f, 1.0f});
    auto* component = NewTestObject<CameraMessageRecorder>();
    ObjectOf(camera).AddComponentInternal(component);
    ImageEffectRecord record;
    // The recorder serves merely as the component the record needs; the drawing is done by Invoke.
    record.component = component;
    record.invoke = &StackEffect::Invoke;
    AddImageEffect(camera, record);

    GetCameraRegistry()->RenderCameras(0, nullptr);

    EXPECT_NE(StackEffect::s_Source, 0);
    // The camera has no target texture and this is its one effect, so the effect writes straight
    // to the back buffer.
    EXPECT_EQ(StackEffect::s_Destination, 0);
    EXPECT_EQ(StackEffect::s_SourceName.rfind("TempBuffer", 0), 0u);
    EXPECT_EQ(StackEffect::s_SourceRed, 255);
    // The read-back must come from the back buffer, whichever texture the frame left active.
    CameraRenderTextures().SetActive(0);
    const std::vector<uint8_t> pixels = Pixels();
    int wrong = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        wrong += pixels[i] != 0 || pixels[i + 1] != 255 || pixels[i + 2] != 0;
    EXPECT_EQ(wrong, 0);
    // The camera's end gives its intermediate back to the pool.
    EXPECT_EQ(GetTempRenderTexturePool()->GetLentCount(), 0u);
    // A texture given back stays in the pool's free list for reuse.
    EXPECT_GE(GetTempRenderTexturePool()->GetFreeCount(), 1u);

    // Taken down in the reverse of the order of creation: the effect, the pool, the surface map
    // and then the services.
    RemoveImageEffect(camera, record);
    DestroyTempRenderTexturePool();
    DestroyRenderTextureSurfaceMap();
    UnregisterCameraServices();
}
} // namespace
