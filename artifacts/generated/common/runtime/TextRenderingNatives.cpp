// Natives of VeltoEngine.TextMesh, VeltoEngine.Font and VeltoEngine.TextGenerator.
// TextMesh and Font are engine-object wrappers; a TextGenerator wrapper owns a
// NativeTextGenerator record in its first field, and its natives raise
// NullReferenceException "GetRef" for a null wrapper or an empty field.
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

#include <cstddef>
#include <cstring>

#include "Platform/ambrel/RuntimeApi.h"
#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/math/Rect.h"
#include "Runtime/textrendering/Font.h"
#include "Runtime/textrendering/NativeTextGenerator.h"
#include "Runtime/textrendering/TextMesh.h"
#include "Scripts/VeltoEngine/Object.h"
#include "Scripts/VeltoEngine/UIVertex.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/FillScriptList.h"
#include "artifacts/generated/common/runtime/NativeHandleWrapper.h"

namespace
{
using ScriptObject = VeltoEngine::Object;
using TextRendering::Font;
using TextRendering::NativeTextGenerator;
using TextRenderingPrivate::TextMesh;

// TextFillList copies engine records into script elements byte for byte, so the absolute sizes are
// pinned here and a field added to one of these records stops the build. Only the size is tested:
// two fields of equal width that trade places still pass, so the field order has to be kept in
// step by hand.
static_assert(sizeof(TextRendering::UIVertex) == 76, "the script UIVertex layout");
static_assert(sizeof(TextRendering::UICharInfo) == 12, "the script UICharInfo layout");
static_assert(sizeof(TextRendering::UILineInfo) == 16, "the script UILineInfo layout");

// The script generator is a plain object (no engine object), its record in
// its first field.
NativeTextGenerator* TextGeneratorRecord(ScriptingObjectPtr self)
{
    // The null test comes first so that the handle is read only from a real wrapper. A null
    // wrapper and an empty field both end up as a null record and share the one raise below.
    NativeTextGenerator* record = self != nullptr ? static_cast<NativeTextGenerator*>(NativeHandleOf(self)) : nullptr;
    if (record == nullptr)
        RaiseNullReferenceException("GetRef");
    // Never null here, so callers use the record without a test of their own. TextGeneratorDispose
    // empties the field, so a native called on a disposed generator raises above instead of
    // reaching freed memory.
    return record;
}

// Refills the script list in place from the engine's records, whose layout
// is the script type's.
template <typename Script, typename Engine>
void TextFillList(System::Object* list, const std::vector<Engine>& records)
{
    // Checked at compile time for each pair of types the template is used with, since the copy
    // below takes its length from the script type and reads that many bytes from the engine
    // record.
    static_assert(sizeof(Script) == sizeof(Engine), "the script record's layout");
    // The callback builds element i on demand from the engine vector. It captures by reference, so
    // it is usable only while this call is running.
    FillScriptList<Script>(list, "list", static_cast<int32_t>(records.size()),
                           [&](int32_t i)
                           {
                               Script element;
                               // The two record types are unrelated in C++, so the bytes are
                               // copied rather than read through a cast pointer.
                               std::memcpy(static_cast<void*>(&element), &records[size_t(i)], sizeof(Script));
                               return element;
                           });
}

// ---- TextMesh -------------------------------------------------------------

System::String* TextMeshGetText(ScriptObject* self)
{
    // This is a reference to the engine's string, not a copy, and the new script string is made
    // from it before the native returns. The length is passed along, so it need not be found from
    // a terminator.
    const core::string& text = NativeObjectOrThrow<TextMesh>(self)->GetText();
    return NewScriptStringLen(text.c_str(), static_cast<uint32_t>(text.size()));
}

void TextMeshSetText(ScriptObject* self, System::String* text)
{
    // The wrapper is resolved before the text is converted, so a dead TextMesh raises before any
    // conversion work is done.
    TextMesh* textMesh = NativeObjectOrThrow<TextMesh>(self);
    textMesh->SetText(ScriptStringToEngineString(text));
}

ScriptingObjectPtr TextMeshGetFont(ScriptObject* self)
{
    return ScriptWrapperOf(NativeObjectOrThrow<TextMesh>(self)->GetFont());
}

void TextMeshSetFont(ScriptObject* self, ScriptObject* font)
{
    TextMesh* textMesh = NativeObjectOrThrow<TextMesh>(self);
    // The font is looked up through its instance ID, and whatever the cast yields is handed to
    // SetFont. TextGeneratorPopulate is stricter: it resolves its font with NativeObjectOrThrow.
    const InstanceID id = InstanceIDOfScriptObject(static_cast<ScriptingObjectPtr>(font));
    textMesh->SetFont(ObjectCast<Font>(ResolveInstanceID(id)));
}

int32_t TextMeshGetAnchor(ScriptObject* self)
{
    return NativeObjectOrThrow<TextMesh>(self)->GetAnchor();
}

float TextMeshGetCharacterSize(ScriptObject* self)
{
    return NativeObjectOrThrow<TextMesh>(self)->GetCharacterSize();
}

void TextMeshSetCharacterSize(ScriptObject* self, float size)
{
    NativeObjectOrThrow<TextMesh>(self)->SetCharacterSize(size);
}

void TextMeshGetColor(ScriptObject* self, ColorRGBAf* result)
{
    // The mesh keeps its colour as four 8-bit channels, while script code expects floats. Dividing
    // by 255 maps 255 to 1.0, 0 to 0.0 and 51 to 0.2, so a colour read back is always a multiple
    // of 1/255 and can differ slightly from the one that was set.
    const ColorRGBA32 colour = NativeObjectOrThrow<TextMesh>(self)->GetColor();
    *result = ColorRGBAf{colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f, colour.a / 255.0f};
}

void TextMeshSetColor(ScriptObject* self, ColorRGBAf* colour)
{
    NativeObjectOrThrow<TextMesh>(self)->SetColor(ScriptColorToColor32(*colour));
}

// ---- Font -------------------------------------------------------------------

ScriptingObjectPtr FontGetMaterial(ScriptObject* self)
{
    return ScriptWrapperOfInstanceID(NativeObjectOrThrow<Font>(self)->GetMaterial());
}

int32_t FontHasCharacter(ScriptObject* self, uint16_t character)
{
    // The character is one 16-bit UTF-16 unit, so a character outside the basic plane, which takes
    // a surrogate pair, cannot be asked for in one call.
    return ScriptBooleanResult(NativeObjectOrThrow<Font>(self)->HasCharacter(character, 0, 0));
}

int32_t FontGetDynamic(ScriptObject* self)
{
    return ScriptBooleanResult(NativeObjectOrThrow<Font>(self)->IsDynamic());
}

// One stored glyph as the script CharacterInfo holds it: index, uv, vert,
// advance, size, style, flipped.
struct ScriptCharacterInfo
{
    // With Rectf as four floats, the offsets are index 0, uv 4, vert 20, advance 36, size 40,
    // style 44 and flipped 48. The meaningful part is therefore 49 bytes, and alignment pads the
    // struct to 52. Reordering fields here would silently scramble what scripts read.
    int32_t index;
    Rectf uv;
    Rectf vert;
    float advance;
    int32_t size;
    int32_t style;
    // This must stay the last field, because FontGetCharacterInfo uses its offset plus one as the
    // length of the record.
    uint8_t flipped;
};

System::Array* FontGetCharacterInfo(ScriptObject* self)
{
    const Font* font = NativeObjectOrThrow<Font>(self);
    // The element class comes from the scripting class cache and may be absent, so it is tested
    // before an array is built from it.
    ScriptingClassPtr elementClass = TextRenderingScriptingClassesInstance()->characterInfo;
    if (elementClass == nullptr)
        RaiseArgumentException("The CharacterInfo class is not available");
    const auto& rects = font->GetCore().m_CharacterRects;
    // Each call builds a new array, so scripts can change it without touching the font's table. A
    // font with no stored glyphs gives an array of length zero.
    ScriptingArrayPtr array = NewScriptArray(elementClass, rects.size());
    // The stride is asked of the runtime instead of taken from sizeof, because the script class
    // decides how far apart the elements lie.
    const int32_t elementSize = RuntimeApiArrayElementSize(scripting::ClassOf(array));
    // A script class smaller than the record would be written past its end.
    if (elementSize < static_cast<int32_t>(offsetof(ScriptCharacterInfo, flipped) + 1))
        RaiseArgumentException("The CharacterInfo class has %d bytes", elementSize);
    for (size_t i = 0; i < rects.size(); ++i)
    {
        const TextRendering::CharacterInfo& glyph = rects[i];
        // The initialisers follow the field order of ScriptCharacterInfo, and flipped is
        // normalised to exactly 0 or 1 for the script boolean.
        ScriptCharacterInfo info{glyph.index,
                                 glyph.uv,
                                 glyph.vert,
                                 glyph.advance,
                                 glyph.size,
                                 glyph.style,
                                 static_cast<uint8_t>(glyph.flipped ? 1 : 0)};
        // The element address uses the runtime's stride, while the copy stops after flipped and
        // leaves any trailing padding alone. With a stride of 52, element 2 starts 104 bytes into
        // the array data and 49 bytes are written. A raw copy is acceptable because the record
        // holds plain numbers and no object references.
        std::memcpy(ArrayElementAddress(array, i, static_cast<size_t>(elementSize)), &info,
                    offsetof(ScriptCharacterInfo, flipped) + 1);
    }
    return array;
}

int32_t FontGetFontSize(ScriptObject* self)
{
    return NativeObjectOrThrow<Font>(self)->m_FontSize;
}

// ---- TextGenerator --------------------------------------------------------

void TextGeneratorInit(ScriptingObjectPtr self)
{
    // TextGeneratorRecord cannot be used here, since it raises for an empty field and the field is
    // filled only by the next statement.
    if (self == nullptr)
        RaiseNullReferenceException("GetRef");
    // The wrapper's field now holds the record, and TextGeneratorDispose is what deletes it.
    SetNativeHandle(self, new NativeTextGenerator());
}

void TextGeneratorDispose(ScriptingObjectPtr self)
{
    // Disposal is lenient where the other generator natives raise: a null wrapper is ignored, and
    // an empty field passes through because deleting a null pointer does nothing.
    if (self == nullptr)
        return;
    auto* record = static_cast<NativeTextGenerator*>(NativeHandleOf(self));
    delete record;
    // Cleared, so a second dispose (or the finaliser after an explicit
    // dispose) does not free the record again.
    SetNativeHandle(self, nullptr);
}

// The parameters must keep the order of the signature string in RegisterTextRenderingNatives. Many
// neighbours share a type, so a swapped pair would still compile.
int32_t TextGeneratorPopulate(ScriptingObjectPtr self, System::String* text, ScriptObject* font, ColorRGBAf* colour,
                              int32_t fontSize, float scaleFactor, float lineSpacing, int32_t fontStyle,
                              int32_t richText, int32_t bestFit, int32_t bestFitMinSize, int32_t bestFitMaxSize,
                              int32_t verticalMode, int32_t horizontalMode, int32_t measureOverflow, int32_t anchor,
                              float extentsX, float extentsY, float pivotX, float pivotY, int32_t keepOutOfBounds,
                              int32_t alignToGlyphBounds, uint32_t* error)
{
    // The generator and the font are both resolved before Populate runs, so a call that raises for
    // either one leaves the record's earlier results as they were.
    NativeTextGenerator* record = TextGeneratorRecord(self);
    const core::string converted = ScriptStringToEngineString(text);
    Font* engineFont = NativeObjectOrThrow<Font>(font);
    TextRendering::TextGenerationSettings settings;
    settings.colour = ScriptColorToColor32(*colour);
    settings.fontSize = fontSize;
    settings.scaleFactor = scaleFactor;
    settings.lineSpacing = lineSpacing;
    settings.fontStyle = fontStyle;
    // Script booleans arrive as 32-bit integers and go through ScriptBoolean, here and for the
    // other flags below.
    settings.richText = ScriptBoolean(richText);
    settings.bestFit = ScriptBoolean(bestFit);
    settings.bestFitMinSize = bestFitMinSize;
    settings.bestFitMaxSize = bestFitMaxSize;
    // The vertical mode comes before the horizontal one in the parameter list, and both are plain
    // integers, so the compiler would not notice an exchange.
    settings.verticalMode = verticalMode;
    settings.horizontalMode = horizontalMode;
    settings.measureOverflow = ScriptBoolean(measureOverflow);
    settings.anchor = anchor;
    settings.extents = Vector2f(extentsX, extentsY);
    settings.pivot = Vector2f(pivotX, pivotY);
    settings.keepOutOfBounds = ScriptBoolean(keepOutOfBounds);
    settings.alignToGlyphBounds = ScriptBoolean(alignToGlyphBounds);
    // The outcome is reported twice: Populate is given the script's error reference, and the
    // record's valid flag becomes the return value. The two count natives later consult the same
    // flag.
    record->Populate(converted, engineFont, settings, error);
    return ScriptBooleanResult(record->valid);
}

void TextGeneratorGetRectExtents(ScriptingObjectPtr self, Rectf* result)
{
    // The rectangle starts at the origin and takes its size from the record, without consulting
    // the valid flag.
    const NativeTextGenerator* record = TextGeneratorRecord(self);
    *result = Rectf(0.0f, 0.0f, record->width, record->height);
}

int32_t TextGeneratorGetCharacterCount(ScriptingObjectPtr self)
{
    const NativeTextGenerator* record = TextGeneratorRecord(self);
    // While the record is not valid the count is reported as 0, whatever the vector holds.
    return record->valid ? static_cast<int32_t>(record->characters.size()) : 0;
}

int32_t TextGeneratorGetLineCount(ScriptingObjectPtr self)
{
    const NativeTextGenerator* record = TextGeneratorRecord(self);
    return record->valid ? static_cast<int32_t>(record->lines.size()) : 0;
}

void TextGeneratorGetVertices(ScriptingObjectPtr self, System::Object* list)
{
    // The list is tested before the generator, so a null list raises the argument exception even
    // when the generator is null or disposed as well.
    if (list == nullptr)
        RaiseArgumentException("The results list cannot be null");
    const NativeTextGenerator* record = TextGeneratorRecord(self);
    // The template argument names the script's element type. Four vertices, for example, mean four
    // separate copies of 76 bytes.
    TextFillList<VeltoEngine::UIVertex>(list, record->vertices);
}

void TextGeneratorGetCharacters(ScriptingObjectPtr self, System::Object* list)
{
    if (list == nullptr)
        RaiseArgumentException("The results list cannot be null");
    const NativeTextGenerator* record = TextGeneratorRecord(self);
    TextFillList<VeltoEngine::UICharInfo>(list, record->characters);
}

void TextGeneratorGetLines(ScriptingObjectPtr self, System::Object* list)
{
    if (list == nullptr)
        RaiseArgumentException("The results list cannot be null");
    const NativeTextGenerator* record = TextGeneratorRecord(self);
    TextFillList<VeltoEngine::UILineInfo>(list, record->lines);
}
} // namespace

