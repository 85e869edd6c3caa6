/*
 * Keeps a render texture's description, turns it into device surfaces and makes them the current
 * target. Setters and the stored form change m_Spec; Create checks it against the device's
 * capabilities, may adjust it, and builds a colour, a depth and sometimes a resolve surface, which
 * Release destroys. A map leads from created surfaces back to their textures, so the active
 * texture can be found from the device's state. SetActive goes through SetRenderTargets to
 * ApplyRenderTargetBinding, which resolves outgoing multisampled targets before it switches.
 * Loaded textures also join a list that ReleaseAll walks.
 */
#include "Runtime/graphics/RenderTexture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderTargets.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/graphics/TextureFormat.h"
#include "Runtime/graphics/TextureServices.h"
#include "Runtime/math/Color.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"

namespace
{
// The constructor and Reset both start from these flags, so a reset texture matches a new one.
constexpr uint32_t kRenderTextureDefaultFlags = kGenerateMips | kFlipAllowed;

// Colour bytes per pixel by render-texture format, for the memory estimate.
constexpr int32_t kRenderTextureColorBytes[kRTFormatLast + 1] = {4, 4, 8, 4, 2,  2, 2, 4, 4, 8, 8, 16, 8,
                                                                 4, 4, 2, 1, 16, 8, 4, 4, 4, 4, 4, 8,  2};
// Indexed by depth format code; callers check the range 0..2 first.
constexpr int32_t kRenderTextureDepthBytes[3] = {0, 2, 4};

// Surface flags handed to the device.
constexpr uint32_t kColorSurfaceMips = 0x2;
constexpr uint32_t kColorSurfaceSRGB = 0x4;
constexpr uint32_t kColorSurfaceRandomWrite = 0x10;
// Colour and depth flags are separate sets that reuse bits: 0x40 is a placeholder here but means
// no texture for a depth surface. Each set goes to its own device call and must not be mixed with
// the other.
constexpr uint32_t kColorSurfacePlaceholder = 0x40;
constexpr uint32_t kColorSurfaceGenerateMips = 0x80;
constexpr uint32_t kDepthSurfaceShadowCompare = 0x8;
constexpr uint32_t kDepthSurfaceCreationBit = 0x20;
constexpr uint32_t kDepthSurfaceNoTexture = 0x40;
constexpr uint32_t kDepthSurfaceNoDepth = 0x1000;

bool IsPowerOfTwo(int32_t value)
{
    // The test for a positive value is needed because 0 & -1 is also 0. For 12 the expression is
    // 12 & 11 = 8, so it is refused.
    return value > 0 && (value & (value - 1)) == 0;
}

// Both sides within the device's render-target limit.
bool IsRenderTargetSizeSupported(int32_t width, int32_t height)
{
    const int32_t limit = GetGraphicsCaps().maxRenderTextureSize;
    return width <= limit && height <= limit;
}

bool IsValidAntiAliasing(int32_t samples)
{
    return samples == 1 || samples == 2 || samples == 4 || samples == 8;
}

// Stands in until a real camera service is present. Queries return false and leave their output
// arguments untouched, so callers have to test the result before they use the values.
class NullRenderTargetCameras final : public IRenderTargetCameraService
{
public:
    bool CurrentCamera(RenderTargetCameraInfo&) override
    {
        LogServiceSkippedOnce("RenderTexture: no render-target camera service, grabs skipped");
        return false;
    }
    bool CurrentCameraPixelSize(int32_t&, int32_t&) override
    {
        LogServiceSkippedOnce("RenderTexture: no render-target camera service, camera-sized textures skipped");
        return false;
    }
    bool BackBufferViewport(int32_t&, int32_t&, int32_t&, int32_t&) override
    {
        LogServiceSkippedOnce("RenderTexture: no render-target camera service, camera viewport skipped");
        return false;
    }
    void ForgetRenderTexture(int32_t) override {}
};

NullRenderTargetCameras s_NullRenderTargetCameras;
// The null service is defined above the slot, so it is constructed first and can be handed to the
// slot's constructor.
OwnerServiceSlot<IRenderTargetCameraService> s_RenderTargetCamerasSlot("RenderTargetCameras",
                                                                       s_NullRenderTargetCameras);

// Surfaces of created render textures back to their textures. Kept for the
// life of the device; a lookup before the device exists finds nothing.
std::unordered_map<const RenderSurfaceBase*, RenderTexture*>& RenderTextureSurfaceMap()
{
    // Built on first use, so it does not depend on the order in which globals are constructed. The
    // pointers do not own anything: DestroySurfaces has to erase its entries before a surface or
    // texture goes away.
    static std::unordered_map<const RenderSurfaceBase*, RenderTexture*> s_Map;
    return s_Map;
}

// Head of a doubly linked list threaded through the textures themselves. It does not own them;
// OnLoaded adds a texture and CleanupBeforeDestroy takes it out.
RenderTexture* s_AllRenderTextures = nullptr;
// The texture chosen as the target while no device exists.
InstanceID s_ActiveWithoutDevice = 0;

void LogWithoutContext(const char* message)
{
    EngineLog(message, 0, __FILE__, __LINE__, kLogModeError, 0);
}
} // namespace

OwnerServiceSlot<IRenderTargetCameraService>& RenderTargetCameraServiceSlot()
{
    return s_RenderTargetCamerasSlot;
}

// Clears the lookup alone; textures and their surfaces are not touched. After this FindBySurface
// returns null until a texture is created again.
void CreateRenderTextureSurfaceMap()
{
    RenderTextureSurfaceMap().clear();
}

void DestroyRenderTextureSurfaceMap()
{
    RenderTextureSurfaceMap().clear();
}

namespace
{
// Sizes come from stored files: a product past the 64-bit range is reported as
// the largest size rather than overflowing.
int64_t RenderTextureSaturatingMultiply(int64_t a, int64_t b)
{
    int64_t product = 0;
    // The builtin returns true on overflow. INT64_MAX is the right limit because the callers here
    // pass values that are zero or more.
    return __builtin_mul_overflow(a, b, &product) ? INT64_MAX : product;
}

int64_t RenderTextureSaturatingAdd(int64_t a, int64_t b)
{
    int64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? INT64_MAX : sum;
}
} // namespace

