#pragma once
// The script side of shaders and materials: shaders found by name, property
// IDs, and the material values the game changes every frame (colours,
// textures, texture scale and offset, keywords), by name or by ID. Every
// member ends in an internal call; a member of a null or dead material raises
// NullReferenceException there.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/Object.h"
#include "Scripts/VeltoEngine/Texture.h"
#include "Scripts/VeltoEngine/Vector2.h"
#include "Scripts/VeltoEngine/Vector4.h"

namespace VeltoEngine
{
class Shader : public Object
{
public:
    // Null when no shader has that name.
    static Ref<Shader> Find(Ref<System::String> name);
    // -1 for a null name; one name always gives the same ID.
    static int32_t PropertyToID(Ref<System::String> name);
    bool get_isSupported();

    static void DescribeClass(ambrel::ClassBuilder<Shader>& c);
};

class Material : public Object
{
public:
    // A material for the shader (which must not be null), named after it.
    void Ctor(Ref<Shader> shader);
    // A copy of source: its name, shader, saved values and keywords.
    void Ctor(Ref<Material> source);

    Ref<Shader> get_shader();
    void set_shader(Ref<Shader> shader);

    void SetColor(int32_t id, Color color) { SetColorImpl(id, color); }
    void SetColor(Ref<System::String> name, Color color) { SetColor(Shader::PropertyToID(name), color); }
    Color GetColor(int32_t id) { return GetColorImpl(id); }
    Color GetColor(Ref<System::String> name) { return GetColor(Shader::PropertyToID(name)); }
    Color get_color() { return GetColor(Name("_Color")); }
    void set_color(Color color) { SetColor(Name("_Color"), color); }
    // Stored as a float: materials have no integer properties.
    void SetInt(int32_t id, int32_t value);
    void SetInt(Ref<System::String> name, int32_t value) { SetInt(Shader::PropertyToID(name), value); }

    void SetTexture(int32_t id, Ref<Texture> texture);
    void SetTexture(Ref<System::String> name, Ref<Texture> texture) { SetTexture(Shader::PropertyToID(name), texture); }
    Ref<Texture> GetTexture(int32_t id);
    Ref<Texture> GetTexture(Ref<System::String> name) { return GetTexture(Shader::PropertyToID(name)); }
    Ref<Texture> get_mainTexture() { return GetTexture(Name("_MainTex")); }
    void set_mainTexture(Ref<Texture> texture) { SetTexture(Name("_MainTex"), texture); }

    // Each setter keeps the other half of the texture's scale and offset.
    void SetTextureOffset(int32_t id, Vector2 offset) { SetTextureOffsetImpl(id, offset); }
    void SetTextureOffset(Ref<System::String> name, Vector2 offset)
    {
        SetTextureOffset(Shader::PropertyToID(name), offset);
    }
    void SetTextureScale(int32_t id, Vector2 scale) { SetTextureScaleImpl(id, scale); }
    void SetTextureScale(Ref<System::String> name, Vector2 scale)
    {
        SetTextureScale(Shader::PropertyToID(name), scale);
    }
    Vector2 GetTextureOffset(int32_t id);
    Vector2 GetTextureOffset(Ref<System::String> name) { return GetTextureOffset(Shader::PropertyToID(name)); }
    Vector2 GetTextureScale(int32_t id);
    Vector2 GetTextureScale(Ref<System::String> name) { return GetTextureScale(Shader::PropertyToID(name)); }
    Vector2 get_mainTextureOffset() { return GetTextureOffset(Name("_MainTex")); }
    void set_mainTextureOffset(Vector2 offset) { SetTextureOffset(Name("_MainTex"), offset); }
    Vector2 get_mainTextureScale() { return GetTextureScale(Name("_MainTex")); }
    void set_mainTextureScale(Vector2 scale) { SetTextureScale(Name("_MainTex"), scale); }

    bool HasProperty(int32_t id);
    bool HasProperty(Ref<System::String> name) { return HasProperty(Shader::PropertyToID(name)); }
    void EnableKeyword(Ref<System::String> keyword);
    void DisableKeyword(Ref<System::String> keyword);

    static void DescribeClass(ambrel::ClassBuilder<Material>& c);

private:
    static Ref<System::String> Name(const char* text);
    // The internal calls behind the by-identifier members.
    void SetColorImpl(int32_t id, Color color);
    Color GetColorImpl(int32_t id);
    // Scale in x and y, offset in z and w.
    Vector4 GetTextureScaleAndOffsetImpl(int32_t id);
    void SetTextureOffsetImpl(int32_t id, Vector2 offset);
    void SetTextureScaleImpl(int32_t id, Vector2 scale);
};

void DescribeMaterialClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine
