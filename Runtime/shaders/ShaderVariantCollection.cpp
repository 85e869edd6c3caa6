/*
 * Turns the map of variants per shader into a flat list for storage and back, and draws each
 * usable variant once on request. Both directions of a transfer go through one temporary list: it
 * is filled from the map, transferred, and for reading transfers parsed back into the map. Warm-up
 * walks the same map, looks up the pass for each variant's pass type in the shader's runtime form,
 * applies it with the variant's keywords and draws one shared three-vertex chunk. The device's
 * matrices and an outer frame, if there is one, are left as they were found.
 */
#include "Runtime/shaders/ShaderVariantCollection.h"

#include <cstring>
#include <optional>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/serialize/ArrayTransfers.h"
#include "Runtime/serialize/BasicValueTransfers.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/RuntimeShader.h"
#include "Runtime/shaders/Shader.h"

namespace
{
// The stored form of one variant and of one shader's list.
struct ShaderVariantStored
{
    core::string keywords;
    int32_t passType = 0;
};
struct ShaderVariantListStored
{
    std::vector<ShaderVariantStored> variants;
};
// Held in a vector and not in a map, so that two stored entries naming the same shader both
// survive reading and can be joined afterwards.
struct ShaderVariantEntryStored
{
    PPtr<Shader> first;
    ShaderVariantListStored second;
};
} // namespace

VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(ShaderVariantStored, "ShaderVariant", 8)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(ShaderVariantListStored, "ShaderVariantList", 4)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(ShaderVariantEntryStored, "pair", 16)

template <typename TTransfer>
void TransferValue(TTransfer& transfer, ShaderVariantStored& variant)
{
    TransferField(transfer, "keywords", variant.keywords);
    // The keyword text can have any length, so the stream is aligned before the integer. Readers
    // and writers both run this line and so agree on where passType begins.
    TransferAlign(transfer);
    TransferField(transfer, "passType", variant.passType);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, ShaderVariantListStored& list)
{
    TransferField(transfer, "variants", list.variants);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, ShaderVariantEntryStored& entry)
{
    TransferField(transfer, "first", entry.first);
    TransferField(transfer, "second", entry.second);
}

VELTO_IMPLEMENT_OBJECT_CLASS(ShaderVariantCollection, "ShaderVariantCollection", "", ShaderVariantCollection::kClassID,
                             kClassFlagsNone)

namespace
{
// Position, normal, colour, two texture coordinates and tangent: 60 bytes.
constexpr uint32_t kWarmUpStride = 60;
// With a triangle strip, three vertices are exactly one triangle.
constexpr uint32_t kWarmUpVertexCount = 3;

// Every channel keeps its offset in the full 60-byte vertex, and channels not asked for stay
// zeroed. A pass using position and the first texture coordinates (mask 1 + 8 = 9) gets offsets 0
// and 28, so one vertex chunk serves every combination.
VertexChannelLayout WarmUpVertexLayout(uint32_t channels)
{
    VertexChannelLayout layout{};
    const auto floats = static_cast<uint8_t>(VertexFormat::kFloat);
    // Indexed by channel number, so the order of the rows matters. The two empty rows are channels
    // 5 and 6, for which the warm-up vertex holds no data.
    const ChannelInfo all[kChannelCount] = {
        {0, 0, floats, 3},                                       // position
        {0, 12, floats, 3},                                      // normal
        {0, 24, static_cast<uint8_t>(VertexFormat::kUNorm8), 4}, // colour
        {0, 28, floats, 2},                                      // first texture coordinates
        {0, 36, floats, 2},                                      // second texture coordinates
        {},
        {},
        {0, 44, floats, 4}, // tangent
    };
    for (int32_t i = 0; i < kChannelCount; ++i)
    {
        if ((channels & (1u << i)) != 0)
            layout.channels[i] = all[i];
    }
    return layout;
}

constexpr uint32_t kWarmUpChannels = (1u << kChannelPosition) | (1u << kChannelNormal) | (1u << kChannelColor) |
                                     (1u << kChannelTexCoord0) | (1u << kChannelTexCoord1) | (1u << kChannelTangent);
// 159 is 1 + 2 + 4 + 8 + 16 + 128, that is bits 0 to 4 and 7. The check stops the build if the
// channel numbers move away from the rows of the table above.
static_assert(kWarmUpChannels == 159);

// The first normal pass of the light mode in the first subshader (within the
// LOD, with passes) that has a pass of it; null when that pass is a grab or
// use pass, or no subshader has one.
ShaderLab::RuntimePass* WarmUpFindPass(ShaderLab::RuntimeShader& runtime, int32_t passType)
{
    const int32_t maximumLOD = ShaderLab::GetGlobalMaximumLOD();
    for (ShaderLab::RuntimeSubShader* subShader : runtime.m_SubShaders)
    {
        if (subShader == nullptr || subShader->m_LOD > maximumLOD || subShader->m_Passes.empty())
            continue;
        for (ShaderLab::RuntimePass* pass : subShader->m_Passes)
        {
            if (pass != nullptr && pass->m_LightMode == passType)
                return pass->m_Kind == ShaderLab::kPassNormal ? pass : nullptr;
        }
    }
    return nullptr;
}
} // namespace

