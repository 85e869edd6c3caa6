/*
 * Runs the consuming end of a command stream: a command id is read, matched to a case, and either
 * decoded into a direct call on the real device or passed to a handler. Display lists are replayed
 * by swapping m_CurrentStream for a read-only stream over the list's bytes and swapping back at
 * its end command, so the loop needs no separate replay path. Releasing reads gives stream space
 * back to the writer, and semaphores wake a client that waits for an answer. A device must be set
 * before commands can execute, and the thread has to be joined before that device is destroyed.
 */
#include "Runtime/GfxDevice/GfxDeviceWorker.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GfxClientRecords.h"
#include "Runtime/GfxDevice/GfxCommandCodec.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ThreadedDisplayList.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Threads/EngineThread.h"
#include "Runtime/core/Threads/LockFreeQueue.h"
#include "Runtime/core/Threads/ThreadedStreamBuffer.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
constexpr size_t kGfxWorkerThreadStack = 0x40000;
const char kGfxWorkerThreadName[] = "VeltoGfxDeviceWorker";

// A generated command: read the arguments as the client wrote them, translate
// the client records and call the device.
template <auto Member>
void GfxWorkerInvoke(GfxDevice& device, ThreadedStreamBuffer& stream)
{
    // The member's own signature decides which types are read, so changing a device method's
    // parameters changes the stream layout the client must write. All arguments are decoded before
    // the call, because translation works on the stored values.
    auto values = GfxReadCommandArguments<decltype(Member)>(stream);
    std::apply([&](auto&... each) { (device.*Member)(GfxTranslateRecord(device, each)...); }, values);
}
} // namespace

// One read-only stream is allocated up front for each nesting level, so starting a replay
// allocates no stream object. A maxDepth of zero or less gives no levels, and every list call then
// fails the depth test.
GfxDeviceWorker::GfxDeviceWorker(int32_t maxDepth, ThreadedStreamBuffer* mainStream)
    : m_CurrentStream(mainStream)
    , m_MainStream(mainStream)
    , m_MaxDepth(maxDepth)
{
    m_StatsCopy.ResetFrameStats();
    m_CallQueue = CreateLockFreeQueue();
    for (int32_t i = 0; i < maxDepth; ++i)
        m_PlaybackStreams.push_back(VELTO_NEW(ThreadedStreamBuffer, kMemGfxThread));
    // The clamp matters because a negative depth cast to size_t would ask for an enormous array.
    m_PlaybackLists.assign(static_cast<size_t>(maxDepth > 0 ? maxDepth : 0), nullptr);
}

GfxDeviceWorker::~GfxDeviceWorker()
{
    if (m_Thread != nullptr)
    {
        // Joined before anything else is torn down: the loop uses the device, the queue and the
        // playback streams until it ends.
        m_Thread->Join(true);
        VELTO_DELETE(m_Thread, kMemGfxThread);
        m_Thread = nullptr;
    }
    if (m_Device != nullptr)
    {
        // The deleting thread takes the real device and its context over and
        // destroys it.
        if (m_Thread == nullptr || m_Quit)
            m_Device->AcquireThreadOwnership();
        ClaimUnderlyingGfxDevice();
        // The underlying device goes through its own teardown function; any other device is
        // deleted directly.
        if (UnderlyingGfxDevice() == m_Device)
            TearDownUnderlyingGfxDevice();
        else
            delete m_Device;
        m_Device = nullptr;
    }
    DestroyLockFreeQueue(m_CallQueue);
    m_CallQueue = nullptr;
    // Lists a quit cut short.
    for (ThreadedDisplayList*& list : m_PlaybackLists)
    {
        if (list != nullptr)
            list->Release();
        list = nullptr;
    }
    for (ThreadedStreamBuffer* stream : m_PlaybackStreams)
        VELTO_DELETE(stream, kMemGfxThread);
    m_PlaybackStreams.clear();
}

// Makes the list the current stream. The depth before the increment is the slot index, so the
// first list uses slot 0 and leaves the depth at 1. The caller must have checked that the depth is
// below m_MaxDepth.
void GfxDeviceWorker::PushDisplayList(ThreadedDisplayList* list)
{
    // Each replay holds a reference of its own until its end command.
    list->AddRef();
    m_PlaybackLists[static_cast<size_t>(m_PlaybackDepth)] = list;
    ThreadedStreamBuffer* stream = m_PlaybackStreams[static_cast<size_t>(m_PlaybackDepth)];
    stream->CreateReadOnly(list->GetData(), list->GetSize());
    m_CurrentStream = stream;
    ++m_PlaybackDepth;
}

