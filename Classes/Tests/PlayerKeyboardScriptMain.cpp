// velto_player_keyboard_script: the engine's player with the engine's script
// image and a test script that opens the on-screen keyboard once the engine
// runs and then reads it after every display-link tick, printing a line each
// time what it reads changes:
//   keyboard script: opened
//   keyboard script: text "<text>", active <0|1>, done <0|1>, cancelled <0|1>
//   keyboard script: closed   (once done: it destroys the keyboard)
// The events file types into the keyboard and presses Return or Escape; the
// ctest check reads the lines. Options and exit status are the player's.
#include <cstdio>
#include <exception>
#include <string>

#include "Classes/PlayerMain.h"
#include "Platform/ambrel/RuntimeApi.h"
#include "Runtime/Mono/RuntimeSceneManager.h"
#include "Runtime/platform/InputManager.h"
#include "Scripts/VeltoEngine/Input.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"

namespace
{
using VeltoEngine::TouchScreenKeyboard;

// The script's keyboard, kept alive by a collector handle (0 before it opens).
uint32_t g_Keyboard = 0;
bool g_Closed = false;
std::string g_LastReport;

void Report(const std::string& line)
{
    if (line == g_LastReport)
        return;
    g_LastReport = line;
    std::printf("keyboard script: %s\n", line.c_str());
    std::fflush(stdout);
}

void RunScript()
{
    if (g_Keyboard == 0)
    {
        // The script runtime and its natives exist once the player has
        // started; the data folder lists no assemblies, so the engine's is
        // opened here, as a script manager would at start-up. A scene load
        // hides the on-screen keyboard, so the script opens its keyboard once
        // the first scene is in, as a script of that scene would.
        const RuntimeSceneManager* scenes = RuntimeSceneManagerInstance();
        const VeltoScene* scene = scenes != nullptr ? scenes->GetActiveScene() : nullptr;
        if (scene == nullptr || scene->GetLoadState() != VeltoScene::kLoaded)
            return;
        if (InputManagerInstance() == nullptr || RuntimeApiDomainGet() == nullptr ||
            RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), "VeltoEngine.dll") == nullptr)
            return;
        Ref<TouchScreenKeyboard> opened = TouchScreenKeyboard::ShowKeyboard(System::String::New(""), 0, false, false);
        g_Keyboard = RuntimeApiGcHandleNew(opened.Get(), false);
        Report("opened");
        return;
    }
    if (g_Closed)
        return;
    auto* keyboard = static_cast<TouchScreenKeyboard*>(RuntimeApiGcHandleGetTarget(g_Keyboard));
    Ref<System::String> text = keyboard->get_text();
    const bool done = keyboard->get_done();
    Report("text \"" + (text ? text->ToUtf8() : std::string()) + "\", active " + (keyboard->get_active() ? "1" : "0") +
           ", done " + (done ? "1" : "0") + ", cancelled " + (keyboard->get_wasCanceled() ? "1" : "0"));
    if (done)
    {
        // Finished: the script closes its keyboard, as a script should.
        keyboard->Destroy();
        RuntimeApiGcHandleFree(g_Keyboard);
        g_Closed = true;
        Report("closed");
    }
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
