/*
 * Keeps a camera's settings and derives from them its matrices, pixel rectangle, point
 * conversions, rendering path and the shader values of a render. Setters store a value and mark
 * caches dirty; the const matrix getters rebuild a cache on demand, unless an explicit matrix has
 * replaced the derived one. World-to-clip is built from the view and projection getters, and the
 * conversions build on it. A list in this file holds each camera from its constructor until its
 * cleanup, while the registry holds the cameras added to the manager.
 */
#include "Runtime/camera/Camera.h"

#include <cmath>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/camera/CameraShadowCache.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/camera/ImageEffects.h"
#include "Runtime/camera/IntermediateRenderer.h"
#include "Runtime/camera/RenderLoop.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/ObjectDestructionDeferral.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/platform/ScreenManager.h"
#include "Runtime/platform/ShellInterface.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/transform/Transform.h"
#include "Runtime/transform/TransformHierarchy.h"

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(Camera, "Camera", "", Camera::kClassID, kClassFlagsNone,
                                            &Camera::InitializeClass, nullptr, &Camera::CleanupClass)

// The stored form of the target texture: a reference to a class the camera
// module does not link.
struct CameraTargetTextureRef
{
    // Filled from the camera's m_TargetTexture before a transfer and copied back after it.
    InstanceID m_InstanceID = 0;
};

// Gives the plain instance ID the stored type name of a texture pointer, so the data describes a
// typed reference.
template <>
struct SerializeTraits<CameraTargetTextureRef>
{
    static const char* TypeName() { return "PPtr<RenderTexture>"; }
    static constexpr bool kIsBasic = false;
    static constexpr uint32_t kTolerantFlags = kTolerantCompoundField;
    static constexpr size_t kMinStoredSize = 12;
};

template <typename TTransfer>
void TransferValue(TTransfer& transfer, CameraTargetTextureRef& value)
{
    TransferPPtrValue(transfer, value.m_InstanceID);
}

namespace
{
// Built on the first call. The order of the entries means nothing, because removal moves the last
// camera into the gap.
dynamic_array<Camera*>& AllCamerasList()
{
    static dynamic_array<Camera*> s_Cameras(kMemRenderer);
    return s_Cameras;
}

bool IsFiniteRect(const Rectf& rect)
{
    return std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) && std::isfinite(rect.height);
}

// Turns the transform's space, which looks along +z, into view space, which looks along -z. The
// flip is its own inverse, so SetCameraShaderGlobals applies it a second time to undo it.
Matrix4x4f CameraScaleZFlip()
{
    Matrix4x4f flip;
    flip.MakeScale(Vector3f(1.0f, 1.0f, -1.0f));
    return flip;
}

// True when clip depth depends on x or y, as with a tilted near plane. Such a projection is not
// taken over for the skybox and rules out rendering paths 2 and 3.
bool HasObliqueTerms(const Matrix4x4f& m)
{
    return m.Get(2, 0) != 0.0f || m.Get(2, 1) != 0.0f;
}

void CameraScreenSize(int32_t& width, int32_t& height)
{
    width = 0;
    height = 0;
    if (const ScreenManager* screen = ScreenManagerInstance())
    {
        width = screen->GetWidth();
        height = screen->GetHeight();
    }
}
} // namespace

// Transform changes only touch the view and world-to-clip caches.
struct CameraTransformChangeAccess
{
    // The projection caches stay valid, as they do not depend on the transform. An explicit view
    // matrix survives the mark, because the getter rebuilds only an implicit one.
    static void Mark(Camera& camera)
    {
        camera.m_DirtyWorldToCamera = true;
        camera.m_DirtyWorldToClip = true;
    }
};

// Rounds the edges and takes the size from them, so rectangles that share an edge at non-negative
// coordinates still meet after rounding. With x 0.4 and width 10.3 the left edge goes to 0 and the
// right edge, 10.7, to 11, so the width is 11.
Rectf RoundRectToPixels(const Rectf& rect)
{
    const float x = std::floor(rect.x + 0.5f);
    const float y = std::floor(rect.y + 0.5f);
    const float right = std::trunc(rect.x + rect.width + 0.5f);
    const float top = std::trunc(rect.y + rect.height + 0.5f);
    return Rectf(x, y, right - x, top - y);
}

// Inside clip space x, y and z lie between -w and w, so row 3 plus or minus row 0, 1 or 2 gives
// one bounding plane each. The order is left, right, bottom, top, near, far. Normals point
// inwards: a point is inside where normal · p + d is not negative.
void ExtractProjectionPlanes(const Matrix4x4f& m, Plane planes[6])
{
    auto row = [&](int r, float out[4])
    {
        for (int c = 0; c < 4; ++c)
            out[c] = m.Get(r, c);
    };
    float r0[4], r1[4], r2[4], r3[4];
    row(0, r0);
    row(1, r1);
    row(2, r2);
    row(3, r3);
    const float* others[3] = {r0, r1, r2};
    for (int axis = 0; axis < 3; ++axis)
    {
        for (int side = 0; side < 2; ++side)
        {
            const float sign = side == 0 ? 1.0f : -1.0f;
            float p[4];
            for (int c = 0; c < 4; ++c)
                p[c] = r3[c] + sign * others[axis][c];
            const float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            // A row combination without a normal gives an all-zero plane instead of a division by
            // zero.
            const float inverse = length > 0.0f ? 1.0f / length : 0.0f;
            planes[axis * 2 + side] = Plane(Vector3f(p[0] * inverse, p[1] * inverse, p[2] * inverse), p[3] * inverse);
        }
    }
}

ColorRGBAf DefaultCameraBackgroundColor()
{
    return ColorRGBAf(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f);
}

