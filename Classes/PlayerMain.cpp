// velto_player: the player executable. It connects the engine's player to the
// shell's entry table and runs the shell, windowed or, with "-batchmode",
// headless without a graphics device.
//
// Options of the executable itself (the shell and engine read the others):
//   -bundle <folder>   the application bundle; the engine's data is <folder>/Data
//   -frames <n>        terminate after n display-link ticks (ticks of the
//                      display's 60 Hz refresh, counted on every run: the
//                      player loop runs on every tick at a target frame rate
//                      of 60, on every second one at the default of 30)
//   -events <file>     events at given ticks, one per line:
//                      "<tick> resign|activate|background|foreground|memorywarning|terminate",
//                      "<tick> touch <finger> down|move|up|cancel <x> <y>" (main view points),
//                      "<tick> tilt <x> <y> <z>" (an accelerometer sample, in g),
//                      (on a machine without an accelerometer the keypad's
//                      "[8]", "[2]", "[4]" and "[6]" keys, a right-button drag
//                      and the first pad's right stick tilt a simulated one)
//                      "<tick> key <name> down|up" (an engine key name, spaces as '_';
//                      "return" and "escape" are Done and Cancel of an open
//                      on-screen keyboard, as on the host's keyboard),
//                      "<tick> text <text>" (UTF-8 text typed into the open
//                      on-screen keyboard, or with "-hardwarekeys" into the
//                      GUI: the rest of the line after one blank),
//                      "<tick> pad <n> connect|standard|<control> [<value>]" (pad n from 1;
//                      controls as kit::GameController::SetControl, value 1 by default);
//                      "<tick> screenshot <name> [<factor>]" (the engine's
//                      screenshot of that frame, as a script asks for it: a
//                      PNG named <name> in the Documents folder, factor times
//                      the screen's size when a factor of 2 or more is given);
//                      empty lines and lines starting with '#' are skipped
//   -capture <tick>:<file.png>
//                      write the picture of the frame drawn at that tick (the
//                      first one drawn from it on) as a PNG at the file, a
//                      path relative to the folder the player started in;
//                      repeatable, one capture a tick. It is the engine's
//                      screenshot, read once the frame is resolved for the
//                      display, in a window and with "-headless" (no window,
//                      the display's surfaces off screen on Mesa's surfaceless
//                      EGL) alike; "-batchmode" creates no graphics device and
//                      draws nothing, so it refuses -capture. A screenshot
//                      event at a capture's tick is refused too (one request
//                      a frame)
//   -fakeclock         run on a clock of our own instead of the wall clock: the
//                      run loop moves it from one display-link tick to the next
//                      as soon as a tick's work is done, and every frame is
//                      1/60 s of game time, so a headless run is as fast as the
//                      machine allows and the same on every machine (each
//                      frame finishes the scene loads queued by then, unless
//                      a script holds one back)
//   -hardwarekeys      the desktop's hardware-key setting: host key presses
//                      and typed text (and the events file's key and text
//                      lines) also reach the GUI as key events, and the GUI's
//                      text fields edit in place from them instead of opening
//                      the on-screen keyboard
//   -seed <n>          seed the engine's random numbers with n (they are seeded
//                      from the calendar time otherwise)
//   -trace             print one line per player-loop pass with the tick it
//                      runs at, and after it the game clock's frame count and
//                      frame time (and a line when the delayed-call manager is
//                      missing) and the screen manager's last requested
//                      orientation and its allowed-orientation mask; inside the
//                      pass, after the scripts' late update, a line for each
//                      default button axis pressed in that frame and one for
//                      the accelerometer's reading when it changed; and a
//                      line for each scene whose objects have loaded, with
//                      its name and how it was loaded:
//                      "  scene loaded: <name> (first|single|additive)";
//                      before the first pass, what graphics start-up warmed
//                      up of the graphics settings' preloaded shaders:
//                      "  shader warm-up: <n> passes drawn from <m> collections";
//                      and one callback queued on every camera before each
//                      pass and one on the culling scene after it, each
//                      printing when it runs: a camera's after it drew (in
//                      batch mode, where nothing is drawn, in the pass's
//                      camera step), "  queued work ran: camera <name>"; the
//                      culling scene's after the next pass's frame, or the
//                      last one when play ends, "  queued work ran: culling
//                      scene"
// Exit status: 0 after termination or quit, 1 when start-up fails, 2 for bad
// options or an unreadable events file, 5 when a capture was not written (the
// run ended before its tick was drawn, or the engine could not read or store
// the picture; each is reported on standard error), 6 when a script exception
// went uncaught (script exceptions are fatal in the player: the error line
// before, "Uncaught script exception <type> (<message>) in <class>.<method>
// on game object "<name>" (instance ID <game object>, component <component>);
// the player stops", names it).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Classes/PlayerMain.h"
#include "Classes/PlayerMetal.h"

