#pragma once
// The render-path driver's per-camera record: the context of the render in
// progress and the camera's two image-effect lists, and the per-render
// context the loops share. The driver turns a culled camera into an opaque
// and a transparent list of (node, material slot) records and runs the
// frame's phases: the opaque loop of the camera's path, the skybox, the opaque
// image effects and the transparent loop. Paths 2 and 3 run their deferred
// loop (DeferredPaths.h) and the forward loop for what it leaves.
// Main thread; the context is reference counted for the loops' jobs.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/ThreadSharedObject.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Rect.h"
#include "Runtime/math/Vector3.h"

class Camera;
class Shader;
namespace Velto
{
class Component;
}
class SharedRendererScene;
class RenderNodeQueue;
struct CameraCullingOutput;

// One script component with an "OnRenderImage" method. invoke calls it with
// (source, destination) render textures (0: none / the screen).
struct ImageEffectRecord
{
    Velto::Component* component = nullptr;
    void (*invoke)(Velto::Component& component, int32_t source, int32_t destination) = nullptr;
    uint8_t transformsToLDR = 0;
    uint8_t opaque = 0;
};

// One visible node and material slot: the unit every loop sorts.
struct RenderObjectRecord
{
    Shader* shader = nullptr;
    // Bits 20-31 the material's instance ID, 0-19 the node's per-renderer
    // property key.
    uint32_t materialKey = 0;
    uint32_t nodeIndex = 0;
    int16_t renderQueue = 0;
    int16_t subShader = -1;
    // A renderer may list any number of materials: both stay full width.
    uint32_t subMesh = 0;
    int32_t materialIndex = 0;
    float sortKey = 0.0f;
    float viewDepth = 0.0f;
    uint32_t staticBatchKey = 0;
    uint32_t sortingValue = 0;
    uint32_t sortingGroupKey = 0;
};

inline constexpr int32_t kRenderQueueOpaqueLast = 2500;

class RenderLoopContext : public ThreadSharedObject
{
    // The two object lists, taken from a pool and given back with the
    // context, so that each frame's render reuses an earlier one's capacity.
    struct Lists;
    std::unique_ptr<Lists> m_Lists;

public:
    RenderLoopContext();
    static RenderLoopContext* Create(Camera& camera, SharedRendererScene* scene, struct RenderLoop& owner);
    // One is made each render and deleted by whichever thread lets go last:
    // the blocks are kept from render to render.
    static void* operator new(size_t size);
    static void operator delete(void* block, size_t size);

    Camera* camera = nullptr;
    Matrix4x4f worldToCamera;
    Rectf pixelRect;
    Vector3f cameraPosition;
    Vector3f sortAxis;
    int32_t sortMode = 0;
    bool suppressRenderCallbacks = false;
    bool hasReplacementShader = false;
    int32_t stackTargetType = 2;
    SharedRendererScene* scene = nullptr;
    RenderNodeQueue* nodes = nullptr;
    RenderNodeQueue* commandBufferNodes = nullptr;
    dynamic_array<RenderObjectRecord>& opaqueList;
    dynamic_array<RenderObjectRecord>& transparentList;
    Shader* replacementShader = nullptr;
    int32_t replacementTag = 0;
    struct RenderLoop* owner = nullptr;
    // The cull this render draws (its visible lights); set by RunRenderPath.
    const CameraCullingOutput* cullingOutput = nullptr;

protected:
    ~RenderLoopContext() override;
};

struct RenderLoop
{
    static RenderLoop* Create(Camera& camera);
    static void Destroy(RenderLoop* loop);
    // Drops the context reference of the render in progress.
    static void ReleaseContext(RenderLoop& loop);

    Camera* camera = nullptr;
    RenderLoopContext* context = nullptr;
    dynamic_array<ImageEffectRecord> opaqueImageEffects;
    dynamic_array<ImageEffectRecord> finalImageEffects;
};

// The driver: copies the camera data into the context, builds the two lists
// and runs the phases in order; the device's wireframe flag and the camera's
// matrices are restored on every exit.
void RunRenderPath(RenderLoop& loop, int32_t renderingPath, CameraCullingOutput& output, bool suppressCallbacks);
// The camera data the loops read: matrices, position, rectangle, sort
// settings (mode 0 becomes 2 for an orthographic camera, else 1).
void SetupRenderLoopCamera(RenderLoopContext& context, Camera& camera, bool suppressCallbacks);
// The records of every ordinary node of the context's queue.
void BuildRenderObjectLists(RenderLoopContext& context);
// Sort key and camera-space z of a bounds centre; an ascending sort by key
// draws back to front. Modes other than 1, 2, 3 leave both unchanged.
void CalculateSortDistance(const RenderLoopContext& context, const Vector3f& center, float fudge, float& sortKey,
                           float& z);
void RestoreCameraMatrices(Camera& camera);
// Command buffers of the camera event around the chain (none yet), the chain,
// then the camera set up again with its viewport.
void RenderLoopImageEffects(RenderLoop& loop, bool opaque);
