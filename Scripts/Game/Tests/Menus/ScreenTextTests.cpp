// Localised texts and textures, the screen-space dialog, the credits roll's
// pause, the loading screen's download and the pause menu's quit from the
// tutorial, on the menu natives. Fonts, textures and GUI elements are
// stand-ins: fonts and textures are wrappers marked live without an engine
// object, whose natives answer from the tables below; GUI elements are
// components of a stand-in engine class named "GUIElement" whose hit test
// answers from a pixel rectangle per element.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Platform/corlib/List.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/Behaviour.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Scripts/Game/Effects/EffectGizmos.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/ConfirmDialog.h"
#include "Scripts/Game/Menus/GUIDialogScript.h"
#include "Scripts/Game/Menus/GUILoadingScreen.h"
#include "Scripts/Game/Menus/LocalizedTexts.h"
#include "Scripts/Game/Menus/PauseMenu.h"
#include "Scripts/Game/Menus/SmallScreens.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Tests/Menus/MenuFixture.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/EngineValues.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Transform.h"
#include "Scripts/VeltoEngine/YieldInstruction.h"

namespace ScreenTextStandIns
{
// Only the hit test of such an element matters here, so the manager hooks are empty and enabling
// or disabling the component registers nothing.
class GUIElement : public Behaviour
{
    VELTO_DECLARE_OBJECT_CLASS(GUIElement, Behaviour)
    GUIElement(MemoryLabel label, ObjectCreationMode mode)
        : Behaviour(label, mode)
    {
    }
    void AddToManager() override {}
    void RemoveFromManager() override {}
};
VELTO_IMPLEMENT_OBJECT_CLASS(GUIElement, "GUIElement", "", 105, kClassFlagsNone)
} // namespace ScreenTextStandIns

