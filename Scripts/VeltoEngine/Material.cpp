/*
 * Forwards script calls on shaders and materials to the engine's native functions. Each wrapper
 * holds a function-local static InternalCall keyed by the full managed signature, so the binding
 * object is built on the first pass and reused afterwards. The by-name forms turn the name into an
 * ID through Shader::PropertyToID and then take the by-ID path, which ends here. Colours and
 * vectors are bit-cast between script and engine types and cross by pointer, while object
 * references cross as raw pointers taken from their Ref.
 */
#include "Scripts/VeltoEngine/Material.h"

#include <bit>

#include "Runtime/math/Color.h"
#include "Runtime/math/Vector2.h"
#include "Runtime/math/Vector4.h"

namespace VeltoEngine
{
Ref<Shader> Shader::Find(Ref<System::String> name)
{
    // The template argument gives the native's C++ signature and the string names the managed one.
    // The two must agree in argument order and types, because nothing here checks one against the
    // other.
    static InternalCall<Shader*(System::String*)> s_Call("VeltoEngine.Shader::Find(System.String)");
    return s_Call(name.Get());
}

int32_t Shader::PropertyToID(Ref<System::String> name)
{
    static InternalCall<int32_t(System::String*)> s_Call("VeltoEngine.Shader::PropertyToID(System.String)");
    return s_Call(name.Get());
}

bool Shader::get_isSupported()
{
    // The native's boolean is received as int32_t and compared with 0, so a nonzero result of any
    // value becomes true.
    static InternalCall<int32_t(Shader*)> s_Call("VeltoEngine.Shader::get_isSupported()");
    return s_Call(this) != 0;
}

void Shader::DescribeClass(ambrel::ClassBuilder<Shader>& c)
{
    c.Parent<Object>().Flags(ambrel::kTypeAttrSealed).Method<&Shader::Find>("Find");
}

void Material::Ctor(Ref<Shader> shader)
{
    // The base constructor runs before the native create call, which receives this object to
    // attach the new material to.
    Object::Ctor();
    static InternalCall<void(Material*, Shader*)> s_Call(
        "VeltoEngine.Material::Internal_CreateWithShader(VeltoEngine.Material,VeltoEngine.Shader)");
    s_Call(this, shader.Get());
}

void Material::Ctor(Ref<Material> source)
{
    // Same order as the shader constructor: base first, then the native. Only the internal call
    // differs, so the copying itself is done on the engine side.
    Object::Ctor();
    static InternalCall<void(Material*, Material*)> s_Call(
        "VeltoEngine.Material::Internal_CreateWithMaterial(VeltoEngine.Material,VeltoEngine.Material)");
    s_Call(this, source.Get());
}

Ref<Shader> Material::get_shader()
{
    static InternalCall<Shader*(Material*)> s_Call("VeltoEngine.Material::get_shader()");
    return s_Call(this);
}

void Material::set_shader(Ref<Shader> shader)
{
    static InternalCall<void(Material*, Shader*)> s_Call("VeltoEngine.Material::set_shader(VeltoEngine.Shader)");
    s_Call(this, shader.Get());
}

void Material::SetColorImpl(int32_t id, Color color)
{
    // The colour crosses as the engine's own type, by reference.
    static InternalCall<void(Material*, int32_t, ColorRGBAf*)> s_Call(
        "VeltoEngine.Material::INTERNAL_CALL_SetColorImpl(VeltoEngine.Material,System.Int32,VeltoEngine.Color&)");
    // bit_cast compiles only while both colour types have the same size and are trivially
    // copyable, so a size change on either side stops the build. It does not check field order,
    // which must be kept equal by hand.
    ColorRGBAf value = std::bit_cast<ColorRGBAf>(color);
    s_Call(this, id, &value);
}

Color Material::GetColorImpl(int32_t id)
{
    static InternalCall<void(Material*, int32_t, ColorRGBAf*)> s_Call(
        "VeltoEngine.Material::INTERNAL_CALL_GetColorImpl(VeltoEngine.Material,System.Int32,VeltoEngine.Color&)");
    // The native returns nothing and writes through the pointer instead, so value is read only
    // after the call.
    ColorRGBAf value;
    s_Call(this, id, &value);
    return std::bit_cast<Color>(value);
}

void Material::SetInt(int32_t id, int32_t value)
{
    static InternalCall<void(Material*, int32_t, int32_t)> s_Call(
        "VeltoEngine.Material::SetIntImpl(System.Int32,System.Int32)");
    s_Call(this, id, value);
}

void Material::SetTexture(int32_t id, Ref<Texture> texture)
{
    static InternalCall<void(Material*, int32_t, Texture*)> s_Call(
        "VeltoEngine.Material::SetTextureImpl(System.Int32,VeltoEngine.Texture)");
    s_Call(this, id, texture.Get());
}

Ref<Texture> Material::GetTexture(int32_t id)
{
    static InternalCall<Texture*(Material*, int32_t)> s_Call("VeltoEngine.Material::GetTextureImpl(System.Int32)");
    return s_Call(this, id);
}

// One native call fetches scale and offset together as four floats; GetTextureOffset and
// GetTextureScale each pick their half.
Vector4 Material::GetTextureScaleAndOffsetImpl(int32_t id)
{
    static InternalCall<void(Material*, int32_t, Vector4f*)> s_Call(
        "VeltoEngine.Material::INTERNAL_CALL_GetTextureScaleAndOffsetImpl(VeltoEngine.Material,System.Int32,"
        "VeltoEngine.Vector4&)");
    Vector4f values;
    s_Call(this, id, &values);
    return std::bit_cast<Vector4>(values);
}

void Material::SetTextureOffsetImpl(int32_t id, Vector2 offset)
{
    static InternalCall<void(Material*, int32_t, Vector2f*)> s_Call(
        "VeltoEngine.Material::INTERNAL_CALL_SetTextureOffsetImpl(VeltoEngine.Material,System.Int32,"
        "VeltoEngine.Vector2&)");
    // A local engine-typed copy is needed because the native takes an address. It lives only for
    // the duration of the call.
    Vector2f value = std::bit_cast<Vector2f>(offset);
    s_Call(this, id, &value);
}

void Material::SetTextureScaleImpl(int32_t id, Vector2 scale)
{
    static InternalCall<void(Material*, int32_t, Vector2f*)> s_Call(
        "VeltoEngine.Material::INTERNAL_CALL_SetTextureScaleImpl(VeltoEngine.Material,System.Int32,"
        "VeltoEngine.Vector2&)");
    Vector2f value = std::bit_cast<Vector2f>(scale);
    s_Call(this, id, &value);
}

Vector2 Material::GetTextureOffset(int32_t id)
{
    // For a texture tiled twice and shifted by half in x, the native gives (2, 2, 0.5, 0), so this
    // returns (0.5, 0) and GetTextureScale returns (2, 2).
    const Vector4 values = GetTextureScaleAndOffsetImpl(id);
    return Vector2(values.z, values.w);
}

Vector2 Material::GetTextureScale(int32_t id)
{
    const Vector4 values = GetTextureScaleAndOffsetImpl(id);
    return Vector2(values.x, values.y);
}

bool Material::HasProperty(int32_t id)
{
    static InternalCall<int32_t(Material*, int32_t)> s_Call("VeltoEngine.Material::HasProperty(System.Int32)");
    return s_Call(this, id) != 0;
}

void Material::EnableKeyword(Ref<System::String> keyword)
{
    static InternalCall<void(Material*, System::String*)> s_Call("VeltoEngine.Material::EnableKeyword(System.String)");
    s_Call(this, keyword.Get());
}

void Material::DisableKeyword(Ref<System::String> keyword)
{
    static InternalCall<void(Material*, System::String*)> s_Call("VeltoEngine.Material::DisableKeyword(System.String)");
    s_Call(this, keyword.Get());
}

// Makes a managed string from a C literal for the fixed-name properties. Each get_color or
// get_mainTexture call therefore creates a string and looks up its ID, so code that runs often is
// cheaper with an ID it has kept.
Ref<System::String> Material::Name(const char* text)
{
    return Ref<System::String>(System::String::New(text));
}

void Material::DescribeClass(ambrel::ClassBuilder<Material>& c)
{
    // The by-name forms scripts use; the by-identifier forms are overloads.
    using SetColorByName = void (Material::*)(Ref<System::String>, Color);
    using GetTextureByName = Ref<Texture> (Material::*)(Ref<System::String>);
    // SetColor and GetTexture are overloaded, so the casts select which member pointer becomes the
    // template argument. Without them the argument would be ambiguous and would not compile.
    c.Parent<Object>()
        .Method<static_cast<SetColorByName>(&Material::SetColor)>("SetColor")
        .Method<static_cast<GetTextureByName>(&Material::GetTexture)>("GetTexture");
}

void DescribeMaterialClasses(ambrel::ImageBuilder& image)
{
    image.Add<Shader>("VeltoEngine", "Shader");
    image.Add<Material>("VeltoEngine", "Material");
}
} // namespace VeltoEngine
