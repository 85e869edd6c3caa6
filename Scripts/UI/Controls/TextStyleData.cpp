/*
 * Supplies a text's starting settings, repairs them after a load and registers the class for
 * scripting and storage. The two ways to get a record differ: Defaults fills in usable values in
 * code, while a loaded record takes whatever was stored and then passes through
 * OnAfterDeserialize. That callback is the one place here where the sizes are brought into order,
 * so code that reads a record after run-time writes cannot count on minimum <= size <= maximum.
 */
#include "Scripts/UI/Controls/TextStyleData.h"

#include "Scripts/VeltoEngine/FormerlySerializedAs.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/SerializeField.h"

namespace VeltoEngine::UI
{
// Builds a fresh record on each call, so a caller may change the result without touching another
// text. The constructor leaves everything zero or none, which would mean size 0, line spacing 0
// and rich text off, so the usable values are set here. The font is not set and stays none until a
// caller supplies one.
Ref<TextStyleData> TextStyleData::Defaults()
{
    Ref<TextStyleData> data = New<TextStyleData>();
    data->fontSize = 14;
    data->fontStyle = 0;
    data->bestFit = false;
    // The range 10 to 40 encloses the size of 14, so these defaults come through the clamps in
    // OnAfterDeserialize unchanged after a save and load.
    data->bestFitMinSize = 10;
    data->bestFitMaxSize = 40;
    data->alignment = 0;
    data->alignToGlyphBounds = false;
    data->richText = true;
    data->horizontalMode = 0;
    data->verticalMode = 0;
    data->lineSpacing = 1.0f;
    return data;
}

// Brings stored sizes into order in place, with no error for bad data. The other fields, such as
// the alignment and the overflow modes, are left as loaded.
void TextStyleData::OnAfterDeserialize()
{
    // The size must be clamped first, because it is a bound for both lines below. With a stored
    // size of 400 left as it was, the range for the maximum would run from 400 down to 300.
    fontSize = Mathf::ClampInt(fontSize, 0, kMaxFontSize);
    // The size wins over the best-fit range: size 14 with a stored minimum of 20 and maximum of 10
    // becomes 14, 14, 14, and a stored size of 400 with 350 and 20 becomes 300, 300, 300.
    bestFitMinSize = Mathf::ClampInt(bestFitMinSize, 0, fontSize);
    bestFitMaxSize = Mathf::ClampInt(bestFitMaxSize, fontSize, kMaxFontSize);
}

void TextStyleData::DescribeClass(ambrel::ClassBuilder<TextStyleData>& c)
{
    using Serialization::FormerlySerializedAs;
    c.Flags(ambrel::kTypeAttrSerializable)
        .Implements<ISerializationCallbackReceiver>()
        .Field("m_Font", &TextStyleData::font, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>();
    // The call names no field, so it belongs to the field described just before it. Keep each one
    // directly after its field: moved further down, the old key would go to another field.
    FormerlySerializedAs(c, "font");
    c.Field("m_FontSize", &TextStyleData::fontSize, ambrel::kFieldPrivate).FieldAttribute<SerializeField>();
    FormerlySerializedAs(c, "fontSize");
    c.Field("m_FontStyle", &TextStyleData::fontStyle, ambrel::kFieldPrivate).FieldAttribute<SerializeField>();
    FormerlySerializedAs(c, "fontStyle");
    // The three best-fit fields have no older key, so the chain runs on unbroken to the alignment,
    // which has one.
    c.Field("m_BestFit", &TextStyleData::bestFit, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_BestFitMinSize", &TextStyleData::bestFitMinSize, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_BestFitMaxSize", &TextStyleData::bestFitMaxSize, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_Alignment", &TextStyleData::alignment, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>();
    FormerlySerializedAs(c, "alignment");
    c.Field("m_AlignToGlyphBounds", &TextStyleData::alignToGlyphBounds, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_RichText", &TextStyleData::richText, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>();
    FormerlySerializedAs(c, "richText");
    c.Field("m_HorizontalMode", &TextStyleData::horizontalMode, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_VerticalMode", &TextStyleData::verticalMode, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_LineSpacing", &TextStyleData::lineSpacing, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Constructor<&TextStyleData::Ctor>()
        .Method<&TextStyleData::Defaults>("Defaults", ambrel::kMethodPublic | ambrel::kMethodStatic)
        .Method<&TextStyleData::OnBeforeSerialize>("OnBeforeSerialize", ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Method<&TextStyleData::OnAfterDeserialize>("OnAfterDeserialize",
                                                    ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Method<&TextStyleData::get_font>("get_font")
        .Method<&TextStyleData::set_font>("set_font")
        .Method<&TextStyleData::get_fontSize>("get_fontSize")
        .Method<&TextStyleData::set_fontSize>("set_fontSize")
        .Method<&TextStyleData::get_fontStyle>("get_fontStyle")
        .Method<&TextStyleData::set_fontStyle>("set_fontStyle")
        .Method<&TextStyleData::get_bestFit>("get_bestFit")
        .Method<&TextStyleData::set_bestFit>("set_bestFit")
        .Method<&TextStyleData::get_bestFitMinSize>("get_bestFitMinSize")
        .Method<&TextStyleData::set_bestFitMinSize>("set_bestFitMinSize")
        .Method<&TextStyleData::get_bestFitMaxSize>("get_bestFitMaxSize")
        .Method<&TextStyleData::set_bestFitMaxSize>("set_bestFitMaxSize")
        .Method<&TextStyleData::get_alignment>("get_alignment")
        .Method<&TextStyleData::set_alignment>("set_alignment")
        .Method<&TextStyleData::get_alignToGlyphBounds>("get_alignToGlyphBounds")
        .Method<&TextStyleData::set_alignToGlyphBounds>("set_alignToGlyphBounds")
        .Method<&TextStyleData::get_richText>("get_richText")
        .Method<&TextStyleData::set_richText>("set_richText")
        .Method<&TextStyleData::get_horizontalMode>("get_horizontalMode")
        .Method<&TextStyleData::set_horizontalMode>("set_horizontalMode")
        .Method<&TextStyleData::get_verticalMode>("get_verticalMode")
        .Method<&TextStyleData::set_verticalMode>("set_verticalMode")
        .Method<&TextStyleData::get_lineSpacing>("get_lineSpacing")
        .Method<&TextStyleData::set_lineSpacing>("set_lineSpacing");
}
} // namespace VeltoEngine::UI
