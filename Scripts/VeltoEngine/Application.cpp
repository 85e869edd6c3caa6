#include "Scripts/VeltoEngine/Application.h"

namespace VeltoEngine
{
// ---- Application ----

void Application::Quit()
{
    static InternalCall<void()> s_Call("VeltoEngine.Application::Quit()");
    s_Call();
}

bool Application::get_isPlaying()
{
    static InternalCall<int32_t()> s_Call("VeltoEngine.Application::get_isPlaying()");
    return s_Call() != 0;
}

bool Application::get_isEditor()
{
    static InternalCall<int32_t()> s_Call("VeltoEngine.Application::get_isEditor()");
    return s_Call() != 0;
}

int32_t Application::get_platform()
{
    static InternalCall<int32_t()> s_Call("VeltoEngine.Application::get_platform()");
    return s_Call();
}

void Application::CaptureScreenshot(Ref<System::String> fileName, int32_t sizeFactor)
{
    static InternalCall<void(System::String*, int32_t)> s_Call(
        "VeltoEngine.Application::CaptureScreenshot(System.String,System.Int32)");
    s_Call(fileName.Get(), sizeFactor);
}

void Application::CaptureScreenshot(Ref<System::String> fileName)
{
    CaptureScreenshot(fileName, 0);
}

void Application::set_runInBackground(bool run)
{
    static InternalCall<void(int32_t)> s_Call("VeltoEngine.Application::set_runInBackground(System.Boolean)");
    s_Call(run ? 1 : 0);
}

Ref<System::String> Application::get_dataPath()
{
    static InternalCall<System::String*()> s_Call("VeltoEngine.Application::get_dataPath()");
    return s_Call();
}

Ref<System::String> Application::get_persistentDataPath()
{
    static InternalCall<System::String*()> s_Call("VeltoEngine.Application::get_persistentDataPath()");
    return s_Call();
}

void Application::OpenURL(Ref<System::String> url)
{
    static InternalCall<void(System::String*)> s_Call("VeltoEngine.Application::OpenURL(System.String)");
    s_Call(url.Get());
}

void Application::set_targetFrameRate(int32_t framesPerSecond)
{
    static InternalCall<void(int32_t)> s_Call("VeltoEngine.Application::set_targetFrameRate(System.Int32)");
    s_Call(framesPerSecond);
}

int32_t Application::get_systemLanguage()
{
    static InternalCall<int32_t()> s_Call("VeltoEngine.Application::get_systemLanguage()");
    return s_Call();
}

int32_t Application::get_internetReachability()
{
    static InternalCall<int32_t()> s_Call("VeltoEngine.Application::get_internetReachability()");
    return s_Call();
}

void Application::SetLogCallbackDefined(bool defined)
{
    static InternalCall<void(int32_t)> s_Call("VeltoEngine.Application::SetLogCallbackDefined(System.Boolean)");
    s_Call(defined ? 1 : 0);
}

void Application::add_logMessageReceived(Ref<LogMessageHandler> handler)
{
    AddToDelegateField(Statics<Application>().logMessageReceived, handler);
    SetLogCallbackDefined(true);
}

void Application::remove_logMessageReceived(Ref<LogMessageHandler> handler)
{
    RemoveFromDelegateField(Statics<Application>().logMessageReceived, handler);
}

void Application::add_logMessageReceivedFromAnyThread(Ref<LogMessageHandler> handler)
{
    AddToDelegateField(Statics<Application>().logMessageReceivedFromAnyThread, handler);
    SetLogCallbackDefined(true);
}

void Application::remove_logMessageReceivedFromAnyThread(Ref<LogMessageHandler> handler)
{
    RemoveFromDelegateField(Statics<Application>().logMessageReceivedFromAnyThread, handler);
}

void Application::RegisterLogCallback(Ref<LogMessageHandler> handler)
{
    RegisterLogCallback(handler, false);
}

void Application::RegisterLogCallback(Ref<LogMessageHandler> handler, bool threaded)
{
    StaticFields& statics = Statics<Application>();
    System::Object** slot = reinterpret_cast<System::Object**>(&statics.s_RegisterLogCallback);
    Ref<LogMessageHandler> previous = Ref<LogMessageHandler>::FromObject(__atomic_load_n(slot, __ATOMIC_ACQUIRE));
    if (previous.GetObject() != nullptr)
    {
        remove_logMessageReceived(previous);
        remove_logMessageReceivedFromAnyThread(previous);
    }
    __atomic_store_n(slot, handler.GetObject(), __ATOMIC_RELEASE);
    if (handler.GetObject() == nullptr)
        return;
    if (threaded)
        add_logMessageReceivedFromAnyThread(handler);
    else
        add_logMessageReceived(handler);
}

void Application::CallLogCallback(Ref<System::String> logString, Ref<System::String> stackTrace, LogType type,
                                  bool invokedOnMainThread)
{
    // Each event is read when its turn comes: a main-thread handler may change
    // the other one.
    if (invokedOnMainThread)
    {
        Ref<LogMessageHandler> handlers = Statics<Application>().logMessageReceived;
        if (handlers.GetObject() != nullptr)
            handlers->Invoke(logString, stackTrace, type);
    }
    Ref<LogMessageHandler> anyThread = Statics<Application>().logMessageReceivedFromAnyThread;
    if (anyThread.GetObject() != nullptr)
        anyThread->Invoke(logString, stackTrace, type);
}

void Application::CallLowMemory()
{
    Ref<LowMemoryHandler> handlers = Statics<Application>().lowMemoryHandlers;
    if (handlers.GetObject() != nullptr)
        handlers->Invoke();
}

void Application::DescribeClass(ambrel::ClassBuilder<Application>& c)
{
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    constexpr uint32_t kPrivateStatic = ambrel::kMethodPrivate | ambrel::kMethodStatic;
    using CaptureWithFactor = void (*)(Ref<System::String>, int32_t);
    using CaptureOne = void (*)(Ref<System::String>);
    using RegisterOne = void (*)(Ref<LogMessageHandler>);
    using RegisterTwo = void (*)(Ref<LogMessageHandler>, bool);
    c.Flags(ambrel::kTypeAttrSealed)
        .StaticField("lowMemoryHandlers", &s_Statics.lowMemoryHandlers, ambrel::kFieldPrivate)
        .StaticField("logMessageReceived", &s_Statics.logMessageReceived, ambrel::kFieldPrivate)
        .StaticField("logMessageReceivedFromAnyThread", &s_Statics.logMessageReceivedFromAnyThread,
                     ambrel::kFieldPrivate)
        .StaticField("s_RegisterLogCallback", &s_Statics.s_RegisterLogCallback, ambrel::kFieldPrivate)
        .Method<&Application::Quit>("Quit", kStatic)
        .Method<&Application::get_isPlaying>("get_isPlaying", kStatic)
        .Method<&Application::get_isEditor>("get_isEditor", kStatic)
        .Method<&Application::get_platform>("get_platform", kStatic)
        .Method<static_cast<CaptureWithFactor>(&Application::CaptureScreenshot)>("CaptureScreenshot", kStatic)
        .Method<static_cast<CaptureOne>(&Application::CaptureScreenshot)>("CaptureScreenshot", kStatic)
        .Method<&Application::set_runInBackground>("set_runInBackground", kStatic)
        .Method<&Application::get_dataPath>("get_dataPath", kStatic)
        .Method<&Application::get_persistentDataPath>("get_persistentDataPath", kStatic)
        .Method<&Application::OpenURL>("OpenURL", kStatic)
        .Method<&Application::set_targetFrameRate>("set_targetFrameRate", kStatic)
        .Method<&Application::get_systemLanguage>("get_systemLanguage", kStatic)
        .Method<&Application::get_internetReachability>("get_internetReachability", kStatic)
        .Method<&Application::SetLogCallbackDefined>("SetLogCallbackDefined", kPrivateStatic)
        .Method<&Application::add_logMessageReceived>("add_logMessageReceived", kStatic)
        .Method<&Application::remove_logMessageReceived>("remove_logMessageReceived", kStatic)
        .Method<&Application::add_logMessageReceivedFromAnyThread>("add_logMessageReceivedFromAnyThread", kStatic)
        .Method<&Application::remove_logMessageReceivedFromAnyThread>("remove_logMessageReceivedFromAnyThread", kStatic)
        .Method<static_cast<RegisterOne>(&Application::RegisterLogCallback)>("RegisterLogCallback", kStatic)
        .Method<static_cast<RegisterTwo>(&Application::RegisterLogCallback)>("RegisterLogCallback", kPrivateStatic)
        .Method<&Application::CallLogCallback>("CallLogCallback", kPrivateStatic)
        .Method<&Application::CallLowMemory>("CallLowMemory", kPrivateStatic);
}

// ---- Screen ----

int32_t Screen::get_width()
{
    static InternalCall<int32_t()> s_Call("VeltoEngine.Screen::get_width()");
    return s_Call();
}

int32_t Screen::get_height()
{
    static InternalCall<int32_t()> s_Call("VeltoEngine.Screen::get_height()");
    return s_Call();
}

float Screen::get_dpi()
{
    static InternalCall<float()> s_Call("VeltoEngine.Screen::get_dpi()");
    return s_Call();
}

bool Screen::get_fullScreen()
{
    static InternalCall<int32_t()> s_Call("VeltoEngine.Screen::get_fullScreen()");
    return s_Call() != 0;
}

void Screen::set_fullScreen(bool fullScreen)
{
    static InternalCall<void(int32_t)> s_Call("VeltoEngine.Screen::set_fullScreen(System.Boolean)");
    s_Call(fullScreen ? 1 : 0);
}

void Screen::set_autorotateToLandscapeLeft(bool enabled)
{
    static InternalCall<void(int32_t)> s_Call("VeltoEngine.Screen::set_autorotateToLandscapeLeft(System.Boolean)");
    s_Call(enabled ? 1 : 0);
}

void Screen::set_autorotateToLandscapeRight(bool enabled)
{
    static InternalCall<void(int32_t)> s_Call("VeltoEngine.Screen::set_autorotateToLandscapeRight(System.Boolean)");
    s_Call(enabled ? 1 : 0);
}

int32_t Screen::get_orientation()
{
    static InternalCall<int32_t()> s_Call("VeltoEngine.Screen::get_orientation()");
    return s_Call();
}

void Screen::set_orientation(int32_t orientation)
{
    static InternalCall<void(int32_t)> s_Call("VeltoEngine.Screen::set_orientation(VeltoEngine.ScreenOrientation)");
    s_Call(orientation);
}

void Screen::set_sleepTimeout(int32_t timeout)
{
    static InternalCall<void(int32_t)> s_Call("VeltoEngine.Screen::set_sleepTimeout(System.Int32)");
    s_Call(timeout);
}

void Screen::DescribeClass(ambrel::ClassBuilder<Screen>& c)
{
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    c.Flags(ambrel::kTypeAttrSealed)
        .Method<&Screen::get_width>("get_width", kStatic)
        .Method<&Screen::get_height>("get_height", kStatic)
        .Method<&Screen::get_dpi>("get_dpi", kStatic)
        .Method<&Screen::get_fullScreen>("get_fullScreen", kStatic)
        .Method<&Screen::set_fullScreen>("set_fullScreen", kStatic)
        .Method<&Screen::set_autorotateToLandscapeLeft>("set_autorotateToLandscapeLeft", kStatic)
        .Method<&Screen::set_autorotateToLandscapeRight>("set_autorotateToLandscapeRight", kStatic)
        .Method<&Screen::get_orientation>("get_orientation", kStatic)
        .Method<&Screen::set_orientation>("set_orientation", kStatic)
        .Method<&Screen::set_sleepTimeout>("set_sleepTimeout", kStatic);
}

// ---- SystemInfo and Cursor ----

Ref<System::String> SystemInfo::get_operatingSystem()
{
    static InternalCall<System::String*()> s_Call("VeltoEngine.SystemInfo::get_operatingSystem()");
    return s_Call();
}

int32_t SystemInfo::get_operatingSystemFamily()
{
    static InternalCall<int32_t()> s_Call("VeltoEngine.SystemInfo::get_operatingSystemFamily()");
    return s_Call();
}

bool SystemInfo::get_supportsImageEffects()
{
    static InternalCall<int32_t()> s_Call("VeltoEngine.SystemInfo::get_supportsImageEffects()");
    return s_Call() != 0;
}

Ref<System::String> SystemInfo::get_deviceUniqueIdentifier()
{
    static InternalCall<System::String*()> s_Call("VeltoEngine.SystemInfo::get_deviceUniqueIdentifier()");
    return s_Call();
}

Ref<System::String> SystemInfo::get_deviceName()
{
    static InternalCall<System::String*()> s_Call("VeltoEngine.SystemInfo::get_deviceName()");
    return s_Call();
}

void SystemInfo::DescribeClass(ambrel::ClassBuilder<SystemInfo>& c)
{
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    c.Flags(ambrel::kTypeAttrSealed)
        .Method<&SystemInfo::get_operatingSystem>("get_operatingSystem", kStatic)
        .Method<&SystemInfo::get_operatingSystemFamily>("get_operatingSystemFamily", kStatic)
        .Method<&SystemInfo::get_supportsImageEffects>("get_supportsImageEffects", kStatic)
        .Method<&SystemInfo::get_deviceUniqueIdentifier>("get_deviceUniqueIdentifier", kStatic)
        .Method<&SystemInfo::get_deviceName>("get_deviceName", kStatic);
}

int32_t Cursor::get_lockState()
{
    static InternalCall<int32_t()> s_Call("VeltoEngine.Cursor::get_lockState()");
    return s_Call();
}

void Cursor::DescribeClass(ambrel::ClassBuilder<Cursor>& c)
{
    c.Flags(ambrel::kTypeAttrSealed)
        .Method<&Cursor::get_lockState>("get_lockState", ambrel::kMethodPublic | ambrel::kMethodStatic);
}

// ---- Display ----

void Display::StaticConstructor()
{
    s_Statics.s_Displays = Array<Display>::New(1);
    (*s_Statics.s_Displays)[0] = New<Display>();
    s_Statics.s_MainDisplay = (*s_Statics.s_Displays)[0];
    s_Statics.s_DisplaysChanged = nullptr;
}

namespace
{
int32_t DisplayExtent(void* display, bool rendering, bool height)
{
    static InternalCall<void(void*, int32_t*, int32_t*)> s_Rendering(
        "VeltoEngine.Display::GetRenderingExtImpl(System.IntPtr,System.Int32&,System.Int32&)");
    static InternalCall<void(void*, int32_t*, int32_t*)> s_System(
        "VeltoEngine.Display::GetSystemExtImpl(System.IntPtr,System.Int32&,System.Int32&)");
    int32_t width = 0;
    int32_t heightValue = 0;
    if (rendering)
        s_Rendering(display, &width, &heightValue);
    else
        s_System(display, &width, &heightValue);
    return height ? heightValue : width;
}
} // namespace

int32_t Display::GetRenderingWidth()
{
    return DisplayExtent(m_NativeDisplay, true, false);
}

int32_t Display::GetRenderingHeight()
{
    return DisplayExtent(m_NativeDisplay, true, true);
}

int32_t Display::GetSystemWidth()
{
    return DisplayExtent(m_NativeDisplay, false, false);
}

int32_t Display::GetSystemHeight()
{
    return DisplayExtent(m_NativeDisplay, false, true);
}

Vector3 Display::RelativeMouseAt(Vector3 inputMouseCoordinates)
{
    static InternalCall<int32_t(int32_t, int32_t, int32_t*, int32_t*)> s_Call(
        "VeltoEngine.Display::RelativeMouseAtImpl(System.Int32,System.Int32,System.Int32&,System.Int32&)");
    int32_t x = 0;
    int32_t y = 0;
    const int32_t display =
        s_Call(static_cast<int32_t>(inputMouseCoordinates.x), static_cast<int32_t>(inputMouseCoordinates.y), &x, &y);
    return Vector3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(display));
}

