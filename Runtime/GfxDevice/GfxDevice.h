#pragma once
// GfxDevice: the one abstract graphics device every drawing subsystem works
// through. The base is not a null device: it owns the state all devices share
// (built-in shader values and transforms, frame statistics, immediate mode,
// dynamic batching and geometry-job bookkeeping, the DynamicVBO, the list of
// live buffers, the back-buffer surfaces) and gives default bodies to most
// operations, so a back end overrides only what its API needs.
//
// Threading: a device is created, used and destroyed by one owning thread at a
// time. Only CreateTextureID, NextUniqueId, the texture-ID map and the lazy
// creation of the DynamicVBO (DynamicVBOInstance) are safe from other threads.
//
// The operations are declared from the slot list in GfxDeviceSlots.h, which
// also generates the recording device the tests draw on.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceSlots.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/core/Jobs/JobTypes.h"
#include "Runtime/math/Color.h"
#include "Runtime/math/Matrix4x4.h"

class GfxDevice;
class GpuProgram;
class GpuProgramParameters;
class GpuProgramValueSource;
class ShaderPropertySheet;
class ThreadSharedObject;
struct GpuProgramCreateOutput;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceStencilState;
struct DeviceRasterState;

enum GfxRenderer : int32_t
{
    kGfxRendererNull = 4,
    kGfxRendererOpenGLES20 = 8,
    kGfxRendererOpenGLES3x = 11,
    kGfxRendererMetal = 16,
    kGfxRendererOpenGLCore = 17,
};

enum ShaderStage : int32_t
{
    kShaderStageVertex = 1,
    kShaderStageFragment = 2,
    kShaderStageGeometry = 3,
    kShaderStageHull = 4,
    kShaderStageDomain = 5,
};

struct SparseTileSize
{
    int32_t x = 1;
    int32_t y = 1;
};

using GfxPluginCallback = void (*)(void* userData);

// A geometry job fills locked buffer ranges; jobs[i] is handed to the function
// with its index.
struct GeometryJobOutput
{
    void* vertexData = nullptr;
    size_t vertexSize = 0;
    void* indexData = nullptr;
    size_t indexSize = 0;
};

struct GeometryJob
{
    uint32_t index = 0; // low 24 bits are the job index
    GeometryJobOutput* output = nullptr;
    GfxBuffer* vertexBuffer = nullptr;
    size_t vertexOffset = 0;
    size_t vertexSize = 0;
    GfxBuffer* indexBuffer = nullptr;
    size_t indexOffset = 0;
    size_t indexSize = 0;
};

struct GeometryJobHeader
{
    uint32_t stride = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    void* vertexData = nullptr;    // filled by the device
    uint16_t* indexData = nullptr; // filled by the device
    uint32_t firstVertex = 0;      // vertex index of the job's first vertex in the chunk
    void* userData = nullptr;
};

using GeometryJobFunction = void (*)(void* jobs, uint32_t index);
using GeometryJobCombineFunction = void (*)(void* jobs);

// The per-job scratch of a device job command (slot 223): each loop's job
// record derives from it; the device fills `device` before the job runs and
// calls `complete`, when set, after it.
struct ArgScratch;
using DeviceJobFunction = void (*)(ArgScratch* record, void* userData);
struct ArgScratch
{
    GfxDevice* device = nullptr;
    void (*complete)(ArgScratch* record) = nullptr;
};

// What AppendToDynamicBatch reads of a mesh: CPU-side vertices of one layout.
struct BatchMeshSource
{
    const uint8_t* vertices = nullptr;
    uint32_t stride = 0;
    uint32_t channelMask = 0;
    const ChannelInfo* channels = nullptr; // eight channels in channel order
    int32_t topology = kPrimitiveTriangles;
};

// The saved and restored form of a device's built-in state.
struct BuiltinStateRecord
{
    BuiltinShaderState state;
    Matrix4x4f world;
    Matrix4x4f projectionAsGiven;
    Matrix4x4f worldView;
    bool worldViewDirty = false;
    int32_t insideFrame = 0;
    int32_t activeCubemapFace = -1;
    int32_t activeMipLevel = 0;
    int32_t activeDepthSlice = 0;
    int32_t reservedValueA = 0;
    int32_t reservedValueB = 0;
    bool flipProjection = false;
    bool invertWinding = false;
    int32_t forcedCullMode = -1;
    float userDepthBias = 0.0f;
    float userSlopeDepthBias = 0.0f;
};

