/*
 * Lays out text through a native generator and gives scripts the resulting vertices, characters,
 * lines, counts and extents. A request first goes to a cache check that compares the text and
 * settings with the last finished layout; on a mismatch the settings are adjusted to what the font
 * supports, the native runs and its error bits are kept. The three lists are created once by the
 * constructor and refilled on first use after each new layout. Counts and extents are asked of the
 * native on every call, so they follow whichever layout ran last, including one made only to
 * measure.
 */
#include "Scripts/VeltoEngine/TextGenerator.h"

#include <bit>
#include <exception>

#include "Runtime/math/Color.h"
#include "Runtime/math/Rect.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/Mathf.h"

namespace VeltoEngine
{
namespace
{
// A null string matches only another null. Null and empty text therefore count as different
// requests, although both reach the native as empty text.
bool TextGeneratorSameString(System::String* a, System::String* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return a->ContentEquals(b);
}

// The native signatures below take booleans as 32-bit integers, so flags are passed as exactly 0
// or 1.
int32_t TextGeneratorFlag(bool value)
{
    return value ? 1 : 0;
}

// The settings check and the layout entry both ask this one question, so they agree on whether
// there is a font to work with.
bool TextGeneratorFontAlive(const Ref<Font>& font)
{
    return VeltoEngine::Object::Exists(Ref<VeltoEngine::Object>(font));
}

// A one-argument message array for the formatted logs.
Ref<Array<System::Object>> TextGeneratorLogArgument(Ref<System::Object> argument)
{
    Ref<Array<System::Object>> args(Array<System::Object>::New(1));
    (*args)[0] = argument;
    return args;
}
} // namespace

// Decides whether a cached layout can be reused. Floats match within the NearlyEqual tolerance, so
// a tiny change of colour or extents keeps the old layout, while integers, modes and flags must
// match exactly. The fonts are compared as engine objects by AreEqual.
bool TextGenerationSettings::Equals(const TextGenerationSettings& other) const
{
    return Mathf::NearlyEqual(vertexColor.r, other.vertexColor.r) &&
           Mathf::NearlyEqual(vertexColor.g, other.vertexColor.g) &&
           Mathf::NearlyEqual(vertexColor.b, other.vertexColor.b) &&
           Mathf::NearlyEqual(vertexColor.a, other.vertexColor.a) && requestedSize == other.requestedSize &&
           Mathf::NearlyEqual(scaleFactor, other.scaleFactor) && bestFitMinSize == other.bestFitMinSize &&
           bestFitMaxSize == other.bestFitMaxSize && Mathf::NearlyEqual(lineSpacing, other.lineSpacing) &&
           requestedStyle == other.requestedStyle && richText == other.richText && layoutAnchor == other.layoutAnchor &&
           alignToGeometry == other.alignToGeometry && resizeForBestFit == other.resizeForBestFit &&
           computeExtents == other.computeExtents && horizontalOverflowMode == other.horizontalOverflowMode &&
           verticalOverflowMode == other.verticalOverflowMode &&
           Mathf::NearlyEqual(layoutExtents.x, other.layoutExtents.x) &&
           Mathf::NearlyEqual(layoutExtents.y, other.layoutExtents.y) &&
           Mathf::NearlyEqual(layoutPivot.x, other.layoutPivot.x) &&
           Mathf::NearlyEqual(layoutPivot.y, other.layoutPivot.y) &&
           VeltoEngine::Object::AreEqual(Ref<VeltoEngine::Object>(font), Ref<VeltoEngine::Object>(other.font));
}

void TextGenerationSettings::DescribeClass(ambrel::ClassBuilder<TextGenerationSettings>& c)
{
    c.VELTO_FIELD(TextGenerationSettings, font)
        .VELTO_FIELD(TextGenerationSettings, vertexColor)
        .VELTO_FIELD(TextGenerationSettings, requestedSize)
        .VELTO_FIELD(TextGenerationSettings, lineSpacing)
        .VELTO_FIELD(TextGenerationSettings, richText)
        .VELTO_FIELD(TextGenerationSettings, scaleFactor)
        .VELTO_FIELD(TextGenerationSettings, requestedStyle)
        .VELTO_FIELD(TextGenerationSettings, layoutAnchor)
        .VELTO_FIELD(TextGenerationSettings, alignToGeometry)
        .VELTO_FIELD(TextGenerationSettings, resizeForBestFit)
        .VELTO_FIELD(TextGenerationSettings, bestFitMinSize)
        .VELTO_FIELD(TextGenerationSettings, bestFitMaxSize)
        .VELTO_FIELD(TextGenerationSettings, computeExtents)
        .VELTO_FIELD(TextGenerationSettings, verticalOverflowMode)
        .VELTO_FIELD(TextGenerationSettings, horizontalOverflowMode)
        .VELTO_FIELD(TextGenerationSettings, layoutExtents)
        .VELTO_FIELD(TextGenerationSettings, layoutPivot)
        .VELTO_FIELD(TextGenerationSettings, includeOutOfBounds);
}

void TextGenerator::Ctor(int32_t initialCapacity)
{
    // A negative capacity would make the lists refuse their size.
    const int32_t characters = initialCapacity > 0 ? initialCapacity + 1 : 1;
    // Each character gets four vertices, and one spare character is added: a capacity of 10 gives
    // room for 11 characters and 44 vertices. Zero or less gives 1 and 4.
    m_VertexList = New<UIVertexList>(characters * 4);
    m_CharacterList = New<UICharInfoList>(characters);
    // The line list starts at a fixed size, independent of the requested capacity.
    m_LineList = New<UILineInfoList>(20);
    // The function-local static holds one binding for the whole process, shared by all generators;
    // the other native calls below follow the same pattern. Init comes last, so a list that fails
    // to allocate leaves before the native side is set up.
    static InternalCall<void(System::Object*)> s_Init("VeltoEngine.TextGenerator::Init()");
    s_Init(this);
}

void TextGenerator::Dispose()
{
    static InternalCall<void(System::Object*)> s_Dispose("VeltoEngine.TextGenerator::Dispose_cpp()");
    s_Dispose(this);
}

// The finaliser takes the same path as an explicit Dispose, so a generator that a script never
// disposes still releases its native side.
void TextGenerator::Finalize()
{
    Dispose();
}

// Works on its own copy of the settings and returns it, so the caller's request stays as it was.
// PopulateAlways relies on this to remember the request and lay out the adjusted form.
TextGenerationSettings TextGenerator::ValidatedSettings(TextGenerationSettings settings)
{
    const bool alive = TextGeneratorFontAlive(settings.font);
    // A dynamic font supports all of these options, so the settings pass unchanged. Below this
    // point the font is either not dynamic or not there.
    if (alive && settings.font->get_dynamic())
        return settings;
    // For a font that is not dynamic, size 24 with style 1 becomes 0 and 0 after one warning.
    // Settings that already hold zeros pass silently.
    if (settings.requestedSize != 0 || settings.requestedStyle != 0)
    {
        // The warning needs the font's name, so without a live font the overrides are cleared with
        // no message.
        if (alive)
            Debug::LogWarningFormatWithContext(
                Ref<VeltoEngine::Object>(settings.font),
                System::String::New("Font size and style overrides are only supported for dynamic fonts. Font '{0}' "
                                    "is not dynamic."),
                TextGeneratorLogArgument(settings.font->get_name()));
        settings.requestedSize = 0;
        settings.requestedStyle = 0;
    }
    // Checked separately from size and style, so one call can log both warnings.
    if (settings.resizeForBestFit)
    {
        if (alive)
            Debug::LogWarningFormatWithContext(
                Ref<VeltoEngine::Object>(settings.font),
                System::String::New("Best fit is only supported for dynamic fonts. Font '{0}' is not dynamic."),
                TextGeneratorLogArgument(settings.font->get_name()));
        settings.resizeForBestFit = false;
    }
    return settings;
}

uint32_t TextGenerator::Populate_Internal(Ref<System::String> str, const TextGenerationSettings& settings)
{
    // Without a font the native is never called, and the error code is the whole result.
    if (!TextGeneratorFontAlive(settings.font))
        return kErrorNoFont;
    uint32_t errors = 0;
    // The returned success flag is not used; callers judge the result by the error bits alone.
    Populate_Internal_cpp(str, settings, errors);
    return errors;
}

bool TextGenerator::Populate_Internal_cpp(Ref<System::String> str, const TextGenerationSettings& settings,
                                          uint32_t& errors)
{
    // The argument order follows the signature text and differs from the field order in the
    // settings: the vertical overflow mode comes before the horizontal one. Many neighbours share
    // the type int32_t, so two swapped arguments would still compile and only show up as a wrong
    // layout.
    static InternalCall<int32_t(System::Object*, System::String*, VeltoEngine::Object*, ColorRGBAf*, int32_t, float,
                                float, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                float, float, float, float, int32_t, int32_t, uint32_t*)>
        s_Populate("VeltoEngine.TextGenerator::INTERNAL_CALL_Populate_Internal_cpp(VeltoEngine.TextGenerator,"
                   "System.String,VeltoEngine.Font,VeltoEngine.Color&,System.Int32,System.Single,System.Single,"
                   "VeltoEngine.FontStyle,System.Boolean,System.Boolean,System.Int32,System.Int32,System.Int32,"
                   "System.Int32,System.Boolean,VeltoEngine.TextAnchor,System.Single,System.Single,"
                   "System.Single,System.Single,System.Boolean,System.Boolean,System.UInt32&)");
    // The native lays out text, never a missing one: null is the empty text.
    if (str.Get() == nullptr)
        str = System::String::New("");
    // The native takes the colour through a pointer to its own type, so the script colour is
    // copied bit for bit into a local. The cast compiles only if both types have the same size.
    ColorRGBAf colour = std::bit_cast<ColorRGBAf>(settings.vertexColor);
    // Cleared first, so the caller never sees bits left from an earlier use of the variable.
    errors = 0;
    return s_Populate(this, str.Get(), settings.font.Get(), &colour, settings.requestedSize, settings.scaleFactor,
                      settings.lineSpacing, settings.requestedStyle, TextGeneratorFlag(settings.richText),
                      TextGeneratorFlag(settings.resizeForBestFit), settings.bestFitMinSize, settings.bestFitMaxSize,
                      settings.verticalOverflowMode, settings.horizontalOverflowMode,
                      TextGeneratorFlag(settings.computeExtents), settings.layoutAnchor, settings.layoutExtents.x,
                      settings.layoutExtents.y, settings.layoutPivot.x, settings.layoutPivot.y,
                      TextGeneratorFlag(settings.includeOutOfBounds), TextGeneratorFlag(settings.alignToGeometry),
                      &errors) != 0;
}

// Runs a layout without looking at the cache and records the request for later comparisons.
uint32_t TextGenerator::PopulateAlways(Ref<System::String> str, TextGenerationSettings settings)
{
    m_LastString = str;
    // The request is stored as it was asked, before validation. If size 24 is asked of a font that
    // is not dynamic, 24 is remembered although 0 is laid out, so the same request matches next
    // time and neither lays out nor warns again.
    m_LastSettings = settings;
    // The lists still hold the previous layout. Clearing the flags makes the next access to each
    // one fetch it again.
    m_VerticesCached = false;
    m_CharactersCached = false;
    m_LinesCached = false;
    // Not cached until the layout below has finished: one that raised leaves
    // nothing a later call would take for its result.
    m_HasGenerated = false;
    const uint32_t errors = Populate_Internal(str, ValidatedSettings(settings));
    // Error bits are kept like any other result, so repeating a failed request returns the same
    // bits without another attempt.
    m_LastErrors = errors;
    m_HasGenerated = true;
    return errors;
}

uint32_t TextGenerator::PopulateWithErrors(Ref<System::String> str, TextGenerationSettings settings)
{
    // The flag is tested first because the stored text and settings describe a usable result only
    // after a layout has finished.
    if (m_HasGenerated && TextGeneratorSameString(str.Get(), m_LastString.Get()) && settings.Equals(m_LastSettings))
        return m_LastErrors;
    return PopulateAlways(str, settings);
}

bool TextGenerator::Populate(Ref<System::String> str, TextGenerationSettings settings)
{
    return PopulateWithErrors(str, settings) == 0;
}

// Unlike Populate, this form also logs what went wrong, with the given context object. The
// messages come from the returned bits, so they appear again on each call even when the layout
// itself is reused from the cache.
bool TextGenerator::PopulateWithError(Ref<System::String> str, TextGenerationSettings settings,
                                      Ref<VeltoEngine::Object> context)
{
    const uint32_t errors = PopulateWithErrors(str, settings);
    if (errors == 0)
        return true;
    // The bits are tested one by one, so both messages can appear for one call. An error with
    // neither bit set returns false without a message.
    if (errors & kErrorCustomSizeOnNonDynamicFont)
        Debug::LogErrorFormatWithContext(
            context,
            System::String::New("Font size and style overrides are only supported for dynamic fonts. Font "
                                "'{0}' is not dynamic."),
            TextGeneratorLogArgument(Ref<System::Object>(settings.font)));
    if (errors & kErrorCustomStyleOnNonDynamicFont)
        Debug::LogErrorFormatWithContext(
            context,
            System::String::New("Font style overrides are only supported for dynamic fonts. Font '{0}' is "
                                "not dynamic."),
            TextGeneratorLogArgument(Ref<System::Object>(settings.font)));
    return false;
}

// Measures by running a real layout with changed settings. That layout replaces the last one: the
// lists and counts read afterwards describe it, and a later Populate with the caller's own
// settings lays out again if they differ from the ones used here.
float TextGenerator::GetPreferredWidth(Ref<System::String> str, TextGenerationSettings settings)
{
    settings.horizontalOverflowMode = 1;
    settings.verticalOverflowMode = 1;
    settings.computeExtents = true;
    PopulateWithErrors(str, settings);
    return get_rectExtents().m_Width;
}

// The horizontal mode stays as the caller set it, so the height is measured under the caller's own
// horizontal rule. Like the width, this can replace the current layout.
float TextGenerator::GetPreferredHeight(Ref<System::String> str, TextGenerationSettings settings)
{
    settings.verticalOverflowMode = 1;
    settings.computeExtents = true;
    PopulateWithErrors(str, settings);
    return get_rectExtents().m_Height;
}

// Fills the caller's list straight from the native and leaves the cached list and its flag alone,
// so every call does the work again.
void TextGenerator::GetVertices(Ref<UIVertexList> vertices)
{
    static InternalCall<void(System::Object*, System::Object*)> s_Call(
        "VeltoEngine.TextGenerator::GetVerticesInternal(System.Object)");
    s_Call(this, vertices.Get());
}

void TextGenerator::GetCharacters(Ref<UICharInfoList> characters)
{
    static InternalCall<void(System::Object*, System::Object*)> s_Call(
        "VeltoEngine.TextGenerator::GetCharactersInternal(System.Object)");
    s_Call(this, characters.Get());
}

void TextGenerator::GetLines(Ref<UILineInfoList> lines)
{
    static InternalCall<void(System::Object*, System::Object*)> s_Call(
        "VeltoEngine.TextGenerator::GetLinesInternal(System.Object)");
    s_Call(this, lines.Get());
}

// Returns the generator's own list, the same object every time. A reference kept by a caller shows
// new contents once the list is fetched after another layout, and changes made to it stay until
// then.
Ref<TextGenerator::UIVertexList> TextGenerator::VertexList()
{
    if (!m_VerticesCached)
    {
        GetVertices(m_VertexList);
        // Set only after the fetch has returned, so a fetch that raises is tried again on the next
        // access.
        m_VerticesCached = true;
    }
    return m_VertexList;
}

// Has its own flag, so reading the characters does not fetch the vertices or the lines.
Ref<TextGenerator::UICharInfoList> TextGenerator::CharacterList()
{
    if (!m_CharactersCached)
    {
        GetCharacters(m_CharacterList);
        m_CharactersCached = true;
    }
    return m_CharacterList;
}

// Follows the same rule as the other two lists: one fetch per layout, on first access.
Ref<TextGenerator::UILineInfoList> TextGenerator::LineList()
{
    if (!m_LinesCached)
    {
        GetLines(m_LineList);
        m_LinesCached = true;
    }
    return m_LineList;
}

int32_t TextGenerator::get_characterCount()
{
    static InternalCall<int32_t(System::Object*)> s_Call("VeltoEngine.TextGenerator::get_characterCount()");
    return s_Call(this);
}

int32_t TextGenerator::get_lineCount()
{
    static InternalCall<int32_t(System::Object*)> s_Call("VeltoEngine.TextGenerator::get_lineCount()");
    return s_Call(this);
}

// The native writes an engine rectangle through the pointer, and its four values are copied into
// the script type. It starts at zero, so the result is defined even if the native leaves it
// untouched.
Rect TextGenerator::get_rectExtents()
{
    static InternalCall<void(System::Object*, Rectf*)> s_Call(
        "VeltoEngine.TextGenerator::INTERNAL_get_rectExtents(VeltoEngine.Rect&)");
    Rectf extents(0.0f, 0.0f, 0.0f, 0.0f);
    s_Call(this, &extents);
    return Rect(extents.x, extents.y, extents.width, extents.height);
}

// Lists the fields and methods that scripts can see by name, so a renamed member has to keep its
// text here. The casts choose between the two constructor overloads, and the steps between
// Populate and the native are registered as private.
void TextGenerator::DescribeClass(ambrel::ClassBuilder<TextGenerator>& c)
{
    constexpr uint32_t kPrivate = ambrel::kMethodPrivate;
    c.Field("m_Ptr", &TextGenerator::m_Ptr, ambrel::kFieldPrivate)
        .Field("m_LastString", &TextGenerator::m_LastString, ambrel::kFieldPrivate)
        .Field("m_LastSettings", &TextGenerator::m_LastSettings, ambrel::kFieldPrivate)
        .Field("m_HasGenerated", &TextGenerator::m_HasGenerated, ambrel::kFieldPrivate)
        .Field("m_LastErrors", &TextGenerator::m_LastErrors, ambrel::kFieldPrivate)
        .Field("m_VertexList", &TextGenerator::m_VertexList, ambrel::kFieldPrivate)
        .Field("m_CharacterList", &TextGenerator::m_CharacterList, ambrel::kFieldPrivate)
        .Field("m_LineList", &TextGenerator::m_LineList, ambrel::kFieldPrivate)
        .Field("m_VerticesCached", &TextGenerator::m_VerticesCached, ambrel::kFieldPrivate)
        .Field("m_CharactersCached", &TextGenerator::m_CharactersCached, ambrel::kFieldPrivate)
        .Field("m_LinesCached", &TextGenerator::m_LinesCached, ambrel::kFieldPrivate)
        .Constructor<static_cast<void (TextGenerator::*)()>(&TextGenerator::Ctor)>()
        .Constructor<static_cast<void (TextGenerator::*)(int32_t)>(&TextGenerator::Ctor)>()
        .Finalizer<&TextGenerator::Finalize>()
        .Method<&TextGenerator::Dispose>("Dispose")
        .Method<&TextGenerator::Invalidate>("Invalidate")
        .Method<&TextGenerator::Populate>("Populate")
        .Method<&TextGenerator::PopulateWithError>("PopulateWithError")
        .Method<&TextGenerator::PopulateWithErrors>("PopulateWithErrors", kPrivate)
        .Method<&TextGenerator::PopulateAlways>("PopulateAlways", kPrivate)
        .Method<&TextGenerator::ValidatedSettings>("ValidatedSettings", kPrivate)
        .Method<&TextGenerator::GetPreferredWidth>("GetPreferredWidth")
        .Method<&TextGenerator::GetPreferredHeight>("GetPreferredHeight")
        .Method<&TextGenerator::VertexList>("VertexList")
        .Method<&TextGenerator::CharacterList>("CharacterList")
        .Method<&TextGenerator::LineList>("LineList")
        .Method<&TextGenerator::GetVertices>("GetVertices")
        .Method<&TextGenerator::GetCharacters>("GetCharacters")
        .Method<&TextGenerator::GetLines>("GetLines")
        .Method<&TextGenerator::get_characterCount>("get_characterCount")
        .Method<&TextGenerator::VisibleCharacterCount>("VisibleCharacterCount")
        .Method<&TextGenerator::get_lineCount>("get_lineCount")
        .Method<&TextGenerator::get_rectExtents>("get_rectExtents");
}

void DescribeTextGeneratorClasses(ambrel::ImageBuilder& image)
{
    // The settings type is added before the generator, which holds a value of it in
    // m_LastSettings.
    image.Add<TextGenerationSettings>("VeltoEngine", "TextGenerationSettings");
    image.Add<TextGenerator>("VeltoEngine", "TextGenerator");
}
} // namespace VeltoEngine