namespace GameTests
{
namespace
{
using tovanix::GUIDialogScript;
using VeltoEngine::Vector3;
using Lines = std::vector<std::string>;

// Namespace-scope object, so the registration runs while the program loads, before a test can
// produce an element.
const TestClassRegistration s_ScreenTextElementClass(&ScreenTextStandIns::GUIElement::RegisterClass);

// A pixel rectangle: left, bottom, width, height.
struct ScreenTextRect
{
    float x, y, width, height;
};

// What the stand-in natives of this file know and saw.
struct ScreenTextNatives
{
    // The tables key on the address of the script wrapper and hold raw pointers. A wrapper stored
    // here must be held elsewhere for as long as the test reads it.
    std::map<System::Object*, System::Object*> textFonts;
    std::map<System::Object*, System::Object*> fontMaterials;
    std::map<System::Object*, System::Object*> rendererMaterials;
    std::map<System::Object*, System::Object*> materialTextures;
    std::map<System::Object*, int32_t> filterModes;
    std::map<System::Object*, ScreenTextRect> elementRects;
    System::Object* builtinFont = nullptr;
    std::string builtinName;
    float downloadProgress = 0.0f;
};
// One state for the whole program, built on first use. Tests empty it by assigning a fresh value,
// so entries from one test do not reach the next.
ScreenTextNatives& TextNatives()
{
    static ScreenTextNatives s_State;
    return s_State;
}

// Any non-null address marks a stand-in wrapper live; nothing reads it.
char s_ScreenTextLive;

// The engine's natives take and give engine-object wrappers as such.
System::Object* TextGetFont(VeltoEngine::Object* text)
{
    // Indexing a text that was never given a font adds a null entry and returns null, so an unset
    // font reads as null.
    return TextNatives().textFonts[text];
}
void TextSetFont(VeltoEngine::Object* text, VeltoEngine::Object* font)
{
    TextNatives().textFonts[text] = font;
}
System::Object* FontMaterial(VeltoEngine::Object* font)
{
    return TextNatives().fontMaterials[font];
}
void RendererSetMaterial(VeltoEngine::Renderer* renderer, VeltoEngine::Material* material)
{
    // This table belongs to this file and is separate from the fixture's
    // MenuState().rendererMaterials. A test that checks what a script assigned must read this one.
    TextNatives().rendererMaterials[renderer] = material;
}
VeltoEngine::Material* RendererSharedMaterial(VeltoEngine::Renderer*)
{
    return nullptr;
}
VeltoEngine::Texture* MaterialGetTexture(VeltoEngine::Material* material, int32_t)
{
    // The property number is ignored, so a material has a single texture here, whichever property
    // the script asks for.
    return static_cast<VeltoEngine::Texture*>(TextNatives().materialTextures[material]);
}
void MaterialSetTexture(VeltoEngine::Material* material, int32_t, VeltoEngine::Texture* texture)
{
    TextNatives().materialTextures[material] = texture;
}
void TextureSetFilter(VeltoEngine::Texture* texture, int32_t mode)
{
    TextNatives().filterModes[texture] = mode;
}
VeltoEngine::Object* BuiltinResource(System::Type*, System::String* name)
{
    // The font is handed out whatever name is asked for. The name is only recorded, and a test
    // that cares about it has to compare builtinName itself.
    TextNatives().builtinName = name->ToUtf8();
    return static_cast<VeltoEngine::Object*>(TextNatives().builtinFont);
}
int32_t ElementHitTest(VeltoEngine::GUIElement* element, Vector3f* point)
{
    // Looked up with find because indexing would add an empty rectangle at the origin for an
    // unknown element, and a press at (0, 0) would then hit it.
    auto found = TextNatives().elementRects.find(element);
    if (found == TextNatives().elementRects.end())
        return 0;
    const ScreenTextRect& r = found->second;
    // All four edges count as hits: an element at x 200 with width 100 answers 1 from 200 up to
    // and including 300. The point's z is ignored.
    return point->x >= r.x && point->x <= r.x + r.width && point->y >= r.y && point->y <= r.y + r.height ? 1 : 0;
}
float DownloadProgress(VeltoEngine::WWW*)
{
    // One progress value serves whichever download asks. Tests change it between updates to move
    // the download on.
    return TextNatives().downloadProgress;
}
void DownloadDestroy(VeltoEngine::WWW*, int32_t) {}

// Texts are "<language>:<key>"; "Empty" has no text.
class ScreenTextLocalizer : public tovanix::Localizer
{
public:
    // The language number is read at the time of the call, so the prefix of a text shows in which
    // language it was last loaded: key "Title" gives "1:Title", and "2:Title" after a change to
    // language 2.
    Ref<System::String> LookUp(Ref<System::String> key) override
    {
        const std::string name = tovanix::Utf8(key);
        // The download key gets a format instead of a prefixed text, since the loading screen
        // fills in the number: 42 becomes "42 %".
        if (name == tovanix::GUILoadingScreen::kDownloadTextKey)
            return tovanix::Text("{0} %");
        return tovanix::Text(name == "Empty" ? std::string() : std::to_string(language) + ":" + name);
    }
    static void DescribeClass(ambrel::ClassBuilder<ScreenTextLocalizer>& c) { c.Parent<tovanix::Localizer>(); }
};

// The constant exists for its initialiser, which hands the class over during static
// initialisation, ahead of the tests.
const bool kScreenTextClasses = AddTestClasses([](ambrel::ImageBuilder& image)
                                               { image.Add<ScreenTextLocalizer>("GameTests", "ScreenTextLocalizer"); });

class ScreenTextTest : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        // Emptied before the built-in font is made further down, because MakeFont writes into
        // these tables and a later reset would drop its entries.
        TextNatives() = ScreenTextNatives();
        ambrel::AddInternalCall("VeltoEngine.TextMesh::get_font", &TextGetFont);
        ambrel::AddInternalCall("VeltoEngine.TextMesh::set_font", &TextSetFont);
        ambrel::AddInternalCall("VeltoEngine.Font::get_material", &FontMaterial);
        ambrel::AddInternalCall("VeltoEngine.Renderer::set_material", &RendererSetMaterial);
        ambrel::AddInternalCall("VeltoEngine.Renderer::get_sharedMaterial", &RendererSharedMaterial);
        ambrel::AddInternalCall("VeltoEngine.Material::GetTextureImpl", &MaterialGetTexture);
        ambrel::AddInternalCall("VeltoEngine.Material::SetTextureImpl", &MaterialSetTexture);
        ambrel::AddInternalCall("VeltoEngine.Texture::set_filterMode", &TextureSetFilter);
        ambrel::AddInternalCall("VeltoEngine.Resources::GetBuiltinResource", &BuiltinResource);
        ambrel::AddInternalCall("VeltoEngine.GUIElement::INTERNAL_CALL_HitTest", &ElementHitTest);
        ambrel::AddInternalCall("VeltoEngine.WWW::get_progress", &DownloadProgress);
        ambrel::AddInternalCall("VeltoEngine.WWW::DestroyWWW", &DownloadDestroy);
        // Must exist before the first call of Live or MakeFont, since both add to it.
        kept = New<KeptList>();
        localizer = AddNew<ScreenTextLocalizer>("Localizer");
        // The fallback font has a material and a texture of its own, so a test can tell it from a
        // font it made for a language.
        TextNatives().builtinFont = MakeFont().GetObject();
        // Cleared last, so that a test compares only the calls it caused itself.
        Calls().clear();
    }

