/*
 * Replays a buffer's recorded command stream on the graphics device, then puts back the device
 * state it disturbed. The installed executor, ExecuteWithRestore, leads to ExecuteCommandBuffer,
 * which saves state, reserves render nodes and walks the stream, handing each command id and
 * payload offset to CommandReplay::Run. Run reads the payload at fixed offsets and looks objects
 * up by instance ID at that moment, so a draw whose mesh, renderer or material is gone is skipped.
 * Payload bounds are checked once, before Run. Shader globals and keywords set by commands outlast
 * the replay; matrices, depth bias, targets and shadow map sampling do not, unless the caller asks
 * to keep them.
 */
#include "Runtime/renderers/RenderingCommandBufferExecution.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraCulling.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/camera/ImageEffects.h"
#include "Runtime/camera/RenderLoopLighting.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/camera/RenderTargetUtilities.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Utilities/LogOnce.h"
#include "Runtime/culling/CullingScene.h"
#include "Runtime/graphics/RenderTexture.h"
#include "Runtime/graphics/TempRenderTexturePool.h"
#include "Runtime/graphics/TextureCopy.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/renderers/DrawRoutines.h"
#include "Runtime/renderers/Renderer.h"
#include "Runtime/renderers/RendererUpdateManager.h"
#include "Runtime/renderers/RenderingCommandBuffer.h"
#include "Runtime/shaders/ComputeShader.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/RuntimeShader.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/shaders/ShaderProgram.h"

