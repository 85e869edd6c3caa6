// velto_player: the player executable. It connects the engine's player to the
// shell's entry table and runs the shell, windowed or, with "-batchmode",
// headless without a graphics device.
//
// Options of the executable itself (the shell and engine read the others):
//   -bundle <folder>   the application bundle; the engine's data is <folder>/Data
//   -frames <n>        terminate after n display-link ticks
//   -events <file>     life-cycle events at given ticks, one per line:
//                      "<tick> resign|activate|background|foreground|memorywarning|terminate";
//                      empty lines and lines starting with '#' are skipped
//   -trace             print one line per player-loop pass, and after it the
//                      game clock's frame count and frame time (and a line
//                      when the delayed-call manager is missing)
// Exit status: 0 after termination or quit, 1 when start-up fails, 2 for bad
// options or an unreadable events file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Classes/VeltoAppController/VeltoAppController.h"
#include "Platform/kit/Application.h"
#include "Platform/kit/DisplayLink.h"
#include "Platform/kit/RunLoop.h"
#include "Platform/kit/web/iPhoneWWW.h"
#include "Runtime/files/assetbundles/StreamedBundleDownload.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/objects/DelayedCallManager.h"
#include "Runtime/platform/ShellHooks.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/player/PlayerStartup.h"

namespace
{
long g_Tick = 0;
long g_Passes = 0;
long g_FrameLimit = -1;
std::multimap<long, std::string> g_Events;

const char* const kPlayerEventNames[] = {"resign", "activate", "background", "foreground", "memorywarning", "terminate"};

bool IsKnownEvent(const std::string& name)
{
    for (const char* known : kPlayerEventNames)
        if (name == known)
            return true;
    return false;
}

bool ReadEvents(const char* path)
{
    std::ifstream file(path);
    if (!file)
    {
        std::fprintf(stderr, "velto_player: cannot read events file %s\n", path);
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(file, line))
    {
        ++number;
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        long tick = -1;
        std::string name, extra;
        if (!(fields >> tick >> name) || (fields >> extra) || tick < 0 || !IsKnownEvent(name))
        {
            std::fprintf(stderr, "velto_player: %s:%d: expected \"<tick> <event>\", got \"%s\"\n", path, number,
                line.c_str());
            return false;
        }
        g_Events.emplace(tick, name);
    }
    return true;
}

void Deliver(const std::string& name)
{
    kit::Application* app = kit::Application::Shared();
    if (app == nullptr)
        return;
    if (name == "resign")
        app->Resign();
    else if (name == "activate")
        app->Activate();
    else if (name == "background")
        app->EnterBackground();
    else if (name == "foreground")
        app->EnterForeground();
    else if (name == "memorywarning")
        app->MemoryWarning();
    else if (name == "terminate")
        app->Terminate();
}

// Counts display-link ticks and delivers the events due at each.
void OnTick()
{
    ++g_Tick;
    const auto range = g_Events.equal_range(g_Tick);
    std::vector<std::string> due;
    for (auto it = range.first; it != range.second; ++it)
        due.push_back(it->second);
    for (const std::string& name : due)
        Deliver(name);
    if (g_FrameLimit >= 0 && g_Tick >= g_FrameLimit)
        Deliver("terminate");
}

void TracedPlayerLoop()
{
    ++g_Passes;
    std::printf("PlayerLoop pass %ld at tick %ld\n", g_Passes, g_Tick);
    std::fflush(stdout);
    PlayerLoop();
    if (const TimeManager* time = TimeManagerInstance())
        std::printf("  game frame %d, time %.6f\n", time->GetFrameCount(), time->GetFrameTime());
    else
        std::printf("  no game clock\n");
    if (DelayedCallManagerInstance() == nullptr)
        std::printf("  no delayed-call manager\n");
    std::fflush(stdout);
}

bool ParseLong(const char* text, long& out)
{
    char* end = nullptr;
    out = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && out >= 0;
}
} // namespace

int main(int argc, char** argv)
{
    bool trace = false;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "-frames") == 0)
        {
            if (i + 1 >= argc || !ParseLong(argv[++i], g_FrameLimit))
            {
                std::fprintf(stderr, "velto_player: -frames needs a count\n");
                return 2;
            }
        }
        else if (std::strcmp(argv[i], "-events") == 0)
        {
            if (i + 1 >= argc || !ReadEvents(argv[++i]))
                return 2;
        }
        else if (std::strcmp(argv[i], "-trace") == 0)
            trace = true;
    }
    InstallPlayerEntryTable();
    InstallPlatformWebRequests();
    InstallStreamedBundleDownloads(); // archives a WWW downloads become bundles
    GfxDeviceServiceHooks gfxHooks = GetGfxDeviceServiceHooks();
    gfxHooks.notifyGfxInited = &NotifyGfxInited;
    SetGfxDeviceServiceHooks(gfxHooks);
    if (trace)
    {
        PlayerEntryTable table = GetPlayerEntryTable();
        table.playerLoop = &TracedPlayerLoop;
        SetPlayerEntryTable(table);
    }
    kit::DisplayLink ticks(&OnTick);
    if (g_FrameLimit >= 0 || !g_Events.empty())
        ticks.AddToRunLoop(kit::RunLoop::Main());
    const int status = ShellMain(argc, argv);
    ticks.Invalidate();
    return status;
}
