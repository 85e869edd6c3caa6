// The client's hand-written operations: mirrors answered without the render
// thread, state caches, records, and the commands that carry data blocks or
// wait for a reply.
#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GfxCommandPayloads.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuSkinning.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/ThreadedDynamicVBO.h"
#include "Runtime/GfxDevice/ThreadedVertexDeclarationCache.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Threads/LockFreeQueue.h"
#include "Runtime/memory/MemoryManager.h"

// Turns one row of the command table into a call of EmitGenerated(). The member pointer goes in as
// a template argument, the gate word is pasted onto VELTO_CLIENT_GATE_, and the arguments travel
// as a tuple of references. Such a tuple is valid only until the end of the full expression, so
// EmitGenerated() must have used or copied the values by the time it returns.
#define VELTO_CLIENT_EMIT_ENTRY(Id, Gate, Flags, Mode, Name, ...)                                                      \
    EmitGenerated<&GfxDevice::Name>(Id, VELTO_CLIENT_GATE_##Gate, Flags, std::forward_as_tuple(__VA_ARGS__))
// The generated command of an operation whose override does client work first.
#define VELTO_CLIENT_EMIT(Name, ...) VELTO_GFX_CMD_##Name(VELTO_CLIENT_EMIT_ENTRY, Name __VA_OPT__(, ) __VA_ARGS__)

namespace
{
// The cast is unchecked. It holds only for records made by this client, such as those from
// AllocRenderSurface(); a surface that belongs to the real device must not come through here. A
// null pointer stays null, which ApplyRenderTargets() relies on for empty slots.
ClientRenderSurface* GfxClientSurface(RenderSurfaceBase* surface)
{
    return static_cast<ClientRenderSurface*>(surface);
}

// The description part of a surface record: everything before the native pointer.
void GfxClientCopyDescription(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    // Just sizeof(RenderSurfaceBase) bytes move, so the fields that ClientRenderSurface adds, such
    // as native and restoreState, keep their values in the destination. That lets two client
    // records share a description while each stays tied to its own real surface. Both pointers
    // must be non-null.
    std::memcpy(static_cast<void*>(destination), source, sizeof(RenderSurfaceBase));
}

// Puts the raw bytes of a record into the stream, so T has to be trivially copyable and the reader
// has to take the same type with the same alignment. A type whose alignment is above 4, for
// instance a payload holding 64-bit pointers, is placed on an 8-byte boundary, and other types on
// a 4-byte one.
template <typename T>
void GfxWriteRecord(ThreadedStreamBuffer& stream, const T& record)
{
    // If the stream hands out no memory, the record is skipped without a report.
    if (void* target = stream.GetWriteData(sizeof(T), alignof(T) > 4 ? 8 : 4))
        std::memcpy(target, &record, sizeof(T));
}

// Writes a byte count and then the characters, so the caller's string may go away once this
// returns. The count includes the terminator: "abc" is sent as 4 followed by four bytes.
void GfxWriteText(ThreadedStreamBuffer& stream, const char* text)
{
    // Null becomes a count of 0, which no real string can produce because its terminator already
    // counts as one byte. The reader can therefore tell a null name from a name without
    // characters.
    const uint32_t length = text != nullptr ? static_cast<uint32_t>(std::strlen(text) + 1) : 0;
    stream.WriteValueType<uint32_t>(length);
    if (length != 0)
    {
        if (void* target = stream.GetWriteData(length))
            std::memcpy(target, text, length);
    }
}

// Block sizes are narrowed to 32 bits when they are written, so larger ones are refused here with
// an error in the log. Call it before WriteCommandId(): once an id is in the stream, its payload
// has to follow, or the reader would take the next command for that payload.
bool GfxClientDataFits(const char* function, size_t size)
{
    // The limit is a multiple of 16, so rounding an accepted size up to 4, 8 or 16 bytes cannot
    // wrap a 32-bit value.
    if (size <= 0xFFFFFFF0u)
        return true;
    VELTO_LOG_ERROR("GfxDeviceClient::%s(): a %zu-byte block cannot travel to the render thread", function, size);
    return false;
}
} // namespace

// ---- Mirrored values and plain state ----

void GfxDeviceClient::ForgetCachedState()
{
    // The base-class state and the client's matrices are reset at once on this thread; the real
    // device is reset when the command reaches it. Commands already in the stream ahead of it
    // still run against the old state, which keeps both sides in the same order.
    GfxDevice::ForgetCachedState();
    ResetClientMatrices();
    VELTO_CLIENT_EMIT(ForgetCachedState);
}
void GfxDeviceClient::BeforePluginEvent() {}
void GfxDeviceClient::AfterPluginEvent() {}
int32_t GfxDeviceClient::GetNativeApiLevel()
{
    // Asked of the real device on the calling thread, with no command and no wait. Without a real
    // device the answer is 0.
    return m_Device != nullptr ? m_Device->GetNativeApiLevel() : 0;
}
void GfxDeviceClient::SetMaxBufferedFrames(int32_t count)
{
    m_MaxBufferedFrames = count;
    VELTO_CLIENT_EMIT(SetMaxBufferedFrames, count);
}

void GfxDeviceClient::Clear(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    // The restore states are bookkeeping for the statistics, so they change only while statistics
    // are gathered. The clear command itself goes out in either case.
    if (m_Stats.IsGathering())
    {
        // Bit 0 of the flags stands for the color targets, and either of the next two bits touches
        // the depth surface. With flags 5 (1 + 4) both kinds are marked as cleared; with flags 2
        // only the depth surface is.
        if ((flags & 1) != 0)
        {
            // The slot count bounds the loop, but a slot below the count may still be null, hence
            // the test inside.
            for (int32_t i = 0; i < m_ActiveColorCount && i < kMaxColorRenderTargets; ++i)
            {
                if (m_ActiveColor[i] != nullptr)
                    m_ActiveColor[i]->restoreState = kSurfaceRestoreCleared;
            }
        }
        if ((flags & 6) != 0 && m_ActiveDepth != nullptr)
            m_ActiveDepth->restoreState = kSurfaceRestoreCleared;
    }
    VELTO_CLIENT_EMIT(Clear, flags, color, depth, stencil);
}

void GfxDeviceClient::SetFlipProjection(bool flip)
{
    // Setting the value that is already in force adds nothing to the stream. The comparison uses
    // the client's mirror, so the render thread need not be asked.
    if (flip == m_FlipProjection)
        return;
    GfxDevice::SetFlipProjection(flip);
    VELTO_CLIENT_EMIT(SetFlipProjection, flip);
}

int32_t GfxDeviceClient::GetGraphicsJobThreadCount()
{
    return m_Device != nullptr ? m_Device->GetGraphicsJobThreadCount() : 0;
}
int32_t GfxDeviceClient::GetMinItemsPerGraphicsJob()
{
    return m_Device != nullptr ? m_Device->GetMinItemsPerGraphicsJob() : 0;
}

template <typename Desc, typename Real>
const Real* GfxDeviceClient::CreateState(std::map<std::vector<uint8_t>, ClientStateRecord<Desc>*>& cache,
                                         const Desc& desc, uint32_t id, const Real* (GfxDevice::*create)(const Desc&))
{
    // The cache key is the descriptor's raw bytes, compared byte for byte by the map. Padding
    // counts as well: two descriptors with equal fields but different padding bytes get two
    // records.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&desc);
    std::vector<uint8_t> key(bytes, bytes + sizeof(Desc));
    auto found = cache.find(key);
    // What callers receive is the address of the client's record dressed up as a device state.
    // They may compare it and hand it back, but must not read through it as a Real object. Equal
    // keys give the same address, so comparing pointers is enough to compare cached states.
    if (found != cache.end())
        return reinterpret_cast<const Real*>(found->second);
    auto* record = VELTO_NEW(ClientStateRecord<Desc>, kMemGfxDevice);
    // The descriptor has to be stored before the command is written, because the command carries
    // nothing but the record's address.
    record->desc = desc;
    cache.emplace(std::move(key), record);
    if (!m_Serializing)
    {
        // Outside serialization the real state is made at once. Without a device the record is
        // still cached and returned, just without a real state created for it.
        if (m_Device != nullptr)
            record->real = (m_Device->*create)(desc);
    }
    else
    {
        WriteCommandId(id);
        m_CurrentStream->WriteValueType<void*>(record);
        Submit();
    }
    return reinterpret_cast<const Real*>(record);
}

const DeviceBlendState* GfxDeviceClient::CreateBlendState(const BlendStateDesc& desc)
{
    // The command id and the member pointer must name the same operation. The id is used when the
    // call goes into a stream and the pointer when the device is called directly, and nothing
    // checks that the two agree. The same holds for the three functions that follow.
    return CreateState(m_BlendStates, desc, 10008, &GfxDevice::CreateBlendState);
}
const DeviceDepthState* GfxDeviceClient::CreateDepthState(const DepthStateDesc& desc)
{
    return CreateState(m_DepthStates, desc, 10009, &GfxDevice::CreateDepthState);
}
const DeviceStencilState* GfxDeviceClient::CreateStencilState(const StencilStateDesc& desc)
{
    return CreateState(m_StencilStates, desc, 10010, &GfxDevice::CreateStencilState);
}
const DeviceRasterState* GfxDeviceClient::CreateRasterState(const RasterStateDesc& desc)
{
    return CreateState(m_RasterStates, desc, 10011, &GfxDevice::CreateRasterState);
}

void GfxDeviceClient::SetRecordedValue(int32_t value)
{
    // No command is sent. The value is kept in the client and in the current context, so whoever
    // works with that context later finds the value that was set while it was current.
    m_RecordedValue = value;
    m_CurrentContext->recordedValue = value;
}
void GfxDeviceClient::SetSRGBWrite(bool enabled)
{
    m_SRGBWrite = enabled;
    VELTO_CLIENT_EMIT(SetSRGBWrite, enabled);
}
bool GfxDeviceClient::GetSRGBWrite()
{
    return m_SRGBWrite;
}
void GfxDeviceClient::SetInvertWinding(bool invert)
{
    // The mirror keeps the caller's plain value, while the command carries the exclusive-or with
    // the backface mode. With the mode on, true is sent as false and false as true; with the mode
    // off, the value is sent as given. The result is computed at this moment, so a later change of
    // m_UserBackfaceMode does not alter what was sent.
    m_InvertWinding = invert;
    // The real device is given the inversion with the user backface mode
    // folded in; the mode itself stays on this side.
    VELTO_CLIENT_EMIT(SetInvertWinding, invert != m_UserBackfaceMode);
}
void GfxDeviceClient::SetForcedCullMode(int32_t mode)
{
    m_ForcedCullMode = mode;
    VELTO_CLIENT_EMIT(SetForcedCullMode, mode);
}
void GfxDeviceClient::SetWireframe(bool enabled)
{
    m_Wireframe = enabled;
    VELTO_CLIENT_EMIT(SetWireframe, enabled);
}
bool GfxDeviceClient::GetWireframe()
{
    return m_Wireframe;
}
void GfxDeviceClient::StoreWorldTransform(const Matrix4x4f& matrix)
{
    // The base class stores the matrix on this side first, so the client can answer questions
    // about it without the render thread. The command then brings the same matrix to the real
    // device. The view and projection setters follow the same two steps.
    GfxDevice::StoreWorldTransform(matrix);
    VELTO_CLIENT_EMIT(StoreWorldTransform, matrix);
}
void GfxDeviceClient::StoreViewTransform(const Matrix4x4f& matrix)
{
    GfxDevice::StoreViewTransform(matrix);
    VELTO_CLIENT_EMIT(StoreViewTransform, matrix);
}
void GfxDeviceClient::StoreProjection(const Matrix4x4f& matrix)
{
    GfxDevice::StoreProjection(matrix);
    VELTO_CLIENT_EMIT(StoreProjection, matrix);
}
void GfxDeviceClient::UpdateViewProjectionMatrices()
{
    // The combination is run twice: here on the matrices the client has stored, and on the real
    // device when the command arrives. Store the new view and projection before calling this, so
    // that both runs work from them.
    GfxDevice::UpdateViewProjectionMatrices();
    VELTO_CLIENT_EMIT(UpdateViewProjectionMatrices);
}
void GfxDeviceClient::SetViewport(const GfxRect& rect)
{
    m_Viewport = rect;
    VELTO_CLIENT_EMIT(SetViewport, rect);
}
GfxRect GfxDeviceClient::GetViewport()
{
    return m_Viewport;
}
void GfxDeviceClient::SetScissorRect(const GfxRect& rect)
{
    // The rectangle and the enabled state are held apart. DisableScissor() resets only the state,
    // so GetScissorRect() goes on returning the last rectangle that was set, and callers who care
    // must ask IsScissorEnabled() too.
    m_ScissorRect = rect;
    m_ScissorState = 1;
    VELTO_CLIENT_EMIT(SetScissorRect, rect);
}
void GfxDeviceClient::DisableScissor()
{
    m_ScissorState = 0;
    VELTO_CLIENT_EMIT(DisableScissor);
}
bool GfxDeviceClient::IsScissorEnabled()
{
    return m_ScissorState == 1;
}
GfxRect GfxDeviceClient::GetScissorRect()
{
    return m_ScissorRect;
}

void GfxDeviceClient::SetTextures(int32_t stage, int32_t count, const TextureBinding* bindings)
{
    // A negative count, or a positive one without an array, is treated as an empty list. The
    // command still goes out with a count of 0, so the call keeps its place in the sequence.
    if (count < 0 || (count > 0 && bindings == nullptr))
        count = 0;
    if (!m_Serializing)
    {
        if (m_Device != nullptr)
            m_Device->SetTextures(stage, count, bindings);
        return;
    }
    // Layout: command id, stage, count, then that many binding records. The count comes before the
    // records because the reader needs it to know where the next command starts.
    WriteCommandId(10031);
    m_CurrentStream->WriteValueType<int32_t>(stage);
    m_CurrentStream->WriteValueType<int32_t>(count);
    for (int32_t i = 0; i < count; ++i)
        GfxWriteRecord(*m_CurrentStream, bindings[i]);
}

// ---- Programs ----

GpuProgram* GfxDeviceClient::CreateGpuProgram(int32_t type, const char* source, GpuProgramCreateOutput* output)
{
    // There are four outcomes: null without a device, a direct call, a call inside an ownership
    // window, or a call queued for the worker. In each case the result is known on return, so the
    // caller never holds an unfinished program.
    if (m_Device == nullptr)
        return nullptr;
    // The device's own thread must take the direct route. If it queued the call it would wait
    // below for work that only it could do.
    if (!m_Threaded || IsUnderlyingGfxDeviceThread())
        return m_Device->CreateGpuProgram(type, source, output);
    // Without a running worker thread nobody would take the call from the queue, so it is made
    // from here while this thread owns the device.
    if (m_Worker == nullptr || !m_Worker->HasThread())
        return CallInOwnershipWindow<&GfxDevice::CreateGpuProgram>(std::forward_as_tuple(type, source, output));
    // The request holds the caller's source and output pointers, not copies. That works because
    // this thread stays blocked in Wait() until the worker is done with them.
    auto* call = VELTO_NEW(QueuedProgramCall, kMemTempJobAlloc);
    call->kind = type;
    call->source = source;
    call->output = output;
    auto* node = VELTO_NEW(LockFreeQueueNode, kMemThread);
    node->payload[0] = call;
    // The call must be in the queue before the command id is written, so that the worker finds it
    // there when it reads the id. The node is not freed here; it belongs to the consumer of the
    // queue from now on.
    m_Worker->m_CallQueue->Enqueue(node);
    // The command goes into the live stream of context 0, not into m_CurrentStream. While a
    // display list is being recorded the current stream is the list's, which is not executed now,
    // and the wait below would not end.
    ThreadedStreamBuffer& live = *m_Contexts[0].stream;
    live.WriteValueType<uint32_t>(10174);
    live.SubmitWrites();
    // The result has to be read before the request is deleted, and the request may be deleted only
    // after the worker has signalled it.
    call->done.Wait();
    GpuProgram* result = call->result;
    VELTO_DELETE(call, kMemTempJobAlloc);
    return result;
}

void GfxDeviceClient::SetShadersMainThread(GpuProgram* const* programs, const GpuProgramParameters* const* parameters,
                                           GpuProgramValueSource* source, const ShaderPropertySheet* sheet)
{
    // Fixed copies of six stages each are taken, with null in unused slots. When programs is null,
    // both arrays stay empty and the call goes on, which unbinds the shaders instead of being
    // ignored.
    GpuProgram* stagePrograms[6] = {};
    const GpuProgramParameters* stageParameters[6] = {};
    // The flags are rebuilt from nothing on each call, so IsShaderActive() reports the programs of
    // the latest call and no leftovers from an earlier one.
    for (bool& stage : m_CurrentContext->activeStages)
        stage = false;
    if (programs != nullptr)
    {
        for (int32_t i = 0; i < 6; ++i)
        {
            if (programs[i] == nullptr)
                continue;
            stagePrograms[i] = programs[i];
            stageParameters[i] = parameters != nullptr ? parameters[i] : nullptr;
            // A slot is marked active when the program's kind equals the slot number. Kind 6 can
            // match no slot, as they run from 0 to 5; such a program marks stages 1 and 2 instead,
            // wherever it is placed. A program whose kind does not match is still passed on to the
            // device.
            const int32_t kind = programs[i]->m_ProgramKind;
            if (kind == i)
                m_CurrentContext->activeStages[i] = true;
            if (kind == 6)
                m_CurrentContext->activeStages[1] = m_CurrentContext->activeStages[2] = true;
        }
    }
    m_CurrentContext->shadersSet = true;
    if (m_Device == nullptr)
        return;
    // The value streams are written here, on the thread that owns the sheets;
    // a stage without a parameter set or a source gets an empty stream.
    const auto writeStream = [&](int32_t stage, std::vector<uint8_t>& out, GpuProgramPatchRecorder* recorder)
    {
        if (stageParameters[stage] == nullptr || source == nullptr)
            return;
        if (recorder != nullptr)
            WriteParameterValueStream(*stageParameters[stage], *source, out, *recorder);
        else
            WriteParameterValueStream(*stageParameters[stage], *source, false, out);
    };
    if (!m_Device->IsThreadable())
    {
        // A device that reads the sheets itself must be called where the
        // sheets are: it cannot be kept in a list.
        CallInOwnershipWindow<&GfxDevice::SetShadersMainThread>(
            std::forward_as_tuple(stagePrograms, stageParameters, source, sheet));
        return;
    }
    if (!m_Serializing)
    {
        // The records point into these vectors and the buffers array points at the records, so all
        // three must stay in place until SetShadersThreadable() has returned. Stages without a
        // program keep a null buffer pointer.
        std::vector<uint8_t> streams[6];
        GpuProgramParameterRecord records[6];
        const void* buffers[6] = {};
        for (int32_t i = 0; i < 6; ++i)
        {
            if (stagePrograms[i] == nullptr)
                continue;
            writeStream(i, streams[i], nullptr);
            records[i] = GpuProgramParameterRecord{stageParameters[i], streams[i].data(), streams[i].size()};
            buffers[i] = &records[i];
        }
        // The cast depends on the IsThreadable() test above: a device that answers no has already
        // left the function by then.
        static_cast<GfxThreadableDevice*>(m_Device)->SetShadersThreadable(stagePrograms, buffers);
        m_Device->ClearDirtyFlags();
        return;
    }
    // Layout: id, six program pointers, six parameter-set pointers, then a 32-bit size and a value
    // block for each stage that has a program. With programs in stages 0 and 4, two blocks follow.
    // The reader must skip the null stages in the same way, or it would take a size from the wrong
    // place.
    WriteCommandId(10035);
    struct StagePointers
    {
        GpuProgram* programs[6];
        const GpuProgramParameters* parameters[6];
    } pointers;
    std::memcpy(pointers.programs, stagePrograms, sizeof(stagePrograms));
    std::memcpy(pointers.parameters, stageParameters, sizeof(stageParameters));
    GfxWriteRecord(*m_CurrentStream, pointers);
    // One vector serves the stages in turn. It is cleared before each use, since the writer adds
    // to what it is given and the old bytes would otherwise be sent again with the next stage.
    std::vector<uint8_t> stream;
    for (int32_t i = 0; i < 6; ++i)
    {
        if (stagePrograms[i] == nullptr)
            continue;
        stream.clear();
        if (m_RecordingDepth > 0)
        {
            // The block lies inline right after its size: each value that
            // depends on the call is noted where the list can write it again.
            GpuProgramPatchRecorder recorder;
            // The patches go to the current context, so the notes of the stages collect in one
            // place that belongs to the list being recorded.
            recorder.patches = m_CurrentContext->patches;
            // The 4 accounts for the size field written before the block. If the stream stands at
            // 200, the size takes bytes 200 to 203 and the first value lies at 204. Changing the
            // width of that field means changing this number too, or later patches would hit the
            // wrong bytes.
            recorder.streamPosition = m_CurrentStream->GetWritePosition() + 4;
            writeStream(i, stream, &recorder);
            // A value that cannot be written again at replay makes the whole recording unusable,
            // so the context is marked. The command is still completed, which leaves the stream
            // readable.
            if (!recorder.keepable)
                m_CurrentContext->cannotRecord = true;
        }
        else
            writeStream(i, stream, nullptr);
        m_CurrentStream->WriteValueType<int32_t>(static_cast<int32_t>(stream.size()));
        WriteBufferData(stream.data(), static_cast<uint32_t>(stream.size()), false);
    }
    Submit();
}

void GfxDeviceClient::SetShaderPropertiesCopied(const ShaderPropertySheet& sheet)
{
    // An empty sheet would change nothing, so neither a call nor a command is made for it.
    if (sheet.PropertyCount() == 0)
        return;
    if (!m_Serializing)
    {
        if (m_Device != nullptr)
            m_Device->SetShaderPropertiesCopied(sheet);
        return;
    }
    WriteSheetCommand(10033, sheet);
}

void GfxDeviceClient::SetShaderPropertiesShared(const ShaderPropertySheet& sheet)
{
    if (sheet.PropertyCount() == 0)
        return;
    if (!m_Serializing)
    {
        if (m_Device != nullptr)
            m_Device->SetShaderPropertiesShared(sheet);
        return;
    }
    // The callers' sheets live on their stacks or are freed right after the
    // call, and a list may replay the command after that: the render thread
    // gets a copy of the values, never the caller's object.
    WriteSheetCommand(10034, sheet);
}

void GfxDeviceClient::WriteSheetCommand(uint32_t id, const ShaderPropertySheet& sheet)
{
    // The sheet is flattened into a local block first, because its byte count has to stand in the
    // stream ahead of the data. The count is written as 64 bits, unlike the 32-bit size used for
    // the shader stage blocks.
    std::vector<uint8_t> block;
    sheet.AppendSerialized(block);
    WriteCommandId(id);
    m_CurrentStream->WriteValueType<uint64_t>(block.size());
    WriteBufferData(block.data(), static_cast<uint32_t>(block.size()), false);
}

bool GfxDeviceClient::IsShaderActive(int32_t stage)
{
    // The range is tested before the array is read, so a stage below 0 or above 5 is simply
    // inactive. The answer belongs to the current context and changes when another context becomes
    // current.
    return stage >= 0 && stage < 6 && m_CurrentContext->activeStages[stage];
}
void GfxDeviceClient::DestroyShaderProgramData(void* subProgram)
{
    // Destruction may happen once only. The context is marked first, since a display list that
    // replayed this command would destroy the same data again.
    MarkContext();
    VELTO_CLIENT_EMIT(DestroyShaderProgramData, subProgram);
}
void GfxDeviceClient::DestroyGpuProgram(GpuProgram* program)
{
    // On the device's own thread, or without threading, the program is destroyed at once.
    // Elsewhere it goes through the stream, so that commands already written which still use the
    // program run first.
    if (m_Threaded && !IsUnderlyingGfxDeviceThread())
    {
        m_CurrentContext->cannotRecord = true;
        VELTO_CLIENT_EMIT(DestroyGpuProgram, program);
        return;
    }
    if (m_Device != nullptr)
        m_Device->DestroyGpuProgram(program);
}

void GfxDeviceClient::SetUniformBlockData(GfxBuffer* buffer, size_t size, const void* data)
{
    if (!m_Serializing)
    {
        // The caller holds a client record. The real device knows nothing of those, so the record
        // is exchanged for the real buffer before a direct call.
        if (m_Device != nullptr)
            m_Device->SetUniformBlockData(GfxTranslateRecord(*m_Device, buffer), size, data);
        return;
    }
    if (!GfxClientDataFits("SetUniformBlockData", size))
        return;
    WriteCommandId(10037);
    m_CurrentStream->WriteValueType<GfxBuffer*>(buffer);
    m_CurrentStream->WriteValueType<uint64_t>(size);
    // This byte tells the reader whether a block follows. The size alone cannot, since a call may
    // give a size with a null pointer.
    m_CurrentStream->WriteValueType<uint8_t>(data != nullptr ? 1 : 0);
    if (data != nullptr)
        WriteBufferData(data, static_cast<uint32_t>(size), false);
    else
        Submit();
}

// ---- Buffers ----

GfxBuffer* GfxDeviceClient::CreateBuffer(const GfxBufferDesc& desc, const void* initialData, uint32_t mode)
{
    // The size is tested before anything is allocated, so a refused call leaves no record in
    // m_Buffers. Without initial data, or on the direct route, no bytes travel through the stream
    // and the limit does not apply.
    if (m_Serializing && initialData != nullptr && !GfxClientDataFits("CreateBuffer", desc.size))
        return nullptr;
    // The record is the buffer as far as the caller is concerned. When serializing, it is returned
    // before the real buffer exists; commands written after this one may name it at once, because
    // the stream keeps their order.
    auto* record = VELTO_NEW(ThreadedBuffer, kMemGfxThread, desc);
    m_Buffers.Register(record);
    if (!m_Serializing)
    {
        if (m_Device != nullptr)
            record->m_Real = m_Device->CreateBuffer(desc, initialData, mode);
        return record;
    }
    // The descriptor is not part of the command: the record was built from it and travels by
    // address. The byte after the record says whether a data block follows.
    WriteCommandId(10107);
    m_CurrentStream->WriteValueType<GfxBuffer*>(record);
    m_CurrentStream->WriteValueType<uint8_t>(initialData != nullptr ? 1 : 0);
    m_CurrentStream->WriteValueType<uint32_t>(mode);
    if (initialData != nullptr)
        WriteBufferData(initialData, static_cast<uint32_t>(desc.size), (mode & 1) != 0);
    else
        Submit();
    return record;
}

void GfxDeviceClient::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    if (buffer == nullptr)
        return;
    if (!m_Serializing)
    {
        if (m_Device != nullptr)
            m_Device->UpdateBuffer(GfxTranslateRecord(*m_Device, buffer), data, flags);
        return;
    }
    // No length is passed in, so the size from the buffer's descriptor is used. The caller's data
    // must hold that many bytes, even when only a part of them has changed.
    if (data != nullptr && !GfxClientDataFits("UpdateBuffer", buffer->GetDesc().size))
        return;
    WriteCommandId(10109);
    m_CurrentStream->WriteValueType<GfxBuffer*>(buffer);
    m_CurrentStream->WriteValueType<uint32_t>(flags);
    m_CurrentStream->WriteValueType<uint32_t>(data != nullptr ? 1 : 0);
    if (data != nullptr)
        WriteBufferData(data, static_cast<uint32_t>(buffer->GetDesc().size), (flags & 1) != 0);
    else
        Submit();
}