ShaderVariantCollection::ShaderVariantCollection(MemoryLabel label, ObjectCreationMode)
    : NamedObject(label)
{
}

ShaderVariantCollection::~ShaderVariantCollection() = default;

// The list is built from the map for every kind of transfer, not only for writing. An ID remap
// needs the present shader references in it to change them, and if a read leaves the list alone,
// the map is rebuilt from the entries it already had.
template <typename TransferFunction>
void ShaderVariantCollection::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    std::vector<ShaderVariantEntryStored> stored;
    for (const auto& [id, variants] : m_Shaders)
    {
        ShaderVariantEntryStored& entry = stored.emplace_back();
        entry.first = PPtr<Shader>(id);
        for (const Variant& variant : variants)
        {
            ShaderVariantStored& out = entry.second.variants.emplace_back();
            // Keyword sets travel as names joined into one text; ParseKeywordString below turns
            // that text back into a set.
            std::vector<core::string> names;
            KeywordBitSetToNames(variant.keywords, names);
            JoinKeywordNames(names, out.keywords);
            out.passType = variant.passType;
        }
    }
    TransferField(transfer, "m_Shaders", stored);
    // Only transfers that can change the list rebuild the map; writers and the type tree builder
    // leave it as it is.
    if constexpr (std::is_same_v<TransferFunction, DirectBinaryRead> ||
                  std::is_same_v<TransferFunction, SwappedBinaryRead> ||
                  std::is_same_v<TransferFunction, TolerantBinaryRead> ||
                  std::is_same_v<TransferFunction, IDRemapTransfer>)
    {
        // Entries naming one shader twice join its lists, in stored order.
        m_Shaders.clear();
        for (const ShaderVariantEntryStored& entry : stored)
        {
            // The lookup creates the key even when the entry lists no variants, so such a shader
            // still counts in GetShaderCount. Two entries for one shader with 2 and 1 variants
            // give one key with 3, and keys made equal by a remap join in the same way.
            std::vector<Variant>& variants = m_Shaders[entry.first.GetInstanceID()];
            for (const ShaderVariantStored& in : entry.second.variants)
            {
                Variant& variant = variants.emplace_back();
                ParseKeywordString(in.keywords.c_str(), variant.keywords);
                // Taken over without a range check; WarmUp skips the values it cannot use.
                variant.passType = in.passType;
            }
        }
    }
}

VELTO_IMPLEMENT_TRANSFERS(ShaderVariantCollection)

