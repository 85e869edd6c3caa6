// The TextMesh component: change-checking setters, placement by anchor and
// alignment, the character size, and the rebuild after a font change.
#include <gtest/gtest.h>

#include <algorithm>

#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/textrendering/Tests/TextTestSupport.h"
#include "Runtime/textrendering/TextMesh.h"

using namespace TextRendering;
using TextRenderingPrivate::TextMesh;

namespace
{
class TextMeshTest : public TextTest
{
protected:
    TextMesh* MakeTextMesh(Font* font, const char* text)
    {
        TextMesh* textMesh = Make<TextMesh>();
        textMesh->SetFont(font);
        textMesh->SetText(text);
        return textMesh;
    }
    // x range, y range of the component's mesh.
    void Bounds(TextMesh& textMesh, float& minX, float& maxX, float& minY, float& maxY)
    {
        Mesh* mesh = textMesh.GetMesh();
        std::vector<Vector3f> positions(mesh->GetVertexCount());
        mesh->ExtractPositions(positions.data());
        minX = minY = 1e30f;
        maxX = maxY = -1e30f;
        for (const Vector3f& p : positions)
        {
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        }
    }
};

TEST_F(TextMeshTest, SettersRebuildOnlyOnAChange)
{
    Font* font = MakeStaticFont();
    TextMesh* textMesh = MakeTextMesh(font, "AB");
    const int32_t rebuilds = textMesh->GetRebuildCount();
    textMesh->SetText("AB");
    textMesh->SetFont(font);
    textMesh->SetCharacterSize(1.0f);
    textMesh->SetColor(ColorRGBA32(255, 255, 255, 255));
    EXPECT_EQ(textMesh->GetRebuildCount(), rebuilds);
    textMesh->SetColor(ColorRGBA32(255, 0, 255, 255));
    textMesh->SetCharacterSize(2.0f);
    EXPECT_EQ(textMesh->GetRebuildCount(), rebuilds + 2);
}

TEST_F(TextMeshTest, AnchorAndAlignmentPlaceTheTextAndYPointsUp)
{
    Font* font = MakeStaticFont();
    font->GetCore().m_PixelScale = 1.0f;
    TextMesh* textMesh = MakeTextMesh(font, "AB");
    float minX, maxX, minY, maxY;
    textMesh->SetAnchor(4);
    textMesh->SetAlignment(1);
    textMesh->ApplyToMesh();
    Bounds(*textMesh, minX, maxX, minY, maxY);
    EXPECT_FLOAT_EQ(minX, -maxX);
    EXPECT_FLOAT_EQ(minY, -maxY);
    EXPECT_FLOAT_EQ(maxX - minX, 20.0f);

    textMesh->SetAnchor(0);
    textMesh->SetAlignment(0);
    textMesh->ApplyToMesh();
    Bounds(*textMesh, minX, maxX, minY, maxY);
    EXPECT_FLOAT_EQ(minX, 0.0f);
    EXPECT_FLOAT_EQ(maxY, 0.0f); // the top edge at the origin, the text below
    textMesh->SetAlignment(1);
    textMesh->ApplyToMesh();
    Bounds(*textMesh, minX, maxX, minY, maxY);
    EXPECT_FLOAT_EQ(minX, 0.0f);

    textMesh->SetCharacterSize(2.0f);
    Bounds(*textMesh, minX, maxX, minY, maxY);
    EXPECT_FLOAT_EQ(maxX - minX, 40.0f);
    EXPECT_FLOAT_EQ(maxY - minY, 32.0f); // glyphs 16 high
}

TEST_F(TextMeshTest, DynamicFontRebuildRebuildsEveryTextMesh)
{
    Font* font = MakeDynamicFont("DejaVuSans.ttf");
    TextMesh* textMesh = MakeTextMesh(font, "Hi");
    ASSERT_GT(textMesh->GetMesh()->GetVertexCount(), 0u);
    const int32_t rebuilds = textMesh->GetRebuildCount();
    RebuildAllDynamicFontTextures();
    EXPECT_EQ(textMesh->GetRebuildCount(), rebuilds + 1);
    EXPECT_GT(font->GetCore().m_CharacterRects.size(), 0u); // re-rasterised by the rebuild
}
} // namespace

#include "Runtime/serialize/Tests/TransferTestSupport.h"

namespace
{
TEST_F(TextMeshTest, StoredFormRoundTripsInBothByteOrders)
{
    TextMesh* textMesh = Make<TextMesh>();
    textMesh->SetText("stored");
    textMesh->SetAnchor(-3);
    textMesh->SetAlignment(2);
    textMesh->SetFontSize(40);
    textMesh->SetColor(ColorRGBA32(1, 2, 3, 4));
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& transfer) { textMesh->Transfer(transfer); });
    TypeTree tree;
    TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
    textMesh->Transfer(builder);
    for (int swapped = 0; swapped < 2; ++swapped)
    {
        TextMesh* copy = Make<TextMesh>();
        bool ok = false;
        if (swapped == 0)
            ok = ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& transfer) { copy->Transfer(transfer); });
        else
            ok = ReadWith<SwappedBinaryRead>(SwapByTree(tree, bytes),
                [&](SwappedBinaryRead& transfer) { copy->Transfer(transfer); });
        ASSERT_TRUE(ok) << swapped;
        EXPECT_STREQ(copy->GetText().c_str(), "stored");
        EXPECT_EQ(copy->GetAnchor(), -3);
        EXPECT_EQ(copy->GetAlignment(), 2);
        const ColorRGBA32 colour = copy->GetColor();
        EXPECT_EQ(colour.r, 1);
        EXPECT_EQ(colour.a, 4) << "the colour word keeps its byte order";
    }
}
} // namespace