Ref<Array<Display>> Display::get_displays()
{
    return Statics<Display>().s_Displays;
}

Ref<Display> Display::get_main()
{
    return Statics<Display>().s_MainDisplay;
}

void Display::RecreateDisplayList(Ref<Array<void*>> nativeDisplays)
{
    StaticFields& statics = Statics<Display>();
    const int32_t count = nativeDisplays->Count();
    statics.s_Displays = Array<Display>::New(count);
    for (int32_t i = 0; i < count; ++i)
        (*statics.s_Displays)[i] = New<Display>((*nativeDisplays)[i]);
    statics.s_MainDisplay = (*statics.s_Displays)[0];
}

void Display::FireDisplaysUpdated()
{
    Ref<DisplaysChangedHandler> handlers = Statics<Display>().s_DisplaysChanged;
    if (handlers.GetObject() != nullptr)
        handlers->Invoke();
}

void Display::DescribeClass(ambrel::ClassBuilder<Display>& c)
{
    using CtorNone = void (Display::*)();
    using CtorHandle = void (Display::*)(void*);
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    c.Flags(ambrel::kTypeAttrSealed)
        .Field("m_NativeDisplay", &Display::m_NativeDisplay, ambrel::kFieldPrivate)
        .StaticField("s_Displays", &s_Statics.s_Displays)
        .StaticField("s_MainDisplay", &s_Statics.s_MainDisplay, ambrel::kFieldPrivate)
        .StaticField("s_DisplaysChanged", &s_Statics.s_DisplaysChanged, ambrel::kFieldPrivate)
        .StaticConstructor<&Display::StaticConstructor>()
        .Constructor<static_cast<CtorNone>(&Display::Ctor)>(ambrel::kMethodPrivate)
        .Constructor<static_cast<CtorHandle>(&Display::Ctor)>(ambrel::kMethodPrivate)
        .Method<&Display::GetRenderingWidth>("GetRenderingWidth")
        .Method<&Display::GetRenderingHeight>("GetRenderingHeight")
        .Method<&Display::GetSystemWidth>("GetSystemWidth")
        .Method<&Display::GetSystemHeight>("GetSystemHeight")
        .Method<&Display::RelativeMouseAt>("RelativeMouseAt", kStatic)
        .Method<&Display::get_displays>("get_displays", kStatic)
        .Method<&Display::get_main>("get_main", kStatic)
        .Method<&Display::RecreateDisplayList>("RecreateDisplayList", ambrel::kMethodPrivate | ambrel::kMethodStatic)
        .Method<&Display::FireDisplaysUpdated>("FireDisplaysUpdated", ambrel::kMethodPrivate | ambrel::kMethodStatic);
}

