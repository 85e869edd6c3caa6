#pragma once
// Camera: the component that turns its game object's transform into a view of
// the scene. It stores the serialized camera settings, keeps the view,
// projection, world-to-clip and culling matrices with lazy recomputation,
// computes the pixel rectangle it renders into, converts points between world,
// screen and viewport space and publishes its per-render shader globals. The
// cull and render entries live in CameraRender.cpp.
//
// Matrices are column-major; camera space looks along -z (the view is
// scale (1, 1, -1) times the transform's rigid world-to-local matrix).
// Main thread only. Every existing camera is in one process-wide list.
#include <cstdint>

#include "Runtime/camera/CameraServices.h"
#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/math/Color.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Plane.h"
#include "Runtime/math/Rect.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/objects/Behaviour.h"
#include "Runtime/serialize/BitField.h"

class GfxDevice;
class Shader;
class IntermediateRenderers;
struct RenderLoop;
struct RenderSurfaceBase;
struct CameraCullingOutput;
class CameraShadowCache;
class SharedRendererScene;
class Texture;
struct PassApplyContext;
struct ShaderPassContext;

// The rectangle rounded to pixels: x and y to the nearest integer (floor of
// value + 0.5), width and height from the rounded far edges.
Rectf RoundRectToPixels(const Rectf& rect);

// The six planes of a matrix (left, right, bottom, top, near, far), each
// normalised by the length of its normal.
void ExtractProjectionPlanes(const Matrix4x4f& matrix, Plane planes[6]);

struct CameraMatrixState
{
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    Matrix4x4f skyboxProjection;
    bool implicitView = true;
    bool implicitProjection = true;
    bool implicitSkyboxProjection = true;
};

// A ray from a camera through a screen point: origin and unit direction.
struct CameraRay
{
    Vector3f origin;
    Vector3f direction;
};

struct CameraMatrices
{
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    Vector3f position;
};

// The kinds of native render-event callbacks and where the forward loop runs
// them: before the transparent objects' commands (camera event 16), before
// the opaque objects' (event 10) and after the transparent objects (before
// event 17's commands).
enum CameraRenderEventKind : int32_t
{
    kCameraRenderEventBeforeTransparent = 0,
    kCameraRenderEventBeforeOpaque = 1,
    kCameraRenderEventAfterTransparent = 2,
};

class Camera : public Behaviour
{
    VELTO_DECLARE_OBJECT_CLASS(Camera, Behaviour)
    VELTO_DECLARE_TRANSFERS()

    static constexpr int32_t kClassID = 20;
    static constexpr int16_t kVersion = 2;

    Camera(MemoryLabel label, ObjectCreationMode mode);
    ~Camera() override;

    void Reset() override;
    void CheckConsistency() override;
    void OnLoaded(int32_t loadMode) override;
    void CleanupBeforeDestroy() override;

    enum ClearFlags : uint32_t
    {
        kClearSkybox = 1,
        kClearSolidColor = 2,
        kClearDepthOnly = 3,
        kClearNothing = 4,
    };

