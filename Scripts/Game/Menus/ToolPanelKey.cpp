/*
 * Toggles a tool panel with one key in debug builds: Update looks for the panel's root object,
 * destroys it if found, and otherwise loads the panel's scene.
 */
#include "Scripts/Game/Menus/ToolPanelKey.h"

#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Input.h"
#include "Scripts/VeltoEngine/Object.h"
#include "Scripts/VeltoEngine/SceneManagement.h"

namespace tovanix
{
void ToolPanelKey::Awake()
{
    // Keeps the key alive across scene changes, so it works wherever the player is.
    VeltoEngine::Object::DontDestroyOnLoad(Ref<VeltoEngine::Object>(get_gameObject()));
}

void ToolPanelKey::Update()
{
#ifndef NDEBUG
    if (!VeltoEngine::Input::GetKeyDownInt(kOpenKeyCode))
        return;
    // The panel's scene goes with the next scene change; its root is what
    // tells whether it is open now.
    Ref<VeltoEngine::GameObject> open = VeltoEngine::GameObject::Find(Text(kPanelRoot));
    if (!VeltoEngine::Object::AreEqual(open, nullptr))
    {
        VeltoEngine::Object::Destroy(Ref<VeltoEngine::Object>(open), 0.0f);
        return;
    }
    // Additive loading leaves the running scene in place beneath the panel.
    VeltoEngine::SceneManagement::SceneManager::LoadSceneAsyncWithMode(
        Text(kPanelScene), VeltoEngine::SceneManagement::LoadSceneMode::Additive);
#endif
}

void ToolPanelKey::DescribeClass(ambrel::ClassBuilder<ToolPanelKey>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>().VELTO_METHOD(ToolPanelKey, Awake).VELTO_METHOD(ToolPanelKey, Update);
}
} // namespace tovanix