// Estimates colour plus depth bytes without multisampling. A cube of 256 x 256 with 4-byte colour,
// mips and 4-byte depth gives 4 * 65536 * 6 = 1572864, plus a third for mips = 2097152, plus
// 262144 for depth = 2359296. Depth is counted once, whatever the number of faces or slices.
int64_t EstimateRenderTextureMemory(int32_t width, int32_t height, int32_t volumeDepth, int32_t colorFormat,
                                    int32_t depthFormat, int32_t dimension, bool mips)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    int64_t bytesPerPixel =
        colorFormat >= 0 && colorFormat <= kRTFormatLast ? kRenderTextureColorBytes[colorFormat] : 0;
    // Where the device supports these formats natively, the image lives in the depth surface and
    // the colour side is a placeholder, so counting its bytes would be too much.
    if ((colorFormat == kRTFormatShadowMap && caps.shadowSamplersSupported) ||
        (colorFormat == kRTFormatDepth && caps.depthTexturesSupported))
        bytesPerPixel = 0;
    // Widening to 64 bits before the product keeps two large 32-bit sides from overflowing, and
    // negative sides count as zero.
    const int64_t pixels = int64_t(std::max(width, 0)) * std::max(height, 0);
    int64_t color = RenderTextureSaturatingMultiply(bytesPerPixel, pixels);
    // A cube array is multiplied by volumeDepth alone, with no further factor of six, which agrees
    // with GetElementCount.
    if (dimension == kTexDim3D || dimension == kTexDim2DArray || dimension == kTexDimCubeArray)
        color = RenderTextureSaturatingMultiply(color, std::max(volumeDepth, 1));
    if (dimension == kTexDimCube)
        color = RenderTextureSaturatingMultiply(color, 6);
    // Each mip level has a quarter of the pixels of the one before, and 1/4 + 1/16 + ...
    // approaches 1/3.
    if (mips && caps.mipmappedRenderTexturesSupported)
        color = RenderTextureSaturatingAdd(color, color / 3);
    const int64_t depthBytes = depthFormat >= 0 && depthFormat <= 2 ? kRenderTextureDepthBytes[depthFormat] : 0;
    return RenderTextureSaturatingAdd(color, RenderTextureSaturatingMultiply(depthBytes, pixels));
}

VELTO_IMPLEMENT_OBJECT_CLASS(RenderTexture, "RenderTexture", "", 84, kClassFlagsNone)

RenderTexture::RenderTexture(MemoryLabel label, ObjectCreationMode mode)
    : Texture(label, mode)
{
    // The depth ID is reserved here, but a texture is bound to it only if Create finds that the
    // depth buffer can be sampled. Surfaces come and go while this ID stays the same.
    if (GfxDevice* device = UnderlyingGfxDevice())
        m_DepthTexID = device->CreateTextureID();
    m_Spec.depthFormat = kRTDepth24;
    m_Spec.flags = kRenderTextureDefaultFlags;
    m_TextureSettings.m_WrapMode = 1;
}

RenderTexture::~RenderTexture()
{
    // Gives back the ID alone. The surfaces are released earlier, in CleanupBeforeDestroy.
    if (GfxDevice* device = CurrentGfxDevice())
        device->ReleaseTextureID(m_DepthTexID);
}

void RenderTexture::Reset()
{
    Super::Reset();
    // Surfaces must go before the description is replaced, or they would no longer match it.
    if (IsCreated())
        Release();
    m_Spec = RenderTextureSpec();
    m_Spec.depthFormat = kRTDepth24;
    m_Spec.flags = kRenderTextureDefaultFlags;
    m_TextureSettings.m_WrapMode = 1;
}

void RenderTexture::CleanupBeforeDestroy()
{
    // The order matters: Release may still need the device, the map and the camera service for
    // this texture, and only then are the remaining references dropped. Unlinking keeps the list
    // of all textures from holding a dangling pointer.
    const InstanceID id = GetInstanceID();
    Release();
    RenderTargetCameraServiceSlot().Get().ForgetRenderTexture(id);
    UnlinkFromAllRenderTextures();
    TextureIDRegistry::Unregister(m_DepthTexID);
    Super::CleanupBeforeDestroy();
}

// ---- Description ----------------------------------------------------------------

bool RenderTexture::RefuseWhenCreated(const char* message) const
{
    // True means that the surfaces exist and the caller must return without changing anything,
    // since the description has to keep matching them.
    if (!IsCreated())
        return false;
    // The message is passed as an argument, not as the format, so a percent sign in it has no
    // effect.
    TextureLogError(GetInstanceID(), "%s", message);
    return true;
}

// Combines the request with what the device can do. The answer depends on m_Spec.dimension, so the
// dimension should be in place before mips are decided.
bool RenderTexture::MipMapsAllowed(bool requested) const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return requested && caps.mipmappedRenderTexturesSupported &&
           !(m_Spec.dimension == kTexDim3D && caps.volumeRenderTextureMipsUnsupported);
}

void RenderTexture::UpdateTexelSizeAndMipCount(bool mips)
{
    // A texture with a zero side keeps its old texel size and gets one level, which avoids a
    // division by zero.
    m_MipCount = 1;
    if (m_Spec.width != 0 && m_Spec.height != 0)
    {
        m_TexelSize = Vector2f(1.0f / static_cast<float>(m_Spec.width), 1.0f / static_cast<float>(m_Spec.height));
        m_MipCount = mips ? ComputeMipCount(m_Spec.width, m_Spec.height, 1) : 1;
    }
}

// Refuses on a created texture even if the width is unchanged, unlike the setters for depth
// format, anti-aliasing or dimension, which compare first.
void RenderTexture::SetWidth(int32_t width)
{
    if (RefuseWhenCreated("Setting width of already created render texture is not supported!"))
        return;
    m_Spec.width = width;
    UpdateTexelSizeAndMipCount((m_Spec.flags & kMipMap) != 0);
}

void RenderTexture::SetHeight(int32_t height)
{
    if (RefuseWhenCreated("Setting height of already created render texture is not supported!"))
        return;
    m_Spec.height = height;
    UpdateTexelSizeAndMipCount((m_Spec.flags & kMipMap) != 0);
}

void RenderTexture::SetColorFormat(int32_t format)
{
    if (RefuseWhenCreated("Setting color format of already created render texture is not supported!"))
        return;
    // The default code is replaced by a concrete format as soon as a device can name one. Without
    // a device the code is stored as it is and Create resolves it later.
    if (format == kRTFormatDefault)
        if (GfxDevice* device = CurrentGfxDevice())
            format = device->ResolveDefaultRenderTextureFormat(QueryActiveColorSpace() == 1);
    // Checked after the default is resolved, so a format named by the device passes the same test.
    // On failure the earlier format stays.
    if (format < 0 || format > kRTFormatLast)
    {
        LogWithoutContext("Invalid RenderTextureFormat!");
        return;
    }
    m_Spec.colorFormat = format;
    // Anisotropic filtering is switched off for depth formats and stereo eye textures;
    // ApplySettings enforces the same rule again.
    if (IsDepthRenderTextureFormat(format) || (m_Spec.flags & kStereoEye) != 0)
        m_TextureSettings.m_Aniso = 0;
}

