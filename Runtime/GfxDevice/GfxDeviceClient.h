#pragma once
// GfxDeviceClient: the device the main thread talks to when rendering does not
// go straight to the back end. Each call either runs at once on the underlying
// (real) device or is written as a command into a ThreadedStreamBuffer that a
// GfxDeviceWorker executes on the render thread "VeltoGfxDeviceWorker".
// Handles, state objects and surfaces are answered at once with client records
// (GfxClientRecords.h) that the owner of the real device fills in later.
//
// The overrides are generated from GfxDeviceSlots.h and the per-slot entries
// of GfxDeviceClientCommands.h; the operations with client-side work are
// written by hand in GfxDeviceClient*.cpp.
//
// Threading: every operation runs on the thread that owns the client (the main
// thread). Only the waiting operations block: they wait on the worker's
// semaphores, without time-out, and only while the worker runs a thread (a
// worker without thread is run by its owner, who cannot wait for itself).
#include <map>
#include <tuple>
#include <vector>

#include "Runtime/GfxDevice/GfxClientRecords.h"
#include "Runtime/GfxDevice/GfxCommandCodec.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceClientCommands.h"
#include "Runtime/GfxDevice/ThreadedDisplayList.h"

class GfxDeviceWorker;
class ThreadedVertexDeclarationCache;

// One of the client's two command destinations: context 0 streams to the
// render thread, context 1 records a display list.
struct RecordingContext
{
    ThreadedStreamBuffer* stream = nullptr;
    bool cannotRecord = false;
    bool shadersSet = false;
    bool activeStages[6] = {};
    int32_t recordedValue = 0;
    // Where the recorded bytes hold call-dependent values, by kind.
    DisplayListPatches patches;
    // Lists called while recording; the recorded list keeps one reference each.
    std::vector<ThreadedDisplayList*> nested;
};

inline constexpr uint32_t kGfxClientStreamSize = 0x800000;
// The ring size CreateClientDevice gives new clients (tests use small rings
// to force wraps); 0 restores the 8 MiB default.
void SetGfxClientStreamSize(uint32_t size);
inline constexpr int32_t kGfxWorkerMaxPlaybackDepth = 4;

