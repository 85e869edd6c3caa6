#include "Scripts/VeltoEngine/TextMesh.h"

#include <bit>

#include "Runtime/math/Color.h"

namespace VeltoEngine
{
Ref<System::String> TextMesh::get_text()
{
    static InternalCall<System::String*(Object*)> s_Call("VeltoEngine.TextMesh::get_text()");
    return Ref<System::String>(s_Call(this));
}

void TextMesh::set_text(Ref<System::String> text)
{
    static InternalCall<void(Object*, System::String*)> s_Call("VeltoEngine.TextMesh::set_text(System.String)");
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
    static InternalCall<void(Object*, ColorRGBAf*)> s_Call("VeltoEngine.TextMesh::INTERNAL_get_color(VeltoEngine.Color&)");
    ColorRGBAf value;
    s_Call(this, &value);
    return std::bit_cast<Color>(value);
}

void TextMesh::set_color(Color color)
{
    static InternalCall<void(Object*, ColorRGBAf*)> s_Call("VeltoEngine.TextMesh::INTERNAL_set_color(VeltoEngine.Color&)");
    ColorRGBAf value = std::bit_cast<ColorRGBAf>(color);
    s_Call(this, &value);
}

void TextMesh::DescribeClass(ambrel::ClassBuilder<TextMesh>& c)
{
    c.Parent<Component>()
        .Method<&TextMesh::get_text>("get_text")
        .Method<&TextMesh::set_text>("set_text")
        .Method<&TextMesh::get_characterSize>("get_characterSize")
        .Method<&TextMesh::set_characterSize>("set_characterSize");
}
} // namespace VeltoEngine
