// The script classes of text generation, blits and gizmos over the engine's
// natives: each binds its natives by their exact names.
#include <vector>

#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/textrendering/Font.h"
#include "Runtime/textrendering/TextRenderingModule.h"
#include "Scripts/VeltoEngine/Graphics.h"
#include "Scripts/VeltoEngine/TextGenerator.h"
#include "Scripts/VeltoEngine/TextMesh.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
// Built during static initialisation, so the registration function is handed over before any
// test's SetUp calls EnsureIcallWorld.
const TestClassRegistration s_MediaScriptRegisterText(&RegisterTextRenderingClasses);

// Wrap makes native objects and records them in m_Objects; TearDown destroys whatever was
// recorded, so tests never destroy them by hand.
class MediaScriptClassTest : public testing::Test
{
protected:
    void SetUp() override { EnsureIcallWorld(); }
    void TearDown() override
    {
        // Newest first, so an object made later goes before an earlier one it may refer to.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyObject(*it);
    }
    // The engine object bound to a new script wrapper of class W.
    template <typename W, typename T>
    Ref<W> Wrap(T*& object)
    {
        // The pointer is taken by reference: the caller receives the native object through it and
        // the script wrapper as the result. T follows from the argument, so a call names only W,
        // as in Wrap<VeltoEngine::Font>(font).
        object = static_cast<T*>(Object::Produce(T::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        object->Reset();
        // Recorded before the wrapper exists, so TearDown still destroys the object if a later
        // step fails.
        m_Objects.push_back(object);
        Ref<W> wrapper = New<W>();
        BindScriptWrapper(wrapper.Get(), object);
        return wrapper;
    }
    std::vector<Object*> m_Objects;
};

// A static font with one 10-wide glyph lays "AA" out as two characters and
// the end cursor; without a font nothing is laid out and the flags say so.
TEST_F(MediaScriptClassTest, AGeneratorLaysOutThroughTheEnginesGenerator)
{
    Ref<VeltoEngine::TextGenerator> generator = New<VeltoEngine::TextGenerator>();
    EXPECT_EQ(generator->get_characterCount(), 0);
    // Before any layout the visible count is -1, not 0, so it can't be taken as a size unchecked.
    EXPECT_EQ(generator->VisibleCharacterCount(), -1);

    // Value-initialised, so the font stays null until Wrap fills it in; the first layout below
    // relies on that.
    VeltoEngine::TextGenerationSettings settings{};
    settings.vertexColor = VeltoEngine::Color(1.0f, 1.0f, 1.0f, 1.0f);
    settings.scaleFactor = 1.0f;
    settings.lineSpacing = 1.0f;
    settings.layoutExtents = VeltoEngine::Vector2(100.0f, 40.0f);
    ScopedLogCapture log;
    EXPECT_FALSE(generator->PopulateWithError(System::String::New("AA"), settings, nullptr));
    // The missing font shows only in the return value and m_LastErrors; the log stays empty.
    EXPECT_EQ(generator->m_LastErrors, VeltoEngine::TextGenerator::kErrorNoFont);
    EXPECT_TRUE(log.Entries().empty());

    TextRendering::Font* font = nullptr;
    settings.font = Wrap<VeltoEngine::Font>(font);
    font->m_FontSize = 16;
    font->m_LineSpacing = 20.0f;
    font->GetCore().m_Ascent = 12.0f;
    TextRendering::CharacterInfo info;
    info.index = 'A';
    info.vert = Rectf(0.0f, 12.0f, 10.0f, -16.0f);
    info.advance = 10.0f;
    font->GetCore().m_CharacterRects.push_back(info);
    // The glyph was pushed straight into the core's vector, so the cache is rebuilt by hand before
    // the script side looks up 'A'.
    font->RebuildCharacterCache();
    EXPECT_FALSE(settings.font->get_dynamic());
    EXPECT_TRUE(settings.font->HasCharacter(u'A'));

    EXPECT_TRUE(generator->Populate(System::String::New("AA"), settings));
    // Two characters plus the end cursor make 3. At 20 wide they stay within the 100-wide extents,
    // hence a single line.
    EXPECT_EQ(generator->get_characterCount(), 3);
    EXPECT_EQ(generator->get_lineCount(), 1);
    EXPECT_EQ(generator->CharacterList()->Count(), 3);
    EXPECT_EQ(generator->LineList()->Count(), 1);
    // Two advances of 10 give 20; the end cursor adds no width.
    EXPECT_FLOAT_EQ(generator->GetPreferredWidth(System::String::New("AA"), settings), 20.0f);
    Ref<VeltoEngine::TextGenerator::UIVertexList> copy = New<VeltoEngine::TextGenerator::UIVertexList>();
    generator->GetVertices(copy);
    EXPECT_EQ(copy->Count(), generator->VertexList()->Count());
    EXPECT_EQ(RaisedMessage<System::ArgumentException>([&] { generator->GetLines(nullptr); }),
              "The results list cannot be null");
    // Disposing twice must be harmless, and the native pointer must end up null.
    generator->Dispose();
    generator->Dispose();
    EXPECT_EQ(generator->m_Ptr, nullptr);
}

TEST_F(MediaScriptClassTest, BlitsAndGizmosReachTheirNatives)
{
    EXPECT_EQ(VeltoEngine::Graphics::MaxDrawMeshInstanceCount(), 1023);
    // Source and destination are null too, yet the material is what gets reported.
    EXPECT_EQ(RaisedMessage<System::ArgumentException>([] { VeltoEngine::Graphics::Blit(nullptr, nullptr, nullptr); }),
              "material is null");
    // The player draws no gizmos; each call only has to find its native.
    const VeltoEngine::Vector3 point(1.0f, 2.0f, 3.0f);
    VeltoEngine::Gizmos::set_color(VeltoEngine::Color(1.0f, 0.0f, 0.0f, 1.0f));
    VeltoEngine::Gizmos::DrawLine(point, point);
    VeltoEngine::Gizmos::DrawWireSphere(point, 2.0f);
    VeltoEngine::Gizmos::DrawSphere(point, 2.0f);
    VeltoEngine::Gizmos::DrawWireCube(point, point);
    VeltoEngine::Gizmos::DrawIcon(point, System::String::New("spawn.png"));
}

} // namespace
