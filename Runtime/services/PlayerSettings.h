#pragma once
// PlayerSettings: the project's player settings, the global manager of
// manager-table slot 0 (class ID 129), loaded first from the global settings
// file and kept for the whole run. Start-up treats its presence as "a game was
// loaded"; the shell, the audio manager, the graphics device and the colour
// space query read its members directly, the shell also by name through its
// playerSetting hook (filled while the class is registered). Settings of other
// target platforms are read and kept; nothing here uses them.
//
// Written only while it loads and by graphics-device creation (graphicsJobs,
// graphicsJobMode) during start-up; read without locking afterwards.
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/core/Utilities/GUID.h"
#include "Runtime/math/Vector2.h"
#include "Runtime/objects/GameManager.h"
#include "Runtime/renderers/SplashScreenSettings.h"

class PlayerSettings : public GlobalGameManager
{
    VELTO_DECLARE_OBJECT_CLASS(PlayerSettings, GlobalGameManager)
    VELTO_DECLARE_TRANSFERS()

    PlayerSettings(MemoryLabel label, ObjectCreationMode mode);
    ~PlayerSettings() override;

    // Every setting to its default, except the product's identity (GUID,
    // company, product and cloud names), which a reset never touches.
    void Reset() override;
    // Colour space clamped to 0..1, exactly six stack-trace entries.
    void CheckConsistency() override;
    // Hands the stack-trace mode of each log type to the log.
    void OnLoaded(int32_t loadMode) override;

    // The auto-rotation flag of orientation index 0..3 (portrait, portrait
    // upside down, landscape right, landscape left); any other index is an
    // error and gives false.
    bool GetAutorotationAllowed(int32_t orientation) const;
    int32_t GetActiveColorSpace() const { return m_ActiveColorSpace; }
    const SplashScreenSettings& GetSplashScreenSettings() const { return m_SplashScreen; }
    SplashScreenSettings& GetSplashScreenSettings() { return m_SplashScreen; }

    // The setting of that name; found is false for a name this class does not hold.
    int32_t GetSettingByName(const char* name, bool* found) const;

    static constexpr int32_t kStackTraceTypeCount = 6;

    GUID productGUID;
    bool AndroidProfiler;
    int32_t defaultScreenOrientation;
    int32_t targetDevice;
    bool useOnDemandResources;
    int32_t accelerometerFrequency;
    core::string companyName;
    core::string productName;
    Texture2DReference defaultCursor;
    Vector2f cursorHotspot;
    SplashScreenSettings m_SplashScreen;
    Texture2DReference m_HolographicTrackingLossScreen;
    int32_t defaultScreenWidth;
    int32_t defaultScreenHeight;
    int32_t defaultScreenWidthWeb;
    int32_t defaultScreenHeightWeb;
    int32_t m_StereoRenderingPath;
    int32_t m_ActiveColorSpace;
    bool m_MTRendering;
    bool m_MobileMTRendering;
    dynamic_array<int32_t> m_StackTraceTypes;
    int32_t iosShowActivityIndicatorOnLoading;
    int32_t androidShowActivityIndicatorOnLoading;
    int32_t tizenShowActivityIndicatorOnLoading;
    int32_t iosAppInBackgroundBehavior;
    int32_t displayResolutionDialog;
    bool iosAllowHTTPDownload;
    bool allowedAutorotateToPortrait;
    bool allowedAutorotateToPortraitUpsideDown;
    bool allowedAutorotateToLandscapeRight;
    bool allowedAutorotateToLandscapeLeft;
    bool useOSAutorotation;
    bool use32BitDisplayBuffer;
    bool disableDepthAndStencilBuffers;
    bool defaultIsFullScreen;
    bool defaultIsNativeResolution;
    bool runInBackground;
    bool captureSingleScreen;
    bool muteOtherAudioSources;
    bool prepareIOSForRecording; // stored as "Prepare IOS For Recording"
    bool submitAnalytics;
    bool usePlayerLog;
    bool bakeCollisionMeshes;
    bool forceSingleInstance;
    bool resizableWindow;
    bool useMacAppStoreValidation;
    core::string macAppStoreCategory;
    bool gpuSkinning;
    bool graphicsJobs;
    bool xboxPIXTextureCapture;
    bool xboxEnableAvatar;
    bool xboxEnableKinect;
    bool xboxEnableKinectAutoTracking;
    bool xboxEnableFitness;
    bool visibleInBackground;
    bool allowFullscreenSwitch;
    int32_t graphicsJobMode;
    int32_t macFullscreenMode;
    int32_t d3d9FullscreenMode;
    int32_t d3d11FullscreenMode;
    uint32_t xboxSpeechDB;
    bool xboxEnableHeadOrientation;
    bool xboxEnableGuest;
    bool xboxEnablePIXSampling;
    bool n3dsDisableStereoscopicView;
    bool n3dsEnableSharedListOpt;
    bool n3dsEnableVSync;
    bool ignoreAlphaClear;
    int32_t xboxOneResolution;
    int32_t xboxOneMonoLoggingLevel;
    int32_t xboxOneLoggingLevel;
    int32_t videoMemoryForVertexBuffers;
    int32_t psp2PowerMode;
    bool psp2AcquireBGM;
    int32_t wiiUTVResolution;
    int32_t wiiUGamePadMSAA;
    bool wiiUSupportsNunchuk;
    bool wiiUSupportsClassicController;
    bool wiiUSupportsBalanceBoard;
    bool wiiUSupportsMotionPlus;
    bool wiiUSupportsProController;
    bool wiiUAllowScreenCapture;
    int32_t wiiUControllerCount;
    AspectRatios m_SupportedAspectRatios;
    core::string bundleVersion;
    dynamic_array<PPtr<Object>> preloadedAssets;
    int32_t metroInputSource;
    bool m_HolographicPauseOnTrackingLoss;
    bool xboxOneDisableKinectGpuReservation;
    bool xboxOneEnable7thCore;
    VRSettings vrSettings;
    bool protectGraphicsMemory;
    bool useHDRDisplay;
    core::string cloudProjectId;
    core::string projectName;
    core::string organizationId;
    bool cloudEnabled;
    bool enableNewInputSystem;

private:
    static void InitializeClass();
    // Graphics start-up: hands the default cursor to the platform.
    static void PostInitializeClass();
    static void CleanupClass();
    void ApplyDefaultCursor() const;
    // The defaults of every setting a reset gives (not the identity).
    void ResetSettings();
};

// The manager of table slot 0, or null before the global settings are loaded.
PlayerSettings* PlayerSettingsInstance();
PlayerSettings* PlayerSettingsInstanceIfExists();
