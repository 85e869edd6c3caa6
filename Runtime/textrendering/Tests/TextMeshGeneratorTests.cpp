// The cache of generated texts: matching, the 5-frame lifetime, overrides on
// static fonts, the generated mesh, and cursor queries.
#include <gtest/gtest.h>

#include <limits>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/textrendering/Tests/TextTestSupport.h"
#include "Runtime/textrendering/TextFrameClock.h"
#include "Runtime/textrendering/TextMeshGenerator.h"

using namespace TextRendering;

namespace
{
class TextMeshGeneratorTest : public TextTest
{
protected:
    TextMeshGenerator* Get(Font* font, const char* text, int32_t anchor = 0, int32_t alignment = 0, int32_t size = 0,
                           ColorRGBA32 colour = ColorRGBA32(255, 255, 255, 255))
    {
        const std::vector<uint16_t> units = Utf16(text);
        return TextMeshGenerator::Get(units.data(), static_cast<int32_t>(units.size()), font, anchor, alignment, true,
                                      false, colour, size, 0.0f, 4.0f, 1.0f, 1.0f, 0);
    }
};

TEST_F(TextMeshGeneratorTest, IdenticalRequestsShareOneGenerationAndAnyChangeMakesAnother)
{
    Font* font = MakeStaticFont();
    const int64_t before = TextMeshGenerator::GetGenerationCount();
    TextMeshGenerator* first = Get(font, "AB");
    EXPECT_EQ(Get(font, "AB"), first);
    EXPECT_EQ(TextMeshGenerator::GetGenerationCount(), before + 1);
    EXPECT_NE(Get(font, "AB", 0, 0, 0, ColorRGBA32(255, 255, 255, 0)), first);
    EXPECT_NE(Get(font, "ABA"), first);
    EXPECT_NE(Get(font, "AB", 1, 0), first);
    // Anchor 9 takes the first one with the other settings equal.
    EXPECT_EQ(Get(font, "AB", 9, 2), first);
    EXPECT_EQ(TextMeshGenerator::GetCacheSize(), 4u);
}

TEST_F(TextMeshGeneratorTest, UnusedGeneratorsLiveFiveFrames)
{
    Font* font = MakeStaticFont();
    SetTextFrameCountForTests(10);
    Get(font, "AB");
    for (int32_t frame = 11; frame <= 15; ++frame)
    {
        SetTextFrameCountForTests(frame);
        TextMeshGenerator::GarbageCollect();
        EXPECT_EQ(TextMeshGenerator::GetCacheSize(), 1u) << frame;
    }
    SetTextFrameCountForTests(16);
    TextMeshGenerator::GarbageCollect();
    EXPECT_EQ(TextMeshGenerator::GetCacheSize(), 0u);
}

TEST_F(TextMeshGeneratorTest, StaticFontOverridesWarnOncePerGeneratorAndMatchAtSizeZero)
{
    Font* font = MakeStaticFont();
    ScopedLogCapture log;
    TextMeshGenerator* generator = Get(font, "AB", 0, 0, 30);
    EXPECT_EQ(Get(font, "AB", 0, 0, 30), generator);
    EXPECT_EQ(Get(font, "AB", 0, 0, 0), generator);
    EXPECT_EQ(generator->GetFontSize(), 0);
    EXPECT_EQ(log.Warnings(),
              std::vector<std::string>{"Font size and style overrides are only supported for dynamic fonts."});
}

TEST_F(TextMeshGeneratorTest, MeshHoldsTheQuadsOfEveryMaterial)
{
    Font* font = MakeStaticFont();
    TextMeshGenerator* generator = Get(font, "A<material=1>B</material>");
    Mesh* mesh = generator->GetMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetVertexCount(), 4u * 26u);
    ASSERT_EQ(mesh->GetSubMeshCount(), 2u);
    EXPECT_EQ(mesh->GetSubMesh(0).indexCount, 6);
    EXPECT_EQ(mesh->GetSubMesh(1).indexCount, 6);
    EXPECT_EQ(generator->GetRect().width, 20.0f);
    EXPECT_EQ(mesh->GetLocalAABB().m_Extent.x, 10.0f);
}

