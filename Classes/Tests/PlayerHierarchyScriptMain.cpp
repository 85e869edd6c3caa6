// velto_player_hierarchy_script: the engine's player with the engine's script
// image (named by the data folder's script manager) and a test script that,
// once the engine runs, adds a camera to a new
// empty game object and subscribes to the script camera callbacks, builds the
// hierarchy Top > Middle > Bottom, destroys Top and, once all three are gone,
// renders the camera as the game's screenshot code does (the player draws no
// frames in batch mode) and, once the render has called the callbacks, asks
// the application to quit, printing
//   hierarchy script: camera added, <n> camera(s)
//   hierarchy script: built Top/Middle/Bottom
//   hierarchy script: hierarchy destroyed
//   hierarchy script: camera callbacks pre-cull, pre-render, post-render
//   hierarchy script: quit requested
// The camera's object stays for the player's shutdown to destroy. The ctest
// check reads the lines; the run ends on the script's quit, not on
// "-frames". Options and exit status are the player's.
#include <cstdio>
#include <string>

#include "Classes/PlayerMain.h"
#include "Platform/ambrel/RuntimeApi.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/platform/TimeManager.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/ScriptDelegate.h"
#include "Scripts/VeltoEngine/Transform.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"

namespace
{
using VeltoEngine::GameObject;

// The hierarchy's three objects, kept alive by collector handles (0 before
// the script has run).
uint32_t g_Levels[3] = {0, 0, 0};
uint32_t g_Camera = 0;
bool g_Quit = false;
bool g_HierarchyGone = false;
// The callbacks of the camera's first render, in the order heard.
std::string g_Heard;
int g_HeardCount = 0;

void Report(const std::string& line)
{
    std::printf("hierarchy script: %s\n", line.c_str());
    std::fflush(stdout);
}

Ref<GameObject> Level(int index)
{
    return Ref<GameObject>(static_cast<GameObject*>(RuntimeApiGcHandleGetTarget(g_Levels[index])));
}

std::string PathOf(Ref<VeltoEngine::Transform> transform)
{
    std::string path;
    for (; VeltoEngine::Object::Exists(transform); transform = transform->get_parent())
    {
        const std::string name = transform->get_name()->ToUtf8();
        path = path.empty() ? name : name + "/" + path;
    }
    return path;
}

void Hear(const char* name)
{
    if (g_HeardCount >= 3)
        return;
    g_Heard += g_HeardCount == 0 ? name : std::string(", ") + name;
    ++g_HeardCount;
}

void SubscribeToCameraCallbacks()
{
    using Callback = VeltoEngine::Camera::CameraEventCallback;
    VeltoEngine::Camera::StaticFields& lists = Statics<VeltoEngine::Camera>();
    VeltoEngine::AddToDelegateField(lists.preCullCallbacks,
                                    Callback::FromLambda([](Ref<VeltoEngine::Camera>) { Hear("pre-cull"); }));
    VeltoEngine::AddToDelegateField(lists.preRenderCallbacks,
                                    Callback::FromLambda([](Ref<VeltoEngine::Camera>) { Hear("pre-render"); }));
    VeltoEngine::AddToDelegateField(lists.postRenderCallbacks,
                                    Callback::FromLambda([](Ref<VeltoEngine::Camera>) { Hear("post-render"); }));
}

void Start()
{
    Ref<GameObject> eye = New<GameObject>(System::String::New("Eye"));
    Ref<VeltoEngine::Camera> camera = eye->AddComponent<VeltoEngine::Camera>();
    if (!VeltoEngine::Object::Exists(camera))
    {
        Report("no camera");
        VeltoEngine::Application::Quit();
        g_Quit = true;
        return;
    }
    Report("camera added, " + std::to_string(VeltoEngine::Camera::get_allCamerasCount()) + " camera(s)");
    SubscribeToCameraCallbacks();
    g_Camera = RuntimeApiGcHandleNew(camera.Get(), false);
    Ref<VeltoEngine::Transform> parent;
    int index = 0;
    for (const char* name : {"Top", "Middle", "Bottom"})
    {
        Ref<GameObject> level = New<GameObject>(System::String::New(name));
        if (parent)
            level->get_transform()->SetParent(parent);
        parent = level->get_transform();
        g_Levels[index++] = RuntimeApiGcHandleNew(level.Get(), false);
    }
    Report("built " + PathOf(parent));
    VeltoEngine::Object::Destroy(Level(0), 0.0f);
}

void RunScript()
{
    if (g_Quit)
        return;
    if (g_Levels[0] == 0)
    {
        // As a script's first frame would: once the engine has started and
        // run a frame, with the data folder's script manager loaded.
        const TimeManager* time = TimeManagerInstance();
        if (MonoManagerInstance() == nullptr || time == nullptr || time->GetFrameCount() < 1)
            return;
        Start();
        return;
    }
    if (!g_HierarchyGone)
    {
        for (int index = 0; index < 3; ++index)
            if (VeltoEngine::Object::Exists(Level(index)))
                return;
        Report("hierarchy destroyed");
        g_HierarchyGone = true;
    }
    if (g_HeardCount == 0)
        Ref<VeltoEngine::Camera>(static_cast<VeltoEngine::Camera*>(RuntimeApiGcHandleGetTarget(g_Camera)))->Render();
    if (g_HeardCount < 3)
        return;
    Report("camera callbacks " + g_Heard);
    for (uint32_t& handle : g_Levels)
        RuntimeApiGcHandleFree(handle);
    RuntimeApiGcHandleFree(g_Camera);
    VeltoEngine::Application::Quit();
    g_Quit = true;
    Report("quit requested");
}

void OnTick(long)
{
    try
    {
        RunScript();
    }
    catch (...)
    {
        // The check looks for this line's absence.
        Report("raised an exception");
        g_Quit = true;
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (!VeltoEngine::RegisterVeltoEngineImage())
        return 1;
    SetPlayerTickObserver(&OnTick);
    return RunPlayer(argc, argv);
}