void* GfxDeviceClient::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    if (buffer == nullptr)
        return nullptr;
    // On the direct route the caller gets the pointer the real device returns, and no staging
    // memory is used.
    if (!m_Serializing)
        return m_Device != nullptr ? m_Device->BeginBufferWrite(GfxTranslateRecord(*m_Device, buffer), offset, size)
                                   : nullptr;
    auto* record = static_cast<ThreadedBuffer*>(buffer);
    // Offset 0 with size 0 means the whole buffer: for a 4096-byte buffer the size becomes 4096.
    // Size 0 at another offset is not widened; it leads to no staging block and a null result.
    if (offset == 0 && size == 0)
        size = record->GetDesc().size;
    if (!GfxClientDataFits("BeginBufferWrite", size))
        return nullptr;
    // A write that was begun and not ended is dropped here. The pointer handed out for it is
    // invalid from now on, so a buffer has at most one open write.
    VELTO_FREE(kMemGfxThread, record->m_PendingMemory);
    record->m_PendingMemory = size != 0 ? VELTO_MALLOC_ALIGNED(kMemGfxThread, size, 32) : nullptr;
    record->m_PendingOffset = offset;
    // If no memory was obtained, the pending size is 0 as well. EndBufferWrite() then cuts any
    // byte count down to 0 and sends nothing, so it does not read from a null block.
    record->m_PendingSize = record->m_PendingMemory != nullptr ? size : 0;
    return record->m_PendingMemory;
}