#include "Classes/UI/HostKeyboard.h"
#include "Classes/VeltoAppController/VeltoAppController.h"
#include "Platform/kit/Application.h"
#include "Platform/kit/Clock.h"
#include "Platform/kit/DisplayLink.h"
#include "Platform/kit/GameController.h"
#include "Platform/kit/Keyboard.h"
#include "Platform/kit/Media.h"
#include "Platform/kit/MotionManager.h"
#include "Platform/kit/RunLoop.h"
#include "Platform/kit/SimulatedTilt.h"
#include "Platform/kit/Touch.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/Mono/RuntimeSceneManager.h"
#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/analytics/VeltoConnectService.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/files/loading/LoadSceneOperation.h"
#include "Runtime/files/loading/PreloadQueue.h"
#include "Runtime/math/Random.h"
#include "Runtime/objects/DelayedCallManager.h"
#include "Runtime/platform/InputManager.h"
#include "Runtime/platform/ScreenManager.h"
#include "Runtime/platform/ShellHooks.h"
#include "Runtime/platform/ShellInterface.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/platform/TouchTable.h"
#include "Runtime/platform/web/WWWBundles.h"
#include "Runtime/platform/web/iPhoneWWW.h"
#include "Runtime/player/PlayerOwnerServices.h"
#include "Runtime/player/PlayerStartup.h"
#include "Runtime/services/Screenshot.h"