// Reset repeats many of these defaults, so a change to one belongs in both places. The culling
// mask, target texture, occlusion culling and stereo values are set here but not by Reset.
Camera::Camera(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_ClearFlags(kClearSkybox)
    , m_BackGroundColor(DefaultCameraBackgroundColor())
    , m_NormalizedViewPortRect(0.0f, 0.0f, 1.0f, 1.0f)
    , m_NearClip(0.3f)
    , m_FarClip(1000.0f)
    , m_FieldOfView(60.0f)
    , m_Orthographic(false)
    , m_OrthographicSize(5.0f)
    , m_Depth(0.0f)
    , m_CullingMask(0xffffffffu)
    , m_RenderingPath(-1)
    , m_TargetTexture(0)
    , m_TargetDisplay(0)
    , m_TargetEye(3)
    , m_HDR(true)
    , m_AllowMSAA(true)
    , m_ForceIntoRT(false)
    , m_OcclusionCulling(true)
    , m_StereoConvergence(10.0f)
    , m_StereoSeparation(0.022f)
    , m_StereoMirrorMode(false)
    , m_ReplacementTag(kMemRenderer)
{
    m_WorldToCamera.MakeIdentity();
    m_Projection.MakeIdentity();
    m_WorldToClip.MakeIdentity();
    m_SkyboxProjection.MakeIdentity();
    m_CullingMatrix.MakeIdentity();
    m_PreviousViewProjection.MakeIdentity();
    m_TransparencySortAxis = Vector3f(0.0f, 0.0f, 1.0f);
    // Without graphics settings the sort axis stays (0, 0, 1) and the sort mode keeps its initial
    // value.
    if (const GraphicsSettings* settings = GraphicsSettingsInstance())
    {
        m_TransparencySortMode = settings->m_TransparencySortMode;
        m_TransparencySortAxis = settings->m_TransparencySortAxis;
    }
    // The render loop receives the camera itself, so it is created after the settings and matrices
    // above have their values.
    m_RenderLoop = RenderLoop::Create(*this);
    m_IntermediateRenderers = new IntermediateRenderers(label);
    m_ShadowCache = new CameraShadowCache();
    AllCamerasList().PushBack(this);
}

// Frees the constructor's three helpers in reverse order. Taking the camera out of the camera list
// and the registry is the work of CleanupBeforeDestroy, which has to run first or both would keep
// a dead pointer.
Camera::~Camera()
{
    delete m_ShadowCache;
    delete m_IntermediateRenderers;
    RenderLoop::Destroy(m_RenderLoop);
}

const dynamic_array<Camera*>& Camera::GetAllCameras()
{
    return AllCamerasList();
}

namespace
{
class CameraDestructionDeferral final : public IDeferDestructionService
{
public:
    bool DeferDestruction(Object* object) override { return Camera::DeferDestructionOf(object); }
};
// The service slot is given this object's address, so one instance serves both the Register and
// the matching Unregister call.
CameraDestructionDeferral s_CameraDestructionDeferral;
} // namespace

void Camera::InitializeClass()
{
    DeferDestructionServiceSlot().Register(&s_CameraDestructionDeferral);
    // Connects transform changes to the dirty flags: moving the object costs two flag writes, and
    // the matrices are rebuilt when next asked for. The cast holds because the handler is
    // registered for the camera class.
    GetMessageRegistry().RegisterHandler(
        GetClassInfoStatic(), kOnTransformChanged,
        [](Object* receiver, int32_t, MessageData&)
        { CameraTransformChangeAccess::Mark(*static_cast<Camera*>(receiver)); },
        GetMessageParameterClass(kMessageParameterInt));
}

void Camera::CleanupClass()
{
    DeferDestructionServiceSlot().Unregister(&s_CameraDestructionDeferral);
}

void Camera::Reset()
{
    Super::Reset();
    m_ClearFlags = kClearSkybox;
    m_BackGroundColor = DefaultCameraBackgroundColor();
    m_NormalizedViewPortRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_Depth = 0.0f;
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_RenderingPath = -1;
    // Only a placeholder: while m_ImplicitAspect is set, OnLoaded and AddToManager work the aspect
    // out again from the pixel rectangle.
    m_Aspect = 1.0f;
    m_Orthographic = false;
    m_HDR = true;
    m_AllowMSAA = true;
    m_ForceIntoRT = false;
    m_OpaqueSortMode = 0;
    if (const GraphicsSettings* settings = GraphicsSettingsInstance())
    {
        m_TransparencySortMode = settings->m_TransparencySortMode;
        m_TransparencySortAxis = settings->m_TransparencySortAxis;
    }
    m_TransparencySortFromGraphicsSettings = true;
    m_OrthographicSize = 5.0f;
    m_FieldOfView = 60.0f;
    // The fields were written directly, past the setters, so the caches are marked by hand.
    // Explicit matrices outlast a reset, because the implicit flags are not changed here.
    m_DirtyWorldToCamera = m_DirtyProjection = m_DirtyWorldToClip = m_DirtySkyboxProjection = true;
    m_TargetDisplay = 0;
    m_TargetEye = 3;
}

// Brings the settings into range. Near comes first because far is measured from it: a perspective
// camera with both at 0 ends with near 0.01 and far 0.02. An orthographic camera may keep a near
// plane at or behind its position. Path -1 stays legal, since it stands for the choice in the
// graphics settings.
void Camera::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_RenderingPath < -1)
        m_RenderingPath = -1;
    else if (m_RenderingPath > 3)
        m_RenderingPath = 3;
    if (!m_Orthographic && m_NearClip < 0.01f)
        m_NearClip = 0.01f;
    if (m_FarClip < m_NearClip + 0.01f)
        m_FarClip = m_NearClip + 0.01f;
}

void Camera::OnLoaded(int32_t loadMode)
{
    Super::OnLoaded(loadMode);
    if ((loadMode & 1) == 0 && IsAddedToManager())
    {
        if (CameraRegistry* registry = GetCameraRegistry())
        {
            // Removed and added again as in SetDepth, because the loaded data may have brought
            // another depth.
            registry->RemoveCamera(this);
            registry->AddCamera(this);
        }
    }
    if ((loadMode & 4) != 0)
    {
        if (GameObject* gameObject = GetGameObject())
        {
            for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
            {
                // The cast yields null for components of other classes. Behaviours that are
                // disabled or not added to the manager are passed over.
                MonoBehaviour* behaviour = ObjectCast<MonoBehaviour>(gameObject->GetComponentAtIndex(i));
                if (behaviour != nullptr && behaviour->GetEnabled() && behaviour->IsAddedToManager())
                    OfferImageEffect(*this, *behaviour);
            }
        }
    }
    // Loading writes the fields without the setters, so none of the cached matrices can be relied
    // on. The aspect follows last, as it depends on the loaded viewport rectangle.
    m_DirtyWorldToCamera = m_DirtyProjection = m_DirtyWorldToClip = m_DirtySkyboxProjection = true;
    if (m_ImplicitAspect)
        ResetAspect();
}

