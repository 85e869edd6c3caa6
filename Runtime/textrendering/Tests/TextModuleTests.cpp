// The module's registration and hooks, and the script text generator's
// native side: best fit, scaled sizes, placement and the no-font error.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/textrendering/NativeTextGenerator.h"
#include "Runtime/textrendering/Tests/TextTestSupport.h"
#include "Runtime/textrendering/TextMeshGenerator.h"
#include "Runtime/textrendering/TextRenderingModule.h"

using namespace TextRendering;

namespace
{
class TextModuleTest : public TextTest
{
};

TEST_F(TextModuleTest, LoadPublishesTheModuleAndItsHooksFlushAndRebuild)
{
    LoadTextRenderingModule();
    ASSERT_NE(ModuleRegistry::TextRendering(), nullptr);
    Font* font = MakeStaticFont();
    const std::vector<uint16_t> text = Utf16("AB");
    TextRendering::ITextRendering& module = *ModuleRegistry::TextRendering();
    TextMeshGenerator* generator = module.GetGenerator(text.data(), 2, font, 0, 0, false, false,
                                                       ColorRGBA32(255, 255, 255, 255), 0, 0.0f, 4.0f, 1.0f, 1.0f, 0);
    // The cursor after both characters stands at 10 + 10 = 20.
    EXPECT_EQ(module.GetCursorPosition(*generator, Rectf(), 2).x, 20.0f);
    // An offset of 12 is past the 10 units of 'A' and inside 'B', which covers 10 to 20, hence
    // index 1.
    EXPECT_EQ(module.GetCharacterIndexAtOffset(*font, text.data(), 2, 0, 0, 12.0f), 1);
    // The scene hook empties the generator cache, so the generator obtained above must not be used
    // from here on.
    GetEngineCallbacks().SceneIntegrated.Invoke();
    EXPECT_EQ(TextMeshGenerator::GetCacheSize(), 0u);

    Font* dynamic = MakeDynamicFont("DejaVuSans.ttf");
    const std::vector<uint16_t> hi = Utf16("Hi");
    ASSERT_TRUE(dynamic->RequestCharacters(hi.data(), 2, 0, 0, nullptr, 1.0f));
    // Two different characters give two atlas entries. This is checked first so that the empty
    // list after the device callback proves the hook ran.
    EXPECT_EQ(dynamic->GetCore().m_CharacterRects.size(), 2u);
    InvokeGfxDeviceResourcesRecreatedCallbacks(); // every font texture is rebuilt empty
    EXPECT_TRUE(dynamic->GetCore().m_CharacterRects.empty());

    // The module is published through a global, so it has to be withdrawn before another test
    // starts.
    UnloadTextRenderingModule();
    EXPECT_EQ(ModuleRegistry::TextRendering(), nullptr);
}

class NativeTextGeneratorTest : public TextTest
{
protected:
    // Horizontal mode 1 lifts the width limit, which leaves the height of 15 as the one limit that
    // the text can hit.
    TextGenerationSettings Settings()
    {
        TextGenerationSettings settings;
        settings.fontSize = 16;
        settings.extents = Vector2f(1000.0f, 15.0f);
        settings.horizontalMode = 1;
        return settings;
    }
};

TEST_F(NativeTextGeneratorTest, BestFitFindsTheLargestSizeThatFits)
{
    Font* font = MakeDynamicFont("DejaVuSans.ttf");
    NativeTextGenerator generator;
    TextGenerationSettings settings = Settings();
    settings.bestFit = true;
    settings.bestFitMinSize = 10;
    settings.bestFitMaxSize = 20;
    // Starts at a value that is not expected back, so the 0 below must have been written by
    // Populate.
    uint32_t error = 99;
    generator.Populate("AAAA", font, settings, &error);
    EXPECT_TRUE(generator.valid);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(generator.fontSizeUsed, 16); // 16 is 15 pixels tall, 17 is 16
    // More than one layout round shows that sizes were tried. The size alone proves little,
    // because 16 is also the requested font size.
    EXPECT_GT(generator.layoutRounds, 1);

    settings.verticalMode = 1; // both unlimited: no search
    generator.Populate("AAAA", font, settings, &error);
    EXPECT_EQ(generator.layoutRounds, 1);
    EXPECT_EQ(generator.fontSizeUsed, 16);
}

TEST_F(NativeTextGeneratorTest, SizeZeroTakesTheFontSizeTimesTheScaleFactor)
{
    Font* font = MakeDynamicFont("DejaVuSans.ttf");
    font->m_FontSize = 14;
    NativeTextGenerator generator;
    TextGenerationSettings settings = Settings();
    settings.fontSize = 0;
    // The font's own size of 14 times 2 gives the 28 expected below.
    settings.scaleFactor = 2.0f;
    // Text of size 28 would not fit the height of 15 from Settings(), so the vertical limit is
    // lifted as well.
    settings.verticalMode = 1;
    generator.Populate("A", font, settings, nullptr);
    EXPECT_EQ(generator.fontSizeUsed, 28);
    EXPECT_EQ(generator.characters.size(), 2u); // and the end cursor
    // Four vertices for each entry in characters: the 'A' and the end cursor make 8.
    EXPECT_EQ(generator.vertexCount, 8);
    EXPECT_EQ(generator.vertices.size(), 8u);
}

TEST_F(NativeTextGeneratorTest, PivotAndAnchorCentreTheText)
{
    Font* font = MakeStaticFont();
    NativeTextGenerator generator;
    TextGenerationSettings settings = Settings();
    settings.extents = Vector2f(100.0f, 100.0f);
    settings.horizontalMode = settings.verticalMode = 0;
    settings.anchor = 4;
    // A pivot of one half puts the origin in the middle of the 100 by 100 box. The centred 20 wide
    // text then runs from about -10 to 10, and its two ends add up to 0.
    settings.pivot = Vector2f(0.5f, 0.5f);
    generator.Populate("AB", font, settings, nullptr);
    ASSERT_TRUE(generator.valid);
    float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f;
    // The first eight vertices are the quads of 'A' and 'B'. The end cursor's vertices come after
    // them and are left out of the bounds.
    for (int32_t v = 0; v < 8; ++v)
    {
        minX = std::min(minX, generator.vertices[size_t(v)].position.x);
        maxX = std::max(maxX, generator.vertices[size_t(v)].position.x);
        minY = std::min(minY, generator.vertices[size_t(v)].position.y);
        maxY = std::max(maxY, generator.vertices[size_t(v)].position.y);
    }
    EXPECT_NEAR(minX + maxX, 0.0f, 1.0f);
    EXPECT_NEAR(minY + maxY, 0.0f, 4.0f); // the line box, not the glyphs, is centred
    EXPECT_EQ(generator.lines.size(), 1u);
}

TEST_F(NativeTextGeneratorTest, NoFontReportsErrorFourAndStoresNothing)
{
    NativeTextGenerator generator;
    uint32_t error = 0;
    generator.Populate("A", nullptr, Settings(), &error);
    EXPECT_EQ(error, 4u);
    EXPECT_FALSE(generator.valid);
    Font* font = MakeStaticFont();
    TextGenerationSettings settings = Settings();
    settings.fontSize = 30;
    settings.fontStyle = 1;
    // The generator that just failed is used again, and an error does not always mean no result:
    // here error 3 is reported while the text is still laid out and valid.
    generator.Populate("A", font, settings, &error);
    EXPECT_EQ(error, 3u); // size and style asked of a static font
    EXPECT_TRUE(generator.valid);
}
} // namespace