namespace
{
long g_Tick = 0;
long g_Passes = 0;
long g_FrameLimit = -1;
bool g_StopRequested = false;
PlayerTickObserver g_TickObserver = nullptr;
// The clock of "-fakeclock" and the main run loop on it.
kit::FakeClock g_FakeClock;
std::unique_ptr<kit::RunLoop> g_FakeLoop;
bool g_FakeTimeApplied = false;
constexpr int32_t kFakeClockFrameRate = 60;

double FakeClockNow()
{
    return g_FakeClock.Now();
}

// The play-session tracker's calendar on the fake clock, so that what it keeps
// in the preferences is the same on every run.
uint64_t FakeClockMilliseconds()
{
    return static_cast<uint64_t>(g_FakeClock.Now() * 1000.0);
}

std::multimap<long, std::string> g_Events;

const char* const kPlayerEventNames[] = {"resign",     "activate",      "background",
                                         "foreground", "memorywarning", "terminate"};

bool IsKnownEvent(const std::string& name)
{
    for (const char* known : kPlayerEventNames)
        if (name == known)
            return true;
    return false;
}

// Well-formed UTF-8 without overlong forms, surrogates or code points past U+10FFFF.
bool IsValidUtf8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size())
    {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        uint32_t code = 0;
        if (lead < 0x80)
            code = lead;
        else if (lead >= 0xC2 && lead <= 0xDF)
            extra = 1, code = lead & 0x1Fu;
        else if (lead >= 0xE0 && lead <= 0xEF)
            extra = 2, code = lead & 0x0Fu;
        else if (lead >= 0xF0 && lead <= 0xF4)
            extra = 3, code = lead & 0x07u;
        else
            return false;
        if (text.size() - i <= extra)
            return false;
        for (size_t k = 1; k <= extra; ++k)
        {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0u) != 0x80u)
                return false;
            code = (code << 6) | (next & 0x3Fu);
        }
        if ((extra == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (extra == 3 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
        i += extra + 1;
    }
    return true;
}

// Checks one line's fields after the tick; the event is the rest of the line.
bool IsValidEvent(const std::string& event)
{
    std::istringstream fields(event);
    std::string name, extra;
    fields >> name;
    if (IsKnownEvent(name))
        return !(fields >> extra);
    if (name == "touch")
    {
        long finger = -1;
        std::string action;
        double x = 0, y = 0;
        return (fields >> finger >> action >> x >> y) && !(fields >> extra) && finger >= 0 &&
               (action == "down" || action == "move" || action == "up" || action == "cancel");
    }
    if (name == "tilt")
    {
        double x = 0, y = 0, z = 0;
        return (fields >> x >> y >> z) && !(fields >> extra);
    }
    if (name == "wheel")
    {
        double x = 0, y = 0;
        return (fields >> x >> y) && !(fields >> extra) && std::isfinite(x) && std::isfinite(y);
    }
    if (name == "key")
    {
        std::string key, action;
        return (fields >> key >> action) && !(fields >> extra) && (action == "down" || action == "up");
    }
    if (name == "screenshot")
    {
        std::string file;
        if (!(fields >> file))
            return false;
        long factor = 0;
        if (!(fields >> factor))
            return fields.eof();
        return factor >= 1 && !(fields >> extra);
    }
    if (name == "text")
        return event.size() > 5 && event[4] == ' ' && IsValidUtf8(event.substr(5));
    if (name == "pad")
    {
        long pad = 0;
        std::string control;
        if (!(fields >> pad >> control) || pad < 1)
            return false;
        double value = 0;
        if (fields >> value)
            return !(fields >> extra);
        return fields.eof();
    }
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
        std::string event;
        if (!(fields >> tick) || tick < 0 || !std::getline(fields >> std::ws, event) || !IsValidEvent(event))
        {
            std::fprintf(stderr, "velto_player: %s:%d: expected \"<tick> <event>\", got \"%s\"\n", path, number,
                         line.c_str());
            return false;
        }
        g_Events.emplace(tick, event);
    }
    return true;
}

double EventTime()
{
    return kit::RunLoop::Main().GetClock().Now();
}

// The pads the events file connected, by number.
std::map<long, kit::GameController*> g_Pads;

void DeliverInput(const std::string& event)
{
    std::istringstream fields(event);
    std::string name;
    fields >> name;
    if (name == "touch")
    {
        long finger = 0;
        std::string action;
        double x = 0, y = 0;
        fields >> finger >> action >> x >> y;
        kit::TouchInput& touches = kit::TouchInput::Instance();
        if (action == "down")
            touches.Press(finger, {x, y}, EventTime());
        else if (action == "move")
            touches.Move(finger, {x, y}, EventTime());
        else if (action == "up")
            touches.Release(finger, {x, y}, EventTime());
        else
            touches.Cancel(finger, EventTime());
    }
    else if (name == "wheel")
    {
        double x = 0, y = 0;
        fields >> x >> y;
        kit::TouchInput::Instance().Scroll(x, y);
    }
    else if (name == "tilt")
    {
        kit::AccelerometerData sample;
        fields >> sample.acceleration.x >> sample.acceleration.y >> sample.acceleration.z;
        sample.timestamp = EventTime();
        kit::MotionManager::DeliverAccelerometerSample(sample);
    }
    else if (name == "key")
    {
        std::string key, action;
        fields >> key >> action;
        for (char& c : key)
            if (c == '_')
                c = ' ';
        kit::KeyboardInput::Instance().Key(key, action == "down");
    }
    else if (name == "text")
        kit::KeyboardInput::Instance().TypeText(event.substr(5));
    else if (name == "screenshot")
    {
        std::string file;
        long factor = 0;
        fields >> file >> factor;
        ScreenshotManager::RequestScreenshot(core::string(file.c_str()), static_cast<int32_t>(factor));
    }
    else if (name == "pad")
    {
        long pad = 0;
        std::string control;
        float value = 1.0f;
        fields >> pad >> control;
        if (!(fields >> value))
            value = 1.0f;
        kit::GameController*& controller = g_Pads[pad];
        if (control == "connect" || control == "standard")
        {
            if (controller == nullptr)
                controller = kit::GameControllers::Instance().Connect(control == "connect");
        }
        else if (controller != nullptr && !controller->SetControl(control, value))
        {
            std::fprintf(stderr, "velto_player: unknown pad control %s\n", control.c_str());
        }
        else if (controller != nullptr)
            kit::SimulatedTilt::Instance().PadChanged(*controller, EventTime());
    }
}