int32_t ShaderVariantCollection::WarmUp()
{
    // Set before any work: a collection is warmed at most once, whatever
    // happens below.
    if (m_WarmedUp)
        return 0;
    m_WarmedUp = true;
    if (m_Shaders.empty())
        return 0;
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return 0;
    // Remembers whether the frame was begun here. Every way out below this point must end the
    // frame in that case, and must leave a frame opened by the caller running.
    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
        device->BeginFrame();
    if (!device->IsValidState())
    {
        if (beganFrame)
            device->EndFrame();
        return 0;
    }
    int32_t drawnPasses = 0;
    DynamicVBOChunkHandle chunk;
    bool geometry = false;
    // The null renderer gets no geometry, so no pass is applied and the result is 0.
    if (device->GetRenderer() != kGfxRendererNull)
    {
        DynamicVBO& vbo = GfxDevice::DynamicVBOInstance(*device);
        if (vbo.GetChunk(kWarmUpStride, kWarmUpVertexCount, 0, kPrimitiveTriangleStrip, chunk) &&
            chunk.vertexPointer != nullptr)
        {
            // Three vertices at the origin: a triangle that covers nothing.
            std::memset(chunk.vertexPointer, 0, kWarmUpStride * kWarmUpVertexCount);
            // Reports three vertices and no indices as written. The chunk is filled once,
            // released, and then reused by every draw below, which is why its handle is declared
            // outside this block.
            vbo.ReleaseChunk(chunk, kWarmUpVertexCount, 0);
            geometry = true;
        }
    }
    if (geometry)
    {
        // Saved before the warm-up transforms replace them, and put back after the loops. The
        // loops skip unusable entries with continue and do not return, so the restoring lines are
        // reached.
        const Matrix4x4f world = device->GetWorldMatrix();
        const Matrix4x4f view = device->GetViewMatrix();
        const Matrix4x4f projection = device->GetProjectionMatrix();
        Matrix4x4f ortho;
        ortho.MakeOrthographic(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
        Matrix4x4f identity;
        identity.MakeIdentity();
        device->StoreProjection(ortho);
        device->StoreViewTransform(identity);
        device->UpdateViewProjectionMatrices();

        // A context of its own: the variants' keywords replace its set, and
        // the global one stays as it was.
        PassApplyContext context;
        // The context holds a plain pointer to this sheet, so the sheet must live until the last
        // pass has been applied. It is a copy of the global sheet, or an empty one, so what a pass
        // writes through the context's pointer does not land in the global sheet.
        std::optional<ShaderPropertySheet> sheet;
        const PassApplyContext* global = GetGlobalPassApplyContext();
        if (global != nullptr)
            context.CopyFrom(*global);
        if (global != nullptr && global->globalSheet != nullptr)
            sheet.emplace(*global->globalSheet);
        else
            sheet.emplace();
        // Must follow CopyFrom, so that the context points at the local sheet whatever pointer the
        // copy brought along.
        context.globalSheet = &*sheet;
        DynamicVBO& vbo = GfxDevice::DynamicVBOInstance(*device);
        for (auto& [shaderID, variants] : m_Shaders)
        {
            // Resolved as a reference is: a shader not loaded yet is loaded.
            Shader* shader = ObjectCast<Shader>(ResolveInstanceID(shaderID));
            // An ID that resolves to nothing or to another class, or a shader without a runtime
            // form, drops all its variants; the next shader is still handled.
            if (shader == nullptr || shader->GetRuntime() == nullptr)
                continue;
            ShaderLab::RuntimeShader& runtime = *shader->GetRuntime();
            for (const Variant& variant : variants)
            {
                if (variant.passType < 0 || variant.passType >= ShaderLab::kLightModeCount)
                    continue;
                ShaderLab::RuntimePass* pass = WarmUpFindPass(runtime, variant.passType);
                if (pass == nullptr)
                    continue;
                // The whole set is replaced for each variant, so no keyword of the previous
                // variant carries over.
                context.keywords = variant.keywords;
                const uint32_t channels = ShaderLab::RuntimePass::Apply(pass, 0, runtime.m_DefaultProperties, context,
                                                                        shader, nullptr, nullptr);
                // All bits set is the result for which nothing is drawn; such a variant is not
                // counted either.
                if (channels == 0xFFFFFFFFu)
                    continue;
                // Limits the pass's channels to those the vertex holds: a mask of 33 (channels 0
                // and 5) becomes 33 & 159 = 1, position alone.
                const uint32_t drawn = channels & kWarmUpChannels;
                vbo.DrawChunk(chunk, drawn, kWarmUpChannels, device->GetVertexDeclaration(WarmUpVertexLayout(drawn)),
                              nullptr, 0);
                ++drawnPasses;
            }
        }
        // The three matrices go back first and the combined ones are updated last, so that those
        // follow from the restored values.
        device->StoreProjection(projection);
        device->StoreViewTransform(view);
        device->StoreWorldTransform(world);
        device->UpdateViewProjectionMatrices();
    }
    if (beganFrame)
        device->EndFrame();
    return drawnPasses;
}