void Camera::AddToManager()
{
    if (CameraRegistry* registry = GetCameraRegistry())
        registry->AddCamera(this);
    if (m_ImplicitAspect)
        ResetAspect();
    // Starting from the current position keeps the first UpdateVelocity from counting the jump
    // from an old position as movement. The previous view-projection is refreshed likewise, after
    // ResetAspect, because it reads the projection.
    m_LastPosition = GetPosition();
    m_Velocity = Vector3f(0.0f, 0.0f, 0.0f);
    UpdatePreviousViewProjection();
}

void Camera::RemoveFromManager()
{
    m_IntermediateRenderers->Clear(0);
    RunQueuedCallbacks();
    if (CameraRegistry* registry = GetCameraRegistry())
        registry->RemoveCamera(this);
}

// The event and scene services are told while the camera is still whole, with its helpers alive.
// Then it leaves the registry and the camera list, and the base class cleans up last.
void Camera::CleanupBeforeDestroy()
{
    CleanupAfterRendering(nullptr);
    CameraEventsServiceSlot().Get().CameraDestroyed(*this);
    CameraScene().CameraDestroyed(*this);
    // A camera destroyed without the activation pass (a direct delete) leaves
    // the registry here; inside a pass the removal waits in its pending list.
    RunQueuedCallbacks();
    if (CameraRegistry* registry = GetCameraRegistry())
        registry->RemoveCamera(this);
    dynamic_array<Camera*>& cameras = AllCamerasList();
    for (size_t i = 0; i < cameras.size(); ++i)
    {
        if (cameras[i] == this)
        {
            // Fills the gap with the last entry, so nothing has to be shifted. If the camera is
            // itself the last entry, it is copied onto itself and then popped.
            cameras[i] = cameras[cameras.size() - 1];
            cameras.PopBack();
            break;
        }
    }
    Super::CleanupBeforeDestroy();
}

// True means the destruction is put off: the camera is still in use, with m_ActiveEntries above 0,
// and only m_DestroyPending is set. Objects that are no cameras, and cameras not in use, give
// false.
bool Camera::DeferDestructionOf(Object* object)
{
    Camera* camera = ObjectCast<Camera>(object);
    if (camera == nullptr || camera->m_ActiveEntries <= 0)
        return false;
    camera->m_DestroyPending = true;
    return true;
}

// ---- Settings ----

void Camera::MarkProjectionDirty()
{
    // All three depend on the same settings, so they go stale together. The setters take values
    // unchecked: CheckConsistency clamps near and far, and IsValidToRender turns down settings
    // that cannot be drawn.
    m_DirtyProjection = true;
    m_DirtyWorldToClip = true;
    m_DirtySkyboxProjection = true;
}

void Camera::SetNear(float value)
{
    m_NearClip = value;
    MarkProjectionDirty();
}

void Camera::SetFar(float value)
{
    m_FarClip = value;
    MarkProjectionDirty();
}

void Camera::SetOrthographicSize(float value)
{
    m_OrthographicSize = value;
    MarkProjectionDirty();
}

void Camera::SetOrthographic(bool value)
{
    m_Orthographic = value;
    MarkProjectionDirty();
}

void Camera::SetFov(float value)
{
    m_FieldOfView = value;
    MarkProjectionDirty();
}

void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    m_NormalizedViewPortRect = rect;
    // An aspect set by SetAspect is kept; only a derived one follows the new rectangle.
    if (m_ImplicitAspect)
        ResetAspect();
}

// The depth is stored before the camera is removed and added again, so the registry sees the new
// value when it takes the camera back.
void Camera::SetDepth(float depth)
{
    m_Depth = depth;
    if (IsAddedToManager())
    {
        if (CameraRegistry* registry = GetCameraRegistry())
        {
            registry->RemoveCamera(this);
            registry->AddCamera(this);
        }
    }
}

// Derives the aspect from the pixel rectangle and returns to following it: on a 1920 by 1080
// target a viewport of half the width gives 960 / 1080, about 0.89. An empty rectangle gives 1
// instead of a division by zero.
void Camera::ResetAspect()
{
    const Rectf rect = GetPixelRect();
    m_Aspect = rect.height != 0.0f ? rect.width / rect.height : 1.0f;
    m_ImplicitAspect = true;
    MarkProjectionDirty();
}

void Camera::SetAspect(float aspect)
{
    m_Aspect = aspect;
    m_ImplicitAspect = false;
    MarkProjectionDirty();
}

void Camera::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_Projection = matrix;
    // From here the getter returns this matrix as it is. Later changes to near, far or field of
    // view still set the dirty flag, but take effect only after ResetProjectionMatrix.
    m_ImplicitProjection = false;
    m_DirtyWorldToClip = true;
    // The skybox getter replaces just two depth terms and would leave oblique ones in the row.
    // With an oblique matrix the skybox therefore keeps the projection it had.
    if (!HasObliqueTerms(matrix))
    {
        m_SkyboxProjection = matrix;
        m_ImplicitSkyboxProjection = false;
    }
}

void Camera::ResetProjectionMatrix()
{
    m_ImplicitProjection = true;
    m_ImplicitSkyboxProjection = true;
    MarkProjectionDirty();
}

void Camera::SetWorldToCameraMatrix(const Matrix4x4f& matrix)
{
    m_WorldToCamera = matrix;
    m_ImplicitWorldToCamera = false;
    m_DirtyWorldToClip = true;
}

void Camera::ResetWorldToCameraMatrix()
{
    m_ImplicitWorldToCamera = true;
    m_DirtyWorldToCamera = true;
    m_DirtyWorldToClip = true;
}

// Copies the cached matrices without refreshing them, so an implicit one may be stale. That does
// no harm, because SetMatrixState marks everything dirty and implicit matrices are built anew.
CameraMatrixState Camera::GetMatrixState() const
{
    CameraMatrixState state;
    state.worldToCamera = m_WorldToCamera;
    state.projection = m_Projection;
    state.skyboxProjection = m_SkyboxProjection;
    state.implicitView = m_ImplicitWorldToCamera;
    state.implicitProjection = m_ImplicitProjection;
    state.implicitSkyboxProjection = m_ImplicitSkyboxProjection;
    return state;
}

