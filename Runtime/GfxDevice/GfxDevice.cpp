/*
 * Holds the state and fallback behaviour that graphics back ends build on. Transform setters keep
 * the matrices and raise dirty flags, and a save and restore pair moves that state between
 * devices. Surface records are allocated and filled here before a back-end slot creates the real
 * object. Asynchronous buffer writes go from a reserved fence, through mapping and a job, to a
 * wait that unmaps. Many remaining slots do nothing or return null or zero until a back end
 * supplies them. Shared resources must be released while the back end still exists, because the
 * destructor can no longer reach its slots.
 */
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxImageServices.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/core/Containers/ThreadSharedObject.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Jobs/JobBatcher.h"
#include "Runtime/core/Jobs/JobRanges.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/memory/MemoryLabels.h"

namespace
{
// One lock for the devices together, taken only when a device seems to have no dynamic vertex
// buffer yet; the usual path reads the atomic pointer alone.
std::mutex g_GfxDeviceDynamicVBOMutex;
std::atomic<int32_t> g_GfxDeviceTextureIDCounter{10};
std::atomic<int32_t> g_GfxDeviceUniqueIDCounter{0};
} // namespace

namespace
{
// Held by value and replaced whole. The getter returns a reference to this object, so a later
// replacement shows through references handed out earlier.
GfxImageServices g_GfxImageServices;
}
void SetGfxImageServices(const GfxImageServices& services)
{
    g_GfxImageServices = services;
}
const GfxImageServices& GetGfxImageServices()
{
    return g_GfxImageServices;
}

// Zeroes the whole vertex, then sets the four colour components to 1, so a vertex drawn without an
// explicit colour comes out opaque white, not transparent black.
void ImmediateModeState::ResetCurrentVertex()
{
    std::memset(&current, 0, sizeof(current));
    for (float& c : current.color)
        c = 1.0f;
}

namespace
{
// Starts at 1, so a serial of 0 matches no device. Relaxed order is enough, as the number only has
// to be unique and publishes no other data.
std::atomic<uint64_t> s_NextGfxDeviceSerial{1};
} // namespace

// Sets the matrices to identity and builds the immediate-mode state, which this device owns and
// deletes in its destructor. The state points back at the device, so it must not outlive it.
GfxDevice::GfxDevice()
    : m_MemoryLabel(kMemGfxDevice)
    , m_InstanceSerial(s_NextGfxDeviceSerial.fetch_add(1, std::memory_order_relaxed))
{
    m_World.MakeIdentity();
    m_ProjectionAsGiven.MakeIdentity();
    m_WorldView.MakeIdentity();
    m_Immediate = new ImmediateModeState();
    m_Immediate->device = this;
    // The immediate vertex: position, normal, colour, four 3-float texture
    // coordinates; no tangent; 88 bytes.
    const uint8_t offsets[7] = {0, 12, 24, 40, 52, 64, 76};
    // Component counts that must agree with the offsets above: each offset is the previous one
    // plus four bytes per component. The colour starts at 24 and has 4 floats, so the next channel
    // starts at 24 + 16 = 40; the last starts at 76 and ends at 88.
    const uint8_t dimensions[7] = {3, 3, 4, 3, 3, 3, 3};
    for (int32_t c = 0; c < 7; ++c)
        m_Immediate->layout.channels[c] = {0, offsets[c], static_cast<uint8_t>(VertexFormat::kFloat), dimensions[c]};
    // The reset comes before the copy, so the saved vertex also begins with a white colour.
    m_Immediate->ResetCurrentVertex();
    m_Immediate->saved = m_Immediate->current;
}

GfxDevice::~GfxDevice()
{
    // Only the base's own bookkeeping is safe here: the subclass is gone, so
    // nothing that reaches a back-end slot may run. Back ends end their jobs
    // and release their objects in their own teardown.
    for (const JobSyncPoint& fence : m_JobFences)
    {
        // The list is walked through const references, so the wait works on a copy; the originals
        // are dropped right after the loop.
        JobSyncPoint copy = fence;
        WaitJobSyncPoint(copy);
    }
    m_JobFences.clear();
    // The back end has ended its open writes; a job still running must not
    // outlive the device whose mapping it writes.
    for (auto& entry : m_AsyncWrites)
    {
        // A null group means the fence was allocated but no job was attached to it, so there is
        // nothing to wait for.
        if (entry.second.job.group != nullptr)
            WaitJobSyncPoint(entry.second.job);
    }
    m_AsyncWrites.clear();
    // The pointer is swapped to null before the delete, so a later load finds no buffer instead of
    // a freed one.
    delete m_DynamicVBO.exchange(nullptr, std::memory_order_acq_rel);
    m_Buffers.Clear();
    delete m_Immediate;
    m_Immediate = nullptr;
}

// Must be called while the back end is still alive, since ending writes and deleting buffers go
// through its slots. Jobs and writes are finished first, because they may still be using the
// buffers released below.
void GfxDevice::ReleaseSharedDeviceResources()
{
    EndAllGeometryJobs();
    // A write still open would otherwise be unmapped never, or by a job
    // writing into a buffer the back end is about to free.
    FinishAsyncBufferWrites();
    delete m_DynamicVBO.exchange(nullptr, std::memory_order_acq_rel);
    for (GfxBuffer*& buffer : m_DefaultVertexBuffers)
    {
        if (buffer != nullptr)
            DeleteBuffer(buffer);
        // Cleared so that a second call skips this entry instead of deleting the buffer twice.
        buffer = nullptr;
    }
}