    void TearDown() override
    {
        // These references are static and would outlive the test, so they are dropped before the
        // base fixture tears down.
        localizer = nullptr;
        kept = nullptr;
        // The event is static too. Handlers of this test's texts left in it would be called by the
        // next test's language change.
        tovanix::Localizer::s_Events.LanguageChanged = nullptr;
        // The singletons keep their instance in static storage. Resetting it keeps the next test
        // from meeting this test's localizer or loading screen.
        Statics<tovanix::SingletonBehaviour<tovanix::Localizer>>().m_Instance = nullptr;
        Statics<tovanix::SingletonBehaviour<tovanix::GUILoadingScreen>>().m_Instance = nullptr;
        TextNatives() = ScreenTextNatives();
        Calls().clear();
        MenuFixture::TearDown();
    }

    // Stand-ins marked live are kept for the collector, which does not see
    // the natives' tables.
    template <typename T>
    static Ref<T> Live(Ref<T> wrapper)
    {
        wrapper->m_CachedPtr = &s_ScreenTextLive;
        kept->Add(Ref<System::Object>(wrapper));
        return wrapper;
    }
    // A font of the stand-ins with its material, whose main texture is given.
    static Ref<VeltoEngine::Font> MakeFont(Ref<VeltoEngine::Texture>* texture = nullptr)
    {
        Ref<VeltoEngine::Font> font = Live(New<VeltoEngine::Font>());
        Ref<VeltoEngine::Material> material = MakeMaterial();
        // The material comes from the fixture and does not pass through Live, so it is added by
        // hand. Otherwise only the raw pointers in the tables would refer to it.
        kept->Add(Ref<System::Object>(material));
        Ref<VeltoEngine::Texture> glyphs = Live(Ref<VeltoEngine::Texture>(New<VeltoEngine::Texture2D>()));
        TextNatives().fontMaterials[font.GetObject()] = material.GetObject();
        TextNatives().materialTextures[material.GetObject()] = glyphs.GetObject();
        // Handed out on request so that a test can look up what was done to the font's texture,
        // such as its filter mode.
        if (texture != nullptr)
            *texture = glyphs;
        return font;
    }
    // Files the entry under the language it carries. A language without an entry sends the texts
    // to the built-in font. Call this before the texts start if they are to find the font for
    // their first language.
    void AddFontEntry(int32_t language, Ref<VeltoEngine::Font> font)
    {
        Ref<tovanix::LocalizedFont> entry = New<tovanix::LocalizedFont>();
        entry->language = language;
        entry->font = font;
        localizer->fontsByLanguage->Add(language, entry);
    }
    static System::Object* FontOf(Ref<VeltoEngine::TextMesh> text) { return TextNatives().textFonts[text.GetObject()]; }
    static float SizeOf(Ref<VeltoEngine::TextMesh> text)
    {
        // A text whose size was never set has no entry and counts as size 1. That is why an
        // untouched text compares equal to 1 in the tests.
        auto found = MenuState().textSizes.find(text.GetObject());
        return found != MenuState().textSizes.end() ? found->second : 1.0f;
    }

    // A component of class T on an inactive object, its text mesh (a live
    // stand-in) and its renderer in place, then woken by activating it.
    template <typename T>
    Ref<T> AddAsleep(const char* name)
    {
        // The object is made inactive before the component is added, so the component's wake-up
        // code waits for SetActive(true). The caller fills in the fields first and must then
        // activate the object.
        GameObject* object = MakeObject(name);
        object->SetActive(false);
        return Add<T>(object);
    }

    template <typename T>
    Ref<T> MakeText(const char* name, const char* key)
    {
        Ref<T> component = AddAsleep<T>(name);
        Ref<VeltoEngine::GameObject> owner = component->get_gameObject();
        // The qualified name is needed because the template MakeText of this class hides the
        // fixture's function of the same name.
        component->text = Live(MenuFixture::MakeText());
        component->textRenderer = AddRenderer(component);
        component->key = Name(key);
        // Activation comes last: waking the component earlier would let it run without its text,
        // renderer and key.
        owner->SetActive(true);
        return component;
    }

    using KeptList = System::Collections::Generic::List<System::Object>;
    static inline Ref<ScreenTextLocalizer> localizer;
    static inline Ref<KeptList> kept;
};

// ---- localised texts ----

