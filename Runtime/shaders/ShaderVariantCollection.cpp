#include "Runtime/shaders/ShaderVariantCollection.h"

#include <cstring>
#include <optional>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/RuntimeShader.h"
#include "Runtime/shaders/Shader.h"

// Made by code only: the class has no registered name and no stored form.
VELTO_IMPLEMENT_OBJECT_CLASS(ShaderVariantCollection, "[UNREGISTERED]", "", 1480428609, kClassFlagsNone)

namespace
{
// Position, normal, colour, two texture coordinates and tangent: 60 bytes.
constexpr uint32_t kWarmUpStride = 60;
constexpr uint32_t kWarmUpVertexCount = 3;

VertexChannelLayout WarmUpVertexLayout(uint32_t channels)
{
    VertexChannelLayout layout{};
    const auto floats = static_cast<uint8_t>(VertexFormat::kFloat);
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

void ShaderVariantCollection::WarmUp()
{
    // Set before any work: a collection is warmed at most once, whatever
    // happens below.
    if (m_WarmedUp)
        return;
    m_WarmedUp = true;
    if (m_Shaders.empty())
        return;
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
        device->BeginFrame();
    if (!device->IsValidState())
    {
        if (beganFrame)
            device->EndFrame();
        return;
    }
    DynamicVBOChunkHandle chunk;
    bool geometry = false;
    if (device->GetRenderer() != kGfxRendererNull)
    {
        DynamicVBO& vbo = GfxDevice::DynamicVBOInstance(*device);
        if (vbo.GetChunk(kWarmUpStride, kWarmUpVertexCount, 0, kPrimitiveTriangleStrip, chunk) &&
            chunk.vertexPointer != nullptr)
        {
            // Three vertices at the origin: a triangle that covers nothing.
            std::memset(chunk.vertexPointer, 0, kWarmUpStride * kWarmUpVertexCount);
            vbo.ReleaseChunk(chunk, kWarmUpVertexCount, 0);
            geometry = true;
        }
    }
    if (geometry)
    {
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
        std::optional<ShaderPropertySheet> sheet;
        const PassApplyContext* global = GetGlobalPassApplyContext();
        if (global != nullptr)
            context.CopyFrom(*global);
        if (global != nullptr && global->globalSheet != nullptr)
            sheet.emplace(*global->globalSheet);
        else
            sheet.emplace();
        context.globalSheet = &*sheet;
        DynamicVBO& vbo = GfxDevice::DynamicVBOInstance(*device);
        for (auto& [shaderID, variants] : m_Shaders)
        {
            Shader* shader = ObjectCast<Shader>(FindInstanceIDInMemory(shaderID));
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
                context.keywords = variant.keywords;
                const uint32_t channels = ShaderLab::RuntimePass::Apply(pass, 0, runtime.m_DefaultProperties, context,
                                                                        shader, nullptr, nullptr);
                if (channels == 0xFFFFFFFFu)
                    continue;
                const uint32_t drawn = channels & kWarmUpChannels;
                vbo.DrawChunk(chunk, drawn, kWarmUpChannels, device->GetVertexDeclaration(WarmUpVertexLayout(drawn)),
                              nullptr, 0);
            }
        }
        device->StoreProjection(projection);
        device->StoreViewTransform(view);
        device->StoreWorldTransform(world);
        device->UpdateViewProjectionMatrices();
    }
    if (beganFrame)
        device->EndFrame();
}
