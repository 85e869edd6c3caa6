/*
 * Records device calls as commands in a stream that a worker executes on the real device, or
 * passes them straight to that device. Which of the two happens hangs on m_Serializing, which
 * ownership handover and display-list recording switch. Context 0 holds the live stream the worker
 * reads, and context 1 holds a growable stream whose contents become a display list. Creation
 * builds the client first, then the real device, then mirrors the device's values, and only then
 * starts the thread. CPU fences and the worker's signals are the points where the two sides meet.
 */
#include "Runtime/GfxDevice/GfxDeviceClient.h"

#include <cstring>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/ThreadedVertexDeclarationCache.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Threads/EngineThread.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
// Read once per client, at creation, so a change affects later clients and leaves existing ones at
// their size.
uint32_t g_GfxClientStreamSize = kGfxClientStreamSize;

void GfxClientFreeSurface(ClientRenderSurface* surface, MemoryLabel label)
{
    VELTO_DELETE(surface, label);
}

// Creates the back-end device and hands it to the client (and its worker,
// when it has one); with startThread the render thread takes the native
// context over. The client mirrors the device before the thread starts, so
// nothing it reads there races the render thread. Null when the back end
// cannot be created.
GfxDevice* StartRenderThread(GfxDeviceClient& client, int32_t renderer, bool startThread, uint32_t factoryOption)
{
    GfxDevice* device = CreateRealGfxDevice(renderer, factoryOption);
    // Nothing has been registered or attached yet, so the caller only has the client itself to
    // dispose of.
    if (device == nullptr)
        return nullptr;
    GfxDeviceWorker* worker = client.GetWorker();
    if (worker != nullptr)
        worker->SetDevice(device);
    SetUnderlyingGfxDevice(device);
    client.AttachUnderlyingDevice(device);
    if (worker != nullptr && startThread)
    {
        // This thread must let go of the native context before the render thread exists, or both
        // would hold it when the thread begins.
        device->ReleaseThreadOwnership();
        worker->StartThread();
    }
    return device;
}

template <typename Map>
void GfxClientFreeStates(Map& states)
{
    for (auto& entry : states)
        VELTO_DELETE(entry.second, kMemGfxDevice);
    states.clear();
}
} // namespace

// A threaded client starts out serializing and an unthreaded one starts out calling the device
// directly. The streams have to be created before the worker, which is handed m_CurrentStream.
GfxDeviceClient::GfxDeviceClient(bool threaded, uint32_t flags, uint32_t streamSize)
    : m_Flags(flags)
    , m_Threaded(threaded)
    , m_Serializing(threaded)
{
    m_ActiveCubemapFace = -1;
    m_ActiveMipLevel = 0;
    m_ActiveDepthSlice = 0;
    CreateCommandStreams(streamSize);
    ResetClientMatrices();
    // Threading does not matter here: an unthreaded client gets a worker too. Only a secondary
    // client or one without an underlying device goes without.
    if ((flags & (kGfxCreateNoUnderlyingDevice | kGfxCreateSecondary)) == 0)
        m_Worker = VELTO_NEW(GfxDeviceWorker, kMemGfxDevice, kGfxWorkerMaxPlaybackDepth, m_CurrentStream);
    ClientRenderSurface* color = NewSurfaceRecord(true, kMemGfxDevice);
    ClientRenderSurface* depth = NewSurfaceRecord(false, kMemGfxDevice);
    // These records exist before any device does; their native surfaces are filled in by
    // AttachUnderlyingDevice.
    color->backBuffer = depth->backBuffer = true;
    m_BackBufferColor = color;
    m_BackBufferDepth = depth;
    m_Declarations = ThreadedVertexDeclarationCache::Acquire();
}

