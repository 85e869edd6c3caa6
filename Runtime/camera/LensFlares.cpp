/*
 * Draws lens flares: it keeps one table of flare entries and, per registered camera, a fade value
 * for each entry. Flare components write their state into the table through a handle, and a layer
 * component on a camera's game object registers that camera. At render time, jobs test whether
 * each entry is in view and unblocked and step its fade. Entries with a fade above zero then
 * become camera-space quads, built by further jobs from copied data and drawn in runs that share a
 * texture. Entry indexes and fade indexes must stay in step, because the two arrays are matched by
 * index alone.
 */
#include "Runtime/camera/LensFlares.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Mono/IRaycast.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/camera/FxGeometry.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/graphics/Texture.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/transform/Transform.h"
#include "Runtime/transform/TransformHierarchy.h"

VELTO_IMPLEMENT_OBJECT_CLASS(Flare, "Flare", "", Flare::kClassID, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(LensFlare, "LensFlare", "", LensFlare::kClassID, kClassFlagsNone,
                                            &LensFlare::InitializeClass, nullptr, nullptr)
VELTO_IMPLEMENT_OBJECT_CLASS(FlareLayer, "FlareLayer", "", FlareLayer::kClassID, kClassFlagsNone)

// The element's stored form.

template <typename TTransfer>
void TransferValue(TTransfer& transfer, FlareElement& value)
{
    // The strings are the stored names and the order is the stored order, so renaming a C++ member
    // must leave its string as it is.
    TransferField(transfer, "m_ImageIndex", value.m_ImageIndex);
    TransferField(transfer, "m_Position", value.m_Position);
    TransferField(transfer, "m_Size", value.m_Size);
    TransferField(transfer, "m_Color", value.m_Color);
    TransferField(transfer, "m_UseLightColor", value.m_UseLightColor);
    TransferField(transfer, "m_Rotate", value.m_Rotate);
    TransferField(transfer, "m_Zoom", value.m_Zoom);
    TransferField(transfer, "m_Fade", value.m_Fade);
    TransferAlign(transfer);
}

namespace
{
int32_t s_LensFlareMaterialID = 0;
constexpr int32_t kFlaresPerVisibilityJob = 10;
constexpr float kDirectionalRayLength = 10000.0f;

Vector3f TransformForward(Transform& transform)
{
    return transform.TransformDirection(Vector3f(0.0f, 0.0f, 1.0f));
}

// A layer of 32 or above gives an empty mask, because shifting a 32-bit value by 32 or more is
// undefined.
uint32_t LayerBitOf(const GameObject& gameObject)
{
    const uint32_t layer = gameObject.GetLayer();
    return layer < 32 ? 1u << layer : 0u;
}

// Clamps to 0..1 and rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128, and anything above 1
// gives 255.
uint8_t FlareColorByte(float c)
{
    // A stored colour may hold a NaN, which a clamp passes through: it reads
    // as 0 rather than as an undefined conversion.
    if (!(c > 0.0f))
        return 0;
    return static_cast<uint8_t>(std::min(c, 1.0f) * 255.0f + 0.5f);
}

// ---- Visibility jobs ----

struct FlareVisibilityItem
{
    // Index into the entry table and, equally, into the camera's fade array.
    int32_t entry = 0;
    Vector3f viewport;
};

// Holds copies of the camera's values, so the job needs no Camera object. The entry table and the
// fade array are only pointed to: neither may be resized until the jobs have finished.
struct FlareVisibilityJob
{
    const FlareManager* manager = nullptr;
    const dynamic_array<FlareEntry>* entries = nullptr;
    float* fades = nullptr;
    Vector3f cameraPosition;
    float farPlane = 0.0f;
    float deltaTime = 0.0f;
    FlareVisibilityItem items[kFlaresPerVisibilityJob];
    int32_t count = 0;
};

// Answers 1 for a flare that can be seen and 0 for one that cannot; the gradual change comes from
// StepFlareFade. The cheap tests against the view come first, so that a ray is cast only for
// flares inside it.
float FlareVisible(const FlareEntry& entry, const Vector3f& viewport, const Vector3f& cameraPosition, float farPlane)
{
    // Distance matters only for flares with a place; a directional one has none. Both view tests
    // are negated comparisons, so a NaN coordinate counts as outside.
    if (!entry.directional && !(viewport.z < farPlane))
        return 0.0f;
    if (!(viewport.x > 0.0f && viewport.x < 1.0f && viewport.y > 0.0f && viewport.y < 1.0f))
        return 0.0f;
    IRaycast* raycast = ModuleRegistry::Raycast();
    // With no raycast module nothing can block a flare, so being in view is enough.
    if (raycast == nullptr)
        return 1.0f;
    PhysicsRay ray;
    ray.origin = cameraPosition;
    float length = kDirectionalRayLength;
    if (entry.directional)
    {
        // For a directional entry, position holds the direction the flare's transform faces. The
        // ray runs the opposite way, towards where the light comes from.
        ray.direction = entry.position * -1.0f;
    }
    else
    {
        const Vector3f towards = entry.position - cameraPosition;
        // The ray ends at the flare, so a collider behind it does not hide it.
        length = std::sqrt(towards.x * towards.x + towards.y * towards.y + towards.z * towards.z);
        ray.direction = towards;
    }
    const float directionLength = std::sqrt(ray.direction.x * ray.direction.x + ray.direction.y * ray.direction.y +
                                            ray.direction.z * ray.direction.z);
    // A camera exactly at the flare's position, or a zero direction, leaves no ray to cast.
    // Answering here also avoids the division by zero below.
    if (directionLength <= 0.0f)
        return 1.0f;
    ray.direction = ray.direction * (1.0f / directionLength);
    RaycastHit hit;
    // The mask names the layers that can block, hence the inversion of the ignored ones: ignored
    // bits 6 (layers 1 and 2) leave every other layer blocking.
    const bool blocked = raycast->Raycast(ray, static_cast<int32_t>(~entry.ignoredLayers), 0, hit, length);
    return blocked ? 0.0f : 1.0f;
}

void RunFlareVisibilityJob(void* jobs, uint32_t index)
{
    FlareVisibilityJob& job = static_cast<FlareVisibilityJob*>(jobs)[index];
    for (int32_t i = 0; i < job.count; ++i)
    {
        const FlareVisibilityItem& item = job.items[i];
        const FlareEntry& entry = (*job.entries)[size_t(item.entry)];
        const float visible = FlareVisible(entry, item.viewport, job.cameraPosition, job.farPlane);
        // Each used entry is put into exactly one job, so no two jobs write the same fade and no
        // lock is needed.
        float& fade = job.fades[item.entry];
        fade = StepFlareFade(fade, visible, entry.fadeSpeed, job.deltaTime);
    }
}

// ---- Geometry jobs ----

void RunFlareGeometryJob(void* jobs, uint32_t index)
{
    GeometryJobHeader& job = static_cast<GeometryJobHeader*>(jobs)[index];
    if (job.vertexData != nullptr)
        FlareGeometryJob(*static_cast<const FlareGeometryInput*>(job.userData),
                         static_cast<FlareVertex*>(job.vertexData));
}

// Releases the job records, inputs and element copies at once, since they share one allocation. No
// destructors run, so nothing placed in the block may own memory or references.
void FreeFlareBlock(void* jobs)
{
    VELTO_FREE(kMemTempJobAlloc, jobs);
}

// A flare that passed all checks for this draw. The pointers are used only until RenderFlares
// returns and are resolved anew on the next call.
struct FlareDrawItem
{
    int32_t entry = 0;
    Flare* flare = nullptr;
    Texture* texture = nullptr;
    float fade = 0.0f;
};
} // namespace

// ---- Flare ----

Flare::Flare(MemoryLabel label, ObjectCreationMode /*mode*/)
    : NamedObject(label)
{
    // A new flare starts with one default element, the same state Reset restores.
    m_Elements.resize(1);
}

Flare::~Flare() = default;

void Flare::Reset()
{
    Super::Reset();
    m_FlareTexture = PPtr<Texture>();
    m_TextureLayout = 0;
    m_Elements.assign(1, FlareElement());
    m_UseFog = true;
}

template <typename TransferFunction>
void Flare::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferField(transfer, "m_FlareTexture", m_FlareTexture);
    TransferField(transfer, "m_TextureLayout", m_TextureLayout);
    TransferField(transfer, "m_Elements", m_Elements);
    TransferField(transfer, "m_UseFog", m_UseFog);
    TransferAlign(transfer);
}