void GfxDeviceClient::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    if (buffer == nullptr)
        return;
    if (!m_Serializing)
    {
        if (m_Device != nullptr)
            m_Device->EndBufferWrite(GfxTranslateRecord(*m_Device, buffer), bytesWritten);
        return;
    }
    auto* record = static_cast<ThreadedBuffer*>(buffer);
    if (bytesWritten > record->m_PendingSize)
    {
        // The staging block holds only what BeginBufferWrite asked for.
        VELTO_LOG_ERROR("GfxDeviceClient::EndBufferWrite(): %zu bytes written into a %llu-byte write", bytesWritten,
                        static_cast<unsigned long long>(record->m_PendingSize));
        bytesWritten = record->m_PendingSize;
    }
    // With nothing written there is no command, but the staging block is still given back below.
    // The offset sent is the one from BeginBufferWrite(), so the bytes are taken from the start of
    // the block: 100 bytes written after a begin at offset 256 land at 256 to 355.
    if (bytesWritten != 0)
    {
        WriteCommandId(10110);
        m_CurrentStream->WriteValueType<GfxBuffer*>(buffer);
        m_CurrentStream->WriteValueType<uint64_t>(record->m_PendingOffset);
        m_CurrentStream->WriteValueType<uint64_t>(bytesWritten);
        WriteBufferData(record->m_PendingMemory, static_cast<uint32_t>(bytesWritten), false);
    }
    // The staging block is freed as soon as the command is written. This relies on
    // WriteBufferData() being finished with the source memory when it returns.
    VELTO_FREE(kMemGfxThread, record->m_PendingMemory);
    record->m_PendingMemory = nullptr;
    record->m_PendingOffset = record->m_PendingSize = 0;
}

void GfxDeviceClient::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    auto* record = static_cast<ThreadedBuffer*>(buffer);
    // The record leaves the register and loses its staging block at once, on this thread. No
    // command refers to that block by address, so nothing in the stream is affected.
    m_Buffers.Unregister(record);
    VELTO_FREE(kMemGfxThread, record->m_PendingMemory);
    record->m_PendingMemory = nullptr;
    // When serializing, the record itself is not deleted here, because commands ahead in the
    // stream may still name it. Its ownership passes on with the command, and the caller must not
    // use the pointer again.
    if (m_Serializing)
    {
        WriteCommandId(10108);
        m_CurrentStream->WriteValueType<GfxBuffer*>(buffer);
        Submit();
        return;
    }
    if (m_Device != nullptr && record->m_Real != nullptr)
        m_Device->DeleteBuffer(record->m_Real);
    VELTO_DELETE(record, kMemGfxThread);
}

VertexDeclaration* GfxDeviceClient::GetVertexDeclaration(const VertexChannelLayout& layout)
{
    return m_Declarations->GetVertexDeclaration(layout);
}

void GfxDeviceClient::PublishVertexDeclarations()
{
    if (m_Declarations != nullptr)
        m_Declarations->PublishPending();
}

void GfxDeviceClient::DrawBuffers(GfxBuffer* indexBuffer, const VertexStream* streams, int32_t streamCount,
                                  const DrawRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
                                  uint32_t channels)
{
    // Bad counts and null arrays become 0, so the copies and loops below have nothing to read. The
    // draw is still issued, with whatever part of the input was usable.
    if (streamCount < 0 || streams == nullptr)
        streamCount = 0;
    if (rangeCount < 0 || ranges == nullptr)
        rangeCount = 0;
    if (!m_Threaded)
    {
        if (m_Device == nullptr)
            return;
        // The streams are copied because the caller's array is read-only and names client records.
        // In the copy only the buffer field is exchanged for the real one; the rest is passed on
        // as it was.
        std::vector<VertexStream> real(streams, streams + streamCount);
        for (VertexStream& stream : real)
            stream.buffer = GfxTranslateRecord(*m_Device, stream.buffer);
        m_Device->DrawBuffers(GfxTranslateRecord(*m_Device, indexBuffer), real.data(), streamCount, ranges, rangeCount,
                              GfxTranslateRecord(*m_Device, declaration), channels);
        return;
    }
    // Layout: id, a payload with both counts, the streams, then the ranges. The records keep the
    // client's pointers, which are translated when the command executes, after any earlier
    // CreateBuffer command has run.
    WriteCommandId(10112);
    GfxWriteRecord(*m_CurrentStream,
                   GfxDrawBuffersPayload{indexBuffer, streamCount, rangeCount, declaration, channels, 0});
    for (int32_t i = 0; i < streamCount; ++i)
        GfxWriteRecord(*m_CurrentStream, streams[i]);
    for (int32_t i = 0; i < rangeCount; ++i)
        GfxWriteRecord(*m_CurrentStream, ranges[i]);
    Submit();
}

void GfxDeviceClient::DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStream* streams, int32_t streamCount,
                                          int32_t topology, int32_t argumentsBufferID, uint32_t argumentsOffset,
                                          VertexDeclaration* declaration, uint32_t channels)
{
    if (streamCount < 0 || streams == nullptr)
        streamCount = 0;
    if (!m_Threaded)
    {
        if (m_Device == nullptr)
            return;
        // As in DrawBuffers(), a copy of the streams receives the real buffers. The buffer with
        // the draw arguments is named by an id and not by a client record, so it needs no
        // translation.
        std::vector<VertexStream> real(streams, streams + streamCount);
        for (VertexStream& stream : real)
            stream.buffer = GfxTranslateRecord(*m_Device, stream.buffer);
        m_Device->DrawBuffersIndirect(GfxTranslateRecord(*m_Device, indexBuffer), real.data(), streamCount, topology,
                                      argumentsBufferID, argumentsOffset, GfxTranslateRecord(*m_Device, declaration),
                                      channels);
        return;
    }
    WriteCommandId(10113);
    GfxWriteRecord(*m_CurrentStream, GfxDrawBuffersIndirectPayload{indexBuffer, streamCount, declaration, topology,
                                                                   argumentsBufferID, argumentsOffset, channels});
    for (int32_t i = 0; i < streamCount; ++i)
        GfxWriteRecord(*m_CurrentStream, streams[i]);
    Submit();
}

// ---- Skinning ----

GPUSkinPoseBuffer* GfxDeviceClient::CreateGpuSkinPoseBuffer()
{
    // The client's record is returned in both modes. With threading it comes back before the real
    // pose buffer exists, and the command tells the render thread which record to complete.
    auto* record = VELTO_NEW(ThreadedGPUSkinPoseBuffer, kMemGfxThread);
    if (!m_Threaded)
    {
        if (m_Device != nullptr)
            record->m_Real = m_Device->CreateGpuSkinPoseBuffer();
        return record;
    }
    WriteCommandId(10051);
    m_CurrentStream->WriteValueType<GPUSkinPoseBuffer*>(record);
    Submit();
    return record;
}

void GfxDeviceClient::DeleteGpuSkinPoseBuffer(GPUSkinPoseBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    auto* record = static_cast<ThreadedGPUSkinPoseBuffer*>(buffer);
    // Without threading, the real buffer goes first and then the record that points to it. With
    // threading, the record has to live until the command is executed, so it is not deleted on
    // this side.
    if (!m_Threaded)
    {
        if (m_Device != nullptr && record->m_Real != nullptr)
            m_Device->DeleteGpuSkinPoseBuffer(record->m_Real);
        VELTO_DELETE(record, kMemGfxThread);
        return;
    }
    WriteCommandId(10052);
    m_CurrentStream->WriteValueType<GPUSkinPoseBuffer*>(record);
    Submit();
}

void GfxDeviceClient::UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const Matrix4x4f* bones, uint32_t boneCount)
{
    if (buffer == nullptr)
        return;
    if (bones == nullptr)
        boneCount = 0;
    auto* record = static_cast<ThreadedGPUSkinPoseBuffer*>(buffer);
    // The count is mirrored in the record at once, so this thread can read it before the matrices
    // have reached the device. Null bones count as zero bones.
    record->SetBoneCount(boneCount);
    if (!m_Threaded)
    {
        if (m_Device != nullptr)
            m_Device->UpdateSkinPoseBuffer(record->m_Real, bones, boneCount);
        return;
    }
    // The product is formed in size_t, before any narrowing. With 64-byte matrices, 67,108,864
    // bones make exactly 4 GiB: a 32-bit product would wrap to 0 and pass, while this one is
    // refused. Once the test has passed, the 32-bit product further down is exact.
    if (!GfxClientDataFits("UpdateSkinPoseBuffer", size_t(boneCount) * sizeof(Matrix4x4f)))
        return;
    WriteCommandId(10053);
    m_CurrentStream->WriteValueType<GPUSkinPoseBuffer*>(record);
    m_CurrentStream->WriteValueType<uint32_t>(boneCount);
    WriteBufferData(bones, boneCount * static_cast<uint32_t>(sizeof(Matrix4x4f)), false);
}

// ---- Surfaces and targets ----

void GfxDeviceClient::DiscardContents(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    // With the state set to none, ApplyRenderTargets() will not report this surface as left with
    // contents when it is unbound, as its contents are no longer wanted.
    GfxClientSurface(surface)->restoreState = kSurfaceRestoreNone;
    surface->loadAction = 2;
    VELTO_CLIENT_EMIT(DiscardContents, surface);
}
void GfxDeviceClient::ClearRestoreFlags()
{
    // The loop covers the whole array and not just the active count, as unused slots are null and
    // skipped. This is client bookkeeping; no command is sent.
    for (ClientRenderSurface* surface : m_ActiveColor)
    {
        if (surface != nullptr)
            surface->restoreState = kSurfaceRestoreNone;
    }
    if (m_ActiveDepth != nullptr)
        m_ActiveDepth->restoreState = kSurfaceRestoreNone;
}
void GfxDeviceClient::ClearRestoreFlag(RenderSurfaceBase* surface)
{
    if (surface != nullptr)
        GfxClientSurface(surface)->restoreState = kSurfaceRestoreNone;
}
RenderSurfaceBase* GfxDeviceClient::GetActiveRenderColorSurface(int32_t index)
{
    // An index outside the array gives null, the same answer as for an empty slot, so callers can
    // loop past the active count without a test of their own.
    return index >= 0 && index < kMaxColorRenderTargets ? m_ActiveColor[index] : nullptr;
}
RenderSurfaceBase* GfxDeviceClient::GetActiveRenderDepthSurface()
{
    return m_ActiveDepth;
}
int32_t GfxDeviceClient::GetActiveRenderTargetCount()
{
    return m_ActiveColorCount;
}
int32_t GfxDeviceClient::GetActiveTargetWidth()
{
    const ClientRenderSurface* first = m_ActiveColor[0];
    if (first == nullptr)
        return 0;
    // The client's own width wins. Only when it is 0 and a real surface is attached is that
    // surface asked: a record of width 0 over a 1920-wide real surface reports 1920. The height is
    // found in the same way. Only color slot 0 is looked at.
    return first->width != 0 || first->native == nullptr ? first->width : first->native->width;
}
int32_t GfxDeviceClient::GetActiveTargetHeight()
{
    const ClientRenderSurface* first = m_ActiveColor[0];
    if (first == nullptr)
        return 0;
    return first->height != 0 || first->native == nullptr ? first->height : first->native->height;
}
bool GfxDeviceClient::IsActiveTargetBackBuffer()
{
    return m_ActiveColor[0] != nullptr && m_ActiveColor[0]->backBuffer;
}

void GfxDeviceClient::StoreBackBufferSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    // The client's back buffer records keep their addresses and receive just the new description,
    // so pointers to them held elsewhere stay good. The comparison avoids copying a record onto
    // itself, which memcpy does not allow.
    if (color != nullptr && color != m_BackBufferColor)
        GfxClientCopyDescription(m_BackBufferColor, color);
    if (depth != nullptr && depth != m_BackBufferDepth)
        GfxClientCopyDescription(m_BackBufferDepth, depth);
    // Set after the copies, so both records count as back buffers whatever the copied descriptions
    // said. FreeRenderSurface() does not go by this flag; it compares addresses.
    m_BackBufferColor->backBuffer = m_BackBufferDepth->backBuffer = true;
    if (!m_Serializing)
    {
        if (m_Device != nullptr)
            m_Device->StoreBackBufferSurfaces(GfxTranslateRecord(*m_Device, color),
                                              GfxTranslateRecord(*m_Device, depth));
        return;
    }
    WriteCommandId(10063);
    m_CurrentStream->WriteValueType<RenderSurfaceBase*>(color);
    m_CurrentStream->WriteValueType<RenderSurfaceBase*>(depth);
    Submit();
}

size_t GfxDeviceClient::GetRenderSurfaceRecordSize(bool)
{
    // Code that reserves memory for a surface record must make room for the client's larger type,
    // not for the base alone, since the functions here cast to it and use the added fields.
    return sizeof(ClientRenderSurface);
}

RenderSurfaceBase* GfxDeviceClient::AllocRenderSurface(bool isColor)
{
    // The record is usable as a handle straight away. Its native surface is set here on the direct
    // route and otherwise when the command is executed, so do not read native on this thread right
    // after the call.
    ClientRenderSurface* record = NewSurfaceRecord(isColor, kMemGfxThread);
    if (!m_Serializing)
    {
        if (m_Device != nullptr)
            record->native = m_Device->AllocRenderSurface(isColor);
        return record;
    }
    WriteCommandId(10127);
    m_CurrentStream->WriteValueType<RenderSurfaceBase*>(record);
    m_CurrentStream->WriteValueType<uint8_t>(isColor ? 1 : 0);
    return record;
}

void GfxDeviceClient::FreeRenderSurface(RenderSurfaceBase* surface)
{
    // The two back buffer records belong to the client and survive this call; a request to free
    // one of them is ignored.
    if (surface == nullptr || surface == m_BackBufferColor || surface == m_BackBufferDepth)
        return;
    // No active slot may keep the freed record.
    for (ClientRenderSurface*& active : m_ActiveColor)
    {
        if (active == surface)
            active = nullptr;
    }
    if (m_ActiveDepth == surface)
        m_ActiveDepth = nullptr;
    // The slots above are cleared in both modes. When serializing, the record is left alive for
    // the commands that still name it and is handed over with this one. On the direct route the
    // native surface is freed first, because its address is kept in the record.
    if (!m_Serializing)
    {
        if (m_Device != nullptr)
            m_Device->FreeRenderSurface(GfxClientSurface(surface)->native);
        VELTO_DELETE(GfxClientSurface(surface), kMemGfxThread);
        return;
    }
    WriteCommandId(10129);
    m_CurrentStream->WriteValueType<RenderSurfaceBase*>(surface);
}

bool GfxDeviceClient::CreateColorSurfaceObject(RenderSurfaceBase* surface, int32_t format)
{
    if (surface == nullptr)
        return false;
    if (!m_Serializing)
    {
        RenderSurfaceBase* native = GfxClientSurface(surface)->native;
        if (m_Device == nullptr || native == nullptr)
            return false;
        // The device works on its own surface record, so the description filled in on the client's
        // side has to be copied there before the object is made.
        GfxClientCopyDescription(native, surface);
        const bool made = m_Device->CreateColorSurfaceObject(native, format);
        // A failure is marked on both records, so that client and device agree that there is no
        // texture behind the surface.
        if (!made)
            surface->flags = native->flags = native->flags | kSurfaceNoTextureBacking;
        return made;
    }
    // In this mode the outcome is not known yet: true means that the request was written, not that
    // the surface was made. Callers that need the result cannot take it from here.
    WriteCommandId(10055);
    m_CurrentStream->WriteValueType<RenderSurfaceBase*>(surface);
    m_CurrentStream->WriteValueType<int32_t>(format);
    return true;
}

bool GfxDeviceClient::CreateDepthSurfaceObject(RenderSurfaceBase* surface, int32_t depthFormat)
{
    if (surface == nullptr)
        return false;
    if (!m_Serializing)
    {
        RenderSurfaceBase* native = GfxClientSurface(surface)->native;
        if (m_Device == nullptr || native == nullptr)
            return false;
        // The same steps as for a color surface: hand over the description, create, and mark both
        // records on failure. A surface without a native counterpart fails before the device is
        // called.
        GfxClientCopyDescription(native, surface);
        const bool made = m_Device->CreateDepthSurfaceObject(native, depthFormat);
        if (!made)
            surface->flags = native->flags = native->flags | kSurfaceNoTextureBacking;
        return made;
    }
    WriteCommandId(10056);
    m_CurrentStream->WriteValueType<RenderSurfaceBase*>(surface);
    m_CurrentStream->WriteValueType<int32_t>(depthFormat);
    return true;
}

void GfxDeviceClient::CopyRenderSurface(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    if (destination == nullptr || source == nullptr)
        return;
    // The client's copy happens at once, so this thread sees the new description right after the
    // call. The destination keeps its own native pointer; the contents of the native records are
    // copied separately, and only if both exist.
    GfxClientCopyDescription(destination, source);
    if (!m_Serializing)
    {
        if (m_Device != nullptr)
        {
            RenderSurfaceBase* native = GfxClientSurface(destination)->native;
            const RenderSurfaceBase* from = static_cast<const ClientRenderSurface*>(source)->native;
            if (native != nullptr && from != nullptr)
                m_Device->CopyRenderSurface(native, from);
        }
        return;
    }
    WriteCommandId(10128);
    m_CurrentStream->WriteValueType<RenderSurfaceBase*>(destination);
    m_CurrentStream->WriteValueType<const RenderSurfaceBase*>(source);
}

void GfxDeviceClient::InitSurfaceFromExisting(RenderSurfaceBase* surface, int32_t previousTextureID)
{
    if (surface == nullptr)
        return;
    if (!m_Serializing)
    {
        RenderSurfaceBase* native = GfxClientSurface(surface)->native;
        if (m_Device != nullptr && native != nullptr)
        {
            // The description must reach the native record before the device reads it, as when a
            // surface is created.
            GfxClientCopyDescription(native, surface);
            m_Device->InitSurfaceFromExisting(native, previousTextureID);
        }
        return;
    }
    WriteCommandId(10057);
    m_CurrentStream->WriteValueType<RenderSurfaceBase*>(surface);
    m_CurrentStream->WriteValueType<int32_t>(previousTextureID);
}