// Teardown runs from the users of the stream down to the stream itself: jobs and shared resources
// first, then the quit command, the worker, the streams and finally the client's own records.
GfxDeviceClient::~GfxDeviceClient()
{
    // Jobs still running lock buffers this client owns or write its chunk.
    if (!m_PendingJobIndices.empty())
        EndAllGeometryJobs();
    FinishPendingDynamicChunk();
    ThreadedVertexDeclarationCache::Release(m_Declarations);
    m_Declarations = nullptr;
    // The DynamicVBO writes through this client: release it while the client
    // and its stream are whole.
    ReleaseSharedDeviceResources();
    if (m_Threaded && m_Device != nullptr)
    {
        // A display list may still be recording, and a quit command written into its stream would
        // not reach the worker.
        m_CurrentStream = m_Contexts[0].stream;
        WriteCommandId(kGfxCmdQuit);
        Submit();
        if (m_Worker != nullptr && (m_Flags & kGfxCreateSecondary) == 0)
        {
            if (m_Worker->HasThread())
                m_Worker->m_CommandDone.Wait();
            else
            {
                // Nobody else reads the stream: run it to its end here.
                while (!m_Worker->HasQuit())
                    m_Worker->GfxWorkerDispatch(*m_Worker->GetCurrentStream());
            }
        }
    }
    // The worker joins its thread and destroys the real device; a client
    // without worker owns its device itself.
    if (m_Worker == nullptr && m_Device != nullptr)
    {
        ClaimUnderlyingGfxDevice();
        // The registered device goes through the global teardown; a device that is not the
        // registered one is simply deleted.
        if (UnderlyingGfxDevice() == m_Device)
            TearDownUnderlyingGfxDevice();
        else
            delete m_Device;
    }
    VELTO_DELETE(m_Worker, kMemGfxDevice);
    m_Worker = nullptr;
    m_Device = nullptr;
    for (RecordingContext& context : m_Contexts)
    {
        // The worker reads the live stream, so the streams can go only after it has been deleted.
        VELTO_DELETE(context.stream, kMemGfxThread);
        context.stream = nullptr;
    }
    m_CurrentStream = nullptr;
    m_CurrentContext = nullptr;
    GfxClientFreeStates(m_BlendStates);
    GfxClientFreeStates(m_DepthStates);
    GfxClientFreeStates(m_StencilStates);
    GfxClientFreeStates(m_RasterStates);
    GfxClientFreeSurface(static_cast<ClientRenderSurface*>(m_BackBufferColor), kMemGfxDevice);
    GfxClientFreeSurface(static_cast<ClientRenderSurface*>(m_BackBufferDepth), kMemGfxDevice);
    m_BackBufferColor = m_BackBufferDepth = nullptr;
    // Constant-buffer records the caller never destroyed; the real buffers
    // went with the device.
    for (auto& entry : m_ConstantBuffers)
        VELTO_DELETE(entry.second, kMemGfxThread);
    m_ConstantBuffers.clear();
    // Buffer records the caller never deleted.
    while (!m_Buffers.IsEmpty())
    {
        auto* buffer = static_cast<ThreadedBuffer*>(m_Buffers.First());
        // Unregistering is what advances the loop, since First() is asked again until the registry
        // is empty. It also has to precede the delete, while the record is still valid.
        m_Buffers.Unregister(buffer);
        VELTO_FREE(kMemGfxThread, buffer->m_PendingMemory);
        VELTO_DELETE(buffer, kMemGfxThread);
    }
}

void GfxDeviceClient::CreateCommandStreams(uint32_t streamSize)
{
    RecordingContext& live = m_Contexts[0];
    live.stream = VELTO_NEW(ThreadedStreamBuffer, kMemGfxThread);
    // Without threading the live stream object exists but gets no ring. The growable stream below
    // is created either way, so display lists can be recorded in both modes.
    if (m_Threaded)
        live.stream->Create(kStreamThreadedRing, streamSize, kMemGfxDevice);
    m_Contexts[1].stream = VELTO_NEW(ThreadedStreamBuffer, kMemGfxThread);
    m_Contexts[1].stream->Create(kStreamGrowable, 0, kMemGfxThread);
    m_CurrentContext = &m_Contexts[0];
    m_CurrentStream = live.stream;
}

ClientRenderSurface* GfxDeviceClient::NewSurfaceRecord(bool isColor, MemoryLabel label)
{
    auto* surface = VELTO_NEW(ClientRenderSurface, label);
    surface->samples = 1;
    surface->colorSurface = isColor;
    return surface;
}