VELTO_IMPLEMENT_TRANSFERS(Flare)

// ---- LensFlare ----

LensFlare::LensFlare(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode)
{
}

LensFlare::~LensFlare() = default;

void LensFlare::Reset()
{
    Super::Reset();
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 0.0f);
    m_Brightness = 1.0f;
    m_FadeSpeed = 3.0f;
    // 6 is binary 110, so layers 1 and 2 do not block the flare by default.
    m_IgnoreLayers = BitField(6u);
    m_Directional = false;
}

template <typename TransferFunction>
void LensFlare::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferField(transfer, "m_Flare", m_Flare);
    TransferField(transfer, "m_Color", m_Color);
    TransferField(transfer, "m_Brightness", m_Brightness);
    TransferField(transfer, "m_FadeSpeed", m_FadeSpeed);
    TransferField(transfer, "m_IgnoreLayers", m_IgnoreLayers);
    TransferField(transfer, "m_Directional", m_Directional);
    TransferAlign(transfer);
}

VELTO_IMPLEMENT_TRANSFERS(LensFlare)

void LensFlare::InitializeClass()
{
    // Keeps the table's position or direction current when the object moves. A flare without a
    // handle has no entry to write; AddToManager fills one in when it gets its handle.
    GetMessageRegistry().RegisterHandler(
        GetClassInfoStatic(), kOnTransformChanged,
        [](Object* receiver, int32_t, MessageData&)
        {
            auto& flare = *static_cast<LensFlare*>(receiver);
            if (flare.m_Handle >= 0)
                flare.UpdateFlareEntry();
        },
        GetMessageParameterClass(kMessageParameterInt));
}

