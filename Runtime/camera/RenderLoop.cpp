/*
 * Draws one culled camera from start to end. RunRenderPath stores the cull's replacement shader
 * and the camera's data in the context, turns the node queue into an opaque and a transparent
 * record list, then issues the opaque objects, skybox, motion vectors, opaque image effects and
 * transparent objects in that order. The context ties these steps together: it must be created for
 * the loop before the path runs, and it holds a reference on the scene whose queues it points
 * into. Without a context or a node queue the path clears the camera instead of drawing objects,
 * and still runs the skybox and the image effects.
 */
#include "Runtime/camera/RenderLoop.h"

#include <cmath>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraCulling.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/camera/CameraStack.h"
#include "Runtime/camera/DeferredPaths.h"
#include "Runtime/camera/ForwardRenderLoop.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/camera/ImageEffects.h"
#include "Runtime/camera/IntermediateRenderer.h"
#include "Runtime/camera/LightsService.h"
#include "Runtime/camera/MotionVectorRenderLoop.h"
#include "Runtime/camera/RenderLoopLighting.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/core/Containers/RecycledPool.h"
#include "Runtime/math/Color.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/RuntimeShader.h"
#include "Runtime/shaders/Shader.h"

RenderLoop* RenderLoop::Create(Camera& camera)
{
    auto* loop = new RenderLoop();
    loop->camera = &camera;
    loop->opaqueImageEffects.SetLabel(kMemRenderer);
    loop->finalImageEffects.SetLabel(kMemRenderer);
    return loop;
}

void RenderLoop::Destroy(RenderLoop* loop)
{
    if (loop == nullptr)
        return;
    // Drops only the loop's own reference: a context that a job still holds lives on until that
    // holder lets go.
    ReleaseContext(*loop);
    delete loop;
}

void RenderLoop::ReleaseContext(RenderLoop& loop)
{
    // The pointer is cleared after the release, so a second call does nothing; Create and Destroy
    // can both call this without knowing whether a render is in progress.
    if (loop.context != nullptr)
        loop.context->UnrefAndDelete();
    loop.context = nullptr;
}

// Kept from render to render (so not under the temporary job label, whose
// blocks must go within frames).
struct RenderLoopContext::Lists
{
    dynamic_array<RenderObjectRecord> opaque{kMemRenderer};
    dynamic_array<RenderObjectRecord> transparent{kMemRenderer};
};

void* RenderLoopContext::operator new(size_t size)
{
    // Blocks are recycled per type; the sized delete below hands them back with the same size, so
    // the two operators have to stay a pair.
    return RecycledBlocks<RenderLoopContext>::Take(size);
}

void RenderLoopContext::operator delete(void* block, size_t size)
{
    RecycledBlocks<RenderLoopContext>::GiveBack(block, size);
}

// The public list references bind to members of m_Lists, which works because m_Lists is declared
// before them and is therefore initialised first. Pooled lists may still hold an earlier render's
// records, hence the two clears.
RenderLoopContext::RenderLoopContext()
    : m_Lists(RecycledPool<Lists>::Take())
    , opaqueList(m_Lists->opaque)
    , transparentList(m_Lists->transparent)
{
    opaqueList.Clear();
    transparentList.Clear();
}

// Releases the context of the previous render, then gives the new one to the owner, whose
// ReleaseContext drops that reference later. With a null scene the node pointers stay null, which
// the later steps read as no objects to draw.
RenderLoopContext* RenderLoopContext::Create(Camera& camera, SharedRendererScene* scene, RenderLoop& owner)
{
    RenderLoop::ReleaseContext(owner);
    auto* context = new RenderLoopContext();
    context->camera = &camera;
    context->owner = &owner;
    if (scene != nullptr)
    {
        // The queues are members of the scene, so the context keeps the scene referenced for as
        // long as it points into them; the destructor drops the reference.
        scene->AddRef();
        context->scene = scene;
        context->nodes = &scene->nodes;
        context->commandBufferNodes = &scene->commandBufferNodes;
    }
    CameraRegistry* registry = GetCameraRegistry();
    CameraStackState* stack = registry != nullptr ? registry->GetCurrentStack() : nullptr;
    // No registry, or no stack being rendered, counts as drawing to the back buffer.
    context->stackTargetType = stack != nullptr ? stack->GetTargetType() : kCameraTargetBackBuffer;
    owner.context = context;
    return context;
}

RenderLoopContext::~RenderLoopContext()
{
    if (scene != nullptr)
        scene->UnrefAndDelete();
    // Moving the lists out leaves opaqueList and transparentList referring to pooled storage, so
    // nothing may touch them after this line.
    RecycledPool<Lists>::GiveBack(std::move(m_Lists));
}

