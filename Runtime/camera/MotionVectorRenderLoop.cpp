/*
 * Fills a motion texture in two layers and publishes it as a global shader texture.
 * RenderMotionVectors drives everything: it checks preconditions, binds the target, draws the
 * full-screen pass, then copies the opaque records into a MotionVectorRenderLoop and turns them
 * into items. Items refer to records by index, so the copied records must stay unchanged from
 * collection through sorting to drawing. Sorting runs as one job that is waited for, after which
 * half-open item ranges go to draw jobs that share the loop but each use their own pass context.
 * Once the loop has acquired the built-in material's shared data, each exit path releases it.
 */
#include "Runtime/camera/MotionVectorRenderLoop.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/camera/CameraStack.h"
#include "Runtime/camera/DrawBatcher.h"
#include "Runtime/camera/FxGeometry.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/camera/ImageEffects.h"
#include "Runtime/camera/RenderLoop.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/core/Jobs/JobRanges.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/graphics/Texture.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/RuntimeShader.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/transform/TransformTree.h"

namespace
{
// The same value serves the capability check in MotionVectorsSupported and the temporary texture
// request, so the format tested is the format created.
constexpr int32_t kMotionVectorsColorFormat = 13;
constexpr int32_t kMotionVectorsTemporary = 15;
constexpr int32_t kMotionVectorsOwnDepth = 2;
// The full-screen draw applies pass 1 or 2 by fixed index, so a shader with fewer than three
// passes cannot be used.
constexpr int32_t kMinimumMotionPasses = 3;
constexpr uint32_t kMotionVectorItemsPerJobMinimum = 128;
constexpr float kMotionVectorDepthBias = -0.001f;
int32_t s_MotionVectorMaterialID = 0;

// Reads two bits of the node's flags: flags 0x800 shifted right by 10 gives 2, which is
// kMotionVectorForceZero. The value 3 has no enumerator and is handled like
// kMotionVectorPerObject, since the callers test only for the other two modes.
uint32_t MotionModeOf(const RenderNode& node)
{
    return (node.settings.flags >> kMotionVectorModeShift) & 3u;
}

bool HasLastPosition(const RenderNode& node)
{
    return (node.settings.flags & kRendererHasPreviousPositions) != 0;
}

// The active subshader's first MOTIONVECTORS pass: its index, or -1.
int32_t FindMotionVectorPass(const Shader* shader, int32_t& subShaderIndex)
{
    const ShaderLab::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntime() : nullptr;
    if (runtime == nullptr)
        return -1;
    const int32_t active = runtime->GetActiveSubShaderIndex();
    // The active index is checked against the list before it is used, as a negative value would
    // turn into a huge size_t.
    if (active < 0 || static_cast<size_t>(active) >= runtime->m_SubShaders.size())
        return -1;
    const ShaderLab::RuntimeSubShader& sub = *runtime->m_SubShaders[static_cast<size_t>(active)];
    for (size_t p = 0; p < sub.m_Passes.size(); ++p)
    {
        if (sub.m_Passes[p]->m_LightMode == ShaderLab::kLightModeMotionVectors)
        {
            // Written only on success, so callers start it at -1 and must look at the returned
            // pass index first.
            subShaderIndex = active;
            return static_cast<int32_t>(p);
        }
    }
    return -1;
}

// Does no checking of its own: shader, subshader and pass must come from a successful
// FindMotionVectorPass on the same shader.
ShaderLab::RuntimePass* PassAt(const Shader* shader, int32_t subShader, int32_t pass)
{
    const ShaderLab::RuntimeShader* runtime = shader->GetRuntime();
    return runtime->m_SubShaders[static_cast<size_t>(subShader)]->m_Passes[static_cast<size_t>(pass)];
}

// Compares element by element with an absolute tolerance of 1e-5, whatever the size of the values.
// A translation that changes by 0.001 counts as movement, while rounding noise of 0.000001 does
// not.
bool MatricesNearlyEqual(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int32_t i = 0; i < 16; ++i)
        if (std::fabs(a.m_Data[i] - b.m_Data[i]) > 1e-5f)
            return false;
    return true;
}

