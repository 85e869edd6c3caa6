#pragma once
// Rendering command buffers: recorded lists of rendering commands that a
// camera or a light replays at fixed points of its rendering, and the
// per-event lists that attach them (CommandBufferEventLists). This file holds
// their data and the command stream; replaying the commands is the
// executor's (SetCommandBufferExecutor), which the command-buffer execution
// module installs.
//
// Stream layout: each command starts at the next 4-byte boundary with a
// uint32 command id (RenderCommandKind) followed by its payload, whose fields
// lie at their natural alignment (4 bytes for int32 and float, 8 for
// pointers). Draws (kinds 0, 1, 4, 5) each need one render node.
//
// Threads: recorded and attached on the main thread; a buffer is reference
// counted so an executing frame keeps it alive.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/core/Containers/ThreadSharedObject.h"
#include "Runtime/math/Matrix4x4.h"

class RenderTexture;
class ShaderPropertySheet;
class SharedMaterialData;

enum RenderCommandKind : uint32_t
{
    kDrawRenderer = 0,
    kDrawMesh = 1,
    kDrawProcedural = 2,
    kDrawProceduralIndirect = 3,
    kDrawMeshInstanced = 4,
    kDrawMeshInstancedIndirect = 5,
    kSetComputeConstant = 6,
    kSetComputeTextureParam = 7,
    kSetComputeBuffer = 8,
    kDispatch = 9,
    kCopyBufferCounter = 10,
    kSetRenderTarget = 11,
    kSetRenderTargets = 12,
    kSetViewportRect = 13,
    kCopyTexture = 14,
    kBlit = 15,
    kClearRenderTarget = 16,
    kAllocateTemporaryTarget = 17,
    kSetGlobalFloat = 18,
    kSetGlobalVector = 19,
    kSetGlobalMatrix = 20,
    kSetGlobalTexture = 21,
    kSetGlobalBuffer = 22,
    kSetGlobalFloatArray = 23,
    kSetGlobalVectorArray = 24,
    kSetGlobalMatrixArray = 25,
    kSetCameraMatrices = 26,
    kSetShadowmapSampling = 27,
    kSetDepthBias = 28,
    kSetKeyword = 29,
    kCallDeviceCallback = 30,
    kMarkerBegin = 31,
    kMarkerEnd = 32,
    kRenderCommandKindCount = 33,
};

// A render target as a command names it: texture instance ID, built-in type,
// property name ID.
struct RenderTargetIdentifier
{
    int32_t textureID = 0;
    int32_t builtinType = 0;
    int32_t nameID = -1;
};

struct CommandStreamEntry
{
    RenderCommandKind kind;
    size_t offset; // of the command id
    size_t size;   // id and payload
};

class RenderingCommandBuffer : public ThreadSharedObject
{
public:
    static constexpr int32_t kBuiltinTextureSlots = 20;

    explicit RenderingCommandBuffer(const char* name = "");
    // Copies the stream, node count, property blocks (one more reference
    // each), acquired materials, own temporaries and name; the built-in
    // texture slots start empty.
    RenderingCommandBuffer(const RenderingCommandBuffer& other);
    ~RenderingCommandBuffer() override;

    // Empties the stream and releases the property blocks.
    void Clear();
    // After a frame's rendering: the own temporaries go back to the pool, the
    // active list is dropped, acquired materials are released.
    void CleanupAfterRendering();

    // Appends a command with its payload (the bytes after the id, laid out
    // as the stream wants them). An unknown kind is refused (logged, false).
    bool AppendCommand(RenderCommandKind kind, const void* payload, size_t payloadSize);
    // Typed writers of the commands the engine records itself.
    void DrawRenderer(int32_t rendererID, int32_t materialID, int16_t subMesh, int16_t pass);
    void SetGlobalFloat(int32_t nameID, float value);
    void SetGlobalVector(int32_t nameID, const float value[4]);
    void SetGlobalMatrix(int32_t nameID, const Matrix4x4f& value);
    void ClearRenderTarget(const float colour[4], int32_t flags, float depth, int32_t stencil);
    void AllocateTemporaryTarget(int32_t nameID, const int32_t descriptor[10], int32_t filterMode,
                                 bool stereoFromDevice);
    // Adds a property block (a reference is taken); answers its index.
    int32_t AddPropertyBlock(ShaderPropertySheet* block);

    // The commands of the stream in order. A damaged stream (an id past the
    // known kinds or a payload past the end) ends the walk there; answers
    // whether the whole stream was read.
    bool ReadCommands(std::vector<CommandStreamEntry>& out) const;
    // The size (id included) of the command whose id is at offset; 0 when
    // the stream does not hold it whole.
    size_t GetCommandSize(size_t offset) const;
    // Appends stream bytes recorded elsewhere as they are (a script's
    // buffer); nothing checks them until they are read.
    void AppendStreamBytes(const void* data, size_t size);

    // Temporary render textures the buffer allocated (command 17) while it
    // executes; lookups go through the active list.
    void AddOwnTemporary(int32_t nameID, RenderTexture* texture);
    void SetUpForExecution() { m_ActiveTempRTs = &m_OwnTemporaries; }
    // The first own temporary of the name, in allocation order; null (and
    // an error) when the buffer is not set up for execution.
    RenderTexture* FindTempRT(int32_t nameID) const;

    const std::vector<uint8_t>& GetStream() const { return m_Stream; }
    int32_t GetNodeCount() const { return m_NodeCount; }
    size_t GetPropertyBlockCount() const { return m_PropertyBlocks.size(); }
    // The block a command names by index; null for -1 or an index the buffer
    // does not hold.
    ShaderPropertySheet* GetPropertyBlock(int32_t index) const
    {
        return index >= 0 && static_cast<size_t>(index) < m_PropertyBlocks.size()
                   ? m_PropertyBlocks[static_cast<size_t>(index)]
                   : nullptr;
    }
    size_t GetOwnTemporaryCount() const { return m_OwnTemporaries.size(); }
    const core::string& GetName() const { return m_Name; }
    void AcquireMaterial(SharedMaterialData* material);

private:
    struct Temporary
    {
        int32_t nameID = -1;
        RenderTexture* texture = nullptr;
    };

    size_t Reserve(RenderCommandKind kind, size_t payloadSize);

    std::vector<uint8_t> m_Stream;
    int32_t m_NodeCount = 0;
    std::vector<ShaderPropertySheet*> m_PropertyBlocks;
    std::vector<SharedMaterialData*> m_AcquiredMaterials;
    std::vector<Temporary> m_OwnTemporaries;
    const std::vector<Temporary>* m_ActiveTempRTs = nullptr;
    core::string m_Name;
};

// Replays one buffer (state restoration on, with the buffer's own
// temporaries). Installed by the command-buffer execution module.
using CommandBufferExecutor = void (*)(RenderingCommandBuffer& buffer, void* passContext, void* nodes);
void SetCommandBufferExecutor(CommandBufferExecutor executor);

// One list of buffers per event (23 for a camera, 6 for a light), each
// buffer with its flag mask; the lists hold one reference per buffer.
class CommandBufferEventLists
{
public:
    static constexpr int32_t kCameraEventCount = 23;
    static constexpr int32_t kLightEventCount = 6;

    explicit CommandBufferEventLists(int32_t eventCount);
    ~CommandBufferEventLists();
    CommandBufferEventLists(const CommandBufferEventLists&) = delete;
    CommandBufferEventLists& operator=(const CommandBufferEventLists&) = delete;

    // Replaces this lists' content by deep copies of other's buffers (same
    // commands, distinct objects) with the same flag masks.
    void CopyFrom(const CommandBufferEventLists& other);
    // Attaches the buffer (one reference taken). An event out of range is
    // refused (logged, false).
    bool Add(int32_t event, RenderingCommandBuffer* buffer, int32_t flagMask);
    void ClearEvent(int32_t event);
    void ClearAll();
    size_t TotalCount() const;
    int32_t GetEventCount() const { return static_cast<int32_t>(m_Buffers.size()); }
    const std::vector<RenderingCommandBuffer*>& GetBuffers(int32_t event) const;

    // The buffers of the event whose flag mask shares a bit with mask (-1
    // for all), in list order.
    std::vector<RenderingCommandBuffer*> SelectForExecution(int32_t event, int32_t mask) const;
    // Replays the selected buffers through the installed executor; answers
    // how many ran (0, with a one-time log, without an executor).
    int32_t Execute(int32_t event, int32_t mask, void* passContext, void* nodes) const;
    void CleanupAfterRendering();

private:
    std::vector<std::vector<RenderingCommandBuffer*>> m_Buffers;
    std::vector<std::vector<int32_t>> m_FlagMasks;
};