bool GfxDeviceClient::SupportsRenderTextureSize(int32_t width, int32_t height, int32_t format, int32_t depthFormat)
{
    return m_Device != nullptr && m_Device->SupportsRenderTextureSize(width, height, format, depthFormat);
}

void GfxDeviceClient::ApplyRenderTargets(const RenderTargetSetup& setup)
{
    // The count is brought into the range of the slot array: a negative one becomes 0, and one
    // above kMaxColorRenderTargets is cut to that limit. The loops below index the arrays with it.
    const int32_t count = std::min(std::max(setup.colorCount, 0), kMaxColorRenderTargets);
    if (m_Stats.IsGathering())
    {
        for (int32_t i = 0; i < kMaxColorRenderTargets; ++i)
        {
            ClientRenderSurface* old = m_ActiveColor[i];
            // A surface counts as kept only if it stays in the same slot. One that moves from slot
            // 0 to slot 1 is treated as left. Surfaces whose state is none are passed over, as
            // they hold nothing that was drawn or cleared since the last reset.
            const bool kept = i < count && setup.color[i] == old;
            if (old != nullptr && !kept && old->restoreState != kSurfaceRestoreNone)
                old->restoreState = kSurfaceRestoreLeftWithContents;
        }
        if (m_ActiveDepth != nullptr && m_ActiveDepth != setup.depth &&
            m_ActiveDepth->restoreState != kSurfaceRestoreNone)
            m_ActiveDepth->restoreState = kSurfaceRestoreLeftWithContents;
    }
    // This must come after the block above, which compares the old slots with the new setup. Slots
    // from the count upward become null, which the other functions take to mean unused.
    for (int32_t i = 0; i < kMaxColorRenderTargets; ++i)
        m_ActiveColor[i] = i < count ? GfxClientSurface(setup.color[i]) : nullptr;
    m_ActiveDepth = GfxClientSurface(setup.depth);
    m_ActiveColorCount = count;
    // A size mismatch is only reported; the targets are applied all the same. Setups whose first
    // color surface is a back buffer are not compared.
    const ClientRenderSurface* first = m_ActiveColor[0];
    if (first != nullptr && !first->backBuffer && m_ActiveDepth != nullptr &&
        (first->width != m_ActiveDepth->width || first->height != m_ActiveDepth->height))
        VELTO_LOG_ERROR("Dimensions of color surface does not match dimensions of depth surface");
    if (m_Serializing)
    {
        WriteCommandId(10060);
        GfxWriteRecord(*m_CurrentStream, setup);
        Submit();
        return;
    }
    if (m_Device == nullptr)
        return;
    // Works on a copy, because the caller's setup names client records. A color slot below the
    // count, or a depth surface, that has no real counterpart is replaced by the device's back
    // buffer surface, so the device receives no null pointer from the translation.
    RenderTargetSetup real = setup;
    for (int32_t i = 0; i < count; ++i)
    {
        RenderSurfaceBase* native = GfxTranslateRecord(*m_Device, setup.color[i]);
        real.color[i] = native != nullptr ? native : m_Device->GetBackBufferColorSurface();
    }
    RenderSurfaceBase* depth = GfxTranslateRecord(*m_Device, setup.depth);
    real.depth = depth != nullptr ? depth : m_Device->GetBackBufferDepthSurface();
    m_Device->ApplyRenderTargets(real);
}

void GfxDeviceClient::BeforeDrawCall()
{
    // Marks the bound surfaces as drawn to. ApplyRenderTargets() later turns that mark into "left
    // with contents" when the surface is unbound, so this has to run before a draw and not after
    // the next change of targets.
    if (!m_Stats.IsGathering())
        return;
    for (ClientRenderSurface* surface : m_ActiveColor)
    {
        if (surface != nullptr)
            surface->restoreState = kSurfaceRestoreDrawn;
    }
    if (m_ActiveDepth != nullptr)
        m_ActiveDepth->restoreState = kSurfaceRestoreDrawn;
}

RenderSurfaceBase* GfxDeviceClient::GetUnderlyingRenderSurface(RenderSurfaceBase* surface)
{
    // Reads the pointer as it stands now, without waiting. When serializing, it is filled in on
    // the other side, so a surface just allocated may not have one yet.
    return surface != nullptr ? GfxClientSurface(surface)->native : nullptr;
}

void* GfxDeviceClient::CreateClientRecord()
{
    // These records use the label kMemGfxDevice, while AllocRenderSurface() uses kMemGfxThread.
    // Release them with ReleaseClientRecord(), which deletes under the same label, and not with
    // FreeRenderSurface().
    ClientRenderSurface* record = NewSurfaceRecord(true, kMemGfxDevice);
    record->samples = 1;
    record->colorSurface = true;
    return record;
}
void GfxDeviceClient::CopyClientRecord(void*& out, void* request)
{
    if (out == nullptr || request == nullptr)
        return;
    auto* destination = static_cast<ClientRenderSurface*>(out);
    GfxClientCopyDescription(destination, static_cast<ClientRenderSurface*>(request));
    // The copy's native pointer refers to the client record it was copied from, not to a surface
    // of the real device. GetUnderlyingRenderSurface() on such a copy therefore returns that
    // client record, which must outlive the copy for as long as it is used.
    destination->native = static_cast<ClientRenderSurface*>(request);
    destination->restoreState = kSurfaceRestoreNone;
}
void GfxDeviceClient::ReleaseClientRecord(void*& record)
{
    VELTO_DELETE(static_cast<ClientRenderSurface*>(record), kMemGfxDevice);
    record = nullptr;
}

// ---- Textures ----

void GfxDeviceClient::WriteUpload(uint32_t id, const void* header, uint32_t headerSize, const void* data, size_t size,
                                  uint32_t uploadFlags)
{
    // Shared by the texture uploads. The caller has already tested the size and built the header;
    // this marks the context, so that a display list does not keep the upload, and then writes id,
    // header and data in that order.
    MarkContext();
    WriteCommandId(id);
    if (void* target = m_CurrentStream->GetWriteData(headerSize))
        std::memcpy(target, header, headerSize);
    // Null data is sent as a block of 0 bytes, whatever size was given, which agrees with the size
    // field the callers put into the header.
    WriteBufferData(data, data != nullptr ? static_cast<uint32_t>(size) : 0, (uploadFlags & 1) != 0);
}

void GfxDeviceClient::UploadTexture2D(int32_t textureID, int32_t dimension, const void* data, size_t size,
                                      int32_t width, int32_t height, int32_t format, int32_t mipCount, uint32_t flags)
{
    // Uploads ask the gate instead of reading m_Serializing. If it is closed, the arguments go
    // straight to the real device and no header is built.
    if (!IsGateOpen(kGfxGateEither))
    {
        if (m_Device != nullptr)
            m_Device->UploadTexture2D(textureID, dimension, data, size, width, height, format, mipCount, flags);
        return;
    }
    if (!GfxClientDataFits("UploadTexture2D", size))
        return;
    // The header is filled by position, so the order here must follow the order of the payload's
    // fields. The size in it is 0 when there is no data, which still lets the texture be set up
    // without contents.
    const GfxUploadTexture2DPayload header{
        textureID, dimension, data != nullptr ? static_cast<int32_t>(size) : 0, width, height, format, mipCount, flags};
    WriteUpload(10068, &header, sizeof(header), data, size, flags);
}

void GfxDeviceClient::UploadTextureSubData2D(int32_t textureID, const void* data, size_t size, int32_t mipLevel,
                                             int32_t x, int32_t y, int32_t width, int32_t height, int32_t format)
{
    if (!IsGateOpen(kGfxGateEither))
    {
        if (m_Device != nullptr)
            m_Device->UploadTextureSubData2D(textureID, data, size, mipLevel, x, y, width, height, format);
        return;
    }
    if (!GfxClientDataFits("UploadTextureSubData2D", size))
        return;
    const GfxUploadTextureSubData2DPayload header{
        textureID, data != nullptr ? static_cast<int32_t>(size) : 0, mipLevel, x, y, width, height, format};
    // This operation has no flags parameter, so 0 is passed and the last argument of
    // WriteBufferData() becomes false.
    WriteUpload(10069, &header, sizeof(header), data, size, 0);
}

void GfxDeviceClient::UploadTextureCube(int32_t textureID, const void* data, size_t size, int32_t faceDataSize,
                                        int32_t edge, int32_t format, int32_t mipCount, uint32_t flags)
{
    if (!IsGateOpen(kGfxGateEither))
    {
        if (m_Device != nullptr)
            m_Device->UploadTextureCube(textureID, data, size, faceDataSize, edge, format, mipCount, flags);
        return;
    }
    if (!GfxClientDataFits("UploadTextureCube", size))
        return;
    // Both sizes travel: that of the whole block and that of one face. The reader needs the second
    // to find where a face starts inside the block.
    const GfxUploadTextureCubePayload header{
        textureID, data != nullptr ? static_cast<int32_t>(size) : 0, faceDataSize, edge, format, mipCount, flags};
    WriteUpload(10070, &header, sizeof(header), data, size, flags);
}

void GfxDeviceClient::UploadTexture3D(int32_t textureID, const void* data, size_t size, int32_t width, int32_t height,
                                      int32_t depth, int32_t format, int32_t mipCount, uint32_t flags)
{
    if (!IsGateOpen(kGfxGateEither))
    {
        if (m_Device != nullptr)
            m_Device->UploadTexture3D(textureID, data, size, width, height, depth, format, mipCount, flags);
        return;
    }
    if (!GfxClientDataFits("UploadTexture3D", size))
        return;
    const GfxUploadTexture3DPayload header{
        textureID, data != nullptr ? static_cast<int32_t>(size) : 0, width, height, depth, format, mipCount, flags};
    WriteUpload(10071, &header, sizeof(header), data, size, flags);
}

void GfxDeviceClient::UploadTexture2DArray(int32_t textureID, const void* data, size_t size, int32_t width,
                                           int32_t height, int32_t depth, int32_t format, int32_t mipCount,
                                           uint32_t flags)
{
    if (!IsGateOpen(kGfxGateEither))
    {
        if (m_Device != nullptr)
            m_Device->UploadTexture2DArray(textureID, data, size, width, height, depth, format, mipCount, flags);
        return;
    }
    if (!GfxClientDataFits("UploadTexture2DArray", size))
        return;
    // Texture arrays use the 3D payload, with the depth field carrying the depth argument of this
    // call. Only the command id tells the two apart, so a change to that payload affects both
    // commands.
    const GfxUploadTexture3DPayload header{
        textureID, data != nullptr ? static_cast<int32_t>(size) : 0, width, height, depth, format, mipCount, flags};
    WriteUpload(10072, &header, sizeof(header), data, size, flags);
}

void GfxDeviceClient::UploadTextureCubeArray(int32_t textureID, const void* data, size_t size, int32_t edge,
                                             int32_t count, int32_t format, int32_t mipCount, uint32_t flags)
{
    if (!IsGateOpen(kGfxGateEither))
    {
        if (m_Device != nullptr)
            m_Device->UploadTextureCubeArray(textureID, data, size, edge, count, format, mipCount, flags);
        return;
    }
    if (!GfxClientDataFits("UploadTextureCubeArray", size))
        return;
    const GfxUploadTextureCubeArrayPayload header{
        textureID, data != nullptr ? static_cast<int32_t>(size) : 0, edge, count, format, mipCount, flags};
    WriteUpload(10073, &header, sizeof(header), data, size, flags);
}

void GfxDeviceClient::CopyTexture(int32_t source, int32_t destination)
{
    MarkContext();
    VELTO_CLIENT_EMIT(CopyTexture, source, destination);
}
void GfxDeviceClient::CopyTextureSlice(int32_t source, int32_t sourceElement, int32_t sourceMip, int32_t destination,
                                       int32_t destinationElement, int32_t destinationMip)
{
    MarkContext();
    VELTO_CLIENT_EMIT(CopyTextureSlice, source, sourceElement, sourceMip, destination, destinationElement,
                      destinationMip);
}
void GfxDeviceClient::CopyTextureRegion(int32_t source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX,
                                        int32_t sourceY, int32_t width, int32_t height, int32_t destination,
                                        int32_t destinationElement, int32_t destinationMip, int32_t destinationX,
                                        int32_t destinationY)
{
    MarkContext();
    VELTO_CLIENT_EMIT(CopyTextureRegion, source, sourceElement, sourceMip, sourceX, sourceY, width, height, destination,
                      destinationElement, destinationMip, destinationX, destinationY);
}

SparseTileSize GfxDeviceClient::CreateSparseTexture(int32_t textureID, int32_t width, int32_t height, int32_t format,
                                                    int32_t mipCount)
{
    MarkContext();
    if (!m_Serializing)
        return m_Device != nullptr ? m_Device->CreateSparseTexture(textureID, width, height, format, mipCount)
                                   : SparseTileSize{};
    // The reply lives on this stack and its address goes into the command, so the function must
    // not return before the worker is done. That is why the command is submitted and waited for.
    SparseTileSize reply;
    // If the worker leaves the reply untouched, the caller sees a tile of 1 by 1 and not undefined
    // values, so dividing by the tile's width or height stays possible.
    reply.x = reply.y = 1;
    WriteCommandId(10075);
    GfxWriteRecord(*m_CurrentStream, GfxSparseTexturePayload{textureID, width, height, format, mipCount, 0, &reply});
    Submit();
    WaitForWorker();
    return reply;
}

void GfxDeviceClient::UploadSparseTextureTile(int32_t textureID, int32_t tileX, int32_t tileY, int32_t mipLevel,
                                              const void* data, size_t size, int32_t rowBytes)
{
    MarkContext();
    if (!m_Serializing)
    {
        if (m_Device != nullptr)
            m_Device->UploadSparseTextureTile(textureID, tileX, tileY, mipLevel, data, size, rowBytes);
        return;
    }
    if (!GfxClientDataFits("UploadSparseTextureTile", size))
        return;
    // Besides the byte count the header carries the length of a row, since the rows of a tile may
    // lie further apart in the data than their visible width.
    const GfxUploadSparseTilePayload header{
        textureID, tileX, tileY, mipLevel, data != nullptr ? static_cast<int32_t>(size) : 0, rowBytes};
    WriteUpload(10076, &header, sizeof(header), data, size, 0);
}

bool GfxDeviceClient::IsReadyToRender()
{
    // With threading this is answered without asking the device. The unthreaded case depends on
    // the device, and having none means not ready.
    return m_Threaded || (m_Device != nullptr && m_Device->IsReadyToRender());
}
bool GfxDeviceClient::IsValidState()
{
    // Here having no device counts as valid, unlike in IsReadyToRender(): there is nothing that
    // could be lost, and HandleInvalidState() then has nothing to do.
    return m_Device == nullptr || m_Threaded || m_Device->IsValidState();
}

bool GfxDeviceClient::HandleInvalidState()
{
    if (IsValidState())
        return true;
    // IsValidState() can fail only with a device and without threading, so the rest runs in that
    // case alone. Geometry jobs are ended first, because they may still be writing into buffers of
    // the device that is about to be recovered.
    EndAllGeometryJobs();
    // Noted before EndFrame(), so that the frame can be opened again afterwards. It is reopened
    // only if the device recovered; after a failure the client stays outside a frame.
    const bool wasInside = m_InsideFrame;
    if (wasInside)
        EndFrame();
    AcquireThreadOwnership();
    const bool answer = m_Device != nullptr && m_Device->HandleInvalidState();
    ReleaseThreadOwnership();
    if (wasInside && answer)
    {
        BeginFrame();
        return true;
    }
    return answer;
}

void GfxDeviceClient::ReservedHookD()
{
    if (m_Device != nullptr)
        m_Device->ReservedHookD();
}

void GfxDeviceClient::ImmediateEnd()
{
    // Ending an immediate batch is a draw as well, so the bound surfaces are marked before the
    // command goes out.
    BeforeDrawCall();
    VELTO_CLIENT_EMIT(ImmediateEnd);
}

bool GfxDeviceClient::ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, void* destination)
{
    if (!m_Serializing)
        return m_Device != nullptr && m_Device->ReadPixels(x, y, width, height, destination);
    // The reply lands on this stack: a list could not keep it.
    MarkContext();
    // It starts as 0, so a worker that does not write it makes the call report failure. The
    // destination is the caller's memory too, and both must stay valid until WaitForWorker()
    // returns. Submitting first is needed because the worker cannot finish a command it has not
    // been shown.
    uint8_t reply = 0;
    WriteCommandId(10094);
    GfxWriteRecord(*m_CurrentStream, GfxReadPixelsPayload{x, y, width, height, destination, &reply});
    Submit();
    WaitForWorker();
    return reply != 0;
}

bool GfxDeviceClient::ReadbackImage(void* image, int32_t x, int32_t y, int32_t width, int32_t height,
                                    int32_t destinationX, int32_t destinationY)
{
    if (!m_Serializing)
        return m_Device != nullptr && m_Device->ReadbackImage(image, x, y, width, height, destinationX, destinationY);
    // The reply lands on this stack: a list could not keep it.
    MarkContext();
    uint8_t reply = 0;
    WriteCommandId(10095);
    // The image pointer is passed through without translation. As in ReadPixels(), the wait keeps
    // both the reply and the caller's image in place while they are used.
    GfxWriteRecord(*m_CurrentStream,
                   GfxReadbackImagePayload{image, x, y, width, height, destinationX, destinationY, &reply});
    Submit();
    WaitForWorker();
    return reply != 0;
}

void GfxDeviceClient::SetActiveContext(void* context)
{
    if (!m_Serializing)
    {
        if (m_Device == nullptr)
            return;
        m_Device->SetActiveContext(context);
        // After the switch the device may have other back buffer surfaces, so the two client
        // records are tied to the current ones. The client records themselves, which callers may
        // hold, do not change.
        GfxClientSurface(m_BackBufferColor)->native = m_Device->GetBackBufferColorSurface();
        GfxClientSurface(m_BackBufferDepth)->native = m_Device->GetBackBufferDepthSurface();
        return;
    }
    MarkContext();
    WriteCommandId(10097);
    // The back buffer records travel with the command, so the side that switches the context has
    // them at hand. The wait makes sure that the switch has happened before this thread goes on.
    GfxWriteRecord(*m_CurrentStream, GfxSetActiveContextPayload{context, m_BackBufferColor, m_BackBufferDepth});
    Submit();
    WaitForWorker();
}

// ---- Statistics ----

void GfxDeviceClient::ResetFrameStats()
{
    GfxDevice::ResetFrameStats();
    VELTO_CLIENT_EMIT(ResetFrameStats);
}
void GfxDeviceClient::BeginFrameStats()
{
    // The back buffers start each measured frame without history, so what was drawn in the
    // previous frame is not counted as contents left behind in this one.
    GfxClientSurface(m_BackBufferColor)->restoreState = kSurfaceRestoreNone;
    GfxClientSurface(m_BackBufferDepth)->restoreState = kSurfaceRestoreNone;
    // Time this thread spends waiting for room in the stream is not frame time.
    if (m_Contexts[0].stream != nullptr)
        m_Contexts[0].stream->ResetWriterWaitTime();
    GfxDevice::BeginFrameStats();
    if (!m_Serializing)
    {
        if (m_Device != nullptr)
            m_Device->BeginFrameStats();
        return;
    }
    WriteCommandId(10099);
}
void GfxDeviceClient::EndFrameStats()
{
    // The base class closes the measurement first, and only then is the waiting time taken off. A
    // measured 16 ms with 3 ms spent waiting is recorded as 13 ms. The wait counter was reset in
    // BeginFrameStats(), so it covers the same stretch.
    GfxDevice::EndFrameStats();
    if (m_Contexts[0].stream != nullptr)
        m_Stats.SubtractFrameTime(m_Contexts[0].stream->GetWriterWaitTime());
    if (!m_Serializing)
    {
        if (m_Device != nullptr)
            m_Device->EndFrameStats();
        return;
    }
    WriteCommandId(10100);
}
void GfxDeviceClient::SaveFrameStats()
{
    GfxDevice::SaveFrameStats();
    VELTO_CLIENT_EMIT(SaveFrameStats);
}
void GfxDeviceClient::RestoreFrameStats()
{
    GfxDevice::RestoreFrameStats();
    VELTO_CLIENT_EMIT(RestoreFrameStats);
}
void GfxDeviceClient::SynchronizeStats()
{
    if (m_Threaded)
    {
        if (m_Worker != nullptr)
        {
            // The counters come from the copy kept by the worker, under its lock, so a
            // half-written set is not read. This thread does not wait for the stream to drain, so
            // the numbers may be older than the latest commands. The lock is released before the
            // next command is written.
            RecursiveLockScope lock(m_Worker->m_StatsLock);
            m_Stats.CopyCountersFrom(m_Worker->m_StatsCopy);
        }
        WriteCommandId(10103);
        return;
    }
    if (m_Device != nullptr)
        m_Stats.CopyCountersFrom(m_Device->GetFrameStats());
}
void GfxDeviceClient::SetUserDepthBias(float bias, float slopeBias)
{
    m_UserDepthBias = bias;
    m_UserSlopeDepthBias = slopeBias;
    VELTO_CLIENT_EMIT(SetUserDepthBias, bias, slopeBias);
}

// ---- Debug names ----

void GfxDeviceClient::SetTextureName(int32_t textureID, const char* name)
{
    // The four naming functions work alike: mark the context, call the device directly when
    // nothing is serialized, or else send the id, the object and the text. The text goes into the
    // stream itself, so the caller may reuse its buffer at once.
    MarkContext();
    if (!m_Serializing)
    {
        if (m_Device != nullptr)
            m_Device->SetTextureName(textureID, name);
        return;
    }
    WriteCommandId(10175);
    m_CurrentStream->WriteValueType<int32_t>(textureID);
    GfxWriteText(*m_CurrentStream, name);
}
void GfxDeviceClient::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    MarkContext();
    if (!m_Serializing)
    {
        if (m_Device != nullptr)
            m_Device->SetRenderSurfaceName(GfxTranslateRecord(*m_Device, surface), name);
        // Surfaces and buffers are client records and have to be translated for a direct call.
        // When serialized they go out as they are.
        return;
    }
    WriteCommandId(10176);
    m_CurrentStream->WriteValueType<RenderSurfaceBase*>(surface);
    GfxWriteText(*m_CurrentStream, name);
}
void GfxDeviceClient::SetBufferName(GfxBuffer* buffer, const char* name)
{
    MarkContext();
    if (!m_Serializing)
    {
        if (m_Device != nullptr)
            m_Device->SetBufferName(GfxTranslateRecord(*m_Device, buffer), name);
        return;
    }
    WriteCommandId(10177);
    m_CurrentStream->WriteValueType<GfxBuffer*>(buffer);
    GfxWriteText(*m_CurrentStream, name);
}
void GfxDeviceClient::SetGpuProgramName(GpuProgram* program, const char* name)
{
    MarkContext();
    if (!m_Serializing)
    {
        if (m_Device != nullptr)
            m_Device->SetGpuProgramName(program, name);
        return;
    }
    WriteCommandId(10178);
    // A program needs no translation in either mode: CreateGpuProgram() hands callers the device's
    // own object and not a client record.
    m_CurrentStream->WriteValueType<GpuProgram*>(program);
    GfxWriteText(*m_CurrentStream, name);
}