void RenderTexture::SetDepthFormat(int32_t format)
{
    // The cast turns negative codes into large numbers, so one comparison covers both ends: -1
    // becomes 4294967295.
    if (static_cast<uint32_t>(format) > 2u)
    {
        LogWithoutContext("Invalid DepthBufferFormat!");
        return;
    }
    // Setting the value already in use is silently accepted on a created texture.
    if (format != m_Spec.depthFormat &&
        RefuseWhenCreated("Setting depth format of already created render texture is not supported!"))
        return;
    m_Spec.depthFormat = format;
}

void RenderTexture::SetMipMap(bool mipMap)
{
    if (RefuseWhenCreated("Setting mipmap mode of already created render texture is not supported!"))
        return;
    // The flag records what is allowed, not what was asked for, so it can stay clear after a call
    // with true.
    SetFlag(kMipMap, MipMapsAllowed(mipMap));
    UpdateTexelSizeAndMipCount((m_Spec.flags & kMipMap) != 0);
}

// The flag takes effect only in colour space 1 and for a format other than the default HDR one, so
// the colour format must be set first. The comparison uses the effective value: asking for sRGB
// where it cannot apply is no error on a created texture without it.
void RenderTexture::SetSRGB(bool srgb)
{
    int32_t hdrFormat = kRTFormatDefaultHDR;
    if (GfxDevice* device = CurrentGfxDevice())
        hdrFormat = device->ResolveDefaultHDRRenderTextureFormat(QueryActiveColorSpace() == 1);
    const bool effective = srgb && QueryActiveColorSpace() == 1 && m_Spec.colorFormat != hdrFormat;
    if (effective != ((m_Spec.flags & kSRGB) != 0) &&
        RefuseWhenCreated("Setting sRGB mode of already created render texture is not supported!"))
        return;
    SetFlag(kSRGB, effective);
}

void RenderTexture::SetAntiAliasing(int32_t samples)
{
    // The value is checked before the created state, so a bad count is reported as such on any
    // texture.
    if (!IsValidAntiAliasing(samples))
    {
        TextureLogError(GetInstanceID(), "Invalid antiAliasing value (must be 1, 2, 4 or 8)");
        return;
    }
    if (samples != m_Spec.antiAliasing &&
        RefuseWhenCreated("Setting anti-aliasing of already created render texture is not supported!"))
        return;
    m_Spec.antiAliasing = samples;
}

void RenderTexture::SetGenerateMips(bool generate)
{
    if (generate != ((m_Spec.flags & kGenerateMips) != 0) &&
        RefuseWhenCreated("Setting mipmap generation of already created render texture is not supported!"))
        return;
    SetFlag(kGenerateMips, generate);
}

void RenderTexture::SetVolumeDepth(int32_t depth)
{
    if (depth != m_Spec.volumeDepth &&
        RefuseWhenCreated("Setting volume depth of already created render texture is not supported!"))
        return;
    m_Spec.volumeDepth = depth;
}

void RenderTexture::SetDimension(int32_t dimension)
{
    // Relies on the supported dimension codes forming one unbroken range from 2D to cube array.
    if (dimension < kTexDim2D || dimension > kTexDimCubeArray)
    {
        TextureLogError(GetInstanceID(),
                        "Setting unsupported RenderTexture dimension %d (only 2D, Cube, 3D, 2DArray, CubeArray are "
                        "supported)",
                        dimension);
        return;
    }
    if (dimension != m_Spec.dimension &&
        RefuseWhenCreated("Setting dimension of already created render texture is not supported!"))
        return;
    m_Spec.dimension = dimension;
}

void RenderTexture::SetShadowSamplingMode(int32_t mode)
{
    // Does not refuse on a created texture, because the mode is sampler state and ApplySettings
    // can change it without new surfaces. Formats other than the shadow map ignore the call.
    if (m_Spec.colorFormat != kRTFormatShadowMap || m_Spec.shadowSamplingMode == mode)
        return;
    m_Spec.shadowSamplingMode = mode;
    ApplySettings();
}

void RenderTexture::SetFlag(uint32_t flag, bool set)
{
    // Has no check for a created texture; the public setters make that check before they call it.
    m_Spec.flags = set ? (m_Spec.flags | flag) : (m_Spec.flags & ~flag);
}

bool RenderTexture::SetSpec(const RenderTextureSpec& spec)
{
    if (RefuseWhenCreated("Setting render texture desc of already created render texture is not supported!"))
        return false;
    // The plain copy brings over fields that have no setter call below, such as volumeDepth and
    // the other flags. It also puts the dimension in place before SetMipMap, whose result depends
    // on it. The setters then apply their own rules to the copied values.
    m_Spec = spec;
    SetWidth(spec.width);
    SetHeight(spec.height);
    SetColorFormat(spec.colorFormat);
    SetDepthFormat(spec.depthFormat);
    SetMipMap((spec.flags & kMipMap) != 0);
    SetSRGB((spec.flags & kSRGB) != 0);
    SetAntiAliasing(spec.antiAliasing);
    SetShadowSamplingMode(spec.shadowSamplingMode);
    SetDimension(spec.dimension);
    return true;
}

int32_t RenderTexture::GetElementCount() const
{
    switch (m_Spec.dimension)
    {
    case kTexDim3D:
    case kTexDim2DArray:
    case kTexDimCubeArray:
        return m_Spec.volumeDepth;
    case kTexDimCube:
        return 6;
    default:
        return 1;
    }
}

int64_t RenderTexture::GetRuntimeMemorySize() const
{
    // Multiplies by the requested sample count. Create may settle for fewer samples, so the figure
    // is an estimate and not a measurement.
    return RenderTextureSaturatingMultiply(EstimateRenderTextureMemory(m_Spec.width, m_Spec.height, m_Spec.volumeDepth,
                                                                       m_Spec.colorFormat, m_Spec.depthFormat,
                                                                       m_Spec.dimension, (m_Spec.flags & kMipMap) != 0),
                                           std::max(m_Spec.antiAliasing, 1));
}

// ---- List of all render textures ------------------------------------------------

void RenderTexture::LinkIntoAllRenderTextures()
{
    // Unlinking first makes a repeated load harmless: the texture moves to the front instead of
    // appearing twice.
    UnlinkFromAllRenderTextures();
    m_NextRenderTexture = s_AllRenderTextures;
    m_PreviousRenderTexture = nullptr;
    if (s_AllRenderTextures != nullptr)
        s_AllRenderTextures->m_PreviousRenderTexture = this;
    s_AllRenderTextures = this;
    m_Linked = true;
}

void RenderTexture::UnlinkFromAllRenderTextures()
{
    // The flag is needed because a lone element has two null neighbours, just like a texture
    // outside the list. Without it, unlinking an outside texture would set the head to null and
    // lose the whole list.
    if (!m_Linked)
        return;
    if (m_PreviousRenderTexture != nullptr)
        m_PreviousRenderTexture->m_NextRenderTexture = m_NextRenderTexture;
    else
        s_AllRenderTextures = m_NextRenderTexture;
    if (m_NextRenderTexture != nullptr)
        m_NextRenderTexture->m_PreviousRenderTexture = m_PreviousRenderTexture;
    m_NextRenderTexture = m_PreviousRenderTexture = nullptr;
    m_Linked = false;
}

