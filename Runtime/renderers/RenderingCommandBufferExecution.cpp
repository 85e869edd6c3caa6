#include "Runtime/renderers/RenderingCommandBufferExecution.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/camera/RenderLoopLighting.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Utilities/LogOnce.h"
#include "Runtime/culling/CullingScene.h"
#include "Runtime/graphics/RenderTexture.h"
#include "Runtime/graphics/TempRenderTexturePool.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/renderers/Renderer.h"
#include "Runtime/renderers/RendererUpdateManager.h"
#include "Runtime/renderers/RenderingCommandBuffer.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/RuntimeShader.h"
#include "Runtime/shaders/Shader.h"

namespace
{
// The command id the first command is compared against: one past the last.
constexpr uint32_t kNoPreviousCommand = kRenderCommandKindCount;

template <typename T>
T Read(const std::vector<uint8_t>& stream, size_t at)
{
    T value;
    std::memcpy(&value, stream.data() + at, sizeof(T));
    return value;
}

void LogOnceFormatted(int32_t mode, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogOnceFormatted(int32_t mode, const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    LogUnlessRepeated(text, mode, 0);
}

struct SavedDeviceState
{
    Matrix4x4f world;
    Matrix4x4f view;
    Matrix4x4f projection;
    float depthBias = 0.0f;
    float slopeBias = 0.0f;
    RenderTextureID target = 0;
    GfxRect viewport;
};

class CommandReplay
{
public:
    CommandReplay(RenderingCommandBuffer& buffer, PassApplyContext& context, RenderNodeQueue* nodes, GfxDevice& device)
        : m_Buffer(buffer)
        , m_Stream(buffer.GetStream())
        , m_Context(context)
        , m_Nodes(nodes)
        , m_Device(device)
    {
    }

    // Runs one command; false ends the replay.
    void Run(uint32_t kind, size_t at);

    bool m_TargetsChanged = false;

private:
    bool ResolveTarget(const RenderTargetIdentifier& id, const char* label, RenderTextureID& out);
    void DrawRenderer(size_t at);

    RenderingCommandBuffer& m_Buffer;
    const std::vector<uint8_t>& m_Stream;
    PassApplyContext& m_Context;
    RenderNodeQueue* m_Nodes;
    GfxDevice& m_Device;
};

bool CommandReplay::ResolveTarget(const RenderTargetIdentifier& id, const char* label, RenderTextureID& out)
{
    if (id.builtinType == 1)
    {
        out = GetActiveRenderTextureID();
        return true;
    }
    if (id.builtinType >= 2 && id.builtinType < RenderingCommandBuffer::kBuiltinTextureSlots)
    {
        // The camera being rendered and its stack's built-in textures; the
        // camera target may be the back buffer (0), a built-in texture the
        // loops have not made is missing.
        const CameraRegistry* registry = GetCameraRegistry();
        out = GetBuiltinRenderTarget(registry != nullptr ? registry->GetCurrentCamera() : nullptr, id.builtinType);
        if (out != 0 || id.builtinType == 2)
            return true;
        LogOnceFormatted(kLogModeWarning,
                         "CommandBuffer: built-in render texture type %i not found while executing %s (%s)",
                         id.builtinType, m_Buffer.GetName().c_str(), label);
        return false;
    }
    if (id.nameID == -1)
    {
        out = id.textureID;
        return true;
    }
    RenderTexture* texture = m_Buffer.FindTempRT(id.nameID);
    if (texture == nullptr)
    {
        LogOnceFormatted(
            kLogModeWarning, "CommandBuffer: temporary render texture %s not found while executing %s (%s)",
            FastPropertyName::GetName(FastPropertyName::FromIndex(id.nameID)), m_Buffer.GetName().c_str(), label);
        return false;
    }
    out = texture->GetInstanceID();
    return true;
}

void CommandReplay::DrawRenderer(size_t at)
{
    const int32_t rendererID = Read<int32_t>(m_Stream, at);
    const int32_t materialID = Read<int32_t>(m_Stream, at + 4);
    const uint32_t packed = Read<uint32_t>(m_Stream, at + 8);
    const int32_t subMesh = static_cast<int16_t>(packed & 0xFFFFu);
    const int32_t passIndex = static_cast<int16_t>(packed >> 16);
    auto* renderer = dynamic_cast<Renderer*>(FindInstanceIDInMemory(rendererID));
    auto* material = dynamic_cast<Material*>(FindInstanceIDInMemory(materialID));
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    if (renderer == nullptr || shader == nullptr || shader->GetRuntime() == nullptr || m_Nodes == nullptr)
        return;
    SharedMaterialData* shared = material->AcquireSharedData();
    m_Buffer.AcquireMaterial(shared);
    if (shared != nullptr)
        shared->UnrefAndDelete();
    GetRendererUpdateManager().UpdateRendererNow(*renderer, GetCullingScene());

    RenderNodeFillItem fill;
    fill.renderer = renderer;
    fill.buffer = &m_Nodes->MainThreadBuffer();
    fill.nodeIndex = m_Nodes->AddNode();
    fill.defaultMaterial = Material::GetDefaultMaterial();
    m_Nodes->GetNode(fill.nodeIndex) = RenderNode();
    if (renderer->FillRenderNode(*m_Nodes, fill) < 0)
    {
        m_Nodes->GetNode(fill.nodeIndex) = RenderNode();
        return;
    }
    const RenderNode& node = m_Nodes->GetNode(fill.nodeIndex);
    SetWorldMatrixAndWinding(m_Device, node.worldMatrix, node.transformType);
    const uint32_t geometry =
        CommandBufferDrawSubMesh(node.settings.staticBatchFirstSubMesh, node.settings.staticBatchSubMeshCount, subMesh);

    ShaderLab::RuntimeShader& runtime = *shader->GetRuntime();
    const int32_t active = runtime.GetActiveSubShaderIndex();
    if (active < 0 || static_cast<size_t>(active) >= runtime.m_SubShaders.size())
        return;
    std::vector<ShaderLab::RuntimePass*>& passes = runtime.m_SubShaders[static_cast<size_t>(active)]->m_Passes;
    const int32_t passCount = static_cast<int32_t>(passes.size());
    if (passIndex != -1 && (passIndex < 0 || passIndex >= passCount))
    {
        LogOnceFormatted(kLogModeError, "RenderingCommandBuffer: invalid pass index %i in DrawRenderer", passIndex);
        return;
    }
    const KeywordBitSet keywords = m_Context.keywords;
    if (shared != nullptr)
        m_Context.keywords |= shared->keywords;
    const int32_t first = passIndex == -1 ? 0 : passIndex;
    const int32_t end = passIndex == -1 ? passCount : passIndex + 1;
    for (int32_t p = first; p < end; ++p)
    {
        const uint32_t channels = ShaderLab::RuntimePass::Apply(
            passes[static_cast<size_t>(p)], shared != nullptr ? shared->stateKey : 0,
            shared != nullptr ? shared->properties : nullptr, m_Context, shader, nullptr, nullptr);
        if (channels == 0xFFFFFFFFu)
            continue;
        RenderNodeCallback draw = node.customRender != nullptr ? node.customRender : node.drawCallbacks[0];
        if (draw != nullptr)
            draw(*m_Nodes, fill.nodeIndex, channels, geometry);
    }
    m_Context.keywords = keywords;
}

void CommandReplay::Run(uint32_t kind, size_t at)
{
    ShaderPropertySheet* globals = m_Context.globalSheet;
    switch (kind)
    {
    case kDrawRenderer:
        DrawRenderer(at);
        break;
    case kSetRenderTarget:
    {
        RenderTargetIdentifier id;
        id.textureID = Read<int32_t>(m_Stream, at);
        id.builtinType = Read<int32_t>(m_Stream, at + 4);
        id.nameID = Read<int32_t>(m_Stream, at + 8);
        RenderTextureID target = 0;
        if (!ResolveTarget(id, "SetRenderTarget", target))
            break;
        SetActiveRenderTextureID(target);
        m_TargetsChanged = true;
        break;
    }
    case kSetViewportRect:
    {
        GfxRect rect;
        rect.x = Read<int32_t>(m_Stream, at);
        rect.y = Read<int32_t>(m_Stream, at + 4);
        rect.width = Read<int32_t>(m_Stream, at + 8);
        rect.height = Read<int32_t>(m_Stream, at + 12);
        m_Device.SetViewport(rect);
        break;
    }
    case kClearRenderTarget:
    {
        ColorRGBAf colour(Read<float>(m_Stream, at), Read<float>(m_Stream, at + 4), Read<float>(m_Stream, at + 8),
                          Read<float>(m_Stream, at + 12));
        m_Device.Clear(static_cast<uint32_t>(Read<int32_t>(m_Stream, at + 16)), colour, Read<float>(m_Stream, at + 20),
                       static_cast<uint32_t>(Read<int32_t>(m_Stream, at + 24)));
        break;
    }
    case kAllocateTemporaryTarget:
    {
        TempRenderTexturePool* pool = GetTempRenderTexturePool();
        if (pool == nullptr)
            break;
        const int32_t nameID = Read<int32_t>(m_Stream, at);
        RenderTextureSpec spec;
        spec.width = Read<int32_t>(m_Stream, at + 4);
        spec.height = Read<int32_t>(m_Stream, at + 8);
        spec.depthFormat = Read<int32_t>(m_Stream, at + 12);
        spec.colorFormat = Read<int32_t>(m_Stream, at + 16);
        spec.antiAliasing = std::max(1, Read<int32_t>(m_Stream, at + 24));
        if (RenderTexture* texture = pool->GetTemporary(spec))
        {
            m_Buffer.AddOwnTemporary(nameID, texture);
            if (globals != nullptr)
                globals->SetTexture(FastPropertyName::FromIndex(nameID), texture);
        }
        break;
    }
    case kSetGlobalFloat:
        if (globals != nullptr)
            globals->SetFloat(FastPropertyName::FromIndex(Read<int32_t>(m_Stream, at)), 0,
                              Read<float>(m_Stream, at + 4));
        break;
    case kSetGlobalVector:
    {
        float value[4];
        std::memcpy(value, m_Stream.data() + at + 4, 16);
        if (globals != nullptr)
            globals->SetVector(FastPropertyName::FromIndex(Read<int32_t>(m_Stream, at)), value, 0);
        break;
    }
    case kSetGlobalMatrix:
    {
        Matrix4x4f value;
        std::memcpy(value.m_Data, m_Stream.data() + at + 4, 64);
        if (globals != nullptr)
            globals->SetMatrix(FastPropertyName::FromIndex(Read<int32_t>(m_Stream, at)), value, 0);
        break;
    }
    case kSetDepthBias:
        m_Device.SetUserDepthBias(Read<float>(m_Stream, at), Read<float>(m_Stream, at + 4));
        break;
    case kSetKeyword:
    {
        const int32_t index = Read<int32_t>(m_Stream, at);
        if (index >= 0 && index < 256)
        {
            if (m_Stream[at + 4] != 0)
                m_Context.keywords.Set(index);
            else
                m_Context.keywords.Reset(index);
        }
        break;
    }
    case kMarkerBegin:
    case kMarkerEnd:
        break;
    default:
        LogOnceFormatted(kLogModeWarning, "RenderingCommandBuffer: command %u is not supported by this player (in %s)",
                         kind, m_Buffer.GetName().c_str());
        break;
    }
}

void ExecuteWithRestore(RenderingCommandBuffer& buffer, void* passContext, void* nodes)
{
    PassApplyContext* context =
        passContext != nullptr ? static_cast<PassApplyContext*>(passContext) : GetGlobalPassApplyContext();
    if (context != nullptr)
        ExecuteCommandBuffer(buffer, *context, static_cast<RenderNodeQueue*>(nodes), 0);
}
} // namespace

uint32_t CommandBufferDrawSubMesh(int32_t firstSubMesh, int32_t subMeshCount, int32_t subMesh)
{
    int32_t drawn = subMesh < 0 ? 0 : subMesh;
    if (subMeshCount != 0 && drawn >= subMeshCount)
        drawn = subMeshCount - 1;
    return static_cast<uint32_t>(firstSubMesh + drawn);
}

void ExecuteCommandBuffer(RenderingCommandBuffer& buffer, PassApplyContext& context, RenderNodeQueue* nodes,
                          uint32_t flags)
{
    const std::vector<uint8_t>& stream = buffer.GetStream();
    GfxDevice* device = CurrentGfxDevice();
    if (stream.empty() || device == nullptr)
        return;
    buffer.SetUpForExecution();

    SavedDeviceState saved;
    saved.world = device->GetWorldMatrix();
    saved.view = device->GetViewMatrix();
    saved.projection = device->GetProjectionMatrix();
    device->GetUserDepthBias(saved.depthBias, saved.slopeBias);
    saved.target = GetActiveRenderTextureID();

    CommandReplay replay(buffer, context, nodes, *device);
    uint32_t previous = kNoPreviousCommand;
    size_t offset = 0;
    while ((offset + 3) / 4 * 4 + 4 <= stream.size())
    {
        offset = (offset + 3) / 4 * 4;
        const uint32_t kind = Read<uint32_t>(stream, offset);
        if (kind >= kRenderCommandKindCount)
        {
            LogOnceFormatted(kLogModeError, "Unknown RenderingCommandBuffer command: %d (previous command: %d) in %s",
                             static_cast<int32_t>(kind), static_cast<int32_t>(previous), buffer.GetName().c_str());
            break;
        }
        // Buffers come from scripts: a command runs only when the stream
        // still holds its whole payload.
        const size_t size = buffer.GetCommandSize(offset);
        if (size == 0)
        {
            LogOnceFormatted(kLogModeError,
                             "RenderingCommandBuffer command %d (previous command: %d) in %s is cut short",
                             static_cast<int32_t>(kind), static_cast<int32_t>(previous), buffer.GetName().c_str());
            break;
        }
        replay.Run(kind, offset + 4);
        previous = kind;
        offset += size;
    }

    if ((flags & kCommandBufferKeepState) != 0)
        return;
    if (replay.m_TargetsChanged)
        SetActiveRenderTextureID(saved.target);
    device->SetUserDepthBias(saved.depthBias, saved.slopeBias);
    device->StoreProjection(saved.projection);
    device->StoreViewTransform(saved.view);
    device->StoreWorldTransform(saved.world);
    device->UpdateViewProjectionMatrices();
}

void RegisterCommandBufferExecution()
{
    SetCommandBufferExecutor(&ExecuteWithRestore);
}