class GfxDeviceClient : public GfxDevice
{
public:
    GfxDeviceClient(bool threaded, uint32_t flags, uint32_t streamSize);
    ~GfxDeviceClient() override;

#define VELTO_CLIENT_GATE_S kGfxGateSerializing
#define VELTO_CLIENT_GATE_T kGfxGateThreaded
#define VELTO_CLIENT_GATE_E kGfxGateEither
#define VELTO_CLIENT_GATE_X kGfxGateNever
#define VELTO_CLIENT_DECL_GEN(Id, Gate, Flags, Ret, Name, Params, Args)                                                \
    Ret Name Params override                                                                                           \
    {                                                                                                                  \
        return EmitGenerated<&GfxDevice::Name>(Id, VELTO_CLIENT_GATE_##Gate, Flags, std::forward_as_tuple Args);       \
    }
#define VELTO_CLIENT_DECL_PRE(Id, Gate, Flags, Ret, Name, Params, Args) Ret Name Params override;
#define VELTO_CLIENT_DECL_HAND(Id, Gate, Flags, Ret, Name, Params, Args) Ret Name Params override;
#define VELTO_CLIENT_DECL_ANSWER(Id, Gate, Flags, Ret, Name, Params, Args) Ret Name Params override;
#define VELTO_CLIENT_DECL_OWNED(Id, Gate, Flags, Ret, Name, Params, Args)                                              \
    Ret Name Params override                                                                                           \
    {                                                                                                                  \
        return CallInOwnershipWindow<&GfxDevice::Name>(std::forward_as_tuple Args);                                    \
    }
#define VELTO_CLIENT_DECL_NONE(Id, Gate, Flags, Ret, Name, Params, Args)
#define VELTO_CLIENT_DECL(Id, Gate, Flags, Mode, Ret, Name, Params, Args)                                              \
    VELTO_CLIENT_DECL_##Mode(Id, Gate, Flags, Ret, Name, Params, Args)
#define VELTO_CLIENT_SLOT(Index, Kind, Ret, Name, Params, Args)                                                        \
    VELTO_GFX_CMD_##Name(VELTO_CLIENT_DECL, Ret, Name, Params, Args)
    VELTO_GFX_DEVICE_SLOTS(VELTO_CLIENT_SLOT)
#undef VELTO_CLIENT_SLOT

    // The back-end device behind the client (null without one).
    void AttachUnderlyingDevice(GfxDevice* device);
    GfxDevice* GetRealDevice() const
    {
        return m_Device;
    }
    GfxDeviceWorker* GetWorker() const
    {
        return m_Worker;
    }
    ThreadedStreamBuffer* GetCommandStream() const
    {
        return m_Contexts[0].stream;
    }
    ThreadedStreamBuffer* GetCurrentStream() const
    {
        return m_CurrentStream;
    }
    bool IsThreaded() const
    {
        return m_Threaded;
    }
    bool IsSerializing() const
    {
        return m_Serializing;
    }
    uint32_t GetCreationFlags() const
    {
        return m_Flags;
    }
    int32_t GetOwnershipDepth() const
    {
        return m_OwnershipDepth;
    }
    int32_t GetPresentCount() const
    {
        return m_PresentCount;
    }
    uint32_t GetLastCpuFence() const
    {
        return m_LastCpuFence;
    }
    // Tests start the fence counter near its wrap.
    void SetLastCpuFenceForTests(uint32_t fence)
    {
        m_LastCpuFence = fence;
    }
    RecordingContext& GetCurrentContext()
    {
        return *m_CurrentContext;
    }
    ThreadedVertexDeclarationCache* GetDeclarationCache() const
    {
        return m_Declarations;
    }

    // Display-list recording: commands go into a list instead of running.
    // Recording does not nest: a second Begin while recording is refused.
    bool BeginDisplayListRecording();
    // Ends the recording and runs the list once with the properties; hands
    // out the list (one reference, the caller's), or null and false when the
    // recording held an operation a list cannot keep.
    bool EndDisplayListRecording(ThreadedDisplayList*& list, const ShaderPropertySheet* properties);
    bool IsRecordingDisplayList() const
    {
        return m_RecordingDepth > 0;
    }
    // A list called while recording stays alive with the recorded list.
    void NoteDisplayListCall(ThreadedDisplayList* list);

    // Commands that belong to no slot, for the threaded helpers.
    void WriteCommandId(uint32_t id)
    {
        m_CurrentStream->WriteValueType<uint32_t>(id);
    }
    void Submit()
    {
        m_CurrentStream->SubmitWrites();
    }
    // Waits for the worker's command-done signal; a worker without thread is
    // run here up to what was written.
    void WaitForWorker();
    void DrainWorker();
    // The data tail of the data-carrying commands: by pointer, inline, or in
    // pieces through the large-data path.
    void WriteBufferData(const void* data, uint32_t size, bool byPointer);
    void WriteLargeData(const void* data, uint32_t size);

private:
    enum Gate
    {
        kGfxGateSerializing,
        kGfxGateThreaded,
        kGfxGateEither,
        kGfxGateNever,
    };
    bool IsGateOpen(int32_t gate) const
    {
        switch (gate)
        {
        case kGfxGateSerializing:
            return m_Serializing;
        case kGfxGateThreaded:
            return m_Threaded;
        case kGfxGateEither:
            return m_Threaded || m_Serializing;
        default:
            return false;
        }
    }
    template <typename Ret>
    static Ret ThreadedAnswer()
    {
        if constexpr (std::is_void_v<Ret>)
            return;
        else if constexpr (std::is_same_v<Ret, bool>)
            return true;
        else
            return Ret{};
    }

    // The common override: the real device's operation now, or the command.
    template <auto Member, typename... Given>
    auto EmitGenerated(uint32_t id, int32_t gate, uint32_t flags, const std::tuple<Given...>& args) ->
        typename GfxMemberTraits<decltype(Member)>::Return
    {
        using Ret = typename GfxMemberTraits<decltype(Member)>::Return;
        if (!IsGateOpen(gate))
        {
            if (m_Device == nullptr)
                return ThreadedAnswer<Ret>();
            return std::apply([&](const auto&... each) -> Ret
                              { return (m_Device->*Member)(GfxTranslateRecord(*m_Device, each)...); },
                              args);
        }
        WriteCommandId(id);
        GfxWriteCommandArguments<decltype(Member)>(*m_CurrentStream, args);
        if ((flags & kGfxCmdSubmit) != 0)
            Submit();
        if ((flags & kGfxCmdWait) != 0)
            WaitForWorker();
        return ThreadedAnswer<Ret>();
    }

    // Operations that hand back objects or fill caller memory at once: a
    // threaded client borrows the native context for the call.
    template <auto Member, typename... Given>
    auto CallInOwnershipWindow(const std::tuple<Given...>& args) -> typename GfxMemberTraits<decltype(Member)>::Return
    {
        using Ret = typename GfxMemberTraits<decltype(Member)>::Return;
        if (m_Device == nullptr)
            return ThreadedAnswer<Ret>();
        if (m_Recording)
            m_CurrentContext->cannotRecord = true;
        struct Window
        {
            GfxDeviceClient& client;
            explicit Window(GfxDeviceClient& c)
                : client(c)
            {
                client.AcquireThreadOwnership();
            }
            ~Window() { client.ReleaseThreadOwnership(); }
        } window(*this);
        return std::apply(
            [&](auto&&... each) -> Ret { return (m_Device->*Member)(GfxTranslateRecord(*m_Device, each)...); }, args);
    }

    template <typename Desc, typename Real>
    const Real* CreateState(std::map<std::vector<uint8_t>, ClientStateRecord<Desc>*>& cache, const Desc& desc,
                            uint32_t id, const Real* (GfxDevice::*create)(const Desc&));
    void ResetClientMatrices();
    void MarkContext()
    {
        m_CurrentContext->cannotRecord = m_CurrentContext->cannotRecord || m_Recording;
    }
    ClientRenderSurface* NewSurfaceRecord(bool isColor, MemoryLabel label);
    void CreateCommandStreams(uint32_t streamSize);
    bool WorkerThreadRuns() const;
    // 10033/10034: the sheet's values travel as one copied block.
    void WriteSheetCommand(uint32_t id, const ShaderPropertySheet& sheet);
    void WriteUpload(uint32_t id, const void* header, uint32_t headerSize, const void* data, size_t size,
                     uint32_t uploadFlags);

    uint32_t m_Flags;
    GfxDeviceWorker* m_Worker = nullptr;
    GfxDevice* m_Device = nullptr;
    bool m_Threaded;
    bool m_Serializing;
    int32_t m_RecordingDepth = 0;
    ThreadedStreamBuffer* m_CurrentStream = nullptr;
    RecordingContext m_Contexts[2];
    RecordingContext* m_CurrentContext = nullptr;
    std::map<std::vector<uint8_t>, ClientStateRecord<BlendStateDesc>*> m_BlendStates;
    std::map<std::vector<uint8_t>, ClientStateRecord<DepthStateDesc>*> m_DepthStates;
    std::map<std::vector<uint8_t>, ClientStateRecord<StencilStateDesc>*> m_StencilStates;
    std::map<std::vector<uint8_t>, ClientStateRecord<RasterStateDesc>*> m_RasterStates;
    GfxRect m_Viewport;
    GfxRect m_ScissorRect;
    int32_t m_ScissorState = -1;
    ClientRenderSurface* m_ActiveColor[kMaxColorRenderTargets] = {};
    ClientRenderSurface* m_ActiveDepth = nullptr;
    int32_t m_ActiveColorCount = 1;
    bool m_RandomWriteTargets = false;
    int32_t m_OwnershipDepth = 0;
    uint32_t m_LastCpuFence = 0;
    int32_t m_FrameValue = 0;
    int32_t m_PresentCount = 0;
    bool m_PresentPending = false;
    bool m_Wireframe = false;
    bool m_SRGBWrite = false;
    ThreadedVertexDeclarationCache* m_Declarations = nullptr;
    // The constant buffers handed out, by the client's id: the caller names
    // them by id, the commands carry the records.
    std::map<int32_t, ClientComputeConstantBuffer*> m_ConstantBuffers;
    int32_t m_NextConstantBufferID = 1;
    // The client's records of up to 16 constant-buffer ids; false (logged)
    // for more, or for an id this client did not hand out when `known`.
    bool FindConstantBuffers(const char* function, int32_t count, const int32_t* ids,
                             ClientComputeConstantBuffer** records, bool known);
};
