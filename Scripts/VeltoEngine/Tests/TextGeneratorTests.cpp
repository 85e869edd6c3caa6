// The script text generator's own logic over recording natives: when layout
// really runs (the cache on string and settings), what a bitmap font gets
// and what it is warned about, the error flags and their logs, the cached
// result lists; and the font's rebuilt-texture notice.
#include <string>
#include <vector>

#include "Platform/ambrel/Script.h"
#include "Runtime/math/Color.h"
#include "Runtime/math/Rect.h"
#include "Scripts/VeltoEngine/Tests/ValueTypeTestSupport.h"
#include "Scripts/VeltoEngine/TextGenerator.h"
#include "Scripts/VeltoEngine/TextMesh.h"

namespace
{
using velto_values_test::CatchRaised;
using velto_values_test::RegisterTestNative;
using VeltoEngine::Font;
using VeltoEngine::TextGenerationSettings;
using VeltoEngine::TextGenerator;

// What the natives below were asked.
struct TextGeneratorNativeCalls
{
    int32_t layouts = 0;
    int32_t vertexFetches = 0;
    int32_t disposes = 0;
    int32_t lastRequestedSize = -1;
    int32_t lastRequestedStyle = -1;
    int32_t lastBestFit = -1;
    int32_t lastHorizontalMode = -1;
    uint32_t nextErrors = 0;
    bool raiseNext = false;
    // Each log: type, message, whether the context was the given object.
    std::vector<std::string> logs;
    System::Object* expectedContext = nullptr;
};
TextGeneratorNativeCalls& Calls()
{
    static TextGeneratorNativeCalls s_Calls;
    return s_Calls;
}

// The record a test font's native pointer designates.
struct FakeFontRecord
{
    bool dynamic;
    const char* name;
};

int32_t s_FakeRecord = 0;

void NativeInit(TextGenerator* self)
{
    self->m_Ptr = &s_FakeRecord;
}

void NativeDispose(TextGenerator* self)
{
    if (self->m_Ptr != nullptr)
        ++Calls().disposes;
    self->m_Ptr = nullptr;
}

int32_t NativePopulate(TextGenerator*, System::String*, VeltoEngine::Object*, ColorRGBAf*, int32_t requestedSize, float,
                       float, int32_t requestedStyle, int32_t, int32_t bestFit, int32_t, int32_t, int32_t,
                       int32_t horizontalMode, int32_t, int32_t, float, float, float, float, int32_t, int32_t,
                       uint32_t* errors)
{
    TextGeneratorNativeCalls& calls = Calls();
    ++calls.layouts;
    if (calls.raiseNext)
    {
        calls.raiseNext = false;
        ambrel::RaiseInvalidOperation("the layout failed");
    }
    calls.lastRequestedSize = requestedSize;
    calls.lastRequestedStyle = requestedStyle;
    calls.lastBestFit = bestFit;
    calls.lastHorizontalMode = horizontalMode;
    *errors = calls.nextErrors;
    return calls.nextErrors == 0 ? 1 : 0;
}

// The width tells which overflow mode the last layout had.
void NativeRectExtents(TextGenerator*, Rectf* extents)
{
    *extents = Rectf(0.0f, 0.0f, Calls().lastHorizontalMode == 1 ? 300.0f : 100.0f, 40.0f);
}

int32_t NativeCharacterCount(TextGenerator*)
{
    return Calls().layouts == 0 ? 0 : 6;
}

void NativeGetVertices(TextGenerator*, System::Object*)
{
    ++Calls().vertexFetches;
}

int32_t NativeFontDynamic(VeltoEngine::Object* self)
{
    return static_cast<FakeFontRecord*>(self->NativePointer())->dynamic ? 1 : 0;
}

System::String* NativeObjectName(VeltoEngine::Object* self)
{
    return System::String::New(static_cast<FakeFontRecord*>(self->NativePointer())->name);
}

System::String* NativeObjectToString(VeltoEngine::Object* self)
{
    return System::String::New(
        (std::string(static_cast<FakeFontRecord*>(self->NativePointer())->name) + " (Font)").c_str());
}

void NativeLog(int32_t type, System::String* message, VeltoEngine::Object* context)
{
    TextGeneratorNativeCalls& calls = Calls();
    calls.logs.push_back(std::to_string(type) + " " + message->ToUtf8() +
                         (context != nullptr && context == calls.expectedContext ? " [context]" : ""));
}

void RegisterTextGeneratorFakes()
{
    static const bool s_Registered = []
    {
        RegisterTestNative("VeltoEngine.TextGenerator::Init", reinterpret_cast<const void*>(&NativeInit));
        RegisterTestNative("VeltoEngine.TextGenerator::Dispose_cpp", reinterpret_cast<const void*>(&NativeDispose));
        RegisterTestNative("VeltoEngine.TextGenerator::INTERNAL_CALL_Populate_Internal_cpp",
                           reinterpret_cast<const void*>(&NativePopulate));
        RegisterTestNative("VeltoEngine.TextGenerator::INTERNAL_get_rectExtents",
                           reinterpret_cast<const void*>(&NativeRectExtents));
        RegisterTestNative("VeltoEngine.TextGenerator::get_characterCount",
                           reinterpret_cast<const void*>(&NativeCharacterCount));
        RegisterTestNative("VeltoEngine.TextGenerator::GetVerticesInternal",
                           reinterpret_cast<const void*>(&NativeGetVertices));
        RegisterTestNative("VeltoEngine.Font::get_dynamic", reinterpret_cast<const void*>(&NativeFontDynamic));
        RegisterTestNative("VeltoEngine.Object::get_name", reinterpret_cast<const void*>(&NativeObjectName));
        RegisterTestNative("VeltoEngine.Object::ToString", reinterpret_cast<const void*>(&NativeObjectToString));
        RegisterTestNative("VeltoEngine.DebugLogHandler::Internal_Log", reinterpret_cast<const void*>(&NativeLog));
        return true;
    }();
    (void)s_Registered;
}

FakeFontRecord s_BitmapFont{false, "Pixel"};
FakeFontRecord s_DynamicFont{true, "Sans"};

class TextGeneratorTest : public velto_values_test::ValueTypeTest
{
protected:
    void SetUp() override
    {
        ValueTypeTest::SetUp();
        RegisterTextGeneratorFakes();
        Calls() = TextGeneratorNativeCalls{};
        Statics<Font>() = Font::StaticFields{};
    }
    void TearDown() override { Statics<Font>() = Font::StaticFields{}; }