// Geometry jobs are ended first, as one of them could still be filling the old buffer.
void GfxDevice::RecreateDynamicVBO()
{
    EndAllGeometryJobs();
    delete m_DynamicVBO.exchange(nullptr, std::memory_order_acq_rel);
    // Called for its side effect: with the pointer now null, it creates the new buffer at once
    // instead of at the next use.
    DynamicVBOInstance(*this);
}

// Creates the buffer on first use with double-checked locking. The returned reference is valid
// until ReleaseSharedDeviceResources, RecreateDynamicVBO or the destructor deletes the buffer, so
// callers should not keep it across those.
DynamicVBO& GfxDevice::DynamicVBOInstance(GfxDevice& device)
{
    DynamicVBO* vbo = device.m_DynamicVBO.load(std::memory_order_acquire);
    if (vbo == nullptr)
    {
        std::lock_guard<std::mutex> lock(g_GfxDeviceDynamicVBOMutex);
        // Loaded again under the lock: another thread may have created the buffer between the
        // first load and taking the lock, and a second creation would leak one of the two.
        vbo = device.m_DynamicVBO.load(std::memory_order_acquire);
        if (vbo == nullptr)
        {
            vbo = device.CreateDynamicVBO();
            // The release store pairs with the acquire loads, so a thread that sees the pointer
            // also sees the finished object behind it.
            device.m_DynamicVBO.store(vbo, std::memory_order_release);
        }
    }
    return *vbo;
}

void GfxDevice::SetActiveTargetPlacement(int32_t face, int32_t mip, int32_t slice)
{
    m_ActiveCubemapFace = face;
    m_ActiveMipLevel = mip;
    m_ActiveDepthSlice = slice;
}

// ---- State, plug-ins and simple values ----

void GfxDevice::ForgetCachedState()
{
    // Runs on both sides of a plug-in event, because foreign code can change device state without
    // these cached values knowing. It changes only the base's own record and sends nothing to the
    // device.
    m_InvertWinding = false;
    m_ForcedCullMode = -1;
    m_Immediate->ResetCurrentVertex();
}

void GfxDevice::BeforePluginEvent()
{
    ForgetCachedState();
}
void GfxDevice::AfterPluginEvent()
{
    ForgetCachedState();
}
int32_t GfxDevice::GetNativeApiLevel()
{
    return 0;
}
void GfxDevice::SetUserBackfaceMode(bool enabled)
{
    if (enabled == m_UserBackfaceMode)
        return;
    m_UserBackfaceMode = enabled;
    // The devices skip an unchanged inversion: make the current one count as
    // new, so the device applies it again with the mode.
    const bool invert = m_InvertWinding;
    // For example, with a current inversion of false the member becomes true, so
    // SetInvertWinding(false) looks like a change and is carried out.
    m_InvertWinding = !invert;
    SetInvertWinding(invert);
}

void GfxDevice::SetShaderHardwareTier(int32_t tier)
{
    GetGraphicsCaps().activeTier = tier;
}
void GfxDevice::SetMaxBufferedFrames(int32_t count)
{
    m_MaxBufferedFrames = count;
}
void GfxDevice::BlendBarrier() {}

int32_t GfxDevice::GetGraphicsJobThreadCount()
{
    // Without graphics job threads the count is 1, not 0, so a caller can divide work by it.
    if (GraphicsJobThreadsServiceSlot().Get().Enabled())
        return GetJobWorkerCount();
    return 1;
}

int32_t GfxDevice::GetMinItemsPerGraphicsJob()
{
    return 128;
}
void GfxDevice::SetRecordedValue(int32_t value)
{
    m_RecordedValue = value;
}

// ---- Transforms ----

void GfxDevice::SetWorldMatrixAndType(const Matrix4x4f& matrix, uint32_t transformType)
{
    StoreWorldTransform(matrix);
    // Bit 2 of the type decides the winding: types 4 and 5 have it set, type 3 does not.
    SetTransformWinding(((transformType >> 2) & 1) != 0);
}

// Only marks the world-view product as stale. GetWorldViewMatrix computes it on demand, so several
// world changes in a row cost no multiplication.
void GfxDevice::StoreWorldTransform(const Matrix4x4f& matrix)
{
    m_World = matrix;
    m_WorldViewDirty = true;
}

// Stores the view with its inverse and refreshes the view-projection product from the device
// projection. The inverse is taken with the affine routine, so the view must be an affine matrix.
void GfxDevice::StoreViewTransform(const Matrix4x4f& matrix)
{
    m_WorldViewDirty = true;
    m_BuiltinState.matrices[kShaderMatView] = matrix;
    InverseOfAffine(matrix, m_BuiltinState.matrices[kShaderMatInvView]);
    // Setting a view discards the world matrix, so a caller must set the view first and the world
    // transform after it.
    m_World.MakeIdentity();
    MatrixProduct4x4(m_BuiltinState.matrices[kShaderMatProj], m_BuiltinState.matrices[kShaderMatView],
                     m_BuiltinState.matrices[kShaderMatViewProj]);
    // Bit 0 of the dirty flags marks a changed view; bit 1, the value 2, marks a changed
    // projection.
    m_DirtyFlags |= 1;
}

// Keeps two versions: the matrix as the caller gave it, and one adapted to the device's clip space
// for the shaders. The view-projection product is not refreshed here; UpdateViewProjectionMatrices
// or the next StoreViewTransform does that.
void GfxDevice::StoreProjection(const Matrix4x4f& matrix)
{
    Matrix4x4f& device = m_BuiltinState.matrices[kShaderMatProj];
    device = matrix;
    // A device that wraps another asks the wrapped one to adapt the matrix, since that one knows
    // its own conventions. A device that wraps nothing adapts it itself.
    GfxDevice* underlying = UnderlyingGfxDevice();
    if (underlying == nullptr)
        underlying = this;
    underlying->AdjustProjectionForDevice(device, GetGraphicsCaps().usesGLClipConventions, m_FlipProjection);
    m_ProjectionAsGiven = matrix;
    m_DirtyFlags |= 2;
}