void GfxDeviceClient::RecreateResources() {}
void GfxDeviceClient::SubmitCommands()
{
    // Makes what has been written so far visible to the reader. While a list is being recorded
    // this concerns the list's stream and not the live one.
    m_CurrentStream->SubmitWrites();
}
int32_t GfxDeviceClient::ResolveDefaultRenderTextureFormat(bool linear)
{
    return m_Device != nullptr ? m_Device->ResolveDefaultRenderTextureFormat(linear) : 0;
}
int32_t GfxDeviceClient::ResolveDefaultHDRRenderTextureFormat(bool linear)
{
    return m_Device != nullptr ? m_Device->ResolveDefaultHDRRenderTextureFormat(linear) : 0;
}

// ---- Compute ----

void GfxDeviceClient::SetComputeBufferData(int32_t id, const void* data, size_t size, size_t offset)
{
    MarkContext();
    if (!m_Serializing)
    {
        if (m_Device != nullptr)
            m_Device->SetComputeBufferData(id, data, size, offset);
        return;
    }
    // A null pointer turns the call into an empty update, which is still sent. This comes before
    // the size test, so a large size without data is not reported as an error.
    if (data == nullptr)
        size = 0;
    if (!GfxClientDataFits("SetComputeBufferData", size))
        return;
    WriteCommandId(10143);
    // Shares its payload with GetComputeBufferData(). The last field is the destination of a read
    // and stays null here, since the bytes follow in the stream.
    GfxWriteRecord(*m_CurrentStream, GfxComputeDataPayload{id, 0, offset, size, nullptr});
    WriteLargeData(data, static_cast<uint32_t>(size));
    Submit();
}

void GfxDeviceClient::GetComputeBufferData(int32_t id, void* destination, size_t size, size_t offset)
{
    if (!m_Serializing)
    {
        if (m_Device != nullptr)
            m_Device->GetComputeBufferData(id, destination, size, offset);
        return;
    }
    // The reply lands on this stack: a list could not keep it.
    MarkContext();
    WriteCommandId(10144);
    // No data passes through the stream, just the destination address, so the size limit for
    // blocks is not tested. There is no success value: the caller cannot tell from the return
    // whether bytes were written.
    GfxWriteRecord(*m_CurrentStream, GfxComputeDataPayload{id, 0, offset, size, destination});
    Submit();
    WaitForWorker();
}

void GfxDeviceClient::SetRandomWriteTargetTexture(int32_t index, int32_t textureID)
{
    // One flag covers textures and buffers. It records that something was set, not which index;
    // only ClearRandomWriteTargets() takes it back, so unbinding a single index leaves it true.
    m_RandomWriteTargets = true;
    VELTO_CLIENT_EMIT(SetRandomWriteTargetTexture, index, textureID);
}
void GfxDeviceClient::SetRandomWriteTargetBuffer(int32_t index, int32_t bufferID)
{
    m_RandomWriteTargets = true;
    VELTO_CLIENT_EMIT(SetRandomWriteTargetBuffer, index, bufferID);
}
void GfxDeviceClient::ClearRandomWriteTargets()
{
    m_RandomWriteTargets = false;
    VELTO_CLIENT_EMIT(ClearRandomWriteTargets);
}
bool GfxDeviceClient::HasRandomWriteTargets()
{
    // The flag alone is not enough: on hardware that reports no random write targets the answer is
    // false even after one was set.
    return m_RandomWriteTargets && GetGraphicsCaps().maxRandomWriteTargets > 0;
}

bool GfxDeviceClient::SupportsGraphicsJobs()
{
    return m_Device != nullptr && m_Device->SupportsGraphicsJobs();
}
int32_t GfxDeviceClient::GetBackEndValue()
{
    return m_FrameValue;
}
int32_t GfxDeviceClient::ReservedHookE(int32_t value)
{
    VELTO_CLIENT_EMIT(ReservedHookE, value);
    // The result is fixed. The command is sent without waiting, so what the device would answer is
    // not passed back.
    return 1;
}

void GfxDeviceClient::CopyBuiltinStateFrom(GfxDevice& other)
{
    if (&other == this)
        return;
    GfxDevice::CopyBuiltinStateFrom(other);
    // The active targets are forgotten and not taken over from the other device. Until
    // ApplyRenderTargets() is called, this client reports no active surfaces and a target size of
    // 0.
    for (ClientRenderSurface*& surface : m_ActiveColor)
        surface = nullptr;
    m_ActiveDepth = nullptr;
    m_ActiveColorCount = 0;
    m_SRGBWrite = other.GetSRGBWrite();
}

DynamicVBO* GfxDeviceClient::CreateDynamicVBO()
{
    return new ThreadedDynamicVBO(*this);
}

// Geometry jobs run once, when they are scheduled: while a display list
// records they still go to the render thread's live stream, so a list
// neither drops them nor runs them again on records the caller has freed.

void GfxDeviceClient::ScheduleGeometryJobs(GeometryJobFunction function, GeometryJob* jobs, int32_t count)
{
    if (m_Device == nullptr || function == nullptr || jobs == nullptr || count <= 0)
        return;
    // Notes the low 24 bits of each index, so 0x01000007 is remembered as 7. EndGeometryJob() uses
    // the set to pass over jobs that are not pending, which also makes a second end of the same
    // job harmless.
    for (int32_t i = 0; i < count; ++i)
        m_PendingJobIndices.insert(jobs[i].index & 0xFFFFFFu);
    if (!m_Threaded)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            // The device locks the real buffers; the job is handed the
            // caller's own record, which keeps the client's.
            GeometryJob lock = jobs[i];
            lock.vertexBuffer = GfxTranslateRecord(*m_Device, jobs[i].vertexBuffer);
            lock.indexBuffer = GfxTranslateRecord(*m_Device, jobs[i].indexBuffer);
            m_Device->ScheduleGeometryJobLocking(function, &jobs[i], lock);
        }
        return;
    }
    ThreadedStreamBuffer& live = *m_Contexts[0].stream;
    live.WriteValueType<uint32_t>(10041);
    // The payload holds the address of the caller's array as well as the count, and the records
    // follow by value. The caller must keep the array alive until the jobs have ended, because the
    // jobs work with the original records.
    GfxWriteRecord(live, GfxScheduleGeometryJobsPayload{function, jobs, count, 0});
    for (int32_t i = 0; i < count; ++i)
    {
        // One record at a time, each published: the render thread takes them
        // as they come, so any number of jobs passes through the ring.
        GfxWriteRecord(live, jobs[i]);
        live.SubmitWrites();
    }
}

void GfxDeviceClient::EndGeometryJob(uint32_t index)
{
    // Erasing and testing are one step: the first call for a job removes it and goes on, and later
    // calls return here. Without a device the entry is still removed.
    if (m_PendingJobIndices.erase(index) == 0 || m_Device == nullptr)
        return;
    if (!m_Threaded)
    {
        m_Device->EndGeometryJob(index);
        return;
    }
    ThreadedStreamBuffer& live = *m_Contexts[0].stream;
    live.WriteValueType<uint32_t>(10040);
    live.WriteValueType<uint32_t>(index & 0xFFFFFFu);
}

void GfxDeviceClient::EndAllGeometryJobs()
{
    // After this, EndGeometryJob() finds none of the earlier jobs and returns early, which is
    // right because they are ended together here. The set is cleared even when there is no device.
    m_PendingJobIndices.clear();
    // The dynamic jobs' chunk belongs to the client's dynamic buffer.
    FinishPendingDynamicChunk();
    if (m_Device == nullptr)
        return;
    if (!m_Threaded)
    {
        m_Device->EndAllGeometryJobs();
        return;
    }
    ThreadedStreamBuffer& live = *m_Contexts[0].stream;
    live.WriteValueType<uint32_t>(10039);
    live.SubmitWrites();
}

// ---- Compute ----
//
// Programs and constant buffers are answered at once with client records
// (label GfxThread) that the owner of the real device fills in; the commands
// carry the records, so the render thread reads the real object only when it
// executes. Constant buffers are named by ids the client hands out. The data
// block of UpdateComputeConstantBuffers holds the buffers' contents back to
// back, in the order given, each of the size the buffer was created with.

void* GfxDeviceClient::CreateComputeProgram(const uint8_t* code, size_t size)
{
    MarkContext();
    if (code == nullptr)
        size = 0;
    if (!GfxClientDataFits("CreateComputeProgram", size))
        return nullptr;
    // On the direct route a failed creation is known at once and gives null, and no handle is
    // made. The serialized route below cannot know and returns a handle in any case.
    if (!m_Serializing)
    {
        void* real = m_Device != nullptr ? m_Device->CreateComputeProgram(code, size) : nullptr;
        if (real == nullptr)
            return nullptr;
        auto* handle = VELTO_NEW(ClientComputeProgram, kMemGfxThread);
        handle->real = real;
        return handle;
    }
    // If the real program cannot be made later, the caller still holds this handle. The direct
    // paths of the other compute functions therefore test handle->real before they call the
    // device.
    auto* handle = VELTO_NEW(ClientComputeProgram, kMemGfxThread);
    WriteCommandId(10150);
    m_CurrentStream->WriteValueType<void*>(handle);
    m_CurrentStream->WriteValueType<uint64_t>(size);
    WriteLargeData(code, static_cast<uint32_t>(size));
    Submit();
    return handle;
}

void GfxDeviceClient::DestroyComputeProgram(void*& program)
{
    auto* handle = static_cast<ClientComputeProgram*>(program);
    if (handle == nullptr)
        return;
    // The caller's pointer is cleared through the reference before anything else, so a second call
    // with the same variable returns early. Other copies of the pointer are not cleared.
    program = nullptr;
    // A replayed list would free the handle once per replay.
    MarkContext();
    if (!m_Serializing)
    {
        if (handle->real != nullptr && m_Device != nullptr)
            m_Device->DestroyComputeProgram(handle->real);
        VELTO_DELETE(handle, kMemGfxThread);
        return;
    }
    // The handle is not deleted on this side. Dispatches written earlier still name it, and it has
    // to last until this command is reached.
    WriteCommandId(10151);
    m_CurrentStream->WriteValueType<void*>(handle);
}

void GfxDeviceClient::ResolveComputeProgramResources(void* program, void* resources)
{
    auto* handle = static_cast<ClientComputeProgram*>(program);
    if (handle == nullptr)
        return;
    if (!m_Serializing)
    {
        if (handle->real != nullptr && m_Device != nullptr)
            m_Device->ResolveComputeProgramResources(handle->real, resources);
        return;
    }
    // The device fills the caller's memory: a list could not keep it.
    MarkContext();
    WriteCommandId(10152);
    // The resources pointer names the caller's own memory, which is why the function waits: on
    // return the device is done with it.
    GfxWriteRecord(*m_CurrentStream, GfxResolveComputeResourcesPayload{handle, resources});
    Submit();
    WaitForWorker();
}

bool GfxDeviceClient::FindConstantBuffers(const char* function, int32_t count, const int32_t* ids,
                                          ClientComputeConstantBuffer** records, bool known)
{
    // The callers keep their records in arrays of kGfxMaxComputeHandles entries, so a larger count
    // has to be refused before the loop writes into them.
    if (count > kGfxMaxComputeHandles)
    {
        VELTO_LOG_ERROR("GfxDeviceClient::%s(): %d constant buffers at once; at most %d are handled", function, count,
                        kGfxMaxComputeHandles);
        return false;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        auto found = m_ConstantBuffers.find(ids[i]);
        // An unknown id gives a null entry. With known set, that is an error and the whole call is
        // given up; without it, the caller is expected to cope with null entries, as
        // DestroyComputeConstantBuffers() does.
        records[i] = found != m_ConstantBuffers.end() ? found->second : nullptr;
        if (known && records[i] == nullptr)
        {
            VELTO_LOG_ERROR("GfxDeviceClient::%s(): constant buffer %d was not made by this device", function, ids[i]);
            return false;
        }
    }
    return true;
}

