#pragma once
// The fixture battle with the battle input on it: a main camera (size 5,
// at (0, 10, 0), looking straight down) carrying CameraIntroZoom and
// CameraInput, TouchController, TapSelection and HelperClass on an input
// object, Drag on its own object, and sphere colliders on the pickup (13) and
// tower (14) layers in the physics scene. The engine's input, screen, time and
// camera natives are stand-ins the tests script: touches and the mouse are
// set per frame, and the camera maps screen pixels linearly onto the ground
// around its position (its ray points straight down from the camera's
// height). The rays are cast by the engine's physics natives; the fixture
// only counts the RaycastAll calls.
#include <ostream>
#include <string>
#include <vector>

#include "Scripts/Game/Flow/AspectLayout.h"
#include "Scripts/Game/Flow/HelperClass.h"
#include "Scripts/Game/Flow/TapSelection.h"
#include "Scripts/Game/Tests/Flow/BattleFixture.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/Input.h"
#include "Scripts/VeltoEngine/Physics.h"

namespace VeltoEngine
{
// Exact equality for the tests' expectations (the script type has none).
inline bool operator==(Vector3 a, Vector3 b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
inline void PrintTo(Vector3 v, std::ostream* out)
{
    *out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
} // namespace VeltoEngine

namespace GameTests
{
// Gets the tap message; records "Tap <name>".
class TapReceiverDouble : public VeltoEngine::MonoBehaviour
{
public:
    void OnTapped(VeltoEngine::Vector3 point);
};
// A tower that taps may select (m_Selectable); records "Tower.Select <name>".
class TowerInputDouble : public tovanix::Tower
{
public:
    bool m_Selectable = true;
    bool IsSelectable() override { return m_Selectable; }
    void Select() override;
};
// An object handed to Drag; records its drop and release messages. On its
// release it hands m_Next to the level's drag (finger 9) when set.
class DraggedDouble : public VeltoEngine::MonoBehaviour
{
public:
    Ref<VeltoEngine::GameObject> m_Next;
    void OnDragDropped();
    void OnDragReleased(bool released);
};
class TowerSelectDouble : public tovanix::GUIMenuTowerSelect
{
public:
    void OnEnable() {}
    void OnDisable() {}
    void Hide() override { Calls().push_back("TowerSelect.Hide"); }
    void Populate() override { Calls().push_back("TowerSelect.Populate"); }
    void Reset() override { Calls().push_back("TowerSelect.Reset"); }
};
// The main camera's component (the stand-in natives answer for it).
class CameraStandIn : public VeltoEngine::MonoBehaviour
{
};

// What the stand-in natives answer and saw.
struct InputWorld
{
    float time = 0.0f;
    std::vector<VeltoEngine::Touch> touches;
    VeltoEngine::Vector3 mouse{};
    // The wheel's turn this frame.
    VeltoEngine::Vector2 scroll{};
    bool mouseDown = false;
    bool mouseHeld = false;
    bool mouseUp = false;
    // The key code pressed this frame (0: none).
    int32_t keyDown = 0;
    int32_t width = 1136;
    int32_t height = 640;
    int32_t orientation = 3;
    std::vector<int32_t> orientationSets;
    int32_t deviceOrientation = 1;
    VeltoEngine::Vector3 acceleration{0.0f, 0.0f, -1.0f};
    float cameraSize = 5.0f;
    float farClip = 100.0f;
    VeltoEngine::Rect rect{0.0f, 0.0f, 1.0f, 1.0f};
    // RaycastAll calls made (each one cast into the physics scene).
    int32_t raycasts = 0;
};
InputWorld& World();

class InputFixture : public BattleFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The battle, then the GUI doubles; TapSelection and HelperClass are live.
    void BuildInputBattle();
    // A game object at (x, 0, z) with a sphere collider of radius `half`, on
    // the layer, with the tag.
    GameObject* AddBox(const char* name, int32_t layer, float x, float z, float half, const char* tag);
    template <typename T>
    Ref<T> AddTo(GameObject* object)
    {
        return ScriptOf<T>(AddScript<T>(*object));
    }
    // One touch this frame.
    static VeltoEngine::Touch MakeTouch(int32_t finger, int32_t phase, float x, float y);
    // The time advances by the battle's frame delta, then TouchController runs.
    void TouchFrame();
    // The screen point whose ground point is (x, z) with the camera at rest.
    VeltoEngine::Vector3 ScreenOf(float x, float z);

    static inline Ref<tovanix::TouchController> touch;
    static inline Ref<tovanix::TapSelection> tap;
    static inline Ref<tovanix::HelperClass> helper;
    static inline Ref<tovanix::CameraInput> cameraInput;
    static inline Ref<tovanix::CameraIntroZoom> intro;
    static inline Ref<tovanix::Drag> drag;
    static inline Ref<VeltoEngine::Camera> mainCamera;
    static inline Ref<VeltoEngine::Transform> cameraTransform;
    static inline Ref<ScreenStackDouble> screens;
    static inline Ref<GUICameraDouble> guiDouble;
    static inline Ref<TowerMenuDouble> towerMenu;
};
} // namespace GameTests