void LensFlare::OnLoaded(int32_t loadMode)
{
    Super::OnLoaded(loadMode);
    if (m_Handle >= 0 && (loadMode & 1) == 0)
        UpdateFlareEntry();
}

void LensFlare::CleanupBeforeDestroy()
{
    RemoveFromManager();
    Super::CleanupBeforeDestroy();
}

// Takes a slot and fills it at once, since UpdateFlare is what marks the slot as used. Expects
// that no handle is held: a previous one would be overwritten without its slot being given back.
void LensFlare::AddToManager()
{
    m_Handle = GetFlareManager().AddFlare();
    UpdateFlareEntry();
}

// May be called repeatedly: the handle becomes -1, so a later call cannot free a slot that another
// flare has since taken.
void LensFlare::RemoveFromManager()
{
    if (m_Handle >= 0)
        GetFlareManager().DeleteFlare(m_Handle);
    m_Handle = -1;
}

// Copies the component's whole state into its entry, so rendering reads the table and not the
// component. The position argument has two meanings: the world position of a placed flare, or the
// forward direction of a directional one.
void LensFlare::UpdateFlareEntry()
{
    if (m_Handle < 0)
        return;
    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    Vector3f position(0.0f, 0.0f, 0.0f);
    if (transform != nullptr)
        position = m_Directional ? TransformForward(*transform) : transform->GetPosition();
    const uint32_t layer = gameObject != nullptr ? LayerBitOf(*gameObject) : 1u;
    GetFlareManager().UpdateFlare(m_Handle, m_Flare.GetInstanceID(), position, m_Directional, m_Color, layer,
                                  m_IgnoreLayers.m_Bits, m_Brightness, m_FadeSpeed);
}

// ---- FlareLayer ----

FlareLayer::FlareLayer(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode)
{
}

FlareLayer::~FlareLayer() = default;

// The registered camera's ID is runtime state and is not stored; AddToManager sets it again.
template <typename TransferFunction>
void FlareLayer::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
}