void GfxDeviceClient::CreateComputeConstantBuffers(int32_t count, const uint32_t* sizes, int32_t* outIDs)
{
    if (count <= 0 || outIDs == nullptr)
        return;
    if (count > kGfxMaxComputeHandles)
    {
        VELTO_LOG_ERROR("GfxDeviceClient::CreateComputeConstantBuffers(): %d constant buffers at once; at most %d are "
                        "handled",
                        count, kGfxMaxComputeHandles);
        // The ids are set to 0, a value that is not handed out, so a caller that ignores the
        // failure does not go on with whatever the array held before.
        for (int32_t i = 0; i < count; ++i)
            outIDs[i] = 0;
        return;
    }
    // A replayed list would make the buffers again into the same records.
    MarkContext();
    ClientComputeConstantBuffer* records[kGfxMaxComputeHandles] = {};
    for (int32_t i = 0; i < count; ++i)
    {
        records[i] = VELTO_NEW(ClientComputeConstantBuffer, kMemGfxThread);
        records[i]->size = sizes != nullptr ? sizes[i] : 0;
        // Ids stay positive and unused ones are taken, also after a wrap.
        while (m_NextConstantBufferID <= 0 || m_ConstantBuffers.count(m_NextConstantBufferID) != 0)
            m_NextConstantBufferID = m_NextConstantBufferID <= 0 ? 1 : m_NextConstantBufferID + 1;
        // The loop above stops at the first free positive number. With the counter at 0 and ids 1
        // and 2 in use it steps to 1, 2 and 3, hands out 3 and leaves the counter at 4.
        outIDs[i] = m_NextConstantBufferID++;
        m_ConstantBuffers[outIDs[i]] = records[i];
    }
    if (!m_Serializing)
    {
        if (m_Device == nullptr)
            return;
        // The device gets plain arrays and fills in its own ids. These are stored in the records,
        // so the client's ids and the device's ids may differ and must not be mixed.
        uint32_t realSizes[kGfxMaxComputeHandles] = {};
        int32_t realIDs[kGfxMaxComputeHandles] = {};
        for (int32_t i = 0; i < count; ++i)
            realSizes[i] = records[i]->size;
        m_Device->CreateComputeConstantBuffers(count, realSizes, realIDs);
        for (int32_t i = 0; i < count; ++i)
            records[i]->real = realIDs[i];
        return;
    }
    // The sizes are not written separately: each record already holds its own. The caller has its
    // ids at this point, before any real buffer exists.
    WriteCommandId(10153);
    m_CurrentStream->WriteValueType<int32_t>(count);
    for (int32_t i = 0; i < count; ++i)
        m_CurrentStream->WriteValueType<void*>(records[i]);
}

void GfxDeviceClient::DestroyComputeConstantBuffers(int32_t count, int32_t* ids)
{
    if (count <= 0 || ids == nullptr)
        return;
    ClientComputeConstantBuffer* records[kGfxMaxComputeHandles] = {};
    if (!FindConstantBuffers("DestroyComputeConstantBuffers", count, ids, records, false))
        return;
    MarkContext();
    // The ids are cleared for the caller even where no buffer was found. Taking the entries out of
    // the map now means that the numbers can be given out again, while commands in the stream are
    // unaffected because they carry records and not ids.
    for (int32_t i = 0; i < count; ++i)
    {
        if (records[i] != nullptr)
            m_ConstantBuffers.erase(ids[i]);
        ids[i] = 0;
    }
    if (!m_Serializing)
    {
        int32_t realIDs[kGfxMaxComputeHandles] = {};
        int32_t made = 0;
        for (int32_t i = 0; i < count; ++i)
        {
            if (records[i] == nullptr)
                continue;
            // The real ids are packed together. With three ids of which the second is unknown,
            // made ends at 2 and the device sees two ids without a gap. The real id must be read
            // before the record is deleted on the next line.
            realIDs[made++] = records[i]->real;
            VELTO_DELETE(records[i], kMemGfxThread);
        }
        if (made != 0 && m_Device != nullptr)
            m_Device->DestroyComputeConstantBuffers(made, realIDs);
        return;
    }
    // Here the list is not packed: null records are sent in their places and the count covers
    // them, so the reader has to pass over them.
    WriteCommandId(10154);
    m_CurrentStream->WriteValueType<int32_t>(count);
    for (int32_t i = 0; i < count; ++i)
        m_CurrentStream->WriteValueType<void*>(records[i]);
}

void GfxDeviceClient::DestroyComputeBuffer(int32_t id)
{
    if (id == 0)
        return;
    VELTO_CLIENT_EMIT(DestroyComputeBuffer, id);
}

void GfxDeviceClient::UpdateComputeConstantBuffers(int32_t count, int32_t* ids, uint32_t dirtyMask, const uint8_t* data)
{
    if (count <= 0 || ids == nullptr)
        return;
    ClientComputeConstantBuffer* records[kGfxMaxComputeHandles] = {};
    // Unlike destruction, an update needs every id to be known. One unknown id drops the whole
    // call, because the position of each buffer's data depends on the sizes of those before it.
    if (!FindConstantBuffers("UpdateComputeConstantBuffers", count, ids, records, true))
        return;
    // Summed in 64 bits, so many large buffers cannot wrap the total before it is tested. For
    // sizes 64 and 256 the block is 320 bytes long and the second buffer's data starts at byte 64.
    uint64_t size = 0;
    for (int32_t i = 0; i < count; ++i)
        size += records[i]->size;
    if (data == nullptr)
        size = 0;
    if (!GfxClientDataFits("UpdateComputeConstantBuffers", size))
        return;
    if (!m_Serializing)
    {
        if (m_Device == nullptr)
            return;
        int32_t realIDs[kGfxMaxComputeHandles] = {};
        // The order of the ids is kept, so the bits of dirtyMask and the layout of the data still
        // fit the translated list.
        for (int32_t i = 0; i < count; ++i)
            realIDs[i] = records[i]->real;
        m_Device->UpdateComputeConstantBuffers(count, realIDs, dirtyMask, data);
        return;
    }
    WriteCommandId(10157);
    m_CurrentStream->WriteValueType<int32_t>(count);
    m_CurrentStream->WriteValueType<uint32_t>(dirtyMask);
    for (int32_t i = 0; i < count; ++i)
        m_CurrentStream->WriteValueType<void*>(records[i]);
    m_CurrentStream->WriteValueType<uint64_t>(size);
    // Always in pieces, also into a display list.
    WriteLargeData(data, static_cast<uint32_t>(size));
    Submit();
}

void GfxDeviceClient::UpdateComputeResources(int32_t textureCount, const int32_t* textures, int32_t bufferCount,
                                             const int32_t* buffers)
{
    // Each list is normalized by itself: a null array or a negative count gives an empty list, and
    // the other list is still used.
    textureCount = textures != nullptr ? std::max(textureCount, 0) : 0;
    bufferCount = buffers != nullptr ? std::max(bufferCount, 0) : 0;
    // The render thread binds into arrays of 16 each.
    if (textureCount > kGfxMaxComputeHandles || bufferCount > kGfxMaxComputeHandles)
    {
        VELTO_LOG_ERROR("GfxDeviceClient::UpdateComputeResources(): %d textures and %d buffers; at most %d of each "
                        "are handled",
                        textureCount, bufferCount, kGfxMaxComputeHandles);
        return;
    }
    if (!m_Serializing)
    {
        if (m_Device != nullptr)
            m_Device->UpdateComputeResources(textureCount, textures, bufferCount, buffers);
        return;
    }
    // Layout: id, texture count, texture ids, buffer count, buffer ids. The second count can only
    // be found after the first list has been read, so the order must not change. The ids are
    // copied, so the caller's arrays are free after the call.
    WriteCommandId(10159);
    m_CurrentStream->WriteValueType<int32_t>(textureCount);
    for (int32_t i = 0; i < textureCount; ++i)
        m_CurrentStream->WriteValueType<int32_t>(textures[i]);
    m_CurrentStream->WriteValueType<int32_t>(bufferCount);
    for (int32_t i = 0; i < bufferCount; ++i)
        m_CurrentStream->WriteValueType<int32_t>(buffers[i]);
}

void GfxDeviceClient::SetComputeProgram(void* program)
{
    auto* handle = static_cast<ClientComputeProgram*>(program);
    if (handle == nullptr)
        return;
    if (!m_Serializing)
    {
        // A program that was never made is ignored. The serialized route does not test real here,
        // because it may not have been filled in yet when this runs.
        if (handle->real != nullptr && m_Device != nullptr)
            m_Device->SetComputeProgram(handle->real);
        return;
    }
    WriteCommandId(10158);
    m_CurrentStream->WriteValueType<void*>(handle);
}

void GfxDeviceClient::DispatchComputeProgram(void* program, uint32_t x, uint32_t y, uint32_t z)
{
    auto* handle = static_cast<ClientComputeProgram*>(program);
    if (handle == nullptr)
        return;
    if (!m_Serializing)
    {
        if (handle->real != nullptr && m_Device != nullptr)
            m_Device->DispatchComputeProgram(handle->real, x, y, z);
        return;
    }
    // The handle is sent and not the real program, so a dispatch may be written right after
    // CreateComputeProgram(). The creation command lies ahead of it in the stream and has run by
    // then.
    WriteCommandId(10160);
    m_CurrentStream->WriteValueType<void*>(handle);
    m_CurrentStream->WriteValueType<uint32_t>(x);
    m_CurrentStream->WriteValueType<uint32_t>(y);
    m_CurrentStream->WriteValueType<uint32_t>(z);
}

void GfxDeviceClient::DispatchComputeProgramIndirect(void* program, int32_t bufferID, uint32_t offset)
{
    auto* handle = static_cast<ClientComputeProgram*>(program);
    if (handle == nullptr)
        return;
    if (!m_Serializing)
    {
        if (handle->real != nullptr && m_Device != nullptr)
            m_Device->DispatchComputeProgramIndirect(handle->real, bufferID, offset);
        return;
    }
    // The group counts are not known on this side; they are read from the buffer at the given
    // offset. The buffer is named by its id and is passed on without translation.
    WriteCommandId(10161);
    m_CurrentStream->WriteValueType<void*>(handle);
    m_CurrentStream->WriteValueType<int32_t>(bufferID);
    m_CurrentStream->WriteValueType<uint32_t>(offset);
}

// ---- GPU skinning ----

void GfxDeviceClient::SkinOnGpu(const void* skinInfo)
{
    if (skinInfo == nullptr || m_Device == nullptr)
        return;
    GpuSkinningInfo info;
    // Works on a local copy, so the exchange of pointers below does not change the caller's
    // record, which can be used again for the next call.
    std::memcpy(&info, skinInfo, sizeof(info));
    if (!m_Threaded)
    {
        // The caller's record names the client's handles: the device gets
        // a copy with the real buffers.
        info.target = GfxTranslateRecord(*m_Device, info.target);
        info.source = GfxTranslateRecord(*m_Device, info.source);
        info.pose = GfxTranslateRecord(*m_Device, info.pose);
        info.destination = GfxTranslateRecord(*m_Device, info.destination);
        m_Device->SkinOnGpu(&info);
        return;
    }
    WriteCommandId(10054);
    // The record goes into the stream by value with the client's handles still in it. The caller's
    // copy may go away at once, but the buffers it names must not be deleted by other means than
    // the client's own commands, which keep their order in the stream.
    GfxWriteRecord(*m_CurrentStream, info);
    Submit();
}