void Camera::SetMatrixState(const CameraMatrixState& state)
{
    m_WorldToCamera = state.worldToCamera;
    m_Projection = state.projection;
    m_SkyboxProjection = state.skyboxProjection;
    m_ImplicitWorldToCamera = state.implicitView;
    m_ImplicitProjection = state.implicitProjection;
    m_ImplicitSkyboxProjection = state.implicitSkyboxProjection;
    // The view and projection flags matter only for implicit matrices; explicit ones are used as
    // restored. World-to-clip is rebuilt either way.
    m_DirtyWorldToCamera = m_DirtyProjection = m_DirtyWorldToClip = m_DirtySkyboxProjection = true;
}

void Camera::SetReplacementShader(Shader* shader, const char* tag)
{
    // Kept as an ID and looked up on each use, so the camera holds no pointer to a shader that may
    // be destroyed meanwhile.
    m_ReplacementShader = shader != nullptr ? shader->GetInstanceID() : 0;
    m_ReplacementTag = tag != nullptr ? tag : "";
}

Shader* Camera::GetReplacementShader() const
{
    return ObjectCast<Shader>(ResolveInstanceID(m_ReplacementShader));
}

// ---- Matrices ----

const Matrix4x4f& Camera::GetWorldToCameraMatrix() const
{
    // Rebuilds only a view that is both stale and derived. The returned reference is to the cache
    // itself, so its contents change with a later rebuild.
    if (m_DirtyWorldToCamera && m_ImplicitWorldToCamera)
    {
        const GameObject* gameObject = GetGameObject();
        const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
        // The flip stands on the left, so a point first goes into the transform's space and then
        // has its z negated. Without a transform the camera acts as if it stood unrotated at the
        // origin.
        if (transform != nullptr)
            MatrixProduct4x4(CameraScaleZFlip(), transform->GetWorldToLocalRigidMatrix(), m_WorldToCamera);
        else
            m_WorldToCamera = CameraScaleZFlip();
        m_DirtyWorldToCamera = false;
    }
    return m_WorldToCamera;
}

// Whether the projection is orthographic, and its size, come from the camera, the rest from the
// arguments; fov is ignored for an orthographic one. The size is half the height: size 5 at aspect
// 2 covers 20 by 10 units.
Matrix4x4f Camera::CalculateProjectionMatrix(float nearPlane, float farPlane, float fov, float aspect) const
{
    Matrix4x4f matrix;
    if (m_Orthographic)
        matrix.MakeOrthographic(-m_OrthographicSize * aspect, m_OrthographicSize * aspect, -m_OrthographicSize,
                                m_OrthographicSize, nearPlane, farPlane);
    else
        matrix.MakePerspective(fov, aspect, nearPlane, farPlane);
    return matrix;
}

const Matrix4x4f& Camera::GetProjectionMatrix() const
{
    if (m_DirtyProjection && m_ImplicitProjection)
    {
        m_Projection = CalculateProjectionMatrix(m_NearClip, m_FarClip, m_FieldOfView, m_Aspect);
        m_DirtyProjection = false;
    }
    return m_Projection;
}

Matrix4x4f Camera::GetSkyboxProjectionMatrix(float nearPlane) const
{
    if (m_ImplicitSkyboxProjection && m_DirtySkyboxProjection)
    {
        m_SkyboxProjection = CalculateProjectionMatrix(m_NearClip, m_FarClip, m_FieldOfView, m_Aspect);
        m_DirtySkyboxProjection = false;
    }
    // Changed on a copy, so that the cache keeps the camera's own near plane and one call's
    // nearPlane does not leak into the next.
    Matrix4x4f result = m_SkyboxProjection;
    const float farPlane = m_FarClip;
    // A bottom row of 0, 0, 0, 1 leaves w at 1, which marks an orthographic matrix. Testing the
    // matrix instead of m_Orthographic also covers explicit projections.
    const bool orthographic =
        result.Get(3, 0) == 0.0f && result.Get(3, 1) == 0.0f && result.Get(3, 2) == 0.0f && result.Get(3, 3) == 1.0f;
    const float depth = farPlane - nearPlane;
    if (depth == 0.0f)
        return result;
    if (orthographic)
    {
        // Maps view depth -near to -1 and -far to 1. With near 1 and far 3 the terms are -1 and
        // -2, so z -1 gives -1 and z -3 gives 1.
        result.Get(2, 2) = -2.0f / depth;
        result.Get(2, 3) = -(farPlane + nearPlane) / depth;
    }
    else
    {
        // Keep field of view, aspect and centre: only the depth terms depend on near.
        result.Get(2, 2) = -(farPlane + nearPlane) / depth;
        // With near 1 and far 3 the terms are -2 and -3. At z -3 this makes clip z 3 and w 3, a
        // depth of 1 after the division.
        result.Get(2, 3) = -2.0f * farPlane * nearPlane / depth;
    }
    return result;
}

const Matrix4x4f& Camera::GetWorldToClipMatrix() const
{
    if (m_DirtyWorldToClip)
    {
        // The two getters refresh their own caches first, so this one flag covers a change in
        // either matrix.
        MatrixProduct4x4(GetProjectionMatrix(), GetWorldToCameraMatrix(), m_WorldToClip);
        m_DirtyWorldToClip = false;
    }
    return m_WorldToClip;
}

const Matrix4x4f& Camera::GetCullingMatrix() const
{
    // While implicit, the matrix is copied afresh on each call and needs no dirty flag.
    if (m_ImplicitCullingMatrix)
        m_CullingMatrix = GetWorldToClipMatrix();
    return m_CullingMatrix;
}

Matrix4x4f Camera::GetCameraToWorldMatrix() const
{
    Matrix4x4f inverse;
    InverseOfMatrix4x4(GetWorldToCameraMatrix(), inverse);
    return inverse;
}

