// shell_smoke: the whole shell through its process entry, windowed (under
// xvfb-run) or headless ("-headless"), with a small stand-in engine that
// clears the main surface red, presents every frame and asks to quit after the
// tenth frame. The quit path ends the process with status 0; anything else
// (a start-up failure, no frames) ends it otherwise.
#include <GLES3/gl3.h>

#include <cstdio>
#include <cstdlib>

#include "Classes/Tests/StandInShellGraphics.h"
#include "Classes/Velto/DisplayManager.h"
#include "Classes/VeltoAppController/VeltoAppController.h"
#include "Platform/kit/GLLayer.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/platform/InputManager.h"
#include "Runtime/platform/ShellGraphicsServices.h"
#include "Runtime/platform/ShellHooks.h"

namespace
{
int g_Frames = 0;

StandInShellDevice g_Device;
StandInShellSurfaces g_Surfaces;
} // namespace

namespace
{
const TestClassRegistration s_RegisterSmokeInputManager(&InputManager::RegisterClass);
InputManager* g_Input = nullptr;
} // namespace

int main(int argc, char** argv)
{
    PlayerEntryTable player;
    player.initRuntime = [](int, const char* const*) { return true; };
    player.initScriptRuntime = [](const char*) { return true; };
    player.initEngineNoGraphics = [](const char*, const char*) { return true; };
    player.initEngineGraphics = [] { return true; };
    player.getTargetFrameRate = [] { return 60; };
    player.playerLoop = []
    {
        VeltoDisplaySurfaceGLES* surface = DisplayManager::Instance().MainDisplay()->SurfaceGLES();
        glBindFramebuffer(GL_FRAMEBUFFER, surface->systemFramebuffer);
        glViewport(0, 0, static_cast<GLsizei>(surface->systemWidth), static_cast<GLsizei>(surface->systemHeight));
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ++g_Frames;
        if (g_Frames >= 10)
            g_Input->SetQuitRequested(true, true);
        NotifyPresent(nullptr);
        std::printf("frame %d, presented %d\n", g_Frames, surface->layer->PresentCount());
    };
    player.stopPlayer = [] { std::printf("stopped after %d frames\n", g_Frames); };
    SetPlayerEntryTable(player);
    ShellGraphicsDeviceServiceSlot().Register(&g_Device);
    ShellRenderSurfaceServiceSlot().Register(&g_Surfaces);
    // The engine's input manager in slot 1; the tenth frame asks it to quit,
    // as script code would.
    EnsureObjectModelForTests();
    g_Input = static_cast<InputManager*>(
        Object::Produce(InputManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerInTable(kInputManagerSlot, g_Input);
    ShellMain(argc, argv);
    // Only the quit path ends the process successfully.
    std::fprintf(stderr, "shell_smoke: the run loop ended without the quit path\n");
    return 1;
}