// Immediate mode: one vertex of 88 bytes.
struct ImmediateVertexData
{
    float position[3];
    float normal[3];
    float color[4];
    float texCoords[4][3];
};
static_assert(sizeof(ImmediateVertexData) == 88);

inline constexpr int32_t kImmediateChunkVertices = 768;

struct ImmediateModeState
{
    GfxDevice* device = nullptr;
    int32_t channelMask = 127;
    VertexChannelLayout layout;
    uint8_t* writePointer = nullptr;
    DynamicVBOChunkHandle chunk;
    ImmediateVertexData current;
    ImmediateVertexData saved;
    int32_t kind = 0;
    int32_t vertexCount = 0;
    bool drawWithoutPass = false;

    void ResetCurrentVertex();
};

struct DynamicBatchState
{
    bool active = false;
    double startTime = 0.0;
    uint32_t channelMask = 0;
    uint32_t stride = 0;
    uint64_t vertexCapacity = 0;
    uint64_t indexCapacity = 0;
    uint32_t verticesWritten = 0;
    uint32_t indicesWritten = 0;
    uint32_t objectsBatched = 0;
    int32_t topology = 0;
    uint64_t vertexSize = 0;
    DynamicVBOChunkHandle chunk;
    uint8_t* vertexCursor = nullptr;
    uint16_t* indexCursor = nullptr;
    void* userData = nullptr;
};

// Geometry jobs whose buffers are still locked, and the dynamic chunk a job
// is filling.
struct GeometryJobWriter
{
    struct Entry
    {
        GfxBuffer* vertexBuffer = nullptr;
        GfxBuffer* indexBuffer = nullptr;
        size_t vertexBytes = 0;
        size_t indexBytes = 0;
        JobSyncPoint sync;
    };
    std::vector<Entry> entries;
    DynamicVBOChunkHandle pendingChunk;
    uint32_t pendingVertexCount = 0;
    uint32_t pendingIndexCount = 0;
    std::atomic<bool> chunkPending{false};
    JobSyncPoint pendingSync;
    std::mutex mutex;
};

// The leading fields of a job record an asynchronous buffer write fills
// before its job runs: the mapped pointers (null when nothing was mapped)
// and the byte sizes mapped.
struct AsyncBufferWriteTarget
{
    void* pointer = nullptr;
    void* secondPointer = nullptr;
    int32_t size = 0;
    int32_t secondSize = 0;
};

// One asynchronous write: the device maps the buffer range (and the second
// one, when a buffer is given), stores the pointers in the record's task,
// which begins with the fields of AsyncBufferWriteTarget, and runs the job
// function on the task; the mapping stays open until the fence is waited for.
struct AsyncBufferWriteRecord
{
    uint32_t fence = 0;
    void* task = nullptr;
    GfxBuffer* buffer = nullptr;
    int32_t offset = 0;
    int32_t size = 0;
    GfxBuffer* secondBuffer = nullptr;
    int32_t secondOffset = 0;
    int32_t secondSize = 0;
};

class GfxDevice
{
public:
    GfxDevice();
    virtual ~GfxDevice();
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

#define VELTO_GFX_DECLARE_BASE(Ret, Name, Params) virtual Ret Name Params;
#define VELTO_GFX_DECLARE_PURE(Ret, Name, Params) virtual Ret Name Params = 0;
#define VELTO_GFX_DECLARE_PREC(Ret, Name, Params) virtual Ret Name Params = 0;
#define VELTO_GFX_DECLARE_BREC(Ret, Name, Params) virtual Ret Name Params;
#define VELTO_GFX_DECLARE_SLOT(Index, Kind, Ret, Name, Params, Args) VELTO_GFX_DECLARE_##Kind(Ret, Name, Params)
    VELTO_GFX_DEVICE_SLOTS(VELTO_GFX_DECLARE_SLOT)

