// Natives of VeltoEngine.Shader and VeltoEngine.Material: shaders by name,
// property IDs, and the material operations the game changes every frame
// (colours, textures, texture scale and offset, keywords) plus materials made
// at run time, and a texture's filter mode. Properties cross as property IDs
// (Shader.PropertyToID).
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/graphics/Texture.h"
#include "Runtime/math/Color.h"
#include "Runtime/math/Vector2.h"
#include "Runtime/math/Vector4.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/ScriptMapper.h"
#include "Runtime/shaders/Shader.h"
#include "Scripts/VeltoEngine/Material.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"

namespace
{
using ScriptMaterial = VeltoEngine::Material*;
using ScriptShader = VeltoEngine::Shader*;
using ScriptTexture = VeltoEngine::Texture*;

::Material* ShaderNativesMaterial(ScriptMaterial self)
{
    // Throws for a null or destroyed material, so the natives that go through here can use the
    // result without a test.
    return NativeObjectOrThrow<::Material>(self);
}

// Rebuilds the name from its index without a string lookup. The ID is expected to come from
// PropertyNameToID.
FastPropertyName ShaderNativesName(int32_t id)
{
    return FastPropertyName::FromIndex(id);
}

// The cast is unchecked: T has to be the script class that matches the object passed in.
template <typename T>
T* ShaderNativesWrap(::Object* object)
{
    return static_cast<T*>(ScriptWrapperOf(object));
}

ScriptShader ShaderFind(ScriptingStringPtr name)
{
    // Kept in a local so that the character pointer stays valid during the lookup.
    const core::string text = ScriptStringToEngineString(name);
    return ShaderNativesWrap<VeltoEngine::Shader>(ScriptMapper::FindShader(text.c_str()));
}

int32_t ShaderGetIsSupported(ScriptShader self)
{
    return ScriptBooleanResult(NativeObjectOrThrow<::Shader>(self)->IsSupported());
}

// A null name gives -1 instead of an exception. An empty name is not special here and gets
// whatever index FastPropertyName gives it.
int32_t PropertyNameToID(ScriptingStringPtr name)
{
    if (name == nullptr)
        return -1;
    const core::string text = ScriptStringToEngineString(name);
    // The ID is the index of the engine's property name, which ShaderNativesName turns back into a
    // name.
    return FastPropertyName(text.c_str()).index;
}

ScriptShader MaterialGetShader(ScriptMaterial self)
{
    return ShaderNativesWrap<VeltoEngine::Shader>(ShaderNativesMaterial(self)->GetShader());
}

void MaterialSetShader(ScriptMaterial self, ScriptShader shader)
{
    // The material must be alive or this throws, but a null or destroyed shader is passed on as
    // null.
    ShaderNativesMaterial(self)->SetShader(NativeObjectOrNullTyped<::Shader>(shader));
}

void MaterialSetIntImpl(ScriptMaterial self, int32_t id, int32_t value)
{
    // Integers are stored as floats, so values beyond 2^24 can lose their last digits: 16777217
    // becomes 16777216.
    ShaderNativesMaterial(self)->SetFloat(ShaderNativesName(id), static_cast<float>(value));
}

void MaterialSetColorImpl(ScriptMaterial self, int32_t id, ColorRGBAf* color)
{
    ::Material* material = ShaderNativesMaterial(self);
    // The colour crosses by address. The material was resolved first, so a destroyed material is
    // reported before a null colour.
    material->SetColor(ShaderNativesName(id), *RequireNonNull(color));
}

void MaterialGetColorImpl(ScriptMaterial self, int32_t id, ColorRGBAf* color)
{
    ::Material* material = ShaderNativesMaterial(self);
    *RequireNonNull(color) = material->GetColor(ShaderNativesName(id));
}

void MaterialSetTextureImpl(ScriptMaterial self, int32_t id, ScriptTexture texture)
{
    // A null or destroyed texture reaches the material as null, which lets script code assign null
    // to a texture property.
    ShaderNativesMaterial(self)->SetTexture(ShaderNativesName(id), NativeObjectOrNullTyped<::Texture>(texture));
}

ScriptTexture MaterialGetTextureImpl(ScriptMaterial self, int32_t id)
{
    return ShaderNativesWrap<VeltoEngine::Texture>(ShaderNativesMaterial(self)->GetTexture(ShaderNativesName(id)));
}

void TextureSetFilterMode(ScriptTexture self, int32_t mode)
{
    // The enum crosses as its int32 value and is passed on without a range check here.
    NativeObjectOrThrow<::Texture>(self)->SetFilterMode(mode);
}

void MaterialGetTextureScaleAndOffsetImpl(ScriptMaterial self, int32_t id, Vector4f* out)
{
    ::Material* material = ShaderNativesMaterial(self);
    // Scale is in the first two elements and offset in the last two, so the script's vector gets
    // scale in x and y and offset in z and w.
    float values[4];
    material->GetTextureScaleOffset(ShaderNativesName(id), values);
    *RequireNonNull(out) = Vector4f(values[0], values[1], values[2], values[3]);
}

// The setters keep the half they do not set.
template <bool kOffset>
void MaterialSetTextureHalf(ScriptMaterial self, int32_t id, Vector2f* half)
{
    ::Material* material = ShaderNativesMaterial(self);
    // Copied out of the script's memory before the material is touched; a null pointer throws here
    // and leaves the material unchanged.
    const Vector2f value = *RequireNonNull(half);
    float current[4];
    // Reads both halves first, because the material's setter takes scale and offset together.
    material->GetTextureScaleOffset(ShaderNativesName(id), current);
    // Index 2 starts the offset and 0 the scale. With scale (2, 3) and offset (0.5, 0), setting
    // the offset to (0.25, 0.75) turns {2, 3, 0.5, 0} into {2, 3, 0.25, 0.75}.
    const int32_t at = kOffset ? 2 : 0;
    current[at] = value.x;
    current[at + 1] = value.y;
    // The same array serves both arguments: its start is the scale, and two floats further on is
    // the offset.
    material->SetTextureScaleOffset(ShaderNativesName(id), current, current + 2);
}

int32_t MaterialHasProperty(ScriptMaterial self, int32_t id)
{
    return ScriptBooleanResult(ShaderNativesMaterial(self)->HasProperty(ShaderNativesName(id)));
}

// Gives an existing script wrapper its engine material. The shader is resolved first, so a missing
// one throws before any material is created.
void MaterialInternalCreateWithShader(ScriptMaterial wrapper, ScriptShader shader)
{
    ::Shader* source = NativeObjectOrThrow<::Shader>(shader);
    BindScriptWrapper(static_cast<ScriptingObjectPtr>(wrapper), ::Material::CreateWithShader(source, 0));
}

// The source must be alive. The wrapper is bound to a new copy, not to the source's own engine
// object.
void MaterialInternalCreateWithMaterial(ScriptMaterial wrapper, ScriptMaterial source)
{
    ::Material* original = NativeObjectOrThrow<::Material>(source);
    BindScriptWrapper(static_cast<ScriptingObjectPtr>(wrapper), ::Material::CreateCopy(*original, 0));
}

void MaterialEnableKeyword(ScriptMaterial self, ScriptingStringPtr keyword)
{
    ::Material* material = ShaderNativesMaterial(self);
    // The temporary string lives until the end of the full statement, so its pointer is valid
    // throughout the call.
    material->EnableKeyword(ScriptStringToEngineString(keyword).c_str());
}

void MaterialDisableKeyword(ScriptMaterial self, ScriptingStringPtr keyword)
{
    ::Material* material = ShaderNativesMaterial(self);
    material->DisableKeyword(ScriptStringToEngineString(keyword).c_str());
}
} // namespace

void RegisterShaderNatives()
{
    RegisterEngineNative("VeltoEngine.Shader::Find", "System.String", &ShaderFind);
    // Members called on an instance leave the instance out of the type list, although the native
    // still takes it as its first parameter. The INTERNAL_CALL entries below are given the
    // material explicitly and do list it.
    RegisterEngineNative("VeltoEngine.Shader::get_isSupported", "", &ShaderGetIsSupported);
    RegisterEngineNative("VeltoEngine.Shader::PropertyToID", "System.String", &PropertyNameToID);
    RegisterEngineNative("VeltoEngine.Material::get_shader", "", &MaterialGetShader);
    RegisterEngineNative("VeltoEngine.Material::set_shader", "VeltoEngine.Shader", &MaterialSetShader);
    RegisterEngineNative("VeltoEngine.Material::SetIntImpl", "System.Int32,System.Int32", &MaterialSetIntImpl);
    RegisterEngineNative("VeltoEngine.Material::INTERNAL_CALL_SetColorImpl",
                         "VeltoEngine.Material,System.Int32,VeltoEngine.Color&", &MaterialSetColorImpl);
    RegisterEngineNative("VeltoEngine.Material::INTERNAL_CALL_GetColorImpl",
                         "VeltoEngine.Material,System.Int32,VeltoEngine.Color&", &MaterialGetColorImpl);
    RegisterEngineNative("VeltoEngine.Material::SetTextureImpl", "System.Int32,VeltoEngine.Texture",
                         &MaterialSetTextureImpl);
    RegisterEngineNative("VeltoEngine.Material::GetTextureImpl", "System.Int32", &MaterialGetTextureImpl);
    RegisterEngineNative("VeltoEngine.Texture::set_filterMode", "VeltoEngine.FilterMode", &TextureSetFilterMode);
    RegisterEngineNative("VeltoEngine.Material::INTERNAL_CALL_GetTextureScaleAndOffsetImpl",
                         "VeltoEngine.Material,System.Int32,VeltoEngine.Vector4&",
                         &MaterialGetTextureScaleAndOffsetImpl);
    // One template serves both setters: true replaces the offset and false the scale.
    RegisterEngineNative("VeltoEngine.Material::INTERNAL_CALL_SetTextureOffsetImpl",
                         "VeltoEngine.Material,System.Int32,VeltoEngine.Vector2&", &MaterialSetTextureHalf<true>);
    RegisterEngineNative("VeltoEngine.Material::INTERNAL_CALL_SetTextureScaleImpl",
                         "VeltoEngine.Material,System.Int32,VeltoEngine.Vector2&", &MaterialSetTextureHalf<false>);
    RegisterEngineNative("VeltoEngine.Material::HasProperty", "System.Int32", &MaterialHasProperty);
    // The first type is the wrapper being filled, the second the shader or material it is made
    // from.
    RegisterEngineNative("VeltoEngine.Material::Internal_CreateWithShader", "VeltoEngine.Material,VeltoEngine.Shader",
                         &MaterialInternalCreateWithShader);
    RegisterEngineNative("VeltoEngine.Material::Internal_CreateWithMaterial",
                         "VeltoEngine.Material,VeltoEngine.Material", &MaterialInternalCreateWithMaterial);
    RegisterEngineNative("VeltoEngine.Material::EnableKeyword", "System.String", &MaterialEnableKeyword);
    RegisterEngineNative("VeltoEngine.Material::DisableKeyword", "System.String", &MaterialDisableKeyword);
}