struct FitCase
{
    const char* name;
    const char* key;
    // Width in x and height in y. The z value is 0 in every case.
    Vector3 box;
    // Upper bound for the character size, reached when the box has room to spare.
    float maxSize;
    float expected;
};
// The stand-in bounds of every text are 2 x 2 at character size 1.
const FitCase kFitCases[] = {
    {"TwiceTooWideAndOneAndAHalfTooHighHalves", "Long", Vector3(1.0f, 4.0f / 3.0f, 0.0f), 1.0f, 0.5f},
    {"AShortTextGrowsNoFurtherThanTheMaximum", "Short", Vector3(20.0f, 20.0f, 0.0f), 1.5f, 1.5f},
    {"AnEmptyTextKeepsItsSize", "Empty", Vector3(1.0f, 1.0f, 0.0f), 1.0f, 1.0f},
};

// The smaller of the two ratios of box to bounds decides, capped by the maximum. A box of 1 by 4/3
// around bounds of 2 by 2 gives 0.5 and 0.67, so the size is 0.5. A box of 20 by 20 gives 10,
// which is cut to 1.5.
TEST_F(ScreenTextTest, TextsFitTheirBoxOnTheirFirstLanguage)
{
    for (const FitCase& c : kFitCases)
    {
        SCOPED_TRACE(c.name);
        Ref<tovanix::LoadingTexts> texts = MakeText<tovanix::LoadingTexts>(c.name, c.key);
        // Box and maximum have to be set before Start, which does the fitting.
        texts->box = c.box;
        texts->maxCharacterSize = c.maxSize;
        texts->Start();
        EXPECT_EQ(TextOf(texts->text), std::string(c.key) == "Empty" ? "" : std::string("1:") + c.key);
        EXPECT_FLOAT_EQ(SizeOf(texts->text), c.expected);
        // The object is active, so Start fits the text at once and leaves nothing for Update.
        EXPECT_FALSE(texts->fitPending);
    }
}

// The editor's outline: the text's bounds, then the fit box in red with its
// upper-left corner where the anchor puts it relative to the object.
TEST_F(ScreenTextTest, TheGizmoPlacesTheFitBoxByTheTextsAnchor)
{
    struct Case
    {
        // The remainder by 3 gives the column (left, centre, right) and the quotient the row
        // (upper, middle, lower). The box's left edge is 10 - column * 2 and its top is 20 + row *
        // 1. Anchor 5 is column 2, row 1: left 6, top 21.
        int32_t anchor;
        float left;
        float top;
    };
    // The object at (10, 20, 0) with a 4 x 2 box.
    const Case cases[] = {
        {0, 10.0f, 20.0f}, {1, 8.0f, 20.0f},  {2, 6.0f, 20.0f}, {3, 10.0f, 21.0f}, {4, 8.0f, 21.0f},
        {5, 6.0f, 21.0f},  {6, 10.0f, 22.0f}, {7, 8.0f, 22.0f}, {8, 6.0f, 22.0f},
    };
    Ref<tovanix::LoadingTexts> texts = MakeText<tovanix::LoadingTexts>("Outlined", "Short");
    texts->box = Vector3(4.0f, 2.0f, 0.0f);
    texts->get_transform()->set_position(Vector3(10.0f, 20.0f, 0.0f));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.anchor);
        // The same text is drawn for each case. Only the anchor that the native reports changes in
        // between.
        MenuState().textAnchors[texts->text.GetObject()] = c.anchor;
        // A new recorder per case keeps the line count to one drawing. It is declared before the
        // scope object, so the scope ends while the recorder still exists.
        tovanix::GizmoRecorder recorder;
        tovanix::ScopedGizmoRecorder scoped(recorder);
        texts->OnDrawGizmos();
        // Four lines outline the bounds and four the fit box. This is an ASSERT because the checks
        // below index into the list.
        ASSERT_EQ(recorder.lines.size(), 8u);
        // The stand-in bounds: 2 x 2 around the object.
        EXPECT_FLOAT_EQ(recorder.lines[0].from.x, 9.0f);
        // Bounds of 2 by 2 centred on (10, 20) put the upper-left corner at (9, 21).
        EXPECT_FLOAT_EQ(recorder.lines[0].from.y, 21.0f);
        const tovanix::GizmoLine& top = recorder.lines[4];
        EXPECT_FLOAT_EQ(top.color.g, 0.0f);
        EXPECT_FLOAT_EQ(top.from.x, c.left);
        EXPECT_FLOAT_EQ(top.from.y, c.top);
        EXPECT_FLOAT_EQ(top.to.x, c.left + 4.0f);
        EXPECT_FLOAT_EQ(recorder.lines[5].to.y, c.top - 2.0f);
    }
}

