// First pixels: one registry frame over a scene built in code — a camera and
// a mesh renderer showing a one-colour quad with an unlit material — drawn
// by the forward loop on the OpenGL ES device (Mesa's llvmpipe) and read back.
// On a mismatch with the reviewed golden image, actual.png and diff.png go to
// the build directory.
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/opengles/Tests/GpuSceneTestSupport.h"
#include "Runtime/graphics/ImageEncoders.h"
#include "Runtime/graphics/PngDecoder.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

namespace
{
constexpr int32_t kFirstPixelsSize = GpuSceneFixture::kFrameSize;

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

class ForwardGpuTest : public GpuSceneFixture
{
protected:
    // A quad of one colour, seen through a unit orthographic camera.
    MeshRenderer* AddQuad(ColorRGBA32 colour)
    {
        Material* material = UnlitMaterial(2000);
        GameObject* quad = NewTransformObject("quad");
        m_Objects.push_back(quad);
        auto* filter = NewTestObject<MeshFilter>();
        filter->m_Mesh = ColouredQuad(colour);
        quad->AddComponentInternal(filter);
        auto* renderer = NewTestObject<MeshRenderer>();
        renderer->SetMaterialCount(1);
        renderer->SetMaterialAt(material->GetInstanceID(), 0);
        quad->AddComponentInternal(renderer);
        filter->AssignToRenderer();
        EXPECT_EQ(renderer->GetCachedMesh(), filter->m_Mesh.Resolve());
        return renderer;
    }
};

TEST_F(ForwardGpuTest, CameraAndMeshRendererDrawFirstPixels)
{
    Camera& camera = OrthographicCamera(1.0f, ColorRGBAf{0.2f, 0.4f, 0.6f, 1.0f});
    EXPECT_EQ(camera.CalculateRenderingPath(), 1);
    AddQuad(ColorRGBA32{230, 140, 20, 255});

    const std::vector<uint8_t> first = RenderFrame();
    ASSERT_EQ(first.size(), static_cast<size_t>(kFirstPixelsSize * kFirstPixelsSize * 4));
    EXPECT_EQ(Texel(first, 32, 32), (std::array<int, 4>{230, 140, 20, 255}));
    // The background, 0.2, 0.4 and 0.6 of 255.
    for (auto corner : {std::pair<int, int>{0, 0}, {63, 0}, {0, 63}, {63, 63}})
        EXPECT_EQ(Texel(first, corner.first, corner.second), (std::array<int, 4>{51, 102, 153, 255}));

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

    EXPECT_EQ(RenderFrame(), first) << "a second frame draws the same";
}

// Vertex declarations are the device's objects: a mesh drawn on a device made
// after the first one was destroyed must not reuse the first device's.
TEST_F(ForwardGpuTest, SecondDeviceInOneProcessDrawsTheQuadAgain)
{
    for (int32_t round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        if (round > 0)
        {
            TearDown();
            SetUp();
        }
        OrthographicCamera(1.0f, ColorRGBAf{0.2f, 0.4f, 0.6f, 1.0f});
        AddQuad(ColorRGBA32{230, 140, 20, 255});
        const std::vector<uint8_t> frame = RenderFrame();
        EXPECT_EQ(Texel(frame, 32, 32), (std::array<int, 4>{230, 140, 20, 255}));
        EXPECT_EQ(Texel(frame, 0, 0), (std::array<int, 4>{51, 102, 153, 255}));
    }
}
} // namespace