Vector3f Camera::GetPosition() const
{
    const GameObject* gameObject = GetGameObject();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

float Camera::GetProjectionNear() const
{
    const Matrix4x4f& m = GetProjectionMatrix();
    // Only an explicit matrix without these cross terms is measured. An off-centre or oblique one
    // falls back on the setting, because the distance to its plane would not be the near distance.
    if (m_ImplicitProjection || m.Get(0, 1) != 0.0f || m.Get(0, 2) != 0.0f || m.Get(1, 0) != 0.0f ||
        m.Get(1, 2) != 0.0f || m.Get(2, 0) != 0.0f || m.Get(2, 1) != 0.0f)
        return m_NearClip;
    const Vector3f normal(m.Get(3, 0) + m.Get(2, 0), m.Get(3, 1) + m.Get(2, 1), m.Get(3, 2) + m.Get(2, 2));
    const float length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    // Row 3 plus row 2 is the near plane, and its offset divided by the normal's length is the
    // distance. For near 1 and far 3 both z and offset are -3, which gives 3 / 3 = 1.
    return length > 0.0f ? -(m.Get(3, 3) + m.Get(2, 3)) / length : m_NearClip;
}

// Mirrors GetProjectionNear with row 3 minus row 2, hence the opposite sign in the result. For
// near 1 and far 3 the normal's length is 1 and the offset 3, so far comes out as 3.
float Camera::GetProjectionFar() const
{
    const Matrix4x4f& m = GetProjectionMatrix();
    if (m_ImplicitProjection || m.Get(0, 1) != 0.0f || m.Get(0, 2) != 0.0f || m.Get(1, 0) != 0.0f ||
        m.Get(1, 2) != 0.0f || m.Get(2, 0) != 0.0f || m.Get(2, 1) != 0.0f)
        return m_FarClip;
    const Vector3f normal(m.Get(3, 0) - m.Get(2, 0), m.Get(3, 1) - m.Get(2, 1), m.Get(3, 2) - m.Get(2, 2));
    const float length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    return length > 0.0f ? (m.Get(3, 3) - m.Get(2, 3)) / length : m_FarClip;
}

// ---- Rectangles and validity ----

Rectf Camera::GetRenderTargetRect() const
{
    // The size comes from the first source that applies: the target texture, the colour surface, a
    // display other than 0, and last the screen. A display index beyond the list also ends at the
    // screen.
    RenderTextureInfo info;
    if (GetRenderTextureInfo(m_TargetTexture, info))
        return Rectf(0.0f, 0.0f, static_cast<float>(info.width), static_cast<float>(info.height));
    // Buffers set without their texture draw at the buffers' size. The back
    // buffer's record need not track the window, so it goes by the display
    // and screen below, which it always matches.
    if (const RenderSurfaceBase* surface = m_ColorSurfaces[0];
        surface != nullptr && !surface->backBuffer && surface->width > 0 && surface->height > 0)
        return Rectf(0.0f, 0.0f, static_cast<float>(surface->width), static_cast<float>(surface->height));
    if (m_TargetDisplay != 0 && m_TargetDisplay < DisplayListCount())
    {
        if (const DisplayListEntry* display = GetDisplayEntry(m_TargetDisplay))
            return Rectf(0.0f, 0.0f, static_cast<float>(display->renderingWidth),
                         static_cast<float>(display->renderingHeight));
    }
    int32_t width = 0;
    int32_t height = 0;
    CameraScreenSize(width, height);
    return Rectf(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
}

// Clips the viewport to the target. Right and top are taken from the unclipped corner, so cutting
// the left side does not shift the right: x -0.5 and width 1 on a 200 wide target run from -100 to
// 100 and leave 0 to 100.
Rectf Camera::GetPixelRect() const
{
    const Rectf target = GetRenderTargetRect();
    const Rectf& v = m_NormalizedViewPortRect;
    const float x = target.x + v.x * target.width;
    const float y = target.y + v.y * target.height;
    const float right = std::min(x + v.width * target.width, target.x + target.width);
    const float top = std::min(y + v.height * target.height, target.y + target.height);
    // An empty intersection keeps its corner inside the target.
    const float left = std::min(std::max(x, target.x), target.x + target.width);
    const float bottom = std::min(std::max(y, target.y), target.y + target.height);
    const float width = right > left ? right - left : 0.0f;
    const float height = top > bottom ? top - bottom : 0.0f;
    return Rectf(left, bottom, width, height);
}

Rectf Camera::GetScreenRect(const Camera* camera)
{
    if (camera != nullptr)
        return camera->GetPixelRect();
    int32_t width = 0;
    int32_t height = 0;
    CameraScreenSize(width, height);
    return Rectf(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
}

bool Camera::IsValidToRender() const
{
    const Rectf& v = m_NormalizedViewPortRect;
    // Non-finite settings would pass the comparisons below and reach the
    // float-to-integer pixel rounding.
    if (!IsFiniteRect(v) || !std::isfinite(m_NearClip) || !std::isfinite(m_FarClip) || !std::isfinite(m_FieldOfView) ||
        !std::isfinite(m_OrthographicSize))
        return false;
    // A viewport that is almost empty, or that lies wholly beside the target, has nothing to draw.
    if (v.width <= 1e-5f || v.height <= 1e-5f)
        return false;
    if (v.x >= 1.0f || v.x + v.width <= 0.0f || v.y >= 1.0f || v.y + v.height <= 0.0f)
        return false;
    if (m_FarClip <= m_NearClip)
        return false;
    // Only the magnitude of size and field of view is tested, so negative values pass. A
    // perspective near plane must be above 0, because at 0 all depths project to the same value;
    // an orthographic one has no such limit.
    if (m_Orthographic)
        return std::fabs(m_OrthographicSize) >= 1e-6f;
    return m_NearClip > 0.0f && std::fabs(m_FieldOfView) >= 1e-6f;
}

int32_t Camera::CalculateRenderingPath() const
{
    int32_t path = m_RenderingPath;
    if (path == -1)
    {
        const GraphicsSettings* settings = GraphicsSettingsInstance();
        path = settings != nullptr ? settings->GetActiveTierSettings().renderingPath : 1;
    }
    // Applies to a path from the settings as well as to the camera's own. Paths 2 and 3 need
    // support from the device and a perspective projection without oblique terms; otherwise path 1
    // is used.
    if (path == 2 || path == 3)
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        const bool supported = path == 2 ? caps.deferredLightingSupported : caps.deferredShadingSupported;
        if (!supported || m_Orthographic || HasObliqueTerms(GetProjectionMatrix()))
            return 1;
    }
    return path;
}

// ---- Point conversions ----

bool Camera::WorldToScreenPoint(const Vector3f& p, Vector3f& out) const
{
    const Matrix4x4f& m = GetWorldToClipMatrix();
    const float clipX = m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3);
    const float clipY = m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3);
    const float clipW = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
    // Clip w near 0 means a point level with a perspective camera, where the division would run
    // off to infinity. Points behind the camera still succeed; callers tell them by the negative
    // out.z.
    if (std::fabs(clipW) <= 1e-7f)
    {
        out = Vector3f(0.0f, 0.0f, 0.0f);
        return false;
    }
    const Rectf screen = GetPixelRectInt();
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    // View space looks along its negative z axis, so the camera's forward direction is that axis
    // negated.
    const Vector3f forward = cameraToWorld.GetAxisZ() * -1.0f;
    const Vector3f delta = p - GetPosition();
    // Maps -1..1 onto the rectangle: a ratio of 0.5 on a width of 200 lands 150 pixels from its
    // left edge.
    out.x = screen.x + (clipX / clipW + 1.0f) * screen.width * 0.5f;
    out.y = screen.y + (clipY / clipW + 1.0f) * screen.height * 0.5f;
    // The distance along the view direction in world units, not clip depth. ScreenToWorldPoint
    // takes its z in the same measure, so the two undo each other.
    out.z = delta.x * forward.x + delta.y * forward.y + delta.z * forward.z;
    return true;
}