// Repairs stored values instead of rejecting them, so that a loaded texture has sides, depth and
// sample count of at least 1. Codes that cannot be repaired this way are left for Create to
// refuse.
void RenderTexture::OnLoaded(int32_t loadMode)
{
    Super::OnLoaded(loadMode);
    m_Spec.width = std::max(m_Spec.width, 1);
    m_Spec.height = std::max(m_Spec.height, 1);
    m_Spec.volumeDepth = std::max(m_Spec.volumeDepth, 1);
    m_Spec.antiAliasing = std::clamp(m_Spec.antiAliasing, 1, 8);
    const bool depthFormat = IsDepthRenderTextureFormat(m_Spec.colorFormat);
    // Depth formats carry no mips. This must happen before the mip count is worked out at the end.
    if (depthFormat)
        SetFlag(kMipMap, false);
    // Cube faces are square, so the width wins: a stored 256 x 128 becomes 256 x 256.
    if (m_Spec.dimension == kTexDimCube)
        m_Spec.height = m_Spec.width;
    if ((!IsPowerOfTwo(m_Spec.width) || !IsPowerOfTwo(m_Spec.height)) && m_TextureSettings.m_WrapMode == 0)
        m_TextureSettings.m_WrapMode = 1;
    if (depthFormat)
        m_TextureSettings.m_WrapMode = 1;
    LinkIntoAllRenderTextures();
    // Comes last because it uses the corrected sides and the corrected mip flag.
    UpdateTexelSizeAndMipCount((m_Spec.flags & kMipMap) != 0);
}

void RenderTexture::ReleaseAll()
{
    // Nothing may stay bound, or Release would report the active texture as an error.
    SetActive(nullptr, 0, -1, 0, 0);
    // Released one at a time from the front: releasing runs device code, and
    // the list is walked again from its head by identity each step.
    std::vector<InstanceID> ids;
    for (RenderTexture* texture = s_AllRenderTextures; texture != nullptr; texture = texture->m_NextRenderTexture)
        ids.push_back(texture->GetInstanceID());
    for (InstanceID id : ids)
    {
        // Each ID is looked up afresh, so a texture that vanished during an earlier release is not
        // reached through an old pointer. Released textures stay in the list and can be created
        // again.
        Object* object = FindInstanceIDInMemory(id);
        if (IsDerivedFrom<RenderTexture>(object))
            static_cast<RenderTexture*>(object)->Release();
    }
}

// ---- Creation -------------------------------------------------------------------

RenderTexture* RenderTexture::CreateIfNeeded(RenderTexture* texture)
{
    // Null comes back both for no texture and for a failed creation. SetActive treats the two
    // alike and selects the back buffer.
    if (texture == nullptr)
        return nullptr;
    texture->Create();
    return texture->IsCreated() ? texture : nullptr;
}

