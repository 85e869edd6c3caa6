#pragma once
// The engine side of the shell's entry points: runtime start, engine start
// without graphics on the data folder, the global managers, graphics start, the
// first-scene request, pause, focus and low-memory events, and stop with the
// clean-up of every object and of the runtime.
//
// Every start-up step either succeeds or prints its own text and answers
// false; the shell turns a false answer into exit status 1. The engine modules
// are called directly; those not in this build are owner services. With
// batch mode set at start there is no graphics device: graphics start-up skips
// the GPU check, which needs one.
// Main thread only.
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"

void PlayerInitRuntime();
bool PlayerInitEngineNoGraphics(const char* dataFolder, const char* applicationFolder);
bool PlayerInitEngineGraphics();
// Asynchronous: the preload operation (null without a scene manager).
void* PlayerLoadFirstLevel(bool async);
// True once the first scene's level file was found but could not be opened
// (logged, naming the file): the program's run has nothing to play.
bool PlayerFirstSceneUnreadable();
// State 0 running, 1 one step, 2 paused.
void PlayerSetPause(int32_t state, bool sendEvent);
void PlayerSetFocus(bool focused);
// Runs the engine's low-memory callback list, then the scripts'
// Application.CallLowMemory.
void PlayerLowMemory();
// The scripts' part alone (the shell runs the callback list itself); nothing
// before the script runtime's class cache is built.
void PlayerCallScriptLowMemory();
// False when a script cancelled the quit (only when not forced).
bool PlayerStop(bool forced);
void PlayerCleanupRuntime();

bool InitializeEngine();
bool InitializeEngineGraphics();
// Gives back the shadow maps the cameras still hold, then the built-in
// resources.
bool CleanupEngineGraphics();
void CleanupAllObjects();
void FinishLevelLoad();
// Every live game object that is neither persistent nor hidden (flag mask 0x108000).
void CollectSceneGameObjectIDs(dynamic_array<int32_t>& out);
void SetTargetFrameRateFromScript(int32_t framesPerSecond);
// No effect on this platform.
void SetRunInBackground(bool runInBackground);
void SleepTenMilliseconds();
int32_t PlayerApplicationHookNoOp(int32_t value);

// "5.6.3f1 (" + the build's twelve-digit revision + ")".
const char* EngineVersionBanner();
bool IsPlayerFocused();
bool IsRuntimeInitialized();
bool IsEngineGraphicsInitialized();

// The player's script messages: "OnApplicationPause" and "OnApplicationFocus"
// (one bool) and "OnApplicationQuit".
class ScriptMessageId;
const ScriptMessageId& OnApplicationPauseMessage();
const ScriptMessageId& OnApplicationFocusMessage();
const ScriptMessageId& OnApplicationQuitMessage();

// What the analytics device information reports: the platform's facts, the
// screen, the graphics device's capabilities (their defaults before the device
// exists) and its renderer type (0 before it exists). Installed as the
// connect events' provider by InstallPlayerEntryTable.
namespace VeltoEngine::Connect
{
struct ConnectDeviceFacts;
}
VeltoEngine::Connect::ConnectDeviceFacts PlayerConnectDeviceFacts();

// Fills the shell's player entry table with the operations above.
void InstallPlayerEntryTable();
