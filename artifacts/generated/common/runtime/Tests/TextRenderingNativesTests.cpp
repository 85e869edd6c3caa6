// Text-mesh and font natives through the script classes, and the
// text-generator natives called directly (the generator is a plain object
// with its record in its first field), down to their self checks and list
// refills. The rebuilt-texture notice reaches the script side's
// VeltoEngine.Font.
#include <string>
#include <vector>

#include "Platform/corlib/List.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/math/Rect.h"
#include "Runtime/textrendering/Font.h"
#include "Runtime/textrendering/TextMesh.h"
#include "Runtime/textrendering/TextRenderingModule.h"
#include "Scripts/VeltoEngine/TextGenerator.h"
#include "Scripts/VeltoEngine/TextMesh.h"
#include "Scripts/VeltoEngine/UIVertex.h"
#include "artifacts/generated/common/runtime/NativeHandleWrapper.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
// Passes the module's own registration function instead of listing its classes here.
const TestClassRegistration s_TextNativesRegisterText(&RegisterTextRenderingClasses);

using TextSelf = VeltoEngine::Object*;
using GeneratorSelf = System::Object*;

// Declared beside the script class because only a direct call can pass a null object, which the
// test expects to raise.
InternalCall<int32_t(TextSelf)> s_TextMeshGetAnchor("VeltoEngine.TextMesh::get_anchor()");
InternalCall<void(GeneratorSelf)> s_GeneratorInit("VeltoEngine.TextGenerator::Init()");
InternalCall<void(GeneratorSelf)> s_GeneratorDispose("VeltoEngine.TextGenerator::Dispose_cpp()");
// The arguments follow the signature string one by one: enums and booleans as int32_t, the colour
// by pointer, and the error flags written through the last pointer.
InternalCall<int32_t(GeneratorSelf, System::String*, TextSelf, ColorRGBAf*, int32_t, float, float, int32_t, int32_t,
                     int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, float, float, float, float, int32_t,
                     int32_t, uint32_t*)>
    s_GeneratorPopulate("VeltoEngine.TextGenerator::INTERNAL_CALL_Populate_Internal_cpp(VeltoEngine.TextGenerator,"
                        "System.String,VeltoEngine.Font,VeltoEngine.Color&,System.Int32,System.Single,System.Single,"
                        "VeltoEngine.FontStyle,System.Boolean,System.Boolean,System.Int32,System.Int32,System.Int32,"
                        "System.Int32,System.Boolean,VeltoEngine.TextAnchor,System.Single,System.Single,"
                        "System.Single,System.Single,System.Boolean,System.Boolean,System.UInt32&)");
InternalCall<void(GeneratorSelf, Rectf*)>
    s_GeneratorExtents("VeltoEngine.TextGenerator::INTERNAL_get_rectExtents(VeltoEngine.Rect&)");
InternalCall<int32_t(GeneratorSelf)> s_GeneratorCharacterCount("VeltoEngine.TextGenerator::get_characterCount()");
InternalCall<int32_t(GeneratorSelf)> s_GeneratorLineCount("VeltoEngine.TextGenerator::get_lineCount()");
// The list is declared as a plain object, so its element type is not checked by the compiler and
// the native has to refuse a wrong one.
InternalCall<void(GeneratorSelf, System::Object*)>
    s_GeneratorGetLines("VeltoEngine.TextGenerator::GetLinesInternal(System.Object)");
InternalCall<void(GeneratorSelf, System::Object*)>
    s_GeneratorGetVertices("VeltoEngine.TextGenerator::GetVerticesInternal(System.Object)");
InternalCall<void(GeneratorSelf, System::Object*)>
    s_GeneratorGetCharacters("VeltoEngine.TextGenerator::GetCharactersInternal(System.Object)");