uint32_t FloatBits(float value)
{
    uint32_t bits = 0;
    // Copying the bytes is the well-defined way to view a float as an integer; a pointer cast
    // would break the aliasing rules.
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The argument of one draw job: the shared loop and a half-open range, so first 0 and end 251
// cover items 0 to 250. It derives from ArgScratch because the job receives base pointers and
// casts them back.
struct MotionVectorRenderLoopScratch : ArgScratch
{
    MotionVectorRenderLoop* loop = nullptr;
    uint32_t first = 0;
    uint32_t end = 0;
};

void MotionVectorDrawJob(ArgScratch* record, void*)
{
    auto& scratch = *static_cast<MotionVectorRenderLoopScratch*>(record);
    DrawMotionVectorItems(*scratch.loop, scratch.first, scratch.end);
}

// Lives on the stack of RenderMotionVectors, which waits for the sort before the object goes out
// of scope.
struct MotionVectorSortJob
{
    MotionVectorRenderLoop* loop = nullptr;
};

void RunMotionVectorSort(void* data)
{
    MotionVectorRenderLoop& loop = *static_cast<MotionVectorSortJob*>(data)->loop;
    // std::sort is an introsort that finishes small ranges by insertion.
    std::sort(loop.items.begin(), loop.items.end(),
              [&loop](const MotionVectorItem& a, const MotionVectorItem& b)
              { return CompareMotionVectorItems(a, b, loop); });
}
} // namespace

bool MotionVectorsSupported()
{
    const GraphicsSettings* settings = GetGraphicsSettings();
    if (settings == nullptr || settings->m_MotionVectors.m_Mode == 0)
        return false;
    const Shader* shader = settings->m_MotionVectors.m_Shader.ResolveChecked();
    return shader != nullptr && shader->IsSupported() &&
           GetGraphicsCaps().renderTextureFormatSupported[kMotionVectorsColorFormat];
}

Matrix4x4f CalculateNonJitteredViewProjection(const Camera& camera)
{
    Matrix4x4f projection = camera.GetProjectionMatrix();
    // Without a current device the camera's projection is used unadjusted.
    if (GfxDevice* device = CurrentGfxDevice())
        device->AdjustProjectionForDevice(projection, GetGraphicsCaps().usesGLClipConventions,
                                          device->GetFlipProjection());
    Matrix4x4f viewProjection;
    // Projection stands on the left, so a world position is taken to camera space first and
    // projected afterwards.
    MatrixProduct4x4(projection, camera.GetWorldToCameraMatrix(), viewProjection);
    return viewProjection;
}

// A strict ordering for std::sort, which needs the same answer for the same pair throughout. It
// reads the loop's records and nodes, so neither may change during the sort.
bool CompareMotionVectorItems(const MotionVectorItem& a, const MotionVectorItem& b, const MotionVectorRenderLoop& loop)
{
    const RenderObjectRecord& x = loop.objects[static_cast<size_t>(a.object)];
    const RenderObjectRecord& y = loop.objects[static_cast<size_t>(b.object)];
    if (x.sortingValue != y.sortingValue)
        return x.sortingValue < y.sortingValue;
    if (x.renderQueue != y.renderQueue)
        return x.renderQueue < y.renderQueue;
    // The top byte holds the sign and the upper seven exponent bits, giving coarse bands for
    // positive keys: 3.0 and 5.0 both yield 0x40, 9.0 yields 0x41. Bands ascend, but keys within a
    // band descend further down, so with equal batch keys the order is 5.0, 3.0, 9.0. Negative
    // keys have the top bit set and come after positive ones.
    const uint32_t xTop = FloatBits(x.sortKey) >> 24;
    const uint32_t yTop = FloatBits(y.sortKey) >> 24;
    if (xTop != yTop)
        return xTop < yTop;
    // Tested ahead of the full sort key so that, within a band, records with the same batch key
    // end up next to each other.
    if (x.staticBatchKey != y.staticBatchKey)
        return x.staticBatchKey > y.staticBatchKey;
    if (x.sortKey != y.sortKey)
        return x.sortKey > y.sortKey;
    const RenderNodeQueue* nodes = loop.context != nullptr ? loop.context->nodes : nullptr;
    if (nodes != nullptr)
    {
        const int16_t xCanvas = nodes->GetNode(x.nodeIndex).canvasOrder;
        const int16_t yCanvas = nodes->GetNode(y.nodeIndex).canvasOrder;
        if (xCanvas != yCanvas)
            return xCanvas > yCanvas;
    }
    // Each item has a different object index, so no two items tie. std::sort is not stable, and
    // without this step equal records could come out in any order.
    return a.object < b.object;
}

