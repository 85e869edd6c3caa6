#pragma once
// tovanix.TapSelection: turns the pointer events of TouchController into
// actions on the battlefield. A press casts a ray from the main camera: the
// pickup layer (13) gets the tap message; otherwise, unless the GUI takes the
// pointer, the tower layer (14) is tested and the tapped tower selected (its
// tower menu opens). A held finger sweeps the pickup layer every frame and
// leaves a touch effect under it. Rays are unlimited and their hits are used
// in the order the physics query reports them.
#include <cstdint>

#include "Scripts/Game/Flow/TouchController.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Ray.h"

namespace tovanix
{
class TapSelection : public VeltoEngine::MonoBehaviour
{
public:
    static constexpr int32_t kPickupMask = 1 << 13;
    static constexpr int32_t kTowerMask = 1 << 14;
    static constexpr int32_t kTouchEffect = 34;
    // A debug tap hits the first monster whose radius plus this reaches the
    // tapped ground point.
    static constexpr float kDebugDamageRange = 0.1f;
    static constexpr float kDebugDamage = 100.0f;

    bool debugDamageTaps = false;
    Ref<VeltoEngine::GameObject> selected;
    bool busy = false;
    Ref<TouchHandler> beganHandler;
    Ref<TouchHandler> heldHandler;
    Ref<TouchBackHandler> backHandler;

    struct StaticFields
    {
        Ref<TapSelection> Instance;
        bool tapInputEnabled; // true from the static constructor
    };
    static inline StaticFields s_Statics;
    static void StaticConstructor() { s_Statics.tapInputEnabled = true; }
    static Ref<TapSelection> get_Instance() { return Statics<TapSelection>().Instance; }

    bool IsBusy() { return busy; }
    void SetBusy(bool value) { busy = value; }
    static bool GetInputEnabled() { return Statics<TapSelection>().tapInputEnabled; }
    static void SetInputEnabled(bool enabled) { Statics<TapSelection>().tapInputEnabled = enabled; }
    // The engine's mouse-button queries; false while tap input is disabled.
    static bool GetMouseButtonDown(int32_t button);
    static bool GetMouseButton(int32_t button);
    static bool GetMouseButtonUp(int32_t button);

    // Sends the tap message to every pickup along the ray while the level
    // runs or has ended; true when something was hit.
    static bool SendTapToPickups(VeltoEngine::Ray ray);
    bool SelectTowerAlongRay(VeltoEngine::Ray ray);
    void Deselect();
    static void PlayTouchEffect(VeltoEngine::Vector3 screenPoint);
    bool DebugDamageAt(VeltoEngine::Vector3 screenPoint);

    void OnTouchBegan(int32_t fingerId);
    void OnTouchHeld(int32_t fingerId);
    void OnBackRequested();

    void Awake();
    void OnDestroy();

    static void DescribeClass(ambrel::ClassBuilder<TapSelection>& c);
};
} // namespace tovanix