VELTO_IMPLEMENT_TRANSFERS(FlareLayer)

void FlareLayer::CleanupBeforeDestroy()
{
    RemoveFromManager();
    Super::CleanupBeforeDestroy();
}

void FlareLayer::AddToManager()
{
    GameObject* gameObject = GetGameObject();
    auto* camera = gameObject != nullptr
                       ? static_cast<Camera*>(gameObject->FindComponentOfType(Camera::GetClassInfoStatic()))
                       : nullptr;
    if (camera == nullptr)
        return;
    GetFlareManager().AddCamera(*camera);
    // Keeps the ID and not a pointer, so that unregistering does not need the camera object to
    // exist still.
    m_RegisteredCamera = camera->GetInstanceID();
}

void FlareLayer::RemoveFromManager()
{
    if (m_RegisteredCamera != 0)
        GetFlareManager().RemoveCamera(m_RegisteredCamera);
    m_RegisteredCamera = 0;
}

void RegisterFlareClasses()
{
    Flare::RegisterClass();
    LensFlare::RegisterClass();
    FlareLayer::RegisterClass();
}

// ---- FlareManager ----

FlareManager& GetFlareManager()
{
    static FlareManager* s_Manager = new FlareManager();
    return *s_Manager;
}

Material* GetLensFlareMaterial()
{
    GraphicsSettings* settings = GetGraphicsSettings();
    if (settings == nullptr)
        return nullptr;
    return GetBuiltinFeatureMaterial(settings->m_LensFlare, s_LensFlareMaterialID, 1);
}

// Reuses the first free slot before growing the table. Either way, each camera's fade array gets a
// zero at the same index, which keeps the arrays aligned with the table.
int32_t FlareManager::AddFlare()
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        if (m_Entries[i].used)
            continue;
        m_Entries[i] = FlareEntry();
        // Without this, the new flare would begin at the brightness the slot's previous owner had
        // reached for that camera.
        for (auto& [camera, fades] : m_Fades)
            fades[i] = 0.0f;
        return static_cast<int32_t>(i);
    }
    m_Entries.PushBack(FlareEntry());
    for (auto& [camera, fades] : m_Fades)
        fades.PushBack(0.0f);
    return static_cast<int32_t>(m_Entries.size() - 1);
}

void FlareManager::UpdateFlare(int32_t index, int32_t flare, const Vector3f& position, bool directional,
                               const ColorRGBAf& color, uint32_t layer, uint32_t ignoredLayers, float brightness,
                               float fadeSpeed)
{
    if (index < 0 || size_t(index) >= m_Entries.size())
        return;
    FlareEntry& entry = m_Entries[size_t(index)];
    entry.flare = flare;
    entry.position = position;
    entry.directional = directional;
    entry.color = color;
    entry.layer = layer;
    entry.ignoredLayers = ignoredLayers;
    entry.brightness = brightness;
    entry.fadeSpeed = fadeSpeed;
    entry.used = true;
}

// Only marks the slot free. Erasing it would shift the later entries and break the handles their
// flares hold.
void FlareManager::DeleteFlare(int32_t index)
{
    if (index >= 0 && size_t(index) < m_Entries.size())
        m_Entries[size_t(index)].used = false;
}

// Registering a camera again restarts its fades, so all flares fade in from zero.
void FlareManager::AddCamera(Camera& camera)
{
    dynamic_array<float>& fades = m_Fades[camera.GetInstanceID()];
    fades.Clear();
    fades.ResizeFill(m_Entries.size(), 0.0f);
}

void FlareManager::RemoveCamera(Camera& camera)
{
    RemoveCamera(camera.GetInstanceID());
}

void FlareManager::RemoveCamera(int32_t camera)
{
    m_Fades.erase(camera);
}

// Answers null for a camera that is not registered. The pointer leads into the manager's own map,
// so it must not be kept past the removal of that camera.
const dynamic_array<float>* FlareManager::GetFadeValues(int32_t camera) const
{
    auto it = m_Fades.find(camera);
    return it != m_Fades.end() ? &it->second : nullptr;
}

