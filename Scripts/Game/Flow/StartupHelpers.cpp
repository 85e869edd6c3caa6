/*
 * Starts the game by handing a scene name to the loader through the stored pending key, and sets
 * up objects that outlive scene changes. SceneBootstrap runs its work as a coroutine, so the
 * optional download can wait without blocking frames. PersistentObject can come from a scene or
 * from EnsureCreated; both ways write the same two static fields, which keeps them from making a
 * second one. The attribute constructors at the end just fill in their fields.
 */
#include "Scripts/Game/Flow/StartupHelpers.h"

#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/GUILoadingScreen.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/SceneManagement.h"
#include "Scripts/VeltoEngine/YieldInstruction.h"

namespace tovanix
{
namespace
{
void SceneBootstrapLog(const std::string& text)
{
    VeltoEngine::Debug::LogAsMessage(Ref<System::Object>(Text(text)));
}
} // namespace

void SceneBootstrap::Start()
{
    // The coroutine is static and has no object of its own, so this component is passed as owner.
    // The download path uses it for the downloadStarted flag.
    StartCoroutineFromEnumerator(LoadStartScene(true, Ref<SceneBootstrap>(this)));
}

// Both parameters are taken by value, so the coroutine frame keeps its own copies across each
// co_yield; a C++ reference could dangle after the first suspension.
Ref<System::Collections::IEnumerator> SceneBootstrap::LoadStartScene(bool skipDownload, Ref<SceneBootstrap> owner)
{
    if (!skipDownload)
    {
        SceneBootstrapLog(kWaitingLog);
        // The suffix is fixed here; the loop stays for a suffix that is not
        // known yet (null), which waits and asks again.
        Ref<System::String> suffix = Text("");
        // The download path waits half a second at least once, even when the suffix is already
        // known.
        co_yield New<VeltoEngine::WaitForSeconds>(kWaitSeconds);
        for (;;)
        {
            SceneBootstrapLog(std::string(kSuffixLog) + Utf8(suffix));
            if (suffix.GetObject() != nullptr)
                break;
            co_yield New<VeltoEngine::WaitForSeconds>(kWaitSeconds);
        }
        // No co_yield lies between this test and setting the flag, so if two coroutines of one
        // owner are waiting, the second to arrive ends here and loads no scene.
        if (owner->downloadStarted)
            co_return;
        // Set before the request and not reset on failure, so the same owner does not try the
        // fetch again.
        owner->downloadStarted = true;
        const std::string address = std::string(kAddressPrefix) + Utf8(suffix);
        SceneBootstrapLog(std::string(kAddressLog) + address);
        Ref<VeltoEngine::WWW> request = VeltoEngine::WWW::OpenCached(Text(address), 0);
        // The error may be read only after this wait, when the request has finished. A null error
        // counts as success.
        co_yield request;
        Ref<System::String> error = request->get_error();
        if (error.GetObject() != nullptr)
        {
            SceneBootstrapLog(std::string(kFetchErrorLog) + Utf8(error));
            co_return;
        }
    }
    // Must be stored before the loader scene opens, because that scene's Start reads the key to
    // choose what to load.
    SaveManager::SetString(Text(keys::kPendingScene), Text(GUILoadingScreen::kMainMenuScene));
    VeltoEngine::SceneManagement::SceneManager::LoadSceneByName(Text(GUILoadingScreen::kLoaderScene));
}

void SceneBootstrap::DescribeClass(ambrel::ClassBuilder<SceneBootstrap>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .Field("downloadStarted", &SceneBootstrap::downloadStarted, ambrel::kFieldPrivate)
        .Method<&SceneBootstrap::LoadStartScene>("LoadStartScene", ambrel::kMethodPrivate | ambrel::kMethodStatic);
}

void PersistentObject::Awake()
{
    StaticFields& statics = Statics<PersistentObject>();
    // A destroyed instance does not count as existing, so a component waking after its death takes
    // over the slot. While one lives, a later one returns here without being marked to survive
    // scene loads.
    if (VeltoEngine::Object::Exists(statics.Instance))
        return;
    statics.Instance = Ref<PersistentObject>(this);
    // Also set for an instance placed in a scene, so a later EnsureCreated does not add another.
    statics.created = true;
    VeltoEngine::Object::DontDestroyOnLoad(get_gameObject());
}

void PersistentObject::EnsureCreated()
{
    StaticFields& statics = Statics<PersistentObject>();
    if (statics.created)
        return;
    // Set before the object is built, so a nested call during creation returns at once.
    statics.created = true;
    Ref<VeltoEngine::GameObject> holder = New<VeltoEngine::GameObject>(Text(kObjectName));
    // The component's awake step runs inside the addition.
    statics.Instance = holder->AddComponent<PersistentObject>();
    VeltoEngine::Object::DontDestroyOnLoad(holder);
}

void PersistentObject::DescribeClass(ambrel::ClassBuilder<PersistentObject>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .Field("value", &PersistentObject::value, ambrel::kFieldPrivate)
        .StaticField("Instance", &s_Statics.Instance)
        .StaticField("created", &s_Statics.created, ambrel::kFieldPrivate);
}

void DesktopWindowHelper::Awake()
{
    if (VeltoEngine::Application::get_platform() != kDesktopPlatform)
        VeltoEngine::Object::Destroy(get_gameObject(), 0.0f);
    // Reached on other platforms too: the destruction above is only scheduled, so the object is
    // still alive at this point.
    VeltoEngine::Object::DontDestroyOnLoad(get_gameObject());
}

void DesktopWindowHelper::LeaveFullScreen()
{
    // Asking first avoids requesting a mode change when the game already runs in a window.
    if (VeltoEngine::Screen::get_fullScreen())
        VeltoEngine::Screen::set_fullScreen(false);
}

void DesktopWindowHelper::DescribeClass(ambrel::ClassBuilder<DesktopWindowHelper>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>().Method<&DesktopWindowHelper::LeaveFullScreen>(
        "LeaveFullScreen", ambrel::kMethodPublic | ambrel::kMethodStatic);
}

void ArrayTools::LabelAttribute::Ctor(int32_t n)
{
    number = n;
    text = Text(kDefaultText);
}

void ArrayTools::LabelAttribute::DescribeClass(ambrel::ClassBuilder<LabelAttribute>& c)
{
    c.Parent<System::Attribute>().Field("number", &LabelAttribute::number).Field("text", &LabelAttribute::text);
}

// This class derives from System::Attribute, not from LabelAttribute, so it fills its own number
// and text. For example, (3, true) gives number 3, text "Item" and flag true.
void ArrayTools::ToggleLabelAttribute::Ctor(int32_t n, bool f)
{
    number = n;
    text = Text(LabelAttribute::kDefaultText);
    flag = f;
}

void ArrayTools::ToggleLabelAttribute::DescribeClass(ambrel::ClassBuilder<ToggleLabelAttribute>& c)
{
    c.Parent<System::Attribute>()
        .Field("number", &ToggleLabelAttribute::number)
        .Field("text", &ToggleLabelAttribute::text)
        .Field("flag", &ToggleLabelAttribute::flag);
}

// The array helpers are C++ templates and are not registered here; the class is described by its
// parent alone.
void ArrayTools::DescribeClass(ambrel::ClassBuilder<ArrayTools>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>();
}
} // namespace tovanix