void SetupRenderLoopCamera(RenderLoopContext& context, Camera& camera, bool suppressCallbacks)
{
    context.suppressRenderCallbacks = suppressCallbacks;
    context.worldToCamera = camera.GetWorldToCameraMatrix();
    context.cameraPosition = camera.GetPosition();
    const RenderTextureID target = camera.GetCurrentTarget();
    RenderTextureInfo info;
    // A current target that is not the camera's own texture is covered from its origin at full
    // size. With no target, with the camera's own texture, or when the size query fails, the
    // camera's pixel rectangle applies, which may be only part of the target.
    if (target != 0 && target != camera.GetTargetTexture() && GetRenderTextureInfo(target, info))
        context.pixelRect = Rectf(0.0f, 0.0f, static_cast<float>(info.width), static_cast<float>(info.height));
    else
        context.pixelRect = camera.GetPixelRect();
    const GraphicsSettings* settings = GraphicsSettingsInstance();
    // The camera can hand the choice to the project-wide settings; if those do not exist, its own
    // values are used even then.
    if (camera.GetTransparencySortFromGraphicsSettings() && settings != nullptr)
    {
        context.sortMode = settings->m_TransparencySortMode;
        context.sortAxis = settings->m_TransparencySortAxis;
    }
    else
    {
        context.sortMode = camera.GetTransparencySortMode();
        context.sortAxis = camera.GetTransparencySortAxis();
    }
    // Either source may supply 0, so it is resolved after the choice; CalculateSortDistance would
    // not know a 0 and would leave the key unset.
    if (context.sortMode == 0)
        context.sortMode = camera.GetOrthographic() ? 2 : 1;
}

// Keys are negated distances, so the farthest object gets the smallest key. Mode 1 uses the
// squared distance to the camera, mode 2 the depth along the view, mode 3 the position along the
// sort axis. In mode 1 a centre 5 units away has key -25; with a fudge of 1 it becomes -(5 + 1)² =
// -36 and draws earlier.
void CalculateSortDistance(const RenderLoopContext& context, const Vector3f& c, float fudge, float& sortKey, float& z)
{
    const Matrix4x4f& m = context.worldToCamera;
    const float cameraZ = m.Get(2, 0) * c.x + m.Get(2, 1) * c.y + m.Get(2, 2) * c.z + m.Get(2, 3);
    const auto signOf = [](float v) { return v < 0.0f ? -1.0f : 1.0f; };
    switch (context.sortMode)
    {
    case 1:
    {
        const Vector3f d = c - context.cameraPosition;
        float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
        if (fudge != 0.0f)
        {
            // The root is taken first so that the bias is added to a distance, not to a square.
            // The sign is put back after squaring: at distance 5 a fudge of -7 gives s = -2, d2 =
            // -4 and key 4, which sorts after every unbiased object.
            const float s = std::sqrt(d2) + fudge;
            d2 = s * s * signOf(s);
        }
        sortKey = -d2;
        break;
    }
    case 2:
        sortKey = cameraZ - fudge;
        break;
    case 3:
    {
        // Without a bias the key is just the negated projection: for axis (0, 1, 0), centres at
        // heights 4 and 1 get keys -4 and -1, so the higher one draws first.
        float p = c.x * context.sortAxis.x + c.y * context.sortAxis.y + c.z * context.sortAxis.z;
        if (fudge != 0.0f)
        {
            const float s = signOf(p) * fudge + std::sqrt(std::fabs(p));
            p = s * s * signOf(s);
        }
        sortKey = -p;
        break;
    }
    default:
        // Returning instead of breaking also skips the store to z below.
        return;
    }
    z = cameraZ;
}