// Checks the description, settles format, mips and sample count, then builds the surfaces and
// registers them. It returns true at once if they exist. Failures are logged and return false, and
// the texture can be tried again later.
bool RenderTexture::Create()
{
    if (IsCreated())
        return true;
    // Clears whatever surfaces are left before new pointers overwrite the members.
    DestroySurfaces();
    GfxDevice* device = CurrentGfxDevice();
    const InstanceID id = GetInstanceID();
    if (device == nullptr)
    {
        TextureLogError(id, "RenderTexture.Create failed: no graphics device.");
        return false;
    }
    const GraphicsCaps& caps = GetGraphicsCaps();
    // This is a reference, so corrections to size, depth format or shadow mode below stay in the
    // texture's description.
    RenderTextureSpec& spec = m_Spec;
    const bool cube = spec.dimension == kTexDimCube;
    if (spec.width < 1 || spec.height < 1)
    {
        TextureLogError(id, "RenderTexture.Create failed: width & height must be larger than 0");
        return false;
    }
    // A stored description can carry any code: the capability tables are
    // indexed only by codes that exist.
    if (spec.colorFormat < 0 || spec.colorFormat > kRTFormatLast)
    {
        TextureLogError(id, "RenderTexture.Create failed: format unsupported - %d.", spec.colorFormat);
        return false;
    }
    if (static_cast<uint32_t>(spec.depthFormat) > 2u)
    {
        TextureLogError(id, "RenderTexture.Create failed: depth format unsupported - %d.", spec.depthFormat);
        return false;
    }
    if (spec.dimension < kTexDim2D || spec.dimension > kTexDimCubeArray)
    {
        TextureLogError(id, "RenderTexture.Create failed: dimension unsupported - %d.", spec.dimension);
        return false;
    }
    if (cube && (!IsPowerOfTwo(spec.width) || !IsPowerOfTwo(spec.height) || spec.width != spec.height))
    {
        TextureLogError(id, "RenderTexture.Create failed: cube maps must be power of two and width must match height");
        return false;
    }
    if (!IsRenderTargetSizeSupported(spec.width, spec.height))
    {
        // An oversized texture is shrunk only if both sides are powers of two, because halving
        // then keeps them so. With a limit of 4096, 8192 x 1024 becomes 4096 x 512.
        if (!IsPowerOfTwo(spec.width) || !IsPowerOfTwo(spec.height))
        {
            TextureLogError(id, "RenderTexture.Create failed: requested size is too large.");
            return false;
        }
        // Sides are never halved below 4, so a smaller limit could not be met.
        if (caps.maxRenderTextureSize < 4)
        {
            TextureLogError(id, "RenderTexture.Create failed: maxRenderTextureSize(%d) is too small",
                            caps.maxRenderTextureSize);
            return false;
        }
        while (!IsRenderTargetSizeSupported(spec.width, spec.height))
        {
            const int32_t width = std::max(spec.width / 2, 4);
            const int32_t height = std::max(spec.height / 2, 4);
            // Ends the loop when both sides have stopped changing.
            if (width == spec.width && height == spec.height)
                break;
            spec.width = width;
            spec.height = height;
        }
    }
    if (!caps.renderTextureFormatSupported[spec.colorFormat])
    {
        TextureLogError(id, "RenderTexture.Create failed: format unsupported - %d.", spec.colorFormat);
        return false;
    }
    const bool randomWrite = (spec.flags & kRandomWrite) != 0;
    // The table is indexed by the stored code, whose range was checked above.
    if (randomWrite && !caps.randomWriteFormatSupported[spec.colorFormat])
    {
        TextureLogError(id, "RenderTexture.Create failed: format unsupported for random writes - %d.",
                        spec.colorFormat);
        return false;
    }
    const bool npot = !IsPowerOfTwo(spec.width) || !IsPowerOfTwo(spec.height);
    if (npot && caps.npotRenderTextureSupport == 0)
    {
        TextureLogError(id, "RenderTexture.Create failed: non-power-of-two sizes not supported.");
        return false;
    }
    // A depth format cannot be used for a cube even where the device supports cube targets.
    if (cube && (!caps.cubemapRenderTexturesSupported || IsDepthRenderTextureFormat(spec.colorFormat)))
    {
        TextureLogError(id, "RenderTexture.Create failed: cubemap not supported.");
        return false;
    }
    // Random write access is enough for a volume texture on a device that cannot render into
    // volumes.
    if (spec.dimension == kTexDim3D &&
        (!caps.texture3DSupported || !(caps.volumeRenderTexturesSupported || randomWrite)))
    {
        TextureLogError(id, "RenderTexture.Create failed: volume texture not supported.");
        return false;
    }
    if (spec.dimension == kTexDim2DArray && !caps.texture2DArraySupported)
    {
        TextureLogError(id, "RenderTexture.Create failed: 2DArray textures are not supported.");
        return false;
    }
    if (spec.dimension == kTexDimCubeArray && !caps.cubemapArraySupported)
    {
        TextureLogError(id, "RenderTexture.Create failed: CubeArray textures are not supported.");
        return false;
    }

    // True when the depth surface itself is the texture to be sampled. If the device lacks the
    // support, the same formats are treated as ordinary colour formats below.
    const bool isDepthTexture = (spec.colorFormat == kRTFormatDepth && caps.depthTexturesSupported) ||
                                (spec.colorFormat == kRTFormatShadowMap && caps.shadowSamplersSupported);
    if (isDepthTexture && spec.depthFormat == kRTDepthNone)
    {
        EngineLog("RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. Changing "
                  "to a 16 bit depth buffer.",
                  0, __FILE__, __LINE__, kLogModeWarning, id);
        // The depth buffer is the image here, so it cannot be absent. The change is kept in the
        // description and also enters the memory estimate.
        spec.depthFormat = kRTDepth16;
    }
    bool mips = MipMapsAllowed((spec.flags & kMipMap) != 0);
    // Support level 2 is required for mips on sides that are not powers of two; lower non-zero
    // levels allow such textures without mips.
    if (npot)
        mips = mips && caps.npotRenderTextureSupport == 2;

    const bool linear = QueryActiveColorSpace() == 1;
    // The resolved format goes to the device, while the description keeps the default code. A
    // later Create in another colour space can therefore resolve it differently.
    int32_t format = spec.colorFormat;
    if (format == kRTFormatDefaultHDR)
        format = device->ResolveDefaultHDRRenderTextureFormat(linear);
    else if (format == kRTFormatDefault)
        format = device->ResolveDefaultRenderTextureFormat(linear);

    const bool srgb = (spec.flags & kSRGB) != 0;
    int32_t samples = std::clamp(spec.antiAliasing, 1, 8);
    // Multisampling is tried for 2D textures, and for 2D arrays if the device can resolve them by
    // itself. Other dimensions get one sample.
    const bool aaDimension =
        spec.dimension == kTexDim2D || (spec.dimension == kTexDim2DArray && caps.implicitResolveMultiviewSupported);
    if (caps.msaaRenderTexturesSupported && aaDimension)
    {
        // A format named by the device may lie outside the known codes; the stored one, already
        // checked, is then used as the index.
        const int32_t formatIndex = format >= 0 && format <= kRTFormatLast ? format : spec.colorFormat;
        const int32_t mask = srgb ? caps.srgbColorSampleCounts[formatIndex] : caps.colorSampleCounts[formatIndex];
        const int32_t depthMask = caps.depthSampleCounts[spec.depthFormat];
        // Bit n of a mask stands for n samples, and colour and depth must both allow the count.
        // With a request for 8, a colour mask of 0x14 and a depth mask of 0x4, 8 and 4 fail and 2
        // is used.
        while (samples >= 2 && ((mask & (1 << samples)) == 0 || (depthMask & (1 << samples)) == 0))
            samples /= 2;
    }
    else
    {
        samples = 1;
    }
    const bool msaa = samples >= 2;
    bool implicitResolve = false;
    if (msaa)
    {
        // A multisampled texture gets no mips, whatever the flag says. The flag itself is not
        // changed.
        mips = false;
        implicitResolve =
            spec.dimension == kTexDim2DArray ? caps.implicitResolveMultiviewSupported : caps.implicitResolveSupported;
    }

    TextureID colorID = 0;
    TextureID resolveID = 0;
    TextureID depthID = 0;
    // m_TexID is what gets sampled, so it goes to the surface that holds the final image: depth
    // for a single-sampled depth texture, the resolve surface when multisampled colour needs an
    // explicit resolve, otherwise colour. An ID of 0 means that the surface gets none.
    if (isDepthTexture)
    {
        depthID = msaa ? 0 : m_TexID;
        m_DepthTextureBound = false;
    }
    else
    {
        if (msaa && !implicitResolve)
            resolveID = m_TexID;
        else
            colorID = m_TexID;
        // A colour texture can also expose its depth buffer under m_DepthTexID. This needs a depth
        // buffer, device support, and a 2D or 2D array texture whose depth is single-sampled,
        // apart from stereo arrays with implicit resolve.
        m_DepthTextureBound =
            spec.depthFormat != kRTDepthNone && caps.depthStencilTexturesSupported &&
            ((spec.dimension == kTexDim2D && !msaa) ||
             (spec.dimension == kTexDim2DArray && (!msaa || (implicitResolve && spec.stereoUsage != 0))));
        depthID = m_DepthTextureBound ? m_DepthTexID : 0;
    }

    uint32_t colorFlags = 0;
    if (mips)
        colorFlags |= kColorSurfaceMips;
    if (srgb)
        colorFlags |= kColorSurfaceSRGB;
    if (randomWrite)
        colorFlags |= kColorSurfaceRandomWrite;
    if ((spec.flags & kGenerateMips) != 0)
        colorFlags |= kColorSurfaceGenerateMips;
    // A depth texture still gets a colour surface, marked as a placeholder, because a texture
    // counts as complete only with both surfaces.
    if (isDepthTexture)
        colorFlags |= kColorSurfacePlaceholder;
    m_ColorSurface = device->CreateRenderColorSurface(colorID, spec.width, spec.height, samples, spec.volumeDepth,
                                                      spec.dimension, format, colorFlags);
    // With implicit resolve no second surface is needed. With kNoAutoResolve none is made either,
    // so ResolveAntiAliasing does nothing and GrabPixels gives up on a multisampled surface.
    if (msaa && !implicitResolve && (spec.flags & kNoAutoResolve) == 0)
        m_ResolveSurface = device->CreateRenderColorSurface(resolveID, spec.width, spec.height, 1, spec.volumeDepth,
                                                            spec.dimension, format, colorFlags);

    uint32_t depthFlags = 0;
    if (spec.colorFormat == kRTFormatShadowMap)
    {
        depthFlags |= kDepthSurfaceShadowCompare;
        spec.shadowSamplingMode = 0;
    }
    if ((spec.flags & kDepthCreationBit) != 0)
        depthFlags |= kDepthSurfaceCreationBit;
    // Even without a depth buffer a depth surface object is created; the flags tell the device
    // that nothing stands behind it.
    if (spec.depthFormat == kRTDepthNone)
    {
        depthFlags |= kDepthSurfaceNoDepth;
        if (depthID == 0)
            depthFlags |= kDepthSurfaceNoTexture;
    }
    m_DepthSurface = device->CreateRenderDepthSurface(depthID, spec.width, spec.height, samples, spec.volumeDepth,
                                                      spec.dimension, spec.depthFormat, depthFlags);

    // Either surface may exist without the other at this point, so DestroySurfaces frees what was
    // made. Statistics, registry and map are filled in only after this check.
    if (m_ColorSurface == nullptr || m_DepthSurface == nullptr)
    {
        TextureLogError(id, "RenderTexture.Create failed");
        DestroySurfaces();
        return false;
    }

    // The amount is stored so that DestroySurfaces subtracts exactly what was added, even if a new
    // estimate would differ by then.
    m_MemorySize = GetRuntimeMemorySize();
    device->GetFrameStats().AddRenderTextureBytes(m_MemorySize);
    TextureIDRegistry::Register(m_TexID, this);
    if (m_DepthTextureBound)
        TextureIDRegistry::Register(m_DepthTexID, this);
    device->SetRenderSurfaceName(m_ColorSurface, GetName());
    device->SetRenderSurfaceName(m_DepthSurface, GetName());
    // Both surfaces lead back to the texture, so it can be found when it is bound with depth
    // alone. The resolve surface is not entered, since it is not the one bound for drawing.
    RenderTextureSurfaceMap()[m_ColorSurface] = this;
    RenderTextureSurfaceMap()[m_DepthSurface] = this;

    StoreColorSpace(srgb ? 1 : 0);
    // Uses the mips really created, not the flag. It must run before ApplySettings, which passes
    // on whether there is more than one level.
    UpdateTexelSizeAndMipCount(mips);
    ApplySettings();
    return true;
}