void GfxDevice::UpdateViewProjectionMatrices()
{
    MatrixProduct4x4(m_BuiltinState.matrices[kShaderMatProj], m_BuiltinState.matrices[kShaderMatView],
                     m_BuiltinState.matrices[kShaderMatViewProj]);
}

// Returns a reference to the cached product, which is rebuilt only when the world or view was
// stored since the last call. The referenced value changes at the next rebuild, so copy it if it
// must last.
const Matrix4x4f& GfxDevice::GetWorldViewMatrix()
{
    if (m_WorldViewDirty)
    {
        MatrixProduct4x4(m_BuiltinState.matrices[kShaderMatView], m_World, m_WorldView);
        m_WorldViewDirty = false;
    }
    return m_WorldView;
}

const Matrix4x4f& GfxDevice::GetWorldMatrix()
{
    return m_World;
}
const Matrix4x4f& GfxDevice::GetViewMatrix()
{
    return m_BuiltinState.matrices[kShaderMatView];
}
// Gives back the caller's own matrix, without the flip or depth remapping;
// GetDeviceProjectionMatrix returns the adapted one.
const Matrix4x4f& GfxDevice::GetProjectionMatrix()
{
    return m_ProjectionAsGiven;
}
const Matrix4x4f& GfxDevice::GetDeviceProjectionMatrix()
{
    return m_BuiltinState.matrices[kShaderMatProj];
}

// Converts a projection from GL clip space, where depth runs from -w to w, to a depth range of 0
// to w. It changes the matrix in place, so it must be applied once to a fresh copy. With GL
// conventions the matrix stays as it is, flip included.
void GfxDevice::AdjustProjectionForDevice(Matrix4x4f& matrix, bool glClipSpace, bool flip)
{
    if (glClipSpace)
        return;
    if (flip)
    {
        // Negating row 1 negates clip-space y, which turns the picture upside down.
        for (int32_t column = 0; column < 4; ++column)
            matrix.Get(1, column) = -matrix.Get(1, column);
    }
    // Worked at the ends of the range: normally z = -w gives -0.5w + 0.5w = 0 and z = w gives w.
    // With reversed depth the scale is -0.5, so z = -w gives w and z = w gives 0.
    const float s = GetGraphicsCaps().reversedDepth ? -0.5f : 0.5f;
    for (int32_t column = 0; column < 4; ++column)
        matrix.Get(2, column) = s * matrix.Get(2, column) + 0.5f * matrix.Get(3, column);
}

void GfxDevice::SetFlipProjection(bool flip)
{
    // The early return is needed for correctness, not just speed: the code below negates in place,
    // so a repeated call with the same value would undo the flip.
    if (flip == m_FlipProjection)
        return;
    m_FlipProjection = flip;
    m_BuiltinState.vectors[kShaderVecProjectionParams].x = flip ? -1.0f : 1.0f;
    Matrix4x4f& projection = m_BuiltinState.matrices[kShaderMatProj];
    projection.Get(1, 1) = -projection.Get(1, 1);
    projection.Get(1, 3) = -projection.Get(1, 3);
    m_DirtyFlags |= 2;
    // Refreshed here because the product was built from the projection before the sign change.
    UpdateViewProjectionMatrices();
}

void GfxDevice::SetStereoScaleOffset(float scaleX, float scaleY, float offsetX, float offsetY)
{
    m_BuiltinState.vectors[kShaderVecStereoScaleOffset] = {scaleX, scaleY, offsetX, offsetY};
}

void GfxDevice::SaveBuiltinState(BuiltinStateRecord& record)
{
    record.state = m_BuiltinState;
    record.world = m_World;
    record.projectionAsGiven = m_ProjectionAsGiven;
    record.worldView = m_WorldView;
    record.worldViewDirty = m_WorldViewDirty;
    // Packs three booleans into one integer at bits 0, 8 and 16. A device that is inside a frame
    // and threadable, but not recording, gives 0x10001.
    record.insideFrame = (m_InsideFrame ? 1 : 0) | (m_Recording ? 0x100 : 0) | (m_Threadable ? 0x10000 : 0);
    record.activeCubemapFace = m_ActiveCubemapFace;
    record.activeMipLevel = m_ActiveMipLevel;
    record.activeDepthSlice = m_ActiveDepthSlice;
    record.reservedValueA = m_ReservedValueA;
    record.reservedValueB = m_ReservedValueB;
    record.flipProjection = m_FlipProjection;
    record.invertWinding = m_InvertWinding;
    record.forcedCullMode = m_ForcedCullMode;
    record.userDepthBias = m_UserDepthBias;
    record.userSlopeDepthBias = m_UserSlopeDepthBias;
}

void GfxDevice::RestoreBuiltinState(const BuiltinStateRecord& record)
{
    m_BuiltinState = record.state;
    m_World = record.world;
    m_ProjectionAsGiven = record.projectionAsGiven;
    m_WorldView = record.worldView;
    m_WorldViewDirty = record.worldViewDirty;
    // Only bit 0 is read back. Whether a device records or is threadable stays with that device,
    // even when the record came from another one.
    m_InsideFrame = (record.insideFrame & 1) != 0;
    m_ActiveCubemapFace = record.activeCubemapFace;
    m_ActiveMipLevel = record.activeMipLevel;
    m_ActiveDepthSlice = record.activeDepthSlice;
    m_ReservedValueA = record.reservedValueA;
    m_ReservedValueB = record.reservedValueB;
    m_FlipProjection = record.flipProjection;
    m_InvertWinding = record.invertWinding;
    m_ForcedCullMode = record.forcedCullMode;
    m_UserDepthBias = record.userDepthBias;
    m_UserSlopeDepthBias = record.userSlopeDepthBias;
}

