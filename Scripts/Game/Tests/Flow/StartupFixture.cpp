/*
 * Replaces engine natives with doubles that record calls and give answers chosen by the test.
 * SetUp registers them once per process and resets StartupState(), the shared record through which
 * a test sets answers and reads what was called. A web request is filed under its wrapper's
 * address, and its body is looked up only when a result is read. Started coroutines are queued,
 * not run; the test takes the queue and steps them itself. TearDown destroys the test's objects
 * first, then resets the game's statics so the next test does not inherit them.
 */
#include "Scripts/Game/Tests/Flow/StartupFixture.h"

#include <fstream>
#include <sstream>

#include "Platform/ambrel/RuntimeApi.h"
#include "Scripts/Game/Flow/BundleDownloader.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Flow/StartupHelpers.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/VeltoEngine/AsyncOperation.h"
#include "Scripts/VeltoEngine/GUI.h"
#include "Scripts/VeltoEngine/Rect.h"
#include "Scripts/VeltoEngine/WWW.h"

namespace GameTests
{
namespace
{
using RoutineList = System::Collections::Generic::List<System::Object>;

// The routines started on components; a static reference, seen by the collector.
struct StartupScriptState
{
    // Null until a coroutine is started, and null again after the test takes the list.
    Ref<RoutineList> started;
};
StartupScriptState s_StartupScripts;

// The web requests by wrapper: their URL (the wrappers are alive while the
// test reads them).
std::map<const void*, std::string>& StartupRequests()
{
    // Keyed by plain address so that web requests and the bundles made from them can share one
    // map.
    static std::map<const void*, std::string> s_Requests;
    return s_Requests;
}

// Engine objects the fake bundles point at; never dereferenced.
char s_StartupFakeBundle;

std::string StartupNameOf(VeltoEngine::Object* object)
{
    // Stays null for anything that is not a GameObject, which is then recorded as "?".
    GameObject* gameObject = nullptr;
    if (auto* script = As<VeltoEngine::GameObject>(Ref<VeltoEngine::Object>(object)).Get())
        gameObject = NativeOf(Ref<VeltoEngine::GameObject>(script));
    return gameObject != nullptr ? std::string(gameObject->GetName()) : std::string("?");
}

// The body of the URL, or false with the error text.
bool StartupResolve(const std::string& url, std::string& body, std::string& error)
{
    static const std::string kFile = "file://";
    if (url.compare(0, kFile.size(), kFile) == 0)
    {
        std::ifstream file(url.substr(kFile.size()), std::ios::binary);
        if (!file)
        {
            error = "Couldn't open file " + url.substr(kFile.size());
            return false;
        }
        std::ostringstream content;
        // An empty file still succeeds: inserting nothing sets the failbit on content, but str()
        // simply gives an empty body.
        content << file.rdbuf();
        body = content.str();
        return true;
    }
    // Uses find because operator[] would insert an empty body and turn an unknown URL into a
    // success. The lookup happens at each read, so a test may add or change a response after the
    // request was made.
    auto found = StartupState().served.find(url);
    if (found == StartupState().served.end())
    {
        error = "404 Not Found";
        return false;
    }
    body = found->second;
    return true;
}

// The getter doubles all come through here, so reading a disposed or null wrapper raises the
// managed exception instead of giving an answer.
const std::string& StartupUrlOf(VeltoEngine::WWW* self)
{
    if (self == nullptr || self->m_Ptr == nullptr)
        ambrel::RaiseCorlibException("System", "NullReferenceException", "WWW class has already been disposed.");
    return StartupRequests()[self];
}

void StartupInitWWW(VeltoEngine::WWW* self, System::String* url, Array<uint8_t>*, Array<System::String>*)
{
    StartupRequests()[self] = url->ToUtf8();
    // A non-null m_Ptr is what marks the wrapper as live; the doubles compare it with null and do
    // not follow it.
    self->m_Ptr = self;
    StartupState().requests.push_back("GET " + url->ToUtf8());
}

void StartupCachedWWW(VeltoEngine::WWW* self, System::String* url, uint64_t* hash, uint32_t)
{
    StartupRequests()[self] = url->ToUtf8();
    self->m_Ptr = self;
    // The version is taken from the upper 32 bits of the second word: a hash[1] of
    // 0x0000000300000000 is logged as "CACHED <url> 3".
    StartupState().requests.push_back("CACHED " + url->ToUtf8() + " " + std::to_string(hash[1] >> 32));
}

void StartupDestroyWWW(VeltoEngine::WWW* self, int32_t)
{
    // The entry goes with the wrapper because a later object could be given the same address.
    // Clearing m_Ptr makes further reads raise.
    StartupRequests().erase(self);
    self->m_Ptr = nullptr;
}

int32_t StartupWWWDone(VeltoEngine::WWW* self)
{
    // Called only for its disposed check; the URL is not needed, since a request is done from the
    // start.
    StartupUrlOf(self);
    return 1;
}

float StartupWWWProgress(VeltoEngine::WWW* self)
{
    StartupUrlOf(self);
    // Independent of the done flag, so a test can show partial progress on a request that already
    // reports itself as done.
    return StartupState().progress;
}

System::String* StartupWWWError(VeltoEngine::WWW* self)
{
    std::string body, error;
    // A null string means no error. The body is resolved just to learn whether it exists, and is
    // then dropped.
    if (StartupResolve(StartupUrlOf(self), body, error))
        return nullptr;
    return tovanix::Text(error).Get();
}

Array<uint8_t>* StartupWWWBytes(VeltoEngine::WWW* self)
{
    std::string body, error;
    // The result is ignored on purpose: a failed lookup leaves body empty, so the caller gets an
    // array of length zero, not null.
    StartupResolve(StartupUrlOf(self), body, error);
    Array<uint8_t>* bytes = Array<uint8_t>::New(static_cast<int32_t>(body.size()));
    for (size_t i = 0; i < body.size(); ++i)
        (*bytes)[static_cast<int32_t>(i)] = static_cast<uint8_t>(body[i]);
    return bytes;
}

VeltoEngine::Object* StartupWWWBundle(VeltoEngine::WWW* self)
{
    std::string body, error;
    // Seven is the length of kBundleMark. "BUNDLE:levels" gives a bundle remembered as "levels"; a
    // failed request or unmarked data gives null.
    if (!StartupResolve(StartupUrlOf(self), body, error) || body.compare(0, 7, kBundleMark) != 0)
        return nullptr;
    // Each read of the property builds a new wrapper. They all share one fake native address, so
    // only the request map tells them apart.
    Ref<VeltoEngine::AssetBundle> bundle = New<VeltoEngine::AssetBundle>();
    bundle->m_CachedPtr = &s_StartupFakeBundle;
    // The wrapper remembers where it came from through its own request map.
    StartupRequests()[bundle.Get()] = body.substr(7);
    return bundle.Get();
}

void StartupBundleUnload(VeltoEngine::Object* self, int32_t all)
{
    // Logs the text that followed the mark, so unloading the bundle "levels" gives "levels", or
    // "levels all" when its loaded objects go too.
    StartupState().unloadedBundles.push_back(StartupRequests()[self] + (all != 0 ? " all" : ""));
}

void StartupSetFrameRate(int32_t value)
{
    StartupState().frameRate = value;
}

void StartupSetSleep(int32_t value)
{
    StartupState().sleepTimeout = value;
}

int32_t StartupReachability()
{
    return StartupState().reachability;
}

int32_t StartupPlatform()
{
    return StartupState().platform;
}

System::String* StartupDataPath()
{
    return tovanix::Text(StartupState().dataPath).Get();
}

System::String* StartupOperatingSystem()
{
    if (!StartupState().hasOperatingSystem)
        return nullptr;
    return tovanix::Text(StartupState().operatingSystem).Get();
}

int32_t StartupScreenWidth()
{
    // A constant, not part of StartupState(): sizes that code works out from the screen start from
    // 1000 by 500 in each test.
    return 1000;
}

int32_t StartupScreenHeight()
{
    return 500;
}

void StartupKeep(VeltoEngine::Object* object)
{
    StartupState().keptObjects.push_back(StartupNameOf(object));
}

void StartupDestroy(VeltoEngine::Object* object, float)
{
    // Only the name is recorded. The object lives on, so the fixture can still destroy it at
    // tear-down, and the delay is dropped.
    StartupState().destroyed.push_back(StartupNameOf(object));
}

VeltoEngine::AsyncOperation* StartupLoadScene(System::String* name, int32_t, int32_t additive, int32_t)
{
    StartupState().scenes.push_back(name->ToUtf8() + (additive != 0 ? " additive" : " single"));
    // The caller gets no operation to wait on, and no scene is loaded.
    return nullptr;
}

int32_t StartupIsCached(System::String* url, uint64_t*)
{
    // Matches on the URL alone; the version hash passed in plays no part.
    for (const std::string& cached : StartupState().cachedUrls)
        if (cached == url->ToUtf8())
            return 1;
    return 0;
}

int32_t StartupMouseDown(int32_t)
{
    return StartupState().mouseDown ? 1 : 0;
}

VeltoEngine::Coroutine* StartupStartCoroutine(VeltoEngine::MonoBehaviour*, System::Object* routine)
{
    if (s_StartupScripts.started.Get() == nullptr)
        s_StartupScripts.started = New<RoutineList>();
    // The routine is only queued: not even its first step has run when the caller gets control
    // back, and the caller receives a null Coroutine.
    s_StartupScripts.started->Add(Ref<System::Object>::FromObject(routine));
    return nullptr;
}

// The layout engine of the tests: records each call; a window runs its
// function at once and keeps its rectangle.
class StartupLayoutRecorder : public VeltoEngine::GUIAutoLayoutBackend
{
public:
    void ShowLabel(Ref<System::String> text, Options) override
    {
        StartupState().gui.push_back("Label " + tovanix::Utf8(text));
    }
    // The options as "WxH" of their fixed sizes.
    bool ShowButton(Ref<System::String> text, Options options) override
    {
        // A "?" remains for a size that was not fixed: a width of 200 alone is logged as "200x?".
        // Null options skip the loop and give "?x?".
        std::string size[2] = {"?", "?"};
        for (int32_t i = 0; options.GetObject() != nullptr && i < options->Count(); ++i)
        {
            Ref<VeltoEngine::LayoutOption> option = (*options)[i];
            // The option type doubles as the index into size, so types past the two slots must be
            // kept out. The value is a boxed float, cut to a whole number.
            if (option->type <= VeltoEngine::LayoutOption::kFixedHeight)
                size[option->type] = std::to_string(static_cast<int>(
                    *static_cast<float*>(static_cast<ambrel::BoxedValue*>(option->value.Get())->ValueAddress())));
        }
        StartupState().gui.push_back("Button " + tovanix::Utf8(text) + " " + size[0] + "x" + size[1]);
        // One flag answers for all buttons, so while it is set each button drawn reports a press.
        return StartupState().pressButton;
    }
    void AddSpace(float) override { StartupState().gui.push_back("Space"); }
    void AddFlexibleSpace() override { StartupState().gui.push_back("FlexibleSpace"); }
    void OpenRow(Options) override { StartupState().gui.push_back("OpenRow"); }
    void CloseRow() override { StartupState().gui.push_back("CloseRow"); }
    void OpenColumn(Options) override { StartupState().gui.push_back("OpenColumn"); }
    void CloseColumn() override { StartupState().gui.push_back("CloseColumn"); }
    VeltoEngine::Rect ShowWindow(int32_t id, VeltoEngine::Rect screenRect,
                                 Ref<VeltoEngine::GUI::WindowFunction> function, Ref<System::String> title,
                                 Options) override
    {
        StartupState().gui.push_back("Window " + std::to_string(id) + " " + tovanix::Utf8(title));
        // Runs before ShowWindow returns, so the window's contents are logged straight after its
        // own "Window" entry.
        function->Invoke(id);
        return screenRect;
    }
    static void DescribeClass(ambrel::ClassBuilder<StartupLayoutRecorder>& c)
    {
        c.Parent<VeltoEngine::GUIAutoLayoutBackend>();
    }
};

// No builder is passed here; the class names its parent in its own DescribeClass.
const bool kStartupFixtureClasses = AddTestClasses(
    [](ambrel::ImageBuilder& image) { image.Add<StartupLayoutRecorder>("GameTests", "StartupLayoutRecorder"); });

void StartupInset(VeltoEngine::GUITexture*, VeltoEngine::Rect* rect)
{
    // Only the size is logged, cut to whole pixels; the position is left out.
    StartupState().gui.push_back("Inset " + std::to_string(static_cast<int>(rect->m_Width)) + "x" +
                                 std::to_string(static_cast<int>(rect->m_Height)));
}

void StartupGetColour(VeltoEngine::GUITexture*, VeltoEngine::Color* colour)
{
    *colour = StartupState().textureColour;
}

void StartupSetColour(VeltoEngine::GUITexture*, VeltoEngine::Color* colour)
{
    // Blue alone stands for the colour. std::to_string prints six decimals, so 0.75 is logged as
    // "Colour 0.750000".
    StartupState().gui.push_back("Colour " + std::to_string(colour->b));
}

void StartupInstallNatives()
{
    // Registration happens once per process although SetUp calls this for each test; the doubles
    // read StartupState() afresh, so they need no new registration.
    static bool s_Ready = false;
    if (s_Ready)
        return;
    s_Ready = true;
    ambrel::AddInternalCall("VeltoEngine.Application::set_targetFrameRate", &StartupSetFrameRate);
    ambrel::AddInternalCall("VeltoEngine.Screen::set_sleepTimeout", &StartupSetSleep);
    ambrel::AddInternalCall("VeltoEngine.Application::get_internetReachability", &StartupReachability);
    ambrel::AddInternalCall("VeltoEngine.Application::get_platform", &StartupPlatform);
    ambrel::AddInternalCall("VeltoEngine.Application::get_dataPath", &StartupDataPath);
    ambrel::AddInternalCall("VeltoEngine.SystemInfo::get_operatingSystem", &StartupOperatingSystem);
    ambrel::AddInternalCall("VeltoEngine.Screen::get_width", &StartupScreenWidth);
    ambrel::AddInternalCall("VeltoEngine.Screen::get_height", &StartupScreenHeight);
    ambrel::AddInternalCall("VeltoEngine.Object::DontDestroyOnLoad", &StartupKeep);
    ambrel::AddInternalCall("VeltoEngine.Object::Destroy", &StartupDestroy);
    ambrel::AddInternalCall("VeltoEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal",
                            &StartupLoadScene);
    ambrel::AddInternalCall("VeltoEngine.Caching::INTERNAL_CALL_IsVersionCached", &StartupIsCached);
    ambrel::AddInternalCall("VeltoEngine.Input::GetMouseButtonDown", &StartupMouseDown);
    ambrel::AddInternalCall("VeltoEngine.MonoBehaviour::StartCoroutine_Auto_Internal", &StartupStartCoroutine);
    ambrel::AddInternalCall("VeltoEngine.WWW::InitWWW", &StartupInitWWW);
    ambrel::AddInternalCall("VeltoEngine.WWW::INTERNAL_CALL_WWW", &StartupCachedWWW);
    ambrel::AddInternalCall("VeltoEngine.WWW::DestroyWWW", &StartupDestroyWWW);
    ambrel::AddInternalCall("VeltoEngine.WWW::get_isDone", &StartupWWWDone);
    ambrel::AddInternalCall("VeltoEngine.WWW::get_progress", &StartupWWWProgress);
    ambrel::AddInternalCall("VeltoEngine.WWW::get_error", &StartupWWWError);
    ambrel::AddInternalCall("VeltoEngine.WWW::get_bytes", &StartupWWWBytes);
    ambrel::AddInternalCall("VeltoEngine.WWW::get_assetBundle", &StartupWWWBundle);
    ambrel::AddInternalCall("VeltoEngine.AssetBundle::Unload", &StartupBundleUnload);
    ambrel::AddInternalCall("VeltoEngine.GUITexture::INTERNAL_set_pixelInset", &StartupInset);
    ambrel::AddInternalCall("VeltoEngine.GUITexture::INTERNAL_get_color", &StartupGetColour);
    ambrel::AddInternalCall("VeltoEngine.GUITexture::INTERNAL_set_color", &StartupSetColour);
}
} // namespace

StartupNatives& StartupState()
{
    static StartupNatives s_State;
    return s_State;
}

void StartupFixture::SetUp()
{
    // The base goes first because m_Folder is used for the data path below.
    ProgressFixture::SetUp();
    StartupInstallNatives();
    // Assigning a fresh value restores all defaults and empties all logs, so it must come before
    // dataPath is set.
    StartupState() = StartupNatives();
    StartupState().dataPath = m_Folder + "/container/App.app/Data";
    StartupRequests().clear();
    s_StartupScripts.started = nullptr;
    VeltoEngine::GUIAutoLayout::SetBackend(New<StartupLayoutRecorder>());
}

void StartupFixture::TearDown()
{
    // Objects go first, while the layout backend and the statics their scripts may use on
    // destruction are still in place.
    for (GameObject* object : m_Objects)
        DestroyScriptTestObject(object);
    m_Objects.clear();
    s_StartupScripts.started = nullptr;
    VeltoEngine::GUIAutoLayout::SetBackend(nullptr);
    // Instance and created are reset as a pair, so that neither claims an object from a finished
    // test.
    Statics<tovanix::PersistentObject>().Instance = nullptr;
    Statics<tovanix::PersistentObject>().created = false;
    Statics<tovanix::BundleDownloader>().loaded->Clear();
    // Drops entries of wrappers that were not disposed, and those of bundles, whose addresses may
    // be reused later.
    StartupRequests().clear();
    ProgressFixture::TearDown();
}

Ref<System::Collections::Generic::List<System::Object>> StartupFixture::TakeStartedRoutines()
{
    Ref<RoutineList> taken = s_StartupScripts.started;
    s_StartupScripts.started = nullptr;
    // Hands over an empty list when nothing was started, so callers can count it without a null
    // check.
    return taken.Get() != nullptr ? taken : New<RoutineList>();
}

Ref<System::Collections::IEnumerator> StartupFixture::RoutineAt(Ref<RoutineList> list, int32_t index)
{
    return Ref<System::Collections::IEnumerator>::FromObject((*list)[index].GetObject());
}

void StartupFixture::RunToEnd(Ref<System::Collections::IEnumerator> routine)
{
    // The limit is tested before MoveNext, so an endless routine stops after 100 steps instead of
    // hanging the test. A longer routine is left unfinished without an error, and yielded values
    // are not run.
    for (int32_t step = 0; step < 100 && routine->MoveNext(); ++step)
    {
    }
}

std::string StartupFixture::PendingScene()
{
    return tovanix::Utf8(tovanix::SaveManager::GetString(tovanix::Text(tovanix::keys::kPendingScene), nullptr));
}
} // namespace GameTests
