#include "Runtime/graphics/BuiltinTextureSet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/graphics/Cubemap.h"
#include "Runtime/graphics/CubemapArray.h"
#include "Runtime/graphics/SharedTextureData.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/graphics/Texture2DArray.h"
#include "Runtime/graphics/Texture3D.h"

namespace
{
// The set's textures, by role. References are instance IDs, so a texture
// destroyed behind the set's back (a test that clears every object) reads as
// missing instead of dangling.
enum BuiltinTexRole : int32_t
{
    kBuiltinTexNormalMap,
    kBuiltinTexWhite,
    kBuiltinTexBlack,
    kBuiltinTexRandomRotation,
    kBuiltinTexRed,
    kBuiltinTexGrey,
    kBuiltinTexGrayscaleRamp,
    kBuiltinTexHalo,
    kBuiltinTexAttenuation,
    kBuiltinTexBlackCube,
    kBuiltinTexDefault2D,
    kBuiltinTexDefault3D,
    kBuiltinTexDefault2DArray,
    kBuiltinTexDefaultCubeArray,
    kBuiltinTexDefaultCube,
    kBuiltinTexDitherMask2D,
    kBuiltinTexDitherMask3D,
    kBuiltinTexNHxRoughness,
    kBuiltinTexSpotCookie,
    kBuiltinTexRoleCount,
};

constexpr int32_t kBuiltinTexDimensionCount = 7;
constexpr uint32_t kBuiltinTexHideFlags = 125;
constexpr uint32_t kBuiltinTexHideFlagsKept = 61;
constexpr int32_t kBuiltinTexR16 = static_cast<int32_t>(TextureFormat::R16);
constexpr int32_t kBuiltinTexAlpha8 = static_cast<int32_t>(TextureFormat::Alpha8);
constexpr int32_t kBuiltinTexRGBA32 = static_cast<int32_t>(TextureFormat::RGBA32);

struct BuiltinTexDefaults
{
    TextureID ids[kBuiltinTexDimensionCount] = {};
    TexturePropertyValue values[kBuiltinTexDimensionCount];
    BuiltinTexDefaults() { Reset(); }
    void Reset()
    {
        for (int32_t d = 0; d < kBuiltinTexDimensionCount; ++d)
        {
            ids[d] = 0;
            values[d] = TexturePropertyValue();
            values[d].dimension = d;
            values[d].declaredDimension = d;
        }
    }
};

struct BuiltinTexState
{
    bool created = false;
    InstanceID textures[kBuiltinTexRoleCount] = {};
    BuiltinTexDefaults defaults;
    RandomState rotation = MakeBuiltinRotationRandom();
};

BuiltinTexState& BuiltinTex()
{
    static BuiltinTexState s_State;
    return s_State;
}

Texture2D* BuiltinTexFind(BuiltinTexRole role)
{
    return ObjectCast<Texture2D>(FindInstanceIDInMemory(BuiltinTex().textures[role]));
}

Texture* BuiltinTexFindAny(BuiltinTexRole role)
{
    return ObjectCast<Texture>(FindInstanceIDInMemory(BuiltinTex().textures[role]));
}

// Writes one texel: (texel, x, y, width, height).
using BuiltinTexelFunction = void (*)(uint8_t* texel, int32_t x, int32_t y, int32_t width, int32_t height);

uint8_t BuiltinTexUnitByte(float value)
{
    return static_cast<uint8_t>(static_cast<int32_t>(value * 255.0f + 0.5f));
}

// A lookup value in [0, 1], as 16 bits for R16 and 8 bits otherwise.
void BuiltinTexStoreUnit(uint8_t* texel, float value, bool wide)
{
    if (wide)
    {
        const auto stored = static_cast<uint16_t>(static_cast<int32_t>(value * 65535.0f + 0.5f));
        std::memcpy(texel, &stored, sizeof(stored));
    }
    else
        texel[0] = BuiltinTexUnitByte(value);
}

template <uint32_t kValue>
void BuiltinTexSolid(uint8_t* texel, int32_t, int32_t, int32_t, int32_t)
{
    const uint32_t value = kValue; // least significant byte first: red, green, blue, alpha
    for (int32_t i = 0; i < 4; ++i)
        texel[i] = static_cast<uint8_t>(value >> (8 * i));
}

void BuiltinTexRamp(uint8_t* texel, int32_t x, int32_t, int32_t, int32_t)
{
    std::memset(texel, x, 4);
}

uint8_t BuiltinTexSignedByte(float v)
{
    return BuiltinTexUnitByte(std::clamp(v * 0.5f + 0.5f, 0.0f, 1.0f));
}

void BuiltinTexRotation(uint8_t* texel, int32_t, int32_t, int32_t, int32_t)
{
    const uint32_t r = BuiltinTex().rotation.Next();
    const float angle = static_cast<float>(r & 0x7FFFFFu) * (1.0f / 8388608.0f) * 6.2831855f;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    texel[0] = BuiltinTexSignedByte(c);
    texel[1] = BuiltinTexSignedByte(-s);
    texel[2] = BuiltinTexSignedByte(s);
    texel[3] = texel[0];
}

void BuiltinTexHalo(uint8_t* texel, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const int32_t hx = width >> 1;
    const int32_t hy = height >> 1;
    const float fx = (static_cast<float>(x - hx) + 0.5f) / static_cast<float>(hx);
    const float fy = (static_cast<float>(y - hy) + 0.5f) / static_cast<float>(hy);
    const float d = std::min(fx * fx + fy * fy, 1.0f);
    texel[0] = BuiltinTexUnitByte(1.0f - d);
}

// The default spot cookie: a soft disc, full inside half the radius and
// falling smoothly to 0 at the rim, 0 on the border texels so that clamped
// sampling outside the cone gives no light.
void BuiltinTexSpotCookie(uint8_t* texel, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (x == 0 || y == 0 || x == width - 1 || y == height - 1)
    {
        texel[0] = 0;
        return;
    }
    const float fx = (static_cast<float>(x) + 0.5f) / static_cast<float>(width) * 2.0f - 1.0f;
    const float fy = (static_cast<float>(y) + 0.5f) / static_cast<float>(height) * 2.0f - 1.0f;
    const float d = std::sqrt(fx * fx + fy * fy);
    const float t = std::clamp((1.0f - d) * 2.0f, 0.0f, 1.0f);
    texel[0] = BuiltinTexUnitByte(t * t * (3.0f - 2.0f * t));
}

template <bool kWide>
void BuiltinTexAttenuation(uint8_t* texel, int32_t x, int32_t, int32_t width, int32_t)
{
    // The last texel is 0 so that clamped sampling past the range gives no light.
    const float value = x < width - 1 ? LightAttenuationCurve(static_cast<float>(x) / static_cast<float>(width)) : 0.0f;
    BuiltinTexStoreUnit(texel, value, kWide);
}

float BuiltinTexLinearToSRGB(float v)
{
    if (v <= 0.0f)
        return 0.0f;
    if (v <= 0.0031308f)
        return v * 12.92f;
    if (v < 1.0f)
        return 1.055f * std::pow(v, 0.4166667f) - 0.055f;
    return 1.0f;
}

// x along N.H, y along roughness: the normalised Blinn-Phong lobe that the
// shaders' specular term reads instead of computing the power per pixel.
template <bool kWide>
void BuiltinTexNHxRoughness(uint8_t* texel, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const float n = std::pow(static_cast<float>(x) / static_cast<float>(width - 1), 0.25f);
    const float r = static_cast<float>(y) / (static_cast<float>(height) - 0.5f);
    float p = std::log2((1.0f - r) * 0.968f + 0.03f);
    p = (10.0f / p) * (10.0f / p) * 0.25f;
    const float v = std::clamp(std::pow(n, p) * ((p + 2.0f) / 6.2831855f) / 445.72195f, 0.0f, 1.0f);
    float encoded = BuiltinTexLinearToSRGB(v);
    if (x == width - 1 && r <= 0.05f)
        encoded *= r / 0.05f;
    BuiltinTexStoreUnit(texel, encoded, kWide);
}

// Level 0 of the texture's own (unshared) store, rows packed. Written through
// the store's bytes rather than an image view: R16 is not a blittable format.
uint8_t* BuiltinTexLevelZero(Texture2D& texture)
{
    if (texture.GetStore() == nullptr)
        return nullptr;
    texture.UnshareImageData();
    return texture.GetStore()->GetLevelData(0, 0);
}

void BuiltinTexFill(Texture2D& texture, BuiltinTexelFunction function)
{
    uint8_t* texel = BuiltinTexLevelZero(texture);
    if (texel == nullptr)
        return;
    const SharedTextureData& store = *texture.GetStore();
    const int32_t bytesPerPixel = GetBytesPerPixel(store.GetFormat());
    const int32_t width = store.GetLevelWidth(0);
    const int32_t height = store.GetLevelHeight(0);
    for (int32_t y = 0; y < height; ++y)
    {
        for (int32_t x = 0; x < width; ++x, texel += bytesPerPixel)
            function(texel, x, y, width, height);
    }
}

Texture2D* BuiltinTexNew(const char* name, int32_t width, int32_t height, int32_t format, bool mips, int32_t colorSpace,
                         uint32_t hideFlags)
{
    auto* texture = static_cast<Texture2D*>(
        Object::Produce(Texture2D::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->OnLoaded(4);
    texture->SetHideFlags(hideFlags);
    if (!texture->InitTexture(width, height, format, mips ? kTextureInitMipmaps : 0u, 1, -1))
    {
        DestroyObject(texture);
        return nullptr;
    }
    texture->StoreColorSpace(colorSpace);
    texture->SetName(name);
    texture->GetSettings().m_Aniso = 0;
    return texture;
}

void BuiltinTexUpload(Texture2D& texture, bool mips)
{
    if (mips)
        texture.RebuildMipMapAndUpload();
    else
        texture.UploadWithoutRebuild();
}

Texture2D* MakeBuiltinTexture(BuiltinTexRole role, const char* name, int32_t width, int32_t height, int32_t format,
                              BuiltinTexelFunction function, int32_t colorSpace, bool mips)
{
    Texture2D* texture = BuiltinTexNew(name, width, height, format, mips, colorSpace, kBuiltinTexHideFlags);
    if (texture == nullptr)
        return nullptr;
    BuiltinTexFill(*texture, function);
    BuiltinTexUpload(*texture, mips);
    BuiltinTex().textures[role] = texture->GetInstanceID();
    return texture;
}

// Lookups sampled across their edge must not wrap around to the other end.
void BuiltinTexClamp(Texture2D* texture)
{
    if (texture == nullptr)
        return;
    texture->GetSettings().m_WrapMode = 1;
    texture->ApplySettings();
}

template <typename T>
T* BuiltinTexProduce(const char* name)
{
    auto* texture = static_cast<T*>(Object::Produce(T::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    // A program that does not register the class has no such default.
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->OnLoaded(4);
    texture->SetHideFlags(kBuiltinTexHideFlagsKept);
    texture->StoreColorSpace(1);
    texture->SetName(name);
    return texture;
}

// A 1 x 1 cube of one RGBA32 value (least significant byte first) on every
// face, clamped.
void MakeBuiltinCube(BuiltinTexRole role, const char* name, uint32_t value)
{
    auto* cube = BuiltinTexProduce<Cubemap>(name);
    if (cube == nullptr)
        return;
    if (!cube->InitTexture(1, 1, kBuiltinTexRGBA32, 0, 6, -1))
    {
        DestroyObject(cube);
        return;
    }
    cube->StoreColorSpace(1);
    cube->UnshareImageData();
    for (int32_t face = 0; face < 6; ++face)
    {
        if (uint8_t* texel = cube->GetStore()->GetLevelData(face, 0))
        {
            for (int32_t i = 0; i < 4; ++i)
                texel[i] = static_cast<uint8_t>(value >> (8 * i));
        }
    }
    cube->UploadWithoutRebuild();
    cube->GetSettings().m_WrapMode = 1;
    cube->ApplySettings();
    BuiltinTex().textures[role] = cube->GetInstanceID();
}

// The defaults of the volume, 2D-array and cube-array dimensions: 1 x 1
// grey (128 in every byte), only on devices that have the dimension.
template <typename T, typename TInit>
void BuiltinTexMakeDefault(BuiltinTexRole role, const char* name, TInit init)
{
    auto* texture = BuiltinTexProduce<T>(name);
    if (texture == nullptr)
        return;
    if (!init(*texture))
    {
        DestroyObject(texture);
        return;
    }
    std::memset(texture->GetData(), 0x80, static_cast<size_t>(texture->GetDataSize()));
    texture->Apply(false);
    BuiltinTex().textures[role] = texture->GetInstanceID();
}

// Sixteen 4 x 4 patterns, pattern k at bytes 16k .. 16k + 15; the rank of
// each texel decides from which pattern on it is set. Pattern 15 - k is the
// complement of pattern k, so two levels of detail cross-faded with k and
// 15 - k cover every texel exactly once; that leaves no pattern with exactly
// 8 texels (0-7 have k set, 8-15 have k + 1).
void BuiltinTexDitherPatterns(uint8_t out[256])
{
    static const int32_t kRank[16] = {0, 9, 3, 9, 9, 4, 9, 7, 2, 9, 1, 9, 9, 6, 9, 5};
    for (int32_t i = 0; i < 8; ++i)
    {
        for (int32_t j = 0; j < 16; ++j)
        {
            out[16 * i + j] = kRank[j] < i ? 255 : 0;
            out[240 - 16 * i + j] = kRank[j] >= i ? 255 : 0;
        }
    }
}

void MakeDitherMasks()
{
    Texture2D* mask = BuiltinTexNew("VeltoDitherMask2D", 4, 64, kBuiltinTexAlpha8, false, 0, kBuiltinTexHideFlagsKept);
    if (mask == nullptr)
        return;
    // Point sampled: a pattern texel must never blend with its neighbours.
    mask->GetSettings().m_FilterMode = 0;
    mask->GetSettings().m_Aniso = 0;
    // 4 x 64 one-byte texels: the 256 pattern bytes are the level as it lies.
    if (uint8_t* texels = BuiltinTexLevelZero(*mask))
        BuiltinTexDitherPatterns(texels);
    // The same patterns as a volume, depth plane k being pattern k.
    Texture3D* volume =
        GetGraphicsCaps().texture3DSupported ? BuiltinTexProduce<Texture3D>("VeltoDitherMask3D") : nullptr;
    if (volume != nullptr)
    {
        volume->StoreColorSpace(0);
        volume->GetSettings().m_FilterMode = 0;
        volume->GetSettings().m_Aniso = 0;
        volume->ApplySettings();
        if (volume->InitTexture(4, 4, 16, kBuiltinTexAlpha8, false) && volume->GetDataSize() >= 256)
        {
            BuiltinTexDitherPatterns(volume->GetData());
            volume->Apply(false);
            BuiltinTex().textures[kBuiltinTexDitherMask3D] = volume->GetInstanceID();
        }
        else
            DestroyObject(volume);
    }
    mask->RebuildMipMapAndUpload();
    BuiltinTex().textures[kBuiltinTexDitherMask2D] = mask->GetInstanceID();
}

// The builtin texture slots 0..20 and the texture each one shows.
const BuiltinTexRole kBuiltinTexBindings[] = {
    kBuiltinTexWhite,          // white
    kBuiltinTexBlack,          // black
    kBuiltinTexRed,            // red
    kBuiltinTexGrey,           // gray
    kBuiltinTexGrey,           // grey
    kBuiltinTexGrayscaleRamp,  // grayscaleRamp
    kBuiltinTexGrayscaleRamp,  // greyscaleRamp
    kBuiltinTexNormalMap,      // bump
    kBuiltinTexBlackCube,      // blackCube
    kBuiltinTexBlack,          // lightmap
    kBuiltinTexBlack,          // velto_Lightmap
    kBuiltinTexBlack,          // velto_LightmapInd
    kBuiltinTexWhite,          // velto_ShadowMask
    kBuiltinTexBlack,          // velto_DynamicLightmap
    kBuiltinTexBlack,          // velto_DynamicDirectionality
    kBuiltinTexBlack,          // velto_DynamicNormal
    kBuiltinTexDitherMask3D,   // _DitherMaskLOD (none without volumes)
    kBuiltinTexDitherMask2D,   // _DitherMaskLOD2D
    kBuiltinTexRandomRotation, // velto_RandomRotation16
    kBuiltinTexNHxRoughness,   // velto_NHxRoughness
    kBuiltinTexBlackCube,      // velto_SpecCube0
};
static_assert(sizeof(kBuiltinTexBindings) / sizeof(kBuiltinTexBindings[0]) == 21);
static_assert(kBuiltinTextureCount >= 21);

void BuiltinTexBind(GfxDevice& device, int32_t slot, const Texture* texture)
{
    BuiltinTextureSlot& target = device.GetBuiltinState().textures[slot];
    TexturePropertyValue value;
    value.textureID = target.values[0];
    value.dimension = target.values[1];
    value.declaredDimension = target.values[2];
    value.stereoUsage = target.values[3];
    value.defaultTextureName = target.values[4];
    const FastPropertyName name(BuiltinTextureName(slot));
    if (texture != nullptr)
        value.Assign(texture->GetTextureID(), texture->GetDimension(), 0, name);
    else
        value.Assign(0, kTexDimNone, 0, name);
    target.values[0] = value.textureID;
    target.values[1] = value.dimension;
    target.values[3] = value.stereoUsage;
}

void BuiltinTexBindAll(GfxDevice& device)
{
    for (int32_t slot = 0; slot < 21; ++slot)
    {
        const BuiltinTexRole role = kBuiltinTexBindings[slot];
        BuiltinTexBind(device, slot, BuiltinTexFindAny(role));
    }
}

// False once any texture of the set was destroyed behind its back (the
// shutdown's deletion of every object, before a second start in one process).
bool BuiltinTexIntact()
{
    for (InstanceID id : BuiltinTex().textures)
    {
        if (id != 0 && FindInstanceIDInMemory(id) == nullptr)
            return false;
    }
    return true;
}

// The white texture outside the set's creation order: made on first use, and
// found again by Create.
Texture2D* BuiltinTexMakeWhite()
{
    return MakeBuiltinTexture(kBuiltinTexWhite, "VeltoWhite", 4, 4, kBuiltinTexRGBA32, &BuiltinTexSolid<0xFFFFFFFFu>, 1,
                              false);
}
} // namespace

RandomState MakeBuiltinRotationRandom()
{
    RandomState state;
    state.x = 0;
    state.y = 1;
    state.z = 0x6C078966u;
    state.w = 0x714ACB3Fu;
    return state;
}

float LightAttenuationCurve(float x)
{
    // One single-precision step above the float nearest 0.64.
    constexpr float kFadeStart = 0.64000005f;
    const float attenuation = 1.0f / (25.0f * x + 1.0f);
    if (x < kFadeStart)
        return attenuation;
    if (x > 1.0f)
        return 0.0f;
    return attenuation * ((x - kFadeStart) / -0.35999995f + 1.0f);
}

bool BuiltinTextureSet::Create()
{
    BuiltinTexState& state = BuiltinTex();
    if (state.created && BuiltinTexIntact())
        return true;
    if (state.created)
        Destroy();
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return false;
    state.created = true;

    const bool wideLookups = GetGraphicsCaps().textureFormatSupported[kBuiltinTexR16];
    const int32_t lookupFormat = wideLookups ? kBuiltinTexR16 : kBuiltinTexAlpha8;
    MakeBuiltinTexture(kBuiltinTexNormalMap, "VeltoNormalMap", 4, 4, kBuiltinTexRGBA32, &BuiltinTexSolid<0x7FFF7F7Fu>,
                       0, false);
    if (BuiltinTexFind(kBuiltinTexWhite) == nullptr)
        BuiltinTexMakeWhite();
    MakeBuiltinTexture(kBuiltinTexBlack, "VeltoBlack", 4, 4, kBuiltinTexRGBA32, &BuiltinTexSolid<0u>, 1, false);
    MakeBuiltinTexture(kBuiltinTexRandomRotation, "VeltoRandomRotation", 16, 16, kBuiltinTexRGBA32, &BuiltinTexRotation,
                       0, false);
    MakeBuiltinTexture(kBuiltinTexRed, "VeltoRed", 4, 4, kBuiltinTexRGBA32, &BuiltinTexSolid<0x000000FFu>, 1, true);
    MakeBuiltinTexture(kBuiltinTexGrey, "VeltoGrey", 4, 4, kBuiltinTexRGBA32, &BuiltinTexSolid<0x7F7F7F7Fu>, 1, false);
    BuiltinTexClamp(MakeBuiltinTexture(kBuiltinTexGrayscaleRamp, "VeltoGrayscaleRamp", 256, 2, kBuiltinTexRGBA32,
                                       &BuiltinTexRamp, 0, false));
    BuiltinTexClamp(
        MakeBuiltinTexture(kBuiltinTexHalo, "VeltoHalo", 64, 64, kBuiltinTexAlpha8, &BuiltinTexHalo, 0, false));
    BuiltinTexClamp(MakeBuiltinTexture(kBuiltinTexAttenuation, "VeltoAttenuation", 1024, 1, lookupFormat,
                                       wideLookups ? &BuiltinTexAttenuation<true> : &BuiltinTexAttenuation<false>, 0,
                                       false));
    BuiltinTexClamp(
        MakeBuiltinTexture(kBuiltinTexSpotCookie, "Soft", 64, 64, kBuiltinTexAlpha8, &BuiltinTexSpotCookie, 0, false));
    MakeBuiltinCube(kBuiltinTexBlackCube, "VeltoBlackCube", 0u);
    MakeBuiltinTexture(kBuiltinTexDefault2D, "VeltoDefault2D", 16, 16, kBuiltinTexRGBA32, &BuiltinTexSolid<0x80808080u>,
                       1, false);
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.texture3DSupported)
        BuiltinTexMakeDefault<Texture3D>(kBuiltinTexDefault3D, "VeltoDefault3D",
                                         [](Texture3D& texture)
                                         { return texture.InitTexture(1, 1, 1, kBuiltinTexRGBA32, false); });
    if (caps.texture2DArraySupported)
        BuiltinTexMakeDefault<Texture2DArray>(kBuiltinTexDefault2DArray, "VeltoDefault2DArray",
                                              [](Texture2DArray& texture)
                                              { return texture.InitTexture(1, 1, 1, kBuiltinTexRGBA32, false); });
    if (caps.cubemapArraySupported)
        BuiltinTexMakeDefault<CubemapArray>(kBuiltinTexDefaultCubeArray, "VeltoDefaultCubeArray",
                                            [](CubemapArray& texture)
                                            { return texture.InitTexture(1, 1, 1, kBuiltinTexRGBA32, false); });
    MakeBuiltinCube(kBuiltinTexDefaultCube, "VeltoDefaultCube", 0x80808080u);

    BuiltinTexDefaults& defaults = state.defaults;
    const std::pair<int32_t, BuiltinTexRole> kDefaults[] = {{kTexDim2D, kBuiltinTexDefault2D},
                                                            {kTexDim3D, kBuiltinTexDefault3D},
                                                            {kTexDimCube, kBuiltinTexDefaultCube},
                                                            {kTexDim2DArray, kBuiltinTexDefault2DArray},
                                                            {kTexDimCubeArray, kBuiltinTexDefaultCubeArray}};
    for (const auto& [dimension, role] : kDefaults)
    {
        if (const Texture* fallback = BuiltinTexFindAny(role))
            defaults.ids[dimension] = fallback->GetTextureID();
    }
    const FastPropertyName defaultName("default TexEnvs");
    for (int32_t d = 0; d < kBuiltinTexDimensionCount; ++d)
        defaults.values[d].Assign(defaults.ids[d], d, 0, defaultName);

    MakeDitherMasks();
    BuiltinTexClamp(MakeBuiltinTexture(kBuiltinTexNHxRoughness, "VeltoNHxRoughness", 256, 64, lookupFormat,
                                       wideLookups ? &BuiltinTexNHxRoughness<true> : &BuiltinTexNHxRoughness<false>, 0,
                                       false));
    // "Any dimension" samples the 2D default; its value record keeps ID 0, so
    // only the binding step substitutes it.
    defaults.ids[kTexDimAny] = defaults.ids[kTexDim2D];

    BuiltinTexBindAll(*device);
    return true;
}

bool BuiltinTextureSet::IsCreated()
{
    return BuiltinTex().created;
}

void BuiltinTextureSet::Destroy()
{
    BuiltinTexState& state = BuiltinTex();
    if (GfxDevice* device = CurrentGfxDevice(); device != nullptr && state.created)
    {
        for (int32_t slot = 0; slot < 21; ++slot)
            device->GetBuiltinState().textures[slot] = BuiltinTextureSlot();
    }
    for (InstanceID& id : state.textures)
    {
        if (Object* texture = FindInstanceIDInMemory(id))
            DestroyObject(texture);
        id = 0;
    }
    state.defaults.Reset();
    state.rotation = MakeBuiltinRotationRandom();
    state.created = false;
}

Texture2D* GetBuiltinWhiteTexture()
{
    if (Texture2D* white = BuiltinTexFind(kBuiltinTexWhite))
        return white;
    if (CurrentGfxDevice() == nullptr)
        return nullptr;
    Texture2D* white = BuiltinTexMakeWhite();
    // Made again after it was destroyed behind the set's back: the bindings
    // that showed it must show the new one.
    if (white != nullptr && BuiltinTex().created)
        BuiltinTexBindAll(*CurrentGfxDevice());
    return white;
}

Texture2D* GetBuiltinBlackTexture()
{
    return BuiltinTexFind(kBuiltinTexBlack);
}

Texture2D* GetBuiltinAttenuationTexture()
{
    return BuiltinTexFind(kBuiltinTexAttenuation);
}

Texture2D* GetBuiltinSpotCookieTexture()
{
    return BuiltinTexFind(kBuiltinTexSpotCookie);
}

Texture2D* GetBuiltinHaloTexture()
{
    return BuiltinTexFind(kBuiltinTexHalo);
}

Cubemap* GetBuiltinBlackCubeTexture()
{
    return ObjectCast<Cubemap>(BuiltinTexFindAny(kBuiltinTexBlackCube));
}

TextureID GetBuiltinBlackCubeTextureID()
{
    const Cubemap* cube = GetBuiltinBlackCubeTexture();
    return cube != nullptr ? cube->GetTextureID() : 0;
}

TextureID GetBuiltinBlackTextureID()
{
    const Texture2D* black = GetBuiltinBlackTexture();
    return black != nullptr ? black->GetTextureID() : 0;
}

TextureID GetDefaultTextureID(int32_t dimension)
{
    if (dimension < 0 || dimension >= kBuiltinTexDimensionCount)
        return 0;
    return BuiltinTex().defaults.ids[dimension];
}

const TexturePropertyValue& GetDefaultTextureValue(int32_t dimension)
{
    const BuiltinTexDefaults& defaults = BuiltinTex().defaults;
    return defaults.values[dimension >= 0 && dimension < kBuiltinTexDimensionCount ? dimension : kTexDim2D];
}
