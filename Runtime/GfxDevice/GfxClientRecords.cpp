/*
 * Swaps the records a device client handed out for the objects of the real device, by overload on
 * the pointer type. Most overloads just read the field that holds the real object, which is null
 * until it is set; a vertex declaration is instead fetched on demand and cached in its record.
 */
#include "Runtime/GfxDevice/GfxClientRecords.h"

#include "Runtime/GfxDevice/GfxDevice.h"

VertexDeclaration* ThreadedVertexDeclaration::GetRealDeclaration(ThreadedVertexDeclaration* record, GfxDevice& device)
{
    if (record == nullptr)
        return nullptr;
    // The pointer alone is not enough: a record resolved on device 1 and now used with device 2
    // has a non-null pointer but a different serial, so device 2 is asked.
    if (record->real == nullptr || record->realDeviceSerial != device.GetInstanceSerial())
    {
        record->real = device.GetVertexDeclaration(record->layout);
        record->realDeviceSerial = device.GetInstanceSerial();
    }
    return record->real;
}

RenderSurfaceBase* GfxTranslateRecord(GfxDevice&, RenderSurfaceBase* surface)
{
    // The downcast is unchecked: the surface must be a ClientRenderSurface.
    return surface != nullptr ? static_cast<ClientRenderSurface*>(surface)->native : nullptr;
}
const RenderSurfaceBase* GfxTranslateRecord(GfxDevice&, const RenderSurfaceBase* surface)
{
    return surface != nullptr ? static_cast<const ClientRenderSurface*>(surface)->native : nullptr;
}
GfxBuffer* GfxTranslateRecord(GfxDevice&, GfxBuffer* buffer)
{
    return buffer != nullptr ? static_cast<ThreadedBuffer*>(buffer)->m_Real : nullptr;
}
GPUSkinPoseBuffer* GfxTranslateRecord(GfxDevice&, GPUSkinPoseBuffer* buffer)
{
    return buffer != nullptr ? static_cast<ThreadedGPUSkinPoseBuffer*>(buffer)->m_Real : nullptr;
}
VertexDeclaration* GfxTranslateRecord(GfxDevice& device, VertexDeclaration* declaration)
{
    // The two types are unrelated, so the handle must really point at a ThreadedVertexDeclaration.
    return ThreadedVertexDeclaration::GetRealDeclaration(reinterpret_cast<ThreadedVertexDeclaration*>(declaration),
                                                         device);
}

namespace
{
// Desc must be the description type the record was made with, since its size decides where the
// real pointer lies.
template <typename Real, typename Desc, typename Handle>
const Real* GfxTranslateState(const Handle* state)
{
    if (state == nullptr)
        return nullptr;
    return static_cast<const Real*>(reinterpret_cast<const ClientStateRecord<Desc>*>(state)->real);
}
} // namespace

const DeviceBlendState* GfxTranslateRecord(GfxDevice&, const DeviceBlendState* state)
{
    return GfxTranslateState<DeviceBlendState, BlendStateDesc>(state);
}
const DeviceDepthState* GfxTranslateRecord(GfxDevice&, const DeviceDepthState* state)
{
    return GfxTranslateState<DeviceDepthState, DepthStateDesc>(state);
}
const DeviceStencilState* GfxTranslateRecord(GfxDevice&, const DeviceStencilState* state)
{
    return GfxTranslateState<DeviceStencilState, StencilStateDesc>(state);
}
const DeviceRasterState* GfxTranslateRecord(GfxDevice&, const DeviceRasterState* state)
{
    return GfxTranslateState<DeviceRasterState, RasterStateDesc>(state);
}
