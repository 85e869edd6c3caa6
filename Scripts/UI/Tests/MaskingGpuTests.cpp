// Masks cutting real pixels in the started player (fake clock): an overlay
// canvas with a white image under a circle-shaped stencil mask, the same
// under a rectangle mask, and a nine-sliced sprite keeping its corner
// pixels, drawn by the canvas overlay pass on the GLES device and read
// back. With VELTO_UI_MASKING_CAPTURE set to a folder the frames are
// written there as PNGs.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/ambrel/ClassBuilder.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/canvas/Canvas.h"
#include "Runtime/canvas/CanvasRenderer.h"
#include "Runtime/graphics/ImageEncoders.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/renderers/Sprite.h"
#include "Runtime/shaders/Material.h"
#include "Scripts/UI/Controls/Image.h"
#include "Scripts/UI/Controls/Mask.h"
#include "Scripts/UI/Controls/RectMask2D.h"
#include "Scripts/UI/Tests/UIGpuTestSupport.h"

namespace UIMaskingGpuTests
{
namespace
{
using namespace UIGpuSupport;
using VeltoEngine::UI::Image;

constexpr int32_t kFrame = 200;

void DescribeNoClasses(ambrel::ImageBuilder&) {}

void Capture(const std::vector<uint8_t>& frame, const char* name)
{
    const char* folder = std::getenv("VELTO_UI_MASKING_CAPTURE");
    if (folder == nullptr)
        return;
    FILE* file = std::fopen((std::string(folder) + "/" + name).c_str(), "wb");
    if (file == nullptr)
        return;
    WritePNG(frame.data(), kFrame, kFrame, kFrame * 4, TextureFormat::RGBA32, file,
             [](void* sink, const void* bytes, size_t count)
             { std::fwrite(bytes, 1, count, static_cast<FILE*>(sink)); });
    std::fclose(file);
}

// The player starts once a process; each case draws its own canvas and
// switches it off afterwards.
class UIMaskingGpuTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_Gles = new GlesTestContext();
        s_Started = StartUIGpuPlayer(*s_Gles, kFrame, &DescribeNoClasses);
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_Started);
        m_Canvas = UIGpuRectObject("canvas", nullptr, 0.0f, 0.0f, kFrame, kFrame);
        auto* canvas = UIGpuNew<UI::Canvas>();
        canvas->SetStoredRenderMode(UI::kRenderModeOverlay);
        m_Canvas->AddComponentInternal(canvas);
        canvas->OnLoaded(0);
        m_Material = Material::CreateWithShader(UIGpuDefaultShader(), 0);
    }
    void TearDown() override
    {
        if (m_Canvas != nullptr)
            m_Canvas->SetActive(false);
    }

    // An image at (x, y) in its parent, of the UI material, with a sprite
    // when one is given.
    Ref<Image> NewImage(const char* name, GameObject* parent, float x, float y, float width, float height,
                        ::Sprite* sprite = nullptr)
    {
        GameObject* object = UIGpuRectObject(name, parent->GetTransform(), x, y, width, height);
        auto* renderer = UIGpuNew<UI::CanvasRenderer>();
        object->AddComponentInternal(renderer);
        renderer->OnLoaded(0);
        ::MonoBehaviour* behaviour = UIGpuAddScript(*object, ambrel::ClassOf<Image>());
        EXPECT_NE(behaviour, nullptr);
        Ref<Image> image = Ref<Image>::FromObject(behaviour->GetInstance());
        image->set_Material(Ref<VeltoEngine::Material>::FromObject(ScriptWrapperOf(m_Material)));
        if (sprite != nullptr)
            image->set_sprite(Ref<VeltoEngine::Sprite>(static_cast<VeltoEngine::Sprite*>(ScriptWrapperOf(sprite))));
        return image;
    }
    static GameObject* ObjectOf(Ref<Image> image)
    {
        return static_cast<GameObject*>(image->get_gameObject()->NativePointer());
    }
    // A point-filtered texture with the pixels given row by row from the
    // bottom, uploaded, and a sprite over its lower left width × height.
    static ::Sprite* NewSprite(int32_t size, int32_t width, int32_t height, Vector4f border,
                               ColorRGBAf (*pixel)(int32_t, int32_t))
    {
        auto* texture = UIGpuNew<::Texture2D>();
        EXPECT_TRUE(texture->InitTexture(size, size, 4, 0, 1, 1));
        for (int32_t y = 0; y < size; ++y)
            for (int32_t x = 0; x < size; ++x)
                texture->SetPixel(0, x, y, pixel(x, y));
        texture->SetFilterMode(0);
        texture->SetWrapMode(1);
        texture->Apply(false, false);
        auto* sprite = UIGpuNew<::Sprite>();
        sprite->m_Rect = Rectf(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
        sprite->m_Border = border;
        SpriteRenderData& data = sprite->GetRenderData();
        data.texture = texture;
        data.textureRect = sprite->m_Rect;
        return sprite;
    }
    std::vector<uint8_t> Frames()
    {
        std::vector<uint8_t> frame;
        for (int32_t i = 0; i < 3; ++i)
            frame = UIGpuFrame(*s_Gles);
        return frame;
    }
    std::array<int, 4> At(const std::vector<uint8_t>& frame, int32_t x, int32_t y) const
    {
        return UIGpuTexel(frame, kFrame, x, y);
    }

    // Kept for the process, as the started player is.
    static inline GlesTestContext* s_Gles = nullptr;
    static inline bool s_Started = false;
    GameObject* m_Canvas = nullptr;
    Material* m_Material = nullptr;
};

