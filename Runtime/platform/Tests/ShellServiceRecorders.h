#pragma once
// Recorders for the shell's owner services: each method calls its function
// when a test set one and otherwise answers what the null object answers
// (without the log). Installing a ShellServiceRecorders puts it in every slot
// for its lifetime.
#include <functional>
#include <optional>

#include "Runtime/platform/ShellOwnerServices.h"

class ShellServiceRecorders final : public IShellScriptingService,
                                    public IBuildSettingsService,
                                    public IPlayerSettingsService,
                                    public IQualitySettingsService,
                                    public IVRDeviceService,
                                    public IEngineSplashService,
                                    public IFirstScenePreloadService
{
public:
    std::function<void(const char*, bool)> sendMessage;
    std::function<void()> lowMemory;
    std::function<void()> displaysUpdated;
    std::function<void(void* const*, int32_t)> displayList;
    std::function<bool()> buildSettingsLoaded;
    std::function<int32_t(int32_t*, int32_t)> graphicsApis;
    std::function<int32_t(const char*, bool*)> setting;
    std::function<int32_t()> antiAliasing;
    std::function<bool()> vrDevice;
    std::function<bool()> splashEnabled;
    std::function<bool()> splashFinished;
    std::function<void()> startSplash;
    std::function<bool()> splashPassedFirstPhase;
    std::function<void(float)> splashFadeOut;
    std::function<void(bool)> freezeSplash;
    std::function<void*()> preload;
    std::function<bool(void*)> operationDone;
    std::function<bool(void*)> activationAllowed;
    std::function<void(void*, bool)> allowActivation;
    std::function<void(void*)> finishLoad;
    std::function<void(void*)> releaseOperation;

    void SendMessageToActiveGameObjects(const char* message, bool value) override
    {
        if (sendMessage)
            sendMessage(message, value);
    }
    void HandleLowMemory() override
    {
        if (lowMemory)
            lowMemory();
    }
    void FireDisplaysUpdated() override
    {
        if (displaysUpdated)
            displaysUpdated();
    }
    void RecreateDisplayList(void* const* displays, int32_t count) override
    {
        if (displayList)
            displayList(displays, count);
    }
    bool IsLoaded() override { return buildSettingsLoaded && buildSettingsLoaded(); }
    int32_t GraphicsApiList(int32_t* out, int32_t max) override { return graphicsApis ? graphicsApis(out, max) : 0; }
    int32_t Setting(const char* name, bool* found) override
    {
        if (setting)
            return setting(name, found);
        *found = false;
        return 0;
    }
    int32_t AntiAliasing() override { return antiAliasing ? antiAliasing() : 0; }
    bool IsDeviceRegistered() override { return vrDevice && vrDevice(); }
    uintptr_t DeviceQuery() override { return 0; }
    bool IsEnabled() override { return splashEnabled && splashEnabled(); }
    bool IsFinished() override { return !splashFinished || splashFinished(); }
    void Start() override
    {
        if (startSplash)
            startSplash();
    }
    bool PassedFirstPhase() override { return !splashPassedFirstPhase || splashPassedFirstPhase(); }
    void StartFadeOut(float seconds) override
    {
        if (splashFadeOut)
            splashFadeOut(seconds);
    }
    void FreezeTimer(bool frozen) override
    {
        if (freezeSplash)
            freezeSplash(frozen);
    }
    void* Preload() override { return preload ? preload() : nullptr; }
    bool IsDone(void* operation) override { return !operationDone || operationDone(operation); }
    bool IsActivationAllowed(void* operation) override { return !activationAllowed || activationAllowed(operation); }
    void AllowActivation(void* operation, bool allow) override
    {
        if (allowActivation)
            allowActivation(operation, allow);
    }
    void FinishLoad(void* operation) override
    {
        if (finishLoad)
            finishLoad(operation);
    }
    void Release(void* operation) override
    {
        if (releaseOperation)
            releaseOperation(operation);
    }

    // Puts this object in every slot it answers for until Uninstall (or its
    // destruction).
    void Install()
    {
        Uninstall();
        m_Scripting.emplace(ShellScriptingServiceSlot(), this);
        m_Build.emplace(BuildSettingsServiceSlot(), this);
        m_Player.emplace(PlayerSettingsServiceSlot(), this);
        m_Quality.emplace(QualitySettingsServiceSlot(), this);
        m_VR.emplace(VRDeviceServiceSlot(), this);
        m_Splash.emplace(EngineSplashServiceSlot(), this);
        m_Preload.emplace(FirstScenePreloadServiceSlot(), this);
    }
    void Uninstall()
    {
        m_Preload.reset();
        m_Splash.reset();
        m_VR.reset();
        m_Quality.reset();
        m_Player.reset();
        m_Build.reset();
        m_Scripting.reset();
    }
    // Uninstalls and forgets every function.
    void Clear()
    {
        Uninstall();
        sendMessage = nullptr;
        lowMemory = nullptr;
        displaysUpdated = nullptr;
        displayList = nullptr;
        buildSettingsLoaded = nullptr;
        graphicsApis = nullptr;
        setting = nullptr;
        antiAliasing = nullptr;
        vrDevice = nullptr;
        splashEnabled = nullptr;
        splashFinished = nullptr;
        startSplash = nullptr;
        splashPassedFirstPhase = nullptr;
        splashFadeOut = nullptr;
        freezeSplash = nullptr;
        preload = nullptr;
        operationDone = nullptr;
        activationAllowed = nullptr;
        allowActivation = nullptr;
        finishLoad = nullptr;
        releaseOperation = nullptr;
    }
    ~ShellServiceRecorders() override { Uninstall(); }

private:
    std::optional<ScopedOwnerService<IShellScriptingService>> m_Scripting;
    std::optional<ScopedOwnerService<IBuildSettingsService>> m_Build;
    std::optional<ScopedOwnerService<IPlayerSettingsService>> m_Player;
    std::optional<ScopedOwnerService<IQualitySettingsService>> m_Quality;
    std::optional<ScopedOwnerService<IVRDeviceService>> m_VR;
    std::optional<ScopedOwnerService<IEngineSplashService>> m_Splash;
    std::optional<ScopedOwnerService<IFirstScenePreloadService>> m_Preload;
};
