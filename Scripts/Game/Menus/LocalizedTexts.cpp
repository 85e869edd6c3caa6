/*
 * Keeps text meshes and a material texture in step with the Localizer's current language. Awake
 * finds the parts and subscribes, Start brings the component up to date, and later changes come in
 * through OnLanguageChanged. The two text components remember the last language index, put the
 * font on first and then reload the text, sharing the font code in the helpers at the top.
 * LoadingTexts adds a fitting step that measures the rendered bounds, at once on an active object
 * or later from Update. LocalisedTexture keeps no index and simply looks its texture up again.
 */
#include "Scripts/Game/Menus/LocalizedTexts.h"

#include <algorithm>
#include <string>

#include "Platform/corlib/Exceptions.h"
#include "Scripts/Game/Effects/EffectGizmos.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/AsyncOperation.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
namespace
{
constexpr int32_t kLocalizedPointFilter = 0;

// The language's own font, or null when it has no font entry or the entry
// holds no font.
Ref<VeltoEngine::Font> LocalizedFontFor(int32_t index)
{
    Ref<Localizer> localizer = Localizer::get_Instance();
    Ref<LocalizedFont> entry;
    // A language without a font entry is an ordinary case, so the exception is swallowed and entry
    // stays null, which the next test turns into a null result.
    Try([&] { entry = localizer->GetFont(index); }, Catch<System::Collections::Generic::KeyNotFoundException>([] {}));
    if (entry.GetObject() == nullptr || !VeltoEngine::Object::Exists(entry->font))
        return nullptr;
    return As<VeltoEngine::Font>(entry->font);
}

// Puts the language's font, or the built-in one, on the text and its
// material on the renderer. Pixel fonts of the languages are sampled
// unfiltered so that their glyphs stay sharp.
void LocalizedApplyFont(Ref<VeltoEngine::TextMesh> text, Ref<VeltoEngine::Renderer> renderer, int32_t index)
{
    Ref<VeltoEngine::Font> font = LocalizedFontFor(index);
    // Remembered before font is replaced by the built-in one, because the filter change at the end
    // is meant for the language's own font only.
    const bool own = VeltoEngine::Object::Exists(font);
    if (!own)
        font = VeltoEngine::Resources::GetBuiltinResourceOfType<VeltoEngine::Font>(Text(LoadingTexts::kBuiltinFont));
    if (!VeltoEngine::Object::Exists(font))
    {
        // With neither font to be had, the text keeps the font and material it already has.
        VeltoEngine::Debug::LogAsError(Ref<System::Object>(
            Text("Localised text: no font for language " + std::to_string(index) + " and no built-in font")));
        return;
    }
    text->set_font(font);
    // The glyph images live in the font's own texture, so font and material have to change
    // together; a new font drawn with the old material would pick its glyphs out of the wrong
    // image.
    Ref<VeltoEngine::Material> material = font->get_material();
    if (VeltoEngine::Object::Exists(renderer))
        renderer->set_material(material);
    if (!own || material.GetObject() == nullptr)
        return;
    Ref<VeltoEngine::Texture> texture = material->get_mainTexture();
    if (VeltoEngine::Object::Exists(texture))
        texture->set_filterMode(kLocalizedPointFilter);
}

// The text mesh's renderer and the texture of its material, as found when
// the component wakes.
void LocalizedFindParts(Ref<VeltoEngine::TextMesh> text, Ref<VeltoEngine::Renderer>& renderer,
                        Ref<VeltoEngine::Texture>& texture, Ref<VeltoEngine::Font>& font)
{
    // Each early return leaves the remaining output arguments as they were, so the caller's fields
    // may stay null.
    if (!VeltoEngine::Object::Exists(text))
        return;
    // A renderer already assigned in the scene wins; the lookup on the text's own object fills the
    // gap.
    if (!VeltoEngine::Object::Exists(renderer))
        renderer = text->GetComponent<VeltoEngine::Renderer>();
    font = text->get_font();
    if (!VeltoEngine::Object::Exists(renderer))
        return;
    Ref<VeltoEngine::Material> material = renderer->get_sharedMaterial();
    if (material.GetObject() != nullptr)
        texture = material->get_mainTexture();
}

bool LocalizedIsEmpty(Ref<System::String> value)
{
    return value.GetObject() == nullptr || value->get_Length() == 0;
}
} // namespace

