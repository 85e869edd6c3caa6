/*
 * Carries text and font properties between script objects and the engine through internal calls,
 * each bound by a full managed signature string. Values the engine keeps in its own types are
 * converted at the boundary: colours by reinterpreting their bits, flags as integers, objects as
 * wrappers cast to their script class. A rebuilt glyph texture travels the other way: the engine
 * enters through the static notice on Font, which runs the shared subscribers and then the font's
 * own callback. The DescribeClass methods publish fields and methods under the names managed code
 * looks up.
 */
#include "Scripts/VeltoEngine/TextMesh.h"

#include <bit>

#include "Runtime/math/Color.h"

namespace VeltoEngine
{
Ref<System::String> TextMesh::get_text()
{
    // A function-local static, so the binding object is constructed on the first call and reused
    // afterwards. The compiler cannot check the C++ parameter list against the signature string,
    // so the two must be changed together.
    static InternalCall<System::String*(Object*)> s_Call("VeltoEngine.TextMesh::get_text()");
    return Ref<System::String>(s_Call(this));
}

void TextMesh::set_text(Ref<System::String> text)
{
    static InternalCall<void(Object*, System::String*)> s_Call("VeltoEngine.TextMesh::set_text(System.String)");
    // The raw pointer is passed as it is, so a null string reaches the native unchecked.
    s_Call(this, text.Get());
}

float TextMesh::get_characterSize()
{
    static InternalCall<float(Object*)> s_Call("VeltoEngine.TextMesh::get_characterSize()");
    return s_Call(this);
}

void TextMesh::set_characterSize(float size)
{
    static InternalCall<void(Object*, float)> s_Call("VeltoEngine.TextMesh::set_characterSize(System.Single)");
    s_Call(this, size);
}

Color TextMesh::get_color()
{
    // A colour is returned through a pointer to the engine's own type, not as a return value,
    // which is why the signature ends in a reference parameter.
    static InternalCall<void(Object*, ColorRGBAf*)> s_Call(
        "VeltoEngine.TextMesh::INTERNAL_get_color(VeltoEngine.Color&)");
    ColorRGBAf value;
    s_Call(this, &value);
    // bit_cast compiles only while both colour types have the same size and are trivially
    // copyable; the channels must also stay in the same order in both, which nothing checks.
    return std::bit_cast<Color>(value);
}

void TextMesh::set_color(Color color)
{
    static InternalCall<void(Object*, ColorRGBAf*)> s_Call(
        "VeltoEngine.TextMesh::INTERNAL_set_color(VeltoEngine.Color&)");
    // A local copy in the engine's type gives the call an address to read from.
    ColorRGBAf value = std::bit_cast<ColorRGBAf>(color);
    s_Call(this, &value);
}

Ref<Font> TextMesh::get_font()
{
    // The natives take and give engine-object wrappers as such.
    static InternalCall<System::Object*(Object*)> s_Call("VeltoEngine.TextMesh::get_font()");
    return Cast<Font>(Ref<System::Object>::FromObject(s_Call(this)));
}

void TextMesh::set_font(Ref<Font> font)
{
    static InternalCall<void(Object*, Object*)> s_Call("VeltoEngine.TextMesh::set_font(VeltoEngine.Font)");
    s_Call(this, font.Get());
}

int32_t TextMesh::get_anchor()
{
    static InternalCall<int32_t(Object*)> s_Call("VeltoEngine.TextMesh::get_anchor()");
    return s_Call(this);
}

Ref<Material> Font::get_material()
{
    // The result arrives as a plain System::Object and gets its script class from Cast, as in
    // TextMesh::get_font.
    static InternalCall<System::Object*(Object*)> s_Call("VeltoEngine.Font::get_material()");
    return Cast<Material>(Ref<System::Object>::FromObject(s_Call(this)));
}

bool Font::HasCharacter(char16_t character)
{
    // Takes one UTF-16 unit, so a character beyond U+FFFF, which needs two, cannot be asked for in
    // one call. The cast keeps the value: both types are 16 bits wide.
    static InternalCall<int32_t(Object*, uint16_t)> s_Call("VeltoEngine.Font::HasCharacter(System.Char)");
    return s_Call(this, static_cast<uint16_t>(character)) != 0;
}

bool Font::get_dynamic()
{
    // Booleans cross this boundary as 32-bit integers; any non-zero answer counts as true.
    static InternalCall<int32_t(Object*)> s_Call("VeltoEngine.Font::get_dynamic()");
    return s_Call(this) != 0;
}

int32_t Font::get_fontSize()
{
    static InternalCall<int32_t(Object*)> s_Call("VeltoEngine.Font::get_fontSize()");
    return s_Call(this);
}

Ref<Array<CharacterInfo>> Font::get_characterInfo()
{
    static InternalCall<System::Array*(Object*)> s_Call("VeltoEngine.Font::get_characterInfo()");
    // The native's return type is the untyped array base; FromObject gives it the element type, so
    // CharacterInfo must keep the layout in which the engine fills the elements.
    return Ref<Array<CharacterInfo>>::FromObject(s_Call(this));
}

void CharacterInfo::DescribeClass(ambrel::ClassBuilder<CharacterInfo>& c)
{
    // Listed in the struct's declaration order. A field added to the struct needs its own entry
    // here to be described.
    c.VELTO_FIELD(CharacterInfo, index)
        .VELTO_FIELD(CharacterInfo, uv)
        .VELTO_FIELD(CharacterInfo, vert)
        .VELTO_FIELD(CharacterInfo, advance)
        .VELTO_FIELD(CharacterInfo, size)
        .VELTO_FIELD(CharacterInfo, style)
        .VELTO_FIELD(CharacterInfo, flipped);
}

void Font::add_textureRebuilt(Ref<FontTextureRebuiltHandler> handler)
{
    // The handler list is static, shared by all fonts; a subscriber tells them apart by the font
    // passed to it.
    AddToDelegateField(Statics<Font>().textureRebuilt, handler);
}

void Font::remove_textureRebuilt(Ref<FontTextureRebuiltHandler> handler)
{
    RemoveFromDelegateField(Statics<Font>().textureRebuilt, handler);
}

void Font::InvokeTextureRebuilt_Internal(Ref<Font> font)
{
    // The local reference is taken before the call, so a subscriber that changes the field during
    // the notice does not replace the delegate being invoked. With no subscribers this step is
    // skipped, and the font's own callback still gets its turn.
    if (Ref<FontTextureRebuiltHandler> handlers = Statics<Font>().textureRebuilt)
        handlers->Invoke(font);
    // A subscriber may have replaced the callback: it is read only now.
    if (Ref<RebuildCallback> own = font->m_RebuildCallback)
        own->Invoke();
}

void Font::DescribeClass(ambrel::ClassBuilder<Font>& c)
{
    // The static field is registered by its address, the instance field by a member pointer. Event
    // accessors and the engine's entry carry the static flag because they take no instance.
    c.Parent<Object>()
        .Flags(ambrel::kTypeAttrSealed)
        .StaticField("textureRebuilt", &s_Statics.textureRebuilt, ambrel::kFieldPrivate)
        .Field("m_RebuildCallback", &Font::m_RebuildCallback, ambrel::kFieldPrivate)
        .Method<&Font::get_material>("get_material")
        .Method<&Font::get_characterInfo>("get_characterInfo")
        .Method<&Font::HasCharacter>("HasCharacter")
        .Method<&Font::get_dynamic>("get_dynamic")
        .Method<&Font::get_fontSize>("get_fontSize")
        .Method<&Font::add_textureRebuilt>("add_textureRebuilt", ambrel::kMethodPublic | ambrel::kMethodStatic)
        .Method<&Font::remove_textureRebuilt>("remove_textureRebuilt", ambrel::kMethodPublic | ambrel::kMethodStatic)
        .Method<&Font::InvokeTextureRebuilt_Internal>("InvokeTextureRebuilt_Internal",
                                                      ambrel::kMethodPublic | ambrel::kMethodStatic);
}

void TextMesh::DescribeClass(ambrel::ClassBuilder<TextMesh>& c)
{
    // Each property is published as its get_ or set_ method; the anchor has a getter only.
    c.Parent<Component>()
        .Method<&TextMesh::get_text>("get_text")
        .Method<&TextMesh::set_text>("set_text")
        .Method<&TextMesh::get_characterSize>("get_characterSize")
        .Method<&TextMesh::set_characterSize>("set_characterSize")
        .Method<&TextMesh::get_font>("get_font")
        .Method<&TextMesh::set_font>("set_font")
        .Method<&TextMesh::get_color>("get_color")
        .Method<&TextMesh::set_color>("set_color")
        .Method<&TextMesh::get_anchor>("get_anchor");
}
} // namespace VeltoEngine
