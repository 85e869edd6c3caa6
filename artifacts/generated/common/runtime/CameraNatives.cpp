// Natives of the camera script class: its settings, the point conversions
// the game's touches go through, the main camera, the registry's cameras, a
// render outside the loop and the camera raycasts of the mouse-event pass.
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

#include <cmath>
#include <list>

#include "Runtime/Mono/IRaycast.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/Mono/ScriptRuntimeUtilities.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/math/Rect.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/services/SceneSearches.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Object.h"
#include "Scripts/VeltoEngine/Ray.h"
#include "Scripts/VeltoEngine/Rect.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"

namespace
{
using CameraSelf = VeltoEngine::Camera*;

::Camera& CameraNativesSelf(CameraSelf self)
{
    // The helper raises for a null or dead wrapper, so the reference always names an engine object
    // and callers need no check of their own.
    return *NativeObjectOrThrow<::Camera>(self);
}

VeltoEngine::Camera* CameraNativesWrapper(::Camera* camera)
{
    // A null camera gives a null wrapper, which lets the array fill, the main camera and the
    // current camera pass on their lookup results untested.
    return camera != nullptr ? WrapperAs<VeltoEngine::Camera>(ScriptWrapperOf(camera)) : nullptr;
}

// Gives the size for a new array, the least length of a caller's array and the count scripts see,
// so these three agree. Without a registry it is 0.
int32_t CameraNativesCount()
{
    const CameraRegistry* registry = GetCameraRegistry();
    return registry != nullptr ? registry->GetCameraCount() : 0;
}

// Screen cameras from index 0, texture cameras after them; a camera that no
// longer resolves leaves null in its slot. The caller has checked the length.
int32_t FillCameraArray(ScriptingArrayPtr array)
{
    const CameraRegistry* registry = GetCameraRegistry();
    if (registry == nullptr)
        return 0;
    // The registry lists instance IDs, not pointers, so each camera is looked up again and may
    // turn out to be gone.
    const std::list<int32_t>& onscreen = registry->GetOnscreenCameras();
    const std::list<int32_t>& offscreen = registry->GetOffscreenCameras();
    const uintptr_t onscreenCount = onscreen.size();
    uintptr_t index = 0;
    // The index advances for an unresolved camera too, which keeps the later cameras in their
    // places.
    for (int32_t id : onscreen)
        SetScriptArrayElement(array, index++, CameraNativesWrapper(ObjectCast<::Camera>(ResolveInstanceID(id))));
    // Texture cameras start right after the screen ones: with two screen cameras and one texture
    // camera, slots 0 and 1 are followed by slot 2, and the function returns 3.
    index = onscreenCount;
    for (int32_t id : offscreen)
        SetScriptArrayElement(array, index++, CameraNativesWrapper(ObjectCast<::Camera>(ResolveInstanceID(id))));
    // Counts the slots written, including those left null, so it can exceed the number of usable
    // cameras.
    return static_cast<int32_t>(onscreenCount + offscreen.size());
}

float CameraGetNearClipPlane(CameraSelf self)
{
    return CameraNativesSelf(self).GetNearClipPlane();
}

float CameraGetFarClipPlane(CameraSelf self)
{
    return CameraNativesSelf(self).GetFarClipPlane();
}

float CameraGetOrthographicSize(CameraSelf self)
{
    return CameraNativesSelf(self).GetOrthographicSize();
}

void CameraSetOrthographicSize(CameraSelf self, float size)
{
    CameraNativesSelf(self).SetOrthographicSize(size);
}

float CameraGetDepth(CameraSelf self)
{
    return CameraNativesSelf(self).GetDepth();
}

float CameraGetAspect(CameraSelf self)
{
    return CameraNativesSelf(self).GetAspect();
}

int32_t CameraGetCullingMask(CameraSelf self)
{
    // The bits are kept and only the type changes: a mask with all 32 layers set reaches the
    // script as -1, and any mask with layer 31 is negative.
    return static_cast<int32_t>(CameraNativesSelf(self).GetCullingMask());
}

int32_t CameraGetEventMask(CameraSelf self)
{
    return static_cast<int32_t>(CameraNativesSelf(self).GetEventMask());
}

void CameraSetRect(CameraSelf self, VeltoEngine::Rect* rect)
{
    ::Camera& camera = CameraNativesSelf(self);
    // The camera is resolved before the rectangle is checked, so a dead camera is the error
    // reported when both are bad.
    const VeltoEngine::Rect& value = *RequireNonNull(rect);
    // The values are copied into the engine's own type, so the camera keeps no pointer into script
    // memory.
    camera.SetNormalizedViewportRect(Rectf(value.m_XMin, value.m_YMin, value.m_Width, value.m_Height));
}

void CameraGetPixelRect(CameraSelf self, VeltoEngine::Rect* result)
{
    // The rectangle is computed first and the result pointer checked afterwards; a dead camera
    // therefore raises without anything having been written.
    const Rectf rect = CameraNativesSelf(self).GetPixelRect();
    *RequireNonNull(result) = VeltoEngine::Rect(rect.x, rect.y, rect.width, rect.height);
}

VeltoEngine::Object* CameraGetTargetTexture(CameraSelf self)
{
    const RenderTextureID texture = CameraNativesSelf(self).GetTargetTexture();
    // The camera stores its target as an instance ID, with 0 for the screen; a script sees null in
    // that case.
    return texture != 0 ? WrapperAs<VeltoEngine::Object>(ScriptWrapperOfInstanceID(texture)) : nullptr;
}

// A null or dead texture means the screen.
void CameraSetTargetTexture(CameraSelf self, VeltoEngine::Object* texture)
{
    ::Camera& camera = CameraNativesSelf(self);
    ::Object* target = NativeObjectOrNullTyped(texture);
    // Only the ID is handed on, with no check here that the object is a render texture; the
    // registered parameter type limits what scripts can pass.
    camera.SetTargetTexture(target != nullptr ? target->GetInstanceID() : 0);
}

void CameraResetAspect(CameraSelf self)
{
    CameraNativesSelf(self).ResetAspect();
}

int32_t CameraGetClearFlags(CameraSelf self)
{
    return static_cast<int32_t>(CameraNativesSelf(self).GetClearFlags());
}

int32_t CameraGetTargetDisplay(CameraSelf self)
{
    return CameraNativesSelf(self).GetTargetDisplay();
}

void CameraWorldToScreenPoint(CameraSelf self, Vector3f* point, Vector3f* result)
{
    ::Camera& camera = CameraNativesSelf(self);
    // The conversion writes into a local, so a script may pass the same vector as point and result
    // without the input changing while it is being read. A null point also raises before the
    // result is touched.
    Vector3f screen;
    camera.WorldToScreenPoint(*RequireNonNull(point), screen);
    *RequireNonNull(result) = screen;
}

// The conversion is finished before its value is stored, so point and result may be the same
// vector. The two conversions below work the same way.
void CameraViewportToWorldPoint(CameraSelf self, Vector3f* point, Vector3f* result)
{
    ::Camera& camera = CameraNativesSelf(self);
    *RequireNonNull(result) = camera.ViewportToWorldPoint(*RequireNonNull(point));
}

void CameraScreenToWorldPoint(CameraSelf self, Vector3f* point, Vector3f* result)
{
    ::Camera& camera = CameraNativesSelf(self);
    *RequireNonNull(result) = camera.ScreenToWorldPoint(*RequireNonNull(point));
}

void CameraScreenToViewportPoint(CameraSelf self, Vector3f* point, Vector3f* result)
{
    ::Camera& camera = CameraNativesSelf(self);
    *RequireNonNull(result) = camera.ScreenToViewportPoint(*RequireNonNull(point));
}

// The point's z is not read.
void CameraScreenPointToRay(CameraSelf self, Vector3f* point, VeltoEngine::Ray* result)
{
    ::Camera& camera = CameraNativesSelf(self);
    const Vector3f& screen = *RequireNonNull(point);
    // Both coordinates are read before the output is written, and the ray is held in a local until
    // the result pointer has been checked.
    const CameraRay ray = camera.ScreenPointToRay(screen.x, screen.y);
    VeltoEngine::Ray& output = *RequireNonNull(result);
    // The engine and the script side have separate vector types, so the parts are copied one by
    // one; the direction is passed on just as the camera computed it.
    output.m_Origin = VeltoEngine::Vector3(ray.origin.x, ray.origin.y, ray.origin.z);
    output.m_Direction = VeltoEngine::Vector3(ray.direction.x, ray.direction.y, ray.direction.z);
}

// Searched again on every call: tags and enabled states change between calls.
VeltoEngine::Camera* CameraGetMain()
{
    // With no main camera the search result is null, and so is what the script gets; nothing is
    // raised.
    return CameraNativesWrapper(static_cast<::Camera*>(FindMainCamera()));
}

VeltoEngine::Camera* CameraGetCurrent()
{
    const CameraRegistry* registry = GetCameraRegistry();
    return CameraNativesWrapper(registry != nullptr ? registry->GetCurrentCamera() : nullptr);
}

Array<VeltoEngine::Camera>* CameraGetAllCameras()
{
    const ScriptingClassCache* classes = ScriptingClassCacheInstance();
    // The element class is the camera class, or the general engine-object class when the cache has
    // no camera entry.
    ScriptingClassPtr elementClass = nullptr;
    if (classes != nullptr)
        elementClass = classes->camera != nullptr ? classes->camera : classes->object;
    // With no cameras this is an array of length 0, so scripts can loop over the result without a
    // null test.
    ScriptingArrayPtr array = NewScriptArray(elementClass, static_cast<uintptr_t>(CameraNativesCount()));
    if (array == nullptr)
        return nullptr;
    // The array was sized from the camera count just above, which meets the fill's condition that
    // its caller has settled the length.
    FillCameraArray(array);
    return static_cast<Array<VeltoEngine::Camera>*>(array);
}

int32_t CameraGetAllCamerasCount()
{
    return CameraNativesCount();
}

int32_t CameraGetAllCamerasInto(Array<VeltoEngine::Camera>* cameras)
{
    ScriptingArrayPtr array = RequireNonNull(cameras);
    // The length is checked before the first write, so an array that is too short raises
    // unchanged. A longer one is accepted: with 3 cameras and 5 slots, slots 3 and 4 keep what
    // they held, and the returned 3 tells the script where to stop.
    if (ScriptArrayLength(array) < CameraNativesCount())
        RaiseArgumentException("Passed in array to fill with cameras is to small to hold the number of cameras. Use "
                               "Camera.allCamerasCount to get the needed size.");
    return FillCameraArray(array);
}

void CameraRender(CameraSelf self)
{
    // Renders this one camera when the script asks, with the flag to set the viewport, no
    // replacement given and the default render function.
    CameraNativesSelf(self).StandaloneRender(::Camera::kRenderFlagSetViewport, nullptr, "",
                                             &::Camera::DefaultPerformRenderFunction::Instance());
}

// The caller's layer mask is not read: the camera's culling and event masks
// decide, and layer 2 ("Ignore Raycast") never answers.
VeltoEngine::GameObject* CameraRaycast(CameraSelf self, VeltoEngine::Ray* ray, float distance, IRaycast* physics)
{
    ::Camera& camera = CameraNativesSelf(self);
    // The ray is checked before the physics interface, so a null ray raises even where no query
    // could run.
    const VeltoEngine::Ray& input = *RequireNonNull(ray);
    // A zero, negative or vanishingly small distance cannot hit anything, and a missing physics
    // interface means no query; both answer null.
    if (distance < 1.1920929e-7f || physics == nullptr)
        return nullptr;
    const Vector3f direction(input.m_Direction.x, input.m_Direction.y, input.m_Direction.z);
    const float length = Magnitude(direction);
    // Written as a negated comparison so that a NaN length is turned away too. It also keeps the
    // division below from dividing by zero.
    if (!(length > 1e-5f))
        return nullptr;
    PhysicsRay query;
    query.origin = Vector3f(input.m_Origin.x, input.m_Origin.y, input.m_Origin.z);
    // The direction is brought to length 1, so (0, 0, 5) becomes (0, 0, 1) and the distance does
    // not depend on how long the script's vector was.
    query.direction = direction / length;
    // A layer must be both drawn by the camera and open to its events. With a culling mask of 0x27
    // and an event mask of 0x0F the common bits are 0x07; clearing bit 2 leaves 0x03, layers 0 and
    // 1.
    const int32_t mask = static_cast<int32_t>(camera.GetCullingMask() & camera.GetEventMask() & ~(1u << 2));
    RaycastHit hit;
    // The hit is read only after the query reports success; until then it holds nothing useful.
    if (!physics->Raycast(query, mask, 0, hit, distance))
        return nullptr;
    ::GameObject* gameObject = physics->GetHitGameObject(hit);
    // A hit without a game object counts as no hit for the script.
    return gameObject != nullptr ? WrapperAs<VeltoEngine::GameObject>(ScriptWrapperOf(gameObject)) : nullptr;
}

VeltoEngine::GameObject* CameraRaycastTry(CameraSelf self, VeltoEngine::Ray* ray, float distance, int32_t)
{
    // The interface is fetched on every call, so a physics module registered later is picked up.
    // The unnamed last parameter is the script's layer mask.
    return CameraRaycast(self, ray, distance, ModuleRegistry::Raycast());
}

// No 2D physics registers a query interface in this player.
VeltoEngine::GameObject* CameraRaycastTry2D(CameraSelf self, VeltoEngine::Ray* ray, float distance, int32_t)
{
    // Passing no interface makes the answer null, but only after the shared code has checked the
    // camera and the ray, so bad arguments raise here as in the 3D version.
    return CameraRaycast(self, ray, distance, nullptr);
}
} // namespace

