#include "Scripts/VeltoEngine/TextGenerator.h"

#include <bit>
#include <exception>

#include "Runtime/math/Color.h"
#include "Runtime/math/Rect.h"
#include "Scripts/VeltoEngine/Debug.h"

namespace VeltoEngine
{
namespace
{
bool SameText(System::String* a, System::String* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return a->ContentEquals(b);
}

int32_t Flag(bool value)
{
    return value ? 1 : 0;
}
} // namespace

bool TextGenerationSettings::SameAs(const TextGenerationSettings& other) const
{
    return font.Get() == other.font.Get() && color.r == other.color.r && color.g == other.color.g &&
           color.b == other.color.b && color.a == other.color.a && fontSize == other.fontSize &&
           lineSpacing == other.lineSpacing && richText == other.richText && scaleFactor == other.scaleFactor &&
           fontStyle == other.fontStyle && anchor == other.anchor && alignToGlyphBounds == other.alignToGlyphBounds &&
           bestFit == other.bestFit && bestFitMinSize == other.bestFitMinSize &&
           bestFitMaxSize == other.bestFitMaxSize && measureOverflow == other.measureOverflow &&
           verticalMode == other.verticalMode && horizontalMode == other.horizontalMode &&
           extents.x == other.extents.x && extents.y == other.extents.y && pivot.x == other.pivot.x &&
           pivot.y == other.pivot.y && keepOutOfBounds == other.keepOutOfBounds;
}

void TextGenerationSettings::DescribeClass(ambrel::ClassBuilder<TextGenerationSettings>& c)
{
    c.VELTO_FIELD(TextGenerationSettings, font)
        .VELTO_FIELD(TextGenerationSettings, color)
        .VELTO_FIELD(TextGenerationSettings, fontSize)
        .VELTO_FIELD(TextGenerationSettings, lineSpacing)
        .VELTO_FIELD(TextGenerationSettings, richText)
        .VELTO_FIELD(TextGenerationSettings, scaleFactor)
        .VELTO_FIELD(TextGenerationSettings, fontStyle)
        .VELTO_FIELD(TextGenerationSettings, anchor)
        .VELTO_FIELD(TextGenerationSettings, alignToGlyphBounds)
        .VELTO_FIELD(TextGenerationSettings, bestFit)
        .VELTO_FIELD(TextGenerationSettings, bestFitMinSize)
        .VELTO_FIELD(TextGenerationSettings, bestFitMaxSize)
        .VELTO_FIELD(TextGenerationSettings, measureOverflow)
        .VELTO_FIELD(TextGenerationSettings, verticalMode)
        .VELTO_FIELD(TextGenerationSettings, horizontalMode)
        .VELTO_FIELD(TextGenerationSettings, extents)
        .VELTO_FIELD(TextGenerationSettings, pivot)
        .VELTO_FIELD(TextGenerationSettings, keepOutOfBounds);
}

void TextGenerator::Ctor(int32_t initialCapacity)
{
    const int32_t characters = initialCapacity > 0 ? initialCapacity + 1 : 1;
    vertices = New<VertexList>(characters * 4);
    characterRecords = New<CharacterList>(characters);
    lineRecords = New<LineList>(20);
    static InternalCall<void(System::Object*)> s_Init("VeltoEngine.TextGenerator::Init()");
    s_Init(this);
}

void TextGenerator::Finalize()
{
    static InternalCall<void(System::Object*)> s_Dispose("VeltoEngine.TextGenerator::Dispose_cpp()");
    s_Dispose(this);
}

uint32_t TextGenerator::Generate(Ref<System::String> text, TextGenerationSettings settings)
{
    static InternalCall<int32_t(System::Object*, System::String*, VeltoEngine::Object*, ColorRGBAf*, int32_t, float,
                                float, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                float, float, float, float, int32_t, int32_t, uint32_t*)>
        s_Populate("VeltoEngine.TextGenerator::INTERNAL_CALL_Populate_Internal_cpp(VeltoEngine.TextGenerator,"
                   "System.String,VeltoEngine.Font,VeltoEngine.Color&,System.Int32,System.Single,System.Single,"
                   "VeltoEngine.FontStyle,System.Boolean,System.Boolean,System.Int32,System.Int32,System.Int32,"
                   "System.Int32,System.Boolean,VeltoEngine.TextAnchor,System.Single,System.Single,"
                   "System.Single,System.Single,System.Boolean,System.Boolean,System.UInt32&)");
    if (text.Get() == nullptr)
        text = System::String::New("");
    ColorRGBAf colour = std::bit_cast<ColorRGBAf>(settings.color);
    uint32_t error = 0;
    // Stale until the layout below has finished: a failed one leaves
    // nothing that would be taken for it.
    hasGenerated = false;
    s_Populate(this, text.Get(), settings.font.Get(), &colour, settings.fontSize, settings.scaleFactor,
               settings.lineSpacing, settings.fontStyle, Flag(settings.richText), Flag(settings.bestFit),
               settings.bestFitMinSize, settings.bestFitMaxSize, settings.verticalMode, settings.horizontalMode,
               Flag(settings.measureOverflow), settings.anchor, settings.extents.x, settings.extents.y,
               settings.pivot.x, settings.pivot.y, Flag(settings.keepOutOfBounds), Flag(settings.alignToGlyphBounds),
               &error);
    lastText = text;
    lastSettings = settings;
    lastError = error;
    hasGenerated = true;
    verticesFetched = false;
    charactersFetched = false;
    linesFetched = false;
    return error;
}

bool TextGenerator::Populate(Ref<System::String> text, TextGenerationSettings settings)
{
    if (hasGenerated && SameText(text.Get(), lastText.Get()) && settings.SameAs(lastSettings))
        return lastError == 0;
    return Generate(text, settings) == 0;
}

bool TextGenerator::PopulateWithError(Ref<System::String> text, TextGenerationSettings settings,
                                      Ref<VeltoEngine::Object> context)
{
    const bool fine = Populate(text, settings);
    if (lastError & kErrorStaticFontSize)
        Debug::LogAsErrorWithContext(
            System::String::New("Font size and style overrides are only supported for dynamic fonts."), context);
    if (lastError & kErrorStaticFontStyle)
        Debug::LogAsErrorWithContext(System::String::New("A static font keeps the style it was imported with."),
                                     context);
    return fine;
}

float TextGenerator::GetPreferredWidth(Ref<System::String> text, TextGenerationSettings settings)
{
    TextGenerationSettings measured = settings;
    measured.horizontalMode = 1;
    measured.verticalMode = 1;
    measured.measureOverflow = true;
    Populate(text, measured);
    return get_RectExtents().m_Width;
}

float TextGenerator::GetPreferredHeight(Ref<System::String> text, TextGenerationSettings settings)
{
    TextGenerationSettings measured = settings;
    measured.verticalMode = 1;
    measured.measureOverflow = true;
    Populate(text, measured);
    return get_RectExtents().m_Height;
}

Ref<TextGenerator::VertexList> TextGenerator::get_Vertices()
{
    if (!verticesFetched)
    {
        static InternalCall<void(System::Object*, System::Object*)> s_Call(
            "VeltoEngine.TextGenerator::GetVerticesInternal(System.Object)");
        s_Call(this, vertices.Get());
        verticesFetched = true;
    }
    return vertices;
}

Ref<TextGenerator::CharacterList> TextGenerator::get_Characters()
{
    if (!charactersFetched)
    {
        static InternalCall<void(System::Object*, System::Object*)> s_Call(
            "VeltoEngine.TextGenerator::GetCharactersInternal(System.Object)");
        s_Call(this, characterRecords.Get());
        charactersFetched = true;
    }
    return characterRecords;
}

Ref<TextGenerator::LineList> TextGenerator::get_Lines()
{
    if (!linesFetched)
    {
        static InternalCall<void(System::Object*, System::Object*)> s_Call(
            "VeltoEngine.TextGenerator::GetLinesInternal(System.Object)");
        s_Call(this, lineRecords.Get());
        linesFetched = true;
    }
    return lineRecords;
}

int32_t TextGenerator::get_CharacterCount()
{
    static InternalCall<int32_t(System::Object*)> s_Call("VeltoEngine.TextGenerator::get_characterCount()");
    return s_Call(this);
}

int32_t TextGenerator::get_LineCount()
{
    static InternalCall<int32_t(System::Object*)> s_Call("VeltoEngine.TextGenerator::get_lineCount()");
    return s_Call(this);
}

Rect TextGenerator::get_RectExtents()
{
    static InternalCall<void(System::Object*, Rectf*)> s_Call(
        "VeltoEngine.TextGenerator::INTERNAL_get_rectExtents(VeltoEngine.Rect&)");
    Rectf extents(0.0f, 0.0f, 0.0f, 0.0f);
    s_Call(this, &extents);
    return Rect(extents.x, extents.y, extents.width, extents.height);
}

void TextGenerator::DescribeClass(ambrel::ClassBuilder<TextGenerator>& c)
{
    using Populated = bool (TextGenerator::*)(Ref<System::String>, TextGenerationSettings);
    c.Field("m_Ptr", &TextGenerator::m_Ptr, ambrel::kFieldPrivate)
        .Field("m_LastText", &TextGenerator::lastText, ambrel::kFieldPrivate)
        .Field("m_LastSettings", &TextGenerator::lastSettings, ambrel::kFieldPrivate)
        .Field("m_Generated", &TextGenerator::hasGenerated, ambrel::kFieldPrivate)
        .Field("m_LastError", &TextGenerator::lastError, ambrel::kFieldPrivate)
        .Field("m_Vertices", &TextGenerator::vertices, ambrel::kFieldPrivate)
        .Field("m_CharacterRecords", &TextGenerator::characterRecords, ambrel::kFieldPrivate)
        .Field("m_LineRecords", &TextGenerator::lineRecords, ambrel::kFieldPrivate)
        .Field("m_VerticesFetched", &TextGenerator::verticesFetched, ambrel::kFieldPrivate)
        .Field("m_CharactersFetched", &TextGenerator::charactersFetched, ambrel::kFieldPrivate)
        .Field("m_LinesFetched", &TextGenerator::linesFetched, ambrel::kFieldPrivate)
        .Constructor<static_cast<void (TextGenerator::*)()>(&TextGenerator::Ctor)>()
        .Constructor<static_cast<void (TextGenerator::*)(int32_t)>(&TextGenerator::Ctor)>()
        .Finalizer<&TextGenerator::Finalize>()
        .Method<&TextGenerator::Invalidate>("Invalidate")
        .Method<static_cast<Populated>(&TextGenerator::Populate)>("Populate")
        .Method<&TextGenerator::PopulateWithError>("PopulateWithError")
        .Method<&TextGenerator::GetPreferredWidth>("GetPreferredWidth")
        .Method<&TextGenerator::GetPreferredHeight>("GetPreferredHeight")
        .Method<&TextGenerator::get_Vertices>("get_Vertices")
        .Method<&TextGenerator::get_Characters>("get_Characters")
        .Method<&TextGenerator::get_Lines>("get_Lines")
        .Method<&TextGenerator::get_CharacterCount>("get_CharacterCount")
        .Method<&TextGenerator::get_VisibleCharacterCount>("get_VisibleCharacterCount")
        .Method<&TextGenerator::get_LineCount>("get_LineCount")
        .Method<&TextGenerator::get_RectExtents>("get_RectExtents");
}

void DescribeTextGeneratorClasses(ambrel::ImageBuilder& image)
{
    image.Add<TextGenerationSettings>("VeltoEngine", "TextGenerationSettings");
    image.Add<TextGenerator>("VeltoEngine", "TextGenerator");
}
} // namespace VeltoEngine