namespace
{
// The command id the first command is compared against: one past the last.
constexpr uint32_t kNoPreviousCommand = kRenderCommandKindCount;
// Keyword bits a draw of instanced meshes turns on for its passes.
constexpr int32_t kInstancingKeyword = 25;
// DrawMeshInstancedIndirect turns this one on; DrawMeshInstanced uses the keyword above.
constexpr int32_t kProceduralInstancingKeyword = 26;

// Copies the bytes instead of casting the pointer, because a field may lie at an address that does
// not suit T, and T must therefore be trivially copyable. There is no bounds check here:
// ExecuteCommandBuffer has asked GetCommandSize for the whole command before a handler reads from
// it.
template <typename T>
T Read(const std::vector<uint8_t>& stream, size_t at)
{
    T value;
    std::memcpy(&value, stream.data() + at, sizeof(T));
    return value;
}

// The attribute lets the compiler check the arguments from the third on against the format string
// in the second.
void LogOnceFormatted(int32_t mode, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogOnceFormatted(int32_t mode, const char* format, ...)
{
    // A message longer than 511 characters is cut; vsnprintf still ends it with a null character.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    LogUnlessRepeated(text, mode, 0);
}

// ID 0 stands for no object and skips the lookup. The dynamic_cast makes an ID that now names an
// object of another type give null as well, so a caller handles missing and wrongly typed objects
// in one test.
template <typename T>
T* FindObject(int32_t instanceID)
{
    return instanceID != 0 ? dynamic_cast<T*>(FindInstanceIDInMemory(instanceID)) : nullptr;
}

// An identifier takes 12 bytes: texture ID at 0, built-in type at 4, name ID at 8. Fields that
// follow one in a payload therefore start 12 bytes after it.
RenderTargetIdentifier ReadIdentifier(const std::vector<uint8_t>& stream, size_t at)
{
    RenderTargetIdentifier id;
    id.textureID = Read<int32_t>(stream, at);
    id.builtinType = Read<int32_t>(stream, at + 4);
    id.nameID = Read<int32_t>(stream, at + 8);
    return id;
}

// The transform type of a draw's matrix: 0 when the three axes keep unit
// length, 1 when they are scaled alike, 2 otherwise.
int32_t ComputeTransformType(const Matrix4x4f& matrix)
{
    // The tolerance first bounds the squared lengths around 1, then serves as a relative bound
    // between the longest and shortest axis.
    constexpr float kTolerance = 1e-5f;
    float lengths[3];
    for (int32_t axis = 0; axis < 3; ++axis)
    {
        const float x = matrix.Get(0, axis);
        const float y = matrix.Get(1, axis);
        const float z = matrix.Get(2, axis);
        // Squared lengths are enough for the unit test, so the square roots are left to the scaled
        // case. A scale of 2 on the three axes gives 4, 4, 4, hence 2 and 2 below and type 1;
        // scales 1, 2, 1 give a shortest of 1 and a longest of 2, hence type 2.
        lengths[axis] = x * x + y * y + z * z;
    }
    if (std::all_of(lengths, lengths + 3, [](float l) { return std::fabs(l - 1.0f) <= kTolerance; }))
        return 0;
    const float shortest = std::sqrt(*std::min_element(lengths, lengths + 3));
    const float longest = std::sqrt(*std::max_element(lengths, lengths + 3));
    // A matrix with an axis collapsed to zero length counts as type 2, even when all three are
    // zero.
    return shortest != 0.0f && longest < (1.0f + kTolerance) * shortest ? 1 : 2;
}

// The passes of the shader's active sub-shader; null without any.
std::vector<ShaderLab::RuntimePass*>* ActivePasses(Shader* shader)
{
    ShaderLab::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntime() : nullptr;
    if (runtime == nullptr)
        return nullptr;
    // The index is checked against the sub-shader list because a shader may have no active
    // sub-shader, in which case the answer is null. The vector returned belongs to the shader's
    // runtime and is not a copy.
    const int32_t active = runtime->GetActiveSubShaderIndex();
    if (active < 0 || static_cast<size_t>(active) >= runtime->m_SubShaders.size())
        return nullptr;
    return &runtime->m_SubShaders[static_cast<size_t>(active)]->m_Passes;
}

// A native callback as the device carries it to its thread: the function and
// its event id, freed by the call itself.
struct DeviceCallbackRecord
{
    void (*function)(int32_t);
    int32_t eventID;
};

// Owns the record it is handed: the record is deleted after the function returns, so it must be
// issued once per allocation. The matching new is in the device callback case of
// CommandReplay::Run.
void RunDeviceCallback(void* data)
{
    auto* record = static_cast<DeviceCallbackRecord*>(data);
    record->function(record->eventID);
    delete record;
}

// What ExecuteCommandBuffer reads from the device and the pass context before the first command,
// and writes back after the last one. The surface and texture pointers are borrowed; only the
// first colorCount entries of the two arrays are filled. A command that changes further device
// state needs a field here if that change must not outlast the buffer.
struct SavedDeviceState
{
    Matrix4x4f world;
    Matrix4x4f view;
    Matrix4x4f projection;
    float depthBias = 0.0f;
    float slopeBias = 0.0f;
    int32_t colorCount = 0;
    RenderSurfaceBase* colors[kMaxColorRenderTargets] = {};
    RenderTexture* textures[kMaxColorRenderTargets] = {};
    RenderSurfaceBase* depth = nullptr;
    int32_t cubeFace = -1;
    // The camera service's view of the target (its own stand-ins included).
    RenderTextureID target = 0;
    // The context's stencilFlag as the caller had it; the replay runs with 1.
    uint8_t contextFlag = 1;
};

// A shadow map whose sampling a command changed: looked up by ID again at
// the end, since the commands may have destroyed it.
struct ChangedShadowMap
{
    int32_t instanceID = 0;
    int32_t samplingMode = 0;
    int32_t filterMode = 0;
};

// One replay of one buffer. ReserveNodes must come before the first Run, since draws of renderers
// need a reserved node, and RestoreShadowMaps comes after the last Run when state is to be put
// back. The object holds references to the buffer, context and device, so it must not outlive the
// call that made it.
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

    void ReserveNodes();
    // Carries out one command; at is the offset of the first byte after the command id, which for
    // commands with pointers may still be padding.
    void Run(uint32_t kind, size_t at);
    void RestoreShadowMaps();

    // Set by commands that bind or may bind another target (SetRenderTarget, SetRenderTargets,
    // Blit). ExecuteCommandBuffer reads it to decide whether the saved targets need binding again.
    bool m_TargetsChanged = false;

private:
    // Turns an identifier into a render texture ID, where 0 means the back buffer. False means
    // that a built-in texture or a named temporary was not found, which has been logged with the
    // label; out should not be used then.
    bool ResolveTarget(const RenderTargetIdentifier& id, const char* label, RenderTextureID& out);
    // A texture by the identifier's instance ID, else through ResolveTarget;
    // false when it does not resolve (found may still be null: the back buffer).
    bool ResolveTexture(const RenderTargetIdentifier& id, const char* label, Texture*& found);
    // Like ResolveTarget, but a texture ID that names a live render texture wins over the built-in
    // type and the name.
    bool ResolveRenderTexture(const RenderTargetIdentifier& id, const char* label, RenderTextureID& out);
    // The next reserved node, cleared; -1 once the reserved nodes are used up.
    int32_t TakeNode();
    // Passes to draw: all (-1) or the one given; false (logged) for a bad one.
    bool PassRange(Shader* shader, int32_t pass, const char* command, int32_t& first, int32_t& end);
    // Makes the buffer hold the material's shared data until its clean-up. The pointer returned is
    // borrowed from that reference, so callers do not release it; it can be null and is tested
    // before use.
    SharedMaterialData* Acquire(Material& material);
    ShaderPropertySheet* PropertyBlock(int32_t index) const;

    void DrawRenderer(size_t at);
    void DrawMesh(size_t at);
    void DrawProcedural(size_t at, bool indirect);
    void DrawMeshInstanced(size_t at);
    void DrawMeshInstancedIndirect(size_t at);
    void SetRenderTarget(size_t at);
    void SetRenderTargets(size_t at);
    void CopyTexture(size_t at);
    void Blit(size_t at);
    void AllocateTemporary(size_t at);
    void SetGlobalArray(uint32_t kind, size_t at);
    void SetCameraMatrices(size_t at);
    void SetShadowmapSampling(size_t at);
    void ComputeCommand(uint32_t kind, size_t at);

    RenderingCommandBuffer& m_Buffer;
    // Refers to the buffer's own bytes, and some handlers pass pointers into them to other calls.
    // Nothing may append to or clear the buffer while it is being replayed, since the vector could
    // then move or drop its storage.
    const std::vector<uint8_t>& m_Stream;
    PassApplyContext& m_Context;
    RenderNodeQueue* m_Nodes;
    GfxDevice& m_Device;
    // The reserved nodes not yet taken are those from m_NextNode up to, but not including,
    // m_EndNode. Both stay 0 without a queue.
    uint32_t m_NextNode = 0;
    uint32_t m_EndNode = 0;
    // Holds one entry per shadow map, with the settings it had before the first command that
    // changed it.
    std::vector<ChangedShadowMap> m_ShadowMaps;
};

// Adds one node for each draw the buffer counted, before any command runs. With 40 nodes in the
// queue and a count of 3, the draws get nodes 40, 41 and 42, and m_EndNode is 43. Without a queue
// no node can be taken, so DrawRenderer draws nothing while the mesh draws still work.
void CommandReplay::ReserveNodes()
{
    if (m_Nodes == nullptr)
        return;
    const int32_t count = m_Buffer.GetNodeCount();
    m_NextNode = m_Nodes->GetNodeCount();
    for (int32_t i = 0; i < count; ++i)
        m_Nodes->AddNode();
    m_EndNode = m_Nodes->GetNodeCount();
}

int32_t CommandReplay::TakeNode()
{
    // A stream appended as bytes may hold more draws than the buffer counted.
    if (m_Nodes == nullptr || m_NextNode >= m_EndNode)
        return -1;
    const uint32_t index = m_NextNode++;
    m_Nodes->GetNode(index) = RenderNode();
    return static_cast<int32_t>(index);
}

// The order of the tests decides which field counts. Built-in type 1 is the currently active
// target and types 2 to 19 are looked up for the current camera. For other types, a name ID of -1
// means the texture ID is taken as it stands, without checking that it exists, and another name ID
// is searched among the buffer's own temporaries. So a name set next to a built-in type of 5 is
// ignored.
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
    // A temporary is found only after the command that allocates it has run in this buffer, and
    // only because SetUpForExecution made the list active.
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

// The texture ID is tried first and may name a texture of a kind that is no render target. Callers
// that need an actual texture must test found as well as the result, because a target ID of 0, or
// one that names no loaded texture, still answers true with null.
bool CommandReplay::ResolveTexture(const RenderTargetIdentifier& id, const char* label, Texture*& found)
{
    found = FindObject<Texture>(id.textureID);
    if (found != nullptr)
        return true;
    RenderTextureID target = 0;
    if (!ResolveTarget(id, label, target))
        return false;
    found = FindObject<Texture>(target);
    return true;
}

bool CommandReplay::ResolveRenderTexture(const RenderTargetIdentifier& id, const char* label, RenderTextureID& out)
{
    // The test is for a render texture, not for a texture in general. An ID naming another kind of
    // texture goes on to ResolveTarget, so a built-in type or a name in the same identifier can
    // still apply.
    if (FindObject<RenderTexture>(id.textureID) != nullptr)
    {
        out = id.textureID;
        return true;
    }
    return ResolveTarget(id, label, out);
}

// Gives a half-open range. For a shader with three passes, -1 gives 0 to 3, pass 1 gives 1 to 2,
// and pass 3 or -2 is refused. On refusal first and end are left as they were.
bool CommandReplay::PassRange(Shader* shader, int32_t pass, const char* command, int32_t& first, int32_t& end)
{
    std::vector<ShaderLab::RuntimePass*>* passes = ActivePasses(shader);
    const int32_t count = passes != nullptr ? static_cast<int32_t>(passes->size()) : 0;
    if (pass != -1 && (pass < 0 || pass >= count))
    {
        LogOnceFormatted(kLogModeError, "RenderingCommandBuffer: invalid pass index %i in %s", pass, command);
        return false;
    }
    first = pass == -1 ? 0 : pass;
    end = pass == -1 ? count : pass + 1;
    return true;
}

// A renderer drawn by a buffer may be one no camera culled this frame, or
// one culled by another camera: renderers whose geometry is built per camera
// (lines, trails, particle systems) get it built for the current camera, as
// that camera's own visible list would have had it built.
void RunGeometryPreparation(Renderer& renderer)
{
    NotifyVisibleToCurrentCamera(renderer);
}

SharedMaterialData* CommandReplay::Acquire(Material& material)
{
    // The buffer keeps its own reference until its clean-up, so the data
    // outlives the draws the device may still be recording.
    SharedMaterialData* shared = material.AcquireSharedData();
    // The buffer takes its reference before the one from AcquireSharedData is dropped. In the
    // opposite order the data could be deleted between the two calls if no one else held it.
    m_Buffer.AcquireMaterial(shared);
    if (shared != nullptr)
        shared->UnrefAndDelete();
    return shared;
}

ShaderPropertySheet* CommandReplay::PropertyBlock(int32_t index) const
{
    return m_Buffer.GetPropertyBlock(index);
}

// Draws one renderer with a material of the command's choice. The renderer fills a render node as
// it would for a normal frame, which supplies the world matrix, the static batch range and the
// draw callback; the passes are then applied from the given material and the callback is run for
// each. The payload is the renderer ID at 0, the material ID at 4, and submesh and pass packed at
// 8.
void CommandReplay::DrawRenderer(size_t at)
{
    // The node is taken before the objects are checked, so a skipped draw uses up its own node and
    // the later draws still have one each. A negative index also covers a missing queue, which is
    // why m_Nodes is used without a test after the early return.
    const int32_t node = TakeNode();
    const int32_t rendererID = Read<int32_t>(m_Stream, at);
    const int32_t materialID = Read<int32_t>(m_Stream, at + 4);
    const uint32_t packed = Read<uint32_t>(m_Stream, at + 8);
    // The submesh is in the low 16 bits and the pass in the high 16. The casts to int16_t bring
    // back negative values: 0xFFFF0002 gives submesh 2 and pass -1, meaning all passes, where a
    // plain shift would give 65535.
    const int32_t subMesh = static_cast<int16_t>(packed & 0xFFFFu);
    const int32_t passIndex = static_cast<int16_t>(packed >> 16);
    auto* renderer = FindObject<Renderer>(rendererID);
    auto* material = FindObject<Material>(materialID);
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    if (renderer == nullptr || shader == nullptr || node < 0)
        return;
    SharedMaterialData* shared = Acquire(*material);
    // The renderer is updated first and its per-camera geometry built next, both ahead of
    // FillRenderNode, which takes what the draw needs from the renderer.
    GetRendererUpdateManager().UpdateRendererNow(*renderer, GetCullingScene());
    RunGeometryPreparation(*renderer);

    RenderNodeFillItem fill;
    fill.renderer = renderer;
    fill.buffer = &m_Nodes->MainThreadBuffer();
    fill.nodeIndex = static_cast<uint32_t>(node);
    fill.defaultMaterial = Material::GetDefaultMaterial();
    if (renderer->FillRenderNode(*m_Nodes, fill) < 0)
    {
        // The renderer had nothing to fill in. The node stays in the queue, so it is emptied again
        // in case the attempt left it partly filled.
        m_Nodes->GetNode(fill.nodeIndex) = RenderNode();
        return;
    }
    const RenderNode& filled = m_Nodes->GetNode(fill.nodeIndex);
    SetWorldMatrixAndWinding(m_Device, filled.worldMatrix, filled.transformType);
    // For a statically batched renderer the submesh is relative to its own part of the batch and
    // has to be shifted to the batch's numbering.
    const uint32_t geometry = CommandBufferDrawSubMesh(filled.settings.staticBatchFirstSubMesh,
                                                       filled.settings.staticBatchSubMeshCount, subMesh);
    int32_t first = 0;
    int32_t end = 0;
    if (!PassRange(shader, passIndex, "DrawRenderer", first, end) || shared == nullptr)
        return;
    std::vector<ShaderLab::RuntimePass*>& passes = *ActivePasses(shader);
    for (int32_t p = first; p < end; ++p)
    {
        const uint32_t channels =
            shared->ApplyPass(m_Context, shader, passes[static_cast<size_t>(p)], nullptr, nullptr);
        // ApplyPass answers this value when the pass cannot be used; otherwise the result is the
        // set of vertex channels the draw has to supply. The other draws test for it in the same
        // way.
        if (channels == 0xFFFFFFFFu)
            continue;
        // The node is looked up again: a draw may grow the queue.
        const RenderNode& drawn = m_Nodes->GetNode(fill.nodeIndex);
        // A node's custom render function takes precedence over its first draw callback. With
        // neither, the pass draws nothing.
        RenderNodeCallback draw = drawn.customRender != nullptr ? drawn.customRender : drawn.drawCallbacks[0];
        if (draw != nullptr)
            draw(*m_Nodes, fill.nodeIndex, channels, geometry);
    }
}

void CommandReplay::DrawMesh(size_t at)
{
    // The index is not needed, since the mesh is drawn directly, but this kind of command counts
    // as a node when recorded. Taking the node keeps the rest of the reserve in step with the
    // draws still to come, and leaves this one empty.
    TakeNode();
    Matrix4x4f matrix;
    // Payload: the matrix in bytes 0 to 63, the mesh ID at 64, the material ID at 68, 16-bit
    // submesh and pass at 72 and 74, and the property block index at 76.
    std::memcpy(matrix.m_Data, m_Stream.data() + at, 64);
    auto* mesh = FindObject<Mesh>(Read<int32_t>(m_Stream, at + 64));
    auto* material = FindObject<Material>(Read<int32_t>(m_Stream, at + 68));
    const int32_t subMesh = Read<int16_t>(m_Stream, at + 72);
    const int32_t pass = Read<int16_t>(m_Stream, at + 74);
    ShaderPropertySheet* block = PropertyBlock(Read<int32_t>(m_Stream, at + 76));
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    if (mesh == nullptr || shader == nullptr)
        return;
    SharedMaterialData* shared = Acquire(*material);
    int32_t first = 0;
    int32_t end = 0;
    if (!PassRange(shader, pass, "DrawMesh", first, end) || shared == nullptr)
        return;
    SetWorldMatrixAndWinding(m_Device, matrix, ComputeTransformType(matrix));
    std::vector<ShaderLab::RuntimePass*>& passes = *ActivePasses(shader);
    for (int32_t p = first; p < end; ++p)
    {
        const uint32_t channels =
            shared->ApplyPass(m_Context, shader, passes[static_cast<size_t>(p)], nullptr, nullptr);
        if (channels == 0xFFFFFFFFu)
            continue;
        // The block is set again for each pass, after ApplyPass, so that its values go on top of
        // what the pass has just set from the material. An index of -1 gives a null block and the
        // material's values stand.
        if (block != nullptr)
            m_Device.SetShaderPropertiesCopied(*block);
        DrawMeshSubset(m_Device, channels, *mesh, subMesh);
    }
}

// Serves both procedural commands, whose payloads have the same shape. Bytes 76 and 80 hold a
// vertex count and an instance count for the direct draw, but an argument buffer and an offset
// into it for the indirect one. No render node is taken, because these two kinds are not among
// those counted when recording.
void CommandReplay::DrawProcedural(size_t at, bool indirect)
{
    Matrix4x4f matrix;
    std::memcpy(matrix.m_Data, m_Stream.data() + at, 64);
    auto* material = FindObject<Material>(Read<int32_t>(m_Stream, at + 64));
    const int32_t pass = Read<int32_t>(m_Stream, at + 68);
    const int32_t topology = Read<int32_t>(m_Stream, at + 72);
    const int32_t countOrBuffer = Read<int32_t>(m_Stream, at + 76);
    const int32_t instancesOrOffset = Read<int32_t>(m_Stream, at + 80);
    ShaderPropertySheet* block = PropertyBlock(Read<int32_t>(m_Stream, at + 84));
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    if (shader == nullptr)
        return;
    SharedMaterialData* shared = Acquire(*material);
    int32_t first = 0;
    int32_t end = 0;
    if (!PassRange(shader, pass, indirect ? "DrawProceduralIndirect" : "DrawProcedural", first, end) ||
        shared == nullptr)
        return;
    // The transform type is given as 1 whatever the matrix holds, unlike DrawMesh, which works it
    // out.
    SetWorldMatrixAndWinding(m_Device, matrix, 1);
    std::vector<ShaderLab::RuntimePass*>& passes = *ActivePasses(shader);
    for (int32_t p = first; p < end; ++p)
    {
        if (shared->ApplyPass(m_Context, shader, passes[static_cast<size_t>(p)], nullptr, nullptr) == 0xFFFFFFFFu)
            continue;
        if (block != nullptr)
            m_Device.SetShaderPropertiesCopied(*block);
        // The leading :: picks the free functions; inside this class the plain name DrawProcedural
        // would find the member.
        if (indirect)
            ::DrawProceduralIndirect(m_Device, topology, countOrBuffer, static_cast<uint32_t>(instancesOrOffset));
        else
            ::DrawProcedural(m_Device, topology, countOrBuffer, instancesOrOffset);
    }
}

// The head both instanced mesh draws share: mesh, material, submesh, pass.
struct InstancedMeshCommand
{
    Mesh* mesh = nullptr;
    Material* material = nullptr;
    Shader* shader = nullptr;
    int32_t subMesh = 0;
    int32_t pass = 0;
    // The submesh's range, the index clamped to the mesh's submeshes.
    DrawRange SubMeshRange() const
    {
        // With three submeshes, index 7 becomes 2 and index -1 becomes 0. The mesh must not be
        // null; the draws return before this when it is.
        const int32_t count = static_cast<int32_t>(mesh->GetSubMeshCount());
        return mesh->GetSubMeshDrawRange(static_cast<uint32_t>(std::max(0, std::min(subMesh, count - 1))), false);
    }
};

// Reads the first 12 bytes of either instanced command. What follows differs, so each draw reads
// its own fields from offset 12 on. A shader that is not null implies that the material is not
// null either, which is why the draws test only mesh and shader.
InstancedMeshCommand ReadInstancedMeshCommand(const std::vector<uint8_t>& stream, size_t at)
{
    InstancedMeshCommand command;
    command.mesh = FindObject<Mesh>(Read<int32_t>(stream, at));
    command.material = FindObject<Material>(Read<int32_t>(stream, at + 4));
    command.subMesh = Read<int16_t>(stream, at + 8);
    command.pass = Read<int16_t>(stream, at + 10);
    command.shader = command.material != nullptr ? command.material->GetShader() : nullptr;
    return command;
}

// Sets a keyword of the pass context for the draws of one command and clears
// it after, unless it was set before.
class ScopedContextKeyword
{
public:
    ScopedContextKeyword(PassApplyContext& context, int32_t keyword)
        : m_Context(context)
        , m_Keyword(keyword)
        , m_WasSet(context.keywords.Test(keyword))
    {
        // The member m_WasSet was initialised before this line, so it holds the state from before
        // the change. A keyword the caller had already turned on is therefore still on after the
        // scope ends.
        m_Context.keywords.Set(keyword);
    }
    ~ScopedContextKeyword()
    {
        if (!m_WasSet)
            m_Context.keywords.Reset(m_Keyword);
    }
    ScopedContextKeyword(const ScopedContextKeyword&) = delete;
    ScopedContextKeyword& operator=(const ScopedContextKeyword&) = delete;

private:
    PassApplyContext& m_Context;
    int32_t m_Keyword;
    bool m_WasSet;
};

// Draws instances of a mesh from the arrays in a property block. For each pass, the programs that
// ApplyPass chose tell where the instance data goes, and DrawMeshInstancedWithProperties combines
// that layout with the mesh's buffers and the block.
void CommandReplay::DrawMeshInstanced(size_t at)
{
    TakeNode();
    const InstancedMeshCommand command = ReadInstancedMeshCommand(m_Stream, at);
    Mesh* mesh = command.mesh;
    Material* material = command.material;
    Shader* shader = command.shader;
    ShaderPropertySheet* block = PropertyBlock(Read<int32_t>(m_Stream, at + 12));
    if (mesh == nullptr || shader == nullptr)
        return;
    // Tested ahead of the block, so a material without instancing is reported even when the
    // command would draw nothing anyway. Passing the material's instance ID ties the message to
    // that material.
    if (!material->m_EnableInstancingVariants)
    {
        char text[512];
        std::snprintf(text, sizeof(text),
                      "CommandBuffer: material '%s' cannot be used with DrawMeshInstanced because it doesn't enable "
                      "instancing.",
                      material->GetName());
        LogUnlessRepeated(text, kLogModeError, material->GetInstanceID());
        return;
    }
    // The block carries the per-instance data: without one nothing is drawn.
    if (block == nullptr)
        return;
    SharedMaterialData* shared = Acquire(*material);
    int32_t first = 0;
    int32_t end = 0;
    if (!PassRange(shader, command.pass, "DrawMeshInstanced", first, end) || shared == nullptr)
        return;
    // Must be on before ApplyPass, which gets the context and its keywords, and stays on until the
    // last pass is drawn.
    const ScopedContextKeyword instancing(m_Context, kInstancingKeyword);
    std::vector<ShaderLab::RuntimePass*>& passes = *ActivePasses(shader);
    for (int32_t p = first; p < end; ++p)
    {
        ShaderLab::SubProgram* programs[kShaderStageCount] = {};
        const uint32_t channels =
            shared->ApplyPass(m_Context, shader, passes[static_cast<size_t>(p)], nullptr, programs);
        if (channels == 0xFFFFFFFFu)
            continue;
        const GpuProgramParameters* parameters[kShaderStageCount] = {};
        // A stage without a program gives a null entry. The layout is built inside the loop
        // because another pass can bring other programs with other parameters.
        for (int32_t stage = 0; stage < kShaderStageCount; ++stage)
            parameters[stage] = programs[stage] != nullptr ? &programs[stage]->GetParameters() : nullptr;
        InstancingLayout layout;
        layout.Build(parameters);
        MeshBuffers buffers;
        // Comes after ApplyPass because the buffers depend on the channels that pass reads. A mesh
        // that cannot supply them skips this pass only.
        if (!mesh->PrepareVertexBuffers(buffers, channels, nullptr, false))
            continue;
        InstancedMeshDraw draw;
        draw.indexBuffer = buffers.indexBuffer;
        // At most four vertex streams are handed on, and the copy below uses the limited count so
        // that it stays within those four.
        draw.streamCount = std::min<int32_t>(buffers.streamCount, 4);
        std::copy(buffers.streams, buffers.streams + draw.streamCount, draw.streams);
        draw.declaration = buffers.declaration;
        draw.range = command.SubMeshRange();
        DrawMeshInstancedWithProperties(m_Device, layout, *block, draw, channels);
    }
}

// The instance count and ranges come from the argument buffer, a compute
// buffer named by its device ID, so the material needs no instancing flag and
// the block (when there is one) is set like any draw's.
void CommandReplay::DrawMeshInstancedIndirect(size_t at)
{
    TakeNode();
    const InstancedMeshCommand command = ReadInstancedMeshCommand(m_Stream, at);
    const int32_t argumentsBufferID = Read<int32_t>(m_Stream, at + 12);
    const uint32_t argumentsOffset = static_cast<uint32_t>(Read<int32_t>(m_Stream, at + 16));
    ShaderPropertySheet* block = PropertyBlock(Read<int32_t>(m_Stream, at + 20));
    if (command.mesh == nullptr || command.shader == nullptr)
        return;
    SharedMaterialData* shared = Acquire(*command.material);
    int32_t first = 0;
    int32_t end = 0;
    if (!PassRange(command.shader, command.pass, "DrawMeshInstancedIndirect", first, end) || shared == nullptr)
        return;
    const ScopedContextKeyword proceduralInstancing(m_Context, kProceduralInstancingKeyword);
    std::vector<ShaderLab::RuntimePass*>& passes = *ActivePasses(command.shader);
    for (int32_t p = first; p < end; ++p)
    {
        const uint32_t channels =
            shared->ApplyPass(m_Context, command.shader, passes[static_cast<size_t>(p)], nullptr, nullptr);
        if (channels == 0xFFFFFFFFu)
            continue;
        if (block != nullptr)
            m_Device.SetShaderPropertiesCopied(*block);
        // Of the submesh's range only the topology is used here; index counts and instance counts
        // are read from the argument buffer.
        MeshBuffers buffers;
        if (!command.mesh->PrepareVertexBuffers(buffers, channels, nullptr, false))
            continue;
        m_Device.DrawBuffersIndirect(buffers.indexBuffer, buffers.streams, buffers.streamCount,
                                     command.SubMeshRange().topology, argumentsBufferID, argumentsOffset,
                                     buffers.declaration, channels);
    }
}

void CommandReplay::SetRenderTarget(size_t at)
{
    const RenderTargetIdentifier id = ReadIdentifier(m_Stream, at);
    RenderTextureID target = 0;
    if (!ResolveRenderTexture(id, "SetRenderTarget", target))
        return;
    const int32_t mip = Read<int32_t>(m_Stream, at + 12);
    const int32_t face = Read<int32_t>(m_Stream, at + 16);
    const int32_t slice = Read<int32_t>(m_Stream, at + 20);
    RenderTexture* texture = FindObject<RenderTexture>(target);
    // A loaded render texture, or the back buffer with ID 0, is bound with its mip, face and
    // slice, read from bytes 12, 16 and 20. In the remaining case the ID means something to the
    // camera's service alone, and those three values are not used.
    if (texture != nullptr || target == 0)
        RenderTexture::SetActive(texture, mip, face, slice);
    else
        SetActiveRenderTextureID(target); // a texture only the camera's service knows
    m_TargetsChanged = true;
}

// Binds several colour targets and a depth target at once. Everything is resolved before the
// device is touched, so one identifier that fails leaves the current targets bound. The colour
// identifiers are stored field by field in arrays of eight slots: texture IDs from byte 4,
// built-in types from 36, name IDs from 68. Colour target 2 thus has its fields at 12, 44 and 76.
void CommandReplay::SetRenderTargets(size_t at)
{
    const int32_t count = Read<int32_t>(m_Stream, at);
    if (count < 1 || count > kMaxColorRenderTargets)
    {
        LogOnceFormatted(kLogModeError, "RenderingCommandBuffer: SetRenderTargets with %d colour targets in %s", count,
                         m_Buffer.GetName().c_str());
        return;
    }
    RenderSurfaceBase* colors[kMaxColorRenderTargets] = {};
    RenderTexture* textures[kMaxColorRenderTargets] = {};
    RenderSurfaceBase* depth = nullptr;
    ICameraRenderTextureService& service = CameraRenderTextures();
    // Runs one step past the colour targets; that last step, with i equal to count, handles the
    // depth identifier at byte 100.
    for (int32_t i = 0; i <= count; ++i)
    {
        const bool isDepth = i == count;
        RenderTargetIdentifier id;
        if (isDepth)
            id = ReadIdentifier(m_Stream, at + 100);
        else
        {
            id.textureID = Read<int32_t>(m_Stream, at + 4 + 4 * i);
            id.builtinType = Read<int32_t>(m_Stream, at + 36 + 4 * i);
            id.nameID = Read<int32_t>(m_Stream, at + 68 + 4 * i);
        }
        RenderTextureID target = 0;
        if (!ResolveRenderTexture(id, isDepth ? "SetRenderTarget depth buffer" : "SetRenderTarget color buffer",
                                  target))
            return;
        // A texture without surfaces after creation stands for the back buffer.
        RenderSurfaceBase* color = nullptr;
        RenderSurfaceBase* depthSurface = nullptr;
        if (target != 0 && !service.GetSurfaces(target, color, depthSurface))
            color = depthSurface = nullptr;
        if (isDepth)
            depth = depthSurface;
        else
        {
            colors[i] = color;
            // The texture list is kept parallel to the surfaces: an entry without a colour surface
            // has no texture either.
            textures[i] = color != nullptr ? FindObject<RenderTexture>(target) : nullptr;
        }
    }
    ::SetRenderTargets(count, colors, depth, textures, Read<int32_t>(m_Stream, at + 112),
                       Read<int32_t>(m_Stream, at + 116), Read<int32_t>(m_Stream, at + 120), 0);
    m_TargetsChanged = true;
}

void CommandReplay::CopyTexture(size_t at)
{
    Texture* source = nullptr;
    Texture* destination = nullptr;
    if (!ResolveTexture(ReadIdentifier(m_Stream, at), "Copy source", source) ||
        !ResolveTexture(ReadIdentifier(m_Stream, at + 36), "Copy destination", destination) || source == nullptr ||
        destination == nullptr)
        return;
    // The mode at byte 64 tells how many of the other fields count. Bytes 12 to 32 belong to the
    // source and 48 to 60 to the destination. Mode 1 uses none of them, mode 2 one per side, mode
    // 3 two per side, and mode 4 all ten. Another mode copies nothing.
    const auto field = [&](size_t offset) { return Read<int32_t>(m_Stream, at + offset); };
    switch (field(64))
    {
    case 1:
        ::CopyTexture(source, destination);
        break;
    case 2:
        ::CopyTexture(source, field(12), destination, field(48));
        break;
    case 3:
        ::CopyTexture(source, field(12), field(16), destination, field(48), field(52));
        break;
    case 4:
        ::CopyTexture(source, field(12), field(16), field(20), field(24), field(28), field(32), destination, field(48),
                      field(52), field(56), field(60));
        break;
    default:
        break;
    }
}

// Draws a source texture into a destination, through a material when the command names one that
// still exists and by a plain copy otherwise. The destination becomes the active target, so the
// saved targets must be bound again at the end.
void CommandReplay::Blit(size_t at)
{
    const RenderTargetIdentifier sourceID = ReadIdentifier(m_Stream, at);
    const RenderTargetIdentifier destinationID = ReadIdentifier(m_Stream, at + 12);
    RenderTextureID source = 0;
    if (FindObject<Texture>(sourceID.textureID) != nullptr)
        source = sourceID.textureID;
    else if (sourceID.builtinType == 1)
        source = GetActiveRenderTextureID();
    else if (!ResolveTarget(sourceID, "Blit source", source))
        return;
    RenderTextureID destination = 0;
    if (!ResolveRenderTexture(destinationID, "Blit destination", destination))
        return;
    // When the destination is the currently active target, the slice bound at the moment is kept.
    // For another destination slice 0 is used.
    const int32_t slice = destinationID.builtinType == 1 ? m_Device.GetActiveDepthSlice() : 0;
    auto* material = FindObject<Material>(Read<int32_t>(m_Stream, at + 24));
    if (material != nullptr)
    {
        static const FastPropertyName kMainTex("_MainTex");
        // The flags take the value 3 only when there is a source and the material has a _MainTex
        // property to receive it; a blit from the back buffer, or with a material lacking that
        // property, gets 1.
        const uint32_t flags = source != 0 && material->HasProperty(kMainTex) ? 3u : 1u;
        // The result is not needed: the call is made so that the buffer keeps the material's data
        // alive until its clean-up.
        Acquire(*material);
        Graphics::Blit(source, destination, slice, *material, Read<int16_t>(m_Stream, at + 28), flags, -1,
                       Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f), "(Unknown material)");
    }
    else
        CopyTextureWithBlit(source, destination, slice);
    m_TargetsChanged = true;
}

