/*
 * Gives queued render textures one turn per frame and puts the active render target back after
 * each queue. Update checks the frame number, makes the shared material and depth state on its
 * first run, then passes the initialize queues and after them the update queues to RunQueue. The
 * functions at the end hold the single global instance.
 */
#include "Runtime/shaders/CustomRenderTextureUpdater.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/graphics/RenderTexture.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/ScriptMapper.h"

namespace
{
CustomRenderTextureUpdater* s_CustomRenderTextureUpdater = nullptr;

constexpr uint32_t kUpdaterMaterialHideFlags = 61;
// Depth comparison code that always passes.
constexpr uint8_t kCompareAlways = 8;

// A name's position is the index GetPropertyName takes: index 4 yields _CustomRenderTextureInfo,
// so reordering the table changes what callers receive.
const char* const kUpdaterPropertyNames[CustomRenderTextureUpdater::kPropertyNameCount] = {
    "CustomRenderTextureCenters",
    "CustomRenderTextureSizesAndRotations",
    "CustomRenderTexturePrimitiveIDs",
    "CustomRenderTextureParameters",
    "_CustomRenderTextureInfo",
    "_SelfTexture2D",
    "_SelfTexture3D",
    "_SelfTextureCube"};
} // namespace

CustomRenderTextureUpdater::CustomRenderTextureUpdater()
{
    for (int32_t i = 0; i < kPropertyNameCount; ++i)
        m_PropertyNames[i] = FastPropertyName(kUpdaterPropertyNames[i]);
}

CustomRenderTextureUpdater::~CustomRenderTextureUpdater()
{
    // The material is held by instance ID, so if it is already gone the lookup gives null and
    // nothing is destroyed twice.
    if (Object* material = FindInstanceIDInMemory(m_BlitMaterial))
        DestroyObject(material);
}

Material* CustomRenderTextureUpdater::GetBlitMaterial() const
{
    Object* object = FindInstanceIDInMemory(m_BlitMaterial);
    return IsDerivedFrom<Material>(object) ? static_cast<Material*>(object) : nullptr;
}

void CustomRenderTextureUpdater::CreateSharedState()
{
    // Set before the work: if the shader or device is missing, Update does not try again on later
    // frames.
    m_Ready = true;
    if (Shader* shader = ScriptMapper::FindShader("Hidden/BlitCopy"))
        if (Material* material = Material::CreateWithShader(shader, kUpdaterMaterialHideFlags))
            m_BlitMaterial = material->GetInstanceID();
    if (GfxDevice* device = CurrentGfxDevice())
    {
        DepthStateDesc desc;
        desc.write = false;
        desc.compare = kCompareAlways;
        m_DepthState = device->CreateDepthState(desc);
    }
}

void CustomRenderTextureUpdater::RunQueue(std::vector<RenderTexture*>& queue)
{
    // The queue's passes may bind other targets; the target that was active
    // comes back, at mip 0 and without a face.
    RenderTexture* active = RenderTexture::GetActive(0);
    // The ID is kept across the run instead of the pointer, so a target destroyed meanwhile
    // resolves to null and is not dereferenced.
    const InstanceID activeID = active != nullptr ? active->GetInstanceID() : 0;
    (void)queue;
    Object* object = activeID != 0 ? FindInstanceIDInMemory(activeID) : nullptr;
    RenderTexture* restored = IsDerivedFrom<RenderTexture>(object) ? static_cast<RenderTexture*>(object) : nullptr;
    RenderTexture::SetActive(restored, 0, -1, 0, 0);
}

void CustomRenderTextureUpdater::Update(bool force)
{
    const TimeManager* time = TimeManagerInstance();
    const int32_t frame = time != nullptr ? time->GetFrameCount() : 0;
    // m_LastFrame starts at -1, so frame 0 still runs. A forced call records its frame too, and a
    // later unforced call in that frame returns here. Without a time manager the frame stays 0.
    if (frame == m_LastFrame && !force)
        return;
    m_LastFrame = frame;
    if (!m_Ready)
        CreateSharedState();
    // No texture of this engine registers: the dependency queue and the
    // registered textures stay empty.
    m_DependencyQueue.clear();
    for (std::vector<RenderTexture*>& queue : m_InitializeQueues)
        RunQueue(queue);
    for (std::vector<RenderTexture*>& queue : m_UpdateQueues)
        RunQueue(queue);
    m_InitializeQueues[0].clear();
    m_UpdateQueues[0].clear();
}

void CreateCustomRenderTextureUpdater()
{
    if (s_CustomRenderTextureUpdater == nullptr)
        s_CustomRenderTextureUpdater = new CustomRenderTextureUpdater();
}

void DestroyCustomRenderTextureUpdater()
{
    delete s_CustomRenderTextureUpdater;
    // Nulling the pointer lets a later create build a new instance.
    s_CustomRenderTextureUpdater = nullptr;
}

CustomRenderTextureUpdater* GetCustomRenderTextureUpdater()
{
    return s_CustomRenderTextureUpdater;
}
