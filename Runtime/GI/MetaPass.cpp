/*
 * Renders the albedo or emission of mesh renderers into light-map space through their shaders'
 * meta passes and reads the result back to memory. The render requests go through RenderGI, which
 * draws a frame, turns the texels to RGBA and then stores them, either plainly or after dilation
 * and halving. A capture of a single object uses the same frame but chooses its own colour space
 * and writes back into the given image. Alpha is the coverage mark throughout: the target is
 * cleared to zero alpha, and dilation fills just the texels where it is still zero. The global
 * meta control vectors are set for the draws and zeroed after them. Installing publishes the
 * system renderer and the capture service to their users.
 */
#include "Runtime/GI/MetaPass.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Platform/enlighten/EnlightenData.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Runtime/GI/GIDataFiles.h"
#include "Runtime/GI/GIInputs.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/camera/ImageEffects.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/files/persistent/MetaPassCapture.h"
#include "Runtime/graphics/RenderTexture.h"
#include "Runtime/graphics/TempRenderTexturePool.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/renderers/DrawRoutines.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/shaders/DynamicPropertySheet.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/RuntimeShader.h"
#include "Runtime/shaders/Shader.h"

namespace
{
// Up to this many texels, both scratch images of DilateAndDownsample fit in 2 × 496 bytes of
// stack. An 11 × 11 image (121 texels) stays there, a 12 × 12 one (144) goes to the heap.
constexpr int32_t kMaxStackScratchTexels = 124;
constexpr float kMaxOutputValue = 0.97f;

struct MetaPassNames
{
    FastPropertyName oneOverOutputBoost{"velto_OneOverOutputBoost"};
    FastPropertyName maxOutputValue{"velto_MaxOutputValue"};
    FastPropertyName useLinearSpace{"velto_UseLinearSpace"};
    FastPropertyName lightmapST{"velto_LightmapST"};
    FastPropertyName dynamicLightmapST{"velto_DynamicLightmapST"};
};

const MetaPassNames& MetaPassPropertyNames()
{
    // Built on the first call and kept, so the names are not looked up again for every draw.
    static const MetaPassNames names;
    return names;
}

float MetaPassAlbedoBoost()
{
    // Without a settings manager the boost is neutral, and the shaders then get a reciprocal of 1.
    LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? settings->GetGISettings().m_AlbedoBoost : 1.0f;
}

const char* NameOr(const Object* object, const char* fallback)
{
    // The fallback covers both a missing object and a missing name, so the printf-style messages
    // do not receive a null string.
    const char* name = object != nullptr ? object->GetName() : nullptr;
    return name != nullptr ? name : fallback;
}

// The chart index the texel (x, y) of a width × height image belongs to; a
// chart image of another size is read at the same relative position, so a
// chart image of the system's output size serves its twice-as-large render.
uint32_t ChartAt(const ChartImage& chart, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // With a chart 64 wide and a render 128 wide, x = 5 gives 5 * 64 / 128 = 2, so each chart
    // pixel covers two render texels. The product is formed in 64 bits, and x < width keeps the
    // result below chart.width. Chart rows are read as tightly packed.
    const int32_t cx = chart.width == width ? x : int32_t(int64_t(x) * chart.width / width);
    const int32_t cy = chart.height == height ? y : int32_t(int64_t(y) * chart.height / height);
    return chart.pixels[size_t(cy) * size_t(chart.width) + size_t(cx)];
}

// The coverage-weighted average of the covered neighbours, in integers: with
// the alpha bytes as weights the channel is Σ c·α / Σ α and the alpha Σ α / n
// (both truncated), the same values as the weighted mean of the fractions
// but without the rounding that would turn 200 into 199.
bool AverageCoveredNeighbours(const uint8_t* const* neighbours, int32_t count, uint8_t* out)
{
    // Two covered neighbours with red 200 at alpha 255 and red 100 at alpha 85 give (51000 + 8500)
    // / 340 = 175 for red and 340 / 2 = 170 for alpha. Nine texels at full value sum to 585225,
    // well inside 32 bits.
    uint32_t covered = 0;
    uint32_t alphaSum = 0;
    uint32_t channelSum[3] = {0, 0, 0};
    for (int32_t i = 0; i < count; ++i)
    {
        const uint8_t* texel = neighbours[i];
        const uint32_t alpha = texel[3];
        // An uncovered texel would add nothing to the colour sums, but counting it would lower the
        // averaged alpha.
        if (alpha == 0)
            continue;
        ++covered;
        alphaSum += alpha;
        for (int32_t c = 0; c < 3; ++c)
            channelSum[c] += uint32_t(texel[c]) * alpha;
    }
    // Nothing is written to out in this case. Past this point each counted alpha is at least 1, so
    // the division below is defined and the resulting alpha is never 0: a filled texel counts as
    // covered in the next pass.
    if (covered == 0)
        return false;
    for (int32_t c = 0; c < 3; ++c)
        out[c] = uint8_t(channelSum[c] / alphaSum);
    out[3] = uint8_t(alphaSum / covered);
    return true;
}

// The average over the texel's neighbourhood (itself included) restricted to
// the neighbours in the texel's own chart, so that dilation never bleeds one
// chart's colour into another's.
bool AverageCoveredNeighboursInChart(const uint8_t* source, int32_t width, int32_t height, int32_t x, int32_t y,
                                     const ChartImage& chartImage, uint8_t* out)
{
    const uint32_t chart = ChartAt(chartImage, x, y, width, height);
    const uint8_t* neighbours[9];
    int32_t count = 0;
    // The window is clamped at the image border: a corner texel sees four texels, an inner one
    // nine, which is the size of the array.
    for (int32_t ny = std::max(0, y - 1); ny <= std::min(height - 1, y + 1); ++ny)
        for (int32_t nx = std::max(0, x - 1); nx <= std::min(width - 1, x + 1); ++nx)
            if (ChartAt(chartImage, nx, ny, width, height) == chart)
                neighbours[count++] = source + (size_t(ny) * size_t(width) + size_t(nx)) * 4;
    return AverageCoveredNeighbours(neighbours, count, out);
}

// Turns every 4-byte texel's bytes round by one place: the first to the
// last (ARGB to RGBA), or the last to the first.
void RotateTexelBytes(const ImageView& image, bool firstToLast)
{
    // Works in place and expects four bytes per texel. Each row starts from GetRowPtr, so padding
    // between rows is left alone. With firstToLast, A R G B becomes R G B A; without it, R G B A
    // becomes A R G B again.
    for (int32_t y = 0; y < image.GetHeight(); ++y)
    {
        uint8_t* texel = image.GetRowPtr(y);
        for (int32_t x = 0; x < image.GetWidth(); ++x, texel += 4)
        {
            if (firstToLast)
                std::rotate(texel, texel + 1, texel + 4);
            else
                std::rotate(texel, texel + 3, texel + 4);
        }
    }
}

void ConvertRGBAToARGB(const ImageView& image)
{
    RotateTexelBytes(image, false);
}

bool IsFourByteFormat(TextureFormat format)
{
    return format == TextureFormat::ARGB32 || format == TextureFormat::RGBA32;
}

// The frame around the two draws; linear chooses the target's colour space
// and the sRGB-write state.
bool RenderMetaPassFrame(int32_t mode, const MetaPassRendererList& renderers, int32_t metaFlags, const ImageView& image,
                         bool linear)
{
    GfxDevice* device = CurrentGfxDevice();
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (device == nullptr || pool == nullptr || image.GetData() == nullptr || image.GetWidth() <= 0 ||
        image.GetHeight() <= 0)
        return false;
    RenderTextureSpec spec;
    spec.width = image.GetWidth();
    spec.height = image.GetHeight();
    spec.depthFormat = 0;
    spec.colorFormat = kRTFormatARGB32;
    // The flag and the SetSRGBWrite call below are both derived from linear and have to agree.
    spec.flags = linear ? 0u : uint32_t(kSRGB);
    RenderTexture* target = pool->GetTemporary(spec);
    if (target == nullptr)
        return false;
    // A frame is opened only when none is running, and only a frame opened here is closed at the
    // end, so a call from inside a frame leaves that frame open.
    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
        device->BeginFrame();
    bool readBack = false;
    // An invalid device skips the drawing, but the temporary target is still released and the
    // frame still ended; the result is then false.
    if (device->IsValidState())
    {
        const bool sRGBWrite = device->GetSRGBWrite();
        const bool flip = device->GetFlipProjection();
        const GfxRect viewport = device->GetViewport();
        RenderTexture* previous = RenderTexture::GetActive();
        device->SetSRGBWrite(!linear);
        RenderTexture::SetActive(target);
        device->SetViewport(GfxRect{0, 0, image.GetWidth(), image.GetHeight()});
        // Zero alpha marks every texel as uncovered until a draw touches it; the dilation relies
        // on that.
        device->Clear(7u, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        {
            DeviceMatrixScope matrices(*device);
            device->SetFlipProjection(false);
            Matrix4x4f identity;
            identity.MakeIdentity();
            LoadUnitOrthoProjection(*device, -1.0f, 1.0f);
            // All renderers are drawn with the identity matrix rather than their own transform;
            // what differs between them is the scale and offset that DrawMetaPassRenderers sets.
            device->SetWorldMatrixAndType(identity, 0);
            DrawMetaPassRenderers(metaFlags, renderers, mode);
            // Again in wireframe, so that triangles thinner than a texel
            // still mark the texels along their edges.
            const bool wireframe = device->GetWireframe();
            device->SetWireframe(true);
            DrawMetaPassRenderers(metaFlags, renderers, mode);
            device->SetWireframe(wireframe);
            GfxReadbackImage readback = ReadbackImageOf(image);
            // The call names no source, so it has to come while the temporary target is still
            // active.
            readBack = device->ReadbackImage(&readback, 0, 0, image.GetWidth(), image.GetHeight(), 0, 0);
        }
        device->SetFlipProjection(flip);
        device->SetSRGBWrite(sRGBWrite);
        // The target that was active before (none outside a camera) is
        // active again, so a capture inside a render keeps its target.
        RenderTexture::SetActive(previous);
        // Set after the target, so that the saved viewport is the last one applied.
        device->SetViewport(viewport);
    }
    pool->ReleaseTemporary(target);
    if (beganFrame)
        device->EndFrame();
    return readBack;
}

bool RenderGI(int32_t mode, int32_t width, int32_t height, const MetaPassRendererList& renderers, uint8_t* output,
              int32_t downsampleSteps, int32_t dilationPasses, int32_t metaFlags, bool postProcess,
              const ChartImage* chartImage)
{
    if (output == nullptr || width <= 0 || height <= 0)
        return false;
    // The texels arrive as ARGB and are swizzled to RGBA, because the dilation looks for alpha in
    // byte 3. On failure output is not touched. Otherwise it must hold width * height * 4 bytes,
    // or, with post-processing, that of the image left after the downsample steps.
    ImageBuffer image(width, height, TextureFormat::ARGB32);
    if (!RenderMetaPassImage(mode, renderers, metaFlags, image, true))
        return false;
    StoreMetaPassImage(image, output, downsampleSteps, dilationPasses, postProcess, chartImage);
    return true;
}

// Adapts the capture interface to the free function: the destination's plain fields are wrapped in
// an image view, so the result lands directly in the caller's pixels.
class MetaPassCaptureService final : public IMetaPassCaptureService
{
public:
    int32_t CaptureMetaPass(bool linear, Object* object, int32_t passFlags, const MetaPassCaptureImage& destination,
                            bool dilate) override
    {
        const ImageView image(destination.width, destination.height, destination.rowBytes,
                              static_cast<TextureFormat>(destination.format), destination.pixels);
        // The leading :: is needed, as the method's own name hides the free function inside the
        // class.
        return ::CaptureMetaPass(linear, object, passFlags, image, dilate);
    }
};
MetaPassCaptureService s_CaptureService;
} // namespace

// Finds the meta pass in the shader's active sub-shader; a null material stands for the error
// shader. Both outputs are reset first, so every early return leaves null and -1. The shader is
// returned even when it has no such pass, so callers must test pass or passIndex, not the return
// value.
Shader* FindMetaPass(Material* material, ShaderLab::RuntimePass*& pass, int32_t& passIndex)
{
    pass = nullptr;
    passIndex = -1;
    Shader* shader = material != nullptr ? material->GetShader() : Shader::GetErrorShader();
    ShaderLab::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntime() : nullptr;
    if (runtime == nullptr || runtime->m_SubShaders.empty())
        return shader;
    const int32_t active = runtime->GetActiveSubShaderIndex();
    if (active < 0 || size_t(active) >= runtime->m_SubShaders.size())
        return shader;
    const std::vector<ShaderLab::RuntimePass*>& passes = runtime->m_SubShaders[size_t(active)]->m_Passes;
    // Walks backwards, so the last meta pass wins: with meta passes at 1 and 4 the index is 4.
    // Testing before the decrement keeps the unsigned counter from wrapping on an empty list.
    for (size_t i = passes.size(); i-- > 0;)
    {
        if (passes[i] != nullptr && passes[i]->m_LightMode == ShaderLab::kLightModeMeta)
        {
            pass = passes[i];
            passIndex = int32_t(i);
            break;
        }
    }
    return shader;
}

// Expects the target, viewport and matrices to be set up already, as RenderMetaPassFrame does
// before calling it twice. A missing device, context or global sheet means nothing is drawn and
// the target keeps its cleared texels.
void DrawMetaPassRenderers(int32_t metaFlags, const MetaPassRendererList& renderers, int32_t mode)
{
    GfxDevice* device = CurrentGfxDevice();
    PassApplyContext* context = GetGlobalPassApplyContext();
    if (device == nullptr || context == nullptr || context->globalSheet == nullptr)
        return;
    const MetaPassNames& names = MetaPassPropertyNames();
    Material* defaultMaterial = Material::GetDefaultMaterial();
    ShaderLab::RuntimePass* defaultPass = nullptr;
    int32_t defaultPassIndex = -1;
    // Looked up once, since every material without a meta pass of its own falls back to it.
    if (defaultMaterial != nullptr)
        FindMetaPass(defaultMaterial, defaultPass, defaultPassIndex);

    ShaderPropertySheet& globals = *context->globalSheet;
    const FastPropertyName vertexControl("velto_MetaVertexControl");
    const FastPropertyName fragmentControl("velto_MetaFragmentControl");
    // Exactly one of the first two components is 1: x for the baked UVs, y otherwise.
    const float vertex[4] = {(metaFlags & kMetaPassBakedUVs) != 0 ? 1.0f : 0.0f,
                             (metaFlags & kMetaPassBakedUVs) != 0 ? 0.0f : 1.0f, 0.0f, 0.0f};
    // x asks for albedo, through the flag or the mode, and y for emission. Both can be 1, as when
    // a capture passes an albedo and an emission flag together.
    const float fragment[4] = {((metaFlags & kMetaPassAlbedo) != 0 || mode == kMetaPassModeAlbedo) ? 1.0f : 0.0f,
                               (metaFlags & (kMetaPassRealtimeEmission | kMetaPassBakedEmission)) != 0 ? 1.0f : 0.0f,
                               0.0f, 0.0f};
    globals.SetVector(vertexControl, vertex, 0);
    globals.SetVector(fragmentControl, fragment, 0);
    const float boost = MetaPassAlbedoBoost();
    // The shaders get the reciprocal, so a boost of 2 is passed as 0.5.
    globals.SetFloat(names.oneOverOutputBoost, 0, 1.0f / boost);
    globals.SetFloat(names.maxOutputValue, 0, kMaxOutputValue);
    globals.SetFloat(names.useLinearSpace, 0, QueryActiveColorSpace() == 1 ? 1.0f : 0.0f);

    struct DrawItem
    {
        Material* material;
        int32_t subset;
    };
    dynamic_array<DrawItem> items(kMemTempAlloc);
    for (const MetaPassRenderer& entry : renderers)
    {
        // A renderer that is not loaded, or that has no mesh, is passed over and the rest are
        // still drawn. This also covers the ID 0 that a capture without an object puts in the
        // list.
        MeshRenderer* renderer = FindLoadedMeshRenderer(entry.rendererInstanceID);
        Mesh* mesh = renderer != nullptr ? renderer->GetCachedMesh() : nullptr;
        if (mesh == nullptr)
            continue;
        items.Clear();
        // A material that resolves to null stays in the list, so its subset is still drawn, with
        // the default material.
        for (int32_t i = 0; i < renderer->GetMaterialCount(); ++i)
            items.PushBack(DrawItem{ObjectCast<Material>(ResolveInstanceID(renderer->GetMaterial(i))),
                                    renderer->GetSubsetIndex(i)});
        if (items.empty())
            continue;
        DynamicPropertySheet sheet;
        sheet.Init(device);
        const float st[4] = {entry.lightmapST.x, entry.lightmapST.y, entry.lightmapST.z, entry.lightmapST.w};
        // The same vector goes under both names, so it is there whichever UV set the vertex
        // control selects.
        sheet.SetBuiltinVector(names.lightmapST, st);
        sheet.SetBuiltinVector(names.dynamicLightmapST, st);
        for (const DrawItem& item : items)
        {
            // Material and pass index change together, because an index is only meaningful in the
            // shader it was found in. The item's own material is taken only when it has a meta
            // pass.
            Material* material = defaultMaterial;
            int32_t passIndex = defaultPassIndex;
            ShaderLab::RuntimePass* ownPass = nullptr;
            int32_t ownIndex = -1;
            if (item.material != nullptr)
            {
                FindMetaPass(item.material, ownPass, ownIndex);
                if (ownPass != nullptr)
                {
                    material = item.material;
                    passIndex = ownIndex;
                }
            }
            // Gives up on this subset alone; the renderer's other subsets go on.
            if (material == nullptr || passIndex < 0)
            {
                ConsolePrintf("GI: material '%s' does not have Meta pass, and could not find default material. "
                              "Object '%s' will not be affecting GI.\n",
                              NameOr(defaultMaterial, "N/A"), NameOr(renderer, "N/A"));
                continue;
            }
            // Only the emission mode filters by material. Flags of 1 pass as real-time, 2 as baked
            // and 3 as either, while a set bit 2 rules out both: 5 & 5 is 5, not 1, and 5 & 6 is
            // 4, not 2. The flags are those of the material actually drawn, which may be the
            // default one.
            if (mode == kMetaPassModeEmission)
            {
                const uint32_t flags = material->m_LightmapFlags;
                const bool realtime = (metaFlags & kMetaPassRealtimeEmission) != 0 && (flags & 5u) == 1u;
                const bool baked = (metaFlags & kMetaPassBakedEmission) != 0 && (flags & 6u) == 2u;
                if (!realtime && !baked)
                    continue;
            }
            // The context carries the global sheet, so the values above must be set before this. A
            // result with all bits set means failure; any other result is the set of vertex
            // channels for the draw.
            const uint32_t channels = material->ApplyPass(passIndex, *context);
            if (channels == 0xFFFFFFFFu)
            {
                char message[512];
                std::snprintf(message, sizeof(message),
                              "GI: Setting up material '%s' failed. Does your shader have compilation errors? "
                              "Object '%s' will not be affecting GI.",
                              NameOr(material, "N/A"), NameOr(renderer, "N/A"));
                EngineLog(message, 0, __FILE__, __LINE__, kLogModeError, renderer->GetInstanceID());
                continue;
            }
            // Passed on again for each subset, between applying its pass and drawing it.
            if (const ShaderPropertySheet* custom = renderer->GetCustomProperties())
                device->SetShaderPropertiesCopied(*custom);
            DrawMeshSubset(*device, channels, *mesh, item.subset);
        }
        // The scale and offset belong to this renderer alone and are cleared before the next one.
        sheet.ClearValues();
    }
    const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // The global sheet outlives this call, so the controls go back to zero and later draws do not
    // see the meta settings. The other three values stay as they were set.
    globals.SetVector(vertexControl, zero, 0);
    globals.SetVector(fragmentControl, zero, 0);
}

bool RenderMetaPassImage(int32_t mode, const MetaPassRendererList& renderers, int32_t metaFlags, const ImageView& image,
                         bool swizzle)
{
    // Emission is rendered in linear space, albedo to an sRGB target.
    if (!RenderMetaPassFrame(mode, renderers, metaFlags, image, mode == kMetaPassModeEmission))
        return false;
    if (swizzle)
        ConvertARGBToRGBA(image);
    return true;
}

// Renders one object, with the colour space chosen by the caller instead of the mode. Returns 1
// when the image was filled and 0 when rendering failed.
int32_t CaptureMetaPass(bool linear, Object* object, int32_t passFlags, const ImageView& image, bool dilate)
{
    MetaPassRendererList renderers(kMemTempAlloc);
    MetaPassRenderer entry;
    entry.rendererInstanceID = object != nullptr ? object->GetInstanceID() : 0;
    renderers.PushBack(entry);
    // Albedo wins when both kinds are asked for, and the filter on the materials' emission flags
    // is then not applied.
    const int32_t mode = (passFlags & kMetaPassAlbedo) != 0 ? kMetaPassModeAlbedo : kMetaPassModeEmission;
    if (!RenderMetaPassFrame(mode, renderers, passFlags, image, linear))
        return 0;
    // An image of another format is returned as rendered, without dilation, and still counts as a
    // success.
    if (dilate && IsFourByteFormat(image.GetFormat()))
    {
        // Dilation reads the coverage from byte 3: an ARGB image is turned
        // round for it and back after.
        const bool argb = image.GetFormat() == TextureFormat::ARGB32;
        if (argb)
            ConvertARGBToRGBA(image);
        ImageBuffer packed(image.GetWidth(), image.GetHeight(), TextureFormat::RGBA32);
        packed.Assign(image, true);
        // Input and output are the same memory, which works because the input is copied to scratch
        // before anything is written. The output is written without row padding, so the packed
        // buffer's rows must have none; the image's own rows may, hence the copy back row by row.
        DilateAndDownsample(packed, 0, 1, packed.GetData(), nullptr);
        for (int32_t y = 0; y < image.GetHeight(); ++y)
            std::memcpy(image.GetRowPtr(y), packed.GetRowPtr(y), size_t(image.GetWidth()) * 4);
        if (argb)
            ConvertRGBAToARGB(image);
    }
    return 1;
}

bool RenderGIAlbedo(int32_t width, int32_t height, const MetaPassRendererList& renderers, uint8_t* output,
                    int32_t downsampleSteps, int32_t dilationPasses, int32_t metaFlags, bool postProcess,
                    const ChartImage* chartImage)
{
    GfxDevice* device = CurrentGfxDevice();
    // Albedo reports a missing or null graphics device with an error. Emission has no such
    // message; without a device, RenderMetaPassFrame simply returns false.
    if (device == nullptr || device->GetRenderer() == kGfxRendererNull)
    {
        VELTO_LOG_ERROR("Error: Global Illumination requires a graphics device to render albedo.");
        return false;
    }
    return RenderGI(kMetaPassModeAlbedo, width, height, renderers, output, downsampleSteps, dilationPasses, metaFlags,
                    postProcess, chartImage);
}

bool RenderGIEmission(int32_t width, int32_t height, const MetaPassRendererList& renderers, uint8_t* output,
                      int32_t downsampleSteps, int32_t dilationPasses, int32_t metaFlags, bool postProcess,
                      const ChartImage* chartImage)
{
    return RenderGI(kMetaPassModeEmission, width, height, renderers, output, downsampleSteps, dilationPasses, metaFlags,
                    postProcess, chartImage);
}

void StoreMetaPassImage(const ImageView& image, uint8_t* output, int32_t downsampleSteps, int32_t dilationPasses,
                        bool postProcess, const ChartImage* chartImage)
{
    // Only this branch uses the steps, the passes and the chart image. The plain copy below
    // ignores them and writes width * height * 4 bytes, dropping any padding between the image's
    // rows.
    if (postProcess)
    {
        // Dilation works on its own scratch copies, so the image itself is
        // never changed and needs no copy of its own.
        DilateAndDownsample(image, downsampleSteps, dilationPasses, output, chartImage);
        return;
    }
    const size_t rowBytes = size_t(image.GetWidth()) * 4;
    for (int32_t y = 0; y < image.GetHeight(); ++y)
        std::memcpy(output + size_t(y) * rowBytes, image.GetRowPtr(y), rowBytes);
}

// Copies the image to scratch, grows the covered area, then halves it. The output is tightly
// packed and must hold the final size: a 5 × 5 image with one step gives 2 × 2 texels, 16 bytes.
void DilateAndDownsample(const ImageView& image, int32_t downsampleSteps, int32_t dilationPasses, uint8_t* output,
                         const ChartImage* chartImage)
{
    int32_t width = image.GetWidth();
    int32_t height = image.GetHeight();
    if (width <= 0 || height <= 0 || output == nullptr)
        return;
    const size_t texels = size_t(width) * size_t(height);
    const size_t bytes = texels * 4;
    alignas(16) uint8_t stackScratch[2][kMaxStackScratchTexels * 4];
    uint8_t* heapScratch[2] = {nullptr, nullptr};
    uint8_t* buffers[2] = {stackScratch[0], stackScratch[1]};
    if (texels > size_t(kMaxStackScratchTexels))
    {
        for (int32_t i = 0; i < 2; ++i)
            buffers[i] = heapScratch[i] = static_cast<uint8_t*>(VELTO_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16));
        // One of the two blocks may have been allocated, so each is checked before it is freed.
        // The output stays as it was.
        if (heapScratch[0] == nullptr || heapScratch[1] == nullptr)
        {
            for (uint8_t* block : heapScratch)
                if (block != nullptr)
                    VELTO_FREE(kMemTempAlloc, block);
            return;
        }
    }
    std::memset(buffers[0], 0, bytes);
    // DilatePass writes nothing for a texel without covered neighbours, so the destination must
    // not start with leftover memory.
    std::memset(buffers[1], 0, bytes);
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(buffers[0] + size_t(y) * size_t(width) * 4, image.GetRowPtr(y), size_t(width) * 4);
    // A chart image without pixels or with an empty size is treated as absent, so ChartAt can
    // index it without checks of its own.
    const ChartImage* chart =
        chartImage != nullptr && chartImage->pixels != nullptr && chartImage->width > 0 && chartImage->height > 0
            ? chartImage
            : nullptr;
    // Each pass can extend the coverage by one texel in every direction. The swap keeps the newest
    // result in buffers[0], also when there are no passes at all.
    for (int32_t pass = 0; pass < dilationPasses; ++pass)
    {
        DilatePass(buffers[0], buffers[1], width, height, chart);
        std::swap(buffers[0], buffers[1]);
    }
    // Runs after the dilation, so that filled texels rather than empty ones enter the averages
    // along chart edges. Halving stops early once a side is below 2: an 8 × 2 image with three
    // steps ends at 4 × 1.
    for (int32_t step = 0; step < downsampleSteps && width >= 2 && height >= 2; ++step)
    {
        DownsampleBox2x2(buffers[0], width, height, width);
        width /= 2;
        height /= 2;
    }
    std::memcpy(output, buffers[0], size_t(width) * size_t(height) * 4);
    for (uint8_t* block : heapScratch)
        if (block != nullptr)
            VELTO_FREE(kMemTempAlloc, block);
}