// Goes through a complete record, so it transfers just what the save and restore pair covers. A
// member added to one of those two must be added to the other as well, or it will be lost here.
void GfxDevice::CopyBuiltinStateFrom(GfxDevice& other)
{
    auto record = std::make_unique<BuiltinStateRecord>();
    other.SaveBuiltinState(*record);
    RestoreBuiltinState(*record);
}

// ---- Programs, buffers and draws ----

void GfxDevice::SetShaderPropertiesShared(const ShaderPropertySheet& sheet)
{
    // Sharing falls back to copying in the base, so a caller may use the shared form on a device
    // without special support for it.
    SetShaderPropertiesCopied(sheet);
}

GpuProgram* GfxDevice::CreateGpuProgram(int32_t type, const char* source, GpuProgramCreateOutput* output)
{
    return CreateGpuProgramForType(type, source, output);
}

// Deleting a null program does nothing, so no check is needed.
void GfxDevice::DestroyGpuProgram(GpuProgram* program)
{
    delete program;
}
void GfxDevice::SetUniformBlockData(GfxBuffer*, size_t, const void*) {}
VertexDeclaration* GfxDevice::GetVertexDeclaration(const VertexChannelLayout&)
{
    return nullptr;
}
void GfxDevice::DrawBuffers(GfxBuffer*, const VertexStream*, int32_t, const DrawRange*, int32_t, VertexDeclaration*,
                            uint32_t)
{
}
void GfxDevice::DrawBuffersIndirect(GfxBuffer*, const VertexStream*, int32_t, int32_t, int32_t, uint32_t,
                                    VertexDeclaration*, uint32_t)
{
}

void GfxDevice::CountSetPassCall()
{
    ++m_Stats.GetCounters().setPassCalls;
}
// This release and the two that follow behave alike here: null is accepted and otherwise the
// object's reference is given up, so the caller must not use the pointer afterwards.
void GfxDevice::ReleaseSharedObject(ThreadSharedObject* object)
{
    if (object != nullptr)
        object->UnrefAndDelete();
}
void GfxDevice::ReleaseSharedTextureData(ThreadSharedObject* object)
{
    if (object != nullptr)
        object->UnrefAndDelete();
}
void GfxDevice::ReleaseSharedRenderData(ThreadSharedObject* object)
{
    if (object != nullptr)
        object->UnrefAndDelete();
}
GPUSkinPoseBuffer* GfxDevice::CreateGpuSkinPoseBuffer()
{
    return nullptr;
}
void GfxDevice::DeleteGpuSkinPoseBuffer(GPUSkinPoseBuffer*) {}
void GfxDevice::UpdateSkinPoseBuffer(GPUSkinPoseBuffer*, const Matrix4x4f*, uint32_t) {}
void GfxDevice::SkinOnGpu(const void*) {}

// ---- Render surfaces ----

size_t GfxDevice::GetRenderSurfaceRecordSize(bool)
{
    return sizeof(RenderSurfaceBase);
}

// Reserves at least the size of the base record, zeroes the memory and then constructs the base
// part in it. Fields a back end adds behind the base start at zero. The caller owns the record and
// returns it through FreeRenderSurface.
RenderSurfaceBase* GfxDevice::AllocRenderSurface(bool isColor)
{
    const size_t size = GetRenderSurfaceRecordSize(isColor);
    void* memory =
        ::operator new(size < sizeof(RenderSurfaceBase) ? sizeof(RenderSurfaceBase) : size, std::align_val_t(16));
    std::memset(memory, 0, size);
    auto* surface = new (memory) RenderSurfaceBase();
    surface->samples = 1;
    surface->colorSurface = isColor;
    return surface;
}

void GfxDevice::FreeRenderSurface(RenderSurfaceBase* surface)
{
    // The alignment must be the same 16 as in the allocation. No destructor runs, so whatever a
    // record refers to has to be released before this call.
    if (surface != nullptr)
        ::operator delete(surface, std::align_val_t(16));
}

// Copies raw bytes, with the size chosen by the source's kind. The destination must therefore be a
// record of the same kind, or at least as large, and it takes over the source's flags too.
void GfxDevice::CopyRenderSurface(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    std::memcpy(static_cast<void*>(destination), source, GetRenderSurfaceRecordSize(source->colorSurface));
}

void GfxDevice::InitSurfaceFromExisting(RenderSurfaceBase*, int32_t) {}

namespace
{
// Common path for colour and depth surfaces. The fields are filled in before the back-end call so
// that it can read them from the record.
RenderSurfaceBase* GfxDeviceCreateSurface(GfxDevice& device, bool isColor, int32_t textureID, int32_t width,
                                          int32_t height, int32_t samples, int32_t depth, int32_t dimension,
                                          int32_t format, uint32_t flags)
{
    RenderSurfaceBase* surface = device.AllocRenderSurface(isColor);
    surface->textureID = textureID;
    surface->width = width;
    surface->height = height;
    surface->depth = depth;
    surface->samples = samples;
    surface->flags = flags;
    surface->dimension = dimension;
    surface->backBuffer = false;
    const bool created =
        isColor ? device.CreateColorSurfaceObject(surface, format) : device.CreateDepthSurfaceObject(surface, format);
    // A failed creation still returns a record, marked as having no texture behind it. Callers
    // must test this flag, as a null check would not notice the failure.
    if (!created)
        surface->flags |= kSurfaceNoTextureBacking;
    return surface;
}
} // namespace