// Binds the natives above to script methods by full name, parameter types and function pointer.
// The function's C++ parameters must agree with the type string by hand. For instance methods the
// string leaves out the wrapper, which the native still receives as its first argument.
void RegisterTextRenderingNatives()
{
    RegisterEngineNative("VeltoEngine.TextMesh::get_text", "", &TextMeshGetText);
    RegisterEngineNative("VeltoEngine.TextMesh::set_text", "System.String", &TextMeshSetText);
    RegisterEngineNative("VeltoEngine.TextMesh::get_font", "", &TextMeshGetFont);
    RegisterEngineNative("VeltoEngine.TextMesh::set_font", "VeltoEngine.Font", &TextMeshSetFont);
    RegisterEngineNative("VeltoEngine.TextMesh::get_anchor", "", &TextMeshGetAnchor);
    RegisterEngineNative("VeltoEngine.TextMesh::get_characterSize", "", &TextMeshGetCharacterSize);
    RegisterEngineNative("VeltoEngine.TextMesh::set_characterSize", "System.Single", &TextMeshSetCharacterSize);
    // Colours and rectangles cross by reference, so the getter fills a caller's Color& and returns
    // nothing.
    RegisterEngineNative("VeltoEngine.TextMesh::INTERNAL_get_color", "VeltoEngine.Color&", &TextMeshGetColor);
    RegisterEngineNative("VeltoEngine.TextMesh::INTERNAL_set_color", "VeltoEngine.Color&", &TextMeshSetColor);
    RegisterEngineNative("VeltoEngine.Font::get_material", "", &FontGetMaterial);
    RegisterEngineNative("VeltoEngine.Font::HasCharacter", "System.Char", &FontHasCharacter);
    RegisterEngineNative("VeltoEngine.Font::get_dynamic", "", &FontGetDynamic);
    RegisterEngineNative("VeltoEngine.Font::get_fontSize", "", &FontGetFontSize);
    RegisterEngineNative("VeltoEngine.Font::get_characterInfo", "", &FontGetCharacterInfo);
    RegisterEngineNative("VeltoEngine.TextGenerator::Init", "", &TextGeneratorInit);
    RegisterEngineNative("VeltoEngine.TextGenerator::Dispose_cpp", "", &TextGeneratorDispose);
    // Here the generator is listed explicitly as the first parameter, so the string names all 23
    // arguments of the native. The FontStyle and TextAnchor enums are received as 32-bit integers.
    RegisterEngineNative(
        "VeltoEngine.TextGenerator::INTERNAL_CALL_Populate_Internal_cpp",
        "VeltoEngine.TextGenerator,System.String,VeltoEngine.Font,VeltoEngine.Color&,System.Int32,System.Single,"
        "System.Single,VeltoEngine.FontStyle,System.Boolean,System.Boolean,System.Int32,System.Int32,System.Int32,"
        "System.Int32,System.Boolean,VeltoEngine.TextAnchor,System.Single,System.Single,System.Single,System.Single,"
        "System.Boolean,System.Boolean,System.UInt32&",
        &TextGeneratorPopulate);
    RegisterEngineNative("VeltoEngine.TextGenerator::INTERNAL_get_rectExtents", "VeltoEngine.Rect&",
                         &TextGeneratorGetRectExtents);
    RegisterEngineNative("VeltoEngine.TextGenerator::get_characterCount", "", &TextGeneratorGetCharacterCount);
    RegisterEngineNative("VeltoEngine.TextGenerator::get_lineCount", "", &TextGeneratorGetLineCount);
    // The three list natives are registered with a bare System.Object, so the signature does not
    // carry the element type. Each native fixes it through its TextFillList argument.
    RegisterEngineNative("VeltoEngine.TextGenerator::GetVerticesInternal", "System.Object", &TextGeneratorGetVertices);
    RegisterEngineNative("VeltoEngine.TextGenerator::GetCharactersInternal", "System.Object",
                         &TextGeneratorGetCharacters);
    RegisterEngineNative("VeltoEngine.TextGenerator::GetLinesInternal", "System.Object", &TextGeneratorGetLines);
}
