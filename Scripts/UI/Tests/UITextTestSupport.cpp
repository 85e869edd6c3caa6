/*
 * Builds the text tests' surroundings on top of the UI test world: a recording device, raised
 * texture caps and the text module go up in SetUp and come down in TearDown. The object factories
 * stack on one another, so a text's object has its rectangle and canvas renderer before the text
 * component is added. Fonts and atlases belong to no game object; they are noted in m_Assets and
 * destroyed once the game objects are gone.
 */
#include "Scripts/UI/Tests/UITextTestSupport.h"

#include <fstream>
#include <iterator>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/canvas/Canvas.h"
#include "Runtime/canvas/CanvasRenderer.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/textrendering/TextMeshGenerator.h"
#include "Runtime/textrendering/TextRenderingModule.h"
#include "Scripts/VeltoEngine/Canvas.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace UITests
{
namespace
{
// Needed because NewDynamicFont produces a Texture2D for the atlas; the base class is registered
// before the derived one.
const TestClassRegistration s_UITextRegisterTextures(
    []
    {
        Texture::RegisterClass();
        Texture2D::RegisterClass();
    });
const TestClassRegistration s_UITextRegisterText(&RegisterTextRenderingClasses);
} // namespace

void UITextTest::SetUp()
{
    UIWorldTest::SetUp();
    GraphicsCaps& caps = GetGraphicsCaps();
    // The caps are global state, so TearDown resets them for the tests that follow.
    caps.maxTextureSize = 4096;
    for (bool& supported : caps.textureFormatSupported)
        supported = true;
    SetCurrentGfxDevice(&m_Device);
    LoadTextRenderingModule();
}

// The world goes first, so texts are destroyed while their fonts, the text module and the device
// still exist. The device pointer must be cleared here because m_Device dies with the fixture.
void UITextTest::TearDown()
{
    UIWorldTest::TearDown();
    TextRendering::TextMeshGenerator::Flush();
    // Backwards, because NewDynamicFont notes the atlas before its font: the font goes before the
    // texture it points to.
    for (auto it = m_Assets.rbegin(); it != m_Assets.rend(); ++it)
        DestroyObject(*it);
    m_Assets.clear();
    UnloadTextRenderingModule();
    SetCurrentGfxDevice(nullptr);
    ResetGraphicsCaps();
}

GameObject* UITextTest::NewCanvasRoot(float width, float height)
{
    GameObject* root = NewRectObject("canvas", nullptr, width, height);
    auto* canvas = NewTestObject<UI::Canvas>();
    canvas->SetStoredRenderMode(UI::kRenderModeOverlay);
    root->AddComponentInternal(canvas);
    canvas->OnLoaded(0);
    return root;
}

GameObject* UITextTest::NewGraphicObject(GameObject* parent, float width, float height, const char* name)
{
    GameObject* gameObject = NewRectObject(name, parent, width, height);
    auto* renderer = NewTestObject<UI::CanvasRenderer>();
    gameObject->AddComponentInternal(renderer);
    renderer->OnLoaded(0);
    return gameObject;
}

Ref<VeltoEngine::UI::Text> UITextTest::NewText(GameObject* parent, Ref<VeltoEngine::Font> font, float width,
                                               float height)
{
    Ref<VeltoEngine::UI::Text> text = Add<VeltoEngine::UI::Text>(*NewGraphicObject(parent, width, height));
    text->SetFont(font);
    return text;
}

Ref<VeltoEngine::Font> UITextTest::NewDynamicFont()
{
    auto* font = static_cast<TextRendering::Font*>(
        Object::Produce(TextRendering::Font::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    font->Reset();
    font->SetName("DejaVuSansMono");
    font->m_FontSize = 16;
    TextRendering::FontCore& core = font->GetCore();
    core.m_ConvertCase = TextRendering::kDynamicFontConvertCase;
    // A missing file leaves the stream failed and the data empty; the expectation below then
    // reports it, but the font is still made.
    std::ifstream stream("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", std::ios::binary);
    core.m_FontData.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    EXPECT_FALSE(core.m_FontData.empty()) << "DejaVuSansMono.ttf (fonts-dejavu-core) is missing";
    auto* atlas = static_cast<Texture2D*>(
        Object::Produce(Texture2D::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    atlas->Reset();
    font->m_Texture = atlas;
    font->OnLoaded(0);
    m_Assets.push_back(atlas);
    m_Assets.push_back(font);
    return Ref<VeltoEngine::Font>::FromObject(ScriptWrapperOf(font));
}

Ref<VeltoEngine::Font> UITextTest::NewStaticFont(int32_t size)
{
    auto* font = static_cast<TextRendering::Font*>(
        Object::Produce(TextRendering::Font::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    font->Reset();
    font->m_FontSize = size;
    // Line spacing and ascent both equal the size, while the glyph's advance stays 10 at any size.
    font->m_LineSpacing = static_cast<float>(size);
    font->GetCore().m_Ascent = static_cast<float>(size);
    TextRendering::CharacterInfo info;
    info.index = 'A';
    info.vert = Rectf(0.0f, static_cast<float>(size), 10.0f, -static_cast<float>(size));
    info.advance = 10.0f;
    font->GetCore().m_CharacterRects.push_back(info);
    // Must follow the push, so that the cache is built from a list that already holds 'A'.
    font->RebuildCharacterCache();
    m_Assets.push_back(font);
    return Ref<VeltoEngine::Font>::FromObject(ScriptWrapperOf(font));
}

// Returns the first canvas in component order, or null when the object has none.
UI::Canvas* UITextTest::CanvasOf(GameObject* root)
{
    for (size_t i = 0; i < root->GetComponentCount(); ++i)
        if (auto* canvas = ObjectCast<UI::Canvas>(root->GetComponentAtIndex(i)))
            return canvas;
    return nullptr;
}

// The cast is unchecked: the object must come from a factory that gives it a RectTransform.
UI::RectTransform* UITextTest::RectTransformOf(GameObject* gameObject)
{
    return static_cast<UI::RectTransform*>(gameObject->GetTransform());
}

TextRendering::Font* UITextTest::NativeFont(Ref<VeltoEngine::Font> font)
{
    return static_cast<TextRendering::Font*>(static_cast<::Object*>(font->NativePointer()));
}

void UITextTest::RunRebuilds()
{
    VeltoEngine::Canvas::ForceWillRenderCanvases();
}
} // namespace UITests