RenderSurfaceBase* GfxDevice::CreateRenderColorSurface(int32_t textureID, int32_t width, int32_t height,
                                                       int32_t samples, int32_t depth, int32_t dimension,
                                                       int32_t format, uint32_t flags)
{
    return GfxDeviceCreateSurface(*this, true, textureID, width, height, samples, depth, dimension, format, flags);
}

RenderSurfaceBase* GfxDevice::CreateRenderDepthSurface(int32_t textureID, int32_t width, int32_t height,
                                                       int32_t samples, int32_t depth, int32_t dimension,
                                                       int32_t depthFormat, uint32_t flags)
{
    return GfxDeviceCreateSurface(*this, false, textureID, width, height, samples, depth, dimension, depthFormat,
                                  flags);
}

// Null and back-buffer surfaces are left alone, and the caller's pointer then keeps its value.
// Otherwise the back-end object goes first, as it is reached through the record, then the record
// itself, and the caller's pointer becomes null.
void GfxDevice::DestroyRenderSurface(RenderSurfaceBase*& surface)
{
    if (surface == nullptr || surface->backBuffer)
        return;
    // Waits on the current device, which need not be this one, so that its geometry jobs are done
    // before the surface disappears.
    if (GfxDevice* current = CurrentGfxDevice())
        current->WaitForGeometryJobs();
    DestroySurfaceObject(surface);
    FreeRenderSurface(surface);
    surface = nullptr;
}

void GfxDevice::ResolveDepthIntoTexture(RenderSurfaceBase*, RenderSurfaceBase*) {}
void GfxDevice::ClearRestoreFlags() {}
void GfxDevice::ClearRestoreFlag(RenderSurfaceBase*) {}

// The caller's array must have room for the active target count, and the depth pointer is written
// unconditionally, so it may not be null.
int32_t GfxDevice::GetActiveRenderTargets(RenderSurfaceBase** colors, RenderSurfaceBase** depth)
{
    const int32_t count = GetActiveRenderTargetCount();
    for (int32_t i = 0; i < count; ++i)
        colors[i] = GetActiveRenderColorSurface(i);
    *depth = GetActiveRenderDepthSurface();
    return count;
}

// Measured on colour target 0 alone, so the result is 0 when no colour surface is bound, even with
// a depth surface active. The height works the same way.
int32_t GfxDevice::GetActiveTargetWidth()
{
    RenderSurfaceBase* surface = GetActiveRenderColorSurface(0);
    return surface != nullptr ? surface->width : 0;
}

int32_t GfxDevice::GetActiveTargetHeight()
{
    RenderSurfaceBase* surface = GetActiveRenderColorSurface(0);
    return surface != nullptr ? surface->height : 0;
}

bool GfxDevice::IsActiveTargetBackBuffer()
{
    RenderSurfaceBase* surface = GetActiveRenderColorSurface(0);
    return surface != nullptr && surface->backBuffer;
}

RenderSurfaceBase* GfxDevice::GetBackBufferColorSurface()
{
    return m_BackBufferColor;
}
RenderSurfaceBase* GfxDevice::GetBackBufferDepthSurface()
{
    return m_BackBufferDepth;
}

// Copies the given surfaces into records this device keeps. Each record is allocated once and then
// overwritten, so pointers from the back-buffer getters stay the same while their contents change.
// A null argument leaves the earlier record as it was.
void GfxDevice::StoreBackBufferSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (color != nullptr)
    {
        if (m_BackBufferColor == nullptr)
            m_BackBufferColor = AllocRenderSurface(true);
        CopyRenderSurface(m_BackBufferColor, color);
        // Set after the copy, which overwrites the flag with the source's value. The flag is what
        // makes DestroyRenderSurface leave this record alone.
        m_BackBufferColor->backBuffer = true;
    }
    if (depth != nullptr)
    {
        if (m_BackBufferDepth == nullptr)
            m_BackBufferDepth = AllocRenderSurface(false);
        CopyRenderSurface(m_BackBufferDepth, depth);
        m_BackBufferDepth->backBuffer = true;
    }
}

// The limit is inclusive: with a maximum of 4096, a 4096 by 4096 target passes and a 4097 by 1
// target fails. The last two parameters play no part.
bool GfxDevice::SupportsRenderTextureSize(int32_t width, int32_t height, int32_t, int32_t)
{
    const int32_t maximum = GetGraphicsCaps().maxRenderTextureSize;
    if (width > maximum)
        return false;
    return height <= maximum;
}

void GfxDevice::SetSurfaceStorePolicy(RenderSurfaceBase*, int32_t) {}

int32_t GfxDevice::CreateTextureID()
{
    // The counter starts at 10 and the old value plus one is returned, so the first ID is 11.
    // Devices share the counter, so two of them do not hand out the same ID.
    return g_GfxDeviceTextureIDCounter.fetch_add(1, std::memory_order_acq_rel) + 1;
}
void GfxDevice::ReleaseTextureID(int32_t) {}
void GfxDevice::RegisterNativeTexture(int32_t textureID, void* nativeTexture, int32_t)
{
    TextureIdMap::Register(textureID, nativeTexture);
}
bool GfxDevice::UnregisterNativeTexture(int32_t textureID)
{
    return TextureIdMap::Unregister(textureID);
}