void RenderTexture::DestroySurfaces()
{
    if (m_ColorSurface == nullptr && m_DepthSurface == nullptr)
    {
        // A resolve surface never exists alone, but nothing is left behind.
        m_ResolveSurface = nullptr;
        return;
    }
    // The map entries go first, so no lookup can return this texture for a surface that is being
    // destroyed.
    RenderTextureSurfaceMap().erase(m_ColorSurface);
    RenderTextureSurfaceMap().erase(m_DepthSurface);
    // The camera service is told while the surfaces still exist, so it can drop its references to
    // them.
    for (RenderSurfaceBase* surface : {m_ColorSurface, m_ResolveSurface, m_DepthSurface})
        if (surface != nullptr)
            RenderTargetCameraServiceSlot().Get().ForgetRenderSurface(surface, GetInstanceID());
    GfxDevice* device = CurrentGfxDevice();
    if (device != nullptr)
        device->GetFrameStats().AddRenderTextureBytes(-m_MemorySize);
    m_MemorySize = 0;
    // Going through the addresses of the members sets them to null as well. If the device is
    // already gone, the pointers are dropped without a destroy call.
    for (RenderSurfaceBase** surface : {&m_ColorSurface, &m_ResolveSurface, &m_DepthSurface})
    {
        if (*surface != nullptr && device != nullptr)
            device->DestroyRenderSurface(*surface);
        *surface = nullptr;
    }
}

void RenderTexture::Release()
{
    // Destroying a bound surface would leave the device pointing at it, so the back buffer is
    // selected first. The test covers colour slot 0. Description and texture IDs survive, and
    // Create can build the surfaces again.
    if (GetActive(0) == this)
    {
        TextureLogError(GetInstanceID(), "Releasing render texture that is set to be RenderTexture.active!");
        SetActive(nullptr, 0, -1, 0, 0);
    }
    DestroySurfaces();
}

// ---- Settings -------------------------------------------------------------------

void RenderTexture::ApplySettings()
{
    // The stored settings themselves are changed here, so a higher anisotropy set earlier is lost.
    if (IsDepthRenderTextureFormat(m_Spec.colorFormat) || m_DepthTextureBound || (m_Spec.flags & kStereoEye) != 0)
        m_TextureSettings.m_Aniso = 0;
    ClampFilterForRenderTextureFormat(m_TextureSettings, m_Spec.colorFormat);
    const bool nonPowerOfTwo = !IsPowerOfTwo(m_Spec.width) || !IsPowerOfTwo(m_Spec.height);
    // The texture's own colour space counts only while the active one is 1; otherwise 0 is passed.
    const int32_t colorSpace = QueryActiveColorSpace() == 1 ? m_ColorSpace : 0;
    ApplySamplerSettings(m_TextureSettings, m_TexID, m_Spec.dimension, m_MipCount > 1, colorSpace,
                         m_Spec.shadowSamplingMode, nonPowerOfTwo);
    // The depth texture has an ID of its own and needs the same sampler state applied separately.
    if (m_DepthTextureBound)
        ApplySamplerSettings(m_TextureSettings, m_DepthTexID, m_Spec.dimension, m_MipCount > 1, colorSpace,
                             m_Spec.shadowSamplingMode, nonPowerOfTwo);
}

void RenderTexture::SetUprightTexelSize(bool upright)
{
    // The sign of the texel height tells which way up the image is, and this matters only where
    // the texture origin is not at the bottom. For a height of 256 the value becomes 0.00390625 or
    // -0.00390625.
    if (GetGraphicsCaps().textureOriginAtBottom)
        return;
    const float magnitude = std::abs(m_TexelSize.y);
    m_TexelSize.y = upright ? magnitude : -magnitude;
}

bool RenderTexture::ShouldFlipProjection() const
{
    return (m_Spec.flags & kFlipAllowed) != 0 && !GetGraphicsCaps().textureOriginAtBottom;
}

// ---- Contents -------------------------------------------------------------------

void RenderTexture::DiscardContents(RenderTexture* texture, bool color, bool depth)
{
    // A null texture means the back buffer. A texture that was not created is skipped, as it has
    // no contents to discard.
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    if (texture == nullptr)
    {
        if (color && device->GetBackBufferColorSurface() != nullptr)
            device->DiscardContents(device->GetBackBufferColorSurface());
        if (depth && device->GetBackBufferDepthSurface() != nullptr)
            device->DiscardContents(device->GetBackBufferDepthSurface());
        return;
    }
    if (!texture->IsCreated())
        return;
    if (color && texture->m_ColorSurface != nullptr)
    {
        device->DiscardContents(texture->m_ColorSurface);
        // The resolve surface is a second copy of the colour image, so it is discarded along with
        // the first.
        if (texture->m_ResolveSurface != nullptr)
            device->DiscardContents(texture->m_ResolveSurface);
    }
    if (depth && texture->m_DepthSurface != nullptr)
        device->DiscardContents(texture->m_DepthSurface);
}