    // The device's DynamicVBO, created on first use; any thread.
    static DynamicVBO& DynamicVBOInstance(GfxDevice& device);
    // Called by back ends from their teardown while the device is complete.
    void ReleaseSharedDeviceResources();
    // Ends the geometry jobs and replaces the DynamicVBO with a new one.
    void RecreateDynamicVBO();
    // Closes the dynamic chunk a geometry job left open.
    void FinishPendingDynamicChunk();
    // The writer steps of one geometry job on this device: locks the ranges
    // `lock` names (its buffers are this device's own) into lock.output and
    // hands `job` to the function. A device client locks the real buffers
    // while the function still gets the caller's own record, as a job
    // scheduled on the device itself does.
    void ScheduleGeometryJobLocking(GeometryJobFunction function, GeometryJob* job, const GeometryJob& lock);
    // Asynchronous buffer writes, built on BeginBufferWrite and
    // EndBufferWrite so every back end and the device client share them.
    // Thread that drives the device only; the jobs run anywhere and write
    // only their mappings. A fence id: 0 is never handed out.
    uint32_t AllocateAsyncWriteFence();
    // Maps each record's range(s) here, fills the task's leading fields and
    // submits function(task) as a job (kicked in batches of 64). A record
    // whose fence is not allocated runs its job without a mapping.
    void RunAsyncBufferWrites(JobFunction function, AsyncBufferWriteRecord* records, uint32_t count);
    // Waits for the fence's job and ends its writes; nothing for a stale id.
    void WaitAsyncBufferWrite(uint32_t fence);
    // Ends every write still pending (device teardown).
    void FinishAsyncBufferWrites();
    bool IsAsyncBufferWritePending(uint32_t fence) const
    {
        return m_AsyncWrites.count(fence) != 0;
    }
    // Immediate mode's common body of ImmediateBegin.
    void ImmediateBeginEx(int32_t kind, int32_t channelMask, bool drawWithoutPass);

