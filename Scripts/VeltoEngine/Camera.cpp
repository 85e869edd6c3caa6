/*
 * Carries camera queries, point conversions, ray casts and GUI hit tests to the engine through
 * named internal calls that are built on first use and then kept. Structures cross by address:
 * arguments are copied into locals, and results are written into a local that starts at zero and
 * is then returned. Three static callback lists, shared by all cameras, are run by the FireOn
 * methods, which take the camera concerned as their argument. The describe functions at the end
 * make the classes known to the scripting runtime.
 */
#include "Scripts/VeltoEngine/Camera.h"

#include "Platform/ambrel/ClassBuilder.h"
#include "Scripts/VeltoEngine/EngineValues.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Texture.h"

namespace VeltoEngine
{
Ref<Camera> Camera::get_main()
{
    static InternalCall<Camera*()> s_Call("VeltoEngine.Camera::get_main()");
    return s_Call();
}

Ref<Camera> Camera::get_current()
{
    static InternalCall<Camera*()> s_Call("VeltoEngine.Camera::get_current()");
    return s_Call();
}

// Returns an array supplied by the engine; GetAllCameras works on an array the caller already has,
// which suits code that asks often.
Ref<Array<Camera>> Camera::get_allCameras()
{
    static InternalCall<Array<Camera>*()> s_Call("VeltoEngine.Camera::get_allCameras()");
    return s_Call();
}

int32_t Camera::get_allCamerasCount()
{
    static InternalCall<int32_t()> s_Call("VeltoEngine.Camera::get_allCamerasCount()");
    return s_Call();
}

// The array must be allocated beforehand, and get_allCamerasCount gives a size to allocate. The
// integer the engine returns is passed on unchanged.
int32_t Camera::GetAllCameras(Ref<Array<Camera>> cameras)
{
    static InternalCall<int32_t(Array<Camera>*)> s_Call("VeltoEngine.Camera::GetAllCameras(VeltoEngine.Camera[])");
    return s_Call(cameras.Get());
}

float Camera::get_nearClipPlane()
{
    static InternalCall<float(Camera*)> s_Call("VeltoEngine.Camera::get_nearClipPlane()");
    return s_Call(this);
}

float Camera::get_farClipPlane()
{
    static InternalCall<float(Camera*)> s_Call("VeltoEngine.Camera::get_farClipPlane()");
    return s_Call(this);
}

float Camera::get_depth()
{
    static InternalCall<float(Camera*)> s_Call("VeltoEngine.Camera::get_depth()");
    return s_Call(this);
}

int32_t Camera::get_targetDisplay()
{
    static InternalCall<int32_t(Camera*)> s_Call("VeltoEngine.Camera::get_targetDisplay()");
    return s_Call(this);
}

Vector3 Camera::ScreenToViewportPoint(Vector3 position)
{
    static InternalCall<void(Camera*, Vector3f*, Vector3f*)> s_Call(
        "VeltoEngine.Camera::INTERNAL_CALL_ScreenToViewportPoint(VeltoEngine.Camera,VeltoEngine.Vector3&,"
        "VeltoEngine.Vector3&)");
    // The scripting vector is converted to the engine's type before its address is passed. The
    // result starts at zero so that it has a defined value before the engine writes to it.
    Vector3f point = ToEngineValue(position);
    Vector3f result(0.0f, 0.0f, 0.0f);
    s_Call(this, &point, &result);
    return FromEngineValue<Vector3>(result);
}

// Comes back as a plain 32-bit integer, to be treated as a set of bits; with bit 31 set it reads
// as negative, so test bits with a mask instead of comparing sizes.
int32_t Camera::get_cullingMask()
{
    static InternalCall<int32_t(Camera*)> s_Call("VeltoEngine.Camera::get_cullingMask()");
    return s_Call(this);
}

int32_t Camera::get_eventMask()
{
    static InternalCall<int32_t(Camera*)> s_Call("VeltoEngine.Camera::get_eventMask()");
    return s_Call(this);
}

// Returned as the engine's plain integer, with no check or conversion to an enumeration here.
int32_t Camera::get_clearFlags()
{
    static InternalCall<int32_t(Camera*)> s_Call("VeltoEngine.Camera::get_clearFlags()");
    return s_Call(this);
}

// Typed as the general Object although the setter takes a RenderTexture, so a caller that needs
// the texture's own members has to cast.
Ref<Object> Camera::get_targetTexture()
{
    static InternalCall<Object*(Camera*)> s_Call("VeltoEngine.Camera::get_targetTexture()");
    return s_Call(this);
}

void Camera::set_targetTexture(Ref<RenderTexture> texture)
{
    // The pointer parameter is declared as Object, to which the texture pointer converts by
    // itself, while the signature string still names RenderTexture.
    static InternalCall<void(Camera*, Object*)> s_Call(
        "VeltoEngine.Camera::set_targetTexture(VeltoEngine.RenderTexture)");
    s_Call(this, texture.Get());
}

// Calls the engine function that takes the camera as an explicit argument straight away, with no
// separate static wrapper as AudioSource::Pause has.
void Camera::ResetAspect()
{
    static InternalCall<void(Camera*)> s_Call("VeltoEngine.Camera::INTERNAL_CALL_ResetAspect(VeltoEngine.Camera)");
    s_Call(this);
}

void Camera::Render()
{
    static InternalCall<void(Camera*)> s_Call("VeltoEngine.Camera::Render()");
    s_Call(this);
}

Rect Camera::get_pixelRect()
{
    static InternalCall<void(Camera*, Rect*)> s_Call("VeltoEngine.Camera::INTERNAL_get_pixelRect(VeltoEngine.Rect&)");
    // The engine writes straight into the scripting Rect, with no conversion as there is for
    // vectors, so the layout of Rect must stay the one the engine expects.
    Rect rect(0.0f, 0.0f, 0.0f, 0.0f);
    s_Call(this, &rect);
    return rect;
}

// Same steps as ScreenToViewportPoint: convert the point, let the engine fill the result, convert
// it back. The caller's vector is a by-value copy and isn't changed.
Vector3 Camera::WorldToScreenPoint(Vector3 position)
{
    static InternalCall<void(Camera*, Vector3f*, Vector3f*)> s_Call(
        "VeltoEngine.Camera::INTERNAL_CALL_WorldToScreenPoint(VeltoEngine.Camera,VeltoEngine.Vector3&,"
        "VeltoEngine.Vector3&)");
    Vector3f point = ToEngineValue(position);
    Vector3f result(0.0f, 0.0f, 0.0f);
    s_Call(this, &point, &result);
    return FromEngineValue<Vector3>(result);
}

// Goes the opposite way to WorldToScreenPoint. Both signatures have the same shape, so only the
// name in the string tells the two calls apart, and a mix-up would still compile.
Vector3 Camera::ScreenToWorldPoint(Vector3 position)
{
    static InternalCall<void(Camera*, Vector3f*, Vector3f*)> s_Call(
        "VeltoEngine.Camera::INTERNAL_CALL_ScreenToWorldPoint(VeltoEngine.Camera,VeltoEngine.Vector3&,"
        "VeltoEngine.Vector3&)");
    Vector3f point = ToEngineValue(position);
    Vector3f result(0.0f, 0.0f, 0.0f);
    s_Call(this, &point, &result);
    return FromEngineValue<Vector3>(result);
}

Ray Camera::ScreenPointToRay(Vector3 position)
{
    static InternalCall<void(Camera*, Vector3f*, Ray*)> s_Call(
        "VeltoEngine.Camera::INTERNAL_CALL_ScreenPointToRay(VeltoEngine.Camera,VeltoEngine.Vector3&,"
        "VeltoEngine.Ray&)");
    Vector3f point = ToEngineValue(position);
    // Only the point needs converting; the engine fills the scripting Ray in place. Origin and
    // direction are zeroed first so that the ray holds defined values before the call.
    Ray ray;
    ray.m_Origin = Vector3(0.0f, 0.0f, 0.0f);
    ray.m_Direction = Vector3(0.0f, 0.0f, 0.0f);
    s_Call(this, &point, &ray);
    return ray;
}

float Camera::get_orthographicSize()
{
    static InternalCall<float(Camera*)> s_Call("VeltoEngine.Camera::get_orthographicSize()");
    return s_Call(this);
}

void Camera::set_orthographicSize(float size)
{
    static InternalCall<void(Camera*, float)> s_Call("VeltoEngine.Camera::set_orthographicSize(System.Single)");
    s_Call(this, size);
}

float Camera::get_aspect()
{
    static InternalCall<float(Camera*)> s_Call("VeltoEngine.Camera::get_aspect()");
    return s_Call(this);
}

// The rectangle arrives by value, so the address handed over is that of a local copy which lasts
// until the call returns. The caller's rectangle can't be altered through it.
void Camera::set_rect(Rect rect)
{
    static InternalCall<void(Camera*, Rect*)> s_Call("VeltoEngine.Camera::INTERNAL_set_rect(VeltoEngine.Rect&)");
    s_Call(this, &rect);
}

Vector3 Camera::ViewportToWorldPoint(Vector3 position)
{
    static InternalCall<void(Camera*, Vector3f*, Vector3f*)> s_Call(
        "VeltoEngine.Camera::INTERNAL_CALL_ViewportToWorldPoint(VeltoEngine.Camera,VeltoEngine.Vector3&,"
        "VeltoEngine.Vector3&)");
    Vector3f point = ToEngineValue(position);
    // Starts from a converted zero vector and copies the components out one by one; the outcome is
    // the same kind of value the other point conversions return.
    Vector3f world = ToEngineValue(Vector3(0.0f, 0.0f, 0.0f));
    s_Call(this, &point, &world);
    return Vector3(world.x, world.y, world.z);
}

// The ray is passed by the address of the by-value parameter, in the scripting layout. Distance
// and layer mask go on unchanged, so any limiting by the camera's own masks must come from the
// caller or the engine. The result is the game object itself, without a hit point or distance.
Ref<GameObject> Camera::RaycastTry(Ray ray, float distance, int32_t layerMask)
{
    static InternalCall<GameObject*(Camera*, Ray*, float, int32_t)> s_Call(
        "VeltoEngine.Camera::INTERNAL_CALL_RaycastTry(VeltoEngine.Camera,VeltoEngine.Ray&,System.Single,"
        "System.Int32)");
    return s_Call(this, &ray, distance, layerMask);
}

// Takes the same arguments as RaycastTry but asks a different engine function, so a caller that
// wants both kinds of hit has to make both calls.
Ref<GameObject> Camera::RaycastTry2D(Ray ray, float distance, int32_t layerMask)
{
    static InternalCall<GameObject*(Camera*, Ray*, float, int32_t)> s_Call(
        "VeltoEngine.Camera::INTERNAL_CALL_RaycastTry2D(VeltoEngine.Camera,VeltoEngine.Ray&,System.Single,"
        "System.Int32)");
    return s_Call(this, &ray, distance, layerMask);
}

namespace
{
// Shared by the three FireOn methods so that the null test stands in one place. With no
// subscribers the list reference is null and invoking it would fail, so the call is skipped. The
// camera itself isn't tested and reaches the handlers as it was given.
void FireCameraCallbacks(const Ref<Camera::CameraEventCallback>& callbacks, const Ref<Camera>& camera)
{
    if (callbacks.GetObject() != nullptr)
        callbacks->Invoke(camera);
}
} // namespace

// The list is static and serves every camera, so a handler has to look at the camera it is given
// to tell which one it was run for.
void Camera::FireOnPreCull(Ref<Camera> camera)
{
    FireCameraCallbacks(Statics<Camera>().preCullCallbacks, camera);
}

// Runs a list separate from the pre-cull one; a handler that wants both moments must be added to
// both.
void Camera::FireOnPreRender(Ref<Camera> camera)
{
    FireCameraCallbacks(Statics<Camera>().preRenderCallbacks, camera);
}

// Reads the list afresh from the static field on each call, as its two siblings do, so handlers
// added since the last camera are included.
void Camera::FireOnPostRender(Ref<Camera> camera)
{
    FireCameraCallbacks(Statics<Camera>().postRenderCallbacks, camera);
}

void Camera::DescribeClass(ambrel::ClassBuilder<Camera>& c)
{
    constexpr uint32_t kPrivateStatic = ambrel::kMethodPrivate | ambrel::kMethodStatic;
    // The three callback lists are described as static fields without a private flag, unlike the
    // audio configuration event, whose field is private behind an add and remove pair. The FireOn
    // methods are described as private and static, and the name strings must stay as they are for
    // lookups by name.
    c.Parent<Behaviour>()
        .Flags(ambrel::kTypeAttrSealed)
        .StaticField("preCullCallbacks", &s_Statics.preCullCallbacks)
        .StaticField("preRenderCallbacks", &s_Statics.preRenderCallbacks)
        .StaticField("postRenderCallbacks", &s_Statics.postRenderCallbacks)
        .Method<&Camera::get_main>("get_main")
        .Method<&Camera::get_current>("get_current")
        .Method<&Camera::get_allCameras>("get_allCameras")
        .Method<&Camera::get_allCamerasCount>("get_allCamerasCount")
        .Method<&Camera::GetAllCameras>("GetAllCameras")
        .Method<&Camera::get_nearClipPlane>("get_nearClipPlane")
        .Method<&Camera::get_farClipPlane>("get_farClipPlane")
        .Method<&Camera::get_cullingMask>("get_cullingMask")
        .Method<&Camera::get_eventMask>("get_eventMask")
        .Method<&Camera::get_clearFlags>("get_clearFlags")
        .Method<&Camera::get_targetTexture>("get_targetTexture")
        .Method<&Camera::get_pixelRect>("get_pixelRect")
        .Method<&Camera::get_orthographicSize>("get_orthographicSize")
        .Method<&Camera::set_orthographicSize>("set_orthographicSize")
        .Method<&Camera::get_aspect>("get_aspect")
        .Method<&Camera::set_rect>("set_rect")
        .Method<&Camera::ScreenPointToRay>("ScreenPointToRay")
        .Method<&Camera::ScreenToWorldPoint>("ScreenToWorldPoint")
        .Method<&Camera::ViewportToWorldPoint>("ViewportToWorldPoint")
        .Method<&Camera::WorldToScreenPoint>("WorldToScreenPoint")
        .Method<&Camera::RaycastTry>("RaycastTry", ambrel::kMethodPrivate)
        .Method<&Camera::RaycastTry2D>("RaycastTry2D", ambrel::kMethodPrivate)
        .Method<&Camera::FireOnPreCull>("FireOnPreCull", kPrivateStatic)
        .Method<&Camera::FireOnPreRender>("FireOnPreRender", kPrivateStatic)
        .Method<&Camera::FireOnPostRender>("FireOnPostRender", kPrivateStatic);
}

// Tests this one element and reduces the engine's integer answer to a boolean, where any non-zero
// value is a hit.
bool GUIElement::HitTest(Vector3 screenPosition)
{
    static InternalCall<int32_t(GUIElement*, Vector3f*, Camera*)> s_Call(
        "VeltoEngine.GUIElement::INTERNAL_CALL_HitTest(VeltoEngine.GUIElement,VeltoEngine.Vector3&,VeltoEngine."
        "Camera)");
    Vector3f point = ToEngineValue(screenPosition);
    // No camera: the element's rectangle on the whole screen.
    return s_Call(this, &point, nullptr) != 0;
}

void GUIElement::DescribeClass(ambrel::ClassBuilder<GUIElement>& c)
{
    // Not flagged as sealed, unlike GUILayer and Camera, so other classes can derive from it.
    c.Parent<Behaviour>().Method<&GUIElement::HitTest>("HitTest");
}

// Asks the layer instead of a single element, so the answer is the element itself and not just yes
// or no. The position is converted first, as in the camera's point methods.
Ref<GUIElement> GUILayer::HitTest(Vector3 screenPosition)
{
    static InternalCall<GUIElement*(GUILayer*, Vector3f*)> s_Call(
        "VeltoEngine.GUILayer::INTERNAL_CALL_HitTest(VeltoEngine.GUILayer,VeltoEngine.Vector3&)");
    Vector3f point = ToEngineValue(screenPosition);
    return s_Call(this, &point);
}

void GUILayer::DescribeClass(ambrel::ClassBuilder<GUILayer>& c)
{
    c.Parent<Behaviour>().Flags(ambrel::kTypeAttrSealed).Method<&GUILayer::HitTest>("HitTest");
}

// The callback delegate is added beside Camera under its nested name, with a slash between the
// outer and the inner class. A class left out of this list would not be added to the image here,
// even if it has a DescribeClass.
void DescribeCameraClasses(ambrel::ImageBuilder& image)
{
    image.Add<Camera>("VeltoEngine", "Camera");
    image.Add<Camera::CameraEventCallback>("VeltoEngine", "Camera/CameraEventCallback");
    image.Add<GUIElement>("VeltoEngine", "GUIElement");
    image.Add<GUILayer>("VeltoEngine", "GUILayer");
}
} // namespace VeltoEngine