void RenderTexture::ResolveAntiAliasing()
{
    GfxDevice* device = CurrentGfxDevice();
    // Does nothing for textures without a resolve surface, so callers need not ask how the texture
    // was built.
    if (device != nullptr && m_ResolveSurface != nullptr)
        device->ResolveColorSurface(m_ColorSurface, m_ResolveSurface);
}

void RenderTexture::ResolveInto(RenderTexture* other)
{
    GfxDevice* device = CurrentGfxDevice();
    // Both textures must already have colour surfaces; neither is created here.
    if (device != nullptr && other != nullptr && other->m_ColorSurface != nullptr && m_ColorSurface != nullptr)
        device->ResolveColorSurface(m_ColorSurface, other->m_ColorSurface);
}

void RenderTexture::ClipGrabRectangle(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const
{
    // A negative origin is moved to 0 and the size shrinks by the same amount: x -10 with width
    // 100 becomes x 0 with width 90. The result can be zero or negative, which GrabIntoSurface
    // turns away.
    if (x < 0)
    {
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    width = std::min(width, m_Spec.width);
    height = std::min(height, m_Spec.height);
}

void RenderTexture::GrabIntoSurface(RenderSurfaceBase* surface, RenderSurfaceBase* depth, int32_t x, int32_t y,
                                    int32_t width, int32_t height)
{
    (void)depth;
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr || surface == nullptr || width <= 0 || height <= 0)
        return;
    device->GrabIntoRenderTexture(surface->textureID, surface, x, y, width, height);
    // Counted after the early return, so the statistic covers grabs really sent to the device.
    ++device->GetFrameStats().GetCounters().grabs;
}

void RenderTexture::GrabPixels(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!Create())
        return;
    // The resolve surface is preferred because it is the single-sampled copy that gets sampled.
    RenderSurfaceBase* target =
        m_Spec.antiAliasing > 1 && m_ResolveSurface != nullptr ? m_ResolveSurface : m_ColorSurface;
    if (m_Spec.antiAliasing > 1 && m_ResolveSurface == nullptr && m_ColorSurface != nullptr &&
        m_ColorSurface->samples > 1)
        return; // a multisampled surface without its resolve copy cannot be copied into
    if (target == nullptr)
        return;
    ClipGrabRectangle(x, y, width, height);
    GrabIntoSurface(target, m_DepthSurface, x, y, width, height);
}

// ---- Active target --------------------------------------------------------------

RenderTexture* RenderTexture::FindBySurface(const RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return nullptr;
    // Surfaces that are not in the map, such as the back buffer's, give null.
    auto it = RenderTextureSurfaceMap().find(surface);
    return it != RenderTextureSurfaceMap().end() ? it->second : nullptr;
}

RenderTexture* RenderTexture::GetActive(int32_t index)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
    {
        // The choice is kept as an ID, so a texture destroyed in the meantime is simply not found.
        // Only slot 0 exists in this case.
        Object* object = index == 0 ? FindInstanceIDInMemory(s_ActiveWithoutDevice) : nullptr;
        return IsDerivedFrom<RenderTexture>(object) ? static_cast<RenderTexture*>(object) : nullptr;
    }
    if (RenderSurfaceBase* color = device->GetActiveRenderColorSurface(index))
        return FindBySurface(color);
    // Without a colour surface in the slot, the depth surface identifies the texture.
    return FindBySurface(device->GetActiveRenderDepthSurface());
}

bool RenderTexture::SetActive(RenderTexture* texture, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice,
                              uint32_t flags)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
    {
        // Without a device (data tools, script tests) only the choice is kept.
        s_ActiveWithoutDevice = texture != nullptr ? texture->GetInstanceID() : 0;
        return true;
    }
    // Creates the surfaces on demand. A failed creation gives null, and the back buffer becomes
    // the target.
    texture = CreateIfNeeded(texture);
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    if (texture != nullptr)
    {
        color = texture->m_ColorSurface;
        depth = texture->m_DepthSurface;
        // A texture without mips has level 0 alone, whatever the caller asked for.
        if (texture->m_MipCount <= 1)
            mipLevel = 0;
    }
    else
    {
        color = device->GetBackBufferColorSurface();
        depth = device->GetBackBufferDepthSurface();
        mipLevel = 0;
    }
    RenderSurfaceBase* colors[1] = {color};
    RenderTexture* textures[1] = {texture};
    return SetRenderTargets(1, colors, depth, textures, mipLevel, cubeFace, depthSlice, flags);
}

namespace
{
constexpr uint32_t kCallKeepViewport = 0x1;
constexpr uint32_t kCallResolveStaying = 0x2;
constexpr uint32_t kCallDontLoadColor = 0x4;
constexpr uint32_t kCallDontLoadDepth = 0x8;
// These two bits have the same meaning in calls and bindings and are copied unchanged; 0x20 is the
// one tested as kBindingSkipResolve. The other call flags have different values in a binding and
// are translated in SetRenderTargets.
constexpr uint32_t kCallPassThrough = 0x10 | 0x20;
constexpr uint32_t kBindingSkipResolve = 0x20;
constexpr uint32_t kBindingResolveStaying = 0x8;
constexpr uint8_t kLoadActionDontCare = 2;

bool ApplyRenderTargetBinding(GfxDevice& device, const RenderTargetSetup& binding, RenderTexture* const* textures,
                              uint32_t callFlags)
{
    // The outgoing targets must be resolved before the switch, while the device can still name
    // them as active.
    if ((binding.flags & kBindingSkipResolve) == 0)
    {
        const int32_t active = device.GetActiveRenderTargetCount();
        for (int32_t i = 0; i < active; ++i)
        {
            RenderSurfaceBase* surface = device.GetActiveRenderColorSurface(i);
            if (surface == nullptr)
                continue;
            bool staying = false;
            for (int32_t j = 0; j < binding.colorCount; ++j)
                staying = staying || binding.color[j] == surface;
            // A surface that remains bound will be drawn to further, so its resolve is put off
            // unless the caller asks for it.
            if (staying && (binding.flags & kBindingResolveStaying) == 0)
                continue;
            RenderTexture* owner = RenderTexture::GetActive(i);
            if (owner != nullptr && owner->GetSpec().antiAliasing >= 2 &&
                (owner->GetSpec().flags & kNoAutoResolve) == 0)
                owner->ResolveAntiAliasing();
        }
    }
    // If the device refuses, the viewport and the projection flip stay as they were.
    if (!SetRenderTargets(device, binding))
        return false;

    RenderSurfaceBase* first = binding.color[0];
    const bool backBuffer = first == nullptr || first->backBuffer;
    if ((callFlags & kCallKeepViewport) == 0)
    {
        GfxRect viewport;
        bool known = true;
        if (!backBuffer)
        {
            // The viewport follows the mip level: a width of 256 at level 3 gives 32. The minimum
            // of 1 covers the short side of long, thin textures.
            viewport.width = std::max(first->width >> binding.mipLevel, 1);
            viewport.height = std::max(first->height >> binding.mipLevel, 1);
        }
        else if (!RenderTargetCameraServiceSlot().Get().BackBufferViewport(viewport.x, viewport.y, viewport.width,
                                                                           viewport.height))
        {
            // Without the screen's size the back buffer's own is used; a
            // device that never stored its back buffer keeps its viewport.
            known = first != nullptr;
            if (known)
            {
                viewport.width = first->width;
                viewport.height = first->height;
            }
        }
        if (known)
            device.SetViewport(viewport);
    }
    // The first texture decides for all targets, and the back buffer is never flipped.
    device.SetFlipProjection(!backBuffer && textures != nullptr && textures[0] != nullptr &&
                             textures[0]->ShouldFlipProjection());
    return true;
}
} // namespace