Vector3f Camera::ScreenToViewportPoint(const Vector3f& p) const
{
    const Rectf rect = GetPixelRect();
    return Vector3f((p.x - rect.x) / rect.width, (p.y - rect.y) / rect.height, p.z);
}

Vector3f Camera::WorldToViewportPoint(const Vector3f& p) const
{
    Vector3f screen;
    WorldToScreenPoint(p, screen);
    return ScreenToViewportPoint(screen);
}

namespace
{
// Camera::ScreenToWorldPoint with its failure told apart from the origin, and
// whether the projection is orthographic (affine: the inverse keeps w).
bool CameraUnprojectScreenPoint(const Camera& camera, const Vector3f& p, Vector3f& out, bool* orthographicOut)
{
    // Set before any return, so a failed conversion leaves the origin in out.
    out = Vector3f(0.0f, 0.0f, 0.0f);
    const Rectf screen = camera.GetPixelRectInt();
    Matrix4x4f clipToWorld;
    if (!InverseOfMatrix4x4(camera.GetWorldToClipMatrix(), clipToWorld))
        return false;
    // The inverse of the mapping in WorldToScreenPoint. A rectangle without width or height maps
    // to the centre instead of dividing by zero.
    const float nx = screen.width != 0.0f ? (p.x - screen.x) * 2.0f / screen.width - 1.0f : 0.0f;
    const float ny = screen.height != 0.0f ? (p.y - screen.y) * 2.0f / screen.height - 1.0f : 0.0f;
    // Just a sample depth: the point found there fixes the line through the pixel and is then
    // moved along it to the depth asked for.
    const float nz = 0.95f;
    const Matrix4x4f& m = clipToWorld;
    const float x = m.Get(0, 0) * nx + m.Get(0, 1) * ny + m.Get(0, 2) * nz + m.Get(0, 3);
    const float y = m.Get(1, 0) * nx + m.Get(1, 1) * ny + m.Get(1, 2) * nz + m.Get(1, 3);
    const float z = m.Get(2, 0) * nx + m.Get(2, 1) * ny + m.Get(2, 2) * nz + m.Get(2, 3);
    const float w = m.Get(3, 0) * nx + m.Get(3, 1) * ny + m.Get(3, 2) * nz + m.Get(3, 3);
    // Written as a negated comparison so that a NaN fails too.
    if (!(w > 1e-7f))
        return false;
    const Vector3f point(x / w, y / w, z / w);
    const Vector3f position = camera.GetPosition();
    const Vector3f forward = camera.GetCameraToWorldMatrix().GetAxisZ() * -1.0f;
    const Vector3f delta = point - position;
    const float along = delta.x * forward.x + delta.y * forward.y + delta.z * forward.z;
    const bool orthographic = m.Get(3, 0) == 0.0f && m.Get(3, 1) == 0.0f && m.Get(3, 2) == 0.0f;
    if (orthographicOut != nullptr)
        *orthographicOut = orthographic;
    if (orthographic)
    {
        // Orthographic lines of sight are parallel, so the sample slides along the view direction
        // by the depth still missing.
        out = point + forward * (p.z - along);
        return true;
    }
    if (std::fabs(along) < 1e-6f)
        return false;
    // Perspective lines of sight meet at the camera, so the offset is scaled: a sample 40 units
    // ahead with depth 10 wanted keeps a quarter of it. The check above keeps a sample level with
    // the camera from dividing by zero.
    out = position + delta * (p.z / along);
    return true;
}
} // namespace

Vector3f Camera::ScreenToWorldPoint(const Vector3f& p) const
{
    Vector3f world;
    CameraUnprojectScreenPoint(*this, p, world, nullptr);
    return world;
}

// The ray starts on the near plane, not at the camera's position. In perspective its direction
// runs through a second point 1000 units deeper on the same pixel; in orthographic it is the view
// direction. If the matrix cannot be inverted, or the points coincide, the ray runs from the
// camera's position along world +z.
CameraRay Camera::ScreenPointToRay(float x, float y) const
{
    Vector3f nearPoint;
    bool orthographic = false;
    if (CameraUnprojectScreenPoint(*this, Vector3f(x, y, m_NearClip), nearPoint, &orthographic))
    {
        if (orthographic)
            return CameraRay{nearPoint, Normalize(GetCameraToWorldMatrix().GetAxisZ() * -1.0f)};
        Vector3f farPoint;
        if (CameraUnprojectScreenPoint(*this, Vector3f(x, y, m_NearClip + 1000.0f), farPoint, nullptr))
        {
            const Vector3f delta = farPoint - nearPoint;
            const float length = Magnitude(delta);
            if (length > 0.0f)
                return CameraRay{nearPoint, delta / length};
        }
    }
    return CameraRay{GetPosition(), Vector3f(0.0f, 0.0f, 1.0f)};
}