void GfxDeviceWorker::HandleDisplayListCall(ThreadedStreamBuffer& stream)
{
    auto* list = stream.ReadValueType<ThreadedDisplayList*>();
    if (list == nullptr)
        return;
    // The patches are taken from the calling stream, so this comes before the depth test: a
    // skipped list still leaves that stream at the next command.
    list->DisplayListApplyStreamPatches(stream);
    // A call from the live stream carries the sender's reference; a call
    // recorded inside another list belongs to that list.
    const bool senderReference = &stream == m_MainStream;
    if (m_PlaybackDepth >= m_MaxDepth)
    {
        VELTO_LOG_ERROR("GfxDeviceWorker: display lists nest deeper than %d levels; the list is skipped", m_MaxDepth);
        if (senderReference)
            list->Release();
        return;
    }
    // The writer gets its space back now and does not have to wait until the whole list has been
    // replayed.
    if (senderReference)
        stream.ReleaseReads();
    PushDisplayList(list);
    // Dropped after the push took its own reference, so the count cannot reach zero in between.
    if (senderReference)
        list->Release();
}

void GfxDeviceWorker::HandleDisplayListEnd()
{
    if (m_PlaybackDepth <= 0)
    {
        VELTO_LOG_ERROR("GfxDeviceWorker: end of a display list outside any list");
        return;
    }
    --m_PlaybackDepth;
    ThreadedDisplayList* list = m_PlaybackLists[static_cast<size_t>(m_PlaybackDepth)];
    m_PlaybackLists[static_cast<size_t>(m_PlaybackDepth)] = nullptr;
    // With the depth already lowered, the enclosing list sits one slot below it. Going from depth
    // 2 to 1 resumes stream 0, and going from 1 to 0 resumes the main stream.
    m_CurrentStream = m_PlaybackDepth > 0 ? m_PlaybackStreams[static_cast<size_t>(m_PlaybackDepth - 1)] : m_MainStream;
    m_CurrentStream->ReleaseReads();
    // Last, once m_CurrentStream no longer points at a stream over this list's bytes.
    list->Release();
}

void GfxDeviceWorker::PlayDisplayList(ThreadedDisplayList* list)
{
    if (list == nullptr || m_Device == nullptr)
        return;
    if (m_PlaybackDepth >= m_MaxDepth)
    {
        VELTO_LOG_ERROR("GfxDeviceWorker: display lists nest deeper than %d levels; the list is skipped", m_MaxDepth);
        return;
    }
    const int32_t depth = m_PlaybackDepth;
    PushDisplayList(list);
    // Nested lists raise the depth further, so the loop runs until the depth is back at its
    // starting value. The list's own end command brings it there; a quit inside the list stops it
    // early.
    while (m_PlaybackDepth > depth && !m_Quit)
        GfxWorkerDispatch(*m_CurrentStream);
}

void GfxDeviceWorker::StartThread()
{
    if (m_Thread != nullptr)
        return;
    m_Thread = VELTO_NEW(EngineThread, kMemGfxThread);
    m_Thread->SetName(kGfxWorkerThreadName);
    m_Thread->Start(&GfxDeviceWorker::GfxDeviceWorkerThreadEntry, this, kGfxWorkerThreadStack,
                    GetThreadProcessorMask());
    m_Thread->SetPriorityLevel(GetThreadPriorityLevel());
}

void* GfxDeviceWorker::GfxDeviceWorkerThreadEntry(void* userData)
{
    auto* worker = static_cast<GfxDeviceWorker*>(userData);
    if (worker->m_Device != nullptr)
    {
        // The native context is tied to a thread, so it is taken here, on the new thread, before
        // the first command is read.
        worker->m_Device->AcquireThreadOwnership();
        ClaimUnderlyingGfxDevice();
        if (worker->m_Device->IsThreadable())
            static_cast<GfxThreadableDevice*>(worker->m_Device)->SetRenderThreadOwned(true);
    }
    worker->RunCommandLoop();
    return nullptr;
}

void GfxDeviceWorker::RunCommandLoop()
{
    const bool ring = m_CurrentStream->GetMode() == kStreamThreadedRing;
    int32_t sinceRelease = 0;
    while (!m_Quit)
    {
        // A pool per command keeps autoreleased objects from piling up for the life of the thread.
        RunInAutoreleasePool(&GfxDeviceWorker::GfxWorkerDispatch, *m_CurrentStream);
        if (ring && ++sinceRelease >= kGfxWorkerReleaseInterval)
        {
            // A writer waiting for room must not depend on a publishing command.
            m_CurrentStream->ReleaseReads();
            ++m_LoopReleases;
            sinceRelease = 0;
        }
    }
}

void GfxDeviceWorker::ReportUnhandledCommand(int32_t lastId, int32_t id, ThreadedStreamBuffer&)
{
    VELTO_LOG_ERROR("Gfx command not handled: %d (Last command: %d)", id, lastId);
}

// The result is valid just until the next block is read or the scratch array is emptied, so a
// handler that needs several blocks at once must copy them.
const void* GfxDeviceWorker::ReadDataBlock(ThreadedStreamBuffer& stream, uint32_t size, bool byPointer)
{
    if (byPointer)
    {
        const void* data = stream.ReadValueType<const void*>();
        stream.ReleaseReads();
        return data;
    }
    // The large path copies the block piece by piece, so a block may exceed the free space of the
    // ring. During a replay the list's bytes are already in memory and can be used in place.
    if (size != 0 && m_PlaybackDepth == 0)
    {
        m_Scratch.resize(size);
        stream.ReadLargeData(m_Scratch.data(), size, 4, kGfxLargeDataPiece);
        return m_Scratch.data();
    }
    // Released first: a writer waiting for room may need it to finish the block.
    stream.ReleaseReads();
    return stream.GetReadData(size);
}