bool SetRenderTargets(int32_t count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
                      RenderTexture* const* textures, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice,
                      uint32_t flags)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return false;
    // At least one colour slot is filled, so binding.color[0] can be read later on.
    count = std::clamp(count, 1, kMaxColorRenderTargets);
    RenderTargetSetup binding;
    binding.colorCount = count;
    for (int32_t i = 0; i < count; ++i)
    {
        RenderSurfaceBase* surface = colors != nullptr ? colors[i] : nullptr;
        // An empty slot falls back to the back buffer, which may itself be null on a device that
        // has not stored one.
        if (surface == nullptr)
            surface = device->GetBackBufferColorSurface();
        binding.color[i] = surface;
        if (surface == nullptr)
            continue;
        binding.colorLoadAction[i] = (flags & kCallDontLoadColor) != 0 ? kLoadActionDontCare : surface->loadAction;
        binding.colorStoreAction[i] = surface->storeAction;
        // Load and store actions apply to one binding: they are copied into it and set back to 0
        // on the surface, so the next binding does not inherit them.
        surface->loadAction = 0;
        surface->storeAction = 0;
    }
    binding.depth = depth != nullptr ? depth : device->GetBackBufferDepthSurface();
    if (binding.depth != nullptr)
    {
        binding.depthLoadAction = (flags & kCallDontLoadDepth) != 0 ? kLoadActionDontCare : binding.depth->loadAction;
        binding.depthStoreAction = binding.depth->storeAction;
        binding.depth->loadAction = 0;
        binding.depth->storeAction = 0;
    }
    const RenderSurfaceBase* first = binding.color[0];
    // The level count comes from the surface's size, and the requested level is limited to the
    // last one: with 9 levels, 12 becomes 8. The back buffer has a single level.
    const int32_t levels = first == nullptr || first->backBuffer ? 1 : ComputeMipCount(first->width, first->height, 1);
    binding.mipLevel = mipLevel < 0 ? 0 : std::min(mipLevel, levels - 1);
    binding.cubemapFace = cubeFace;
    binding.depthSlice = depthSlice;
    // Translates call flags into binding flags; kCallResolveStaying, for example, is 0x2 in a call
    // but 0x8 in the binding.
    uint32_t bindingFlags = flags & kCallPassThrough;
    if ((flags & kCallDontLoadColor) != 0)
        bindingFlags |= 0x1;
    if ((flags & kCallDontLoadDepth) != 0)
        bindingFlags |= 0x2;
    if ((flags & kCallResolveStaying) != 0)
        bindingFlags |= kBindingResolveStaying;
    binding.flags = static_cast<int32_t>(bindingFlags);
    return ApplyRenderTargetBinding(*device, binding, textures, flags);
}

// ---- Stored form ----------------------------------------------------------------

template <typename TransferFunction>
void RenderTexture::TransferDescription(TransferFunction& transfer)
{
    constexpr bool kReading = kTransferReadsValues<TransferFunction>;
    // Work is done on copies, so a read that fails halfway leaves the texture unchanged. Fields
    // that are not stored, such as the shadow sampling mode, keep their present values through the
    // copy.
    RenderTextureSpec spec = m_Spec;
    GLTextureSettings settings = m_TextureSettings;
    bool mipMap = (spec.flags & kMipMap) != 0;
    bool generateMips = (spec.flags & kGenerateMips) != 0;
    bool srgb = (spec.flags & kSRGB) != 0;
    // The names and their order are the stored layout; changing either would break data already
    // written.
    TransferField(transfer, "m_Width", spec.width);
    TransferField(transfer, "m_Height", spec.height);
    TransferField(transfer, "m_AntiAliasing", spec.antiAliasing);
    TransferField(transfer, "m_DepthFormat", spec.depthFormat);
    TransferField(transfer, "m_ColorFormat", spec.colorFormat);
    TransferField(transfer, "m_MipMap", mipMap);
    TransferField(transfer, "m_GenerateMips", generateMips);
    TransferField(transfer, "m_SRGB", srgb);
    // The three one-byte flags before this would otherwise leave the following fields unaligned.
    TransferAlign(transfer);
    TransferField(transfer, "m_TextureSettings", settings);
    TransferField(transfer, "m_Dimension", spec.dimension);
    TransferField(transfer, "m_VolumeDepth", spec.volumeDepth);
    if constexpr (kReading)
    {
        // Outside data: a read that ran short keeps the description the
        // texture had; a complete one replaces it, uncreated. Sizes and codes
        // are checked again by OnLoaded and Create before any surface exists.
        if (transfer.HasFailed())
            return;
        // The old surfaces belong to the old description and must be gone before it is replaced.
        if (IsCreated())
            Release();
        // Three flags are stored; the others, such as kFlipAllowed, keep the value they have on
        // this texture.
        const uint32_t kept = m_Spec.flags & ~uint32_t(kMipMap | kGenerateMips | kSRGB);
        spec.flags = kept | (mipMap ? kMipMap : 0u) | (generateMips ? kGenerateMips : 0u) | (srgb ? kSRGB : 0u);
        m_Spec = spec;
        m_TextureSettings = settings;
    }
}

template <typename TransferFunction>
void RenderTexture::TransferFields(TransferFunction& transfer)
{
    // The base class fields come first in the stored layout, so this order has to stay.
    Super::TransferFields(transfer);
    TransferDescription(transfer);
}

VELTO_IMPLEMENT_TRANSFERS(RenderTexture)