    // ---- Settings ----
    void SetNear(float value);
    void SetFar(float value);
    void SetOrthographicSize(float value);
    void SetOrthographic(bool value);
    void SetFov(float value);
    void SetBackgroundColor(const ColorRGBAf& color) { m_BackGroundColor = color; }
    void SetClearFlags(uint32_t flags) { m_ClearFlags = flags; }
    void SetCullingMask(uint32_t mask) { m_CullingMask.m_Bits = mask; }
    void SetNormalizedViewportRect(const Rectf& rect);
    void SetDepth(float depth);
    void SetRenderingPath(int32_t path) { m_RenderingPath = path; }
    void SetTargetDisplay(int32_t display) { m_TargetDisplay = display; }
    // ---- Targets and depth textures (CameraDepthTextures.cpp) ----
    // With a texture its surfaces (made when needed), else the back buffer's;
    // then SetTargetBuffers with one colour surface.
    void SetTargetTexture(RenderTextureID texture);
    // Stores a whole target and moves the camera between the registry's
    // on-screen and off-screen lists when it starts or stops drawing to the
    // screen. The same texture again (or null with the same surfaces) does
    // nothing.
    void SetTargetBuffers(RenderTextureID texture, int32_t count, RenderSurfaceBase* const* colors,
                          RenderSurfaceBase* depth, const RenderTextureID* bufferTextures);
    // A render texture goes away: every camera drawing into it (or into one
    // of its surfaces) is detached; the enabled ones log an error.
    static void DetachReleasedRenderSurface(RenderSurfaceBase* surface, RenderTextureID texture);
    static void DetachReleasedTargetTexture(RenderTextureID texture);
    // Before the rendering path: the depth and depth-normals textures the
    // camera, its path and its shadows ask for, and "SOFTPARTICLES_ON".
    void RenderDepthTextures(CameraCullingOutput& output, SharedRendererScene& scene, PassApplyContext& global);
    void RenderDepthTexture(CameraCullingOutput& output, SharedRendererScene& scene, PassApplyContext& global);
    void RenderDepthNormalsTexture(CameraCullingOutput& output, SharedRendererScene& scene, PassApplyContext& global);
    // Both textures go back to the pool.
    void ReleaseDepthTextures();
    RenderTextureID GetDepthTexture() const { return m_DepthTexture; }
    RenderTextureID GetDepthNormalsTexture() const { return m_DepthNormalsTexture; }
    int32_t GetColorSurfaceCount() const { return m_ColorSurfaceCount; }
    RenderTextureID GetBufferTexture(int32_t index) const { return m_BufferTextures[index]; }

    // ---- Native render-event callbacks (CameraDepthTextures.cpp) ----
    using RenderEventCallback = void (*)(Camera& camera, void* userData);
    void AddRenderEventCallback(int32_t kind, RenderEventCallback callback, void* userData);
    // Removes the entries of that kind, function and user data.
    void RemoveRenderEventCallback(int32_t kind, RenderEventCallback callback, void* userData);
    // Calls every callback of the kind in list order with this camera and its
    // user data. A callback may add or remove callbacks: one removed by an
    // earlier callback is not called, one added runs from the next call on.
    void InvokeRenderEventCallbacks(int32_t kind);

    // ---- Queued command callbacks (CameraQueuedCallbacks.cpp) ----
    // Work queued on the camera runs once: after the camera's next render in
    // the registry's passes, or, when nothing is drawn (batch mode), in the
    // registry's pass for queued work; a camera leaving the frame (disabled or
    // destroyed) runs what is still queued, so no queued work is lost. The
    // callback gets the camera, or null when an earlier callback of the same
    // run destroyed it.
    using QueuedCallback = void (*)(Camera* camera, void* userData);
    void QueueCommandCallback(QueuedCallback callback, void* userData);
    // Runs the work queued so far in queue order and clears it; work that a
    // callback queues waits for the next run.
    void RunQueuedCallbacks();
    size_t GetQueuedCallbackCount() const { return m_QueuedCallbacks.size(); }

    // ---- Cube textures (RenderToCubemap.cpp) ----
    using CameraCullingCallback = void (*)(int32_t* visible, int32_t& count, void* data);
    // The scene from the camera's position into the faces of the mask (bit i
    // face i) of a readable cubemap or a cube render texture; the culling
    // callback reaches every visible list of each face's cull. The camera is
    // left as it was. False with a logged error for an unusable texture.
    bool RenderToCubemap(Texture* texture, uint32_t faceMask, CameraCullingCallback cullingCallback,
                         void* callbackData);
    void SetHDR(bool hdr) { m_HDR = hdr; }
    void SetAllowMSAA(bool allow) { m_AllowMSAA = allow; }
    void SetForceIntoRT(bool force) { m_ForceIntoRT = force; }
    void ResetAspect();
    void SetAspect(float aspect);
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    void ResetProjectionMatrix();
    void SetWorldToCameraMatrix(const Matrix4x4f& matrix);
    void ResetWorldToCameraMatrix();
    CameraMatrixState GetMatrixState() const;
    void SetMatrixState(const CameraMatrixState& state);
    void SetReplacementShader(Shader* shader, const char* tag);