TEST_F(ScreenTextTest, AnInactiveTextIsFittedOnItsFirstUpdateAfterActivation)
{
    Ref<tovanix::LoadingTexts> texts = MakeText<tovanix::LoadingTexts>("Tip", "Tip");
    texts->box = Vector3(1.0f, 1.0f, 0.0f);
    // With localise off the text comes from SetText, not from the key.
    texts->localise = false;
    texts->Start();
    texts->get_gameObject()->SetActive(false);
    texts->SetText(Name("changed while hidden"));
    EXPECT_EQ(TextOf(texts->text), "changed while hidden");
    // Still 1, so neither Start nor SetText has fitted the text. SetText on an inactive object
    // changes the string at once and only marks the fit as pending.
    EXPECT_FLOAT_EQ(SizeOf(texts->text), 1.0f);
    EXPECT_TRUE(texts->fitPending);

    texts->get_gameObject()->SetActive(true);
    texts->Update();
    // A box 1 wide around bounds 2 wide gives 0.5.
    EXPECT_FLOAT_EQ(SizeOf(texts->text), 0.5f);
    EXPECT_FALSE(texts->fitPending);
    texts->Update(); // fitted once only
    EXPECT_FLOAT_EQ(SizeOf(texts->text), 0.5f);
}

TEST_F(ScreenTextTest, ALanguageChangeSwapsTheFontOrFallsBackToTheBuiltInOneAndReloadsTheText)
{
    Ref<VeltoEngine::Texture> glyphs;
    Ref<VeltoEngine::Font> own = MakeFont(&glyphs);
    // Entered before the texts are made and started, so that their first language already finds
    // its own font.
    AddFontEntry(1, own);
    Ref<tovanix::LoadingTexts> texts = MakeText<tovanix::LoadingTexts>("Title", "Title");
    Ref<tovanix::LocalisedLabel> label = MakeText<tovanix::LocalisedLabel>("Caption", "Caption");
    texts->Start();
    label->Start();

    // Language 1 has its own font: on the text, its material on the
    // renderer, its glyphs unfiltered.
    EXPECT_EQ(FontOf(texts->text), own.GetObject());
    EXPECT_EQ(FontOf(label->text), own.GetObject());
    EXPECT_EQ(TextNatives().rendererMaterials[texts->textRenderer.GetObject()],
              TextNatives().fontMaterials[own.GetObject()]);
    EXPECT_EQ(TextNatives().filterModes[glyphs.GetObject()], 0);
    EXPECT_EQ(TextOf(label->text), "1:Caption");

    // Language 2 has no font entry: the built-in font and its material.
    localizer->SetLanguage(2);
    EXPECT_EQ(FontOf(texts->text), TextNatives().builtinFont);
    EXPECT_EQ(FontOf(label->text), TextNatives().builtinFont);
    EXPECT_EQ(TextNatives().builtinName, tovanix::LoadingTexts::kBuiltinFont);
    EXPECT_EQ(TextNatives().rendererMaterials[label->textRenderer.GetObject()],
              TextNatives().fontMaterials[TextNatives().builtinFont]);
    EXPECT_EQ(TextOf(texts->text), "2:Title");
    EXPECT_EQ(TextOf(label->text), "2:Caption");
    // The component also remembers which language it last loaded.
    EXPECT_EQ(texts->language, 2);

    // A destroyed text no longer follows the language.
    DestroyScriptTestObject(NativeOf(label->get_gameObject()));
    localizer->SetLanguage(1);
    // The surviving text shows that the change was sent out. The label's old caption below is
    // therefore due to its destruction and not to a lost event. The label's reference is still
    // held, so its text can still be read.
    EXPECT_EQ(TextOf(texts->text), "1:Title");
    EXPECT_EQ(TextOf(label->text), "2:Caption");
}

TEST_F(ScreenTextTest, ALocalisedTextureFollowsTheLanguageAndAMissingKeyKeepsTheTexture)
{
    Ref<tovanix::LocalizedAsset> asset = New<tovanix::LocalizedAsset>();
    asset->Ctor();
    asset->key = Name("Logo");
    // Variants are addressed by language number. Three are needed to reach index 2, and index 0
    // stays without a texture.
    for (int32_t i = 0; i < 3; ++i)
        asset->AddVariant();
    Ref<VeltoEngine::Texture> english = Live(Ref<VeltoEngine::Texture>(New<VeltoEngine::Texture2D>()));
    Ref<VeltoEngine::Texture> german = Live(Ref<VeltoEngine::Texture>(New<VeltoEngine::Texture2D>()));
    asset->SetVariant(1, english, Name("en"));
    asset->SetVariant(2, german, Name("de"));
    localizer->assetsByKey->Add(asset->key, asset);

    // Both pictures share this material, so if the one with the missing key wrote a texture, it
    // would show up as a change from the German one.
    Ref<VeltoEngine::Material> material = MakeMaterial();
    auto make = [&](const char* name, const char* key)
    {
        Ref<tovanix::LocalisedTexture> picture = AddAsleep<tovanix::LocalisedTexture>(name);
        picture->key = Name(key);
        // Entered in the fixture's table, before activation, so that the renderer's material is in
        // place when the picture wakes.
        MenuState().rendererMaterials[AddRenderer(picture).GetObject()] = material.GetObject();
        picture->get_gameObject()->SetActive(true);
        return picture;
    };
    Ref<tovanix::LocalisedTexture> logo = make("Logo", "Logo");
    logo->Start();
    EXPECT_EQ(TextNatives().materialTextures[material.GetObject()], english.GetObject());
    localizer->SetLanguage(2);
    EXPECT_EQ(TextNatives().materialTextures[material.GetObject()], german.GetObject());

    // Capturing starts only after the first picture is done, so the single error expected below
    // belongs to the missing key.
    ScopedLogCapture log;
    Ref<tovanix::LocalisedTexture> missing = make("Banner", "NoSuchKey");
    missing->Start();
    EXPECT_EQ(TextNatives().materialTextures[material.GetObject()], german.GetObject());
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("NoSuchKey"), std::string::npos);
}