void GfxDevice::UploadTexture2DArray(int32_t, const void*, size_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                     uint32_t)
{
}
void GfxDevice::UploadTextureCubeArray(int32_t, const void*, size_t, int32_t, int32_t, int32_t, int32_t, uint32_t) {}
void GfxDevice::GenerateMips(RenderSurfaceBase*) {}
void GfxDevice::CopyTexture(int32_t, int32_t) {}
void GfxDevice::CopyTextureSlice(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void GfxDevice::CopyTextureRegion(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                  int32_t, int32_t, int32_t)
{
}
SparseTileSize GfxDevice::CreateSparseTexture(int32_t, int32_t, int32_t, int32_t, int32_t)
{
    return SparseTileSize();
}
void GfxDevice::UploadSparseTextureTile(int32_t, int32_t, int32_t, int32_t, const void*, size_t, int32_t) {}

// ---- Frames, fences and ownership ----

void GfxDevice::PublishVertexDeclarations() {}
// The display number is ignored here, and the ordinary present is used instead.
void GfxDevice::PresentFrameToDisplay(int32_t)
{
    PresentFrame();
}

void GfxDevice::ReleaseDynamicBuffers(uint32_t frame)
{
    // Reads the pointer without creating a buffer: a device that has not used dynamic vertices has
    // nothing to recycle.
    if (DynamicVBO* vbo = m_DynamicVBO.load(std::memory_order_acquire))
        vbo->BeginFrame(frame);
}

bool GfxDevice::HandleInvalidState()
{
    return true;
}
void GfxDevice::ReservedHookD() {}
void GfxDevice::FlushCommands() {}
// The base fences are consistent with each other: both queries give 0 and WaitOnCpuFence returns
// at once, so a caller that inserts and then waits goes straight on.
uint32_t GfxDevice::InsertCpuFence()
{
    return 0;
}
uint32_t GfxDevice::GetNextCpuFence()
{
    return 0;
}
void GfxDevice::WaitOnCpuFence(uint32_t) {}
void GfxDevice::AcquireThreadOwnership() {}
void GfxDevice::ReleaseThreadOwnership() {}
void GfxDevice::AfterDrawCall() {}
void GfxDevice::SetActiveContext(void*) {}

// ---- Statistics ----

void GfxDevice::ResetFrameStats()
{
    m_Stats.ResetFrameStats();
}
void GfxDevice::BeginFrameStats()
{
    BeginStatsTimer(m_Stats);
}
void GfxDevice::EndFrameStats()
{
    EndStatsTimer(m_Stats);
}
// There is one saved set, so save and restore pairs cannot be nested: a second save overwrites the
// counters of the first.
void GfxDevice::SaveFrameStats()
{
    m_SavedStats.CopyCountersFrom(m_Stats);
}
void GfxDevice::RestoreFrameStats()
{
    m_Stats.CopyCountersFrom(m_SavedStats);
}
void GfxDevice::SynchronizeStats() {}

void GfxDevice::SetUserDepthBias(float bias, float slopeBias)
{
    m_UserDepthBias = bias;
    m_UserSlopeDepthBias = slopeBias;
}

void GfxDevice::GetUserDepthBias(float& bias, float& slopeBias)
{
    bias = m_UserDepthBias;
    slopeBias = m_UserSlopeDepthBias;
}

void GfxDevice::SetTextureName(int32_t, const char*) {}
void GfxDevice::SetRenderSurfaceName(RenderSurfaceBase*, const char*) {}
void GfxDevice::SetBufferName(GfxBuffer*, const char*) {}
void GfxDevice::SetGpuProgramName(GpuProgram*, const char*) {}
void GfxDevice::SetInsideBatchedDraw(int32_t) {}
void GfxDevice::ReservedHookC() {}
void GfxDevice::SubmitCommands() {}
int32_t GfxDevice::ResolveDefaultRenderTextureFormat(bool)
{
    return 0;
}
int32_t GfxDevice::ResolveDefaultHDRRenderTextureFormat(bool)
{
    return 2;
}
void* GfxDevice::GetNativeCurrentDrawable()
{
    return nullptr;
}
void* GfxDevice::GetNativeTexturePointer(int32_t)
{
    return nullptr;
}
void* GfxDevice::GetNativeBuffer(GfxBuffer*)
{
    return nullptr;
}
void* GfxDevice::GetNativeBufferSecondary(GfxBuffer*)
{
    return nullptr;
}
void* GfxDevice::GetNativeComputeBuffer(int32_t)
{
    return nullptr;
}
RenderSurfaceBase* GfxDevice::GetUnderlyingRenderSurface(RenderSurfaceBase* surface)
{
    return surface;
}

// The hooks run on the underlying device, not on this one, so that the device the plug-in may
// disturb is the one that forgets its state. With no underlying device or no registered events,
// nothing runs.
void GfxDevice::IssuePluginEvent(int32_t eventID)
{
    GfxDevice* device = UnderlyingGfxDevice();
    IGfxDevicePluginEventsService& plugins = GfxDevicePluginEventsServiceSlot().Get();
    if (device == nullptr || !plugins.HasRenderEvents())
        return;
    device->BeforePluginEvent();
    plugins.RunRenderEvents(eventID);
    device->AfterPluginEvent();
}

void GfxDevice::IssuePluginCallback(GfxPluginCallback function, void* userData)
{
    // Unlike IssuePluginEvent, the hooks run on this device, and they run even when the function
    // is null.
    BeforePluginEvent();
    if (function != nullptr)
        function(userData);
    AfterPluginEvent();
}

int32_t GfxDevice::NextUniqueId()
{
    // The first number handed out is 1, one above the counter's starting value of 0.
    return g_GfxDeviceUniqueIDCounter.fetch_add(1, std::memory_order_acq_rel) + 1;
}
void GfxDevice::ReservedHookA() {}

// ---- Compute and procedural draws: no work without a back end ----

void GfxDevice::SetComputeBufferData(int32_t, const void*, size_t, size_t) {}
// Leaves the destination memory untouched, so the caller cannot count on it being zeroed.
void GfxDevice::GetComputeBufferData(int32_t, void*, size_t, size_t) {}
void GfxDevice::SetComputeBufferCounter(int32_t, uint32_t) {}
void GfxDevice::CopyComputeBufferCount(int32_t, int32_t, uint32_t) {}
void GfxDevice::SetRandomWriteTargetTexture(int32_t, int32_t) {}
void GfxDevice::SetRandomWriteTargetBuffer(int32_t, int32_t) {}
void GfxDevice::ClearRandomWriteTargets() {}
bool GfxDevice::HasRandomWriteTargets()
{
    return false;
}
void* GfxDevice::CreateComputeProgram(const uint8_t*, size_t)
{
    return nullptr;
}
void GfxDevice::DestroyComputeProgram(void*&) {}
void GfxDevice::ResolveComputeProgramResources(void*, void*) {}
void GfxDevice::CreateComputeConstantBuffers(int32_t, const uint32_t*, int32_t*) {}
void GfxDevice::DestroyComputeConstantBuffers(int32_t, int32_t*) {}
void GfxDevice::CreateComputeBuffer(int32_t, size_t, size_t, uint32_t) {}
void GfxDevice::DestroyComputeBuffer(int32_t) {}
void GfxDevice::SetComputeProgramUniform(void*, int32_t, int32_t, const void*, size_t) {}
void GfxDevice::UpdateComputeConstantBuffers(int32_t, int32_t*, uint32_t, const uint8_t*) {}
void GfxDevice::UpdateComputeResources(int32_t, const int32_t*, int32_t, const int32_t*) {}
void GfxDevice::SetComputeProgram(void*) {}
void GfxDevice::DispatchComputeProgram(void*, uint32_t, uint32_t, uint32_t) {}
void GfxDevice::DispatchComputeProgramIndirect(void*, int32_t, uint32_t) {}
void GfxDevice::DrawNullGeometry(int32_t, int32_t, int32_t) {}
void GfxDevice::DrawNullGeometryIndirect(int32_t, int32_t, uint32_t) {}
void GfxDevice::DrawProceduralIndexed(GfxBuffer*, int32_t, uint32_t, uint32_t) {}
void GfxDevice::DrawProceduralIndexedIndirect(GfxBuffer*, int32_t, int32_t, uint32_t) {}
void GfxDevice::SelectStereoEyeBuffer(bool) {}
void GfxDevice::ReservedHookB() {}

void GfxDevice::ForwardToStereoDevice(void* object, int32_t value)
{
    IStereoDeviceService& stereoService = StereoDeviceServiceSlot().Get();
    // Without a stereo device the call is dropped silently.
    if (void* stereo = stereoService.StereoDevice())
        stereoService.Forward(stereo, object, value);
}

bool GfxDevice::SupportsGraphicsJobs()
{
    return true;
}
int32_t GfxDevice::GetBackEndValue()
{
    return 0;
}
int32_t GfxDevice::ReservedHookF()
{
    return 0;
}
int32_t GfxDevice::ReservedHookE(int32_t)
{
    return 0;
}

void GfxDevice::AsyncResourceUpload(int32_t kind, int32_t a, int32_t b)
{
    GfxDeviceTextureServiceSlot().Get().ProcessAsyncUploads(*this, kind, a, b);
}

void GfxDevice::SyncAsyncResourceUpload(int32_t handle, void* record, int32_t a, int32_t b)
{
    GfxDeviceTextureServiceSlot().Get().WaitForAsyncUpload(*this, handle, record, a, b);
}

void* GfxDevice::GetJobRecordingContext()
{
    return nullptr;
}
bool GfxDevice::CanSkipFrameJobSync()
{
    return true;
}

// Runs the jobs one after another on the calling thread, in array order, so all have finished when
// this returns. The array entries must not be null.
void GfxDevice::RunJobsWithDevice(int32_t count, DeviceJobFunction function, ArgScratch* const* jobs, void* userData,
                                  JobSyncPoint* syncPoint)
{
    // The dependency is waited for before the first job; a null sync point means there is none.
    if (syncPoint != nullptr)
        WaitJobSyncPoint(*syncPoint);
    for (int32_t i = 0; i < count; ++i)
    {
        ArgScratch* record = jobs[i];
        // Set before the function runs, because the function receives only the record and the user
        // data and finds its device there.
        record->device = this;
        if (function != nullptr)
            function(record, userData);
        // The completion callback runs even if the function is null. It comes last, and the loop
        // does not touch the record afterwards.
        if (record->complete != nullptr)
            record->complete(record);
    }
}

void* GfxDevice::CreateClientRecord()
{
    return nullptr;
}
// Passes the request pointer through without copying what it points to, and ReleaseClientRecord
// only clears the pointer. The memory stays the caller's to free.
void GfxDevice::CopyClientRecord(void*& out, void* request)
{
    out = request;
}
void GfxDevice::ReleaseClientRecord(void*& record)
{
    record = nullptr;
}

void GfxThreadableDevice::SetRenderThreadOwned(bool) {}

void WaitForGeometryJobsOnCurrentDevice()
{
    if (GfxDevice* device = CurrentGfxDevice())
        device->WaitForGeometryJobs();
}

// The flag bits are independent and handled from 4 down to 1. With flags of 5, textures are
// reloaded first and render textures released after, while the shader message is skipped.
void ReloadGraphicsResources(GfxDevice&, uint32_t flags)
{
    IGfxDeviceTextureService& textures = GfxDeviceTextureServiceSlot().Get();
    if ((flags & 4) != 0)
        textures.ReloadTextures(true, true);
    if ((flags & 2) != 0)
        VELTO_LOG_ERROR("Cannot reload shaders on this platform");
    if ((flags & 1) != 0)
    {
        // The back buffer is made active first, so that no render texture is still the target when
        // they are all released.
        textures.SetBackBufferActive();
        textures.ReleaseAllRenderTextures();
    }
}

// ---- Asynchronous buffer writes ----

uint32_t GfxDevice::AllocateAsyncWriteFence()
{
    // Ids are not reused while allocated, and 0 means "no write".
    do
        ++m_LastAsyncWriteFence;
    while (m_LastAsyncWriteFence == 0 || m_AsyncWrites.count(m_LastAsyncWriteFence) != 0);
    // The empty entry reserves the ID until WaitAsyncBufferWrite removes it. When the counter
    // wraps past its largest value to 0, the loop steps on to 1, or to the next ID not in use.
    m_AsyncWrites.emplace(m_LastAsyncWriteFence, PendingAsyncWrite());
    return m_LastAsyncWriteFence;
}

// For each record this maps up to two buffer ranges, writes the addresses into the task's target
// and submits a job to fill them. The mappings are noted under the record's fence, so
// WaitAsyncBufferWrite can end them once the job is done.
void GfxDevice::RunAsyncBufferWrites(JobFunction function, AsyncBufferWriteRecord* records, uint32_t count)
{
    // A null record array is accepted only together with a count of 0.
    if (function == nullptr || (records == nullptr && count != 0))
        return;
    JobBatcher batcher(0, 64);
    for (uint32_t i = 0; i < count; ++i)
    {
        AsyncBufferWriteRecord& record = records[i];
        if (record.task == nullptr)
            continue;
        // The task memory must begin with an AsyncBufferWriteTarget. Its fields are cleared first,
        // so a mapping that is skipped or fails shows up as a null pointer with size 0, not as
        // values from an earlier run.
        auto* target = static_cast<AsyncBufferWriteTarget*>(record.task);
        target->pointer = target->secondPointer = nullptr;
        target->size = target->secondSize = 0;
        auto found = m_AsyncWrites.find(record.fence);
        if (found == m_AsyncWrites.end())
        {
            // No fence to unmap at: the job runs without a destination.
            function(record.task);
            continue;
        }
        PendingAsyncWrite& pending = found->second;
        // The job is tested as well as the buffers, because a write whose mappings both failed
        // still has a job under this fence.
        if (pending.job.group != nullptr || pending.buffer != nullptr || pending.secondBuffer != nullptr)
        {
            // The fence already holds a write: finish it before mapping again.
            WaitJobSyncPoint(pending.job);
            if (pending.buffer != nullptr)
                EndBufferWrite(pending.buffer, pending.size);
            if (pending.secondBuffer != nullptr)
                EndBufferWrite(pending.secondBuffer, pending.secondSize);
            // Cleared before mapping again; otherwise a failed mapping would leave the old buffer
            // noted, and it would be unmapped a second time at the wait.
            pending = PendingAsyncWrite();
        }
        // The signs are checked before the casts to size_t, where -1 would turn into a huge offset
        // or size.
        if (record.buffer != nullptr && record.offset >= 0 && record.size >= 0)
        {
            target->pointer = BeginBufferWrite(record.buffer, size_t(record.offset), size_t(record.size));
            if (target->pointer != nullptr)
            {
                target->size = record.size;
                // Noted only after a successful mapping, so the wait ends just the writes that
                // were really begun.
                pending.buffer = record.buffer;
                pending.size = size_t(record.size);
            }
        }
        // Handled independently of the first range: either one can be mapped while the other is
        // absent or has failed.
        if (record.secondBuffer != nullptr && record.secondOffset >= 0 && record.secondSize >= 0)
        {
            target->secondPointer =
                BeginBufferWrite(record.secondBuffer, size_t(record.secondOffset), size_t(record.secondSize));
            if (target->secondPointer != nullptr)
            {
                target->secondSize = record.secondSize;
                pending.secondBuffer = record.secondBuffer;
                pending.secondSize = size_t(record.secondSize);
            }
        }
        // Submitted even when no range could be mapped, so the job function must check its
        // pointers before writing. The empty sync point means the job depends on no other.
        batcher.Submit(pending.job, function, record.task, JobSyncPoint());
    }
    // Passes on the jobs the batcher still holds; a later wait on these fences relies on them
    // having been started.
    batcher.Kick();
}

// Waits for the job and only then unmaps, since the job writes through the mapped addresses. An
// unknown fence returns at once, so waiting twice on the same fence is harmless as long as its ID
// has not been allocated again.
void GfxDevice::WaitAsyncBufferWrite(uint32_t fence)
{
    auto found = m_AsyncWrites.find(fence);
    if (found == m_AsyncWrites.end())
        return;
    // Copied because the erase below destroys the map entry. From then on the ID is free for
    // AllocateAsyncWriteFence to hand out again.
    PendingAsyncWrite pending = found->second;
    m_AsyncWrites.erase(found);
    if (pending.job.group != nullptr)
        WaitJobSyncPoint(pending.job);
    if (pending.buffer != nullptr)
        EndBufferWrite(pending.buffer, pending.size);
    if (pending.secondBuffer != nullptr)
        EndBufferWrite(pending.secondBuffer, pending.secondSize);
}

void GfxDevice::FinishAsyncBufferWrites()
{
    // Each wait erases its entry, so the loop takes the first one afresh instead of keeping an
    // iterator. Fences that were reserved but never used are removed as well.
    while (!m_AsyncWrites.empty())
        WaitAsyncBufferWrite(m_AsyncWrites.begin()->first);
}
