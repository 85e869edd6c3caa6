// Natives of VeltoEngine.Application, SystemInfo, Debug, DebugLogHandler and
// UnhandledExceptionHandler: quitting, folders and platform facts, the frame
// rate, screenshots, URLs, device texts, and the log in both directions
// (ForwardLogToScript hands engine log messages to script listeners).
// All are static. None raises: null texts arrive as "".
#include "artifacts/generated/common/runtime/ApplicationNatives.h"

#include <string>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Strings/PathUtilities.h"
#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/files/cache/DataFolders.h"
#include "Runtime/files/vfs/FileSystemRoot.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/objects/Component.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/platform/InputManager.h"
#include "Runtime/platform/ShellHooks.h"
#include "Runtime/platform/ShellInterface.h"
#include "Runtime/platform/ShellOwnerServices.h"
#include "Runtime/platform/SystemInformation.h"
#include "Runtime/services/Screenshot.h"
#include "Scripts/VeltoEngine/Object.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

namespace
{
// CaptureScreenshot clamps the script's size factor to this upper bound, so a script asking for 40
// gets 16.
constexpr int32_t kApplicationNativesMaxScreenshotFactor = 16;

// Log mode per script log type: error, assert, warning, log, exception.
constexpr uint32_t kApplicationNativesLogModes[5] = {0x100, 0x200000, 0x200, 0x400, 0x20000};
// Set in each mode that ScriptLogMode returns, the fallback included, so a script message can be
// told from one the engine logged with the same severity bit.
constexpr uint32_t kApplicationNativesScriptLogBit = 0x4000;

// The length is passed explicitly, so the text need not end at its first zero byte. The size is
// narrowed to 32 bits.
ScriptingStringPtr ApplicationNativesString(const std::string& text)
{
    return NewScriptStringLen(text.data(), static_cast<uint32_t>(text.size()));
}

// The same conversion for the engine's own string type, so callers can pass on either kind without
// an intermediate copy.
ScriptingStringPtr ApplicationNativesString(const core::string& text)
{
    return NewScriptStringLen(text.c_str(), static_cast<uint32_t>(text.size()));
}

// For C strings that may be missing: null becomes the empty string, so the device natives hand
// scripts a text even when the shell supplies none.
ScriptingStringPtr ApplicationNativesText(const char* text)
{
    return NewScriptString(text != nullptr ? text : "");
}

// Without an input manager the request is dropped without a message.
void ApplicationQuit()
{
    // The shell acts on the flags after the frame; nothing happens now.
    if (InputManager* input = InputManagerInstance())
        input->SetQuitRequested(true, true);
}

int32_t ApplicationGetIsPlaying()
{
    return ScriptBooleanResult(PlayStateActive());
}
// Constant 0, so a script branch that tests for the editor is not taken here.
int32_t ApplicationGetIsEditor()
{
    return 0;
}
int32_t ApplicationGetPlatform()
{
    return GetRuntimePlatform();
}

void ApplicationCaptureScreenshot(ScriptingStringPtr fileName, int32_t sizeFactor)
{
    // Negative factors become 0 and large ones the maximum: -3 gives 0, 5 stays 5, 40 gives 16. A
    // factor of 0 is passed on as it is, not raised to 1.
    const int32_t factor =
        sizeFactor < 0 ? 0
                       : (sizeFactor > kApplicationNativesMaxScreenshotFactor ? kApplicationNativesMaxScreenshotFactor
                                                                              : sizeFactor);
    // The script's name is joined to the documents folder, so a plain file name such as "shot.png"
    // ends up there and not in the process's working directory.
    const core::string path = AppendPathComponent(DocumentsPathString(), ScriptStringToEngineString(fileName));
    ScreenshotManager::RequestScreenshotAtPath(path, factor);
}

// Accepts the value and ignores it; no state changes, and a script that sets it sees no error.
void ApplicationSetRunInBackground(int32_t) {}

ScriptingStringPtr ApplicationGetDataPath()
{
    FileSystemRoot* files = FileSystemInstance();
    // Without a file system root the contents path is empty, and the result is then built from the
    // empty string and "Data" alone.
    const core::string contents = files != nullptr ? files->GetApplicationContentsPath() : core::string();
    return ApplicationNativesString(AppendPathComponent(contents, "Data"));
}

ScriptingStringPtr ApplicationGetPersistentDataPath()
{
    return ApplicationNativesString(GetPersistentDataPath());
}

void ApplicationOpenURL(ScriptingStringPtr url)
{
    // The converted text is a local, so the pointer given to the opener is valid only until this
    // function returns. An opener that works later has to copy it.
    const core::string text = ScriptStringToEngineString(url);
    URLOpenerServiceSlot().Get().OpenURL(text.c_str());
}

// The raw value: values of 0 or less mean "as fast as the display" to the shell.
void ApplicationSetTargetFrameRate(int32_t framesPerSecond)
{
    // The rate is stored before the shell is told, so a callback that reads it back already finds
    // the new value.
    SetTargetFrameRate(framesPerSecond);
    // The shell may leave this callback unset; then only the stored rate changes.
    if (GetShellCallbacks().notifyFramerateChange != nullptr)
        GetShellCallbacks().notifyFramerateChange(framesPerSecond);
}

int32_t ApplicationGetSystemLanguage()
{
    return GetSystemLanguageCode();
}

// Adds or removes the script listener. Repeated calls with a true value leave one registration,
// because the list is searched before anything is added.
void ApplicationSetLogCallbackDefined(int32_t defined)
{
    auto& list = GetEngineCallbacks().LogMessage;
    if (!ScriptBoolean(defined))
    {
        list.Unregister(&ForwardLogToScript);
        return;
    }
    // A second entry for the same function would deliver each log message to the script twice, so
    // an existing one ends the call here.
    for (uint32_t i = 0; i < list.GetCount(); ++i)
    {
        const auto& entry = list.GetEntry(i);
        // The list keeps its functions under one erased pointer type, hence the cast before
        // comparing. The user data must be null as well: the same function registered with other
        // data counts as a different entry.
        if (entry.function == reinterpret_cast<void (*)()>(&ForwardLogToScript) && entry.userData == nullptr)
            return;
    }
    list.Register(&ForwardLogToScript);
}

int32_t ApplicationGetInternetReachability()
{
    return GetInternetReachability();
}

ScriptingStringPtr SystemInfoGetOperatingSystem()
{
    return ApplicationNativesString(GetOperatingSystemText());
}

int32_t SystemInfoGetOperatingSystemFamily()
{
    return GetOperatingSystemFamily();
}

// Answers from a single capability, render textures whose sides are not powers of two: any
// positive support level gives 1, otherwise 0.
int32_t SystemInfoGetSupportsImageEffects()
{
    return ScriptBooleanResult(GetGraphicsCaps().npotRenderTextureSupport > 0);
}

ScriptingStringPtr SystemInfoGetDeviceUniqueIdentifier()
{
    // The callback is copied once, then tested and called through the copy. Both an unset callback
    // and one that returns null end as the empty string.
    const auto query = GetShellCallbacks().deviceUniqueIdentifier;
    return ApplicationNativesText(query != nullptr ? query() : nullptr);
}

ScriptingStringPtr SystemInfoGetDeviceName()
{
    const auto query = GetShellCallbacks().deviceName;
    return ApplicationNativesText(query != nullptr ? query() : nullptr);
}

// Does nothing, so a script's call returns at once and the game runs on.
void DebugBreak() {}

// The context is read only on the main thread: elsewhere its engine object may
// be destroyed while we look.
int32_t ApplicationNativesContextID(VeltoEngine::Object* context)
{
    // From another thread the message is still logged, but with ID 0, which means without a
    // context object.
    if (!IsMainThread())
        return 0;
    return InstanceIDOfScriptObject(context);
}

// Carries a script's log call to the engine log. The mode comes from ScriptLogMode, and the fixed
// bindings file and line stand in for a source position, since the script's own is not passed in.
void DebugLogHandlerInternalLog(int32_t logType, ScriptingStringPtr message, VeltoEngine::Object* context)
{
    const core::string text = ScriptStringToEngineString(message);
    // Log type 0, an error, is logged with mode 0x100 | 0x4000 = 0x4100.
    EngineLog(text.c_str(), 0, kDebugBindingsFile, kDebugBindingsLine, ScriptLogMode(logType),
              ApplicationNativesContextID(context));
}

// The exception object is handed on unconverted, so its text and stack are left to
// LogScriptException. The context follows the same main-thread rule as ordinary messages.
void DebugLogHandlerInternalLogException(ScriptingExceptionPtr exception, VeltoEngine::Object* context)
{
    LogScriptException(exception, ApplicationNativesContextID(context), nullptr);
}

// The uncaught exception's last line before the process ends: the exception,
// the script method the engine called, and the object it ran on.
void ReportUncaughtScriptException(const core::string& type, const core::string& message)
{
    const UncaughtScriptCall call = TakeUncaughtScriptCall();
    // The text grows piece by piece and leaves out what is unknown. With everything known it reads
    // like: Uncaught script exception T (message) in Class.Method on game object "Door" (instance
    // ID 12, component 34); the player stops.
    std::string text = "Uncaught script exception " + std::string(type.c_str());
    if (!message.empty())
        text += " (" + std::string(message.c_str()) + ")";
    // Without a recorded call, or with one that has no method name, the line names no method; the
    // object part below is decided separately.
    if (call.recorded && !call.methodName.empty())
        text += " in " + call.className + "." + call.methodName;
    if (call.recorded && call.instanceID != 0)
    {
        // The object may be gone by now, may not be a component, or may have no game object. Each
        // case leaves gameObject null, and the line falls back to the bare instance ID.
        const Object* object = FindInstanceIDInMemory(InstanceID(call.instanceID));
        const auto* component = object != nullptr ? ObjectCast<Velto::Component>(object) : nullptr;
        const GameObject* gameObject = component != nullptr ? component->GetGameObject() : nullptr;
        if (gameObject != nullptr)
            text += " on game object \"" + std::string(gameObject->GetName()) + "\" (instance ID " +
                    std::to_string(gameObject->GetInstanceID()) + ", component " + std::to_string(call.instanceID) +
                    ")";
        else
            text += " on the object of instance ID " + std::to_string(call.instanceID);
    }
    text += "; the player stops";
    // The text goes in as an argument, not as the format: an exception message may contain percent
    // signs, which would otherwise be read as conversions.
    EngineLogFormat(__FILE__, __LINE__, kLogModeError, "%s", text.c_str());
}

void UnhandledExceptionHandlerNative(ScriptingStringPtr type, ScriptingStringPtr message, ScriptingStringPtr stackTrace)
{
    // Exceptions reported from other threads end here, with no crash record, no log line and no
    // trap.
    if (!IsMainThread())
        return;
    const core::string typeText = ScriptStringToEngineString(type);
    const core::string messageText = ScriptStringToEngineString(message);
    // The crash record is written first, then the log line, and the trap comes last, because
    // nothing after the trap can be relied on to run. The type and message are kept in locals
    // since both steps need them.
    RecordScriptCrash(typeText.c_str(), messageText.c_str(), ScriptStringToEngineString(stackTrace).c_str());
    ReportUncaughtScriptException(typeText, messageText);
    ShellTrapServiceSlot().Get().Trap();
}
} // namespace