// Takes a texture from the pool and makes it known in two places. The buffer's own list lets later
// commands name it as a target or source, and returns it to the pool at clean-up. The global sheet
// lets shaders sample it under the same name. Without a pool, or when the pool gives nothing,
// later commands that use the name will not find it.
void CommandReplay::AllocateTemporary(size_t at)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr)
        return;
    const int32_t nameID = Read<int32_t>(m_Stream, at);
    RenderTextureSpec spec;
    spec.width = Read<int32_t>(m_Stream, at + 4);
    spec.height = Read<int32_t>(m_Stream, at + 8);
    spec.depthFormat = Read<int32_t>(m_Stream, at + 12);
    spec.colorFormat = Read<int32_t>(m_Stream, at + 16);
    // A recorded value of 0 samples is raised to 1.
    spec.antiAliasing = std::max(1, Read<int32_t>(m_Stream, at + 24));
    // With the byte at 48 set, the device decides: usage 2 while stereo rendering is on and 0
    // otherwise. With it clear, the recorded usage at byte 36 is taken.
    spec.stereoUsage =
        m_Stream[at + 48] != 0 ? (m_Device.m_StereoRenderingMode != 0 ? 2 : 0) : Read<int32_t>(m_Stream, at + 36);
    RenderTexture* texture = pool->GetTemporary(spec);
    if (texture == nullptr)
        return;
    texture->SetFilterMode(Read<int32_t>(m_Stream, at + 44));
    m_Buffer.AddOwnTemporary(nameID, texture);
    if (m_Context.globalSheet != nullptr)
        m_Context.globalSheet->SetTexture(FastPropertyName::FromIndex(nameID), texture);
}