// The cache's mesh is an object like any other: a search over every mesh
// reaches it, and whoever destroys it must not leave the cache handing it out
// or destroying it a second time.
TEST_F(TextMeshGeneratorTest, AMeshDestroyedUnderTheCacheIsNeverHandedOutAndIsMadeAgain)
{
    Font* font = MakeStaticFont();
    TextMeshGenerator* generator = Get(font, "AB");
    ASSERT_NE(generator->GetMesh(), nullptr);
    const uint32_t vertices = generator->GetMesh()->GetVertexCount();
    DestroyObject(generator->GetMesh());
    EXPECT_EQ(generator->GetMesh(), nullptr);

    // The same request keeps its entry and lays the text out again.
    const int64_t before = TextMeshGenerator::GetGenerationCount();
    EXPECT_EQ(Get(font, "AB"), generator);
    EXPECT_EQ(TextMeshGenerator::GetGenerationCount(), before + 1);
    ASSERT_NE(generator->GetMesh(), nullptr);
    EXPECT_EQ(generator->GetMesh()->GetVertexCount(), vertices);

    // Emptying the cache after its mesh went destroys nothing twice.
    DestroyObject(generator->GetMesh());
    TextMeshGenerator::Flush();
    EXPECT_EQ(TextMeshGenerator::GetCacheSize(), 0u);
}

TEST_F(TextMeshGeneratorTest, CursorQueriesClampAndFindTheNearestCharacter)
{
    Font* font = MakeStaticFont();
    TextMeshGenerator* generator = Get(font, "AB");
    const Rectf rect(100.0f, 50.0f, 200.0f, 100.0f);
    EXPECT_EQ(generator->GetCursorPosition(rect, -3).x, 100.0f);
    EXPECT_EQ(generator->GetCursorPosition(rect, 99).x, 120.0f);
    const Vector2f b = generator->GetCursorPosition(rect, 1);
    EXPECT_EQ(generator->GetCursorIndex(rect, Vector2f(b.x + 1.0f, b.y + 2.0f)), 1);
    EXPECT_EQ(generator->GetCursorIndex(rect, Vector2f(95.0f, b.y + 2.0f)), 0);
    EXPECT_EQ(generator->GetCursorIndex(rect, Vector2f(500.0f, b.y + 2.0f)), 2);
}
// Tab sizes reach the generator from stored text meshes and scripts as floats;
// one outside int's range is cut to it (no stop short of the far end, or, when
// negative, none ahead, as any negative size), NaN has no stops at all.
TEST_F(TextMeshGeneratorTest, TabSizesOutsideIntsRangeAreCutToIt)
{
    Font* font = MakeStaticFont();
    const std::vector<uint16_t> text = {'A', 9, 'B'};
    auto tabbedX = [&](float tabSize)
    {
        TextMeshGenerator* generator = TextMeshGenerator::Get(
            text.data(), 3, font, 0, 0, false, false, ColorRGBA32(255, 255, 255, 255), 0, 0.0f, tabSize, 1.0f, 1.0f, 0);
        EXPECT_NE(generator, nullptr);
        return generator != nullptr ? generator->GetCursorPositions().at(2).x : -1.0f;
    };
    const float noStops = tabbedX(0.0f);
    const float near = tabbedX(4.0f);
    EXPECT_EQ(near - noStops, 20.0f);
    struct Case
    {
        float tabSize;
        bool far;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), false}, {inf, true}, {3e9f, true}, {-inf, false}, {-3e9f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.tabSize);
        const float x = tabbedX(c.tabSize);
        if (c.far)
            EXPECT_EQ(x - noStops, 2147483648.0f);
        else
            EXPECT_EQ(x, noStops);
    }
}
} // namespace