uint32_t ScriptLogMode(int32_t logType)
{
    const uint32_t type = static_cast<uint32_t>(logType);
    // The unsigned cast lets one comparison catch both ends: -1 turns into 4294967295, which is
    // above 4 just as 5 is. It also guards the table index below.
    if (type > 4u)
        return 0x200000u | kApplicationNativesScriptLogBit;
    return kApplicationNativesLogModes[type] | kApplicationNativesScriptLogBit;
}

void ForwardLogToScript(const char* message, const char* stackTrace, int logType, bool mainThread)
{
    // These checks come before the ScriptCall is built, because pushing texts creates script
    // objects, which needs a running runtime and an attached thread.
    if (MonoManagerInstance() == nullptr || RuntimeApiThreadCurrent() == nullptr)
        return;
    // Only a cache that exists: building it here would log from inside the
    // log path, and those messages would be lost.
    ScriptingClassCache* classes = ScriptingClassCacheIfBuilt();
    // The cache can exist without this method in it; the message then simply does not reach the
    // script side.
    if (classes == nullptr || !classes->applicationCallLogCallback)
        return;
    ScriptCall call;
    // The arguments are pushed in the order of the callback's parameters: message, stack trace,
    // log type, main-thread flag. Changing the order here means changing the script method too.
    call.InitStatic(classes->applicationCallLogCallback.method);
    call.PushText(message);
    call.PushText(stackTrace);
    call.PushInt32(logType);
    call.PushBool(mainThread);
    ScriptingExceptionPtr exception = nullptr;
    // An exception thrown by a script listener lands in the local and goes no further. Logging it
    // from here would call this listener again.
    call.Run(&exception);
}