    // ---- Queries ----
    const Matrix4x4f& GetWorldToCameraMatrix() const;
    const Matrix4x4f& GetProjectionMatrix() const;
    Matrix4x4f GetSkyboxProjectionMatrix(float nearPlane) const;
    Matrix4x4f CalculateProjectionMatrix(float nearPlane, float farPlane, float fov, float aspect) const;
    const Matrix4x4f& GetWorldToClipMatrix() const;
    const Matrix4x4f& GetCullingMatrix() const;
    Matrix4x4f GetCameraToWorldMatrix() const;
    Vector3f GetPosition() const;
    float GetFov() const { return m_FieldOfView; }
    float GetNearClipPlane() const { return m_NearClip; }
    float GetFarClipPlane() const { return m_FarClip; }
    float GetProjectionNear() const;
    float GetProjectionFar() const;
    float GetAspect() const { return m_Aspect; }
    const float* GetLayerCullDistances() const { return m_LayerCullDistances; }
    bool GetLayerCullSpherical() const { return m_LayerCullSpherical; }
    float GetOrthographicSize() const { return m_OrthographicSize; }
    bool GetOrthographic() const { return m_Orthographic; }
    float GetDepth() const { return m_Depth; }
    uint32_t GetClearFlags() const { return m_ClearFlags; }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    uint32_t GetCullingMask() const { return m_CullingMask.m_Bits; }
    // The layers whose objects receive mouse events through this camera.
    uint32_t GetEventMask() const { return m_EventMask; }
    void SetEventMask(uint32_t mask) { m_EventMask = mask; }
    const Rectf& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }
    int32_t GetRenderingPath() const { return m_RenderingPath; }
    int32_t GetTargetDisplay() const { return m_TargetDisplay; }
    RenderTextureID GetTargetTexture() const { return m_TargetTexture; }
    bool GetHDR() const { return m_HDR; }
    bool GetAllowMSAA() const { return m_AllowMSAA; }
    bool GetForceIntoRT() const { return m_ForceIntoRT; }
    bool GetOcclusionCulling() const { return m_OcclusionCulling; }
    bool IsImplicitAspect() const { return m_ImplicitAspect; }
    bool IsImplicitWorldToCamera() const { return m_ImplicitWorldToCamera; }
    bool IsImplicitProjection() const { return m_ImplicitProjection; }
    bool IsImplicitSkyboxProjection() const { return m_ImplicitSkyboxProjection; }
    Shader* GetReplacementShader() const;
    const core::string& GetReplacementTag() const { return m_ReplacementTag; }
    bool IsRendering() const { return m_IsRendering; }
    bool IsCulling() const { return m_IsCulling; }
    bool IsStereoEnabled() const { return false; }
    bool IsSinglePassStereo() const { return false; }
    uint32_t GetDepthTextureMode() const { return m_DepthTextureMode; }
    void SetDepthTextureMode(uint32_t mode) { m_DepthTextureMode = mode; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    const Matrix4x4f& GetPreviousViewProjection() const { return m_PreviousViewProjection; }

    // (0, 0, width, height) of the target texture, the display of the target
    // display when it is not 0 and exists, or the screen.
    Rectf GetRenderTargetRect() const;
    Rectf GetPixelRect() const;
    Rectf GetPixelRectInt() const { return RoundRectToPixels(GetPixelRect()); }
    static Rectf GetScreenRect(const Camera* camera);
    // False for an empty or off-target viewport, inverted or degenerate
    // planes, a vanishing size or field of view, and any non-finite setting.
    bool IsValidToRender() const;
    int32_t CalculateRenderingPath() const;
    // Sort settings the render loops read: opaque 0 default, 1 front to back,
    // 2 none; transparency mode and axis (from the graphics settings when the
    // camera follows them).
    int32_t GetOpaqueSortMode() const { return m_OpaqueSortMode; }
    void SetOpaqueSortMode(int32_t mode) { m_OpaqueSortMode = mode; }
    int32_t GetTransparencySortMode() const { return m_TransparencySortMode; }
    void SetTransparencySortMode(int32_t mode) { m_TransparencySortMode = mode; }
    const Vector3f& GetTransparencySortAxis() const { return m_TransparencySortAxis; }
    bool GetTransparencySortFromGraphicsSettings() const { return m_TransparencySortFromGraphicsSettings; }
    void SetTransparencySortFromGraphicsSettings(bool on) { m_TransparencySortFromGraphicsSettings = on; }

    // ---- Point conversions ----
    bool WorldToScreenPoint(const Vector3f& point, Vector3f& out) const;
    Vector3f WorldToViewportPoint(const Vector3f& point) const;
    Vector3f ScreenToViewportPoint(const Vector3f& point) const;
    Vector3f ScreenToWorldPoint(const Vector3f& point) const;
    Vector3f ViewportToWorldPoint(const Vector3f& point) const;
    // A viewport point (0..1, depth in world units) in camera space: x and y of
    // the point the inverse projection gives (0 when it has no finite w), z the
    // given depth.
    Vector3f ViewportToCameraPoint(const Vector3f& point) const;
    // The world distance between the two bottom corners of the pixel rectangle
    // at the far plane.
    float GetFarPlaneWorldWidth() const;
    // The ray through screen point (x, y): it starts at the near plane and
    // runs along the forward axis (orthographic) or towards the same point
    // 1000 units further (perspective). When the point cannot be unprojected
    // the ray starts at the camera and points along +z.
    CameraRay ScreenPointToRay(float x, float y) const;

    // ---- Per-render services ----
    CameraMatrices GetCameraMatrices() const;
    void UpdateVelocity();
    void UpdatePreviousViewProjection();
    void SetCameraShaderGlobals(GfxDevice& device, const CameraMatrices& matrices) const;

    // ---- Culling and rendering (CameraRender.cpp) ----
    void Cull(const struct CameraCullingRequest& request, CameraCullingOutput& output);
    static void CullWithFlags(Camera& camera, CameraCullingOutput& output, uint32_t extraFlags);
    static void CullWithReplacement(Camera& camera, Shader* shader, const char* tag, CameraCullingOutput& output);

    class PerformRenderFunction
    {
    public:
        virtual ~PerformRenderFunction() = default;
        virtual void Perform(Camera* camera, int32_t renderingPath, CameraCullingOutput* output) = 0;
    };
    // Runs the render path with the camera's render loop; the process-wide
    // instance is made on first use.
    class DefaultPerformRenderFunction : public PerformRenderFunction
    {
    public:
        void Perform(Camera* camera, int32_t renderingPath, CameraCullingOutput* output) override;
        static DefaultPerformRenderFunction& Instance();
    };

    enum RenderFlags : uint32_t
    {
        kRenderFlagEvenIfDisabled = 1u << 0,
        kRenderFlagSetViewport = 1u << 2,
        kRenderFlagStandalone = 1u << 4,
        kRenderFlagReplacement = 1u << 6,
    };
    void Render(CameraCullingOutput& output, const CameraMatrices* matrices, uint32_t renderFlags,
                PerformRenderFunction* perform);
    void StandaloneRender(uint32_t renderFlags, Shader* replacement, const char* tag, PerformRenderFunction* perform);
    void SetupRender(const CameraMatrices& matrices, uint32_t renderFlags);
    void SetViewport();
    void Clear(bool colorOnly);
    void RenderSkybox();
    // Fills the current (intermediate) target with what the final target holds.
    void CopyExistingTargetContent();
    void CleanupAfterRendering(CameraCullingOutput* output);
    // Draws the GUI elements when the game object has an enabled GUI layer.
    void RenderGUILayer();

    // The texture the camera draws into now (0: the back buffer).
    RenderTextureID GetCurrentTarget() const { return m_CurrentTarget; }
    void SetCurrentTarget(RenderTextureID texture) { m_CurrentTarget = texture; }
    bool GetRendersHDR() const { return m_RendersHDR; }
    bool HasImageEffects() const;
    int32_t GetExplicitBufferCount() const { return 0; }
    RenderSurfaceBase* GetColorSurface(int32_t index) const { return m_ColorSurfaces[index]; }
    RenderSurfaceBase* GetDepthSurface() const { return m_DepthSurface; }
    bool HasCommandBuffers() const { return false; }

    RenderLoop& GetRenderLoop() { return *m_RenderLoop; }
    IntermediateRenderers& GetIntermediateRenderers() { return *m_IntermediateRenderers; }
    // The shadow results of the current render, emptied when it ends.
    CameraShadowCache& GetShadowCache() { return *m_ShadowCache; }
    // Every existing camera, unordered.
    static const dynamic_array<Camera*>& GetAllCameras();

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    static void InitializeClass();
    static void CleanupClass();
    void MarkProjectionDirty();
    friend struct CameraTransformChangeAccess;
    friend struct CameraEntryGuard;

    // Serialized.
    uint32_t m_ClearFlags;
    ColorRGBAf m_BackGroundColor;
    Rectf m_NormalizedViewPortRect;
    float m_NearClip;
    float m_FarClip;
    float m_FieldOfView;
    bool m_Orthographic;
    float m_OrthographicSize;
    float m_Depth;
    BitField m_CullingMask;
    int32_t m_RenderingPath;
    RenderTextureID m_TargetTexture;
    int32_t m_TargetDisplay;
    int32_t m_TargetEye;
    bool m_HDR;
    bool m_AllowMSAA;
    bool m_ForceIntoRT;
    bool m_OcclusionCulling;
    float m_StereoConvergence;
    float m_StereoSeparation;
    bool m_StereoMirrorMode;

    // Run time.
    mutable Matrix4x4f m_WorldToCamera;
    mutable Matrix4x4f m_Projection;
    mutable Matrix4x4f m_WorldToClip;
    mutable Matrix4x4f m_SkyboxProjection;
    mutable Matrix4x4f m_CullingMatrix;
    RenderSurfaceBase* m_ColorSurfaces[8] = {};
    int32_t m_ColorSurfaceCount = 1;
    RenderSurfaceBase* m_DepthSurface = nullptr;
    RenderTextureID m_BufferTextures[8] = {};
    RenderTextureID m_DepthTexture = 0;
    RenderTextureID m_DepthNormalsTexture = 0;
    struct RenderEventCallbackEntry
    {
        RenderEventCallback callback = nullptr;
        void* userData = nullptr;
        int32_t kind = 0;
    };
    dynamic_array<RenderEventCallbackEntry> m_RenderEventCallbacks;
    struct QueuedCallbackEntry
    {
        QueuedCallback callback = nullptr;
        void* userData = nullptr;
    };
    dynamic_array<QueuedCallbackEntry> m_QueuedCallbacks;
    InstanceID m_ReplacementShader = 0;
    core::string m_ReplacementTag;
    uint32_t m_EventMask = 0xffffffffu;
    Vector3f m_Velocity;
    Vector3f m_LastPosition;
    float m_LayerCullDistances[32] = {};
    bool m_LayerCullSpherical = false;
    float m_Aspect = 1.0f;
    int32_t m_OpaqueSortMode = 0;
    int32_t m_TransparencySortMode = 0;
    Vector3f m_TransparencySortAxis;
    bool m_TransparencySortFromGraphicsSettings = true;
    uint32_t m_DepthTextureMode = 0;
    mutable bool m_DirtyWorldToCamera = true;
    mutable bool m_DirtyProjection = true;
    mutable bool m_DirtyWorldToClip = true;
    mutable bool m_DirtySkyboxProjection = true;
    bool m_ImplicitWorldToCamera = true;
    bool m_ImplicitProjection = true;
    bool m_ImplicitSkyboxProjection = true;
    bool m_ImplicitCullingMatrix = true;
    bool m_ImplicitAspect = true;
    bool m_IsCulling = false;
    bool m_IsRendering = false;
    // Cull and render entries of this camera on the stack; a destroy asked
    // meanwhile is carried out when the outermost one returns.
    int32_t m_ActiveEntries = 0;
    bool m_DestroyPending = false;
    RenderLoop* m_RenderLoop = nullptr;
    IntermediateRenderers* m_IntermediateRenderers = nullptr;
    CameraShadowCache* m_ShadowCache = nullptr;
    RenderTextureID m_CurrentTarget = 0;
    bool m_RendersHDR = false;
    Matrix4x4f m_PreviousViewProjection;
    bool m_PreviousViewProjectionStale = true;

public:
    // A camera deleted while one of its cull or render entries is on the stack
    // is unregistered at once and freed when the outermost entry returns: the
    // entry still reads the camera after the script messages it sends.
    // (The object model's deferred-destruction service, registered at class
    // set-up.)
    static bool DeferDestructionOf(Object* object);
    bool IsDestroyDeferred() const { return m_DestroyPending; }
};

// A built-in target a command buffer names: type 2 the camera's current
// target; with no camera stack rendering, 0 (the back buffer) for every other
// type; type 1 the active render texture; any other type the current stack's
// built-in texture of that type (0 when it was not made).
RenderTextureID GetBuiltinRenderTarget(const Camera* camera, int32_t type);

// The camera's default background colour, (49, 77, 121, 0) / 255.
ColorRGBAf DefaultCameraBackgroundColor();
