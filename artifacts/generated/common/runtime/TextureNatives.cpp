// Natives of VeltoEngine.Texture, VeltoEngine.Texture2D and
// VeltoEngine.RenderTexture: texture sizes, textures made by script code, the
// pixel access of readable textures (with the readability rule), PNG and JPEG
// bytes loaded into textures, the PNG encoding of screenshots, temporary render
// textures and the active target; and the natives of VeltoEngine.Sprite and
// VeltoEngine.Sprites.DataUtility, which read a sprite's geometry.
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/ScriptExceptions.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/graphics/BuiltinTextureSet.h"
#include "Runtime/graphics/RenderTexture.h"
#include "Runtime/graphics/TempRenderTexturePool.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/graphics/TextureFormat.h"
#include "Runtime/math/Rect.h"
#include "Runtime/renderers/Sprite.h"
#include "Scripts/VeltoEngine/Physics.h"
#include "Scripts/VeltoEngine/Rect.h"
#include "Scripts/VeltoEngine/Texture.h"
#include "Scripts/VeltoEngine/Vector2.h"
#include "Scripts/VeltoEngine/Vector4.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"

namespace
{
// Every pixel-level native refuses a texture whose pixels scripts may not
// touch, before any work.
::Texture2D* TextureNativesReadable(VeltoEngine::Texture2D* self)
{
    ::Texture2D* texture = NativeObjectOrThrow<::Texture2D>(self);
    // The check runs on each call, not once at creation. The return below depends on the raise not
    // coming back, since otherwise the unreadable texture would be handed to the caller.
    if (!texture->IsReadable())
        RaiseVeltoException("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You "
                            "can make the texture readable in the Texture Import Settings.",
                            texture->GetName());
    return texture;
}

// ---- Texture ----------------------------------------------------------------

int32_t TextureGetWidth(VeltoEngine::Texture* texture)
{
    return NativeObjectOrThrow<::Texture>(texture)->GetDataWidth();
}

int32_t TextureGetHeight(VeltoEngine::Texture* texture)
{
    return NativeObjectOrThrow<::Texture>(texture)->GetDataHeight();
}

// The stored value goes out as a plain integer with no mapping, so the numbers of the script's
// wrap mode enum have to match the engine's.
int32_t TextureGetWrapMode(VeltoEngine::Texture* texture)
{
    return NativeObjectOrThrow<::Texture>(texture)->GetSettings().m_WrapMode;
}

// Small structs are returned through storage the script caller supplies. The two fields are copied
// one by one into the script type, so this native does not depend on Vector2f and the script
// Vector2 sharing a layout.
void TextureGetTexelSize(VeltoEngine::Texture* texture, VeltoEngine::Vector2* result)
{
    const Vector2f size = NativeObjectOrThrow<::Texture>(texture)->GetTexelSize();
    *RequireNonNull(result) = VeltoEngine::Vector2(size.x, size.y);
}

// ---- Texture2D --------------------------------------------------------------

void Texture2DInternalCreate(VeltoEngine::Texture2D* wrapper, int32_t width, int32_t height, int32_t format,
                             int32_t mipmap, int32_t linear, void* nativeTexture)
{
    auto* texture = static_cast<::Texture2D*>(
        Object::Produce(::Texture2D::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    // Reset comes before InitTexture, so whatever it puts back cannot overwrite the size and
    // format set below.
    texture->Reset();
    // Booleans arrive from script as 32-bit integers and go through ScriptBoolean before use.
    // Mipmaps are the one option turned into an init flag; linear is applied later, through
    // SetColorSpace.
    const uint32_t flags = ScriptBoolean(mipmap) ? kTextureInitMipmaps : 0u;
    // Sizes are unsigned to the texture: a negative one is out of range too.
    if (width < 0 || height < 0 || !texture->InitTexture(width, height, format, flags, 1, -1, nativeTexture))
    {
        // The half-made texture is destroyed before the raise because control does not come back
        // here afterwards. The wrapper is not bound yet at this point, so a failed creation leaves
        // no script object tied to the destroyed texture.
        DestroyObject(texture);
        RaiseVeltoException("Failed to create texture because of invalid parameters.");
    }
    // The script flag is turned round: linear = true stores colour space 0, linear = false stores
    // 1.
    texture->SetColorSpace(ScriptBoolean(linear) ? 0 : 1);
    // With a null wrapper the binding is skipped, but the texture is still completed by OnLoaded.
    if (wrapper != nullptr)
        BindScriptWrapper(static_cast<ScriptingObjectPtr>(wrapper), texture);
    // This stays last, so that size, format, colour space and script wrapper are all in place when
    // the texture is told it has loaded.
    texture->OnLoaded(4);
}

// The colour pointer is the script's own Color storage read as a ColorRGBAf, so the two types must
// keep the same layout. Coordinates are passed on unchecked, which leaves values outside the
// texture to Texture2D::SetPixel. Nothing here calls Apply; scripts do that through a separate
// native.
void Texture2DSetPixel(VeltoEngine::Texture2D* self, int32_t x, int32_t y, ColorRGBAf* color)
{
    ::Texture2D* texture = TextureNativesReadable(self);
    // The readability test has already run, so an unreadable texture is reported before a null
    // colour is.
    texture->SetPixel(0, x, y, *RequireNonNull(color));
}

void Texture2DGetPixel(VeltoEngine::Texture2D* self, int32_t x, int32_t y, ColorRGBAf* result)
{
    ::Texture2D* texture = TextureNativesReadable(self);
    *RequireNonNull(result) = texture->GetPixel(0, x, y);
}

// Here u and v are floats passed on as given, where GetPixel takes whole pixel coordinates. Any
// wrapping, clamping or blending happens inside Texture2D::GetPixelBilinear.
void Texture2DGetPixelBilinear(VeltoEngine::Texture2D* self, float u, float v, ColorRGBAf* result)
{
    ::Texture2D* texture = TextureNativesReadable(self);
    *RequireNonNull(result) = texture->GetPixelBilinear(0, u, v);
}

// The bytes come from script code or the web: the decoders get the array's own
// length and nothing else. A texture in a block-compressed format asks the
// load to keep it compressed.
int32_t Texture2DLoadImage(VeltoEngine::Texture2D* self, Array<uint8_t>* data, int32_t markNonReadable)
{
    ::Texture2D* texture = NativeObjectOrThrow<::Texture2D>(self);
    // Unlike the pixel natives, this one does not ask for a readable texture. The format is taken
    // before the load because it decides the flag that the load receives.
    const TextureFormat format = texture->GetEffectiveFormat();
    const bool compressed =
        format == TextureFormat::DXT1 || format == TextureFormat::DXT3 || format == TextureFormat::DXT5;
    // A null array and an empty one are treated alike: both become a null pointer with size 0.
    // LoadImage is still called in that case, and its result decides what the script sees.
    const uint8_t* bytes = data != nullptr && data->Length() != 0 ? data->begin() : nullptr;
    // The size follows the pointer, so data is not touched when it is null.
    const size_t size = bytes != nullptr ? data->Length() : 0;
    // A failed load is reported to script as 0 and does not raise here. DXT1, DXT3 and DXT5 pass
    // kLoadImageKeepCompressed; other formats pass 0.
    return texture->LoadImage(bytes, size, compressed ? kLoadImageKeepCompressed : 0, ScriptBoolean(markNonReadable))
               ? 1
               : 0;
}

void Texture2DApply(VeltoEngine::Texture2D* self, int32_t updateMipmaps, int32_t makeNoLongerReadable)
{
    // The readability rule covers this call too, so applying to an unreadable texture raises
    // whichever flags are given.
    TextureNativesReadable(self)->Apply(ScriptBoolean(updateMipmaps), ScriptBoolean(makeNoLongerReadable));
}

// The rectangle's position goes in as it is and its size truncated; the
// device says whether what it reads back stands upside down.
void Texture2DReadPixels(VeltoEngine::Texture2D* self, VeltoEngine::Rect* source, int32_t destX, int32_t destY,
                         int32_t recalculateMipmaps)
{
    ::Texture2D* texture = TextureNativesReadable(self);
    // The rectangle is required; a null one is stopped here, before the device is asked for
    // anything.
    const VeltoEngine::Rect& value = *RequireNonNull(source);
    const Rectf rect(value.m_XMin, value.m_YMin, value.m_Width, value.m_Height);
    GfxDevice* device = CurrentGfxDevice();
    // Without a current device the flip bit stays 0, so the null test has to come before
    // GetFlipProjection.
    const uint32_t flip = device != nullptr && device->GetFlipProjection() ? 1u : 0u;
    // The two options share one argument: bit 0 is the flip and 0x100 asks for mipmaps. A flipping
    // device with mipmaps wanted gives 0x101, and a device that does not flip, without mipmaps,
    // gives 0.
    const uint32_t mipmaps = ScriptBoolean(recalculateMipmaps) ? 0x100u : 0u;
    // The casts cut all four rectangle values toward zero, position included: x = 10.9 reads from
    // 10, and a width of 64.7 becomes 64.
    texture->ReadPixels(0, static_cast<int32_t>(rect.x), static_cast<int32_t>(rect.y), static_cast<int32_t>(rect.width),
                        static_cast<int32_t>(rect.height), destX, destY, flip | mipmaps);
}

// Encodes into a temporary native buffer and then copies that into a new managed byte array, since
// the buffer is freed when this function returns.
Array<uint8_t>* Texture2DEncodeToPNG(VeltoEngine::Texture2D* self)
{
    ::Texture2D* texture = TextureNativesReadable(self);
    std::vector<uint8_t> bytes;
    // A failed encoding gives the script a null array, not an exception; only the checks on the
    // texture itself raise.
    if (!texture->EncodeToPNG(bytes))
        return nullptr;
    Array<uint8_t>* array = Array<uint8_t>::New(static_cast<int32_t>(bytes.size()));
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty())
        std::memcpy(array->begin(), bytes.data(), bytes.size());
    return array;
}

// ---- RenderTexture ----------------------------------------------------------

int32_t RenderTextureDepthCode(int32_t depthBits)
{
    // Depth bits from script are reduced to three codes: zero or less gives 0, 1 to 16 gives 1,
    // and more than 16 gives 2. So 16 becomes 1 and 24 becomes 2.
    if (depthBits <= 0)
        return 0;
    return depthBits <= 16 ? 1 : 2;
}

// Only the depth is translated on the way in; the sizes and the antialiasing count reach the pool
// as given. A texture obtained here is handed back through RenderTextureReleaseTemporary, which
// looks up the same pool.
ScriptingObjectPtr RenderTextureGetTemporary(int32_t width, int32_t height, int32_t depthBits, int32_t format,
                                             int32_t readWrite, int32_t antiAliasing)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    // Asking for a texture without a pool is an error, while releasing one without a pool quietly
    // does nothing.
    if (pool == nullptr)
        RaiseVeltoException("RenderTexture.GetTemporary: the temporary render-texture pool does not exist.");
    // The default format codes stay as given: the texture resolves them for
    // the active colour space when it is made, and the pool keeps sRGB only
    // where the project renders in linear space.
    RenderTexture* texture = RenderTexture::GetTemporary(pool, width, height, RenderTextureDepthCode(depthBits), format,
                                                         kTempRTCreateScriptRequested, readWrite, antiAliasing);
    // When no texture could be supplied the script receives null, so callers have to test the
    // result.
    return texture != nullptr ? ScriptWrapperOf(texture) : nullptr;
}

void RenderTextureReleaseTemporary(VeltoEngine::RenderTexture* texture)
{
    // The wrapper is resolved without raising, so a null or already destroyed texture reaches the
    // pool as null. With no pool the wrapper is not looked at.
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->ReleaseTemporary(NativeObjectOrNullTyped<RenderTexture>(texture));
}

// Render textures report the size held in their spec, where the general texture natives above ask
// for the data width and height.
int32_t RenderTextureGetWidth(VeltoEngine::RenderTexture* texture)
{
    return NativeObjectOrThrow<RenderTexture>(texture)->GetSpec().width;
}

int32_t RenderTextureGetHeight(VeltoEngine::RenderTexture* texture)
{
    return NativeObjectOrThrow<RenderTexture>(texture)->GetSpec().height;
}

// Null, or a texture that is gone, is the back buffer.
void RenderTextureSetActive(VeltoEngine::RenderTexture* texture)
{
    RenderTexture::SetActive(NativeObjectOrNullTyped<RenderTexture>(texture), 0, -1, 0, 0);
}
// ---- Sprite -----------------------------------------------------------------

::Sprite* SpriteSelf(VeltoEngine::Sprite* self)
{
    // All the sprite natives below resolve their wrapper here, including those of DataUtility,
    // which receive the sprite as an ordinary argument. A missing sprite therefore fails in the
    // same way for each of them.
    return NativeObjectOrThrow<::Sprite>(self);
}

// Converts the engine's four floats to the script type in x, y, z, w order. Border, inner UV,
// outer UV and padding all pass through here, so a change of order would affect all four.
VeltoEngine::Vector4 SpriteScriptVector(const Vector4f& value)
{
    return VeltoEngine::Vector4(value.x, value.y, value.z, value.w);
}

void SpriteGetRect(VeltoEngine::Sprite* self, VeltoEngine::Rect* result)
{
    // This is the sprite's own m_Rect. SpriteGetTextureRect reads a different rectangle, the one
    // kept in the render data.
    const Rectf& rect = SpriteSelf(self)->m_Rect;
    *RequireNonNull(result) = VeltoEngine::Rect(rect.x, rect.y, rect.width, rect.height);
}

float SpriteGetPixelsPerUnit(VeltoEngine::Sprite* self)
{
    return SpriteSelf(self)->m_PixelsToUnits;
}

VeltoEngine::Texture2D* SpriteGetTexture(VeltoEngine::Sprite* self)
{
    ::Texture2D* texture = SpriteSelf(self)->GetRenderData().ResolveTexture();
    // A sprite without a texture yields null, and ScriptWrapperOf is called only for a real one.
    return texture != nullptr ? WrapperAs<VeltoEngine::Texture2D>(ScriptWrapperOf(texture)) : nullptr;
}

// Reads the alphaTexture field directly, where the main texture goes through ResolveTexture. Null
// means that no separate alpha texture is set.
VeltoEngine::Texture2D* SpriteGetAlphaTexture(VeltoEngine::Sprite* self)
{
    ::Texture2D* texture = SpriteSelf(self)->GetRenderData().alphaTexture;
    return texture != nullptr ? WrapperAs<VeltoEngine::Texture2D>(ScriptWrapperOf(texture)) : nullptr;
}

// Packing settings: bit 0 packed into an atlas, bit 1 in rectangle mode.
constexpr uint32_t kSpritePacked = 1u;
constexpr uint32_t kSpriteRectanglePacking = 2u;

void SpriteGetTextureRect(VeltoEngine::Sprite* self, VeltoEngine::Rect* result)
{
    const SpriteRenderData& data = SpriteSelf(self)->GetRenderData();
    // Only a sprite that is packed but not in rectangle mode is refused. Settings 1 raises, while
    // 0 (not packed), 2 and 3 (packed as a rectangle) go on to return the rectangle.
    if ((data.settingsRaw & kSpritePacked) != 0 && (data.settingsRaw & kSpriteRectanglePacking) == 0)
        RaiseVeltoException("Sprite is not rectangle-packed. TextureRect is invalid.");
    const Rectf& rect = data.textureRect;
    *RequireNonNull(result) = VeltoEngine::Rect(rect.x, rect.y, rect.width, rect.height);
}

int32_t SpriteGetPacked(VeltoEngine::Sprite* self)
{
    // Looks at bit 0 alone: settings 1 and 3 give 1, while 0 and 2 give 0, because rectangle mode
    // by itself does not mean packed.
    return (SpriteSelf(self)->GetRenderData().settingsRaw & kSpritePacked) != 0 ? 1 : 0;
}

void SpriteGetBorder(VeltoEngine::Sprite* self, VeltoEngine::Vector4* result)
{
    *RequireNonNull(result) = SpriteScriptVector(SpriteSelf(self)->m_Border);
}

void SpriteDataGetInnerUV(VeltoEngine::Sprite* sprite, VeltoEngine::Vector4* result)
{
    *RequireNonNull(result) = SpriteScriptVector(SpriteSelf(sprite)->ComputeInnerUV());
}

void SpriteDataGetOuterUV(VeltoEngine::Sprite* sprite, VeltoEngine::Vector4* result)
{
    *RequireNonNull(result) = SpriteScriptVector(SpriteSelf(sprite)->ComputeOuterUV());
}

void SpriteDataGetPadding(VeltoEngine::Sprite* sprite, VeltoEngine::Vector4* result)
{
    *RequireNonNull(result) = SpriteScriptVector(SpriteSelf(sprite)->ComputePadding());
}

// The result is a Vector2, so this native does its own field-by-field copy instead of using
// SpriteScriptVector.
void SpriteDataGetMinSize(VeltoEngine::Sprite* sprite, VeltoEngine::Vector2* result)
{
    const Vector2f size = SpriteSelf(sprite)->ComputeMinSize();
    *RequireNonNull(result) = VeltoEngine::Vector2(size.x, size.y);
}

// The engine's built-in 4 × 4 white texture, made on first use.
VeltoEngine::Texture2D* Texture2DGetWhiteTexture()
{
    return WrapperAs<VeltoEngine::Texture2D>(ScriptWrapperOf(GetBuiltinWhiteTexture()));
}
} // namespace