// Payload: the name ID at 0, the element count at 4 and the values from 8 on. The command kind
// alone gives the element type, so a count of 10 stands for 10 floats, 10 vectors or 10 matrices.
// Elements beyond the maximum array size are dropped, and a negative count leaves the property as
// it was.
void CommandReplay::SetGlobalArray(uint32_t kind, size_t at)
{
    ShaderPropertySheet* globals = m_Context.globalSheet;
    const int32_t count = Read<int32_t>(m_Stream, at + 4);
    if (globals == nullptr || count < 0)
        return;
    const int32_t type = kind == kSetGlobalFloatArray    ? kShaderPropFloat
                         : kind == kSetGlobalVectorArray ? kShaderPropVector
                                                         : kShaderPropMatrix;
    globals->SetArray(FastPropertyName::FromIndex(Read<int32_t>(m_Stream, at)), type, m_Stream.data() + at + 8,
                      std::min(count, kShaderPropertyMaxArraySize));
}

// The two bytes at 128 and 129 tell which of the matrices was really given. One that was not given
// leaves the device's current matrix in place, even though its 64 bytes are still in the payload.
void CommandReplay::SetCameraMatrices(size_t at)
{
    Matrix4x4f projection;
    Matrix4x4f view;
    std::memcpy(projection.m_Data, m_Stream.data() + at, 64);
    std::memcpy(view.m_Data, m_Stream.data() + at + 64, 64);
    const bool projectionGiven = m_Stream[at + 128] != 0;
    const bool viewGiven = m_Stream[at + 129] != 0;
    if (projectionGiven)
    {
        m_Device.StoreProjection(projection);
        if (viewGiven)
            m_Device.StoreViewTransform(view);
    }
    else if (viewGiven)
        m_Device.StoreViewTransform(view);
    // Needed after either matrix changes, since the combined view-projection matrix is derived
    // from both.
    m_Device.UpdateViewProjectionMatrices();
}