// ---- LoadingTexts ----

void LoadingTexts::Awake()
{
    if (!VeltoEngine::Object::Exists(text))
        text = GetComponent<VeltoEngine::TextMesh>();
    LocalizedFindParts(text, textRenderer, fontTexture, font);
    // The delegate is kept in a field so that OnDestroy can hand the same one back to the
    // Localizer.
    languageHandler = LanguageChangedHandler::Create<&LoadingTexts::OnLanguageChanged>(Ref<LoadingTexts>(this));
    Localizer::add_LanguageChanged(languageHandler);
}

void LoadingTexts::Start()
{
    // Picks up the language that was already set before this component subscribed. If a change
    // came in between Awake and here, the index already matches and nothing is done twice.
    CheckLanguage();
}

void LoadingTexts::OnDestroy()
{
    Localizer::remove_LanguageChanged(languageHandler);
}

void LoadingTexts::Update()
{
    if (!fitPending)
        return;
    fitPending = false;
    Fit();
}

void LoadingTexts::SetText(Ref<System::String> value)
{
    // Text is used here without a test, so the component needs a text mesh, either assigned or on
    // its own object, before code calls this.
    text->set_text(value);
    FitWhenActive();
}

Ref<System::String> LoadingTexts::GetText()
{
    return text->get_text();
}

void LoadingTexts::Fit()
{
    // Cleared here as well as in Update, so a direct call also settles a fit that was still
    // waiting.
    fitPending = false;
    if (!VeltoEngine::Object::Exists(textRenderer))
        return;
    const VeltoEngine::Vector3 size = textRenderer->get_bounds().GetSize();
    // Empty bounds would mean a division by zero below. Written as a negated "greater than", the
    // test also turns away NaN sizes.
    if (!(size.x > 0.0f && size.y > 0.0f))
        return;
    // Bounds grow in proportion to the character size, so one scaling by the tighter of the two
    // ratios fits both directions. With a box of 2 by 2, size 1 and bounds of 4 by 1, the ratios
    // are 0.5 and 2, and the size becomes 0.5. A shorter text then measuring 1 by 0.5 gives ratios
    // 2 and 4, so the size grows back to 1, subject to the cap.
    float characterSize = text->get_characterSize() * std::min(box.x / size.x, box.y / size.y);
    if (characterSize > maxCharacterSize)
        characterSize = maxCharacterSize;
    text->set_characterSize(characterSize);
}

void LoadingTexts::FitWhenActive()
{
    // Asks for the state in the hierarchy, since an inactive parent keeps the object from being
    // drawn just as well as its own flag.
    if (get_gameObject()->get_activeInHierarchy())
        Fit();
    else
        fitPending = true;
}

void LoadingTexts::CheckLanguage()
{
    OnLanguageChanged(Localizer::get_Instance()->GetLanguage());
}

void LoadingTexts::OnLanguageChanged(int32_t index)
{
    // The index starts at 0, so a start in language 0 ends here and the text keeps the font and
    // wording the scene gave it.
    if (index == language)
        return;
    language = index;
    // The font goes on before Refresh, because the fit made there measures the text as drawn with
    // that font.
    ApplyFont(index);
    Refresh();
}

void LoadingTexts::ApplyFont(int32_t index)
{
    LocalizedApplyFont(text, textRenderer, index);
}

void LoadingTexts::Refresh()
{
    if (!localise)
        return;
    Ref<System::String> value = Localizer::GetText(key);
    text->set_text(value);
    if (LocalizedIsEmpty(value))
    {
        // An empty text has nothing to measure, so a fit left over from an earlier text is
        // dropped.
        fitPending = false;
        return;
    }
    FitWhenActive();
}

namespace
{
void DrawGizmoRectangle(float left, float top, float right, float bottom, float z)
{
    using VeltoEngine::Vector3;
    EffectGizmos::DrawLine(Vector3(left, top, z), Vector3(right, top, z));
    EffectGizmos::DrawLine(Vector3(right, top, z), Vector3(right, bottom, z));
    EffectGizmos::DrawLine(Vector3(right, bottom, z), Vector3(left, bottom, z));
    EffectGizmos::DrawLine(Vector3(left, bottom, z), Vector3(left, top, z));
}
} // namespace