void FlareManager::UpdateVisibility(Camera& camera, float deltaTime)
{
    auto it = m_Fades.find(camera.GetInstanceID());
    if (it == m_Fades.end())
        return;
    dynamic_array<float>& fades = it->second;
    // An entry added after the camera registered has a value from then on.
    if (fades.size() < m_Entries.size())
        fades.ResizeFill(m_Entries.size(), 0.0f);
    std::vector<FlareVisibilityJob> jobs;
    const Vector3f cameraPosition = camera.GetPosition();
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        const FlareEntry& entry = m_Entries[i];
        if (!entry.used)
            continue;
        // Opens a new job when the last one is full: 23 used entries make jobs of 10, 10 and 3.
        if (jobs.empty() || jobs.back().count == kFlaresPerVisibilityJob)
        {
            FlareVisibilityJob& job = jobs.emplace_back();
            job.manager = this;
            job.entries = &m_Entries;
            job.fades = fades.data();
            job.cameraPosition = cameraPosition;
            job.farPlane = camera.GetFarClipPlane();
            job.deltaTime = deltaTime;
        }
        const Vector3f world = entry.directional ? entry.position + cameraPosition : entry.position;
        FlareVisibilityJob& job = jobs.back();
        job.items[job.count++] = FlareVisibilityItem{static_cast<int32_t>(i), camera.WorldToViewportPoint(world)};
    }
    if (jobs.empty())
        return;
    JobSyncPoint sync;
    // The address of the records is taken only now, after the last emplace_back, because growing
    // the vector moves them. The wait below must stay in this function: the records, the fades and
    // the entries are all read through pointers.
    SubmitParallelJob(sync, &RunFlareVisibilityJob, jobs.data(), static_cast<uint32_t>(jobs.size()), nullptr, 0);
    WaitJobSyncPoint(sync);
}