// Makes one record per node and material slot, with queues up to and including 2500 going to the
// opaque list. Records name their node by index, so the queue must not be reordered while the
// lists are in use.
void BuildRenderObjectLists(RenderLoopContext& context)
{
    context.opaqueList.Clear();
    context.transparentList.Clear();
    if (context.nodes == nullptr)
        return;
    RenderNodeQueue& nodes = *context.nodes;
    const std::vector<SharedRendererScene::SortingGroup>* groups =
        context.scene != nullptr ? &context.scene->sortingGroups : nullptr;
    ReplacementShaderSelection replacement{context.replacementShader, context.replacementTag};
    const uint32_t count = nodes.GetOrdinaryNodeCount();
    for (uint32_t index = 0; index < count; ++index)
    {
        const RenderNode& node = nodes.GetNode(index);
        // A shadow casting field of 3 gives the node no records, so neither list draws it.
        if (((node.settings.flags & kRendererShadowCastingMask) >> kRendererShadowCastingShift) == 3)
            continue;
        AABB bounds = node.worldBounds;
        uint32_t sortingValue = static_cast<uint32_t>(node.settings.sortingValue);
        const uint32_t groupKey = static_cast<uint32_t>(node.settings.sortingGroupKey);
        // The upper 20 bits of the key select the sorting group and 0xFFFFF means none: key
        // 0x00005003 selects group 5. Members of a group take its bounds and sorting value, so
        // they share one centre for the distance and differ only by their own bias. An index past
        // the end of the groups leaves the node's own values in place.
        const uint32_t group = groupKey >> 12;
        if (group != 0xFFFFFu && groups != nullptr && group < groups->size())
        {
            bounds = (*groups)[group].bounds;
            sortingValue = (*groups)[group].sortingValue;
        }
        float sortKey = 0.0f;
        float z = 0.0f;
        // Worked out once per node, so all its material slots share one key and one depth.
        CalculateSortDistance(context, bounds.m_Center, static_cast<float>(node.sortingDistanceBias), sortKey, z);
        for (int32_t slot = 0; slot < node.materialCount; ++slot)
        {
            const RenderNodeMaterial& entry = node.materials[slot];
            const SharedMaterialData* material = entry.shared;
            if (material == nullptr)
                continue;
            Shader* shader = material->shader;
            int32_t subShader = -1;
            int32_t queue = 2000;
            if (replacement.shader != nullptr)
            {
                // A negative result means the replacement shader has nothing for this object, and
                // the slot is left out of both lists.
                subShader = FindReplacementSubShader(material->shader, replacement, &material->tagOverrides);
                if (subShader < 0)
                    continue;
                shader = replacement.shader;
                const ShaderLab::RuntimeShader* runtime = shader->GetRuntime();
                // The queue follows the chosen replacement subshader, so replacement can move an
                // object between lists: a subshader with queue 3000 makes an otherwise opaque
                // object transparent.
                queue = runtime != nullptr ? runtime->GetSubShaderQueue(subShader) : 2000;
            }
            else
            {
                const ShaderLab::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntime() : nullptr;
                queue = runtime != nullptr ? runtime->GetRenderQueue() : 2000;
            }
            // A material's own queue wins over the shader's, under replacement too; -1 marks a
            // slot without one.
            if (entry.customRenderQueue >= 0)
                queue = entry.customRenderQueue;
            RenderObjectRecord record;
            record.shader = shader;
            // Only the low 12 bits of the ID and the low 20 bits of the property key fit. ID
            // 0x1005 with property key 0x12 gives 0x00500012, and so does ID 0x2005, so equal keys
            // do not prove equal materials.
            record.materialKey = ((static_cast<uint32_t>(material->owner) & 0xFFFu) << 20) |
                                 (static_cast<uint32_t>(node.propertyKeys[0]) & 0xFFFFFu);
            record.nodeIndex = index;
            record.renderQueue = static_cast<int16_t>(queue);
            const uint32_t batchCount = node.settings.staticBatchSubMeshCount;
            // Slots past the batch's last submesh repeat that submesh: with a count of 2 and a
            // first submesh of 10, slots 0, 1 and 2 draw 10, 11 and 11. A count of 0 applies no
            // limit.
            const uint32_t local = batchCount != 0 && static_cast<uint32_t>(slot) >= batchCount
                                       ? batchCount - 1
                                       : static_cast<uint32_t>(slot);
            record.subMesh = node.settings.staticBatchFirstSubMesh + local;
            record.subShader = static_cast<int16_t>(replacement.shader != nullptr ? subShader : -1);
            record.materialIndex = static_cast<int32_t>(slot);
            record.sortKey = sortKey;
            // Camera-space z is negative in front of the camera; negated, the depth grows with
            // distance.
            record.viewDepth = -z;
            // The batch key fills the upper half and the submesh the lower: batch 3, submesh 10
            // gives 0x0003000A, so ordering by this value puts the submeshes of a batch side by
            // side.
            record.staticBatchKey = (static_cast<uint32_t>(node.staticBatchKey) << 16) | (record.subMesh & 0xFFFFu);
            record.sortingValue = sortingValue;
            record.sortingGroupKey = groupKey;
            (queue <= kRenderQueueOpaqueLast ? context.opaqueList : context.transparentList).PushBack(record);
        }
    }
}

void RestoreCameraMatrices(Camera& camera)
{
    if (GfxDevice* device = CurrentGfxDevice())
    {
        device->StoreProjection(camera.GetProjectionMatrix());
        device->StoreViewTransform(camera.GetWorldToCameraMatrix());
    }
}