void GfxDeviceClient::ResetClientMatrices()
{
    m_World.MakeIdentity();
    m_ProjectionAsGiven.MakeIdentity();
    m_WorldView.MakeIdentity();
    m_BuiltinState.matrices[kShaderMatProj].MakeIdentity();
    m_BuiltinState.matrices[kShaderMatView].MakeIdentity();
    m_BuiltinState.matrices[kShaderMatViewProj].MakeIdentity();
    // World and view are both identity now, so the identity stored as their product is already
    // correct.
    m_WorldViewDirty = false;
}

// Copies the device's fixed values into the client so that later reads need not go to the device.
// With null the client reports the null renderer and one buffered frame, and its back-buffer
// records keep their native pointers as they were.
void GfxDeviceClient::AttachUnderlyingDevice(GfxDevice* device)
{
    m_Device = device;
    if (device == nullptr)
    {
        m_Renderer = kGfxRendererNull;
        m_MaxBufferedFrames = 1;
        m_FrameValue = 0;
        return;
    }
    m_Renderer = device->GetRenderer();
    m_MaxBufferedFrames = device->GetMaxBufferedFrames();
    m_FrameValue = device->GetBackEndValue();
    m_BackEndValue = m_FrameValue;
    static_cast<ClientRenderSurface*>(m_BackBufferColor)->native = device->GetBackBufferColorSurface();
    static_cast<ClientRenderSurface*>(m_BackBufferDepth)->native = device->GetBackBufferDepthSurface();
}

bool GfxDeviceClient::WorkerThreadRuns() const
{
    return m_Worker != nullptr && m_Worker->HasThread() && (m_Flags & kGfxCreateSecondary) == 0;
}

void GfxDeviceClient::WaitForWorker()
{
    // Waiting makes sense only for the live stream: commands going into a display list are not
    // executed yet, so no reply would come.
    if (m_Worker == nullptr || m_CurrentStream != m_Contexts[0].stream || (m_Flags & kGfxCreateSecondary) != 0)
        return;
    if (m_Worker->HasThread())
    {
        m_Worker->m_CommandDone.Wait();
        return;
    }
    // A worker without thread is run by its owner: execute what was written,
    // so the reply is there before the caller reads it.
    DrainWorker();
}

// Runs a threadless worker on the calling thread until it has read all of the live stream or has
// quit. Does nothing when a real thread does that work or when the client is unthreaded.
void GfxDeviceClient::DrainWorker()
{
    if (m_Worker == nullptr || m_Worker->HasThread() || !m_Threaded)
        return;
    ThreadedStreamBuffer& stream = *m_Contexts[0].stream;
    // Display lists being replayed run to their end too.
    while (!m_Worker->HasQuit() &&
           (m_Worker->GetCurrentStream() != &stream || stream.GetReadPosition() != stream.GetWritePosition()))
        m_Worker->GfxWorkerDispatch(*m_Worker->GetCurrentStream());
    // Executed commands signal as on a thread; nobody waits for those signals.
    m_Worker->m_CommandDone.Reset();
}

void GfxDeviceClient::WriteLargeData(const void* data, uint32_t size)
{
    m_CurrentStream->WriteLargeData(data, size, 4, kGfxLargeDataPiece);
}

// Picks one of three forms for the payload. By pointer, only the address enters the stream, so the
// memory must stay valid until the command has run. On the live stream a non-empty payload is sent
// in pieces of at most kGfxLargeDataPiece. While recording, it is copied as one contiguous block.
void GfxDeviceClient::WriteBufferData(const void* data, uint32_t size, bool byPointer)
{
    if (byPointer)
        m_CurrentStream->WriteValueType<const void*>(data);
    else if (m_RecordingDepth == 0 && size != 0)
    {
        WriteLargeData(data, size);
        return;
    }
    else
    {
        Submit();
        if (size != 0)
        {
            // A null target means no room was obtained, and the copy is skipped.
            if (void* target = m_CurrentStream->GetWriteData(size))
                std::memcpy(target, data, size);
        }
    }
    Submit();
}

// ---- Native-context ownership ----