// Ties each script method, by full name and parameter list, to its native. Methods that are passed
// their object explicitly, such as the INTERNAL_CALL_ ones, name its type first in the list.
// Instance methods such as Apply leave it out, although the native still takes it as its first
// parameter.
void RegisterTextureNatives()
{
    RegisterEngineNative("VeltoEngine.Texture::Internal_GetWidth", "VeltoEngine.Texture", &TextureGetWidth);
    RegisterEngineNative("VeltoEngine.Texture::Internal_GetHeight", "VeltoEngine.Texture", &TextureGetHeight);
    // The parameter list and the native's arguments must agree in order and kind: the enum and
    // both booleans arrive as int32_t, and the IntPtr as void*.
    RegisterEngineNative("VeltoEngine.Texture2D::Internal_Create",
                         "VeltoEngine.Texture2D,System.Int32,System.Int32,VeltoEngine.TextureFormat,System.Boolean,"
                         "System.Boolean,System.IntPtr",
                         &Texture2DInternalCreate);
    RegisterEngineNative("VeltoEngine.Texture2D::INTERNAL_CALL_SetPixel",
                         "VeltoEngine.Texture2D,System.Int32,System.Int32,VeltoEngine.Color&", &Texture2DSetPixel);
    RegisterEngineNative("VeltoEngine.Texture2D::INTERNAL_CALL_GetPixel",
                         "VeltoEngine.Texture2D,System.Int32,System.Int32,VeltoEngine.Color&", &Texture2DGetPixel);
    RegisterEngineNative("VeltoEngine.Texture2D::Apply", "System.Boolean,System.Boolean", &Texture2DApply);
    // A static property: the empty list here really means no arguments, and the native takes none.
    RegisterEngineNative("VeltoEngine.Texture2D::get_whiteTexture", "", &Texture2DGetWhiteTexture);
    RegisterEngineNative("VeltoEngine.Texture2D::INTERNAL_CALL_ReadPixels",
                         "VeltoEngine.Texture2D,VeltoEngine.Rect&,System.Int32,System.Int32,System.Boolean",
                         &Texture2DReadPixels);
    RegisterEngineNative("VeltoEngine.Texture2D::EncodeToPNG", "", &Texture2DEncodeToPNG);
    // Both enums, format and read/write mode, are received as plain int32_t values, in the order
    // listed here.
    RegisterEngineNative("VeltoEngine.RenderTexture::GetTemporary",
                         "System.Int32,System.Int32,System.Int32,VeltoEngine.RenderTextureFormat,"
                         "VeltoEngine.RenderTextureReadWrite,System.Int32",
                         &RenderTextureGetTemporary);
    RegisterEngineNative("VeltoEngine.RenderTexture::ReleaseTemporary", "VeltoEngine.RenderTexture",
                         &RenderTextureReleaseTemporary);
    RegisterEngineNative("VeltoEngine.RenderTexture::Internal_GetWidth", "VeltoEngine.RenderTexture",
                         &RenderTextureGetWidth);
    RegisterEngineNative("VeltoEngine.RenderTexture::Internal_GetHeight", "VeltoEngine.RenderTexture",
                         &RenderTextureGetHeight);
    RegisterEngineNative("VeltoEngine.RenderTexture::set_active", "VeltoEngine.RenderTexture", &RenderTextureSetActive);
    // The list is empty because the getter belongs to an instance; the native still receives the
    // texture itself.
    RegisterEngineNative("VeltoEngine.Texture::get_wrapMode", "", &TextureGetWrapMode);
    RegisterEngineNative("VeltoEngine.Texture::INTERNAL_get_texelSize", "VeltoEngine.Vector2&", &TextureGetTexelSize);
    RegisterEngineNative("VeltoEngine.Texture2D::INTERNAL_CALL_GetPixelBilinear",
                         "VeltoEngine.Texture2D,System.Single,System.Single,VeltoEngine.Color&",
                         &Texture2DGetPixelBilinear);
    RegisterEngineNative("VeltoEngine.Texture2D::LoadImage", "System.Byte[],System.Boolean", &Texture2DLoadImage);
    RegisterEngineNative("VeltoEngine.Sprite::INTERNAL_get_rect", "VeltoEngine.Rect&", &SpriteGetRect);
    RegisterEngineNative("VeltoEngine.Sprite::get_pixelsPerUnit", "", &SpriteGetPixelsPerUnit);
    RegisterEngineNative("VeltoEngine.Sprite::get_texture", "", &SpriteGetTexture);
    RegisterEngineNative("VeltoEngine.Sprite::get_associatedAlphaSplitTexture", "", &SpriteGetAlphaTexture);
    RegisterEngineNative("VeltoEngine.Sprite::INTERNAL_get_textureRect", "VeltoEngine.Rect&", &SpriteGetTextureRect);
    RegisterEngineNative("VeltoEngine.Sprite::get_packed", "", &SpriteGetPacked);
    RegisterEngineNative("VeltoEngine.Sprite::INTERNAL_get_border", "VeltoEngine.Vector4&", &SpriteGetBorder);
    // An & in a list marks storage passed by reference. It arrives as a pointer, and the native
    // writes its result there instead of returning it.
    RegisterEngineNative("VeltoEngine.Sprites.DataUtility::INTERNAL_CALL_GetInnerUV",
                         "VeltoEngine.Sprite,VeltoEngine.Vector4&", &SpriteDataGetInnerUV);
    RegisterEngineNative("VeltoEngine.Sprites.DataUtility::INTERNAL_CALL_GetOuterUV",
                         "VeltoEngine.Sprite,VeltoEngine.Vector4&", &SpriteDataGetOuterUV);
    RegisterEngineNative("VeltoEngine.Sprites.DataUtility::INTERNAL_CALL_GetPadding",
                         "VeltoEngine.Sprite,VeltoEngine.Vector4&", &SpriteDataGetPadding);
    RegisterEngineNative("VeltoEngine.Sprites.DataUtility::Internal_GetMinSize",
                         "VeltoEngine.Sprite,VeltoEngine.Vector2&", &SpriteDataGetMinSize);
}