void Deliver(const std::string& name)
{
    if (!IsKnownEvent(name))
    {
        DeliverInput(name);
        return;
    }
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

// Every host key change also tilts the simulated accelerometer.
class HostTiltKeys : public kit::KeyListener
{
public:
    void KeyChanged(const std::string& name, bool down) override
    {
        kit::SimulatedTilt::Instance().KeyChanged(name, down, EventTime());
    }
};

HostTiltKeys g_HostTiltKeys;
// The host's keyboard: keys reach the engine's key states, typed text and
// Return and Escape the on-screen keyboard while it is open, and with
// "-hardwarekeys" keys and text reach the GUI as key events.
HostKeyboard g_HostKeyboard(&g_HostTiltKeys);

bool ParseLong(const char* text, long& out)
{
    char* end = nullptr;
    out = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && out >= 0;
}

// The captures of "-capture". Each is requested as the engine's screenshot
// under a name of its own in the Documents folder (the only place the
// screenshot writes), and moved to its file once the frame was drawn and the
// writer is done with it.
struct PlayerCapture
{
    long tick = 0;
    std::filesystem::path file;
    std::string staged; // the screenshot's full path, once requested
    bool requested = false;
    bool done = false;
    bool failed = false;
};
std::vector<PlayerCapture> g_Captures;
constexpr int kExitCaptureFailed = 5;
// A failed start-up, as the shell's own start-up steps end: the first scene
// could not be read, so there is nothing to play.
constexpr int kExitStartUpFailed = 1;

bool ParseCapture(const char* text)
{
    const char* colon = std::strchr(text, ':');
    long tick = 0;
    const std::string tickText = colon != nullptr ? std::string(text, colon) : std::string();
    const std::string file = colon != nullptr ? std::string(colon + 1) : std::string();
    const bool png = file.size() > 4 &&
                     (file.compare(file.size() - 4, 4, ".png") == 0 || file.compare(file.size() - 4, 4, ".PNG") == 0);
    if (colon == nullptr || !ParseLong(tickText.c_str(), tick) || tick < 1 || !png)
    {
        std::fprintf(stderr, "velto_player: -capture needs <tick>:<file.png> (a tick from 1), got \"%s\"\n", text);
        return false;
    }
    for (const PlayerCapture& other : g_Captures)
        if (other.tick == tick)
        {
            std::fprintf(stderr, "velto_player: -capture: tick %ld is captured twice\n", tick);
            return false;
        }
    PlayerCapture capture;
    capture.tick = tick;
    // The shell changes the working folder to the bundle's data: the file is
    // resolved against the folder the player started in, now.
    capture.file = std::filesystem::absolute(file).lexically_normal();
    g_Captures.push_back(std::move(capture));
    return true;
}

void FailCapture(PlayerCapture& capture, const std::string& why)
{
    std::fprintf(stderr, "velto_player: capture at tick %ld (%s) not written: %s\n", capture.tick, capture.file.c_str(),
                 why.c_str());
    capture.failed = true;
    capture.done = true;
}

void RequestCaptures()
{
    for (PlayerCapture& capture : g_Captures)
    {
        if (capture.tick != g_Tick || capture.done)
            continue;
        const std::string name = "velto-capture-" + std::to_string(capture.tick) + ".png";
        ScreenshotManager::RequestScreenshot(core::string(name.c_str()), 0);
        core::string path;
        int32_t factor = 0;
        if (!ScreenshotManager::GetPendingScreenshot(path, factor))
        {
            FailCapture(capture, "the engine refused the screenshot request");
            continue;
        }
        capture.staged = path.c_str();
        // A picture left by an earlier run must not pass for this one.
        std::error_code ignored;
        std::filesystem::remove(capture.staged, ignored);
        capture.requested = true;
    }
}

// Moves the pictures of frames already drawn to their files. A request the
// engine no longer holds was carried out (or failed, which it logged).
void CollectCaptures()
{
    bool joined = false;
    for (PlayerCapture& capture : g_Captures)
    {
        if (!capture.requested || capture.done)
            continue;
        core::string pending;
        int32_t factor = 0;
        if (ScreenshotManager::GetPendingScreenshot(pending, factor) && capture.staged == pending.c_str())
            continue;
        if (!joined)
        {
            ScreenshotManager::JoinScreenshotWriter();
            joined = true;
        }
        std::error_code error;
        if (!std::filesystem::exists(capture.staged, error))
        {
            FailCapture(capture, "the engine wrote no picture (see its log above)");
            continue;
        }
        std::filesystem::rename(capture.staged, capture.file, error);
        if (error)
        {
            // Another file system: copied, then the staged picture goes.
            error.clear();
            std::filesystem::copy_file(capture.staged, capture.file, std::filesystem::copy_options::overwrite_existing,
                                       error);
            if (error)
            {
                FailCapture(capture, error.message());
                continue;
            }
            std::filesystem::remove(capture.staged, error);
        }
        capture.done = true;
    }
}

// After the run: every capture not written is reported; false when any.
bool FinishCaptures()
{
    bool written = true;
    for (PlayerCapture& capture : g_Captures)
    {
        if (!capture.done)
            FailCapture(capture, capture.requested ? "the run ended before the frame was drawn"
                                                   : "the run ended before that tick");
        written = written && !capture.failed;
    }
    return written;
}
// Counts display-link ticks and delivers the events due at each.
void OnTick()
{
    ++g_Tick;
    // The frames of earlier ticks are drawn: their pictures are collected
    // before anything of this tick (a termination among them) runs.
    CollectCaptures();
    const auto range = g_Events.equal_range(g_Tick);
    std::vector<std::string> due;
    for (auto it = range.first; it != range.second; ++it)
        due.push_back(it->second);
    for (const std::string& name : due)
        Deliver(name);
    RequestCaptures();
    // An unreadable first scene ends the run at once (once: the stop
    // request is spent by the termination).
    static bool s_StartUpFailureSeen = false;
    if (!s_StartUpFailureSeen && PlayerFirstSceneUnreadable())
    {
        s_StartUpFailureSeen = true;
        g_StopRequested = true;
    }
    if (g_StopRequested || (g_FrameLimit >= 0 && g_Tick >= g_FrameLimit))
    {
        // Terminating ends the run loop; a second delivery would find no
        // application to end.
        g_StopRequested = false;
        g_FrameLimit = -1;
        Deliver("terminate");
        return;
    }
    // The time manager is made during start-up, after the loop began: from
    // its first tick on, game time moves by whole frames of the fake clock.
    if (g_FakeLoop && !g_FakeTimeApplied)
    {
        if (TimeManager* time = TimeManagerInstance())
        {
            time->SetRealtimeClock(&FakeClockNow);
            time->SetCaptureFrameRate(kFakeClockFrameRate);
            g_FakeTimeApplied = true;
        }
    }
    if (g_TickObserver != nullptr)
        g_TickObserver(g_Tick);
}

// Inside the pass, after the scripts' late update: what a script reading the
// default buttons sees in this frame.
void TraceFrameInput()
{
    const InputManager* input = InputManagerInstance();
    if (input == nullptr)
        return;
    for (const char* button : {"Fire1", "Fire2", "Fire3", "Jump", "Submit", "Cancel"})
        if (input->GetButtonDown(button))
            std::printf("  button down: %s\n", button);
    // The accelerometer's reading, when it changed.
    static float s_Traced[3] = {0, 0, 0};
    float reading[3] = {0, 0, 0};
    TouchTable::GetLastAcceleration(reading);
    if (reading[0] != s_Traced[0] || reading[1] != s_Traced[1] || reading[2] != s_Traced[2])
    {
        std::printf("  acceleration %.3f %.3f %.3f\n", reading[0], reading[1], reading[2]);
        std::copy(reading, reading + 3, s_Traced);
    }
}

// When a scene's objects have loaded, before they wake.
void TraceSceneLoaded(int32_t handle, LoadedObjectList*, int32_t loadMode)
{
    const RuntimeSceneManager* scenes = RuntimeSceneManagerInstance();
    const VeltoScene* scene = scenes != nullptr ? scenes->FindSceneByHandle(handle) : nullptr;
    const char* mode = loadMode == LoadSceneOperation::kLoadAdditive     ? "additive"
                       : loadMode == LoadSceneOperation::kLoadFirstScene ? "first"
                                                                         : "single";
    std::printf("  scene loaded: %s (%s)\n", scene != nullptr ? scene->GetName().c_str() : "(unknown)", mode);
    std::fflush(stdout);
}

// After graphics start-up has warmed up the preloaded shader variants and the
// global managers' assets have loaded.
void TraceShaderWarmUp()
{
    const PreloadedShaderWarmUp warmUp = GetLastPreloadedShaderWarmUp();
    std::printf("  shader warm-up: %d passes drawn from %d collections\n", warmUp.passesDrawn, warmUp.collections);
    std::fflush(stdout);
}

void TracedPlayerLoop()
{
    ++g_Passes;
    std::printf("PlayerLoop pass %ld at tick %ld\n", g_Passes, g_Tick);
    std::fflush(stdout);
    QueueTracedCameraWork();
    PlayerLoop();
    // Run by the next pass, after its frame, or when play ends after this one.
    QueueTracedCullingSceneWork();
    if (const TimeManager* time = TimeManagerInstance())
        std::printf("  game frame %d, time %.6f\n", time->GetFrameCount(), time->GetFrameTime());
    else
        std::printf("  no game clock\n");
    if (DelayedCallManagerInstance() == nullptr)
        std::printf("  no delayed-call manager\n");
    if (const ScreenManager* screen = ScreenManagerInstance())
        std::printf("  requested orientation %d, allowed orientations %d\n", screen->GetLastRequestedOrientation(),
                    screen->GetAllowedOrientationMask());
    std::fflush(stdout);
}

} // namespace