// ---- screen-space dialog ----

class DialogTest : public ScreenTextTest
{
protected:
    // The dialog with its two named buttons and two extra ones, all covering
    // (0, 0)-(100, 100) except the second extra, at (200, 0)-(300, 100).
    void MakeDialog(bool hide)
    {
        dialog = AddNew<GUIDialogScript>("Dialog");
        dialog->hideOnAnswer = hide;
        // The object names matter: nothing here assigns firstButton or secondButton, and the
        // dialog finds the two itself when it starts. The elements must therefore exist before
        // Start.
        first = AddElement("FirstButton", dialog->get_transform(), ScreenTextRect{0, 0, 100, 100});
        second = AddElement("SecondButton", dialog->get_transform(), ScreenTextRect{0, 0, 100, 100});
        dialog->extraButtons = Array<VeltoEngine::GUIElement>::New(2);
        (*dialog->extraButtons)[0] = AddElement("Extra0", dialog->get_transform(), ScreenTextRect{0, 0, 100, 100});
        (*dialog->extraButtons)[1] = AddElement("Extra1", dialog->get_transform(), ScreenTextRect{200, 0, 100, 100});
        // A listener that knows only the dialog's event interface.
        Cast<tovanix::IDialogEvents>(Ref<System::Object>(dialog))
            ->add_Answered(tovanix::DialogAnsweredHandler::FromLambda(
                [](Ref<GUIDialogScript> sender)
                { Calls().push_back("Answered " + std::to_string(sender->GetAnswer())); }));
        // Start comes after the buttons, extras and listener are in place, as it looks up the
        // named buttons and checks where the extras sit.
        dialog->Start();
    }