// Source and destination must be different buffers; otherwise texels filled earlier in the pass
// would count as covered and spread further within the same pass.
void DilatePass(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                const ChartImage* chartImage)
{
    for (int32_t y = 0; y < height; ++y)
    {
        for (int32_t x = 0; x < width; ++x)
        {
            const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 4;
            // Any alpha above 0 counts as covered, and such a texel is copied unchanged.
            if (source[at + 3] != 0)
            {
                std::memcpy(destination + at, source + at, 4);
                continue;
            }
            if (chartImage != nullptr)
            {
                // The result can be ignored: when no texel of the chart nearby is covered, the
                // destination keeps its value and a later pass may reach it.
                AverageCoveredNeighboursInChart(source, width, height, x, y, *chartImage, destination + at);
                continue;
            }
            const uint8_t* neighbours[9];
            int32_t count = 0;
            for (int32_t ny = std::max(0, y - 1); ny <= std::min(height - 1, y + 1); ++ny)
                for (int32_t nx = std::max(0, x - 1); nx <= std::min(width - 1, x + 1); ++nx)
                    neighbours[count++] = source + (size_t(ny) * size_t(width) + size_t(nx)) * 4;
            AverageCoveredNeighbours(neighbours, count, destination + at);
        }
    }
}

// Halves the image in place. rowStride counts texels, and the output rows are half of it apart. An
// odd last row or column is dropped: 5 × 5 becomes 2 × 2.
void DownsampleBox2x2(uint8_t* pixels, int32_t width, int32_t height, int32_t rowStride)
{
    const int32_t outWidth = width / 2;
    const int32_t outHeight = height / 2;
    const int32_t outStride = rowStride / 2;
    // Each output texel lies at or before the first texel it reads, so the
    // forward walk never overwrites what is still to be read.
    for (int32_t y = 0; y < outHeight; ++y)
    {
        for (int32_t x = 0; x < outWidth; ++x)
        {
            const uint8_t* a = pixels + (size_t(2 * y) * size_t(rowStride) + size_t(2 * x)) * 4;
            const uint8_t* b = a + 4;
            const uint8_t* c = a + size_t(rowStride) * 4;
            const uint8_t* d = c + 4;
            uint8_t* out = pixels + (size_t(y) * size_t(outStride) + size_t(x)) * 4;
            // A plain truncated mean, alpha included and not weighted by coverage: alphas 255,
            // 255, 0, 0 give 510 >> 2 = 127.
            for (int32_t k = 0; k < 4; ++k)
                out[k] = uint8_t((uint32_t(a[k]) + b[k] + c[k] + d[k]) >> 2);
        }
    }
}

void ConvertARGBToRGBA(const ImageView& image)
{
    RotateTexelBytes(image, true);
}

namespace
{
// A renderer's scale and offset in its system's dynamic light map, combined
// with its terrain chunk's when it has one.
Vector4f GetRendererDynamicLightmapST(const EnlightenSceneMapping& mapping, const EnlightenRendererInformation& record,
                                      const Hash128& inputHash)
{
    Vector4f st = record.dynamicLightmapSTInSystem;
    Vector4f chunk;
    // The chunk's transform applies first, then the system's. With a record of scale 0.5 and
    // offset 0.25 and a chunk of scale 0.5 and offset 0.5, the result has scale 0.25 and offset
    // 0.25 + 0.5 * 0.5 = 0.5. A renderer without a chunk keeps the record's own vector.
    if (mapping.GetTerrainChunkLightmapST(record.renderer, inputHash, chunk))
        st = Vector4f(st.x * chunk.x, st.y * chunk.y, st.z + st.x * chunk.z, st.w + st.y * chunk.w);
    return st;
}
} // namespace

// Renders the albedo or, with emission set, the real-time emission of all renderers of one system.
// The output receives width * height RGBA texels. False means no settings, an empty size, a system
// the mapping does not know or a failed render.
bool RenderGISystemAlbedo(const Enlighten::GeoGuid& systemGuid, bool emission, int32_t width, int32_t height,
                          uint8_t* output)
{
    LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr || width <= 0 || height <= 0)
        return false;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    Hash128 inputHash;
    // The GUID's bytes are the input hash under which the mapping knows the system.
    std::memcpy(&inputHash, systemGuid.bytes, sizeof(inputHash));
    const int32_t systemIndex = mapping.FindSystemIndex(inputHash);
    if (systemIndex < 0)
        return false;
    MetaPassRendererList renderers(kMemTempAlloc);
    const EnlightenRendererInformation* records = mapping.GetRenderersOfSystem(systemIndex);
    const int32_t count = mapping.GetRendererCountOfSystem(systemIndex);
    // A system without renderer records leaves the list empty; the render then still runs and
    // yields cleared texels.
    for (int32_t i = 0; records != nullptr && i < count; ++i)
    {
        MetaPassRenderer entry;
        entry.rendererInstanceID = records[i].renderer;
        entry.lightmapST = GetRendererDynamicLightmapST(mapping, records[i], inputHash);
        renderers.PushBack(entry);
    }
    // The chart image is optional: if any step of this lookup finds nothing, it stays null and the
    // dilation ignores chart borders.
    const ChartImage* chart = nullptr;
    if (EnlightenRuntimeManager* runtime = GetEnlightenRuntime())
        if (const EnlightenSystemInformation* system = mapping.FindSystem(inputHash))
            if (RadiosityData* data = runtime->GetDataStore().FindRadiosityData(system->radiositySystemHash))
                chart = data->chartImage;
    // Rendered at twice the size, dilated once within the charts, halved.
    return emission ? RenderGIEmission(width * 2, height * 2, renderers, output, 1, 1, kMetaPassRealtimeEmission, true,
                                       chart)
                    : RenderGIAlbedo(width * 2, height * 2, renderers, output, 1, 1, kMetaPassAlbedo, true, chart);
}

// Publishes this code's two entry points. The service slot is given the address of the static
// object above, and UninstallMetaPass must pass the same address to take it out.
void InstallMetaPass()
{
    SetGISystemAlbedoRenderer(&RenderGISystemAlbedo);
    MetaPassCaptureServiceSlot().Register(&s_CaptureService);
}

void UninstallMetaPass()
{
    SetGISystemAlbedoRenderer(nullptr);
    MetaPassCaptureServiceSlot().Unregister(&s_CaptureService);
}