// ---- SystemClock ----

void SystemClock::StaticConstructor()
{
    s_Statics.s_Epoch = System::DateTime{System::DateTime::kUnixEpochTicks, System::DateTimeKind::Utc};
}

System::DateTime SystemClock::CurrentTime()
{
    return System::DateTime::get_Now();
}

void SystemClock::DescribeClass(ambrel::ClassBuilder<SystemClock>& c)
{
    c.Flags(ambrel::kTypeAttrSealed | ambrel::kTypeAttrAbstract)
        .StaticField("s_Epoch", &s_Statics.s_Epoch, ambrel::kFieldPrivate)
        .StaticConstructor<&SystemClock::StaticConstructor>()
        .Method<&SystemClock::CurrentTime>("CurrentTime", ambrel::kMethodPublic | ambrel::kMethodStatic);
}

void DescribeApplicationClasses(ambrel::ImageBuilder& image)
{
    image.Add<Application>("VeltoEngine", "Application");
    image.Add<Application::LowMemoryHandler>("VeltoEngine", "Application/LowMemoryHandler");
    image.Add<Application::LogMessageHandler>("VeltoEngine", "Application/LogMessageHandler");
    image.Add<Screen>("VeltoEngine", "Screen");
    image.Add<SystemInfo>("VeltoEngine", "SystemInfo");
    image.Add<Cursor>("VeltoEngine", "Cursor");
    image.Add<Display>("VeltoEngine", "Display");
    image.Add<Display::DisplaysChangedHandler>("VeltoEngine", "Display/DisplaysChangedHandler");
    image.Add<SystemClock>("VeltoEngine", "SystemClock");
}
} // namespace VeltoEngine