class TextRenderingNativesTest : public testing::Test
{
protected:
    void SetUp() override { EnsureIcallWorld(); }
    void TearDown() override
    {
        // Reverse order of creation, so an object made later goes before those it may refer to.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyObject(*it);
    }
    // The engine object bound to a new script wrapper of class W.
    template <typename W = VeltoEngine::Object, typename T>
    Ref<W> Wrap(T*& object)
    {
        // The engine object is handed out through the reference parameter, while the return value
        // is its wrapper; a test usually needs both.
        object = static_cast<T*>(Object::Produce(T::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        object->Reset();
        // The fixture owns the engine object from here on, so a test must not destroy it itself.
        m_Objects.push_back(object);
        Ref<W> wrapper = New<W>();
        BindScriptWrapper(wrapper.Get(), object);
        return wrapper;
    }
    // Static, size 16, 'A' 10 wide.
    Ref<VeltoEngine::Font> WrapStaticFont(TextRendering::Font*& font)
    {
        Ref<VeltoEngine::Font> wrapper = Wrap<VeltoEngine::Font>(font);
        font->m_FontSize = 16;
        font->m_LineSpacing = 20.0f;
        font->GetCore().m_Ascent = 12.0f;
        TextRendering::CharacterInfo info;
        info.index = 'A';
        // The height is negative: the glyph runs from y = 12, the font's ascent, down to -4.
        info.vert = Rectf(0.0f, 12.0f, 10.0f, -16.0f);
        // The advance sets the text widths in the tests: "AA" comes to 2 × 10 = 20.
        info.advance = 10.0f;
        font->GetCore().m_CharacterRects.push_back(info);
        // Has to follow the new entry, as the cache is built from the character rectangles.
        font->RebuildCharacterCache();
        return wrapper;
    }
    std::vector<Object*> m_Objects;
};

TEST_F(TextRenderingNativesTest, TextMeshSettersConvertAndRebuildOnlyOnAChange)
{
    TextRenderingPrivate::TextMesh* textMesh = nullptr;
    Ref<VeltoEngine::TextMesh> script = Wrap<VeltoEngine::TextMesh>(textMesh);
    TextRendering::Font* font = nullptr;
    Ref<VeltoEngine::Font> fontWrapper = WrapStaticFont(font);
    script->set_font(fontWrapper);
    EXPECT_EQ(textMesh->GetFontInstanceID(), font->GetInstanceID());
    // The getter answers the very wrapper that was set, not a second one for the same font.
    EXPECT_EQ(script->get_font().GetObject(), fontWrapper.GetObject());
    script->set_text(NewScriptString("AA"));
    // Taken after the first text was set, so the equal text that follows must leave it unchanged.
    const int32_t rebuilds = textMesh->GetRebuildCount();
    script->set_text(NewScriptString("AA"));
    EXPECT_EQ(textMesh->GetRebuildCount(), rebuilds);
    EXPECT_EQ(ScriptStringToEngineString(script->get_text().Get()), core::string("AA"));

    // Kept as bytes: each channel clamped, times 255, plus one half, cut.
    script->set_color(VeltoEngine::Color(2.0f, -1.0f, 0.5f, 1.0f));
    const ColorRGBA32 stored = textMesh->GetColor();
    EXPECT_EQ(stored.r, 255);
    EXPECT_EQ(stored.g, 0);
    EXPECT_EQ(stored.b, 128);
    EXPECT_EQ(stored.a, 255);
    const VeltoEngine::Color back = script->get_color();
    // The byte is what comes back: 128 / 255 is about 0.502, not the 0.5 that was set.
    EXPECT_FLOAT_EQ(back.b, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(back.a, 1.0f);
    script->set_characterSize(3.0f);
    EXPECT_EQ(script->get_characterSize(), 3.0f);
    // Set on the engine side to a value outside the anchors, to show that the script getter passes
    // it on unclamped.
    textMesh->SetAnchor(-2);
    EXPECT_EQ(script->get_anchor(), -2);
    EXPECT_EQ(RaisedMessage<System::NullReferenceException>([&] { s_TextMeshGetAnchor(nullptr); }), "");
}

TEST_F(TextRenderingNativesTest, FontAnswersItsKindSizeAndCharacters)
{
    TextRendering::Font* font = nullptr;
    Ref<VeltoEngine::Font> wrapper = WrapStaticFont(font);
    EXPECT_FALSE(wrapper->get_dynamic());
    EXPECT_EQ(wrapper->get_fontSize(), 16);
    EXPECT_TRUE(wrapper->HasCharacter(u'A'));
    // A static font knows only the characters in its table, and WrapStaticFont entered just 'A'.
    EXPECT_FALSE(wrapper->HasCharacter(u'B'));
    // This field also tells the kind of the font: one special value makes it dynamic, and the
    // table then no longer decides which characters it has.
    font->GetCore().m_ConvertCase = TextRendering::kDynamicFontConvertCase;
    EXPECT_TRUE(wrapper->get_dynamic());
    EXPECT_TRUE(wrapper->HasCharacter(u'B'));
}

TEST_F(TextRenderingNativesTest, GeneratorPopulatesCountsAndRefusesMisuse)
{
    Ref<VeltoEngine::Object> generator = New<VeltoEngine::Object>();
    s_GeneratorInit(generator.Get());
    // Init alone is enough for the count to be asked; before it there is no record to read.
    EXPECT_EQ(s_GeneratorCharacterCount(generator.Get()), 0);
    TextRendering::Font* font = nullptr;
    Ref<VeltoEngine::Font> fontWrapper = WrapStaticFont(font);
    ColorRGBAf white{1.0f, 1.0f, 1.0f, 1.0f};
    // Starts at 99, so the 0 expected below must have been written by the call.
    uint32_t error = 99;
    EXPECT_EQ(s_GeneratorPopulate(generator.Get(), NewScriptString("AAA"), fontWrapper.Get(), &white, 0, 1.0f, 1.0f, 0,
                                  1, 0, 10, 20, 0, 0, 0, 0, 200.0f, 100.0f, 0.5f, 0.5f, 0, 0, &error),
              1);
    EXPECT_EQ(error, 0u);
    // Three letters and the end cursor make 4.
    EXPECT_EQ(s_GeneratorCharacterCount(generator.Get()), 4);
    EXPECT_EQ(s_GeneratorLineCount(generator.Get()), 1);
    Rectf extents;
    s_GeneratorExtents(generator.Get(), &extents);
    // The width is that of the extents passed in, 200, and not the 30 that three letters take.
    EXPECT_NEAR(extents.width, 200.0f, 0.01f);
    EXPECT_EQ(RaisedMessage<System::NullReferenceException>(
                  [&]
                  {
                      s_GeneratorPopulate(generator.Get(), NewScriptString("A"), nullptr, &white, 0, 1.0f, 1.0f, 0, 1,
                                          0, 10, 20, 0, 0, 0, 0, 200.0f, 100.0f, 0.5f, 0.5f, 0, 0, &error);
                  }),
              "");

    // The lists are refilled in place: a long enough array is kept, with the
    // elements behind the count untouched; a short one is replaced.
    using Generic = System::Collections::Generic::List<VeltoEngine::UIVertex>;
    Ref<Generic> vertices = New<Generic>();
    // Longer than the text needs, so the refill has no reason to replace it; the mark in its last
    // element shows whether the rest is touched.
    Ref<Array<VeltoEngine::UIVertex>> kept = Array<VeltoEngine::UIVertex>::New(40);
    (*kept)[39].uv3.x = 7.0f;
    vertices->_items = kept;
    const int32_t version = vertices->_version;
    s_GeneratorGetVertices(generator.Get(), vertices.Get());
    EXPECT_EQ(vertices->_items.Get(), kept.Get());
    // A refill counts as one change of the list, as enumerators compare this number to notice that
    // the list was altered.
    EXPECT_EQ(vertices->_version, version + 1);
    ASSERT_GT(vertices->_size, 0);
    EXPECT_LT(vertices->_size, 40);
    EXPECT_EQ((*kept)[39].uv3.x, 7.0f);
    // The white passed to Populate arrives in the vertices as bytes, 1.0 becoming 255.
    EXPECT_EQ((*kept)[0].color.a, 255);
    using Lines = System::Collections::Generic::List<VeltoEngine::UILineInfo>;
    Ref<Lines> lines = New<Lines>();
    s_GeneratorGetLines(generator.Get(), lines.Get());
    EXPECT_EQ(lines->_size, 1);
    // The new list had no room, so it got an array of exactly the length needed, one line.
    ASSERT_EQ(lines->_items->Count(), 1);
    EXPECT_EQ((*lines->_items)[0].startCharIdx, 0);
    using Characters = System::Collections::Generic::List<VeltoEngine::UICharInfo>;
    Ref<Characters> characters = New<Characters>();
    s_GeneratorGetCharacters(generator.Get(), characters.Get());
    EXPECT_EQ(characters->_size, 4);
    // The second character is an 'A' as well and as wide as its advance.
    EXPECT_EQ((*characters->_items)[1].charWidth, 10.0f);
    // A list of another element type is refused, not written into.
    EXPECT_EQ(RaisedMessage<System::ArgumentException>([&] { s_GeneratorGetLines(generator.Get(), vertices.Get()); }),
              "list");
    // The refused call left the vertex list with its array.
    EXPECT_EQ(vertices->_items.Get(), kept.Get());

    // The null list is refused before the wrapper is looked at.
    EXPECT_EQ(RaisedMessage<System::ArgumentException>([&] { s_GeneratorGetLines(nullptr, nullptr); }),
              "The results list cannot be null");
    s_GeneratorDispose(generator.Get());
    s_GeneratorDispose(generator.Get()); // a second dispose frees nothing twice
    s_GeneratorDispose(nullptr);
    // Init has to come before any use and Dispose ends it: a disposed generator raises here,
    // although disposing it again is allowed.
    EXPECT_EQ(RaisedMessage<System::NullReferenceException>([&] { s_GeneratorCharacterCount(generator.Get()); }),
              "GetRef");
}
// The script generator over these natives: the static font lays "AA" out as two characters and
// the end cursor; without a font nothing is laid out and the flags say so.
TEST_F(TextRenderingNativesTest, AGeneratorLaysOutThroughTheEnginesGenerator)
{
    Ref<VeltoEngine::TextGenerator> generator = New<VeltoEngine::TextGenerator>();
    EXPECT_EQ(generator->get_characterCount(), 0);
    // With nothing laid out the answer is -1 and not 0, so a caller has to allow for it before
    // using it as a length.
    EXPECT_EQ(generator->VisibleCharacterCount(), -1);

    // The braces zero every field, so the font is null until it is set further down.
    VeltoEngine::TextGenerationSettings settings{};
    settings.vertexColor = VeltoEngine::Color(1.0f, 1.0f, 1.0f, 1.0f);
    settings.scaleFactor = 1.0f;
    settings.lineSpacing = 1.0f;
    settings.layoutExtents = VeltoEngine::Vector2(100.0f, 40.0f);
    ScopedLogCapture log;
    EXPECT_FALSE(generator->PopulateWithError(System::String::New("AA"), settings, nullptr));
    // The reason is left in the flags and the call returns false; the empty log below shows that
    // this case is not reported there.
    EXPECT_EQ(generator->m_LastErrors, VeltoEngine::TextGenerator::kErrorNoFont);
    EXPECT_TRUE(log.Entries().empty());

    TextRendering::Font* font = nullptr;
    // The same settings with a font now, so the next result differs for that reason alone.
    settings.font = WrapStaticFont(font);

    EXPECT_TRUE(generator->Populate(System::String::New("AA"), settings));
    EXPECT_EQ(generator->get_characterCount(), 3);
    EXPECT_EQ(generator->get_lineCount(), 1);
    EXPECT_EQ(generator->CharacterList()->Count(), 3);
    EXPECT_EQ(generator->LineList()->Count(), 1);
    // The width the text asks for, 2 × 10, not the 100 of the layout extents.
    EXPECT_FLOAT_EQ(generator->GetPreferredWidth(System::String::New("AA"), settings), 20.0f);
    Ref<VeltoEngine::TextGenerator::UIVertexList> copy = New<VeltoEngine::TextGenerator::UIVertexList>();
    generator->GetVertices(copy);
    // Compared with the generator's own list, since the test does not fix the number of vertices.
    EXPECT_EQ(copy->Count(), generator->VertexList()->Count());
    EXPECT_EQ(RaisedMessage<System::ArgumentException>([&] { generator->GetLines(nullptr); }),
              "The results list cannot be null");
    generator->Dispose();
    generator->Dispose();
    // The pointer is cleared by the first call, which is what makes the second harmless.
    EXPECT_EQ(generator->m_Ptr, nullptr);
}
} // namespace

namespace
{
// A rebuilt font texture reaches the script side's static entry with the
// font's own script object; a font that has none calls nothing.
TEST_F(TextRenderingNativesTest, TextureRebuiltReachesTheScriptSideWithTheFontsWrapper)
{
    // Raw pointers compare only; the wrappers stay alive through the test's
    // own references.
    static std::vector<System::Object*> s_Raised;
    // The lambda captures nothing, so the vector it writes to has to be static.
    Ref<VeltoEngine::FontTextureRebuiltHandler> record = VeltoEngine::FontTextureRebuiltHandler::FromLambda(
        [](Ref<VeltoEngine::Font> raised) { s_Raised.push_back(raised.GetObject()); });
    // The event belongs to the class and not to a font, so the handler outlasts this test unless
    // it is removed at the end.
    VeltoEngine::Font::add_textureRebuilt(record);
    TextRendering::Font* font = nullptr;
    Ref<VeltoEngine::Font> wrapper = Wrap<VeltoEngine::Font>(font);
    // Made without Wrap, which would bind a wrapper; this font must have none.
    auto* bare = static_cast<TextRendering::Font*>(
        Object::Produce(TextRendering::Font::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Objects.push_back(bare);
    // The vector is static, so a repeated run of the test would otherwise start with old entries.
    s_Raised.clear();
    // The font without a wrapper goes first, so its silence can be seen while the vector is still
    // empty.
    bare->InvokeTextureRebuiltCallback();
    EXPECT_TRUE(s_Raised.empty());
    font->InvokeTextureRebuiltCallback();
    ASSERT_EQ(s_Raised.size(), 1u);
    EXPECT_EQ(s_Raised[0], static_cast<System::Object*>(wrapper.Get()));
    // Drops the raw pointer before the wrapper it names can go away.
    s_Raised.clear();
    // Needs the same handler object that was added, which is why it is kept in a variable.
    VeltoEngine::Font::remove_textureRebuilt(record);
}
} // namespace