// Turns loop.objects into draw items, appended in record order. The loop must have its context,
// nodes, records and built-in material set beforehand; both view-projection matrices are copied
// into each item.
void CollectMotionVectorItems(MotionVectorRenderLoop& loop, Shader* builtinShader, ShaderLab::RuntimePass* builtinPass,
                              int32_t builtinPassIndex, int32_t builtinSubShader, const Matrix4x4f& previousVP,
                              const Matrix4x4f& nonJitteredVP)
{
    RenderNodeQueue& nodes = *loop.context->nodes;
    for (size_t i = 0; i < loop.objects.size(); ++i)
    {
        const RenderObjectRecord& record = loop.objects[i];
        const RenderNode& node = nodes.GetNode(record.nodeIndex);
        const uint32_t mode = MotionModeOf(node);
        // These objects need no draw of their own, because the full-screen pass has already
        // written the camera's motion over the whole texture.
        if (mode == kMotionVectorCameraOnly)
            continue;
        int32_t ownSubShader = -1;
        const int32_t ownPass = FindMotionVectorPass(record.shader, ownSubShader);
        // A record is dropped only if all four conditions hold. An object at rest is still drawn
        // when it has previous positions, since its vertices may have moved under an unchanged
        // matrix, when its shader brings its own pass, or when it must write zero motion.
        if (!HasLastPosition(node) && ownPass < 0 && mode != kMotionVectorForceZero &&
            MatricesNearlyEqual(node.worldMatrix, node.previousWorldMatrix))
            continue;
        MotionVectorItem item;
        if (ownPass >= 0)
        {
            // The index is checked against the node's material count: index 2 with two materials
            // leaves the item's material null, while shader and pass are still set.
            item.material = node.materials != nullptr && record.materialIndex < node.materialCount
                                ? node.materials[record.materialIndex].shared
                                : nullptr;
            item.shader = record.shader;
            item.pass = PassAt(record.shader, ownSubShader, ownPass);
            item.passIndex = ownPass;
            item.subShader = ownSubShader;
        }
        else
        {
            item.material = loop.builtinMaterial;
            item.shader = builtinShader;
            item.pass = builtinPass;
            item.passIndex = builtinPassIndex;
            item.subShader = builtinSubShader;
        }
        // The position in loop.objects, not the node index, which is looked up through the record
        // when drawing.
        item.object = static_cast<int32_t>(i);
        item.previousVP = previousVP;
        item.previousM = node.previousWorldMatrix;
        item.nonJitteredVP = nonJitteredVP;
        loop.items.push_back(item);
    }
}

void DrawMotionVectorItems(MotionVectorRenderLoop& loop, uint32_t first, uint32_t end)
{
    RenderNodeQueue& nodes = *loop.context->nodes;
    PassApplyContext* global = GetGlobalPassApplyContext();
    if (global == nullptr)
        return;
    // Several of these jobs may run at once, so each one works on a copy and leaves the global
    // context alone.
    PassApplyContext context;
    context.CopyFrom(*global);
    DrawBatcher batcher(nullptr, nodes, false, false, context.graphicsJobs != 0);
    static const FastPropertyName kHasLastPositionData("_HasLastPositionData");
    static const FastPropertyName kForceNoMotion("_ForceNoMotion");
    static const FastPropertyName kDepthBias("_MotionVectorDepthBias");
    static const FastPropertyName kNonJitteredVP("_NonJitteredVP");
    static const FastPropertyName kPreviousVP("_PreviousVP");
    static const FastPropertyName kPreviousM("_PreviousM");
    // Guards against a range that reaches past the items; if first is then not below end, the loop
    // draws nothing.
    end = std::min<uint32_t>(end, static_cast<uint32_t>(loop.items.size()));
    for (uint32_t i = first; i < end; ++i)
    {
        const MotionVectorItem& item = loop.items[i];
        const RenderObjectRecord& record = loop.objects[static_cast<size_t>(item.object)];
        const RenderNode& node = nodes.GetNode(record.nodeIndex);
        // Each item on its own: nothing of the one before may stay pending.
        batcher.Flush(0);
        DynamicPropertySheet& sheet = batcher.PerDrawProperties();
        // Only the sign of the fade is passed on: 0.3 becomes 1, -0.3 becomes -1 and 0 stays 0.
        SetLODFade(sheet, context, node.lodFade > 0.0f ? 1.0f : (node.lodFade < 0.0f ? -1.0f : 0.0f));
        SetOddNegativeScale(sheet, (node.transformType & kTransformTypeOddNegativeScale) != 0);
        // Used twice, as a shader value and as an argument of the draw, so that both agree on
        // whether previous positions are present.
        const bool lastPosition = HasLastPosition(node);
        sheet.SetFloatValue(kHasLastPositionData, lastPosition ? 1.0f : 0.0f);
        sheet.SetFloatValue(kForceNoMotion, MotionModeOf(node) == kMotionVectorForceZero ? 1.0f : 0.0f);
        sheet.SetFloatValue(kDepthBias, kMotionVectorDepthBias);
        sheet.SetMatrixValue(kNonJitteredVP, item.nonJitteredVP);
        sheet.SetMatrixValue(kPreviousVP, item.previousVP);
        sheet.SetMatrixValue(kPreviousM, item.previousM);
        batcher.DrawImmediate(context, item.material, item.shader, item.pass, item.subShader, record.nodeIndex,
                              record.subMesh, lastPosition);
    }
    batcher.End();
}