// Connects the script members to the functions above. A struct marked with & arrives as a pointer,
// which the functions check with RequireNonNull before using it.
void RegisterCameraNatives()
{
    RegisterEngineNative("VeltoEngine.Camera::get_nearClipPlane", "", &CameraGetNearClipPlane);
    RegisterEngineNative("VeltoEngine.Camera::get_farClipPlane", "", &CameraGetFarClipPlane);
    RegisterEngineNative("VeltoEngine.Camera::get_orthographicSize", "", &CameraGetOrthographicSize);
    RegisterEngineNative("VeltoEngine.Camera::set_orthographicSize", "System.Single", &CameraSetOrthographicSize);
    RegisterEngineNative("VeltoEngine.Camera::get_depth", "", &CameraGetDepth);
    RegisterEngineNative("VeltoEngine.Camera::get_aspect", "", &CameraGetAspect);
    RegisterEngineNative("VeltoEngine.Camera::get_cullingMask", "", &CameraGetCullingMask);
    RegisterEngineNative("VeltoEngine.Camera::get_eventMask", "", &CameraGetEventMask);
    // Unlike the INTERNAL_CALL names, the INTERNAL_set and INTERNAL_get accessors do not list the
    // camera itself, although the function still receives it first.
    RegisterEngineNative("VeltoEngine.Camera::INTERNAL_set_rect", "VeltoEngine.Rect&", &CameraSetRect);
    RegisterEngineNative("VeltoEngine.Camera::INTERNAL_get_pixelRect", "VeltoEngine.Rect&", &CameraGetPixelRect);
    RegisterEngineNative("VeltoEngine.Camera::get_targetTexture", "", &CameraGetTargetTexture);
    RegisterEngineNative("VeltoEngine.Camera::set_targetTexture", "VeltoEngine.RenderTexture", &CameraSetTargetTexture);
    RegisterEngineNative("VeltoEngine.Camera::INTERNAL_CALL_ResetAspect", "VeltoEngine.Camera", &CameraResetAspect);
    RegisterEngineNative("VeltoEngine.Camera::get_clearFlags", "", &CameraGetClearFlags);
    RegisterEngineNative("VeltoEngine.Camera::get_targetDisplay", "", &CameraGetTargetDisplay);
    RegisterEngineNative("VeltoEngine.Camera::INTERNAL_CALL_WorldToScreenPoint",
                         "VeltoEngine.Camera,VeltoEngine.Vector3&,VeltoEngine.Vector3&", &CameraWorldToScreenPoint);
    RegisterEngineNative("VeltoEngine.Camera::INTERNAL_CALL_ViewportToWorldPoint",
                         "VeltoEngine.Camera,VeltoEngine.Vector3&,VeltoEngine.Vector3&", &CameraViewportToWorldPoint);
    RegisterEngineNative("VeltoEngine.Camera::INTERNAL_CALL_ScreenToWorldPoint",
                         "VeltoEngine.Camera,VeltoEngine.Vector3&,VeltoEngine.Vector3&", &CameraScreenToWorldPoint);
    RegisterEngineNative("VeltoEngine.Camera::INTERNAL_CALL_ScreenToViewportPoint",
                         "VeltoEngine.Camera,VeltoEngine.Vector3&,VeltoEngine.Vector3&", &CameraScreenToViewportPoint);
    RegisterEngineNative("VeltoEngine.Camera::INTERNAL_CALL_ScreenPointToRay",
                         "VeltoEngine.Camera,VeltoEngine.Vector3&,VeltoEngine.Ray&", &CameraScreenPointToRay);
    RegisterEngineNative("VeltoEngine.Camera::get_main", "", &CameraGetMain);
    RegisterEngineNative("VeltoEngine.Camera::get_current", "", &CameraGetCurrent);
    // Two members with similar names: this one returns a new array on each call, while
    // GetAllCameras below fills an array the script already owns and returns the count.
    RegisterEngineNative("VeltoEngine.Camera::get_allCameras", "", &CameraGetAllCameras);
    RegisterEngineNative("VeltoEngine.Camera::get_allCamerasCount", "", &CameraGetAllCamerasCount);
    RegisterEngineNative("VeltoEngine.Camera::GetAllCameras", "VeltoEngine.Camera[]", &CameraGetAllCamerasInto);
    RegisterEngineNative("VeltoEngine.Camera::Render", "", &CameraRender);
    // The final System.Int32 must stay in the list although the function ignores it, since the
    // script's declaration still passes a layer mask.
    RegisterEngineNative("VeltoEngine.Camera::INTERNAL_CALL_RaycastTry",
                         "VeltoEngine.Camera,VeltoEngine.Ray&,System.Single,System.Int32", &CameraRaycastTry);
    RegisterEngineNative("VeltoEngine.Camera::INTERNAL_CALL_RaycastTry2D",
                         "VeltoEngine.Camera,VeltoEngine.Ray&,System.Single,System.Int32", &CameraRaycastTry2D);
}