    GfxBufferList& GetBufferList()
    {
        return m_Buffers;
    }
    BuiltinShaderState& GetBuiltinState()
    {
        return m_BuiltinState;
    }
    const BuiltinShaderState& GetBuiltinState() const
    {
        return m_BuiltinState;
    }
    GfxDeviceStats& GetFrameStats()
    {
        return m_Stats;
    }
    GfxDeviceStats& GetSavedFrameStats()
    {
        return m_SavedStats;
    }
    // A number no other device of this process had or will have; unlike the
    // device's address it is never reused, so caches of objects a device
    // made (vertex declarations) can tell a later device from the one that
    // made them.
    uint64_t GetInstanceSerial() const
    {
        return m_InstanceSerial;
    }
    int32_t GetRenderer() const
    {
        return m_Renderer;
    }
    void SetRenderer(int32_t renderer)
    {
        m_Renderer = renderer;
    }
    bool IsInsideFrame() const
    {
        return m_InsideFrame;
    }
    bool IsThreadable() const
    {
        return m_Threadable;
    }
    bool GetInvertWinding() const
    {
        return m_InvertWinding;
    }
    // Mirrors every face on top of the render-target inversion that
    // SetInvertWinding sets (rendering into cube faces, seen from inside):
    // the front face is clockwise when the inversion equals this mode. Kept
    // through the SetInvertWinding calls of the render loops.
    void SetUserBackfaceMode(bool enabled);
    // The native API's device object handed to native plug-ins with the
    // device-initialise event (the Metal device; null on OpenGL ES).
    void* GetNativeDeviceObject() const
    {
        return m_NativeDeviceObject;
    }
    bool GetUserBackfaceMode() const
    {
        return m_UserBackfaceMode;
    }
    int32_t GetForcedCullMode() const
    {
        return m_ForcedCullMode;
    }
    bool GetFlipProjection() const
    {
        return m_FlipProjection;
    }
    int32_t GetMaxBufferedFrames() const
    {
        return m_MaxBufferedFrames;
    }
    int32_t GetRecordedValue() const
    {
        return m_RecordedValue;
    }
    uint32_t GetDirtyFlags() const
    {
        return m_DirtyFlags;
    }
    void ClearDirtyFlags()
    {
        m_DirtyFlags = 0;
    }
    int32_t GetActiveCubemapFace() const
    {
        return m_ActiveCubemapFace;
    }
    int32_t GetActiveMipLevel() const
    {
        return m_ActiveMipLevel;
    }
    int32_t GetActiveDepthSlice() const
    {
        return m_ActiveDepthSlice;
    }
    void SetActiveTargetPlacement(int32_t face, int32_t mip, int32_t slice);
    ImmediateModeState& GetImmediateMode()
    {
        return *m_Immediate;
    }
    DynamicBatchState& GetDynamicBatchState()
    {
        return m_DynamicBatch;
    }
    GfxBuffer* GetCachedDefaultVertexBuffer(int32_t kind) const
    {
        return m_DefaultVertexBuffers[kind];
    }
    void SetCachedDefaultVertexBuffer(int32_t kind, GfxBuffer* buffer)
    {
        m_DefaultVertexBuffers[kind] = buffer;
    }
    bool IsGeometryJobPending(uint32_t index) const
    {
        return m_PendingJobIndices.count(index) != 0;
    }
    // When the player loop presents this device's frames: 0 at the start of
    // the next loop step, 1 right after rendering, anything else never.
    int32_t GetPresentMode() const
    {
        return m_PresentMode;
    }
    void SetPresentMode(int32_t mode)
    {
        m_PresentMode = mode;
    }
    // Fields other subsystems keep on the device without a slot of their own.
    int32_t m_StencilBaseBits = 0;
    int32_t m_StereoRenderingMode = 0;
    int32_t m_RenderStateFlag = 0;
    int32_t GetRenderStateFlag() const
    {
        return m_RenderStateFlag;
    }
    void SetRenderStateFlag(int32_t flag)
    {
        m_RenderStateFlag = flag;
    }
    // The stencil reference a pass stores without setting its stencil state.
    void StoreStencilReference(int32_t reference)
    {
        m_StoredStencilReference = reference;
    }
    int32_t m_StoredStencilReference = 0;

protected:
    int32_t m_MemoryLabel;
    uint64_t m_InstanceSerial;
    BuiltinShaderState m_BuiltinState;
    Matrix4x4f m_World;
    Matrix4x4f m_ProjectionAsGiven;
    Matrix4x4f m_WorldView;
    bool m_WorldViewDirty = false;
    GfxDeviceStats m_Stats;
    GfxDeviceStats m_SavedStats;
    bool m_InsideFrame = false;
    bool m_Recording = false;
    bool m_Threadable = false;
    int32_t m_ActiveCubemapFace = -1;
    int32_t m_ActiveMipLevel = 0;
    int32_t m_ActiveDepthSlice = 0;
    int32_t m_ReservedValueA = 0;
    int32_t m_ReservedValueB = 0;
    GfxBuffer* m_DefaultVertexBuffers[3] = {};
    float m_UserDepthBias = 0.0f;
    float m_UserSlopeDepthBias = 0.0f;
    int32_t m_RecordedValue = 0;
    bool m_FlipProjection = false;
    bool m_InvertWinding = false;
    bool m_UserBackfaceMode = false;
    void* m_NativeDeviceObject = nullptr;
    int32_t m_ForcedCullMode = -1;
    uint32_t m_DirtyFlags = 0;
    int32_t m_Renderer = kGfxRendererNull;
    int32_t m_PresentMode = 0;
    int32_t m_MaxBufferedFrames = 1;
    int32_t m_BackEndValue = 0;
    RenderSurfaceBase* m_BackBufferColor = nullptr;
    RenderSurfaceBase* m_BackBufferDepth = nullptr;
    ImmediateModeState* m_Immediate = nullptr;
    GeometryJobWriter m_JobWriter;
    std::set<uint32_t> m_PendingJobIndices;
    std::vector<JobSyncPoint> m_JobFences;
    struct PendingAsyncWrite
    {
        JobSyncPoint job;
        GfxBuffer* buffer = nullptr;
        size_t size = 0;
        GfxBuffer* secondBuffer = nullptr;
        size_t secondSize = 0;
    };
    // Allocated fences, each with the mapping its write holds open.
    std::unordered_map<uint32_t, PendingAsyncWrite> m_AsyncWrites;
    uint32_t m_LastAsyncWriteFence = 0;
    std::atomic<DynamicVBO*> m_DynamicVBO{nullptr};
    GfxBufferList m_Buffers;
    DynamicBatchState m_DynamicBatch;
};

// The three real-device operations that only threadable back ends have.
class GfxThreadableDevice : public GfxDevice
{
public:
    GfxThreadableDevice() { m_Threadable = true; }

#define VELTO_GFX_DECLARE_THREADABLE_SLOT(Index, Kind, Ret, Name, Params, Args)                                        \
    VELTO_GFX_DECLARE_##Kind(Ret, Name, Params)
    VELTO_GFX_THREADABLE_SLOTS(VELTO_GFX_DECLARE_THREADABLE_SLOT)
};

// Calls WaitForGeometryJobs on the current device, when there is one.
void WaitForGeometryJobsOnCurrentDevice();

// Asks the back end to reload: 4 textures, 2 shaders (unsupported, logged),
// 1 render textures.
void ReloadGraphicsResources(GfxDevice& device, uint32_t flags);