void LoadingTexts::OnDrawGizmos()
{
    if (VeltoEngine::Object::Exists(textRenderer))
    {
        const VeltoEngine::Bounds bounds = textRenderer->get_bounds();
        const VeltoEngine::Vector3 low = bounds.GetMin();
        const VeltoEngine::Vector3 high = bounds.GetMax();
        EffectGizmos::SetColor(VeltoEngine::Color(1.0f, 1.0f, 1.0f, 1.0f));
        DrawGizmoRectangle(low.x, high.y, high.x, low.y, bounds.GetCenter().z);
    }
    // Anchors run upper-left to lower-right, three to a row.
    const int32_t anchor = VeltoEngine::Object::Exists(text) ? text->get_anchor() : 0;
    // The clamp keeps an anchor outside the nine known ones from giving a box far off: 12 is
    // treated as 8, column 2 and row 2.
    const int32_t column = std::clamp(anchor, 0, 8) % 3;
    const int32_t row = std::clamp(anchor, 0, 8) / 3;
    const VeltoEngine::Vector3 at = get_transform()->get_position();
    // Moves the box so that its anchor point lies on the object. For the centre anchor 4, column
    // and row are both 1, so a 2 by 2 box at the origin runs from (-1, 1) to (1, -1); for anchor 8
    // it runs from (-2, 2) to (0, 0).
    const float left = at.x - static_cast<float>(column) * box.x * 0.5f;
    const float top = at.y + static_cast<float>(row) * box.y * 0.5f;
    EffectGizmos::SetColor(VeltoEngine::Color(1.0f, 0.0f, 0.0f, 1.0f));
    DrawGizmoRectangle(left, top, left + box.x, top - box.y, at.z);
}