void CommandReplay::SetShadowmapSampling(size_t at)
{
    RenderTextureID target = 0;
    if (!ResolveRenderTexture(ReadIdentifier(m_Stream, at), "Shadowmap", target))
        return;
    RenderTexture* texture = FindObject<RenderTexture>(target);
    if (texture == nullptr || texture->GetSpec().colorFormat != kRTFormatShadowMap)
        return;
    const int32_t id = texture->GetInstanceID();
    // The settings are noted only the first time a map is seen. If one buffer switches a map from
    // mode 0 to 1 and later to 2, the single entry still says 0, and that is what
    // RestoreShadowMaps puts back. The entry must also be made before the changes below.
    if (std::none_of(m_ShadowMaps.begin(), m_ShadowMaps.end(),
                     [&](const ChangedShadowMap& c) { return c.instanceID == id; }))
        m_ShadowMaps.push_back({id, texture->GetShadowSamplingMode(), texture->GetSettings().m_FilterMode});
    const int32_t mode = Read<int32_t>(m_Stream, at + 12);
    texture->SetShadowSamplingMode(mode);
    // Mode 1 also changes the filter mode, which is why the entry above keeps both settings.
    if (mode == 1)
        texture->SetFilterMode(0);
}

void CommandReplay::RestoreShadowMaps()
{
    for (const ChangedShadowMap& changed : m_ShadowMaps)
    {
        // A map destroyed since then is simply passed over.
        if (RenderTexture* texture = FindObject<RenderTexture>(changed.instanceID))
        {
            texture->SetShadowSamplingMode(changed.samplingMode);
            texture->SetFilterMode(changed.filterMode);
        }
    }
    m_ShadowMaps.clear();
}

// Handles the compute commands. Apart from the counter copy, their payloads begin with the ID of
// the compute shader, and a shader that is no longer loaded skips the command.
void CommandReplay::ComputeCommand(uint32_t kind, size_t at)
{
    // Treated apart because its payload begins with buffer pointers and names no compute shader.
    if (kind == kCopyBufferCounter)
    {
        // The payload starts at the next 8-byte boundary after the id.
        const size_t start = ((at + 7) & ~size_t(7));
        // With the command id at offset 16, at is 20 and the pointers start at 24; with the id at
        // 20, at is already 24 and there is no padding. The source is at 0, the destination at 8
        // and the destination offset at 16, counted from there.
        const auto* source = Read<const ComputeBufferHandle*>(m_Stream, start);
        const auto* destination = Read<const ComputeBufferHandle*>(m_Stream, start + 8);
        ::CopyComputeBufferCount(source, destination, Read<uint32_t>(m_Stream, start + 16));
        return;
    }
    auto* shader = FindObject<ComputeShader>(Read<int32_t>(m_Stream, at));
    if (shader == nullptr)
        return;
    switch (kind)
    {
    case kSetComputeConstant:
    {
        const int32_t bytes = Read<int32_t>(m_Stream, at + 8);
        // The constant's bytes are passed straight from the stream, behind the name at 4 and the
        // size at 8. A size of 0 or less goes with a null pointer.
        shader->SetValue(Read<int32_t>(m_Stream, at + 4), bytes, bytes > 0 ? m_Stream.data() + at + 12 : nullptr);
        break;
    }
    case kSetComputeTextureParam:
    {
        Texture* texture = nullptr;
        // The second test is needed because a target such as the back buffer resolves without
        // giving a texture. The shader then keeps the texture it had.
        if (ResolveTexture(ReadIdentifier(m_Stream, at + 12), "SetComputeTextureParam", texture) && texture != nullptr)
            shader->SetTexture(Read<int32_t>(m_Stream, at + 4), Read<int32_t>(m_Stream, at + 8),
                               static_cast<int32_t>(texture->GetTextureID()), texture->GetDimension());
        break;
    }
    case kSetComputeBuffer:
        shader->SetBuffer(Read<int32_t>(m_Stream, at + 4), Read<int32_t>(m_Stream, at + 8),
                          Read<int32_t>(m_Stream, at + 12));
        break;
    case kDispatch:
    {
        const int32_t kernel = Read<int32_t>(m_Stream, at + 4);
        const int32_t arguments = Read<int32_t>(m_Stream, at + 20);
        // Without an argument buffer, the three group counts at 8, 12 and 16 are used. Otherwise
        // they are ignored and the counts come from the buffer, at the offset in byte 24.
        if (arguments == 0)
            shader->Dispatch(kernel, Read<uint32_t>(m_Stream, at + 8), Read<uint32_t>(m_Stream, at + 12),
                             Read<uint32_t>(m_Stream, at + 16));
        else
            shader->DispatchIndirect(kernel, arguments, Read<uint32_t>(m_Stream, at + 24));
        break;
    }
    default:
        break;
    }
}

// Sends a command to its handler or carries out the short ones here. A new command kind needs a
// case here and a size known to GetCommandSize, and its handler must read no further than that
// size. The global sheet may be null, so the cases that write to it test it first.
void CommandReplay::Run(uint32_t kind, size_t at)
{
    ShaderPropertySheet* globals = m_Context.globalSheet;
    switch (kind)
    {
    case kDrawRenderer:
        DrawRenderer(at);
        break;
    case kDrawMesh:
        DrawMesh(at);
        break;
    case kDrawProcedural:
    case kDrawProceduralIndirect:
        DrawProcedural(at, kind == kDrawProceduralIndirect);
        break;
    case kDrawMeshInstanced:
        DrawMeshInstanced(at);
        break;
    case kDrawMeshInstancedIndirect:
        DrawMeshInstancedIndirect(at);
        break;
    case kSetComputeConstant:
    case kSetComputeTextureParam:
    case kSetComputeBuffer:
    case kDispatch:
    case kCopyBufferCounter:
        ComputeCommand(kind, at);
        break;
    case kSetRenderTarget:
        SetRenderTarget(at);
        break;
    case kSetRenderTargets:
        SetRenderTargets(at);
        break;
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
    case kCopyTexture:
        CopyTexture(at);
        break;
    case kBlit:
        Blit(at);
        break;
    case kClearRenderTarget:
    {
        // Payload: the colour in bytes 0 to 15, the clear flags at 16, the depth at 20 and the
        // stencil value at 24.
        ColorRGBAf colour(Read<float>(m_Stream, at), Read<float>(m_Stream, at + 4), Read<float>(m_Stream, at + 8),
                          Read<float>(m_Stream, at + 12));
        // The common clear: a device that cannot clear part of a target
        // clears a smaller viewport with a shader instead of everything.
        ::ClearRenderTarget(static_cast<uint32_t>(Read<int32_t>(m_Stream, at + 16)), colour,
                            Read<float>(m_Stream, at + 20), static_cast<uint32_t>(Read<int32_t>(m_Stream, at + 24)),
                            m_Context);
        break;
    }
    case kAllocateTemporaryTarget:
        AllocateTemporary(at);
        break;
    case kSetGlobalFloat:
        if (globals != nullptr)
            globals->SetFloat(FastPropertyName::FromIndex(Read<int32_t>(m_Stream, at)), 0,
                              Read<float>(m_Stream, at + 4));
        break;
    case kSetGlobalVector:
    case kSetGlobalMatrix:
    {
        const uint32_t nameID = Read<uint32_t>(m_Stream, at);
        // The top two bits of the name tell whether it is a built-in parameter, and the lower 30
        // bits are then its index in the device's built-in state. A vector command with the vector
        // tag and index 3 writes builtins.vectors[3] directly and bypasses the global sheet. An
        // index past the table is ignored.
        const uint32_t tag = nameID & 0xC0000000u;
        const uint32_t index = nameID & 0x3FFFFFFFu;
        BuiltinShaderState& builtins = m_Device.GetBuiltinState();
        if (kind == kSetGlobalVector && tag == kBuiltinVectorTag)
        {
            if (index < static_cast<uint32_t>(kBuiltinVectorCount))
                std::memcpy(&builtins.vectors[index], m_Stream.data() + at + 4, 16);
        }
        else if (kind == kSetGlobalMatrix && tag == kBuiltinMatrixTag)
        {
            if (index < static_cast<uint32_t>(kBuiltinMatrixCount))
                std::memcpy(builtins.matrices[index].m_Data, m_Stream.data() + at + 4, 64);
        }
        else if (globals != nullptr && kind == kSetGlobalVector)
        {
            float value[4];
            std::memcpy(value, m_Stream.data() + at + 4, 16);
            globals->SetVector(FastPropertyName::FromIndex(static_cast<int32_t>(nameID)), value, 0);
        }
        else if (globals != nullptr)
        {
            Matrix4x4f value;
            std::memcpy(value.m_Data, m_Stream.data() + at + 4, 64);
            globals->SetMatrix(FastPropertyName::FromIndex(static_cast<int32_t>(nameID)), value, 0);
        }
        break;
    }
    case kSetGlobalTexture:
    {
        const RenderTargetIdentifier id = ReadIdentifier(m_Stream, at + 4);
        Texture* texture = nullptr;
        // Type -1 means the texture ID alone counts: an ID of 0 or of a destroyed texture sets the
        // property to null. With another type, an identifier that fails to resolve leaves the
        // property unchanged.
        if (id.builtinType == -1)
            texture = FindObject<Texture>(id.textureID);
        else if (!ResolveTexture(id, "SetGlobalTexture", texture))
            break;
        if (globals != nullptr)
            globals->SetTexture(FastPropertyName::FromIndex(Read<int32_t>(m_Stream, at)), texture);
        break;
    }
    case kSetGlobalBuffer:
        if (globals != nullptr)
            globals->SetBuffer(FastPropertyName::FromIndex(Read<int32_t>(m_Stream, at)),
                               Read<int32_t>(m_Stream, at + 4), 0);
        break;
    case kSetGlobalFloatArray:
    case kSetGlobalVectorArray:
    case kSetGlobalMatrixArray:
        SetGlobalArray(kind, at);
        break;
    case kSetCameraMatrices:
        SetCameraMatrices(at);
        break;
    case kSetShadowmapSampling:
        SetShadowmapSampling(at);
        break;
    case kSetDepthBias:
        m_Device.SetUserDepthBias(Read<float>(m_Stream, at), Read<float>(m_Stream, at + 4));
        break;
    case kSetKeyword:
    {
        const int32_t index = Read<int32_t>(m_Stream, at);
        // The keyword set is addressed by bit, so an index outside 0 to 255 is ignored. The change
        // is made in the caller's context and is not undone after the replay.
        if (index >= 0 && index < 256)
        {
            if (m_Stream[at + 4] != 0)
                m_Context.keywords.Set(index);
            else
                m_Context.keywords.Reset(index);
        }
        break;
    }
    case kCallDeviceCallback:
    {
        // The function pointer is aligned to 8 bytes from the start of the stream, with the event
        // id right after it at 8. The record goes on the heap because the device may run the
        // callback after this function, and even the replay, has ended; RunDeviceCallback frees
        // it.
        const size_t start = ((at + 7) & ~size_t(7));
        auto* function = Read<void (*)(int32_t)>(m_Stream, start);
        if (function != nullptr)
            m_Device.IssuePluginCallback(&RunDeviceCallback,
                                         new DeviceCallbackRecord{function, Read<int32_t>(m_Stream, start + 8)});
        break;
    }
    case kMarkerBegin:
    case kMarkerEnd:
        break;
    default:
        // Catches a command kind that is in the enum but has no case above. The replay goes on
        // with the next command, since the walk steps by the command's size and not by what was
        // read.
        LogOnceFormatted(kLogModeWarning, "RenderingCommandBuffer: command %u is not supported by this player (in %s)",
                         kind, m_Buffer.GetName().c_str());
        break;
    }
}

