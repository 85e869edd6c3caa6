#pragma once
// The records a device client hands out at once, before the render thread has
// made the real objects: render surfaces, buffers, pose buffers and state
// objects. Each holds the real object once the owner of the real device made
// it; commands carry the records, and whoever calls the real device (the
// render thread, or the client on its direct path) translates them with
// GfxTranslateRecord.
//
// Threading: a record's client fields belong to the thread that owns the
// client; its real-object field is written by the thread that owns the real
// device and read by the client only on its direct path or after a waiting
// command.
#include <cstdint>

#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;
struct VertexDeclaration;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceStencilState;
struct DeviceRasterState;

// Restore states of a surface while frame statistics are gathered.
enum ClientSurfaceRestoreState : int32_t
{
    kSurfaceRestoreNone = 0,
    kSurfaceRestoreCleared = 1,
    kSurfaceRestoreDrawn = 2,
    kSurfaceRestoreLeftWithContents = 3,
};

// Every RenderSurfaceBase a client hands out is one of these; the description
// fields come first, as in the base, so they can be copied into the native
// record in one piece.
struct ClientRenderSurface : RenderSurfaceBase
{
    RenderSurfaceBase* native = nullptr;
    int32_t restoreState = kSurfaceRestoreNone;
};

class ThreadedBuffer : public GfxBuffer
{
public:
    explicit ThreadedBuffer(const GfxBufferDesc& desc)
        : GfxBuffer(desc)
    {
    }
    void* m_PendingMemory = nullptr;
    uint64_t m_PendingOffset = 0;
    uint64_t m_PendingSize = 0;
    GfxBuffer* m_Real = nullptr;
};

class ThreadedGPUSkinPoseBuffer : public GPUSkinPoseBuffer
{
public:
    void SetBoneCount(uint32_t count) { m_BoneCount = count; }
    GPUSkinPoseBuffer* m_Real = nullptr;
};

// A compute program the client handed out: the real program once the owner of
// the real device made it (null when it could not be made).
struct ClientComputeProgram
{
    void* real = nullptr;
};

// A compute constant buffer the client handed out under an id of its own: the
// real buffer's id once made, and the size it was asked for.
struct ClientComputeConstantBuffer
{
    int32_t real = 0;
    uint32_t size = 0;
};

// A state object of the client: the description, then the real state.
template <typename Desc>
struct ClientStateRecord
{
    Desc desc;
    const void* real = nullptr;
};

// A declaration record of the shared declaration cache: the layout it was made
// for and the real declaration of the device that resolved it last. The real
// declaration belongs to that device; the record remembers which device by its
// never-reused serial, so a record outliving its device is resolved anew on the
// next one instead of handing out a freed declaration.
struct ThreadedVertexDeclaration
{
    VertexDeclaration* real = nullptr;
    uint64_t realDeviceSerial = 0;
    VertexChannelLayout layout;

    // The device's declaration for the layout; on the thread that owns device.
    static VertexDeclaration* GetRealDeclaration(ThreadedVertexDeclaration* record, GfxDevice& device);
};

// Client record -> the object of the real device (null stays null). Values of
// every other type pass unchanged.
RenderSurfaceBase* GfxTranslateRecord(GfxDevice& device, RenderSurfaceBase* surface);
const RenderSurfaceBase* GfxTranslateRecord(GfxDevice& device, const RenderSurfaceBase* surface);
GfxBuffer* GfxTranslateRecord(GfxDevice& device, GfxBuffer* buffer);
GPUSkinPoseBuffer* GfxTranslateRecord(GfxDevice& device, GPUSkinPoseBuffer* buffer);
VertexDeclaration* GfxTranslateRecord(GfxDevice& device, VertexDeclaration* declaration);
const DeviceBlendState* GfxTranslateRecord(GfxDevice& device, const DeviceBlendState* state);
const DeviceDepthState* GfxTranslateRecord(GfxDevice& device, const DeviceDepthState* state);
const DeviceStencilState* GfxTranslateRecord(GfxDevice& device, const DeviceStencilState* state);
const DeviceRasterState* GfxTranslateRecord(GfxDevice& device, const DeviceRasterState* state);
template <typename T>
const T& GfxTranslateRecord(GfxDevice&, const T& value)
{
    return value;
}
template <typename T>
T& GfxTranslateRecord(GfxDevice&, T& value)
{
    return value;
}
