#pragma once
// The coin fixture's running battle with the real power-up manager: an
// AbilityManager replaces the battle's double, a GUI camera double records
// the power-up flag, and the engine's input natives are stand-ins the tests
// script (mouse position and button, the Space key, acceleration, screen
// orientation, the number of cameras; the cameras are the main camera
// repeated). Pickups and buttons are made live under the fixture's root and
// started by hand; the manager's and buttons' per-frame updates are called
// by the tests, the game clock by Frame().
#include <string>
#include <utility>
#include <vector>

#include "Platform/corlib/List.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/Game/Combat/AbilityManager.h"
#include "Scripts/Game/Combat/GUIButtonPowerUp.h"
#include "Scripts/Game/Combat/Template.h"
#include "Scripts/Game/Tests/Combat/CoinFixture.h"

namespace GameTests
{
inline bool Same(VeltoEngine::Vector3 a, VeltoEngine::Vector3 b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
inline bool Same(VeltoEngine::Vector2 a, float x, float y)
{
    return a.x == x && a.y == y;
}

class PowerUpGuiDouble : public GUICameraDouble
{
public:
    void SetPowerUpButtonFlag(bool flag) override
    {
        Calls().push_back(std::string("Gui.SetPowerUpButtonFlag ") + (flag ? "1" : "0"));
    }
};

struct PowerUpInput
{
    VeltoEngine::Vector3 mouse{0.0f, 0.0f, 0.0f};
    bool held = false;
    bool released = false;
    bool boostKey = false;
    VeltoEngine::Vector3 acceleration{0.0f, 0.0f, -1.0f};
    int32_t orientation = 1;
    int32_t cameras = 2;
};
PowerUpInput& TestInput();
// What the resource loader finds: these objects, by their names.
using ResourceList = System::Collections::Generic::List<VeltoEngine::GameObject>;
Ref<ResourceList>& TestResources();

class PowerUpFixture : public CoinFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    template <typename T>
    Ref<T> MakePickup(VeltoEngine::Vector3 at, const std::string& name = "Pickup")
    {
        GameObject* object = MakeObject(name, m_Root);
        object->GetTransform()->SetPosition(Vector3f(at.x, at.y, at.z));
        Ref<T> pickup = ScriptOf<T>(AddScript<T>(*object));
        pickup->Init();
        return pickup;
    }
    // A prefab (under the inactive prefab root) carrying T.
    template <typename T>
    Ref<T> MakeEffectPrefab(const std::string& name)
    {
        GameObject* object = MakeObject(name, m_PrefabRoot);
        return ScriptOf<T>(AddScript<T>(*object));
    }
    // A button with an icon quad; hidden until it holds a pickup.
    Ref<tovanix::GUIButtonPowerUp> MakeButton(const std::string& name);
    // The manager's slots, in fill order.
    void SetSlots(Ref<tovanix::GUIButtonPowerUp> first, Ref<tovanix::GUIButtonPowerUp> second = nullptr);
    // Taps the pickup and runs the step that hands it to the manager.
    void TapAndCollect(Ref<tovanix::Template> pickup);
    // One engine frame: the game clock, then the manager's update.
    void FrameWithManager();
    // Whether the calls since the last clear hold the line, and how often.
    int32_t Count(const std::string& line);
    static bool Alive(Ref<VeltoEngine::Object> object) { return VeltoEngine::Object::Exists(object); }
    // Whether the object is gone once the engine has run its deferred
    // destruction (one script frame).
    static bool Gone(Ref<VeltoEngine::Object> object)
    {
        RunScriptTestFrame();
        return !VeltoEngine::Object::Exists(object);
    }

    static inline Ref<tovanix::AbilityManager> abilities;
    static inline Ref<PowerUpGuiDouble> powerUpGui;
    static inline Ref<tovanix::PowerUpEventHandler> s_Collected, s_Started, s_Ended;
    static inline Ref<tovanix::TemplateEventHandler> s_Spawned, s_Lost;
};
} // namespace GameTests
