#pragma once
// The hand-off of cameras to a render pipeline written in script code. When
// the graphics settings name a live pipeline asset ("m_CustomRenderPipeline")
// and scripting runs, the registry's on-screen pass and a camera's own render
// give their cameras to the script side's "DoRenderLoop_Internal" instead of
// running the built-in loops. A ScriptableRenderContext lives on the stack of
// one hand-off: the storage the script side fills, the temporary render
// textures it took and the culling outputs it made, all given back when the
// hand-off ends, also when the script raised. Main thread only.
#include <cstddef>
#include <cstdint>

#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/memory/PageAllocator.h"

class Camera;
struct CameraCullingOutput;

// One command of the script side's list; its meaning is the script side's.
struct ScriptableRenderCommand
{
    int32_t kind = 0;
    int32_t arguments[7] = {};
};

class ScriptableRenderContext
{
public:
    static constexpr size_t kFirstPageSize = 32768;
    static constexpr size_t kReservedCommands = 128;

    ScriptableRenderContext();
    // Destroys the culling outputs, returns the temporary textures to the
    // pool and releases the arena's pages.
    ~ScriptableRenderContext();
    ScriptableRenderContext(const ScriptableRenderContext&) = delete;
    ScriptableRenderContext& operator=(const ScriptableRenderContext&) = delete;

    // Storage for the script side's data, valid until the hand-off ends; null
    // when the arena has no page left.
    void* Allocate(size_t bytes, size_t alignment = 16);
    ScriptableRenderCommand& AppendCommand();
    // A texture from the temporary pool, returned when the context goes; 0
    // when the pool has none.
    RenderTextureID GetTemporaryRenderTexture(const RenderTextureDesc& desc);
    // A culling output owned by the context.
    CameraCullingOutput& NewCullingOutput();

    const dynamic_array<ScriptableRenderCommand>& GetCommands() const { return m_Commands; }
    const dynamic_array<RenderTextureID>& GetTemporaryRenderTextures() const { return m_TemporaryTextures; }
    size_t GetCullingOutputCount() const { return m_CullingOutputs.size(); }
    int32_t m_Counters[3] = {0, 0, 0};

private:
    PageAllocator m_Pages;
    uint8_t* m_Page = nullptr;
    size_t m_PageSize = 0;
    size_t m_PageUsed = 0;
    dynamic_array<ScriptableRenderCommand> m_Commands;
    dynamic_array<RenderTextureID> m_TemporaryTextures;
    dynamic_array<CameraCullingOutput*> m_CullingOutputs;
};

// Scripting runs and the graphics settings' pipeline asset resolves to a
// live object.
bool IsScriptableRenderPipelineActive();
// Hands the cameras to the script side's pipeline with a fresh context, then
// empties each camera's intermediate renderers.
void RenderCamerasWithScriptablePipeline(Camera* const* cameras, size_t count);
// A new script array of the script class of the engine class with the ID
// (20: Camera), one wrapper per camera in list order.
ScriptingArrayPtr MakeScriptCameraArray(Camera* const* cameras, size_t count, int32_t classID);
// The live contexts' count (tests check that a hand-off leaves none).
int32_t LiveScriptableRenderContextCount();