// Steps the current camera's fades, gathers the visible flares, schedules their geometry and draws
// it. Any early return before UpdateVisibility leaves the fades where they were, so a camera that
// does not draw does not advance them.
void FlareManager::RenderFlares(const Matrix4x4f& worldToCamera, float fogDensity)
{
    Material* material = GetLensFlareMaterial();
    CameraRegistry* registry = GetCameraRegistry();
    Camera* camera = registry != nullptr ? registry->GetCurrentCamera() : nullptr;
    GfxDevice* device = CurrentGfxDevice();
    PassApplyContext* context = GetGlobalPassApplyContext();
    if (material == nullptr || camera == nullptr || material->GetShader() == nullptr || device == nullptr ||
        context == nullptr)
        return;
    // Only cameras whose game object carries an enabled flare layer draw.
    if (m_Fades.find(camera->GetInstanceID()) == m_Fades.end())
        return;
    const float nearPlane = camera->GetNearClipPlane();
    const TimeManager* time = TimeManagerInstance();
    UpdateVisibility(*camera, time != nullptr ? time->GetActiveDeltaTime() : 0.0f);
    if (m_Entries.empty())
        return;

    // The camera's values may have gone with a script the raycasts did not
    // run; look them up again.
    const dynamic_array<float>* fades = GetFadeValues(camera->GetInstanceID());
    if (fades == nullptr)
        return;
    std::vector<FlareDrawItem> items;
    size_t elementTotal = 0;
    for (size_t i = 0; i < m_Entries.size() && i < fades->size(); ++i)
    {
        const FlareEntry& entry = m_Entries[i];
        const float fade = (*fades)[i];
        if (!entry.used || !(fade > 0.0f))
            continue;
        auto* flare = ObjectCast<Flare>(ResolveInstanceID(entry.flare));
        Texture* texture = flare != nullptr ? flare->m_FlareTexture.ResolveChecked() : nullptr;
        // An entry whose asset or texture cannot be resolved is left out of this draw, but its
        // fade has been stepped all the same.
        if (texture == nullptr || flare->m_Elements.empty())
            continue;
        items.push_back(FlareDrawItem{static_cast<int32_t>(i), flare, texture, fade});
        elementTotal += flare->m_Elements.size();
    }
    if (items.empty())
        return;

    // One block: the job records, their inputs and copies of the elements
    // (the jobs never read the assets). The geometry's combine step frees it.
    const size_t count = items.size();
    // Rounds each offset up to a multiple of 16, so that the next array starts aligned: 40 bytes
    // become 55 / 16 * 16 = 48, while 48 stay 48.
    const size_t inputOffset = (count * sizeof(GeometryJobHeader) + 15) / 16 * 16;
    const size_t elementOffset = (inputOffset + count * sizeof(FlareGeometryInput) + 15) / 16 * 16;
    auto* block =
        static_cast<uint8_t*>(VELTO_MALLOC(kMemTempJobAlloc, elementOffset + elementTotal * sizeof(FlareElement)));
    if (block == nullptr)
        return;
    auto* jobs = reinterpret_cast<GeometryJobHeader*>(block);
    auto* inputs = reinterpret_cast<FlareGeometryInput*>(block + inputOffset);
    auto* elements = reinterpret_cast<FlareElement*>(block + elementOffset);
    const bool linear = QueryActiveColorSpace() == 1;
    size_t elementCursor = 0;
    for (size_t k = 0; k < count; ++k)
    {
        const FlareDrawItem& item = items[k];
        const FlareEntry& entry = m_Entries[size_t(item.entry)];
        FlareGeometryInput* input = new (&inputs[k]) FlareGeometryInput();
        input->worldToCamera = worldToCamera;
        // The fade enters as plain brightness, so the geometry job needs no separate value for it.
        input->brightness = entry.brightness * item.fade;
        input->color = entry.color;
        input->layout = item.flare->m_TextureLayout;
        input->fogDensity = fogDensity;
        // Gives a directional flare a depth to be drawn at. With a unit direction its point lies
        // at twice the near distance from the camera, whatever the size of the scene.
        input->twiceNear = 2.0f * nearPlane;
        input->directional = entry.directional;
        input->useFog = item.flare->m_UseFog;
        input->linearColorSpace = linear;
        input->position = entry.position;
        const Vector2f texel = item.texture->GetTexelSize();
        input->halfTexelX = texel.x * 0.5f;
        input->halfTexelY = texel.y * 0.5f;
        input->elements = elements + elementCursor;
        input->elementCount = static_cast<int32_t>(item.flare->m_Elements.size());
        for (const FlareElement& element : item.flare->m_Elements)
            new (&elements[elementCursor++]) FlareElement(element);
        GeometryJobHeader* job = new (&jobs[k]) GeometryJobHeader();
        job->stride = sizeof(FlareVertex);
        // One quad per element. FlareGeometryJob writes exactly four vertices for each, so this
        // count and that loop must change together.
        job->vertexCount = 4u * static_cast<uint32_t>(input->elementCount);
        job->indexCount = 0;
        job->userData = input;
    }
    // The vertex counts before the block goes to the jobs.
    std::vector<uint32_t> vertexCounts(count);
    // Once scheduled, the block belongs to the jobs and may already be freed while the draws below
    // are issued, so the job records must not be read after that call.
    for (size_t k = 0; k < count; ++k)
        vertexCounts[k] = jobs[k].vertexCount;
    DynamicVBOChunkHandle chunk;
    device->ScheduleDynamicGeometryJobs(&RunFlareGeometryJob, &FreeFlareBlock, jobs, static_cast<int32_t>(count),
                                        kPrimitiveQuads, &chunk);

    static const FastPropertyName kFlareTexture("_FlareTexture");
    // The vertices are already in camera space, since FlareGeometryJob applies worldToCamera; the
    // draws therefore have to stay within the life of this object.
    const FxViewSpaceDrawScope viewSpace(*device);
    uint32_t verticesBefore = 0;
    for (size_t first = 0; first < count;)
    {
        size_t end = first;
        uint32_t runVertices = 0;
        // Merges only neighbours with the same texture, and the items keep their table order:
        // textures A, A, B, A make three draws. For example, two flares of 3 and 2 elements form a
        // run of 12 + 8 = 20 vertices and 20 / 4 * 6 = 30 indices, and the next run starts 20
        // vertices further on.
        while (end < count && items[end].texture == items[first].texture)
            runVertices += vertexCounts[end++];
        // Has to come before ApplyPass, which is handed the context that holds this sheet.
        if (context->globalSheet != nullptr)
            context->globalSheet->SetTexture(kFlareTexture, items[first].texture);
        const uint32_t channels = material->ApplyPass(0, *context);
        DrawFxChunk(*device, chunk, channels,
                    DynamicVBODrawRange{sizeof(FlareVertex), verticesBefore * uint32_t(sizeof(FlareVertex)),
                                        runVertices, 0, runVertices / 4 * 6});
        verticesBefore += runVertices;
        first = end;
    }
}

