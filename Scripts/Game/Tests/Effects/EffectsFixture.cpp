/*
 * Builds and clears the world the effect tests run in: fake natives for frame time and touches, a
 * screen of fixed size and a reset game clock. The touch list is a process-wide vector that the
 * registered natives read and the fixture writes, so it is emptied both before and after a test.
 * Objects made for a test are remembered by instance ID and destroyed before the shared state is
 * put back.
 */
#include "Scripts/Game/Tests/Effects/EffectsFixture.h"

#include "Runtime/objects/BaseObject.h"
#include "Runtime/platform/ScreenManager.h"
#include "Runtime/platform/ScreenState.h"
#include "Scripts/Game/Flow/GameClock.h"
#include "Scripts/Game/Flow/HelperClass.h"
#include "Scripts/Game/Tests/Flow/BattleFixture.h"

namespace GameTests
{
namespace
{
std::vector<VeltoEngine::Touch>& EffectsTouchList()
{
    static std::vector<VeltoEngine::Touch> s_Touches;
    return s_Touches;
}

int32_t EffectsTouchCount()
{
    return static_cast<int32_t>(EffectsTouchList().size());
}

// Writes through an untyped pointer, so the caller must pass storage for a VeltoEngine::Touch. An
// index outside the list throws std::out_of_range.
void EffectsGetTouch(int32_t index, void* touch)
{
    *static_cast<VeltoEngine::Touch*>(touch) = EffectsTouchList().at(static_cast<size_t>(index));
}

} // namespace

void EnsureEffectsNatives()
{
    static bool s_Ready = false;
    if (s_Ready)
        return;
    s_Ready = true;
    EnsureBattleNatives();
    ambrel::AddInternalCall("VeltoEngine.Input::get_touchCount", &EffectsTouchCount);
    ambrel::AddInternalCall("VeltoEngine.Input::INTERNAL_CALL_GetTouch", &EffectsGetTouch);
}

void EffectsFixture::SetUp()
{
    ProgressFixture::SetUp();
    EnsureEffectsNatives();
    Natives() = BattleNatives();
    Touches().clear();
    // The screen through the engine's own screen manager, 1000 x 500.
    ResetScreenState();
    GetScreenState().width = 1000;
    GetScreenState().height = 500;
    CreateScreenManager();
    Statics<tovanix::GameClock>().Stepped = nullptr;
    Statics<tovanix::GameClock>().deltaTime = 0.0f;
    Statics<tovanix::HelperClass>().Instance = nullptr;
}

// Walks the IDs newest first. An ID that no longer resolves gives null, the cast stays null and
// the entry is skipped.
void EffectsFixture::TearDown()
{
    // Objects a test destroyed are gone already.
    for (auto it = m_EffectObjects.rbegin(); it != m_EffectObjects.rend(); ++it)
        if (auto* object = dynamic_cast<GameObject*>(ResolveInstanceID(*it)))
            DestroyScriptTestObject(object);
    m_EffectObjects.clear();
    RunScriptTestFrame();
    Statics<tovanix::GameClock>().Stepped = nullptr;
    Statics<tovanix::GameClock>().deltaTime = 1.0f / 60.0f;
    Natives() = BattleNatives();
    Touches().clear();
    ReleaseScreenManager();
    ResetScreenState();
    ProgressFixture::TearDown();
}

void EffectsFixture::SetFrameDelta(float seconds)
{
    Natives().frameDelta = seconds;
    Natives().timeScale = 1.0f;
}

void EffectsFixture::GameStep(float seconds)
{
    Statics<tovanix::GameClock>().deltaTime = seconds;
    // The delta is already set here, so handlers read the new step. The list is null when nothing
    // has subscribed since SetUp.
    Ref<tovanix::GameClockHandler> handlers = Statics<tovanix::GameClock>().Stepped;
    if (handlers.GetObject() != nullptr)
        handlers->Invoke();
}

std::vector<VeltoEngine::Touch>& EffectsFixture::Touches()
{
    return EffectsTouchList();
}

void EffectsFixture::SetTouch(int32_t finger, float dx, float dy, int32_t phase)
{
    VeltoEngine::Touch touch{};
    touch.m_FingerId = finger;
    touch.m_PositionDelta = VeltoEngine::Vector2(dx, dy);
    touch.m_Phase = phase;
    // Replaces the whole list with one touch; for several at once, fill Touches() directly.
    Touches().assign(1, touch);
}

GameObject* EffectsFixture::MakeObject(const char* name)
{
    GameObject* object = NewScriptTestObject(name);
    m_EffectObjects.push_back(object->GetInstanceID());
    return object;
}
} // namespace GameTests