void SetPlayerTickObserver(PlayerTickObserver observer)
{
    g_TickObserver = observer;
}

long PlayerTickCount()
{
    return g_Tick;
}

void RequestPlayerStop()
{
    g_StopRequested = true;
}

int RunPlayer(int argc, char** argv)
{
    bool trace = false;
    bool fakeClock = false;
    bool batchMode = false;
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
        else if (std::strcmp(argv[i], "-capture") == 0)
        {
            if (i + 1 >= argc)
            {
                std::fprintf(stderr, "velto_player: -capture needs <tick>:<file.png>\n");
                return 2;
            }
            if (!ParseCapture(argv[++i]))
                return 2;
        }
        else if (std::strcmp(argv[i], "-batchmode") == 0)
            batchMode = true;
        else if (std::strcmp(argv[i], "-trace") == 0)
            trace = true;
        else if (std::strcmp(argv[i], "-fakeclock") == 0)
            fakeClock = true;
        else if (std::strcmp(argv[i], "-hardwarekeys") == 0)
            SetHardwareKeyInput(true);
        else if (std::strcmp(argv[i], "-seed") == 0)
        {
            long seed = 0;
            if (i + 1 >= argc || !ParseLong(argv[++i], seed))
            {
                std::fprintf(stderr, "velto_player: -seed needs a number\n");
                return 2;
            }
            GetGlobalRandomState().Seed(static_cast<uint32_t>(seed));
        }
    }
    if (!g_Captures.empty() && batchMode)
    {
        std::fprintf(stderr, "velto_player: -capture needs a graphics device, and \"-batchmode\" creates none "
                             "(\"-headless\" draws off screen)\n");
        return 2;
    }
    for (const PlayerCapture& capture : g_Captures)
    {
        const auto range = g_Events.equal_range(capture.tick);
        for (auto it = range.first; it != range.second; ++it)
            if (it->second.compare(0, 11, "screenshot ") == 0)
            {
                std::fprintf(stderr, "velto_player: tick %ld has a screenshot event and a capture\n", capture.tick);
                return 2;
            }
    }
    if (fakeClock)
    {
        g_FakeLoop = std::make_unique<kit::RunLoop>(g_FakeClock);
        g_FakeLoop->StepFakeClock(&g_FakeClock);
        kit::RunLoop::SetMain(g_FakeLoop.get());
        VeltoEngine::SetConnectWallClockMs(&FakeClockMilliseconds);
        // A scene load then takes the same frames on every machine: each
        // frame's load phase finishes what the loading thread was given,
        // as the first scene's preload does, unless a script holds it back.
        PreloadQueue::SetFinishesLoadsEachPump(true);
    }
    InstallPlayerEntryTable();
    // A script failing on every frame (an OnGUI, a coroutine, a handler the
    // event system calls) is reported once, with its first full report.
    SetScriptExceptionRepeatsLogged(false);
    InstallPlatformWebRequests();
    // Movies (the shell's full-screen movies, the engine's video clips) are
    // decoded by the kit's media layer.
    kit::media::Library::Install(&kit::media::Library::Decoding());
    g_HostKeyboard.Install();
    if (!kit::CurrentMotionSensors().AccelerometerAvailable())
    {
        kit::SimulatedTilt::Instance().SetOrientationSource([]() -> int { return ShellContentOrientation(); });
        kit::SimulatedTilt::Instance().Install();
    }
    InstallStreamedBundleDownloads(); // archives a WWW downloads become bundles
    // The device tells the shell when it exists.
    struct ShellGfxInitedNotice final : IGfxDeviceShellService
    {
        void NotifyGfxInited() override { ::NotifyGfxInited(); }
    };
    static ShellGfxInitedNotice s_ShellGfxInitedNotice;
    GfxDeviceShellServiceSlot().Register(&s_ShellGfxInitedNotice);
    RegisterPlayerMetal();
    if (trace)
    {
        PlayerEntryTable table = GetPlayerEntryTable();
        table.playerLoop = &TracedPlayerLoop;
        SetPlayerEntryTable(table);
        SetPlayerLoopSlot(117, &TraceFrameInput);
        GetEngineCallbacks().SceneObjectsLoaded.Register(&TraceSceneLoaded);
        GetEngineCallbacks().GlobalManagersLoaded.Register(&TraceShaderWarmUp);
    }
    // Ticks are counted on every run: the fake clock's game time, the trace
    // lines and the host's tick observer (a run report that stops the player)
    // depend on them as much as the frame limit and the events do.
    kit::DisplayLink ticks(&OnTick);
    ticks.AddToRunLoop(kit::RunLoop::Main());
    const int status = ShellMain(argc, argv);
    ticks.Invalidate();
    CollectCaptures();
    const bool captured = FinishCaptures();
    if (PlayerFirstSceneUnreadable() && status == 0)
        return kExitStartUpFailed;
    if (!captured && status == 0)
        return kExitCaptureFailed;
    return status;
}