// Ties each script method, named by class, method and parameter types, to its function. The
// strings must match the script declarations exactly, and the C++ signature must fit them: a
// System.Boolean or an enum such as LogType arrives as int32_t.
void RegisterApplicationNatives()
{
    RegisterEngineNative("VeltoEngine.Application::Quit", "", &ApplicationQuit);
    RegisterEngineNative("VeltoEngine.Application::get_isPlaying", "", &ApplicationGetIsPlaying);
    RegisterEngineNative("VeltoEngine.Application::get_isEditor", "", &ApplicationGetIsEditor);
    RegisterEngineNative("VeltoEngine.Application::get_platform", "", &ApplicationGetPlatform);
    RegisterEngineNative("VeltoEngine.Application::CaptureScreenshot", "System.String,System.Int32",
                         &ApplicationCaptureScreenshot);
    RegisterEngineNative("VeltoEngine.Application::set_runInBackground", "System.Boolean",
                         &ApplicationSetRunInBackground);
    RegisterEngineNative("VeltoEngine.Application::get_dataPath", "", &ApplicationGetDataPath);
    RegisterEngineNative("VeltoEngine.Application::get_persistentDataPath", "", &ApplicationGetPersistentDataPath);
    RegisterEngineNative("VeltoEngine.Application::OpenURL", "System.String", &ApplicationOpenURL);
    RegisterEngineNative("VeltoEngine.Application::set_targetFrameRate", "System.Int32",
                         &ApplicationSetTargetFrameRate);
    RegisterEngineNative("VeltoEngine.Application::get_systemLanguage", "", &ApplicationGetSystemLanguage);
    RegisterEngineNative("VeltoEngine.Application::SetLogCallbackDefined", "System.Boolean",
                         &ApplicationSetLogCallbackDefined);
    RegisterEngineNative("VeltoEngine.Application::get_internetReachability", "", &ApplicationGetInternetReachability);
    RegisterEngineNative("VeltoEngine.SystemInfo::get_operatingSystem", "", &SystemInfoGetOperatingSystem);
    RegisterEngineNative("VeltoEngine.SystemInfo::get_operatingSystemFamily", "", &SystemInfoGetOperatingSystemFamily);
    RegisterEngineNative("VeltoEngine.SystemInfo::get_supportsImageEffects", "", &SystemInfoGetSupportsImageEffects);
    RegisterEngineNative("VeltoEngine.SystemInfo::get_deviceUniqueIdentifier", "",
                         &SystemInfoGetDeviceUniqueIdentifier);
    RegisterEngineNative("VeltoEngine.SystemInfo::get_deviceName", "", &SystemInfoGetDeviceName);
    RegisterEngineNative("VeltoEngine.Debug::Break", "", &DebugBreak);
    RegisterEngineNative("VeltoEngine.DebugLogHandler::Internal_Log",
                         "VeltoEngine.LogType,System.String,VeltoEngine.Object", &DebugLogHandlerInternalLog);
    RegisterEngineNative("VeltoEngine.DebugLogHandler::Internal_LogException", "System.Exception,VeltoEngine.Object",
                         &DebugLogHandlerInternalLogException);
    RegisterEngineNative("VeltoEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler",
                         "System.String,System.String,System.String", &UnhandledExceptionHandlerNative);
}