    // Builds the element on the engine side by hand, attaches it to a new object and returns its
    // script wrapper. The parent matters for extra buttons: Start accepts direct children of the
    // dialog and raises an exception for a deeper one.
    Ref<VeltoEngine::GUIElement> AddElement(const char* name, Ref<VeltoEngine::Transform> parent, ScreenTextRect rect)
    {
        GameObject* object = MakeObject(name);
        auto* element = static_cast<Velto::Component*>(Object::Produce(
            ScreenTextStandIns::GUIElement::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        element->Reset();
        object->AttachComponentNoNotify(element);
        object->FinishAddingComponent(element);
        Ref<VeltoEngine::GUIElement> wrapper = Ref<VeltoEngine::GUIElement>::FromObject(ScriptWrapperOf(element));
        wrapper->get_transform()->SetParent(parent, true);
        // Keyed by the wrapper, because that is what the hit test native receives. The rectangle
        // does not depend on the transform.
        TextNatives().elementRects[wrapper.GetObject()] = rect;
        return wrapper;
    }

    // One frame with a primary press at the point.
    static void Press(float x, float y)
    {
        // The press holds for exactly one Update and is taken back afterwards, so a plain Update
        // later counts as a frame without a press.
        MenuState().mouseDown = true;
        MenuState().mousePosition = Vector3(x, y, 0.0f);
        dialog->Update();
        MenuState().mouseDown = false;
    }

    static void Move(Ref<VeltoEngine::GUIElement> element, float x)
    {
        // Only the left edge moves and the width stays: the first button moved to 500 covers 500
        // to 600 and no longer the point at 50.
        TextNatives().elementRects[element.GetObject()].x = x;
    }

    void TearDown() override
    {
        dialog = nullptr;
        first = nullptr;
        second = nullptr;
        ScreenTextTest::TearDown();
    }

    static inline Ref<GUIDialogScript> dialog;
    static inline Ref<VeltoEngine::GUIElement> first;
    static inline Ref<VeltoEngine::GUIElement> second;
};

TEST_F(DialogTest, TheFirstNamedButtonWinsAndASecondPressWaitsForClearAnswer)
{
    // With hiding off the dialog stays open through all the presses, so one dialog can go through
    // the whole sequence.
    MakeDialog(false);
    ASSERT_TRUE(VeltoEngine::Object::AreEqual(dialog->firstButton, first));
    ASSERT_TRUE(VeltoEngine::Object::AreEqual(dialog->secondButton, second));

    dialog->Update(); // no press, no answer
    Press(50.0f, 50.0f);
    EXPECT_EQ(dialog->GetAnswer(), 1);
    EXPECT_TRUE(VeltoEngine::Object::AreEqual(dialog->GetPressed(), first));
    // This point lies on the second extra button, which would answer 3 if the dialog still took
    // presses.
    Press(250.0f, 50.0f); // answered already
    EXPECT_EQ(Calls(), Lines{"Answered 1"});

    // The second named button wins over the extras.
    dialog->ClearAnswer();
    Move(first, 500.0f);
    // With the first button out of the way the point still lies on the second button and on the
    // first extra.
    Press(50.0f, 50.0f);
    EXPECT_EQ(dialog->GetAnswer(), 2);
    // An extra button answers 3; a press on nothing answers nothing.
    dialog->Open();
    // x 400 lies between the second extra, which ends at 300, and the moved first button, which
    // starts at 500. The answer of 0 also shows that Open cleared the earlier 2.
    Press(400.0f, 50.0f);
    EXPECT_EQ(dialog->GetAnswer(), 0);
    Press(250.0f, 50.0f);
    EXPECT_EQ(dialog->GetAnswer(), 3);
    // The answer 3 does not say which extra was pressed. GetPressed does.
    EXPECT_TRUE(VeltoEngine::Object::AreEqual(dialog->GetPressed(), (*dialog->extraButtons)[1]));
    EXPECT_EQ(Calls(), (Lines{"Answered 1", "Answered 2", "Answered 3"}));
    EXPECT_TRUE(dialog->IsOpen());
}

TEST_F(DialogTest, AnAnswerHidesTheDialogUnlessAListenerOpenedItAgain)
{
    MakeDialog(true);
    Press(50.0f, 50.0f);
    EXPECT_FALSE(dialog->IsOpen());

    // A listener that opens the dialog again for the next question keeps it
    // open: only the answer just given closes it.
    dialog->Open();
    Ref<tovanix::DialogAnsweredHandler> reopen =
        tovanix::DialogAnsweredHandler::FromLambda([](Ref<GUIDialogScript> sender) { sender->Open(); });
    // Added after the recording listener. Open resets the answer while the event is still being
    // raised, and the dialog then finds no answer to close for.
    dialog->add_Answered(reopen);
    Press(50.0f, 50.0f);
    EXPECT_TRUE(dialog->IsOpen());
    EXPECT_EQ(dialog->GetAnswer(), 0);
    // Taken out again because it would reset the next answer to 0 and could by itself be the
    // reason the dialog stays open.
    dialog->remove_Answered(reopen);

    // Any-press dialogs answer 4 without hit tests, and stay open.
    Calls().clear();
    dialog->anyPressAnswers = true;
    // The point lies outside every rectangle, so the answer cannot come from a hit.
    Press(900.0f, 900.0f);
    EXPECT_EQ(dialog->GetAnswer(), 4);
    EXPECT_EQ(dialog->GetPressed().GetObject(), nullptr);
    // Stays open although hideOnAnswer is still on from MakeDialog.
    EXPECT_TRUE(dialog->IsOpen());
    EXPECT_EQ(Calls(), Lines{"Answered 4"});
}

TEST_F(DialogTest, AnExtraButtonThatIsAGrandchildStopsTheStartUp)
{
    MakeDialog(false);
    Ref<VeltoEngine::GUIElement> nested =
        AddElement("Nested", (*dialog->extraButtons)[0]->get_transform(), ScreenTextRect{0, 0, 1, 1});
    (*dialog->extraButtons)[1] = nested;
    // Start runs a second time on the same dialog. The first run, in MakeDialog, passed with both
    // extras as direct children, so the nested one is what raises the exception.
    EXPECT_EQ(RaisedMessage<System::Exception>([&] { dialog->Start(); }), GUIDialogScript::kMisplacedExtra);
}

// ---- loose ends of the screens ----

TEST_F(ScreenTextTest, TheCreditsPauseWaitsItsTimeOnceAndEnds)
{
    // The coroutine is stepped by hand, without a scheduler. The first step yields the wait and
    // the second ends the routine, so no time passes in the test.
    Ref<System::Collections::IEnumerator> pause = tovanix::CreditsRollScreen::Pause(1.5f);
    ASSERT_TRUE(pause->MoveNext());
    Ref<VeltoEngine::WaitForSeconds> wait = As<VeltoEngine::WaitForSeconds>(pause->get_Current());
    ASSERT_NE(wait.GetObject(), nullptr);
    EXPECT_FLOAT_EQ(wait->m_Seconds, 1.5f);
    EXPECT_FALSE(pause->MoveNext());
}

TEST_F(ScreenTextTest, TheLoadingScreenShowsTheDownloadInWholePercent)
{
    // The LocalisedTexture components serve only to get game objects. The holder is deactivated
    // before the loading screen is added, so that the screen wakes with its details, progress
    // frame and text already set.
    Ref<VeltoEngine::GameObject> holder = AddNew<tovanix::LocalisedTexture>("CoverHolder")->get_gameObject();
    holder->SetActive(false);
    Ref<tovanix::GUILoadingScreen> screen = Add<tovanix::GUILoadingScreen>(NativeOf(holder));
    screen->details = AddNew<tovanix::LocalisedTexture>("Details")->get_gameObject();
    screen->progressFrame = AddNew<tovanix::LocalisedTexture>("Frame")->get_gameObject();
    // The bar has to be a child of the progress frame and is parented before the holder wakes.
    AddNew<tovanix::LocalisedTexture>("Bar")->get_transform()->SetParent(screen->progressFrame->get_transform(), true);
    screen->text = MenuFixture::MakeText();
    holder->SetActive(true);

    Ref<VeltoEngine::WWW> download = New<VeltoEngine::WWW>();
    screen->ShowDownload(download);
    EXPECT_EQ(screen->GetState(), tovanix::GUILoadingScreen::kDownload);
    EXPECT_TRUE(screen->get_enabled());
    // The tables were reset during set-up, so the progress starts at 0.
    EXPECT_EQ(TextOf(screen->text), "0 %");
    TextNatives().downloadProgress = 0.426f;
    screen->Update();
    EXPECT_EQ(screen->GetState(), tovanix::GUILoadingScreen::kDownload);
    // The percentage is cut, not rounded: 0.426 gives 42.6, which rounding would show as 43.
    EXPECT_EQ(TextOf(screen->text), "42 %");
    // Reveal drops the download and leaves the Download state.
    screen->Reveal();
    EXPECT_EQ(screen->download.GetObject(), nullptr);
    EXPECT_EQ(screen->GetState(), tovanix::GUILoadingScreen::kRevealDetails);
}

TEST_F(ScreenTextTest, QuittingTheTutorialFromThePauseMenuRecordsItAsPlayed)
{
    Ref<tovanix::GameStatus> status = New<tovanix::GameStatus>();
    status->stats = New<tovanix::LevelStats>();
    // The instance is static and is set to null again at the end, so that no later test sees this
    // status.
    Statics<tovanix::GameStatus>().Instance = status;
    const std::string statusKey = std::string("Stage_1") + tovanix::keys::kStateSuffix;
    // The plain stage has to come first. Both passes use the same key, and after the tutorial pass
    // the save holds a value, so the check for the default of -1 would fail.
    for (const bool tutorial : {false, true})
    {
        SCOPED_TRACE(tutorial ? "tutorial" : "stage");
        Ref<tovanix::Level> level = MakeLevel(3);
        level->SetStageKey(Name("Stage_1"));
        level->SetTutorial(tutorial);
        Ref<tovanix::PauseMenu> menu = AddNew<tovanix::PauseMenu>("Pause");
        menu->buttons = Array<VeltoEngine::Collider>::New(0);
        menu->OnButton(Name(tovanix::PauseMenu::kQuitButton));
        // Quitting takes effect only once the confirmation is answered. OnButton must run first to
        // have its handler in place. The test then raises the answer itself instead of pressing a
        // button in a dialog.
        Statics<tovanix::ConfirmDialog>().Answered->Invoke(false, 1);
        // The default of -1 stands for "nothing was saved", which is the expected result for a
        // stage that is not a tutorial.
        EXPECT_EQ(tovanix::SaveManager::GetInt(statusKey.c_str(), -1), tutorial ? tovanix::keys::kStatusCompleted : -1);
    }
    Statics<tovanix::GameStatus>().Instance = nullptr;
    // The event is static, so the handlers added by the two pause menus are dropped here.
    Statics<tovanix::ConfirmDialog>().Answered = nullptr;
}
} // namespace
} // namespace GameTests