void RunRenderPath(RenderLoop& loop, int32_t renderingPath, CameraCullingOutput& output, bool suppressCallbacks)
{
    Camera& camera = *loop.camera;
    GfxDevice* device = CurrentGfxDevice();
    // Read before any phase can change it, and written back as the last step.
    const bool wireframe = device != nullptr && device->GetWireframe();
    RenderLoopContext* context = loop.context;
    if (context != nullptr)
    {
        // The replacement fields and the camera data must both be in place before the lists are
        // built, which reads the shader and tag to pick subshaders and the matrix and sort mode to
        // make keys.
        context->hasReplacementShader = output.replacementShader != nullptr;
        context->replacementShader = output.replacementShader;
        context->replacementTag = output.replacementTag;
        // This is a pointer to the caller's object, not a copy, so the output has to outlive every
        // use of it through the context.
        context->cullingOutput = &output;
        SetupRenderLoopCamera(*context, camera, suppressCallbacks);
        BuildRenderObjectLists(*context);
    }
    if (device != nullptr)
    {
        device->SetSRGBWrite(QueryActiveColorSpace() == 1);
    }
    // The deferred paths draw what they can and hand the rest to the
    // forward loop; their transparent queue is drawn forward too.
    const int32_t forwardPath = renderingPath == 0 ? 0 : 1;
    // Filled by a deferred path and used twice, for the leftovers and again for the transparent
    // list's depth textures; on the forward path it keeps its defaults.
    DeferredPathOutput depth;
    if (context != nullptr && context->nodes != nullptr && (renderingPath == 2 || renderingPath == 3))
    {
        // Lives only for this block under the temporary job label, so the leftovers are drawn
        // before it ends.
        dynamic_array<RenderObjectRecord> leftovers(kMemTempJobAlloc);
        if (renderingPath == 3)
            RunDeferredShadingPath(*context, context->opaqueList, leftovers, depth);
        else
            RunLightPrePassPath(*context, context->opaqueList, leftovers, depth);
        RenderForwardLeftovers(*context, leftovers, renderingPath, depth);
    }
    else if (context != nullptr && context->nodes != nullptr)
        RenderForwardObjects(*context, context->opaqueList, forwardPath, true, false, true);
    else
        camera.Clear(false);
    // The sky and the motion vectors come before the opaque image effects so that those effects
    // can read both.
    camera.RenderSkybox();
    if (context != nullptr)
        RenderMotionVectors(*context);
    RenderLoopImageEffects(loop, true);
    // The image-effect step ends with command buffers that may leave other matrices on the device,
    // and the transparent objects need the camera's.
    RestoreCameraMatrices(camera);
    if (context != nullptr && context->nodes != nullptr)
        RenderForwardObjects(*context, context->transparentList, forwardPath, false, false, false);
    if (context != nullptr)
        RenderListDepthTextures(*context, depth, context->transparentList, false);
    RestoreCameraMatrices(camera);
    if (device != nullptr)
        device->SetWireframe(wireframe);
}

void RenderLoopImageEffects(RenderLoop& loop, bool opaque)
{
    Camera& camera = *loop.camera;
    // Command buffers attached before and after the opaque (12, 13) or the
    // final (18, 19) image effects, with a node queue of their own.
    RenderNodeQueue commandNodes(kMemTempJobAlloc);
    ICameraEventsService& events = CameraEventsServiceSlot().Get();
    const int32_t before = opaque ? 12 : 18;
    events.Execute(camera, before, &commandNodes);
    const RenderTextureID target = opaque ? RenderOpaqueImageEffects(camera) : RenderFinalImageEffects(camera);
    // The effects may finish in another texture than the one they started from. It is made the
    // current target first, so that SetupRender applies the viewport to it and the buffers of the
    // second event draw over the effects' result.
    camera.SetCurrentTarget(target);
    camera.SetupRender(camera.GetCameraMatrices(), Camera::kRenderFlagSetViewport);
    events.Execute(camera, before + 1, &commandNodes);
}

void RenderForwardLeftovers(RenderLoopContext& context, const dynamic_array<RenderObjectRecord>& leftovers,
                            int32_t path, const DeferredPathOutput& output)
{
    if (leftovers.empty())
        return;
    // Deferred shading fogs none of its objects: the ones it hands back are
    // drawn without fog too, so that the two halves of the frame match.
    IAmbientLightingService& lighting = AmbientLightingServiceSlot().Get();
    // The result of SetFogEnabled is taken as the earlier state, so fog is switched on again only
    // if it was on before. For any path but 3 the call is skipped and fog stays as it is.
    const bool fog = path == 3 && lighting.SetFogEnabled(false);
    RenderForwardObjects(context, leftovers, 1, true, true, false);
    if (fog)
        lighting.SetFogEnabled(true);
    RenderListDepthTextures(context, output, leftovers, true);
}
