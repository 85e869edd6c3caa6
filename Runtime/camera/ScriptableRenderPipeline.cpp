/*
 * Hands a list of cameras to a script-side render loop and owns what that loop borrows while it
 * runs. The hand-off resolves the pipeline asset from the graphics settings, notes the cameras'
 * IDs, builds a context on the stack and passes asset, camera array and context address to one
 * static script method. During the call the context gives out arena memory, command slots,
 * temporary textures and culling outputs; its destructor takes them back. Only then are the
 * surviving cameras' intermediate renderers emptied.
 */
#include "Runtime/camera/ScriptableRenderPipeline.h"

#include <new>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraCulling.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/camera/IntermediateRenderer.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/objects/ClassRegistry.h"

namespace
{
int32_t s_LiveContexts = 0;
constexpr int32_t kCameraClassID = 20;

// Looks the asset up again on each call, so a changed setting or a destroyed asset takes effect at
// the next query. ID 0 means no pipeline is set.
Object* ResolvePipelineAsset()
{
    const GraphicsSettings* settings = GetGraphicsSettings();
    const InstanceID asset = settings != nullptr ? settings->GetCustomRenderPipeline() : 0;
    return asset != 0 ? ObjectCast<MonoBehaviour>(ResolveInstanceID(asset)) : nullptr;
}
} // namespace

ScriptableRenderContext::ScriptableRenderContext()
    : m_Pages("ScriptableRenderContext", kMemTempJobAlloc)
    , m_Commands(kMemDynamicArray)
    , m_TemporaryTextures(kMemTempAlloc)
    , m_CullingOutputs(kMemTempJobAlloc)
{
    // A failed first page leaves the size at 0 and the pointer null, which makes the next Allocate
    // ask for a page again.
    m_Page = static_cast<uint8_t*>(m_Pages.AllocatePage(kFirstPageSize));
    m_PageSize = m_Page != nullptr ? kFirstPageSize : 0;
    m_Commands.Reserve(kReservedCommands);
    ++s_LiveContexts;
}

ScriptableRenderContext::~ScriptableRenderContext()
{
    for (CameraCullingOutput* output : m_CullingOutputs)
    {
        // The output's jobs must finish before it is deleted, since they may still be using it.
        output->WaitForJobs();
        VELTO_DELETE(output, kMemTempJobAlloc);
    }
    m_CullingOutputs.Clear();
    for (RenderTextureID texture : m_TemporaryTextures)
        ReleaseTemporaryRenderTexture(texture);
    m_TemporaryTextures.Clear();
    m_Pages.FreeAll();
    --s_LiveContexts;
}

// Bump allocation: with 20 bytes used, a request for 100 aligned to 16 starts at 32 and leaves 132
// used. Single blocks are never freed.
void* ScriptableRenderContext::Allocate(size_t bytes, size_t alignment)
{
    // The mask arithmetic below works only for powers of two, so 0 or a value such as 24 falls
    // back to 16.
    if (alignment == 0 || (alignment & (alignment - 1)) != 0)
        alignment = 16;
    size_t start = (m_PageUsed + alignment - 1) & ~(alignment - 1);
    if (m_Page == nullptr || start + bytes > m_PageSize)
    {
        // A new page, large enough for the request (pages are 128-aligned).
        const size_t size = bytes + alignment > kFirstPageSize ? bytes + alignment : kFirstPageSize;
        // The old page's unused tail is given up, but blocks in it stay valid until FreeAll. If
        // this fails, the current page and its fill level are untouched, so a smaller request can
        // still succeed.
        auto* page = static_cast<uint8_t*>(m_Pages.AllocatePage(size));
        if (page == nullptr)
            return nullptr;
        m_Page = page;
        m_PageSize = size;
        start = 0;
    }
    m_PageUsed = start + bytes;
    return m_Page + start;
}

// Use the returned reference before appending again, as growth past the reserved 128 commands may
// move the list.
ScriptableRenderCommand& ScriptableRenderContext::AppendCommand()
{
    m_Commands.PushBack(ScriptableRenderCommand());
    return m_Commands[m_Commands.size() - 1];
}

RenderTextureID ScriptableRenderContext::GetTemporaryRenderTexture(const RenderTextureDesc& desc)
{
    const RenderTextureID texture = CameraRenderTextures().GetTemporary(desc);
    // Only real textures are recorded, so the destructor never releases ID 0.
    if (texture != 0)
        m_TemporaryTextures.PushBack(texture);
    return texture;
}

CameraCullingOutput& ScriptableRenderContext::NewCullingOutput()
{
    CameraCullingOutput* output = VELTO_NEW(CameraCullingOutput, kMemTempJobAlloc);
    m_CullingOutputs.PushBack(output);
    return *output;
}

int32_t LiveScriptableRenderContextCount()
{
    return s_LiveContexts;
}

bool IsScriptableRenderPipelineActive()
{
    return MonoManagerInstance() != nullptr && ResolvePipelineAsset() != nullptr;
}

ScriptingArrayPtr MakeScriptCameraArray(Camera* const* cameras, size_t count, int32_t classID)
{
    ScriptingClassPtr elementClass = nullptr;
    const ClassRegistry* classes = GetClassRegistry();
    const RuntimeClassInfo* engineClass = classes != nullptr ? classes->FindByClassID(classID) : nullptr;
    if (MonoManager* manager = MonoManagerInstance(); manager != nullptr && engineClass != nullptr)
        elementClass = manager->ScriptClassOfEngineClass(engineClass);
    ScriptingArrayPtr array = NewScriptArray(elementClass, static_cast<uintptr_t>(count));
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < count; ++i)
        SetScriptArrayElement(array, i, ScriptWrapperOf(cameras[i]));
    return array;
}

void RenderCamerasWithScriptablePipeline(Camera* const* cameras, size_t count)
{
    if (MonoManagerInstance() == nullptr)
        return;
    Object* assetObject = ResolvePipelineAsset();
    ScriptingObjectPtr asset = assetObject != nullptr ? ScriptWrapperOf(assetObject) : nullptr;
    // The cameras by ID: the script may destroy any of them.
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    for (size_t i = 0; i < count; ++i)
        if (cameras[i] != nullptr)
            ids.PushBack(cameras[i]->GetInstanceID());
    {
        // The inner scope destroys the context, and so waits for its culling jobs, before the
        // intermediate renderers are cleared below.
        ScriptableRenderContext context;
        const ScriptingClassCache* cache = ScriptingClassCacheInstance();
        if (cache != nullptr && cache->renderPipelineManagerDoRenderLoopInternal)
        {
            ScriptCall call;
            call.InitStatic(cache->renderPipelineManagerDoRenderLoopInternal.method);
            call.PushObject(asset);
            call.PushArray(MakeScriptCameraArray(cameras, count, kCameraClassID));
            // The script parameter is a struct holding just the context pointer, so the call gets
            // the address of this local, which must outlive Run.
            ScriptableRenderContext* address = &context;
            call.PushStruct(&address);
            // A managed exception is logged by the call; the context still
            // goes when this scope ends.
            call.Run();
        }
    }
    // Runs even when the script method was not found. A camera the script destroyed no longer
    // resolves and is skipped.
    for (InstanceID id : ids)
        if (Camera* camera = ObjectCast<Camera>(ResolveInstanceID(id)))
            camera->GetIntermediateRenderers().Clear(0);
}
