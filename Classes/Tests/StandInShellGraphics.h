#pragma once
// Stand-ins for the shell's graphics services where no engine device exists
// (the shell's smoke program and its benchmark): the device is made at once
// and announces itself, and every surface is one token the shell only passes
// around; the shell then binds and draws its framebuffers itself.
#include "Classes/VeltoAppController/VeltoAppController.h"
#include "Runtime/platform/ShellGraphicsServices.h"

class StandInShellDevice final : public IShellGraphicsDeviceService
{
public:
    bool CreateDevice(bool) override
    {
        NotifyGfxInited();
        return true;
    }
    void TearDownDevice() override {}
    void FinishRendering() override {}
    void RestartFrameTiming() override {}
    void FrameCounters(uint64_t*, int32_t, int32_t*, int32_t) override {}
    bool CreateGlesBlitResources(GLESBlitResources&, int32_t, bool) override { return false; }
    void DeleteGlesBlitObjects(uint32_t, const uint32_t*, int32_t) override {}
};

class StandInShellSurfaces final : public IShellRenderSurfaceService
{
public:
    RenderSurfaceBase* CreateGLESRenderSurface(RenderSurfaceBase* existing, bool, uint32_t, uint32_t, uint32_t,
                                               const SurfaceDescriptor&) override
    {
        return Token(existing);
    }
    RenderSurfaceBase* CreatePlaceholderSurface(RenderSurfaceBase* existing, bool, const SurfaceDescriptor&) override
    {
        return Token(existing);
    }
    void DestroyRenderSurface(RenderSurfaceBase*) override {}
    void RegisterSystemFramebufferGLES(RenderSurfaceBase*, RenderSurfaceBase*, uint32_t) override {}
    void ApplyRecreatedSurfaces(RenderSurfaceBase*, RenderSurfaceBase*) override {}
    void SetBackBufferFromSurfaces(RenderSurfaceBase*, RenderSurfaceBase*) override {}
    void BlitToSystemBuffers(RenderSurfaceBase*, RenderSurfaceBase*, RenderSurfaceBase*) override {}
    void ReleaseDisplaySurfaces(RenderSurfaceBase*, RenderSurfaceBase*) override {}
    bool BindFramebufferGLES(int, uint32_t) override { return false; }

private:
    static RenderSurfaceBase* Token(RenderSurfaceBase* existing)
    {
        static int s_Token = 0;
        return existing != nullptr ? existing : reinterpret_cast<RenderSurfaceBase*>(&s_Token);
    }
};