void GfxDeviceWorker::EmptyScratch()
{
    // Swapping with a temporary gives the memory back, where clear() would keep the capacity of
    // the largest upload.
    std::vector<uint8_t>().swap(m_Scratch);
}

void GfxDeviceWorker::RunQueuedCalls()
{
    while (LockFreeQueueNode* node = m_CallQueue->Dequeue())
    {
        auto* call = static_cast<QueuedProgramCall*>(node->payload[0]);
        VELTO_DELETE(node, kMemThread);
        if (call == nullptr)
            continue;
        // A missing device still produces a null result and a signal, so the waiting thread is not
        // left blocked.
        call->result =
            m_Device != nullptr ? m_Device->CreateGpuProgram(call->kind, call->source, call->output) : nullptr;
        // The call belongs to the waiting thread, which may destroy it once woken; nothing may
        // touch it after this.
        call->done.Signal();
    }
}

void GfxDeviceWorker::GfxWorkerDispatch(ThreadedStreamBuffer& stream)
{
    const uint32_t id = stream.ReadValueType<uint32_t>();
    // A refused command leaves m_LastCommand alone, so the log names the last one that was
    // executed.
    if (m_Device == nullptr || !DispatchGenerated(id, stream))
    {
        ReportUnhandledCommand(m_LastCommand, static_cast<int32_t>(id), stream);
        return;
    }
    m_LastCommand = static_cast<int32_t>(id);
}

bool GfxDeviceWorker::DispatchGenerated(uint32_t id, ThreadedStreamBuffer& stream)
{
    GfxDevice& device = *m_Device;
    uint32_t flags = 0;
    switch (id)
    {
// The device's slot table expands into cases, with the mode of a command choosing one of these
// macros. GEN and PRE commands are decoded from the method signature; HAND commands go to the
// handler of the same name.
#define VELTO_WORKER_CASE_GEN(Id, Flags, Name)                                                                         \
    case Id:                                                                                                           \
        GfxWorkerInvoke<&GfxDevice::Name>(device, stream);                                                             \
        flags = Flags;                                                                                                 \
        break;
#define VELTO_WORKER_CASE_PRE(Id, Flags, Name) VELTO_WORKER_CASE_GEN(Id, Flags, Name)
#define VELTO_WORKER_CASE_HAND(Id, Flags, Name)                                                                        \
    case Id:                                                                                                           \
        Handle##Name(stream);                                                                                          \
        flags = Flags;                                                                                                 \
        break;
// These modes produce no case, so such an id reaches the default branch and is reported as
// unhandled.
#define VELTO_WORKER_CASE_OWNED(Id, Flags, Name)
#define VELTO_WORKER_CASE_ANSWER(Id, Flags, Name)
#define VELTO_WORKER_CASE_NONE(Id, Flags, Name)
#define VELTO_WORKER_CASE(Id, Gate, Flags, Mode, Name) VELTO_WORKER_CASE_##Mode(Id, Flags, Name)
#define VELTO_WORKER_CASE_SLOT(Index, Kind, Ret, Name, Params, Args) VELTO_GFX_CMD_##Name(VELTO_WORKER_CASE, Name)
        VELTO_GFX_DEVICE_SLOTS(VELTO_WORKER_CASE_SLOT)
#undef VELTO_WORKER_CASE_SLOT
    case kGfxCmdDisplayListCall:
        HandleDisplayListCall(stream);
        return true;
    case kGfxCmdDisplayListEnd:
        HandleDisplayListEnd();
        return true;
    case kGfxCmdQuit:
        // The native context goes with the thread that ends: give it up, so
        // the thread that destroys the device can take it.
        if (m_Thread != nullptr && m_OwnsContext.load(std::memory_order_acquire))
            device.ReleaseThreadOwnership();
        m_Quit = true;
        m_CommandDone.Signal();
        return true;
    case kGfxCmdDynamicVBOChunk:
        HandleDynamicVBOChunk(stream);
        stream.ReleaseReads();
        return true;
    case kGfxCmdDynamicVBODraw:
        HandleDynamicVBODraw(stream);
        stream.ReleaseReads();
        return true;
    default:
        return false;
    }
    // After the call, because the device may have been using bytes still in the stream. It also
    // precedes the signal, so a woken client finds the space free.
    if ((flags & kGfxCmdPublish) != 0)
        stream.ReleaseReads();
    // Every waited-for command answers exactly once, whatever the device did;
    // the ownership handlers signal themselves.
    if ((flags & kGfxCmdWait) != 0 && id != 10130 && id != 10131 && id != 10174)
        m_CommandDone.Signal();
    return true;
}