constexpr std::array<int, 4> kWhite{255, 255, 255, 255};
constexpr std::array<int, 4> kBlack{0, 0, 0, 255};

// Opaque inside the circle that fills the 64 × 64 texture, clear outside.
ColorRGBAf CirclePixel(int32_t x, int32_t y)
{
    const float dx = static_cast<float>(x) + 0.5f - 32.0f;
    const float dy = static_cast<float>(y) + 0.5f - 32.0f;
    return ColorRGBAf(1.0f, 1.0f, 1.0f, dx * dx + dy * dy <= 32.0f * 32.0f ? 1.0f : 0.0f);
}

TEST_F(UIMaskingGpuTest, AStencilMaskShowsItsChildrenInsideItsSpritesShapeOnly)
{
    // A 100 × 100 mask in the middle, its circle not drawn itself, over a
    // white image that covers the whole frame.
    Ref<Image> maskImage = NewImage("mask", m_Canvas, 50.0f, 50.0f, 100.0f, 100.0f,
                                    NewSprite(64, 64, 64, Vector4f(0.0f, 0.0f, 0.0f, 0.0f), &CirclePixel));
    ::MonoBehaviour* behaviour = UIGpuAddScript(*ObjectOf(maskImage), ambrel::ClassOf<VeltoEngine::UI::Mask>());
    ASSERT_NE(behaviour, nullptr);
    Ref<VeltoEngine::UI::Mask>::FromObject(behaviour->GetInstance())->set_drawMaskGraphic(false);
    NewImage("white", ObjectOf(maskImage), -50.0f, -50.0f, 200.0f, 200.0f);

    const std::vector<uint8_t> frame = Frames();
    Capture(frame, "stencil-mask.png");
    int32_t wrong = 0;
    for (int32_t y = 0; y < kFrame; y += 2)
        for (int32_t x = 0; x < kFrame; x += 2)
        {
            const float d = std::hypot(static_cast<float>(x) + 0.5f - 100.0f, static_cast<float>(y) + 0.5f - 100.0f);
            if (std::fabs(d - 50.0f) <= 1.5f)
                continue; // the rim
            const std::array<int, 4> expected = d < 50.0f ? kWhite : kBlack;
            if (At(frame, x, y) != expected && wrong++ < 5)
                ADD_FAILURE() << "at " << x << ", " << y << ": " << At(frame, x, y)[0];
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(UIMaskingGpuTest, NestedStencilMasksShowTheirChildrenWhereBothShapesMeet)
{
    // Two circles of radius 50 whose centres are 50 apart, the inner mask a
    // child of the outer one; its graphic and the white image test bit 1.
    ::Sprite* circle = NewSprite(64, 64, 64, Vector4f(0.0f, 0.0f, 0.0f, 0.0f), &CirclePixel);
    Ref<Image> outer = NewImage("outer", m_Canvas, 25.0f, 50.0f, 100.0f, 100.0f, circle);
    Ref<Image> inner = NewImage("inner", ObjectOf(outer), 50.0f, 0.0f, 100.0f, 100.0f, circle);
    for (Ref<Image> image : {outer, inner})
    {
        ::MonoBehaviour* behaviour = UIGpuAddScript(*ObjectOf(image), ambrel::ClassOf<VeltoEngine::UI::Mask>());
        ASSERT_NE(behaviour, nullptr);
        Ref<VeltoEngine::UI::Mask>::FromObject(behaviour->GetInstance())->set_drawMaskGraphic(false);
    }
    NewImage("white", ObjectOf(inner), -75.0f, -50.0f, 200.0f, 200.0f);

    const std::vector<uint8_t> frame = Frames();
    Capture(frame, "nested-masks.png");
    int32_t wrong = 0;
    for (int32_t y = 0; y < kFrame; y += 2)
        for (int32_t x = 0; x < kFrame; x += 2)
        {
            const float px = static_cast<float>(x) + 0.5f;
            const float py = static_cast<float>(y) + 0.5f;
            const float a = std::hypot(px - 75.0f, py - 100.0f);
            const float b = std::hypot(px - 125.0f, py - 100.0f);
            if (std::fabs(a - 50.0f) <= 1.5f || std::fabs(b - 50.0f) <= 1.5f)
                continue; // a rim
            const std::array<int, 4> expected = a < 50.0f && b < 50.0f ? kWhite : kBlack;
            if (At(frame, x, y) != expected && wrong++ < 5)
                ADD_FAILURE() << "at " << x << ", " << y << ": " << At(frame, x, y)[0];
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(UIMaskingGpuTest, ARectangleMaskShowsItsChildrenInsideItsRectangleOnly)
{
    GameObject* clip = UIGpuRectObject("clip", m_Canvas->GetTransform(), 50.0f, 50.0f, 100.0f, 100.0f);
    ASSERT_NE(UIGpuAddScript(*clip, ambrel::ClassOf<VeltoEngine::UI::RectMask2D>()), nullptr);
    NewImage("white", clip, -50.0f, -50.0f, 200.0f, 200.0f);

    const std::vector<uint8_t> frame = Frames();
    Capture(frame, "rect-mask.png");
    int32_t wrong = 0;
    for (int32_t y = 0; y < kFrame; y += 2)
        for (int32_t x = 0; x < kFrame; x += 2)
        {
            const bool inside = x >= 50 && x < 150 && y >= 50 && y < 150;
            if (At(frame, x, y) != (inside ? kWhite : kBlack) && wrong++ < 5)
                ADD_FAILURE() << "at " << x << ", " << y << ": " << At(frame, x, y)[0];
        }
    EXPECT_EQ(wrong, 0);
}

// A 3 × 3 sprite in a 4 × 4 texture: a colour of its own for each pixel.
ColorRGBAf GridPixel(int32_t x, int32_t y)
{
    return ColorRGBAf(static_cast<float>(x) * 0.5f, static_cast<float>(y) * 0.5f, x == 1 && y == 1 ? 1.0f : 0.0f, 1.0f);
}

TEST_F(UIMaskingGpuTest, ANineSlicedSpriteKeepsItsCornerPixelsWhenStretched)
{
    Ref<Image> image = NewImage("sliced", m_Canvas, 20.0f, 40.0f, 90.0f, 30.0f,
                                NewSprite(4, 3, 3, Vector4f(1.0f, 1.0f, 1.0f, 1.0f), &GridPixel));
    image->set_DrawMode(VeltoEngine::UI::ImageDrawMode::NineSlice);

    const std::vector<uint8_t> frame = Frames();
    Capture(frame, "nine-slice.png");
    const auto colour = [](int32_t x, int32_t y)
    {
        return std::array<int, 4>{x == 0   ? 0
                                  : x == 1 ? 127
                                           : 255,
                                  y == 0   ? 0
                                  : y == 1 ? 127
                                           : 255,
                                  x == 1 && y == 1 ? 255 : 0, 255};
    };
    struct Probe
    {
        int32_t x, y, texelX, texelY;
    };
    for (const Probe& p : {Probe{20, 40, 0, 0}, Probe{109, 40, 2, 0}, Probe{20, 69, 0, 2}, Probe{109, 69, 2, 2},
                           Probe{64, 55, 1, 1}, Probe{20, 55, 0, 1}, Probe{64, 69, 1, 2}})
    {
        std::array<int, 4> seen = At(frame, p.x, p.y);
        std::array<int, 4> expected = colour(p.texelX, p.texelY);
        for (int32_t c = 0; c < 3; ++c)
            EXPECT_NEAR(seen[c], expected[c], 1) << "at " << p.x << ", " << p.y << " channel " << c;
    }
    EXPECT_EQ(At(frame, 19, 40), kBlack);
    EXPECT_EQ(At(frame, 110, 69), kBlack);
}
} // namespace
} // namespace UIMaskingGpuTests
