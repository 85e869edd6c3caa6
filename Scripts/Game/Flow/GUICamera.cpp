#include "Scripts/Game/Flow/GUICamera.h"

#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/GUILoadingScreen.h"
#include "Scripts/VeltoEngine/Input.h"

namespace tovanix
{
namespace
{
constexpr uint32_t kGUICameraVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
}

bool GUICamera::IsEndScreenBusy()
{
    return levelEndScreen->IsOpenOrPending();
}

void GUICamera::ShowLevelEndScreen()
{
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
    if (count == 0)
        return VeltoEngine::Input::GetMouseButtonDown(0) && IsPointerOverGUIFor(0);
    return false;
}
void GUICamera::HandleBack()
{
    RaiseNotBuiltYet("GUICamera::HandleBack");
}
void GUICamera::ShowPauseScreen(bool)
{
    RaiseNotBuiltYet("GUICamera::ShowPauseScreen");
}
void GUICamera::HideInfoPanel()
{
    RaiseNotBuiltYet("GUICamera::HideInfoPanel");
}
void GUICamera::ShowConfirmDialog(bool, int32_t)
{
    RaiseNotBuiltYet("GUICamera::ShowConfirmDialog");
}
void GUICamera::ShowHelpPage(bool, int32_t)
{
    RaiseNotBuiltYet("GUICamera::ShowHelpPage");
}
void GUICamera::QueueHelpPage(bool, int32_t)
{
    RaiseNotBuiltYet("GUICamera::QueueHelpPage");
}
void GUICamera::ShowHint(bool, Ref<System::String>, int32_t)
{
    RaiseNotBuiltYet("GUICamera::ShowHint");
}
void GUICamera::ShowHintWithNumber(bool, Ref<System::String>, int32_t, int32_t)
{
    RaiseNotBuiltYet("GUICamera::ShowHintWithNumber");
}
void GUICamera::CloseHint()
{
    RaiseNotBuiltYet("GUICamera::CloseHint");
}
void GUICamera::ShowTimerScreen(bool)
{
    RaiseNotBuiltYet("GUICamera::ShowTimerScreen");
}
void GUICamera::SetPowerUpButtonFlag(bool)
{
    RaiseNotBuiltYet("GUICamera::SetPowerUpButtonFlag");
}
void GUICamera::QuitToMenu()
{
    RaiseNotBuiltYet("GUICamera::QuitToMenu");
}
void GUICamera::AddTowerButton(Ref<VeltoEngine::GameObject>)
{
    RaiseNotBuiltYet("GUICamera::AddTowerButton");
}
void GUICamera::RemoveTowerButton(Ref<VeltoEngine::GameObject>)
{
    RaiseNotBuiltYet("GUICamera::RemoveTowerButton");
}
void GUICamera::AddSpecialTowerButton()
{
    RaiseNotBuiltYet("GUICamera::AddSpecialTowerButton");
}
void GUICamera::RemoveSpecialTowerButton()
{
    RaiseNotBuiltYet("GUICamera::RemoveSpecialTowerButton");
}
void GUICamera::SetTowerButtonLocked(Ref<VeltoEngine::GameObject>, bool)
{
    RaiseNotBuiltYet("GUICamera::SetTowerButtonLocked");
}
void GUICamera::SetTowerButtonWobbling(Ref<VeltoEngine::GameObject>, bool)
{
    RaiseNotBuiltYet("GUICamera::SetTowerButtonWobbling");
}
void GUICamera::LockAllTowerButtons(bool)
{
    RaiseNotBuiltYet("GUICamera::LockAllTowerButtons");
}
Ref<System::Collections::Generic::List<GUITowerButton>> GUICamera::GetShownTowerButtons()
{
    RaiseNotBuiltYet("GUICamera::GetShownTowerButtons");
}
Ref<VeltoEngine::GameObject> GUICamera::GetTowerPrefab(Ref<System::String>)
{
    RaiseNotBuiltYet("GUICamera::GetTowerPrefab");
}
void GUICamera::ResetTowerBar()
{
    RaiseNotBuiltYet("GUICamera::ResetTowerBar");
}
void GUICamera::SaveTowerBar()
{
    RaiseNotBuiltYet("GUICamera::SaveTowerBar");
}
Ref<VeltoEngine::Camera> GUICamera::GetCamera()
{
    RaiseNotBuiltYet("GUICamera::GetCamera");
}
VeltoEngine::Vector3 GUICamera::GetScreenTopRight()
{
    RaiseNotBuiltYet("GUICamera::GetScreenTopRight");
}
VeltoEngine::Vector3 GUICamera::GetScreenBottomLeft()
{
    RaiseNotBuiltYet("GUICamera::GetScreenBottomLeft");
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
        .VELTO_METHOD(GUICamera, FindTowerPrefab, kGUICameraVirtual)
        .VELTO_METHOD(GUICamera, RestoreTowerBar, kGUICameraVirtual)
        .VELTO_METHOD(GUICamera, IsGuiCheckDisabled)
        .VELTO_METHOD(GUICamera, IsPointerOverGUIFor, kGUICameraVirtual)
        .VELTO_METHOD(GUICamera, IsPointerOverGUI)
        .VELTO_METHOD(GUICamera, HandleBack, kGUICameraVirtual);
}

void GUITowerButton::DescribeClass(ambrel::ClassBuilder<GUITowerButton>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>();
}
} // namespace tovanix
