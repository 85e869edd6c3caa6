// Natives of the legacy GUI texture: its colour and its pixel inset, which
// scripts fade and place each frame (splash pictures, full-screen faders), and
// the texture it shows.
// Main thread only, as the GUI layer that draws the element.
#include <cstdint>

#include "Runtime/Mono/ScriptExceptions.h"
#include "Runtime/camera/GUITexture.h"
#include "Runtime/graphics/Texture.h"
#include "Runtime/math/Color.h"
#include "Runtime/math/Rect.h"
#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/GUI.h"
#include "Scripts/VeltoEngine/Rect.h"
#include "Scripts/VeltoEngine/Texture.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

namespace
{
::GUITexture* GUITextureSelf(VeltoEngine::GUITexture* self)
{
    return NativeObjectOrThrow<::GUITexture>(static_cast<const ambrel::EngineObjectWrapper*>(self));
}

void GUITextureGetColor(VeltoEngine::GUITexture* self, VeltoEngine::Color* value)
{
    const ColorRGBAf& colour = GUITextureSelf(self)->GetColor();
    *RequireNonNull(value) = VeltoEngine::Color(colour.r, colour.g, colour.b, colour.a);
}

void GUITextureSetColor(VeltoEngine::GUITexture* self, VeltoEngine::Color* value)
{
    const VeltoEngine::Color& colour = *RequireNonNull(value);
    GUITextureSelf(self)->SetColor(ColorRGBAf(colour.r, colour.g, colour.b, colour.a));
}

void GUITextureSetPixelInset(VeltoEngine::GUITexture* self, VeltoEngine::Rect* value)
{
    const VeltoEngine::Rect& inset = *RequireNonNull(value);
    GUITextureSelf(self)->SetPixelInset(Rectf(inset.m_XMin, inset.m_YMin, inset.m_Width, inset.m_Height));
}

// Null, or a texture that is gone, shows nothing.
void GUITextureSetTexture(VeltoEngine::GUITexture* self, VeltoEngine::Texture* texture)
{
    GUITextureSelf(self)->SetTexture(NativeObjectOrNullTyped<::Texture>(texture));
}
} // namespace

void RegisterGUITextureNatives()
{
    RegisterEngineNative("VeltoEngine.GUITexture::INTERNAL_get_color", "VeltoEngine.Color&", &GUITextureGetColor);
    RegisterEngineNative("VeltoEngine.GUITexture::INTERNAL_set_color", "VeltoEngine.Color&", &GUITextureSetColor);
    RegisterEngineNative("VeltoEngine.GUITexture::INTERNAL_set_pixelInset", "VeltoEngine.Rect&",
                         &GUITextureSetPixelInset);
    RegisterEngineNative("VeltoEngine.GUITexture::set_texture", "VeltoEngine.Texture", &GUITextureSetTexture);
}