// ---- Geometry ----

Rectf FlareImageRect(int32_t layout, uint32_t imageIndex, float tx, float ty)
{
    // The stored layout is outside input and no negative layout exists: it
    // draws as the first one (the grid's cell count would overflow).
    if (layout < 0)
        layout = 0;
    // Pulls each edge in by the given margin, half a texel for the flare jobs, so that texture
    // filtering does not pick up the neighbouring image.
    const auto inset = [tx, ty](float x0, float y0, float w, float h)
    { return Rectf(x0 + tx, y0 + ty, w - 2.0f * tx, h - 2.0f * ty); };
    const uint32_t i = imageIndex;
    // Image 0 takes the full-width first half; images 1 to 4 fill two columns of quarter-height
    // cells below. Image 4 is even, so x = 0.5, and its row is 3 / 2 = 1, so y = 0.75.
    if (layout == 0)
    {
        if (i == 0)
            return Rectf(tx, ty, 1.0f - 2.0f * tx, 0.5f - 2.0f * ty);
        const float row = float((i - 1) / 2);
        return inset((i % 2) != 0 ? 0.0f : 0.5f, 0.5f + 0.25f * row, 0.5f, 0.25f);
    }
    if (layout == 1)
    {
        if (i == 0)
            return Rectf(0.0f, 0.0f, 1.0f - tx, 0.5f - ty);
        if (i == 1)
            return Rectf(0.0f, 0.5f, 0.5f - tx, 0.25f - ty);
        if (i == 2)
            return Rectf(0.0f, 0.75f, 0.5f - tx, 0.25f - ty);
        // Images 3 to 10 are the small ones, two to a row. Image 5 has row 2 / 2 = 1 and is odd,
        // which gives x = 0.5 and y = 0.625.
        const float row = float((i - 3) / 2);
        return inset((i % 2) != 0 ? 0.5f : 0.75f, 0.5f + 0.125f * row, 0.25f, 0.125f);
    }
    // From layout 2 on, the texture is a square grid with layout - 1 cells a side, so the count
    // here is at least 1. Layout 4 is a 3 by 3 grid, where image 5 sits in column 2 of row 1.
    const uint32_t cells = static_cast<uint32_t>(layout) - 1u;
    const float cell = 1.0f / float(cells);
    return inset(float(i % cells) * cell, float(i / cells) * cell, cell, cell);
}

// Moves the fade towards its target, rising at full speed and falling at half: with speed 3 and a
// step of 0.1 s, 0 rises to 0.3 while 1 falls to 0.85. The limits are 1 and 0 and not the target
// itself, which fits targets of 0 or 1.
float StepFlareFade(float value, float visible, float speed, float deltaTime)
{
    if (visible > value)
        return std::min(value + speed * deltaTime, 1.0f);
    if (visible < value)
        return std::max(value - speed * deltaTime * 0.5f, 0.0f);
    return value;
}