    static Ref<Font> FakeFont(FakeFontRecord& record)
    {
        Ref<Font> font = New<Font>();
        font->m_CachedPtr = &record;
        return font;
    }
    static TextGenerationSettings Settings(Ref<Font> font)
    {
        TextGenerationSettings settings{};
        settings.font = font;
        settings.vertexColor = VeltoEngine::Color(1.0f, 1.0f, 1.0f, 1.0f);
        settings.scaleFactor = 1.0f;
        settings.lineSpacing = 1.0f;
        settings.layoutExtents = VeltoEngine::Vector2(200.0f, 50.0f);
        return settings;
    }
    static Ref<System::String> Text(const char* text) { return Ref<System::String>(System::String::New(text)); }
};

TEST_F(TextGeneratorTest, ANewGeneratorHasNoCharactersAndNoVisibleOnes)
{
    Ref<TextGenerator> generator = New<TextGenerator>();
    EXPECT_EQ(generator->get_characterCount(), 0);
    EXPECT_EQ(generator->VisibleCharacterCount(), -1);
    EXPECT_EQ(generator->m_VertexList->get_Capacity(), (TextGenerator::kDefaultCapacity + 1) * 4);
    EXPECT_EQ(generator->m_CharacterList->get_Capacity(), TextGenerator::kDefaultCapacity + 1);
    // Dispose frees the native generator once; the finaliser then does nothing.
    generator->Dispose();
    generator->Finalize();
    EXPECT_EQ(Calls().disposes, 1);
}

// The cache key is the string and the settings without includeOutOfBounds:
// asking again with only that changed, or with equal floats that are not
// bit-identical, lays out nothing; a measure changes the overflow modes, so
// the caller's own settings lay out again afterwards.
TEST_F(TextGeneratorTest, LayoutRunsOnlyWhenTheStringOrTheComparedSettingsChange)
{
    Ref<TextGenerator> generator = New<TextGenerator>();
    TextGenerationSettings settings = Settings(FakeFont(s_DynamicFont));
    EXPECT_TRUE(generator->Populate(Text("Hello"), settings));
    settings.includeOutOfBounds = true;
    EXPECT_TRUE(generator->Populate(Text("Hello"), settings));
    settings.scaleFactor = 1.0000001f;
    EXPECT_TRUE(generator->Populate(Text("Hello"), settings));
    EXPECT_EQ(Calls().layouts, 1);

    EXPECT_TRUE(generator->Populate(Text("Hellp"), settings));
    EXPECT_EQ(Calls().layouts, 2);
    // Another font object with the same record is another font.
    settings.font = FakeFont(s_DynamicFont);
    EXPECT_TRUE(generator->Populate(Text("Hellp"), settings));
    EXPECT_EQ(Calls().layouts, 3);

    EXPECT_FLOAT_EQ(generator->GetPreferredWidth(Text("Hellp"), settings), 300.0f);
    EXPECT_EQ(Calls().layouts, 4);
    EXPECT_TRUE(generator->Populate(Text("Hellp"), settings));
    EXPECT_EQ(Calls().layouts, 5);
    EXPECT_EQ(Calls().lastHorizontalMode, 0);

    generator->Invalidate();
    EXPECT_TRUE(generator->Populate(Text("Hellp"), settings));
    EXPECT_EQ(Calls().layouts, 6);
}

// A bitmap font gets neither the size, the style nor best fit, with one
// warning for each kind dropped; the cache keeps the caller's values, so the
// same request later lays out nothing and warns nothing.
TEST_F(TextGeneratorTest, ABitmapFontIsLaidOutAtItsOwnSizeWithOneWarningPerKindAndThenFromTheCache)
{
    Ref<TextGenerator> generator = New<TextGenerator>();
    Ref<Font> font = FakeFont(s_BitmapFont);
    Calls().expectedContext = font.Get();
    TextGenerationSettings settings = Settings(font);
    settings.requestedSize = 24;
    settings.requestedStyle = 1;
    settings.resizeForBestFit = true;
    EXPECT_TRUE(generator->Populate(Text("Score"), settings));
    EXPECT_EQ(Calls().lastRequestedSize, 0);
    EXPECT_EQ(Calls().lastRequestedStyle, 0);
    EXPECT_EQ(Calls().lastBestFit, 0);
    EXPECT_EQ(Calls().logs,
              (std::vector<std::string>{"2 Font size and style overrides are only supported for dynamic fonts. Font "
                                        "'Pixel' is not dynamic. [context]",
                                        "2 Best fit is only supported for dynamic fonts. Font 'Pixel' is not "
                                        "dynamic. [context]"}));
    EXPECT_EQ(generator->m_LastSettings.requestedSize, 24);

    Calls().logs.clear();
    EXPECT_TRUE(generator->Populate(Text("Score"), settings));
    EXPECT_EQ(Calls().layouts, 1);
    EXPECT_TRUE(Calls().logs.empty());

    // A dynamic font keeps all three.
    settings.font = FakeFont(s_DynamicFont);
    EXPECT_TRUE(generator->Populate(Text("Score"), settings));
    EXPECT_EQ(Calls().lastRequestedSize, 24);
    EXPECT_EQ(Calls().lastRequestedStyle, 1);
    EXPECT_EQ(Calls().lastBestFit, 1);
    EXPECT_TRUE(Calls().logs.empty());
}

// Without a live font nothing is laid out and the flags say so; only the
// size and style flags are logged, as errors with the caller's context.
TEST_F(TextGeneratorTest, TheErrorFlagsOfALayoutAndWhatPopulateWithErrorLogs)
{
    Ref<TextGenerator> generator = New<TextGenerator>();
    Ref<Font> context = FakeFont(s_BitmapFont);
    Calls().expectedContext = context.Get();
    Ref<Font> dead = FakeFont(s_DynamicFont);
    dead->m_CachedPtr = nullptr;
    for (Ref<Font> font : {Ref<Font>(), dead})
    {
        EXPECT_FALSE(generator->PopulateWithError(Text("x"), Settings(font), Ref<VeltoEngine::Object>(context)));
        EXPECT_EQ(generator->m_LastErrors, TextGenerator::kErrorNoFont);
    }
    EXPECT_EQ(Calls().layouts, 0);
    EXPECT_TRUE(Calls().logs.empty());

    Calls().nextErrors =
        TextGenerator::kErrorCustomSizeOnNonDynamicFont | TextGenerator::kErrorCustomStyleOnNonDynamicFont;
    EXPECT_FALSE(
        generator->PopulateWithError(Text("x"), Settings(FakeFont(s_DynamicFont)), Ref<VeltoEngine::Object>(context)));
    EXPECT_EQ(Calls().logs,
              (std::vector<std::string>{"0 Font size and style overrides are only supported for dynamic fonts. Font "
                                        "'Sans (Font)' is not dynamic. [context]",
                                        "0 Font style overrides are only supported for dynamic fonts. Font 'Sans "
                                        "(Font)' is not dynamic. [context]"}));
    Calls().nextErrors = 0;
    EXPECT_TRUE(generator->PopulateWithError(Text("y"), Settings(FakeFont(s_DynamicFont)), nullptr));
}

// A layout that raised is not taken for a result: the same request lays out
// again instead of answering the flags of the layout before it.
TEST_F(TextGeneratorTest, ALayoutThatRaisedIsNotCached)
{
    Ref<TextGenerator> generator = New<TextGenerator>();
    const TextGenerationSettings settings = Settings(FakeFont(s_DynamicFont));
    Calls().raiseNext = true;
    EXPECT_EQ(CatchRaised([&] { generator->Populate(Text("x"), settings); }).className, "InvalidOperationException");
    EXPECT_TRUE(generator->Populate(Text("x"), settings));
    EXPECT_EQ(Calls().layouts, 2);
}

// The result lists come from the native side once per layout.
TEST_F(TextGeneratorTest, TheVertexListIsFetchedOncePerLayout)
{
    Ref<TextGenerator> generator = New<TextGenerator>();
    const TextGenerationSettings settings = Settings(FakeFont(s_DynamicFont));
    generator->Populate(Text("a"), settings);
    Ref<TextGenerator::UIVertexList> first = generator->VertexList();
    EXPECT_EQ(generator->VertexList().Get(), first.Get());
    EXPECT_EQ(Calls().vertexFetches, 1);
    generator->Populate(Text("a"), settings); // from the cache
    generator->VertexList();
    EXPECT_EQ(Calls().vertexFetches, 1);
    generator->Populate(Text("b"), settings);
    generator->VertexList();
    EXPECT_EQ(Calls().vertexFetches, 2);
}

// The event's subscribers hear the rebuilt font before the font's own
// callback; a null font raises after the subscribers ran.
TEST_F(TextGeneratorTest, TextureRebuiltReachesTheSubscribersBeforeTheFontsOwnCallback)
{
    std::vector<std::string>& order = Calls().logs;
    Ref<Font> font = FakeFont(s_DynamicFont);
    for (const char* name : {"first", "second"})
        Font::add_textureRebuilt(VeltoEngine::FontTextureRebuiltHandler::FromLambda(
            [&order, name](Ref<Font> rebuilt) { order.push_back(std::string(name) + (rebuilt ? " font" : " null")); }));
    font->m_RebuildCallback = Font::RebuildCallback::FromLambda([&order] { order.push_back("own"); });
    Font::InvokeTextureRebuilt_Internal(font);
    EXPECT_EQ(order, (std::vector<std::string>{"first font", "second font", "own"}));

    order.clear();
    EXPECT_EQ(CatchRaised([] { Font::InvokeTextureRebuilt_Internal(nullptr); }).className, "NullReferenceException");
    EXPECT_EQ(order, (std::vector<std::string>{"first null", "second null"}));
}
} // namespace
