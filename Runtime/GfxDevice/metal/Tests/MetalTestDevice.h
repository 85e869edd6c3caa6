#pragma once
// A kit device installed as the system default and as the back end's device
// for one test, with the frame counters at their start values.
#include "Platform/metal/Metal.h"
#include "Runtime/GfxDevice/metal/MetalGlobals.h"

class MetalTestDevice
{
public:
    explicit MetalTestDevice(const metal::Device::Profile& profile = {})
        : m_Device(metal::Ref<metal::Device>::Adopt(metal::Device::Create(profile)))
    {
        metal::InstallSystemDefaultDevice(m_Device.Get());
        GetMetalGlobals().device = m_Device;
        ResetMetalFrameIndices();
    }
    ~MetalTestDevice()
    {
        m_Device->ResumeGpu();
        m_Device->WaitForIdle();
        GetMetalGlobals().commandQueue.Reset();
        GetMetalGlobals().device.Reset();
        metal::InstallSystemDefaultDevice(nullptr);
        ResetMetalFrameIndices();
    }
    MetalTestDevice(const MetalTestDevice&) = delete;
    MetalTestDevice& operator=(const MetalTestDevice&) = delete;

    metal::Device& operator*() const { return *m_Device; }
    metal::Device* operator->() const { return m_Device.Get(); }
    metal::Device* Get() const { return m_Device.Get(); }

private:
    metal::Ref<metal::Device> m_Device;
};