Vector3f Camera::ViewportToWorldPoint(const Vector3f& p) const
{
    // The same pixel rectangle is used again when the point is unprojected, so it cancels out:
    // viewport x 0.25 becomes -0.5 in clip space whatever the width.
    const Rectf screen = GetPixelRectInt();
    return ScreenToWorldPoint(Vector3f(screen.x + p.x * screen.width, screen.y + p.y * screen.height, p.z));
}

Vector3f Camera::ViewportToCameraPoint(const Vector3f& p) const
{
    // The depth is mapped onto -1..1 by near and far alone: callers want the
    // direction through the viewport point at a depth, not the exact clip depth.
    const float nx = 2.0f * p.x - 1.0f;
    const float ny = 2.0f * p.y - 1.0f;
    const float nz = m_FarClip != 0.0f ? 2.0f * (p.z - m_NearClip) / m_FarClip - 1.0f : -1.0f;
    Matrix4x4f cameraFromClip;
    if (!InverseOfMatrix4x4(GetProjectionMatrix(), cameraFromClip))
        return Vector3f(0.0f, 0.0f, p.z);
    const Matrix4x4f& m = cameraFromClip;
    const float x = m.Get(0, 0) * nx + m.Get(0, 1) * ny + m.Get(0, 2) * nz + m.Get(0, 3);
    const float y = m.Get(1, 0) * nx + m.Get(1, 1) * ny + m.Get(1, 2) * nz + m.Get(1, 3);
    const float w = m.Get(3, 0) * nx + m.Get(3, 1) * ny + m.Get(3, 2) * nz + m.Get(3, 3);
    if (std::fabs(w) <= 1e-7f)
        return Vector3f(0.0f, 0.0f, p.z);
    // Only x and y come from the inverse projection; the requested depth is handed back as given.
    // The early returns keep that depth too, with x and y at 0.
    return Vector3f(x / w, y / w, p.z);
}

// The distance between the two bottom corners of the view at far-plane depth: 20 units for an
// orthographic size of 5 at aspect 2.
float Camera::GetFarPlaneWorldWidth() const
{
    const Rectf screen = GetPixelRectInt();
    const Vector3f left = ScreenToWorldPoint(Vector3f(screen.x, screen.y, m_FarClip));
    const Vector3f right = ScreenToWorldPoint(Vector3f(screen.x + screen.width, screen.y, m_FarClip));
    return Magnitude(right - left);
}

// ---- Per-render services ----

CameraMatrices Camera::GetCameraMatrices() const
{
    CameraMatrices matrices;
    matrices.worldToCamera = GetWorldToCameraMatrix();
    matrices.projection = GetProjectionMatrix();
    // Read from the inverted view matrix and not from the transform as GetPosition does, so an
    // explicit view matrix brings its own position along.
    matrices.position = GetCameraToWorldMatrix().GetPosition();
    return matrices;
}

// Movement since the last call times the inverse frame time: 0.5 units at 60 frames per second is
// a speed of 30. It is meant for one call per frame, since a second call without movement yields
// zero. Without a time manager the velocity is zero.
void Camera::UpdateVelocity()
{
    const Vector3f position = GetPosition();
    const TimeManager* time = TimeManagerInstance();
    const float inverseDelta = time != nullptr ? time->GetActiveClock().inverseDeltaTime : 0.0f;
    m_Velocity = (position - m_LastPosition) * inverseDelta;
    m_LastPosition = position;
}

void Camera::UpdatePreviousViewProjection()
{
    // A copy, because the device adjustment changes the matrix in place and the cached projection
    // has to stay as it was. With no device the unadjusted matrix is used.
    Matrix4x4f projection = GetProjectionMatrix();
    if (GfxDevice* device = CurrentGfxDevice())
        device->AdjustProjectionForDevice(projection, GetGraphicsCaps().usesGLClipConventions,
                                          device->GetFlipProjection());
    MatrixProduct4x4(projection, GetWorldToCameraMatrix(), m_PreviousViewProjection);
    m_PreviousViewProjectionStale = false;
}

namespace
{
// Looks the slot up by name and stores the four numbers. A name that is not a built-in vector, or
// an index outside the table, is skipped without notice.
void SetCameraVector(BuiltinShaderState& state, const char* name, float x, float y, float z, float w)
{
    int32_t index = 0;
    if (FindBuiltinVector(name, index) && index >= 0 && index < kBuiltinVectorCount)
        state.vectors[index] = BuiltinVector4{x, y, z, w};
}

void SetCameraMatrix(BuiltinShaderState& state, const char* name, const Matrix4x4f& matrix)
{
    int32_t index = 0;
    if (FindBuiltinMatrix(name, index) && index >= 0 && index < kBuiltinMatrixCount)
        state.matrices[index] = matrix;
}
} // namespace

