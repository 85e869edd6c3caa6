#pragma once
// The application's state and services (Application), the screen (Screen),
// the displays (Display), device facts (SystemInfo), the cursor lock (Cursor)
// and the local clock (SystemClock). Most members are internal calls; the
// managed logic is the log handlers the engine calls for each of its log
// entries and the display list it rebuilds when the screens change.
//
// CallLogCallback may run on any thread that logs; the main-thread handlers
// run only for entries made on the main thread. The events are combined and
// reduced with compare-and-exchange, without locks.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CommonClasses.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/ScriptDelegate.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace VeltoEngine
{
class Application : public System::Object
{
public:
    class LowMemoryHandler : public ScriptAction<LowMemoryHandler>
    {
    };
    class LogMessageHandler : public ScriptAction<LogMessageHandler, Ref<System::String>, Ref<System::String>, LogType>
    {
    };

    struct StaticFields
    {
        // Nothing in the system subscribes to it; it stays null.
        Ref<LowMemoryHandler> lowMemoryHandlers;
        Ref<LogMessageHandler> logMessageReceived;
        Ref<LogMessageHandler> logMessageReceivedFromAnyThread;
        Ref<LogMessageHandler> s_RegisterLogCallback; // read and written as a volatile word
    };
    static inline StaticFields s_Statics;

    static void Quit();
    static bool get_isPlaying();
    static bool get_isEditor();
    static int32_t get_platform();
    static void CaptureScreenshot(Ref<System::String> fileName, int32_t sizeFactor);
    static void CaptureScreenshot(Ref<System::String> fileName);
    static void set_runInBackground(bool run);
    static Ref<System::String> get_dataPath();
    static Ref<System::String> get_persistentDataPath();
    static void OpenURL(Ref<System::String> url);
    static void set_targetFrameRate(int32_t framesPerSecond);
    static int32_t get_systemLanguage();
    static int32_t get_internetReachability();
    static void SetLogCallbackDefined(bool defined);

    static void add_logMessageReceived(Ref<LogMessageHandler> handler);
    static void remove_logMessageReceived(Ref<LogMessageHandler> handler);
    static void add_logMessageReceivedFromAnyThread(Ref<LogMessageHandler> handler);
    static void remove_logMessageReceivedFromAnyThread(Ref<LogMessageHandler> handler);
    // Replaces the handler registered before (taken out of whichever event it
    // was in); null registers nothing.
    static void RegisterLogCallback(Ref<LogMessageHandler> handler);
    static void RegisterLogCallback(Ref<LogMessageHandler> handler, bool threaded);

    // Called by the engine for each log entry once a handler was added.
    static void CallLogCallback(Ref<System::String> logString, Ref<System::String> stackTrace, LogType type,
                                bool invokedOnMainThread);
    // Called by the engine when the system reports low memory.
    static void CallLowMemory();

    static void DescribeClass(ambrel::ClassBuilder<Application>& c);
};

class Screen : public System::Object
{
public:
    static int32_t get_width();
    static int32_t get_height();
    static float get_dpi();
    static bool get_fullScreen();
    static void set_fullScreen(bool fullScreen);
    static void set_autorotateToLandscapeLeft(bool enabled);
    static void set_autorotateToLandscapeRight(bool enabled);
    static int32_t get_orientation();
    static void set_orientation(int32_t orientation);
    static void set_sleepTimeout(int32_t timeout);

    static void DescribeClass(ambrel::ClassBuilder<Screen>& c);
};

class SystemInfo : public System::Object
{
public:
    static Ref<System::String> get_operatingSystem();
    static int32_t get_operatingSystemFamily();
    static bool get_supportsImageEffects();
    static Ref<System::String> get_deviceUniqueIdentifier();
    static Ref<System::String> get_deviceName();

    static void DescribeClass(ambrel::ClassBuilder<SystemInfo>& c);
};

class Cursor : public System::Object
{
public:
    static int32_t get_lockState();

    static void DescribeClass(ambrel::ClassBuilder<Cursor>& c);
};

class Display : public System::Object
{
public:
    class DisplaysChangedHandler : public ScriptAction<DisplaysChangedHandler>
    {
    };

    struct StaticFields
    {
        Ref<Array<Display>> s_Displays;
        Ref<Display> s_MainDisplay;
        Ref<DisplaysChangedHandler> s_DisplaysChanged;
    };
    static inline StaticFields s_Statics;
    // One display, the default (handle 0), which is also the main one.
    static void StaticConstructor();

    void Ctor() { m_NativeDisplay = nullptr; }
    void Ctor(void* nativeDisplay) { m_NativeDisplay = nativeDisplay; }

    int32_t GetRenderingWidth();
    int32_t GetRenderingHeight();
    int32_t GetSystemWidth();
    int32_t GetSystemHeight();
    static Vector3 RelativeMouseAt(Vector3 inputMouseCoordinates);
    static Ref<Array<Display>> get_displays();
    static Ref<Display> get_main();

    // Called by the engine: one display per handle, the first the main one.
    // An empty list raises IndexOutOfRangeException after the list was
    // replaced.
    static void RecreateDisplayList(Ref<Array<void*>> nativeDisplays);
    static void FireDisplaysUpdated();

    void* m_NativeDisplay = nullptr;

    static void DescribeClass(ambrel::ClassBuilder<Display>& c);
};

// The local clock.
class SystemClock : public System::Object
{
public:
    struct StaticFields
    {
        System::DateTime s_Epoch; // 1970-01-01 00:00, universal time
    };
    static inline StaticFields s_Statics;
    static void StaticConstructor();

    // The class library's current local date and time.
    static System::DateTime CurrentTime();

    static void DescribeClass(ambrel::ClassBuilder<SystemClock>& c);
};

void DescribeApplicationClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine
