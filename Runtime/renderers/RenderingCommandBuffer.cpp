/*
 * Records rendering commands as a byte stream and runs recorded buffers event by event. The
 * recording methods pack a payload that Reserve places behind a 4-byte id; ReadCommands walks the
 * stream with the sizes from CommandSize, so the two must agree on padding and lengths. The event
 * lists pick buffers by flag mask and pass them to the installed executor. Buffers hold references
 * on property blocks and materials, lists hold references on buffers, and CleanupAfterRendering
 * gives back what an execution took.
 */
#include "Runtime/renderers/RenderingCommandBuffer.h"

#include <cstring>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Utilities/OwnerService.h"
#include "Runtime/graphics/TempRenderTexturePool.h"
#include "Runtime/shaders/Material.h"

namespace
{
CommandBufferExecutor s_Executor = nullptr;

// Payload sizes (the bytes after the id) of the fixed-size commands; 0 for
// the sized ones (6, 10, 23-25, 30-32), which are measured from the stream.
constexpr size_t kPayloadSizes[kRenderCommandKindCount] = {12, 80,  88, 88, 16,  24, 0,  24, 16, 28, 0,
                                                           24, 124, 16, 68, 32,  28, 52, 8,  20, 68, 16,
                                                           8,  0,   0,  0,  132, 16, 8,  8,  0,  0,  0};

// alignment has to be a power of two: 13 aligned to 8 is (13 + 7) & ~7 = 16.
size_t StreamAlignUp(size_t value, size_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}

int32_t ReadInt(const std::vector<uint8_t>& stream, size_t at)
{
    int32_t value;
    std::memcpy(&value, stream.data() + at, 4);
    return value;
}

// The size (id included) of the command at offset, or 0 when it does not fit.
size_t CommandSize(const std::vector<uint8_t>& stream, size_t offset, uint32_t kind)
{
    // offset may not lie past the end, or this unsigned difference wraps; kind has to be below
    // kRenderCommandKindCount, as it indexes the size table.
    const size_t left = stream.size() - offset;
    size_t size = 0;
    switch (kind)
    {
    case kSetComputeConstant:
        if (left < 16)
            return 0;
        // The int at 12 is the byte length of the data that follows: 20 gives a command of 36
        // bytes. Read as unsigned, a negative length becomes huge and, with a 64-bit size_t, fails
        // the fit test at the end.
        size = 16 + static_cast<size_t>(static_cast<uint32_t>(ReadInt(stream, offset + 12)));
        break;
    case kSetGlobalFloatArray:
    case kSetGlobalVectorArray:
    case kSetGlobalMatrixArray:
    {
        if (left < 12)
            return 0;
        const int32_t count = ReadInt(stream, offset + 8);
        if (count < 0)
            return 0;
        const size_t element = kind == kSetGlobalFloatArray ? 4 : kind == kSetGlobalVectorArray ? 16 : 64;
        size = 12 + element * static_cast<size_t>(count);
        break;
    }
    case kCopyBufferCounter:
        // The padding before an 8-byte payload depends on where the command starts: at offset 8
        // the payload begins at 16 and the size is 32, at offset 12 it also begins at 16 and the
        // size is 28.
        size = StreamAlignUp(offset + 4, 8) - offset + 24;
        break;
    case kCallDeviceCallback:
        size = StreamAlignUp(offset + 4, 8) - offset + 16;
        break;
    case kMarkerBegin:
    case kMarkerEnd:
        size = StreamAlignUp(offset + 4, 8) - offset + 8;
        break;
    default:
        size = 4 + kPayloadSizes[kind];
        break;
    }
    return size <= left ? size : 0;
}
} // namespace

void SetCommandBufferExecutor(CommandBufferExecutor executor)
{
    s_Executor = executor;
}

RenderingCommandBuffer::RenderingCommandBuffer(const char* name)
    : m_Name(name != nullptr ? name : "")
{
}

RenderingCommandBuffer::RenderingCommandBuffer(const RenderingCommandBuffer& other)
    : ThreadSharedObject()
    , m_Stream(other.m_Stream)
    , m_NodeCount(other.m_NodeCount)
    , m_PropertyBlocks(other.m_PropertyBlocks)
    , m_AcquiredMaterials(other.m_AcquiredMaterials)
    , m_Name(other.m_Name)
{
    // Both buffers release these pointers on their own, so the copy needs its own reference on
    // each.
    for (ShaderPropertySheet* block : m_PropertyBlocks)
        if (block != nullptr)
            block->AddRef();
    for (SharedMaterialData* material : m_AcquiredMaterials)
        if (material != nullptr)
            material->AddRef();
    // The temporaries an execution of the original took stay the original's
    // to give back: were the copy to hold them too, both cleanups would
    // return each one, the second perhaps after the pool lent it again. The
    // copy takes its own when it executes.
}

RenderingCommandBuffer::~RenderingCommandBuffer()
{
    Clear();
    for (SharedMaterialData* material : m_AcquiredMaterials)
        if (material != nullptr)
            material->UnrefAndDelete();
}

// Drops the recording only; temporaries and acquired materials wait for CleanupAfterRendering.
// Indices from AddPropertyBlock are void afterwards and count from 0 again.
void RenderingCommandBuffer::Clear()
{
    m_Stream.clear();
    m_NodeCount = 0;
    for (ShaderPropertySheet* block : m_PropertyBlocks)
        if (block != nullptr)
            block->UnrefAndDelete();
    m_PropertyBlocks.clear();
}

// Undoes an execution and keeps the recording, so the buffer can be executed again. Both lists are
// emptied, so a second call in a row releases nothing twice.
void RenderingCommandBuffer::CleanupAfterRendering()
{
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        for (const Temporary& temporary : m_OwnTemporaries)
            pool->ReleaseTemporary(temporary.texture);
    m_OwnTemporaries.clear();
    m_ActiveTempRTs = nullptr;
    for (SharedMaterialData* material : m_AcquiredMaterials)
        if (material != nullptr)
            material->UnrefAndDelete();
    m_AcquiredMaterials.clear();
}

// Returns an offset instead of a pointer because a later resize may move the stream. With 13 bytes
// recorded, a plain command puts its id at 16 and its payload at 20; a wide one puts its payload
// at 24.
size_t RenderingCommandBuffer::Reserve(RenderCommandKind kind, size_t payloadSize)
{
    const size_t start = StreamAlignUp(m_Stream.size(), 4);
    // Commands holding pointers or 8-byte values start their payload at the
    // next 8-byte boundary.
    const bool wide =
        kind == kCopyBufferCounter || kind == kCallDeviceCallback || kind == kMarkerBegin || kind == kMarkerEnd;
    const size_t payloadStart = wide ? StreamAlignUp(start + 4, 8) : start + 4;
    m_Stream.resize(payloadStart + payloadSize, 0);
    const uint32_t id = kind;
    std::memcpy(m_Stream.data() + start, &id, 4);
    if (kind == kDrawRenderer || kind == kDrawMesh || kind == kDrawMeshInstanced || kind == kDrawMeshInstancedIndirect)
        ++m_NodeCount;
    return payloadStart;
}

// The payload size is not stored in the stream, so it has to be the one CommandSize works out for
// the kind; otherwise ReadCommands would look for the next id in the wrong place.
bool RenderingCommandBuffer::AppendCommand(RenderCommandKind kind, const void* payload, size_t payloadSize)
{
    if (static_cast<uint32_t>(kind) >= kRenderCommandKindCount)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "CommandBuffer %s: unknown command %u", m_Name.c_str(),
                        static_cast<uint32_t>(kind));
        return false;
    }
    const size_t at = Reserve(kind, payloadSize);
    if (payloadSize != 0 && payload != nullptr)
        std::memcpy(m_Stream.data() + at, payload, payloadSize);
    return true;
}

void RenderingCommandBuffer::DrawRenderer(int32_t rendererID, int32_t materialID, int16_t subMesh, int16_t pass)
{
    // Both halves go through uint16_t so that a negative subMesh can't spread its sign bits over
    // the pass: pass 2 with subMesh -1 gives 0x0002FFFF.
    const int32_t packed = static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(pass)) << 16) |
                                                static_cast<uint16_t>(subMesh));
    const int32_t payload[3] = {rendererID, materialID, packed};
    AppendCommand(kDrawRenderer, payload, sizeof(payload));
}

void RenderingCommandBuffer::SetGlobalFloat(int32_t nameID, float value)
{
    uint8_t payload[8];
    std::memcpy(payload, &nameID, 4);
    std::memcpy(payload + 4, &value, 4);
    AppendCommand(kSetGlobalFloat, payload, sizeof(payload));
}

void RenderingCommandBuffer::SetGlobalVector(int32_t nameID, const float value[4])
{
    uint8_t payload[20];
    std::memcpy(payload, &nameID, 4);
    std::memcpy(payload + 4, value, 16);
    AppendCommand(kSetGlobalVector, payload, sizeof(payload));
}

void RenderingCommandBuffer::SetGlobalMatrix(int32_t nameID, const Matrix4x4f& value)
{
    uint8_t payload[68];
    std::memcpy(payload, &nameID, 4);
    std::memcpy(payload + 4, value.m_Data, 64);
    AppendCommand(kSetGlobalMatrix, payload, sizeof(payload));
}

void RenderingCommandBuffer::ClearRenderTarget(const float colour[4], int32_t flags, float depth, int32_t stencil)
{
    uint8_t payload[28];
    std::memcpy(payload, colour, 16);
    std::memcpy(payload + 16, &flags, 4);
    std::memcpy(payload + 20, &depth, 4);
    std::memcpy(payload + 24, &stencil, 4);
    AppendCommand(kClearRenderTarget, payload, sizeof(payload));
}

void RenderingCommandBuffer::AllocateTemporaryTarget(int32_t nameID, const int32_t descriptor[10], int32_t filterMode,
                                                     bool stereoFromDevice)
{
    // Zeroed because only 49 of the 52 bytes are written below; the last three would be undefined
    // otherwise.
    uint8_t payload[52] = {};
    std::memcpy(payload, &nameID, 4);
    std::memcpy(payload + 4, descriptor, 40);
    std::memcpy(payload + 44, &filterMode, 4);
    payload[48] = stereoFromDevice ? 1 : 0;
    AppendCommand(kAllocateTemporaryTarget, payload, sizeof(payload));
}

int32_t RenderingCommandBuffer::AddPropertyBlock(ShaderPropertySheet* block)
{
    if (block == nullptr)
        return -1;
    block->AddRef();
    m_PropertyBlocks.push_back(block);
    return static_cast<int32_t>(m_PropertyBlocks.size()) - 1;
}

// On failure out keeps the entries read before the bad command.
bool RenderingCommandBuffer::ReadCommands(std::vector<CommandStreamEntry>& out) const
{
    out.clear();
    size_t offset = 0;
    while (StreamAlignUp(offset, 4) + 4 <= m_Stream.size())
    {
        offset = StreamAlignUp(offset, 4);
        uint32_t kind;
        std::memcpy(&kind, m_Stream.data() + offset, 4);
        if (kind >= kRenderCommandKindCount)
            return false;
        const size_t size = CommandSize(m_Stream, offset, kind);
        if (size == 0)
            return false;
        out.push_back({static_cast<RenderCommandKind>(kind), offset, size});
        offset += size;
    }
    // A sized command may end off a 4-byte boundary. A stream of 27 bytes fully read gives 28 >=
    // 27 and passes, while offset 28 in a stream of 30 leaves bytes too few for an id and fails.
    return StreamAlignUp(offset, 4) >= m_Stream.size();
}

// offset has to be the start of an id, as listed by ReadCommands; 0 stands for no readable
// command.
size_t RenderingCommandBuffer::GetCommandSize(size_t offset) const
{
    if (offset + 4 > m_Stream.size())
        return 0;
    uint32_t kind;
    std::memcpy(&kind, m_Stream.data() + offset, 4);
    return kind < kRenderCommandKindCount ? CommandSize(m_Stream, offset, kind) : 0;
}

void RenderingCommandBuffer::AppendStreamBytes(const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    m_Stream.insert(m_Stream.end(), bytes, bytes + size);
}

void RenderingCommandBuffer::AddOwnTemporary(int32_t nameID, RenderTexture* texture)
{
    m_OwnTemporaries.push_back({nameID, texture});
}

RenderTexture* RenderingCommandBuffer::FindTempRT(int32_t nameID) const
{
    // CleanupAfterRendering clears this pointer, so a lookup after it is reported here, whereas a
    // name missing from an active list gives a silent null.
    if (m_ActiveTempRTs == nullptr)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "CommandBuffer %s FindTempRT %s called while command buffer is not setup for execution "
                        "(m_ActiveTempRTs is NULL)",
                        m_Name.c_str(), FastPropertyName::GetName(FastPropertyName::FromIndex(nameID)));
        return nullptr;
    }
    for (const Temporary& temporary : *m_ActiveTempRTs)
        if (temporary.nameID == nameID)
            return temporary.texture;
    return nullptr;
}

void RenderingCommandBuffer::AcquireMaterial(SharedMaterialData* material)
{
    if (material == nullptr)
        return;
    material->AddRef();
    m_AcquiredMaterials.push_back(material);
}

// m_Buffers and m_FlagMasks run in parallel: entry i of an event in one belongs to entry i in the
// other. A negative count gives no events.
CommandBufferEventLists::CommandBufferEventLists(int32_t eventCount)
    : m_Buffers(static_cast<size_t>(eventCount > 0 ? eventCount : 0))
    , m_FlagMasks(static_cast<size_t>(eventCount > 0 ? eventCount : 0))
{
}

CommandBufferEventLists::~CommandBufferEventLists()
{
    ClearAll();
}

void CommandBufferEventLists::CopyFrom(const CommandBufferEventLists& other)
{
    // Copying onto itself has to stop here, since ClearAll would empty the source.
    if (&other == this)
        return;
    // References are released before the resize, which would otherwise drop the pointers of
    // surplus events without releasing them.
    ClearAll();
    m_Buffers.resize(other.m_Buffers.size());
    m_FlagMasks = other.m_FlagMasks;
    // The new buffer is not given another reference: the list takes over the one it is created
    // with, and ClearEvent drops it.
    for (size_t event = 0; event < other.m_Buffers.size(); ++event)
        for (RenderingCommandBuffer* buffer : other.m_Buffers[event])
            m_Buffers[event].push_back(new RenderingCommandBuffer(*buffer));
}

bool CommandBufferEventLists::Add(int32_t event, RenderingCommandBuffer* buffer, int32_t flagMask)
{
    if (buffer == nullptr || event < 0 || event >= GetEventCount())
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "CommandBufferEventLists::Add(): event %d out of range (%d events)", event, GetEventCount());
        return false;
    }
    buffer->AddRef();
    m_Buffers[static_cast<size_t>(event)].push_back(buffer);
    m_FlagMasks[static_cast<size_t>(event)].push_back(flagMask);
    return true;
}

void CommandBufferEventLists::ClearEvent(int32_t event)
{
    if (event < 0 || event >= GetEventCount())
        return;
    for (RenderingCommandBuffer* buffer : m_Buffers[static_cast<size_t>(event)])
        buffer->UnrefAndDelete();
    m_Buffers[static_cast<size_t>(event)].clear();
    m_FlagMasks[static_cast<size_t>(event)].clear();
}

void CommandBufferEventLists::ClearAll()
{
    for (int32_t event = 0; event < GetEventCount(); ++event)
        ClearEvent(event);
}

size_t CommandBufferEventLists::TotalCount() const
{
    size_t total = 0;
    for (const auto& list : m_Buffers)
        total += list.size();
    return total;
}

const std::vector<RenderingCommandBuffer*>& CommandBufferEventLists::GetBuffers(int32_t event) const
{
    static const std::vector<RenderingCommandBuffer*> s_None;
    return event >= 0 && event < GetEventCount() ? m_Buffers[static_cast<size_t>(event)] : s_None;
}

std::vector<RenderingCommandBuffer*> CommandBufferEventLists::SelectForExecution(int32_t event, int32_t mask) const
{
    std::vector<RenderingCommandBuffer*> selected;
    if (event < 0 || event >= GetEventCount())
        return selected;
    const auto& buffers = m_Buffers[static_cast<size_t>(event)];
    const auto& masks = m_FlagMasks[static_cast<size_t>(event)];
    // One common bit is enough: flags 0b01 pass a mask of 0b11, and flags of 0 are never chosen.
    // The order of adding is kept.
    for (size_t i = 0; i < buffers.size(); ++i)
        if ((masks[i] & mask) != 0)
            selected.push_back(buffers[i]);
    return selected;
}

int32_t CommandBufferEventLists::Execute(int32_t event, int32_t mask, void* passContext, void* nodes) const
{
    const std::vector<RenderingCommandBuffer*> selected = SelectForExecution(event, mask);
    // Tested before the executor, so the missing service is only reported when there was a buffer
    // to run.
    if (selected.empty())
        return 0;
    if (s_Executor == nullptr)
    {
        LogServiceSkippedOnce("CommandBufferEventLists::Execute: no command-buffer execution, buffers skipped");
        return 0;
    }
    // The selection holds no references of its own, so each buffer has to stay referenced by the
    // lists until its turn is over.
    for (RenderingCommandBuffer* buffer : selected)
    {
        buffer->SetUpForExecution();
        s_Executor(*buffer, passContext, nodes);
    }
    return static_cast<int32_t>(selected.size());
}

// Covers every event, executed or not; a buffer listed twice has nothing left to give back the
// second time.
void CommandBufferEventLists::CleanupAfterRendering()
{
    for (const auto& list : m_Buffers)
        for (RenderingCommandBuffer* buffer : list)
            buffer->CleanupAfterRendering();
}
