// velto_player_graphics_probe: the engine's player with the engine's script
// image and a probe that, once the data folder's mesh scene is in and has
// been drawn, checks one service of the player's graphics or loading and
// quits. Usage: velto_player_graphics_probe <probe> <player options>; the
// probe prints "probe: …" lines the ctest check reads:
//   screenshot    a script asks for a screenshot at size factor 2 (run on the
//                 quad folder, whose renderer draws); prints
//                 "probe: screen <w> x <h>", then, once written, the PNG's
//                 "probe: png <w> x <h>, centre <r> <g> <b>, corner <r> <g> <b>"
//   intermediate  the camera is forced into a render texture; prints
//                 "probe: pool created <n>, free <n>, lent <n>, first <w> x <h>"
//                 after a frame, and "probe: screen <w> x <h>"
//   colour-space  "probe: colour space <n>, sheet linear <0|1>, sRGB write <0|1>"
//                 (the device's flag as the camera's frame left it)
//   keyboard      a script opens the on-screen keyboard and loads the scene
//                 again; prints "probe: keyboard before load, done <0|1>" and
//                 "probe: keyboard after load, done <0|1>"
// Each ends with "probe: quit". Exit status is the player's.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Classes/PlayerMain.h"
#include "Platform/ambrel/RuntimeApi.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Mono/RuntimeSceneManager.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/graphics/RenderTexture.h"
#include "Runtime/graphics/TempRenderTexturePool.h"
#include "Runtime/math/Color.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/platform/ScreenManager.h"
#include "Runtime/platform/ShellInterface.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/services/Screenshot.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/Input.h"
#include "Scripts/VeltoEngine/SceneManagement.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"

namespace
{
std::string g_Probe;
int g_Step = 0;
int g_StepFrame = 0;
bool g_Quit = false;
uint32_t g_Keyboard = 0;

void Report(const std::string& line)
{
    std::printf("probe: %s\n", line.c_str());
    std::fflush(stdout);
}

void Quit()
{
    if (g_Keyboard != 0)
    {
        if (auto* keyboard = static_cast<VeltoEngine::TouchScreenKeyboard*>(RuntimeApiGcHandleGetTarget(g_Keyboard)))
            keyboard->Destroy();
        RuntimeApiGcHandleFree(g_Keyboard);
        g_Keyboard = 0;
    }
    VeltoEngine::Application::Quit();
    g_Quit = true;
    Report("quit");
}

int FrameCount()
{
    const TimeManager* time = TimeManagerInstance();
    return time != nullptr ? time->GetFrameCount() : 0;
}

bool SceneLoaded()
{
    const RuntimeSceneManager* scenes = RuntimeSceneManagerInstance();
    const VeltoScene* scene = scenes != nullptr ? scenes->GetActiveScene() : nullptr;
    return scene != nullptr && scene->GetLoadState() == VeltoScene::kLoaded;
}

// The steps of a probe wait whole frames: the next step runs this many
// frames after the previous one.
bool FramesSinceStep(int frames)
{
    return FrameCount() - g_StepFrame >= frames;
}

void NextStep()
{
    ++g_Step;
    g_StepFrame = FrameCount();
}

Camera* SceneCamera()
{
    dynamic_array<Object*> cameras(kMemDynamicArray);
    FindObjectsOfType(Camera::GetClassInfoStatic(), cameras, true);
    return cameras.empty() ? nullptr : static_cast<Camera*>(cameras[0]);
}

std::string ScreenLine()
{
    const ScreenManager* screen = ScreenManagerInstance();
    return "screen " + std::to_string(screen != nullptr ? screen->GetWidth() : 0) + " x " +
           std::to_string(screen != nullptr ? screen->GetHeight() : 0);
}

std::string PixelText(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t x, uint32_t y)
{
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
    return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
}

void ReportPng(const std::string& path)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
    {
        Report("png unreadable: " + std::string(image.message));
        return;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0 || image.width == 0 || image.height == 0)
    {
        Report("png unreadable: " + std::string(image.message));
        png_image_free(&image);
        return;
    }
    Report("png " + std::to_string(image.width) + " x " + std::to_string(image.height) + ", centre " +
           PixelText(pixels, image.width, image.width / 2, image.height / 2) + ", corner " +
           PixelText(pixels, image.width, 0, 0));
}