// The executor the event lists call for each buffer. Without a pass context the global one is
// used, and if that is missing as well the buffer does not run. Flags of 0 ask for the state to be
// restored.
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
    // Maps a submesh of a renderer to the submesh of the mesh actually drawn. For a batch part
    // starting at 10 with 3 submeshes, index 1 gives 11, index 5 is limited to 2 and gives 12, and
    // -1 gives 10. A count of 0 sets no upper limit, so with a first submesh of 0 the index 5
    // stays 5.
    int32_t drawn = subMesh < 0 ? 0 : subMesh;
    if (subMeshCount != 0 && drawn >= subMeshCount)
        drawn = subMeshCount - 1;
    return static_cast<uint32_t>(firstSubMesh + drawn);
}

// Runs the commands in recorded order until the stream ends or a damaged command is met. What ran
// before the damage stays done, and the state is restored in that case too. An empty stream or a
// missing device returns before anything is changed.
void ExecuteCommandBuffer(RenderingCommandBuffer& buffer, PassApplyContext& context, RenderNodeQueue* nodes,
                          uint32_t flags)
{
    const std::vector<uint8_t>& stream = buffer.GetStream();
    GfxDevice* device = CurrentGfxDevice();
    if (stream.empty() || device == nullptr)
        return;
    // Has to precede the first command: without it, lookups of temporaries by name fail.
    buffer.SetUpForExecution();

    SavedDeviceState saved;
    saved.world = device->GetWorldMatrix();
    saved.view = device->GetViewMatrix();
    saved.projection = device->GetProjectionMatrix();
    device->GetUserDepthBias(saved.depthBias, saved.slopeBias);
    // Limited to the size of the saved arrays, so the loop below cannot write past them.
    saved.colorCount = std::clamp(device->GetActiveRenderTargetCount(), 0, kMaxColorRenderTargets);
    for (int32_t i = 0; i < saved.colorCount; ++i)
    {
        saved.colors[i] = device->GetActiveRenderColorSurface(i);
        saved.textures[i] = RenderTexture::GetActive(i);
    }
    saved.depth = device->GetActiveRenderDepthSurface();
    saved.cubeFace = device->GetActiveCubemapFace();
    saved.target = GetActiveRenderTextureID();
    saved.contextFlag = context.stencilFlag;
    context.stencilFlag = 1;

    CommandReplay replay(buffer, context, nodes, *device);
    replay.ReserveNodes();
    uint32_t previous = kNoPreviousCommand;
    size_t offset = 0;
    // Rounds the offset up to the next multiple of 4 and asks for room for an id there. After a
    // 13-byte command at offset 0, the next id is at 16 and the stream must have at least 20
    // bytes. Fewer trailing bytes end the walk without a message.
    while ((offset + 3) / 4 * 4 + 4 <= stream.size())
    {
        offset = (offset + 3) / 4 * 4;
        const uint32_t kind = Read<uint32_t>(stream, offset);
        // Without a known kind there is no known size, so the next command cannot be located and
        // the walk has to stop.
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
        // The size counts the id, but the handlers get the offset just past its 4 bytes.
        replay.Run(kind, offset + 4);
        previous = kind;
        offset += size;
    }

    // With this flag the caller takes over whatever the commands left behind: targets, matrices,
    // depth bias, shadow map sampling and the context's stencilFlag.
    if ((flags & kCommandBufferKeepState) != 0)
        return;
    replay.RestoreShadowMaps();
    // Binding targets again is skipped when no command touched them. With no saved colour target
    // the device call is left out and just the camera service's target is compared.
    if (replay.m_TargetsChanged)
    {
        // The saved surfaces with their textures, mip 0, the saved face and
        // slice 0; the camera's service is told too when it still sees
        // another target (its own stand-ins never reach the device).
        if (saved.colorCount > 0)
            SetRenderTargets(saved.colorCount, saved.colors, saved.depth, saved.textures, 0, saved.cubeFace, 0, 0);
        if (GetActiveRenderTextureID() != saved.target)
            SetActiveRenderTextureID(saved.target);
    }
    context.stencilFlag = saved.contextFlag;
    device->SetUserDepthBias(saved.depthBias, saved.slopeBias);
    device->StoreProjection(saved.projection);
    device->StoreViewTransform(saved.view);
    device->StoreWorldTransform(saved.world);
    // Comes after both the projection and the view are stored, so that the combined matrix matches
    // the restored pair.
    device->UpdateViewProjectionMatrices();
}

// Must be called before buffers attached to events can run; until an executor is installed,
// CommandBufferEventLists::Execute runs none.
void RegisterCommandBufferExecution()
{
    SetCommandBufferExecutor(&ExecuteWithRestore);
}