void RenderMotionVectors(RenderLoopContext& context)
{
    Camera* camera = context.camera;
    GfxDevice* device = CurrentGfxDevice();
    if (camera == nullptr || device == nullptr || context.nodes == nullptr)
        return;
    const uint32_t mode = camera->GetDepthTextureMode();
    // Both bits are required: mode 5 passes, while 1 or 4 alone returns before anything is
    // allocated or bound.
    if ((mode & 1u) == 0 || (mode & 4u) == 0 || !MotionVectorsSupported())
        return;
    // Dereferencing is valid here because MotionVectorsSupported has already returned false for
    // missing settings or an unresolved shader.
    GraphicsSettings& settings = *GetGraphicsSettings();
    Shader* shader = settings.m_MotionVectors.m_Shader.ResolveChecked();
    if (GetActiveSubShaderPassCount(shader) < kMinimumMotionPasses)
        return;
    Material* material =
        GetBuiltinFeatureMaterial(settings.m_MotionVectors, s_MotionVectorMaterialID, kMinimumMotionPasses);
    if (material == nullptr)
        return;

    MotionVectorRenderLoop loop;
    loop.context = &context;
    loop.builtinMaterial = material->AcquireSharedData();
    const Matrix4x4f previousVP = camera->GetPreviousViewProjection();
    const Matrix4x4f nonJitteredVP = CalculateNonJitteredViewProjection(*camera);
    int32_t builtinSubShader = -1;
    const int32_t builtinPass = FindMotionVectorPass(material->GetShader(), builtinSubShader);
    // The collected items fall back on this pass, so nothing is drawn without it. The shared data
    // acquired above has to be released before leaving.
    if (builtinPass < 0)
    {
        if (loop.builtinMaterial != nullptr)
            loop.builtinMaterial->UnrefAndDelete();
        return;
    }

    // The motion texture: the camera's own depth when it draws into a
    // single-sampled texture, else a depth buffer of its own.
    const RenderTextureID target = camera->GetCurrentTarget();
    RenderTextureInfo targetInfo;
    // With antiAliasing 1 the target's depth is bound and pass 1 is used; with 4, or with no
    // target texture, the motion texture supplies its own depth and pass 2 is used.
    const bool useTargetDepth = target != 0 && GetRenderTextureInfo(target, targetInfo) && targetInfo.antiAliasing < 2;
    const int32_t cameraPass = useTargetDepth ? 1 : 2;
    const Rectf pixels = camera->GetPixelRectInt();
    CameraRegistry* registry = GetCameraRegistry();
    CameraStackState* stack = registry != nullptr ? registry->GetCurrentStack() : nullptr;
    const RenderTextureID motion =
        stack != nullptr ? stack->GetBuiltinTemporary(kMotionVectorsTemporary, static_cast<int32_t>(pixels.width),
                                                      static_cast<int32_t>(pixels.height),
                                                      useTargetDepth ? 0 : kMotionVectorsOwnDepth,
                                                      kMotionVectorsColorFormat, 0, 0, 1)
                         : 0;
    // Also reached when there is no registry or no current camera stack. The camera's target is
    // still bound at this point, so only the reference needs releasing.
    if (motion == 0)
    {
        if (loop.builtinMaterial != nullptr)
            loop.builtinMaterial->UnrefAndDelete();
        return;
    }
    CameraRenderTextures().SetActiveWithDepth(motion, useTargetDepth ? target : motion);

    // The camera's own motion, over the whole texture.
    {
        // The braces end this scope before the object pass, so the full-screen projection is
        // confined to the quad.
        const DeviceViewProjectionScope matrices(*device);
        LoadUnitOrthoProjection(*device, 0.0f, camera->GetFarClipPlane());
        static const FastPropertyName kPreviousVP("_PreviousVP");
        static const FastPropertyName kNonJitteredVP("_NonJitteredVP");
        material->SetMatrix(kPreviousVP, previousVP);
        material->SetMatrix(kNonJitteredVP, nonJitteredVP);
        if (PassApplyContext* global = GetGlobalPassApplyContext())
        {
            const uint32_t channels = material->ApplyPass(cameraPass, *global);
            CameraRenderTextures().DrawFullScreenQuad(*device, channels, Rectf(0.0f, 0.0f, 1.0f, 1.0f), false);
        }
    }

    // The objects' own motion.
    loop.objects.assign(context.opaqueList.begin(), context.opaqueList.end());
    // Must follow the copy of the opaque list, since the items store indices into that copy.
    CollectMotionVectorItems(loop, material->GetShader(), PassAt(material->GetShader(), builtinSubShader, builtinPass),
                             builtinPass, builtinSubShader, previousVP, nonJitteredVP);
    if (!loop.items.empty())
    {
        MotionVectorSortJob sort{&loop};
        JobSyncPoint sorted;
        SubmitJob(sorted, &RunMotionVectorSort, &sort, 0);
        // The item count and the draw ranges below rely on the finished order, and the job works
        // directly on loop.items.
        WaitJobSyncPoint(sorted);
        const uint32_t n = static_cast<uint32_t>(loop.items.size());
        const uint32_t workers = std::max<uint32_t>(1u, static_cast<uint32_t>(GetJobWorkerCount()));
        // Spreads the items over the workers but keeps jobs from getting too small. With 1000
        // items and 4 workers the size is 251, giving four jobs, the last with 247 items; with 200
        // items and 8 workers the minimum applies, giving jobs of 128 and 72.
        const uint32_t perJob = std::max(kMotionVectorItemsPerJobMinimum, n / workers + 1);
        std::vector<MotionVectorRenderLoopScratch> scratches;
        for (uint32_t first = 0; first < n; first += perJob)
        {
            MotionVectorRenderLoopScratch& scratch = scratches.emplace_back();
            scratch.device = device;
            scratch.loop = &loop;
            scratch.first = first;
            scratch.end = std::min(first + perJob, n);
        }
        // Pointers are gathered only after all scratches exist, because a growing vector moves its
        // elements and would invalidate earlier addresses.
        std::vector<ArgScratch*> records;
        for (MotionVectorRenderLoopScratch& scratch : scratches)
            records.push_back(&scratch);
        device->RunJobsWithDevice(static_cast<int32_t>(records.size()), &MotionVectorDrawJob, records.data(), &loop,
                                  nullptr);
        device->StoreViewTransform(context.worldToCamera);
    }

    // The motion texture was bound for both passes, so the camera's target is bound again for
    // whatever draws next.
    SetActiveRenderTextureID(camera->GetCurrentTarget());
    if (loop.builtinMaterial != nullptr)
        loop.builtinMaterial->UnrefAndDelete();
    static const FastPropertyName kMotionTexture("_CameraMotionVectorsTexture");
    // Reached only after both passes have been issued; the earlier returns leave the global
    // property as it was.
    if (PassApplyContext* global = GetGlobalPassApplyContext(); global != nullptr && global->globalSheet != nullptr)
        global->globalSheet->SetTexture(kMotionTexture, ObjectCast<Texture>(FindInstanceIDInMemory(motion)));
}
