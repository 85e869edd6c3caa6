#pragma once
// The start-up and content tests' world, on the progress fixture (a fresh
// preference file in a temporary folder): recording doubles of the device,
// scene, GUI and web natives. Nothing touches the network: a web request
// answers at once from the responses the test serves by URL, and a "file://"
// URL reads the file. Data that starts with kBundleMark holds a bundle.
// Coroutines started on a component are kept for the test to step.
#include <map>
#include <string>
#include <vector>

#include "Platform/corlib/Coroutine.h"
#include "Platform/corlib/List.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Scripts/Game/Tests/GameTestWorld.h"
#include "Scripts/Game/Tests/Progress/ProgressFixture.h"
#include "Scripts/VeltoEngine/Color.h"

namespace GameTests
{
inline constexpr const char* kBundleMark = "BUNDLE:";

struct StartupNatives
{
    int32_t frameRate = 0;
    int32_t sleepTimeout = 0;
    int32_t reachability = 0;
    int32_t platform = 8;
    std::string dataPath;
    bool hasOperatingSystem = true;
    std::string operatingSystem = "iPhone OS 10.2";
    bool mouseDown = false;
    bool pressButton = false;
    float progress = 0.0f;
    VeltoEngine::Color textureColour{0.25f, 0.5f, 0.75f, 1.0f};
    // URL -> body, or error text when the body is not served.
    std::map<std::string, std::string> served;
    std::vector<std::string> cachedUrls;
    // "GET url" / "CACHED url version", in order.
    std::vector<std::string> requests;
    std::vector<std::string> keptObjects;     // names marked to survive scene loads
    std::vector<std::string> destroyed;       // names destroyed (delay 0)
    std::vector<std::string> scenes;          // "name single" / "name additive"
    std::vector<std::string> gui;             // window, layout and texture calls
    std::vector<std::string> unloadedBundles; // AssetBundle.Unload calls, by request URL
};
StartupNatives& StartupState();

class StartupFixture : public ProgressFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A new active object (destroyed at tear-down) carrying a script of class T;
    // its Awake has run.
    template <typename T>
    Ref<T> AddNew(const char* name)
    {
        GameObject* object = NewScriptTestObject(name);
        m_Objects.push_back(object);
        return ScriptOf<T>(AddScript<T>(*object));
    }

    // The coroutines components started since the last call, oldest first.
    static Ref<System::Collections::Generic::List<System::Object>> TakeStartedRoutines();
    static Ref<System::Collections::IEnumerator> RoutineAt(Ref<System::Collections::Generic::List<System::Object>> list,
                                                           int32_t index);
    // Steps the enumerator to its end; each step's web request is already done.
    static void RunToEnd(Ref<System::Collections::IEnumerator> routine);
    static std::string PendingScene();

    std::vector<GameObject*> m_Objects;
};
} // namespace GameTests