void GfxDeviceClient::AcquireThreadOwnership()
{
    if (!m_Threaded)
        return;
    // Calls nest, and only the outermost pair hands the device over. Two acquires take the depth
    // from 0 to 1 to 2 and only the first goes on; two releases take it from 2 to 1 to 0 and only
    // the second goes on.
    if (m_OwnershipDepth++ > 0)
        return;
    ThreadedStreamBuffer* previous = m_CurrentStream;
    // The handover has to be executed now, so it goes into the live stream even while a display
    // list is recording. The previous stream is put back afterwards.
    m_CurrentStream = m_Contexts[0].stream;
    WriteCommandId(10131);
    Submit();
    // The device is taken below only after the worker has answered; otherwise two threads could
    // hold its context at once.
    if (WorkerThreadRuns())
        m_Worker->m_CommandDone.Wait();
    m_CurrentStream = previous;
    if (m_Device != nullptr)
        m_Device->AcquireThreadOwnership();
    ClaimUnderlyingGfxDevice();
    // With the device in hand, calls go straight to it, except while recording, when they must
    // still land in the list.
    m_Serializing = m_RecordingDepth > 0;
}

void GfxDeviceClient::ReleaseThreadOwnership()
{
    if (!m_Threaded)
        return;
    if (m_OwnershipDepth <= 0)
    {
        VELTO_LOG_ERROR("GfxDeviceClient::ReleaseThreadOwnership(): not acquired");
        return;
    }
    if (m_OwnershipDepth-- > 1)
        return;
    // The order mirrors the acquire: this thread lets go of the device first, and only then is the
    // worker signalled and sent its command. Reversed, the worker could take the context while it
    // is still held here.
    if (m_Device != nullptr)
        m_Device->ReleaseThreadOwnership();
    m_Serializing = true;
    if (m_Worker != nullptr)
        m_Worker->m_OwnershipReturned.Signal();
    ThreadedStreamBuffer* previous = m_CurrentStream;
    m_CurrentStream = m_Contexts[0].stream;
    WriteCommandId(10130);
    Submit();
    if (WorkerThreadRuns())
        m_Worker->m_CommandDone.Wait();
    m_CurrentStream = previous;
}

// ---- Frames and presents ----

void GfxDeviceClient::BeginFrame()
{
    m_InsideFrame = true;
    if (m_Serializing)
    {
        // Keeps the client from running ahead without bound: an outstanding present must be
        // signalled before the next frame's commands are written. Without a present since the last
        // frame there is nothing to wait for.
        if (m_PresentPending)
        {
            if (WorkerThreadRuns())
                m_Worker->m_PresentDone.Wait();
            m_PresentPending = false;
        }
        WriteCommandId(10080);
    }
    else if (m_Device != nullptr)
        m_Device->BeginFrame();
    // Only an unthreaded client may read the value directly, as no render thread is using the
    // device then.
    if (m_Device != nullptr && !m_Threaded)
        m_FrameValue = m_Device->GetBackEndValue();
}

void GfxDeviceClient::EndFrame()
{
    // An EndFrame without a matching BeginFrame is ignored, and so is a second one in a row.
    if (!m_InsideFrame)
        return;
    m_InsideFrame = false;
    if (m_Serializing)
        WriteCommandId(10081);
    else if (m_Device != nullptr)
        m_Device->EndFrame();
    PublishVertexDeclarations();
}

void GfxDeviceClient::PresentFrame()
{
    PresentFrameToDisplay(-1);
}

void GfxDeviceClient::PresentFrameToDisplay(int32_t display)
{
    static_cast<ClientRenderSurface*>(m_BackBufferColor)->restoreState = kSurfaceRestoreNone;
    static_cast<ClientRenderSurface*>(m_BackBufferDepth)->restoreState = kSurfaceRestoreNone;
    if (!m_Serializing)
    {
        // As the render thread does: display -1 is the device's own present.
        if (m_Device != nullptr && display == -1)
            m_Device->PresentFrame();
        else if (m_Device != nullptr)
            m_Device->PresentFrameToDisplay(display);
        return;
    }
    const bool wasPending = m_PresentPending;
    m_PresentPending = true;
    ++m_PresentCount;
    WriteCommandId(10082);
    // The byte is 1 for the first present since BeginFrame cleared the pending flag and 0 for
    // further ones. Three presents in one frame write 1, 0, 0, which matches the single wait in
    // BeginFrame.
    m_CurrentStream->WriteValueType<uint8_t>(wasPending ? 0 : 1);
    m_CurrentStream->WriteValueType<int32_t>(display);
    m_CurrentStream->WriteValueType<int32_t>(m_PresentCount);
    Submit();
}