void ProbeScreenshot()
{
    const std::string path = std::string(DocumentsPath()) + "/probe.png";
    if (g_Step == 0)
    {
        std::remove(path.c_str());
        Report(ScreenLine());
        VeltoEngine::Application::CaptureScreenshot(System::String::New("probe.png"), 2);
        NextStep();
        return;
    }
    if (ScreenshotManager::IsScreenshotRequested())
    {
        // Carried out at the end of a presented frame; a few are plenty.
        if (FramesSinceStep(10))
        {
            Report("screenshot still pending");
            Quit();
        }
        return;
    }
    ScreenshotManager::JoinScreenshotWriter();
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        Report("no file " + path);
    else
        ReportPng(path);
    Quit();
}

void ProbeIntermediate()
{
    if (g_Step == 0)
    {
        Camera* camera = SceneCamera();
        if (camera == nullptr)
        {
            Report("no camera");
            Quit();
            return;
        }
        camera->SetForceIntoRT(true);
        NextStep();
        return;
    }
    if (!FramesSinceStep(2))
        return;
    const TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr)
    {
        Report("no temporary pool");
        Quit();
        return;
    }
    std::string first = "none";
    dynamic_array<Object*> textures(kMemDynamicArray);
    FindObjectsOfType(RenderTexture::GetClassInfoStatic(), textures, true);
    if (!textures.empty())
    {
        const RenderTextureSpec& spec = static_cast<RenderTexture*>(textures[0])->GetSpec();
        first = std::to_string(spec.width) + " x " + std::to_string(spec.height);
    }
    Report("pool created " + std::to_string(pool->GetCreatedCount()) + ", free " +
           std::to_string(pool->GetFreeCount()) + ", lent " + std::to_string(pool->GetLentCount()) + ", first " +
           first);
    Report(ScreenLine());
    Quit();
}

// The camera's render loop sets the write flag for the scene; the overlays
// turn it off and restore it, so the frame leaves the camera's value.
void ProbeColourSpace()
{
    GfxDevice* device = CurrentGfxDevice();
    const bool srgbWrite = device != nullptr && device->GetSRGBWrite();
    Report("colour space " + std::to_string(QueryActiveColorSpace()) + ", sheet linear " +
           (ShaderPropertySheetProjectIsLinear() ? "1" : "0") + ", sRGB write " + (srgbWrite ? "1" : "0"));
    Quit();
}

void ProbeKeyboard()
{
    if (g_Step == 0)
    {
        if (RuntimeApiDomainGet() == nullptr ||
            RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), "VeltoEngine.dll") == nullptr)
            return;
        Ref<VeltoEngine::TouchScreenKeyboard> opened =
            VeltoEngine::TouchScreenKeyboard::ShowKeyboard(System::String::New(""), 0, false, false);
        g_Keyboard = RuntimeApiGcHandleNew(opened.Get(), false);
        NextStep();
        return;
    }
    auto* keyboard = static_cast<VeltoEngine::TouchScreenKeyboard*>(RuntimeApiGcHandleGetTarget(g_Keyboard));
    if (g_Step == 1)
    {
        if (!FramesSinceStep(1))
            return;
        Report(std::string("keyboard before load, done ") + (keyboard->get_done() ? "1" : "0"));
        VeltoEngine::SceneManagement::SceneManager::LoadSceneByName(System::String::New("Start"));
        NextStep();
        return;
    }
    // A scene load asked for by a script finishes in the next frame.
    if (!FramesSinceStep(2) || !SceneLoaded())
        return;
    Report(std::string("keyboard after load, done ") + (keyboard->get_done() ? "1" : "0"));
    Quit();
}

void RunProbe()
{
    if (g_Quit)
        return;
    // As a script of the scene would: once the scene is in and drawn.
    if (g_Step == 0 && (!SceneLoaded() || FrameCount() < 2))
        return;
    if (g_Probe == "screenshot")
        ProbeScreenshot();
    else if (g_Probe == "intermediate")
        ProbeIntermediate();
    else if (g_Probe == "colour-space")
        ProbeColourSpace();
    else if (g_Probe == "keyboard")
        ProbeKeyboard();
}

void OnTick(long)
{
    try
    {
        RunProbe();
    }
    catch (...)
    {
        // The check looks for this line's absence.
        Report("raised an exception");
        Quit();
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argv[1][0] == '-')
    {
        std::fprintf(stderr, "usage: velto_player_graphics_probe screenshot|intermediate|colour-space|keyboard "
                             "<player options>\n");
        return 2;
    }
    g_Probe = argv[1];
    if (!VeltoEngine::RegisterVeltoEngineImage())
        return 1;
    SetPlayerTickObserver(&OnTick);
    argv[1] = argv[0];
    return RunPlayer(argc - 1, argv + 1);
}