void LoadingTexts::DescribeClass(ambrel::ClassBuilder<LoadingTexts>& c)
{
    // Fields with these flags are not saved with the scene and are set up at run time. The text
    // renderer is registered without them, which is why Awake may find it already assigned.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(LoadingTexts, text)
        .VELTO_FIELD(LoadingTexts, key)
        .VELTO_FIELD(LoadingTexts, maxCharacterSize)
        .VELTO_FIELD(LoadingTexts, box)
        .VELTO_FIELD(LoadingTexts, localise)
        .VELTO_FIELD(LoadingTexts, textRenderer)
        .VELTO_FIELD(LoadingTexts, fontTexture, kRunTime)
        .VELTO_FIELD(LoadingTexts, font, kRunTime)
        .VELTO_FIELD(LoadingTexts, language, kRunTime)
        .VELTO_FIELD(LoadingTexts, fitPending, kRunTime)
        .VELTO_FIELD(LoadingTexts, languageHandler, kRunTime)
        .VELTO_METHOD(LoadingTexts, OnDrawGizmos)
        .VELTO_METHOD(LoadingTexts, SetText)
        .VELTO_METHOD(LoadingTexts, GetText)
        .VELTO_METHOD(LoadingTexts, Fit)
        .VELTO_METHOD(LoadingTexts, CheckLanguage)
        .VELTO_METHOD(LoadingTexts, OnLanguageChanged)
        .VELTO_METHOD(LoadingTexts, ApplyFont, ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .VELTO_METHOD(LoadingTexts, Refresh, ambrel::kMethodPublic | ambrel::kMethodVirtual);
}

// ---- LocalisedLabel ----

void LocalisedLabel::Awake()
{
    if (!VeltoEngine::Object::Exists(text))
        text = GetComponent<VeltoEngine::TextMesh>();
    LocalizedFindParts(text, textRenderer, fontTexture, font);
    // Subscribed even when no text mesh was found, so OnDestroy can unsubscribe without a
    // condition.
    languageHandler = LanguageChangedHandler::Create<&LocalisedLabel::OnLanguageChanged>(Ref<LocalisedLabel>(this));
    Localizer::add_LanguageChanged(languageHandler);
}

void LocalisedLabel::Start()
{
    CheckLanguage();
}

void LocalisedLabel::OnDestroy()
{
    Localizer::remove_LanguageChanged(languageHandler);
}

void LocalisedLabel::SetText(Ref<System::String> value)
{
    text->set_text(value);
}

Ref<System::String> LocalisedLabel::GetText()
{
    return text->get_text();
}

void LocalisedLabel::CheckLanguage()
{
    OnLanguageChanged(Localizer::get_Instance()->GetLanguage());
}

void LocalisedLabel::OnLanguageChanged(int32_t index)
{
    // As in LoadingTexts, a repeated index does no work, and index 0 at the start counts as
    // already applied.
    if (index == language)
        return;
    language = index;
    ApplyFont(index);
    Refresh();
}

void LocalisedLabel::ApplyFont(int32_t index)
{
    LocalizedApplyFont(text, textRenderer, index);
}

void LocalisedLabel::Refresh()
{
    // With localise off a language change still swaps the font, but the wording stays as SetText
    // left it.
    if (localise)
        text->set_text(Localizer::GetText(key));
}

void LocalisedLabel::DescribeClass(ambrel::ClassBuilder<LocalisedLabel>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(LocalisedLabel, text)
        .VELTO_FIELD(LocalisedLabel, key)
        .VELTO_FIELD(LocalisedLabel, localise)
        .VELTO_FIELD(LocalisedLabel, textRenderer)
        .VELTO_FIELD(LocalisedLabel, fontTexture, kRunTime)
        .VELTO_FIELD(LocalisedLabel, font, kRunTime)
        .VELTO_FIELD(LocalisedLabel, language, kRunTime)
        .VELTO_FIELD(LocalisedLabel, languageHandler, kRunTime)
        .VELTO_METHOD(LocalisedLabel, SetText)
        .VELTO_METHOD(LocalisedLabel, GetText)
        .VELTO_METHOD(LocalisedLabel, CheckLanguage)
        .VELTO_METHOD(LocalisedLabel, OnLanguageChanged)
        .VELTO_METHOD(LocalisedLabel, ApplyFont, ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .VELTO_METHOD(LocalisedLabel, Refresh, ambrel::kMethodPublic | ambrel::kMethodVirtual);
}

// ---- LocalisedTexture ----

void LocalisedTexture::Awake()
{
    Ref<VeltoEngine::Renderer> renderer = GetComponent<VeltoEngine::Renderer>();
    // Without a renderer the material stays null and Refresh does nothing from then on.
    if (VeltoEngine::Object::Exists(renderer))
        material = renderer->get_material();
    languageHandler = LanguageChangedHandler::Create<&LocalisedTexture::OnLanguageChanged>(Ref<LocalisedTexture>(this));
    Localizer::add_LanguageChanged(languageHandler);
}

void LocalisedTexture::Start()
{
    // Loads without comparing languages, so the texture is fetched once at the start in language 0
    // too.
    Refresh();
}

void LocalisedTexture::OnDestroy()
{
    Localizer::remove_LanguageChanged(languageHandler);
}

void LocalisedTexture::OnLanguageChanged(int32_t)
{
    // The index is ignored because Refresh asks the Localizer itself, which looks the key up in
    // its current language.
    Refresh();
}

void LocalisedTexture::Refresh()
{
    if (material.GetObject() == nullptr)
        return;
    // A missing key or language is bad scene data: the scene goes on with
    // the texture it has.
    Try(
        [&]
        {
            // The lookup comes before the material is touched, so when it throws the old texture
            // is still in place.
            Ref<VeltoEngine::Texture> texture = As<VeltoEngine::Texture>(Localizer::get_Instance()->GetAsset(key));
            material->SetTexture(Text(kTextureProperty), texture);
        },
        Catch<System::Exception>(
            [&]
            {
                VeltoEngine::Debug::LogAsError(Ref<System::Object>(
                    Text("LocalisedTexture " + Utf8(get_name()) + ": no texture for the key \"" + Utf8(key) + "\"")));
            }));
}

void LocalisedTexture::DescribeClass(ambrel::ClassBuilder<LocalisedTexture>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(LocalisedTexture, key)
        .VELTO_FIELD(LocalisedTexture, material, kRunTime)
        .VELTO_FIELD(LocalisedTexture, languageHandler, kRunTime)
        .VELTO_METHOD(LocalisedTexture, OnLanguageChanged)
        .VELTO_METHOD(LocalisedTexture, Refresh);
}
} // namespace tovanix
