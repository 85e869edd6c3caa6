/*
 * Draws debug overlays for real-time GI with hidden materials. Drawing takes two steps: an Apply
 * function sets properties on a cached material and applies its pass 0, then the channels it
 * returns go to the draw call, unless they are kGIDebugApplyFailed. DrawGITextureOverlay sizes the
 * picture, draws the frame, then the texture, and ends with DrawRendererUVLayout, which draws with
 * the viewport and matrices the overlay has set. DeviceStateScope puts those back afterwards. The
 * cached material ids are shared by the Apply functions until ForgetGIDebugMaterials clears them.
 */
#include "Runtime/GI/GIDebugViews.h"

#include <algorithm>

#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GI/GIInputs.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/camera/ImageEffects.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/graphics/TextureFormat.h"
#include "Runtime/platform/ScreenManager.h"
#include "Runtime/renderers/DrawRoutines.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/shaders/DynamicPropertySheet.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/ScriptMapper.h"

namespace
{
constexpr uint32_t kGIDebugHideFlags = 61;

// The values index both kGIDebugShaderNames and s_GIDebugMaterials, so a new entry needs its
// shader name at the same position.
enum GIDebugMaterial : int32_t
{
    kTextureUVMaterial = 0,
    kSolidColourMaterial = 1,
    kUVLayoutMaterial = 2,
    kGIDebugMaterialCount = 3,
};

const char* const kGIDebugShaderNames[kGIDebugMaterialCount] = {"Hidden/GIDebug/TextureUV", "Unlit/Color",
                                                                "Hidden/GIDebug/UV1sAsPositions"};
// Kept by instance ID, so a material destroyed behind the cache's back is
// made again rather than used.
int32_t s_GIDebugMaterials[kGIDebugMaterialCount] = {0, 0, 0};

struct GIDebugNames
{
    FastPropertyName mainTex{"_MainTex"};
    FastPropertyName staticUV1{"_StaticUV1"};
    FastPropertyName decodeHDR{"_Decode_HDR"};
    FastPropertyName convertToLinear{"_ConvertToLinearSpace"};
    FastPropertyName colour{"_Color"};
    FastPropertyName lightmapST{"velto_LightmapST"};
    FastPropertyName dynamicLightmapST{"velto_DynamicLightmapST"};
};

const GIDebugNames& GIDebugPropertyNames()
{
    // Built on the first call instead of at program start, then shared by later calls.
    static const GIDebugNames names;
    return names;
}

// A hidden material of the named shader; none when the shader is not found.
Material* CreateHiddenMaterialForShader(const char* shaderName)
{
    Shader* shader = ScriptMapper::FindShader(shaderName);
    return shader != nullptr ? Material::CreateWithShader(shader, kGIDebugHideFlags) : nullptr;
}

Material* DebugMaterial(int32_t which)
{
    // A slot holding 0 or the id of a destroyed material does not resolve, which leads on to
    // making a new one.
    if (Material* cached = ObjectCast<Material>(ResolveInstanceID(s_GIDebugMaterials[which])))
        return cached;
    Material* material = CreateHiddenMaterialForShader(kGIDebugShaderNames[which]);
    // A missing shader leaves 0 in the slot, so the next call searches for it again.
    s_GIDebugMaterials[which] = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

uint32_t ApplyPassZero(Material& material)
{
    PassApplyContext* context = GetGlobalPassApplyContext();
    // A missing context gives the same value as a missing material, so callers have one failure to
    // test for.
    return context != nullptr ? material.ApplyPass(0, *context) : kGIDebugApplyFailed;
}

bool IsBakedKind(int32_t kind)
{
    // These kinds make ApplyGITextureDebugMaterial set _StaticUV1 to 1. A new baked kind has to be
    // listed here or it is drawn with the flag at 0.
    return kind == kGIBakedTexture || kind == kGIBakedDirectionalTexture || kind == 8 ||
           kind == kGIBakedAlbedoTexture || kind == kGIBakedEmissiveTexture || kind == kGIBakedChartingTexture ||
           kind == kGIBakedTexelValidityTexture;
}

// The unit square with its texture coordinates, for the applied pass's
// channels.
void DrawUnitQuad(GfxDevice& device, uint32_t channels)
{
    device.ImmediateBegin(kPrimitiveQuads, int32_t(channels));
    // The corners run round the square, as a quad needs; a crossing order would fold it. Position
    // and texture coordinate are equal, so the quad shows the whole texture once.
    const float corners[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
    for (const auto& corner : corners)
    {
        // The coordinate comes before its vertex, because immediate mode attaches the current
        // coordinate to the vertex that follows.
        device.ImmediateTexCoordAll(corner[0], corner[1], 0.0f);
        device.ImmediateVertex(corner[0], corner[1], 0.0f);
    }
    device.ImmediateEnd();
}
} // namespace

GIOverlaySize ComputeGIOverlaySize(int32_t textureWidth, int32_t textureHeight, int32_t screenWidth,
                                   int32_t screenHeight, float scale)
{
    GIOverlaySize size{textureWidth, textureHeight};
    // Besides choosing the unscaled size, this keeps zero out of both divisions below: by the
    // texture width and by the aspect.
    if (scale <= 0.0f || textureWidth <= 0 || textureHeight <= 0)
        return size;
    const float aspect = float(textureHeight) / float(textureWidth);
    const int32_t fitWidth = int32_t((float(screenWidth - 10) + 0.5f) * scale);
    const int32_t fitHeight = int32_t((float(screenHeight - 10) + 0.5f) * scale);
    // The height is settled first and the width follows from it. A 512 × 256 texture on a 1930 ×
    // 1090 screen at scale 0.5 has fit limits 960 and 540: the height is min(480, 540) = 480 and
    // the width 480 / 0.5 = 960. A square texture is held by the height instead and becomes 540 ×
    // 540.
    size.height = std::min(int32_t(aspect * float(fitWidth)), fitHeight);
    size.width = int32_t(float(size.height) / aspect);
    return size;
}

void SetDebugLightmapST(const Vector4f& scaleOffset)
{
    DynamicPropertySheet sheet;
    sheet.Init(CurrentGfxDevice());
    // x and y are the scale, z and w the offset. Both vectors get the same value, so the transform
    // is the same whichever UV set the shader reads.
    const float value[4] = {scaleOffset.x, scaleOffset.y, scaleOffset.z, scaleOffset.w};
    sheet.SetBuiltinVector(GIDebugPropertyNames().lightmapST, value);
    sheet.SetBuiltinVector(GIDebugPropertyNames().dynamicLightmapST, value);
    sheet.ClearValues();
}

uint32_t ApplyGITextureDebugMaterial(Texture* texture, int32_t kind, const Vector4f& scaleOffset,
                                     const Vector4f& hdrDecode)
{
    Material* material = DebugMaterial(kTextureUVMaterial);
    if (material == nullptr)
        return kGIDebugApplyFailed;
    const GIDebugNames& names = GIDebugPropertyNames();
    material->SetTexture(names.mainTex, texture);
    material->SetFloat(names.staticUV1, IsBakedKind(kind) ? 1.0f : 0.0f);
    const bool gammaProject = QueryActiveColorSpace() == 0;
    // Kinds without a branch below keep these values and are not converted to linear.
    float decode[4] = {-1.0f, 1.0f, 0.0f, 0.0f};
    float convert = 0.0f;
    if (kind == kGIEmissiveTexture || kind == kGIBakedEmissiveTexture)
    {
        decode[0] = 97.0f;
        convert = gammaProject ? 1.0f : 0.0f;
    }
    else if (kind == kGIIrradianceTexture)
    {
        // RGB9e5 where the device samples it, else RGBM over a range of 5.
        const bool shared = GetGraphicsCaps().textureFormatSupported[static_cast<int32_t>(TextureFormat::RGB9e5Float)];
        // SystemTextureTraitsOf tests the same capability when it chooses the irradiance format,
        // so the decoding matches what the texture holds. The two tests must change together.
        decode[0] = shared ? -1.0f : 5.0f;
        convert = gammaProject ? 1.0f : 0.0f;
    }
    else if (kind == kGIBakedTexture)
    {
        // The baked kind takes its decode values from the caller; DrawGITextureOverlay passes
        // those of the light-map settings.
        decode[0] = hdrDecode.x;
        decode[1] = hdrDecode.y;
        decode[2] = hdrDecode.z;
        decode[3] = hdrDecode.w;
    }
    material->SetVector(names.decodeHDR, decode);
    material->SetFloat(names.convertToLinear, convert);
    SetDebugLightmapST(scaleOffset);
    // The pass is applied last, after the material properties and the light-map vectors have been
    // set.
    return ApplyPassZero(*material);
}

uint32_t ApplySolidColorMaterial(const ColorRGBAf& colour)
{
    Material* material = DebugMaterial(kSolidColourMaterial);
    if (material == nullptr)
        return kGIDebugApplyFailed;
    material->SetColor(GIDebugPropertyNames().colour, colour);
    return ApplyPassZero(*material);
}

uint32_t ApplyUVLayoutMaterial(const ColorRGBAf& colour, const Vector4f& scaleOffset, int32_t uvSet)
{
    // Tested before DebugMaterial, so an invalid set does not cause a shader search.
    if (uvSet == -1)
        return kGIDebugApplyFailed;
    Material* material = DebugMaterial(kUVLayoutMaterial);
    if (material == nullptr)
        return kGIDebugApplyFailed;
    material->SetColor(GIDebugPropertyNames().colour, colour);
    material->SetFloat(GIDebugPropertyNames().staticUV1, uvSet == 0 ? 1.0f : 0.0f);
    SetDebugLightmapST(scaleOffset);
    return ApplyPassZero(*material);
}

void DrawWireBox(GfxDevice& device, const AABB& bounds)
{
    // m_Extent is a half size: a box of extent 10 round 0 is drawn from −10.1 to 10.1, which keeps
    // the lines off faces that lie on the bounds.
    const Vector3f grown(bounds.m_Extent.x * 1.01f, bounds.m_Extent.y * 1.01f, bounds.m_Extent.z * 1.01f);
    const Vector3f lo(bounds.m_Center.x - grown.x, bounds.m_Center.y - grown.y, bounds.m_Center.z - grown.z);
    const Vector3f hi(bounds.m_Center.x + grown.x, bounds.m_Center.y + grown.y, bounds.m_Center.z + grown.z);
    // The corners of a face at height y, in order round it.
    const float xz[4][2] = {{lo.x, lo.z}, {hi.x, lo.z}, {hi.x, hi.z}, {lo.x, hi.z}};
    device.ImmediateBegin(kPrimitiveLines, -1);
    // Each vertex pair is one line. Corner i joins corner (i + 1) % 4, so corner 3 closes back to
    // corner 0; the two heights give eight edges and the loop below adds the four uprights.
    for (const float y : {lo.y, hi.y})
        for (int32_t i = 0; i < 4; ++i)
        {
            device.ImmediateVertex(xz[i][0], y, xz[i][1]);
            device.ImmediateVertex(xz[(i + 1) % 4][0], y, xz[(i + 1) % 4][1]);
        }
    for (const auto& corner : xz)
    {
        device.ImmediateVertex(corner[0], lo.y, corner[1]);
        device.ImmediateVertex(corner[0], hi.y, corner[1]);
    }
    device.ImmediateEnd();
}

void DrawBoundsOverlay(const AABB& bounds)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    // Held by value, as the device's own matrix is replaced two steps later. The bounds are drawn
    // with an identity world matrix, so they have to be in world space.
    const Matrix4x4f world = device->GetWorldMatrix();
    Matrix4x4f identity;
    identity.MakeIdentity();
    device->SetWorldMatrixAndType(identity, 0);
    if (ApplySolidColorMaterial(kGIDebugBoundsColour) != kGIDebugApplyFailed)
        DrawWireBox(*device, bounds);
    // Reached when the material could not be applied too, so the caller's world matrix comes back
    // either way.
    device->SetWorldMatrixAndType(world, 0);
}

void DrawGITextureOverlay(Texture2D* texture, int32_t uvSet, Renderer* renderer, int32_t kind, float scale)
{
    GfxDevice* device = CurrentGfxDevice();
    if (texture == nullptr || device == nullptr)
        return;
    // Made before the first state change, so its destructor restores what the caller had set.
    DeviceStateScope state(*device);
    const ScreenManager* screen = ScreenManagerInstance();
    const GIOverlaySize size = ComputeGIOverlaySize(texture->GetDataWidth(), texture->GetDataHeight(),
                                                    screen != nullptr ? screen->GetWidth() : 0,
                                                    screen != nullptr ? screen->GetHeight() : 0, scale);
    Matrix4x4f identity;
    identity.MakeIdentity();
    LoadUnitOrthoProjection(*device, -1.0f, 1.0f);
    device->SetWorldMatrixAndType(identity, 0);

    const uint32_t frameChannels =
        ApplySolidColorMaterial(scale > 0.0f ? kGIDebugScaledFrameColour : kGIDebugUnscaledFrameColour);
    const bool frameDrawn = frameChannels != kGIDebugApplyFailed;
    if (frameDrawn)
    {
        // One pixel larger than the texture on each side: for a width of 100 the frame covers 4 to
        // 106 and the texture 5 to 105. The frame goes first because the texture is drawn over its
        // middle.
        device->SetViewport(GfxRect{4, 4, size.width + 2, size.height + 2});
        DrawUnitQuad(*device, frameChannels);
    }
    LightmapSettings* lightmaps = GetLightmapSettings();
    const Vector4f decode = lightmaps != nullptr ? lightmaps->GetLightmapDecodeValues() : Vector4f(1, 1, 0, 0);
    const uint32_t textureChannels = ApplyGITextureDebugMaterial(texture, kind, Vector4f(1, 1, 0, 0), decode);
    const bool textureDrawn = textureChannels != kGIDebugApplyFailed;
    if (textureDrawn)
    {
        device->SetViewport(GfxRect{5, 5, size.width, size.height});
        DrawUnitQuad(*device, textureChannels);
    }
    // The viewport is still the texture's at this point, so the UV layout falls on the texels it
    // refers to. The class test is exact, so a type derived from MeshRenderer gets no layout.
    if (scale > 0.0f && frameDrawn && textureDrawn && renderer != nullptr &&
        renderer->GetClassInfo() == MeshRenderer::GetClassInfoStatic())
        DrawRendererUVLayout(uvSet, renderer);
}

void DrawRendererUVLayout(int32_t uvSet, Renderer* renderer)
{
    GfxDevice* device = CurrentGfxDevice();
    if (renderer == nullptr || device == nullptr)
        return;
    // Identity stays in use when set 1 finds no record for the renderer, or when set 0 meets a
    // renderer that is part of a static batch.
    Vector4f scaleOffset(1, 1, 0, 0);
    if (uvSet == 1)
    {
        LightmapSettings* lightmaps = GetLightmapSettings();
        if (const EnlightenRendererInformation* record =
                lightmaps != nullptr ? lightmaps->GetEnlightenSceneMapping().FindRenderer(renderer->GetInstanceID())
                                     : nullptr)
            scaleOffset = record->dynamicLightmapSTInSystem;
    }
    else if (uvSet == 0 && renderer->GetStaticBatchInfo().subMeshCount == 0)
        scaleOffset = renderer->GetRendererData().settings.lightmapScaleOffset;
    const uint32_t channels = ApplyUVLayoutMaterial(kGIDebugBoundsColour, scaleOffset, uvSet);
    if (channels == kGIDebugApplyFailed)
        return;
    // The mesh renderer's own draw of each material slot's subset.
    auto* meshRenderer = ObjectCast<MeshRenderer>(static_cast<Object*>(renderer));
    Mesh* mesh = meshRenderer != nullptr ? meshRenderer->GetCachedMesh() : nullptr;
    if (mesh == nullptr)
        return;
    // DeviceStateScope does not save the wireframe mode, so it is kept and put back here.
    const bool wireframe = device->GetWireframe();
    device->SetWireframe(true);
    // One subset for each material slot, all drawn with the debug pass applied above in place of
    // the renderer's own materials.
    for (int32_t i = 0; i < renderer->GetMaterialCount(); ++i)
        DrawMeshSubset(*device, channels, *mesh, renderer->GetSubsetIndex(i));
    device->SetWireframe(wireframe);
}

void ForgetGIDebugMaterials()
{
    for (int32_t& id : s_GIDebugMaterials)
    {
        if (Material* material = ObjectCast<Material>(ResolveInstanceID(id)))
            DestroyObject(material);
        // Cleared even when the material was already gone, so DebugMaterial starts afresh if a
        // view is drawn later.
        id = 0;
    }
}

// The matrices and viewport are copied, but the device is held by reference and must outlive the
// scope.
DeviceStateScope::DeviceStateScope(GfxDevice& device)
    : m_Device(device)
    , m_Viewport(device.GetViewport())
    , m_World(device.GetWorldMatrix())
    , m_View(device.GetViewMatrix())
    , m_Projection(device.GetProjectionMatrix())
{
}

DeviceStateScope::~DeviceStateScope()
{
    m_Device.SetViewport(m_Viewport);
    m_Device.StoreProjection(m_Projection);
    m_Device.StoreViewTransform(m_View);
    m_Device.SetWorldMatrixAndType(m_World, 0);
    // Comes last, because the combined matrices are derived from the projection and view just
    // stored.
    m_Device.UpdateViewProjectionMatrices();
}
