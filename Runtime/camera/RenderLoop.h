#pragma once
// The render-path driver's per-camera record: the context of the render in
// progress and the camera's two image-effect lists, and the per-render
// context the loops share. Until the forward-path work the driver's perform
// step clears the target (and draws the skybox); the image-effect points run
// as they will with the loops.
// Main thread; the context is reference counted for the loops' jobs.
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/ThreadSharedObject.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Rect.h"
#include "Runtime/math/Vector3.h"

class Camera;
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

class RenderLoopContext : public ThreadSharedObject
{
public:
    static RenderLoopContext* Create(Camera& camera, SharedRendererScene* scene, struct RenderLoop& owner);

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
    struct RenderLoop* owner = nullptr;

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

// The driver: copies the camera data into the context, then runs the phases
// that exist (the target clear, the skybox, the opaque image effects).
void RunRenderPath(RenderLoop& loop, int32_t renderingPath, CameraCullingOutput& output, bool suppressCallbacks);
// Command buffers of the camera event around the chain (none yet), the chain,
// then the camera set up again with its viewport.
void RenderLoopImageEffects(RenderLoop& loop, bool opaque);