// Turns one flare into quads strung along the line from the flare through the centre of the view.
// It reads nothing but its input, so it can run on any thread. Room for four vertices per element
// must be provided at out.
void FlareGeometryJob(const FlareGeometryInput& input, FlareVertex* out)
{
    Vector3f p;
    // A direction is turned without the camera's translation, so a directional flare stays put on
    // screen when the camera only moves.
    if (input.directional)
        p = input.worldToCamera.MultiplyVector3(input.position * -input.twiceNear);
    else
        p = input.worldToCamera.MultiplyPoint3(input.position);
    const float px = p.x;
    const float py = p.y;
    const float z = p.z;
    const float axisLength = std::sqrt(px * px + py * py);
    // A flare at the very centre has no axis to turn along, so rotated elements fall back to the x
    // axis instead of dividing by about zero.
    const float ax = axisLength > 1e-5f ? px / axisLength : 1.0f;
    const float ay = axisLength > 1e-5f ? py / axisLength : 0.0f;
    float b = input.brightness;
    if (input.useFog)
    {
        // Squared exponential fog; the square makes the sign of z irrelevant. Density 0.01 at a
        // depth of 100 leaves exp(-1), about 0.37 of the brightness.
        const float fz = input.fogDensity * z;
        b *= std::exp(-(fz * fz));
    }
    const float bright = LinearToGammaChannel(b);
    for (int32_t e = 0; e < input.elementCount; ++e)
    {
        const FlareElement& element = input.elements[e];
        const Rectf rect = FlareImageRect(input.layout, element.m_ImageIndex, input.halfTexelX, input.halfTexelY);
        const float x0 = rect.x;
        const float y0 = rect.y;
        const float x1 = rect.x + rect.width;
        const float y1 = rect.y + rect.height;
        // Scaling by depth cancels the perspective division, so an element keeps its size on
        // screen at any distance.
        const float s = z * element.m_Size * (element.m_Zoom ? 0.01f * b : 0.01f);
        // The corners are (hx, hy) turned in quarter steps, so a rotated quad points one corner
        // along the axis. An unrotated quad has a half diagonal of about 1.414 * s, and the factor
        // 1.4 keeps the rotated one nearly as large.
        const float hx = element.m_Rotate ? 1.4f * s * ax : s;
        const float hy = element.m_Rotate ? 1.4f * s * ay : s;
        // Position 0 sits on the flare, 1 at the centre of the view, and larger values on the
        // opposite side: with px = 4, a position of 1.5 gives -2.
        const float cx = px * (1.0f - element.m_Position);
        const float cy = py * (1.0f - element.m_Position);
        ColorRGBAf c = element.m_Color;
        if (element.m_UseLightColor)
        {
            c = ColorRGBAf(c.r * input.color.r, c.g * input.color.g, c.b * input.color.b, c.a * input.color.a);
            // Without m_Fade the colour ignores fog and fade, so such an element keeps its full
            // colour until the whole flare drops out at a fade of zero.
            if (element.m_Fade)
                c = ColorRGBAf(c.r * bright, c.g * bright, c.b * bright, c.a * bright);
        }
        else
        {
            c = ColorRGBAf(c.r * bright, c.g * bright, c.b * bright, c.a * bright);
        }
        ColorRGBA32 bytes(FlareColorByte(c.r), FlareColorByte(c.g), FlareColorByte(c.b), FlareColorByte(c.a));
        // Only the colour channels are converted; alpha is not a colour value and stays as it is.
        if (input.linearColorSpace)
        {
            bytes.r = SRGBByteToLinearByte(bytes.r);
            bytes.g = SRGBByteToLinearByte(bytes.g);
            bytes.b = SRGBByteToLinearByte(bytes.b);
        }
        FlareVertex* v = out + size_t(e) * 4;
        // With a negative z the half sizes are negative too, so for an unrotated quad this corner
        // lies right of the centre and takes the right image edge x1. The 1 - y flips the
        // rectangles, whose rows are counted from the top of the image.
        v[0] = {Vector3f(cx - hx, cy - hy, z), bytes, x1, 1.0f - y0};
        v[1] = {Vector3f(cx + hy, cy - hx, z), bytes, x0, 1.0f - y0};
        v[2] = {Vector3f(cx + hx, cy + hy, z), bytes, x0, 1.0f - y1};
        v[3] = {Vector3f(cx - hy, cy + hx, z), bytes, x1, 1.0f - y1};
    }
}
