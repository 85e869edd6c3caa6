#pragma once
// The camera members the script core calls (the mouse-event pass and the
// game's camera code), the legacy screen GUI layer that answers which GUI
// element lies under a screen point, and that element's base. All are
// internal calls, except the three render callback lists the engine fires by
// name for every camera (before it culls, before it renders, after it has
// rendered): main thread only, plain static fields without locks.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/Behaviour.h"
#include "Scripts/VeltoEngine/Ray.h"
#include "Scripts/VeltoEngine/Rect.h"
#include "Scripts/VeltoEngine/ScriptDelegate.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace VeltoEngine
{
class GameObject;
class RenderTexture;

class Camera : public Behaviour
{
public:
    class CameraEventCallback : public ScriptAction<CameraEventCallback, Ref<Camera>>
    {
    };

    struct StaticFields
    {
        // Null while empty; nothing in the system subscribes, the engine
        // still fires them.
        Ref<CameraEventCallback> preCullCallbacks;
        Ref<CameraEventCallback> preRenderCallbacks;
        Ref<CameraEventCallback> postRenderCallbacks;
    };
    static inline StaticFields s_Statics;

    // Called by the engine by name with the camera; each invokes its list
    // (handlers in the order added) when it is not null.
    static void FireOnPreCull(Ref<Camera> camera);
    static void FireOnPreRender(Ref<Camera> camera);
    static void FireOnPostRender(Ref<Camera> camera);

    static Ref<Camera> get_main();
    // The camera rendering now (null outside rendering).
    static Ref<Camera> get_current();
    // A new array of the current cameras on every call.
    static Ref<Array<Camera>> get_allCameras();
    static int32_t get_allCamerasCount();
    // Fills the array with the current cameras; answers how many it wrote.
    static int32_t GetAllCameras(Ref<Array<Camera>> cameras);

    float get_nearClipPlane();
    float get_farClipPlane();
    // The drawing order among cameras: greater depths draw later, on top.
    float get_depth();
    int32_t get_targetDisplay();
    int32_t get_cullingMask();
    int32_t get_eventMask();
    int32_t get_clearFlags();
    Ref<Object> get_targetTexture();
    // Null renders to the screen again.
    void set_targetTexture(Ref<RenderTexture> texture);
    // The aspect follows the pixel rectangle (the screen or the target) again.
    void ResetAspect();
    // Renders the camera once, now, into its target.
    void Render();
    Rect get_pixelRect();
    Ray ScreenPointToRay(Vector3 position);
    // The orthographic half-height in world units.
    float get_orthographicSize();
    void set_orthographicSize(float size);
    // Width over height.
    float get_aspect();
    // The normalized viewport rectangle (fractions of the screen).
    void set_rect(Rect rect);
    // (x, y in pixels, z distance from the camera) to a world point.
    Vector3 ScreenToWorldPoint(Vector3 position);
    // (x, y in 0..1, z distance from the camera) to a world point.
    Vector3 ViewportToWorldPoint(Vector3 position);
    // A world point to (x, y in pixels, z distance from the camera).
    Vector3 WorldToScreenPoint(Vector3 position);
    // (x, y in pixels) to (x, y in 0..1 of the camera's viewport).
    Vector3 ScreenToViewportPoint(Vector3 position);

    // The game object of the nearest hit along the ray, or null.
    Ref<GameObject> RaycastTry(Ray ray, float distance, int32_t layerMask);
    Ref<GameObject> RaycastTry2D(Ray ray, float distance, int32_t layerMask);

    static void DescribeClass(ambrel::ClassBuilder<Camera>& c);
};

// A screen-space picture or text of the legacy GUI layer.
class GUIElement : public Behaviour
{
public:
    // Whether the element's screen rectangle holds the point (pixels).
    bool HitTest(Vector3 screenPosition);

    static void DescribeClass(ambrel::ClassBuilder<GUIElement>& c);
};

class GUILayer : public Behaviour
{
public:
    // The GUI element at the screen point, or null.
    Ref<GUIElement> HitTest(Vector3 screenPosition);

    static void DescribeClass(ambrel::ClassBuilder<GUILayer>& c);
};

void DescribeCameraClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine
