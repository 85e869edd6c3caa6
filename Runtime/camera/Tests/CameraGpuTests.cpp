// One registry frame drawn by the GLES back end on Mesa's llvmpipe: two
// cameras in depth order, the second over the right half of a 64 x 64 target.
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/opengles/Tests/GlesTestContext.h"
#include "Runtime/camera/Tests/CameraTestSupport.h"

namespace
{
constexpr int kCameraGpuSize = 64;

class CameraGpuTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        ASSERT_TRUE(m_Gles.Create(kCameraGpuSize, kCameraGpuSize));
        m_Gles.Device()->Clear(1, ColorRGBAf{0.0f, 0.0f, 1.0f, 1.0f}, 1.0f, 0);
        SetCameraTestScreen(kCameraGpuSize, kCameraGpuSize);
    }
    void TearDown() override
    {
        CameraFixture::TearDown();
        m_Gles.Destroy();
    }
    std::vector<uint8_t> Pixels()
    {
        std::vector<uint8_t> pixels = m_Gles.ReadPixels();
        EXPECT_EQ(pixels.size(), static_cast<size_t>(kCameraGpuSize * kCameraGpuSize * 4));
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

    const uint32_t cases[] = {Camera::kClearSolidColor, Camera::kClearDepthOnly, Camera::kClearNothing};
    for (uint32_t flags : cases)
    {
        front.SetClearFlags(flags);
        GetCameraRegistry()->RenderCameras(0, nullptr);
        const std::vector<uint8_t> pixels = Pixels();
        int wrong = 0;
        for (int y = 0; y < kCameraGpuSize; ++y)
        {
            for (int x = 0; x < kCameraGpuSize; ++x)
            {
                const bool green = flags == Camera::kClearSolidColor && x >= kCameraGpuSize / 2;
                const uint8_t expected[4] = {uint8_t(green ? 0 : 255), uint8_t(green ? 255 : 0), 0, 255};
                const uint8_t* p = &pixels[static_cast<size_t>((y * kCameraGpuSize + x) * 4)];
                wrong += p[0] != expected[0] || p[1] != expected[1] || p[2] != expected[2] || p[3] != expected[3];
            }
        }
        EXPECT_EQ(wrong, 0) << "clear flags " << flags;
    }
}
} // namespace
