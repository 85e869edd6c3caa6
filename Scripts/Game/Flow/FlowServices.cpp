/*
 * Describes GUICamera, DebugWindow and AutoPlayer to the class builder and supplies their method
 * bodies. Several of those bodies just raise through RaiseNotBuiltYet, and these are the ones
 * registered as virtual, so that a derived class can take their place. The working part is in
 * GUICamera: it opens the level end screen and tests whether a new touch or click belongs to the
 * GUI. That test goes through the virtual IsPointerOverGUIFor, so it needs an override as soon as
 * there is a pointer to test.
 */
#include "Scripts/Game/Flow/FlowServices.h"

#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/SocialCenter.h"
#include "Scripts/VeltoEngine/Input.h"

namespace tovanix
{
namespace
{
constexpr uint32_t kFlowServicesVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
}

bool GUICamera::IsEndScreenBusy()
{
    return levelEndScreen->IsOpenOrPending();
}

void GUICamera::ShowLevelEndScreen()
{
    // The stack is given the name of the screen's game object, not a reference, so the object must
    // carry the name under which the stack knows the screen.
    Ref<DialogEndGame> screen = levelEndScreen;
    screenStack->Show(screen->get_gameObject()->get_name());
    overlay->SetShown(true);
}

Ref<VeltoEngine::GameObject> GUICamera::FindTowerPrefab(Ref<System::String>)
{
    RaiseNotBuiltYet("GUICamera::FindTowerPrefab");
}
void GUICamera::RestoreTowerBar()
{
    RaiseNotBuiltYet("GUICamera::RestoreTowerBar");
}
bool GUICamera::IsPointerOverGUIFor(int32_t)
{
    RaiseNotBuiltYet("GUICamera::IsPointerOverGUIFor");
}
// An enabled loading screen claims the pointer before any touch is read. After that, touches in
// phase 0 are asked in index order and the first hit ends the search, so later touches are not
// passed to IsPointerOverGUIFor in this call.
bool GUICamera::IsPointerOverGUI()
{
    // Never creates the loading screen: without one it is not up.
    if (GUILoadingScreen::HasInstance())
    {
        Ref<GUILoadingScreen> loading = GUILoadingScreen::get_Instance();
        if (VeltoEngine::Object::Exists(loading) && loading->get_enabled())
            return true;
    }
    const int32_t count = VeltoEngine::Input::get_touchCount();
    for (int32_t i = 0; i < count; ++i)
    {
        const VeltoEngine::Touch touch = VeltoEngine::Input::GetTouch(i);
        if (touch.m_Phase == 0 && IsPointerOverGUIFor(touch.m_FingerId))
            return true;
    }
    // The mouse counts only when there is no touch at all, and it is passed on as finger 0.
    if (count == 0)
        return VeltoEngine::Input::GetMouseButtonDown(0) && IsPointerOverGUIFor(0);
    return false;
}
void GUICamera::HandleBack()
{
    RaiseNotBuiltYet("GUICamera::HandleBack");
}
void GUICamera::DescribeClass(ambrel::ClassBuilder<GUICamera>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(GUICamera, levelEndScreen)
        .VELTO_FIELD(GUICamera, screenStack)
        .VELTO_FIELD(GUICamera, overlay)
        .VELTO_FIELD(GUICamera, guiCheckDisabled)
        .StaticField("Instance", &s_Statics.Instance)
        .VELTO_METHOD(GUICamera, IsEndScreenBusy)
        .VELTO_METHOD(GUICamera, ShowLevelEndScreen)
        .VELTO_METHOD(GUICamera, FindTowerPrefab, kFlowServicesVirtual)
        .VELTO_METHOD(GUICamera, RestoreTowerBar, kFlowServicesVirtual)
        .VELTO_METHOD(GUICamera, IsGuiCheckDisabled)
        .VELTO_METHOD(GUICamera, IsPointerOverGUIFor, kFlowServicesVirtual)
        .VELTO_METHOD(GUICamera, IsPointerOverGUI)
        .VELTO_METHOD(GUICamera, HandleBack, kFlowServicesVirtual);
}

void DebugWindow::ReapplyAutoPlayer()
{
    RaiseNotBuiltYet("DebugWindow::ReapplyAutoPlayer");
}
void DebugWindow::DescribeClass(ambrel::ClassBuilder<DebugWindow>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(DebugWindow, doubleMoney)
        .VELTO_FIELD(DebugWindow, extraMoney)
        .VELTO_FIELD(DebugWindow, infiniteLives)
        .VELTO_FIELD(DebugWindow, showHealthBars)
        .VELTO_FIELD(DebugWindow, maxAutoRestarts)
        .StaticField("Instance", &s_Statics.Instance)
        .VELTO_METHOD(DebugWindow, ReapplyAutoPlayer, kFlowServicesVirtual);
}

void AutoPlayer::RequestRetry()
{
    RaiseNotBuiltYet("AutoPlayer::RequestRetry");
}
void AutoPlayer::StoreNextStage()
{
    RaiseNotBuiltYet("AutoPlayer::StoreNextStage");
}
void AutoPlayer::DescribeClass(ambrel::ClassBuilder<AutoPlayer>& c)
{
    // The four fields are flagged private and not serialized: they are working state of a run, not
    // settings of the scene.
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(AutoPlayer, restartCount, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_FIELD(AutoPlayer, savedSpeed, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_FIELD(AutoPlayer, restartOnLifeLost, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_FIELD(AutoPlayer, sellIdleTowerTypes, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_METHOD(AutoPlayer, RequestRetry, kFlowServicesVirtual)
        .VELTO_METHOD(AutoPlayer, StoreNextStage, kFlowServicesVirtual);
}

} // namespace tovanix