// ---- CPU fences ----

uint32_t GfxDeviceClient::InsertCpuFence()
{
    if (!m_Threaded)
        return 0;
    WriteCommandId(10086);
    Submit();
    // Fence numbers wrap and skip 0, which is what an unthreaded client returns. After 0xFFFFFFFF
    // the sum is 0 and becomes 1.
    uint32_t fence = m_LastCpuFence + 1;
    if (fence == 0)
        fence = 1;
    m_LastCpuFence = fence;
    return fence;
}

uint32_t GfxDeviceClient::GetNextCpuFence()
{
    if (!m_Threaded)
        return 0;
    // Must follow the same numbering as InsertCpuFence, so that the value foretold here is the one
    // the next insert returns.
    const uint32_t next = m_LastCpuFence + 1;
    return next == 0 ? 1 : next;
}

void GfxDeviceClient::WaitOnCpuFence(uint32_t fence)
{
    if (!m_Threaded)
        return;
    // The signed difference keeps the order right across the wrap. With 5 as the last fence, 7
    // gives 2 and is refused, as it was not inserted yet. With 2 as the last fence, 0xFFFFFFFF
    // gives -3 and counts as an earlier one.
    if (static_cast<int32_t>(fence - m_LastCpuFence) > 0)
    {
        VELTO_LOG_ERROR("CPU fence is invalid or very old!");
        return;
    }
    if (m_Worker == nullptr)
        return;
    if (!WorkerThreadRuns())
    {
        // The owner runs the worker: execute up to the fence here.
        while (static_cast<int32_t>(fence - m_Worker->GetExecutedFence()) > 0 && !m_Worker->HasQuit())
            m_Worker->GfxWorkerDispatch(*m_Worker->GetCurrentStream());
        return;
    }
    // A wake-up may belong to an earlier fence, so the executed number is compared again each
    // time. Waiting for 7, a signal after 6 leaves a difference of 1 and the loop waits once more.
    while (static_cast<int32_t>(fence - m_Worker->GetExecutedFence()) > 0)
        m_Worker->m_FenceDone.Wait();
}

// ---- Display-list recording ----

bool GfxDeviceClient::BeginDisplayListRecording()
{
    // Recordings do not nest, because there is only one recording context; the depth is therefore
    // 0 or 1.
    if (m_RecordingDepth > 0)
    {
        VELTO_LOG_ERROR("GfxDeviceClient::BeginDisplayListRecording(): already recording a display list");
        return false;
    }
    RecordingContext& previous = *m_CurrentContext;
    m_RecordingDepth = 1;
    m_Recording = true;
    RecordingContext& context = m_Contexts[1];
    // The list starts from the stages active at this moment, so that the state tracked while
    // recording continues from the live one.
    for (int32_t i = 0; i < 6; ++i)
        context.activeStages[i] = previous.activeStages[i];
    context.shadersSet = false;
    context.recordedValue = 0;
    context.cannotRecord = false;
    m_CurrentContext = &context;
    m_CurrentStream = context.stream;
    // Recording needs commands in the stream even when the client is unthreaded or currently owns
    // the device.
    m_Serializing = true;
    return true;
}

