// velto_player_hierarchy_script: the engine's player with the engine's script
// image (named by the data folder's script manager) and a test script that,
// once the engine runs, adds a camera to a new
// empty game object, builds the hierarchy Top > Middle > Bottom, destroys Top
// and, once all three are gone, asks the application to quit, printing
//   hierarchy script: camera added, <n> camera(s)
//   hierarchy script: built Top/Middle/Bottom
//   hierarchy script: hierarchy destroyed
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
#include "Scripts/VeltoEngine/Transform.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"

namespace
{
using VeltoEngine::GameObject;

// The hierarchy's three objects, kept alive by collector handles (0 before
// the script has run).
uint32_t g_Levels[3] = {0, 0, 0};
bool g_Quit = false;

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
    for (int index = 0; index < 3; ++index)
        if (VeltoEngine::Object::Exists(Level(index)))
            return;
    Report("hierarchy destroyed");
    for (uint32_t& handle : g_Levels)
        RuntimeApiGcHandleFree(handle);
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