// Writes the values that describe the camera to shaders. The view and projection matrices must
// already be set on the device, because the clip planes are taken from there and not from the
// argument.
void Camera::SetCameraShaderGlobals(GfxDevice& device, const CameraMatrices& matrices) const
{
    BuiltinShaderState& state = device.GetBuiltinState();
    SetCameraVector(state, "_WorldSpaceCameraPos", matrices.position.x, matrices.position.y, matrices.position.z, 0);
    Matrix4x4f unflipped;
    // The second flip cancels the one inside the view matrix, so shaders get a camera space that
    // looks along +z.
    MatrixProduct4x4(CameraScaleZFlip(), matrices.worldToCamera, unflipped);
    SetCameraMatrix(state, "velto_WorldToCamera", unflipped);
    Matrix4x4f cameraToWorld;
    InverseOfAffine(unflipped, cameraToWorld);
    SetCameraMatrix(state, "velto_CameraToWorld", cameraToWorld);
    if (PassApplyContext* context = GetGlobalPassApplyContext(); context != nullptr && context->globalSheet != nullptr)
    {
        static const FastPropertyName kReflection("_Reflection");
        Matrix4x4f mirror;
        mirror.MakeScale(Vector3f(1.0f, -1.0f, 1.0f));
        Matrix4x4f reflection;
        // The mirror stands on the right, so a world point has its y negated before it enters
        // camera space.
        MatrixProduct4x4(unflipped, mirror, reflection);
        context->globalSheet->SetMatrix(kReflection, reflection, 0);
    }

    Matrix4x4f viewProjection;
    MatrixProduct4x4(device.GetProjectionMatrix(), device.GetViewMatrix(), viewProjection);
    Plane planes[6];
    ExtractProjectionPlanes(viewProjection, planes);
    static const char* const kClipPlaneNames[6] = {"velto_CameraWorldClipPlanes0", "velto_CameraWorldClipPlanes1",
                                                   "velto_CameraWorldClipPlanes2", "velto_CameraWorldClipPlanes3",
                                                   "velto_CameraWorldClipPlanes4", "velto_CameraWorldClipPlanes5"};
    for (int i = 0; i < 6; ++i)
        SetCameraVector(state, kClipPlaneNames[i], planes[i].normal.x, planes[i].normal.y, planes[i].normal.z,
                        planes[i].d);

    const float nearPlane = GetProjectionNear();
    const float farPlane = GetProjectionFar();
    SetCameraVector(state, "_ProjectionParams", device.GetFlipProjection() ? -1.0f : 1.0f, nearPlane, farPlane,
                    farPlane != 0.0f ? 1.0f / farPlane : 1.0f);
    const Rectf pixels = GetPixelRect();
    // The last two numbers are one plus the size of a pixel: a width of 200 gives 1.005.
    SetCameraVector(state, "_ScreenParams", pixels.width, pixels.height,
                    pixels.width != 0.0f ? 1.0f + 1.0f / pixels.width : 1.0f,
                    pixels.height != 0.0f ? 1.0f + 1.0f / pixels.height : 1.0f);
    // With r as far over near, 1 / (x · depth + y) turns stored depth into a fraction of the far
    // distance, and z and w do the same for world distance. Near 1 and far 4 give -3, 4, -0.75 and
    // 1, so depth 0 becomes a distance of 1. The reversed set, 3, 1, 0.75 and 0.25, gives the same
    // result at depth 1.
    const float r = nearPlane != 0.0f ? farPlane / nearPlane : farPlane;
    if (GetGraphicsCaps().reversedDepth)
        SetCameraVector(state, "_ZBufferParams", r - 1.0f, 1.0f, (r - 1.0f) / farPlane, 1.0f / farPlane);
    else
        SetCameraVector(state, "_ZBufferParams", 1.0f - r, r, (1.0f - r) / farPlane, r / farPlane);
    const Matrix4x4f& projection = matrices.projection;
    // Judged by the matrix in use, so an explicit projection is classed by its content, while the
    // two sizes still come from the settings.
    const bool orthographic = projection.Get(3, 0) == 0.0f && projection.Get(3, 1) == 0.0f &&
                              projection.Get(3, 2) == 0.0f && projection.Get(3, 3) == 1.0f;
    SetCameraVector(state, "velto_OrthoParams", m_OrthographicSize * m_Aspect, m_OrthographicSize, 0.0f,
                    orthographic ? 1.0f : 0.0f);
    SetCameraMatrix(state, "velto_CameraProjection", projection);
    Matrix4x4f inverseProjection;
    InverseOfMatrix4x4(projection, inverseProjection);
    SetCameraMatrix(state, "velto_CameraInvProjection", inverseProjection);
}

bool Camera::HasImageEffects() const
{
    return !m_RenderLoop->opaqueImageEffects.empty() || !m_RenderLoop->finalImageEffects.empty();
}

// ---- Stored form ----

template <typename TransferFunction>
void Camera::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferSetVersion(transfer, kVersion);
    // Remapping IDs concerns only references, and the target texture is the one reference added
    // here, so the plain fields are skipped.
    if constexpr (std::is_same_v<TransferFunction, IDRemapTransfer>)
    {
        CameraTargetTextureRef target{m_TargetTexture};
        TransferField(transfer, "m_TargetTexture", target);
        m_TargetTexture = target.m_InstanceID;
        return;
    }
    // The strings are the stored field names and the calls run in stored order. Renaming or moving
    // one, or an alignment after the bools, changes the stored layout.
    TransferField(transfer, "m_ClearFlags", m_ClearFlags);
    TransferField(transfer, "m_BackGroundColor", m_BackGroundColor);
    TransferField(transfer, "m_NormalizedViewPortRect", m_NormalizedViewPortRect);
    TransferField(transfer, "near clip plane", m_NearClip);
    TransferField(transfer, "far clip plane", m_FarClip);
    TransferField(transfer, "field of view", m_FieldOfView);
    TransferField(transfer, "orthographic", m_Orthographic);
    TransferAlign(transfer);
    TransferField(transfer, "orthographic size", m_OrthographicSize);
    TransferField(transfer, "m_Depth", m_Depth);
    TransferField(transfer, "m_CullingMask", m_CullingMask);
    TransferField(transfer, "m_RenderingPath", m_RenderingPath);
    CameraTargetTextureRef target{m_TargetTexture};
    TransferField(transfer, "m_TargetTexture", target);
    // One function serves reading and writing, so the value is copied back every time; when
    // writing, it returns unchanged.
    m_TargetTexture = target.m_InstanceID;
    TransferField(transfer, "m_TargetDisplay", m_TargetDisplay);
    int32_t targetEye = m_TargetEye;
    TransferField(transfer, "m_TargetEye", targetEye);
    m_TargetEye = targetEye;
    TransferField(transfer, "m_HDR", m_HDR);
    TransferField(transfer, "m_AllowMSAA", m_AllowMSAA);
    TransferField(transfer, "m_ForceIntoRT", m_ForceIntoRT);
    TransferField(transfer, "m_OcclusionCulling", m_OcclusionCulling);
    TransferAlign(transfer);
    TransferField(transfer, "m_StereoConvergence", m_StereoConvergence);
    TransferField(transfer, "m_StereoSeparation", m_StereoSeparation);
    TransferField(transfer, "m_StereoMirrorMode", m_StereoMirrorMode);
}

VELTO_IMPLEMENT_TRANSFERS(Camera)