// Turns the recorded stream into a list, returns the client to the live context and calls the list
// once. If the context was marked as not recordable, the recording is dropped, the list stays null
// and the result is false.
bool GfxDeviceClient::EndDisplayListRecording(ThreadedDisplayList*& list, const ShaderPropertySheet* properties)
{
    list = nullptr;
    if (m_RecordingDepth == 0)
    {
        VELTO_LOG_ERROR("GfxDeviceClient::EndDisplayListRecording(): not recording a display list");
        return false;
    }
    RecordingContext& context = *m_CurrentContext;
    // Written before the list takes the stream's contents, so that the end marker is part of them.
    WriteCommandId(kGfxCmdDisplayListEnd);
    const bool discard = context.cannotRecord;
    ThreadedDisplayList* made = nullptr;
    if (!discard)
    {
        made = VELTO_NEW(ThreadedDisplayList, kMemGfxDevice, *this, context.stream->GetBuffer(),
                         context.stream->GetRecordedSize(), context.patches, std::move(context.nested));
        made->m_ShadersSet = context.shadersSet;
        for (int32_t i = 0; i < 6; ++i)
            made->m_ActiveStages[i] = context.activeStages[i];
        made->m_RecordedValue = context.recordedValue;
    }
    // A discarded recording still holds the references stored by NoteDisplayListCall, and they are
    // given up here.
    for (ThreadedDisplayList* nested : context.nested)
        nested->Release();
    context.nested.clear();
    for (auto& patches : context.patches)
        patches.clear();
    context.cannotRecord = context.shadersSet = false;
    context.recordedValue = 0;
    // The list has been built from this buffer above, so the writer may be rewound only now.
    context.stream->ResetWriter();
    m_RecordingDepth = 0;
    m_Recording = false;
    // Recomputed rather than saved: serializing resumes only for a threaded client that does not
    // own the device.
    m_Serializing = m_Threaded && m_OwnershipDepth == 0;
    m_CurrentContext = &m_Contexts[0];
    m_CurrentStream = m_Contexts[0].stream;
    if (made == nullptr)
        return false;
    // The recorded commands have not run yet, so this call makes them take effect. Depth and
    // stream must be back to live by now, or the list would be noted as nested in a recording.
    made->Call(properties);
    list = made;
    return true;
}

void GfxDeviceClient::NoteDisplayListCall(ThreadedDisplayList* list)
{
    // The reference the call took is the recorded list's from now on.
    if (m_RecordingDepth > 0)
        m_CurrentContext->nested.push_back(list);
}

// ---- Creation ----

void SetGfxClientStreamSize(uint32_t size)
{
    // Zero restores the default size.
    g_GfxClientStreamSize = size != 0 ? size : kGfxClientStreamSize;
}

// Yields a bare real device for the direct flag, a client without a device for the no-device flag,
// and otherwise a client in front of a real device. Null means the real device could not be
// created.
GfxDevice* CreateClientDevice(int32_t renderer, uint32_t flags)
{
    if ((flags & kGfxCreateDirect) != 0)
        return CreateRealGfxDevice(renderer, flags & kGfxCreateFactoryOption);
    const bool threaded = (flags & kGfxCreateThreaded) != 0;
    ConsolePrintf("GfxDevice: creating device client; threaded=%i\n", threaded ? 1 : 0);
    SetGfxThreadingMode(threaded ? kGfxThreadingModeThreaded : kGfxThreadingModeClientNoThread);
    // Plain new: whoever tears the device down deletes it like any device.
    auto* client = new GfxDeviceClient(threaded, flags, g_GfxClientStreamSize);
    if ((flags & kGfxCreateNoUnderlyingDevice) != 0)
    {
        client->AttachUnderlyingDevice(nullptr);
        return client;
    }
    GfxDevice* device = StartRenderThread(*client, renderer, threaded && (flags & kGfxCreateNoThread) == 0,
                                          flags & kGfxCreateFactoryOption);
    if (device == nullptr)
    {
        // The mode was set before the device was known to work, so it is put back. The client has
        // no device attached at this point, and its destructor therefore sends no quit command.
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        delete client;
        return nullptr;
    }
    // Holding ownership keeps the render thread off the device while the flag changes. For an
    // unthreaded client both calls return at once.
    client->AcquireThreadOwnership();
    if (device->IsThreadable())
        static_cast<GfxThreadableDevice*>(device)->SetRenderThreadOwned(false);
    client->ReleaseThreadOwnership();
    return client;
}
