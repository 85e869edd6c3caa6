/*
 * Holds the project-wide player settings as one manager object, stores and reads them through a
 * single field list, and hands selected values to the engine's other modules. Other modules reach
 * the values through small service objects and a colour-space callback, which find the manager at
 * the moment of the call and answer with a fallback when there is none. InitializeClass installs
 * these hooks and CleanupClass takes them out again. ResetSettings supplies the defaults,
 * TransferFields moves the stored values, CheckConsistency brings two of them into range, and
 * OnLoaded pushes the cursor and the stack-trace modes out to the modules that use them.
 */
#include "Runtime/services/PlayerSettings.h"

#include <cstring>
#include <type_traits>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/math/Color.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/platform/GUIEventQueue.h"
#include "Runtime/platform/ShellHooks.h"
#include "Runtime/platform/ShellOwnerServices.h"
#include "Runtime/serialize/ArrayTransfers.h"
#include "Runtime/serialize/BasicValueTransfers.h"

namespace
{
// TransferFields announces this number before its own first field. It belongs to the stored
// layout, so it has to be considered together with any change to that field list.
constexpr int16_t kPlayerSettingsVersion = 11;

// Without a manager the answer is the same as for an unknown name: 0 with found set to false. A
// caller that passes no found pointer can't tell that 0 from a setting whose value is 0.
int32_t PlayerSettingsShellQuery(const char* name, bool* found)
{
    const PlayerSettings* settings = PlayerSettingsInstanceIfExists();
    if (settings == nullptr)
    {
        if (found != nullptr)
            *found = false;
        return 0;
    }
    return settings->GetSettingByName(name, found);
}

// The shell's view of the player settings ("PlayerSettings" owner service).
class PlayerSettingsShellService final : public IPlayerSettingsService
{
public:
    // Keeps no state of its own, so the service can be registered before the manager exists and
    // follows the manager if it is replaced.
    int32_t Setting(const char* name, bool* found) override { return PlayerSettingsShellQuery(name, found); }
};
// A static object, because the service slot is given its address and that address must stay valid
// until CleanupClass unregisters it.
PlayerSettingsShellService s_PlayerSettingsShellService;

// The device's graphics-jobs settings.
class PlayerSettingsGraphicsJobs final : public IGraphicsJobsSettingsService
{
public:
    // Returns false without a manager and leaves both outputs untouched, so the caller must give
    // them values beforehand or look at the result first.
    bool Read(bool& enabled, int32_t& mode) override
    {
        const PlayerSettings* settings = PlayerSettingsInstanceIfExists();
        if (settings == nullptr)
            return false;
        enabled = settings->graphicsJobs;
        mode = settings->graphicsJobMode;
        return true;
    }
    // Changes only the two fields in memory, the same ones TransferFields stores. Without a
    // manager the values are dropped and the caller isn't told.
    void Write(bool enabled, int32_t mode) override
    {
        if (PlayerSettings* settings = PlayerSettingsInstanceIfExists())
        {
            settings->graphicsJobs = enabled;
            settings->graphicsJobMode = mode;
        }
    }
};
PlayerSettingsGraphicsJobs s_PlayerSettingsGraphicsJobs;

// Asks through QueryActiveColorSpace instead of reading the manager, so it holds neither a pointer
// to the settings nor a fallback of its own.
class PlayerSettingsShaderColorSpace final : public IShaderColorSpaceService
{
public:
    int32_t GetActiveColorSpace() override { return QueryActiveColorSpace(); }
};
PlayerSettingsShaderColorSpace s_PlayerSettingsShaderColorSpace;

// The result is -1 without a manager. CheckConsistency keeps the stored value at 0 or 1, so -1
// can't be confused with a real colour space once that check has run.
int PlayerSettingsColorSpace()
{
    const PlayerSettings* settings = PlayerSettingsInstanceIfExists();
    return settings != nullptr ? settings->GetActiveColorSpace() : -1;
}

// Exactly six entries: kept ones keep their modes, new ones take 1.
void PlayerSettingsSizeStackTraceTypes(dynamic_array<int32_t>& types)
{
    // For example, a list {0, 2} becomes {0, 2, 1, 1, 1, 1}, and a list of eight loses its last
    // two entries. A newly built settings object starts with an empty list, so all its entries are
    // 1.
    types.ResizeFill(PlayerSettings::kStackTraceTypeCount, 1);
}
} // namespace

// ---- Stored forms of the records ---------------------------------------------

template <typename TClassName>
struct SerializeTraits<ClassNamedReference<TClassName>>
{
    // The stored type name comes from the class tag, so references to different classes share this
    // code and still store different type names.
    static const char* TypeName() { return TClassName::kStoredTypeName; }
    static constexpr bool kIsBasic = false;
    static constexpr uint32_t kTolerantFlags = kTolerantCompoundField;
    static constexpr size_t kMinStoredSize = 12; // m_FileID, m_PathID
};

// Only the instance ID is moved. The class tag doesn't check what the ID refers to, so code that
// resolves the reference must check the object's class itself, as ApplyDefaultCursor does.
template <typename TTransfer, typename TClassName>
void TransferValue(TTransfer& transfer, ClassNamedReference<TClassName>& value)
{
    TransferPPtrValue(transfer, value.instanceID);
}

// The last argument is the sum of the stored fields without alignment padding. A logo entry is 12
// for the reference plus 4 for the duration, 16 in all; the aspect ratios are five one-byte flags;
// the first two device records are 4 + 1 = 5 and the third is a single 4. VRSettings adds these
// up: 0 + 5 + 5 + 4 = 14. Adding or removing a field in a record means changing its number here,
// and for a device record the total in VRSettings too.
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(SplashScreenLogo, "SplashScreenLogo", 16)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(AspectRatios, "AspectRatios", 5)
VELTO_STRUCT_SERIALIZE_TRAITS(VRSettingsNone, "DeviceNone")
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(VRSettingsCardboard, "Google", 5)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(VRSettingsDaydream, "Google", 5)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(VRSettingsHoloLens, "HoloLens", 4)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(VRSettings, "VRSettings", 14)

template <typename TTransfer>
static void TransferValue(TTransfer& transfer, SplashScreenLogo& entry)
{
    // This order is the stored layout of one element of m_SplashScreenLogos; swapping the two
    // lines would misread existing data.
    TransferField(transfer, "logo", entry.logo);
    TransferField(transfer, "duration", entry.duration);
    TransferAlign(transfer);
}

// Stored in another order than memory: the four ratios first, "Others" last.
template <typename TTransfer>
static void TransferValue(TTransfer& transfer, AspectRatios& ratios)
{
    // The quoted ratios are the stored field names and can't be C++ identifiers, which is why the
    // members are spelled differently.
    TransferField(transfer, "4:3", ratios.aspect4by3);
    TransferField(transfer, "5:4", ratios.aspect5by4);
    TransferField(transfer, "16:10", ratios.aspect16by10);
    TransferField(transfer, "16:9", ratios.aspect16by9);
    TransferField(transfer, "Others", ratios.others);
    TransferAlign(transfer);
}

// Stores nothing, but has to exist because VRSettings transfers its "none" member as a field like
// the others.
template <typename TTransfer>
static void TransferValue(TTransfer&, VRSettingsNone&)
{
}

// The alignment stands between the format and the flag, while the Daydream record has it after its
// flag. The flag therefore ends this record unaligned, and the alignment in VRSettings that
// follows the record makes up for it.
template <typename TTransfer>
static void TransferValue(TTransfer& transfer, VRSettingsCardboard& settings)
{
    TransferField(transfer, "depthFormat", settings.depthFormat);
    TransferAlign(transfer);
    TransferField(transfer, "enableTransitionView", settings.enableTransitionView);
}

// Shares the stored type name "Google" with the Cardboard record although its second field
// differs. The two are told apart by the field names "cardboard" and "daydream" in VRSettings.
template <typename TTransfer>
static void TransferValue(TTransfer& transfer, VRSettingsDaydream& settings)
{
    TransferField(transfer, "depthFormat", settings.depthFormat);
    TransferField(transfer, "useSustainedPerformanceMode", settings.useSustainedPerformanceMode);
    TransferAlign(transfer);
}

// A single four-byte value, so the record adds no alignment of its own; VRSettings aligns after it
// anyway.
template <typename TTransfer>
static void TransferValue(TTransfer& transfer, VRSettingsHoloLens& settings)
{
    TransferField(transfer, "depthFormat", settings.depthFormat);
}

// Each device record is followed by an alignment, so the next one starts aligned whether or not
// the record before it padded its own end. The order of the four records is part of the stored
// layout.
template <typename TTransfer>
static void TransferValue(TTransfer& transfer, VRSettings& settings)
{
    TransferField(transfer, "none", settings.none);
    TransferAlign(transfer);
    TransferField(transfer, "cardboard", settings.cardboard);
    TransferAlign(transfer);
    TransferField(transfer, "daydream", settings.daydream);
    TransferAlign(transfer);
    TransferField(transfer, "hololens", settings.hololens);
    TransferAlign(transfer);
}

// ---- The manager ---------------------------------------------------------------

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(PlayerSettings, "PlayerSettings", "", 129, kClassFlagsNone,
                                            &PlayerSettings::InitializeClass, &PlayerSettings::PostInitializeClass,
                                            &PlayerSettings::CleanupClass)

// Every setting starts at its reset default, so a tolerant read of data that
// lacks a field never leaves it without a value.
PlayerSettings::PlayerSettings(MemoryLabel label, ObjectCreationMode /*mode*/)
    : GlobalGameManager(label)
    , companyName(kMemString)
    , productName(kMemString)
    , m_StackTraceTypes(kMemDynamicArray)
    , macAppStoreCategory(kMemString)
    , bundleVersion(kMemString)
    , preloadedAssets(kMemDynamicArray)
    , cloudProjectId(kMemString)
    , projectName(kMemString)
    , organizationId(kMemString)
{
    // The initialiser list only gives the strings and arrays their memory labels; the plain values
    // are set here, before anything can read them.
    ResetSettings();
}

PlayerSettings::~PlayerSettings() = default;

// The base class goes first, so the defaults set here have the last word.
void PlayerSettings::Reset()
{
    Super::Reset();
    ResetSettings();
}

// Shared by the constructor and Reset, so it must work both on fields that have never been set and
// on ones already in use. It only assigns members and notifies no other module: a cursor or
// stack-trace mode already handed out stays in force until it is applied again. The company,
// product and project names, the product GUID and the cloud identifiers are not touched. A new
// plain setting needs a line here, or it starts with whatever its declaration gives it.
void PlayerSettings::ResetSettings()
{
    m_StereoRenderingPath = 0;
    m_ActiveColorSpace = 0;
    m_MTRendering = true;
    m_MobileMTRendering = false;
    PlayerSettingsSizeStackTraceTypes(m_StackTraceTypes);
    // The splash-screen record resets itself, so its defaults are kept with the record and not in
    // this list.
    m_SplashScreen.Reset();

    AndroidProfiler = false;
    defaultScreenOrientation = 4;
    targetDevice = 2;
    useOnDemandResources = false;
    accelerometerFrequency = 60;
    defaultCursor = Texture2DReference();
    cursorHotspot = Vector2f(0.0f, 0.0f);
    m_HolographicTrackingLossScreen = Texture2DReference();
    defaultScreenWidth = 1024;
    defaultScreenHeight = 768;
    defaultScreenWidthWeb = 960;
    defaultScreenHeightWeb = 600;
    iosShowActivityIndicatorOnLoading = -1;
    androidShowActivityIndicatorOnLoading = -1;
    tizenShowActivityIndicatorOnLoading = -1;
    iosAppInBackgroundBehavior = 0;
    displayResolutionDialog = 1;
    iosAllowHTTPDownload = true;
    allowedAutorotateToPortrait = true;
    allowedAutorotateToPortraitUpsideDown = true;
    allowedAutorotateToLandscapeRight = true;
    allowedAutorotateToLandscapeLeft = true;
    useOSAutorotation = true;
    use32BitDisplayBuffer = true;
    disableDepthAndStencilBuffers = false;
    defaultIsFullScreen = true;
    defaultIsNativeResolution = true;
    runInBackground = false;
    captureSingleScreen = false;
    muteOtherAudioSources = false;
    prepareIOSForRecording = false;
    submitAnalytics = true;
    usePlayerLog = true;
    bakeCollisionMeshes = false;
    forceSingleInstance = false;
    resizableWindow = false;
    useMacAppStoreValidation = false;
    macAppStoreCategory = "public.app-category.games";
    gpuSkinning = false;
    graphicsJobs = false;
    xboxPIXTextureCapture = false;
    xboxEnableAvatar = false;
    xboxEnableKinect = false;
    xboxEnableKinectAutoTracking = false;
    xboxEnableFitness = false;
    visibleInBackground = false;
    allowFullscreenSwitch = true;
    graphicsJobMode = 0;
    macFullscreenMode = 2;
    d3d9FullscreenMode = 1;
    d3d11FullscreenMode = 1;
    xboxSpeechDB = 0;
    xboxEnableHeadOrientation = false;
    xboxEnableGuest = false;
    xboxEnablePIXSampling = false;
    n3dsDisableStereoscopicView = false;
    n3dsEnableSharedListOpt = true;
    n3dsEnableVSync = false;
    ignoreAlphaClear = false;
    xboxOneResolution = 0;
    xboxOneMonoLoggingLevel = 0;
    xboxOneLoggingLevel = 1;
    videoMemoryForVertexBuffers = 0;
    psp2PowerMode = 0;
    psp2AcquireBGM = true;
    wiiUTVResolution = 0;
    wiiUGamePadMSAA = 1;
    wiiUSupportsNunchuk = false;
    wiiUSupportsClassicController = false;
    wiiUSupportsBalanceBoard = false;
    wiiUSupportsMotionPlus = false;
    wiiUSupportsProController = false;
    wiiUAllowScreenCapture = true;
    wiiUControllerCount = 0;
    m_SupportedAspectRatios = AspectRatios();
    bundleVersion = "1.0";
    // Gives the list's memory back as well as emptying it.
    preloadedAssets.FreeStorage();
    metroInputSource = 0;
    m_HolographicPauseOnTrackingLoss = true;
    xboxOneDisableKinectGpuReservation = false;
    xboxOneEnable7thCore = false;
    // Assigning a fresh record resets every device's settings at once, using the defaults the
    // record types carry themselves.
    vrSettings = VRSettings();
    protectGraphicsMemory = false;
    useHDRDisplay = false;
    cloudEnabled = false;
    enableNewInputSystem = false;
}

// Repairs values that the transfer accepted as they were. A colour space of -3 becomes 0 and one
// of 7 becomes 1, which is the range GetActiveColorSpace's callers get to see.
void PlayerSettings::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_ActiveColorSpace < 0)
        m_ActiveColorSpace = 0;
    else if (m_ActiveColorSpace > 1)
        m_ActiveColorSpace = 1;
    // Runs for shorter and longer lists alike, so afterwards the list can be indexed by any
    // stack-trace type from 0 up to the count.
    if (m_StackTraceTypes.size() != static_cast<size_t>(kStackTraceTypeCount))
        PlayerSettingsSizeStackTraceTypes(m_StackTraceTypes);
}

// Only the entries present are applied: a caller that skipped the consistency
// check on a shorter list must not read past it.
void PlayerSettings::ApplyDefaultCursor() const
{
    // The stored reference may name an object of another class: such a cursor is none.
    Texture2D* texture = ObjectCast<Texture2D>(ResolveInstanceID(defaultCursor.instanceID));
    // Called even when no texture was found, so settings without a usable cursor are passed on
    // too, instead of silently leaving the earlier cursor call as the last one.
    SetDefaultCursor(texture, cursorHotspot);
}

// Covers settings that were loaded before the graphics device existed, for which OnLoaded skipped
// the cursor. Without a manager there is nothing to apply.
void PlayerSettings::PostInitializeClass()
{
    if (const PlayerSettings* settings = PlayerSettingsInstanceIfExists())
        settings->ApplyDefaultCursor();
}

// The cursor depends on the load mode and on a device being there; the stack-trace modes depend on
// neither and are applied on every load.
void PlayerSettings::OnLoaded(int32_t loadMode)
{
    Super::OnLoaded(loadMode);
    // At start-up there is no device yet: the class's post-init step applies
    // the cursor then.
    if ((loadMode == 1 || loadMode == 2) && IsGfxDeviceCreated())
        ApplyDefaultCursor();
    // With four entries, types 0 to 3 are set and types 4 and 5 keep the mode they had. Entries
    // beyond the type count are ignored, because the loop runs over the types and not over the
    // list.
    const size_t present = m_StackTraceTypes.size();
    for (int32_t type = 0; type < kStackTraceTypeCount; ++type)
    {
        if (static_cast<size_t>(type) < present)
            SetStackTraceModeForType(type, m_StackTraceTypes[static_cast<size_t>(type)]);
    }
}

// Maps orientation numbers 0 to 3 to the four permission flags; note that right comes before left.
// It reads only those flags and doesn't consider useOSAutorotation. The reset value of
// defaultScreenOrientation, 4, is not one of these numbers, so passing it in ends in the error
// branch.
bool PlayerSettings::GetAutorotationAllowed(int32_t orientation) const
{
    switch (orientation)
    {
    case 0:
        return allowedAutorotateToPortrait;
    case 1:
        return allowedAutorotateToPortraitUpsideDown;
    case 2:
        return allowedAutorotateToLandscapeRight;
    case 3:
        return allowedAutorotateToLandscapeLeft;
    default:
        // An unknown orientation is reported and then refused, so a caller that ignores the log
        // never rotates to it on the strength of this answer.
        EngineLog("orientation out of range", 0, __FILE__, __LINE__, kLogModeError);
        return false;
    }
}

// Looks a setting up by its exact, case-sensitive name. Flags come back as 1 or 0, and found
// separates a real 0 from an unknown name. After a reset, "useOSAutorotation" gives 1 with found
// true, while "gpuSkinning" gives 0 with found false, because that setting exists but isn't in the
// table.
int32_t PlayerSettings::GetSettingByName(const char* name, bool* found) const
{
    struct Entry
    {
        const char* name;
        int32_t value;
    };
    // Built anew on every call because it copies the current values; a static table would keep
    // those of the first call. The names are the ones TransferFields stores, which is why one of
    // them contains spaces. A setting becomes visible to the shell only by being added here.
    const Entry entries[] = {
        {"defaultScreenOrientation", defaultScreenOrientation},
        {"accelerometerFrequency", accelerometerFrequency},
        {"iosAppInBackgroundBehavior", iosAppInBackgroundBehavior},
        {"disableDepthAndStencilBuffers", disableDepthAndStencilBuffers ? 1 : 0},
        {"useOSAutorotation", useOSAutorotation ? 1 : 0},
        {"m_ActiveColorSpace", m_ActiveColorSpace},
        {"allowedAutorotateToPortrait", allowedAutorotateToPortrait ? 1 : 0},
        {"allowedAutorotateToPortraitUpsideDown", allowedAutorotateToPortraitUpsideDown ? 1 : 0},
        {"allowedAutorotateToLandscapeRight", allowedAutorotateToLandscapeRight ? 1 : 0},
        {"allowedAutorotateToLandscapeLeft", allowedAutorotateToLandscapeLeft ? 1 : 0},
        {"defaultScreenWidth", defaultScreenWidth},
        {"defaultScreenHeight", defaultScreenHeight},
        // The audio session's category and mixing.
        {"muteOtherAudioSources", muteOtherAudioSources ? 1 : 0},
        {"Prepare IOS For Recording", prepareIOSForRecording ? 1 : 0},
    };
    for (const Entry& entry : entries)
    {
        // The null test comes first because strcmp must not be given a null pointer. A null name
        // matches no entry and ends up as not found.
        if (name != nullptr && std::strcmp(name, entry.name) == 0)
        {
            if (found != nullptr)
                *found = true;
            return entry.value;
        }
    }
    if (found != nullptr)
        *found = false;
    return 0;
}

// None of the hooks keeps a pointer to the manager, so they can be installed before one has been
// created. Until then they give their fallback answers.
void PlayerSettings::InitializeClass()
{
    PlayerSettingsServiceSlot().Register(&s_PlayerSettingsShellService);
    SetActiveColorSpaceReader(&PlayerSettingsColorSpace);
    // Gamma-flagged shader values convert when the project is linear.
    ShaderColorSpaceServiceSlot().Register(&s_PlayerSettingsShaderColorSpace);
    GraphicsJobsSettingsServiceSlot().Register(&s_PlayerSettingsGraphicsJobs);
}

// Undoes InitializeClass step by step. Each slot is given the address that was registered, and the
// colour-space reader is cleared so that no call can go through it afterwards. A hook added to
// InitializeClass needs its counterpart here.
void PlayerSettings::CleanupClass()
{
    PlayerSettingsServiceSlot().Unregister(&s_PlayerSettingsShellService);
    SetActiveColorSpaceReader(nullptr);
    ShaderColorSpaceServiceSlot().Unregister(&s_PlayerSettingsShaderColorSpace);
    GraphicsJobsSettingsServiceSlot().Unregister(&s_PlayerSettingsGraphicsJobs);
}

// One list serves every transfer back end, so reading and writing can't drift apart. The order of
// the lines, the quoted names and the alignments together are the stored layout; moving, renaming
// or dropping one changes how existing data is read. Flags next to each other are packed and
// followed by one alignment before wider fields. Values are taken as they come, and
// CheckConsistency does the range repair afterwards.
template <typename TransferFunction>
void PlayerSettings::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    // The version is set after the base class's fields and before the first field of this class.
    TransferSetVersion(transfer, kPlayerSettingsVersion);

    TransferField(transfer, "productGUID", productGUID);
    TransferField(transfer, "AndroidProfiler", AndroidProfiler);
    TransferAlign(transfer);
    TransferField(transfer, "defaultScreenOrientation", defaultScreenOrientation);
    TransferField(transfer, "targetDevice", targetDevice);
    TransferField(transfer, "useOnDemandResources", useOnDemandResources);
    TransferAlign(transfer);
    TransferField(transfer, "accelerometerFrequency", accelerometerFrequency);
    TransferAlign(transfer);
    TransferField(transfer, "companyName", companyName);
    TransferField(transfer, "productName", productName);
    TransferField(transfer, "defaultCursor", defaultCursor);
    TransferField(transfer, "cursorHotspot", cursorHotspot);

    // The splash-screen record is stored inline, among the manager's own fields.
    SplashScreenSettings& splash = m_SplashScreen;
    TransferField(transfer, "m_SplashScreenBackgroundColor", splash.m_SplashScreenBackgroundColor);
    TransferField(transfer, "m_ShowVeltoSplashScreen", splash.m_ShowVeltoSplashScreen);
    TransferField(transfer, "m_ShowVeltoSplashLogo", splash.m_ShowVeltoSplashLogo);
    TransferAlign(transfer);
    TransferField(transfer, "m_SplashScreenOverlayOpacity", splash.m_SplashScreenOverlayOpacity);
    TransferField(transfer, "m_SplashScreenAnimation", splash.m_SplashScreenAnimation);
    TransferField(transfer, "m_SplashScreenLogoStyle", splash.m_SplashScreenLogoStyle);
    TransferField(transfer, "m_SplashScreenDrawMode", splash.m_SplashScreenDrawMode);
    TransferAlign(transfer);
    TransferField(transfer, "m_SplashScreenBackgroundAnimationZoom", splash.m_SplashScreenBackgroundAnimationZoom);
    TransferField(transfer, "m_SplashScreenLogoAnimationZoom", splash.m_SplashScreenLogoAnimationZoom);
    TransferField(transfer, "m_SplashScreenBackgroundLandscapeAspect", splash.m_SplashScreenBackgroundLandscapeAspect);
    TransferField(transfer, "m_SplashScreenBackgroundPortraitAspect", splash.m_SplashScreenBackgroundPortraitAspect);
    TransferField(transfer, "m_SplashScreenBackgroundLandscapeUvs", splash.m_SplashScreenBackgroundLandscapeUvs);
    TransferField(transfer, "m_SplashScreenBackgroundPortraitUvs", splash.m_SplashScreenBackgroundPortraitUvs);
    TransferField(transfer, "m_SplashScreenLogos", splash.m_SplashScreenLogos);
    TransferField(transfer, "m_SplashScreenBackgroundLandscape", splash.m_SplashScreenBackgroundLandscape);
    TransferField(transfer, "m_SplashScreenBackgroundPortrait", splash.m_SplashScreenBackgroundPortrait);
    TransferField(transfer, "m_VirtualRealitySplashScreen", splash.m_VirtualRealitySplashScreen);

    TransferField(transfer, "m_HolographicTrackingLossScreen", m_HolographicTrackingLossScreen);
    TransferField(transfer, "defaultScreenWidth", defaultScreenWidth);
    TransferField(transfer, "defaultScreenHeight", defaultScreenHeight);
    TransferField(transfer, "defaultScreenWidthWeb", defaultScreenWidthWeb);
    TransferField(transfer, "defaultScreenHeightWeb", defaultScreenHeightWeb);
    TransferField(transfer, "m_StereoRenderingPath", m_StereoRenderingPath);
    // Data may hold any number here; it isn't limited until CheckConsistency runs.
    TransferField(transfer, "m_ActiveColorSpace", m_ActiveColorSpace);
    TransferField(transfer, "m_MTRendering", m_MTRendering);
    TransferField(transfer, "m_MobileMTRendering", m_MobileMTRendering);
    TransferAlign(transfer);
    // The stored list may have any length. OnLoaded copes with a short one, and CheckConsistency
    // brings it to the fixed count.
    TransferField(transfer, "m_StackTraceTypes", m_StackTraceTypes);
    TransferField(transfer, "iosShowActivityIndicatorOnLoading", iosShowActivityIndicatorOnLoading);
    TransferField(transfer, "androidShowActivityIndicatorOnLoading", androidShowActivityIndicatorOnLoading);
    TransferField(transfer, "tizenShowActivityIndicatorOnLoading", tizenShowActivityIndicatorOnLoading);
    TransferField(transfer, "iosAppInBackgroundBehavior", iosAppInBackgroundBehavior);
    TransferField(transfer, "displayResolutionDialog", displayResolutionDialog);
    TransferField(transfer, "iosAllowHTTPDownload", iosAllowHTTPDownload);
    // These four flags are stored in the order of the orientation numbers 0 to 3 used by
    // GetAutorotationAllowed.
    TransferField(transfer, "allowedAutorotateToPortrait", allowedAutorotateToPortrait);
    TransferField(transfer, "allowedAutorotateToPortraitUpsideDown", allowedAutorotateToPortraitUpsideDown);
    TransferField(transfer, "allowedAutorotateToLandscapeRight", allowedAutorotateToLandscapeRight);
    TransferField(transfer, "allowedAutorotateToLandscapeLeft", allowedAutorotateToLandscapeLeft);
    TransferField(transfer, "useOSAutorotation", useOSAutorotation);
    TransferField(transfer, "use32BitDisplayBuffer", use32BitDisplayBuffer);
    TransferField(transfer, "disableDepthAndStencilBuffers", disableDepthAndStencilBuffers);
    TransferAlign(transfer);
    TransferField(transfer, "defaultIsFullScreen", defaultIsFullScreen);
    TransferField(transfer, "defaultIsNativeResolution", defaultIsNativeResolution);
    TransferField(transfer, "runInBackground", runInBackground);
    TransferField(transfer, "captureSingleScreen", captureSingleScreen);
    TransferField(transfer, "muteOtherAudioSources", muteOtherAudioSources);
    // The stored name contains spaces and differs from the member's name. GetSettingByName uses
    // the same spelling, so both have to change together.
    TransferField(transfer, "Prepare IOS For Recording", prepareIOSForRecording);
    TransferField(transfer, "submitAnalytics", submitAnalytics);
    TransferField(transfer, "usePlayerLog", usePlayerLog);
    TransferField(transfer, "bakeCollisionMeshes", bakeCollisionMeshes);
    TransferField(transfer, "forceSingleInstance", forceSingleInstance);
    TransferField(transfer, "resizableWindow", resizableWindow);
    TransferField(transfer, "useMacAppStoreValidation", useMacAppStoreValidation);
    TransferAlign(transfer);
    TransferField(transfer, "macAppStoreCategory", macAppStoreCategory);
    TransferField(transfer, "gpuSkinning", gpuSkinning);
    TransferField(transfer, "graphicsJobs", graphicsJobs);
    TransferField(transfer, "xboxPIXTextureCapture", xboxPIXTextureCapture);
    TransferField(transfer, "xboxEnableAvatar", xboxEnableAvatar);
    TransferField(transfer, "xboxEnableKinect", xboxEnableKinect);
    TransferField(transfer, "xboxEnableKinectAutoTracking", xboxEnableKinectAutoTracking);
    TransferField(transfer, "xboxEnableFitness", xboxEnableFitness);
    TransferField(transfer, "visibleInBackground", visibleInBackground);
    TransferField(transfer, "allowFullscreenSwitch", allowFullscreenSwitch);
    TransferAlign(transfer);
    TransferField(transfer, "graphicsJobMode", graphicsJobMode);
    TransferField(transfer, "macFullscreenMode", macFullscreenMode);
    // Mode 0 is gone; every back end, the writer included (after storing the
    // 0 it found), leaves 1 in memory.
    if (macFullscreenMode == 0)
        macFullscreenMode = 1;
    // Unlike the Mac mode above, a stored 0 is kept here and in the next field.
    TransferField(transfer, "d3d9FullscreenMode", d3d9FullscreenMode);
    TransferField(transfer, "d3d11FullscreenMode", d3d11FullscreenMode);
    TransferAlign(transfer);
    TransferField(transfer, "xboxSpeechDB", xboxSpeechDB);
    TransferField(transfer, "xboxEnableHeadOrientation", xboxEnableHeadOrientation);
    TransferAlign(transfer);
    TransferField(transfer, "xboxEnableGuest", xboxEnableGuest);
    TransferAlign(transfer);
    TransferField(transfer, "xboxEnablePIXSampling", xboxEnablePIXSampling);
    TransferAlign(transfer);
    TransferField(transfer, "n3dsDisableStereoscopicView", n3dsDisableStereoscopicView);
    TransferField(transfer, "n3dsEnableSharedListOpt", n3dsEnableSharedListOpt);
    TransferField(transfer, "n3dsEnableVSync", n3dsEnableVSync);
    TransferField(transfer, "ignoreAlphaClear", ignoreAlphaClear);
    TransferAlign(transfer);
    TransferField(transfer, "xboxOneResolution", xboxOneResolution);
    TransferField(transfer, "xboxOneMonoLoggingLevel", xboxOneMonoLoggingLevel);
    TransferField(transfer, "xboxOneLoggingLevel", xboxOneLoggingLevel);
    TransferField(transfer, "videoMemoryForVertexBuffers", videoMemoryForVertexBuffers);
    TransferField(transfer, "psp2PowerMode", psp2PowerMode);
    TransferField(transfer, "psp2AcquireBGM", psp2AcquireBGM);
    TransferAlign(transfer);
    TransferField(transfer, "wiiUTVResolution", wiiUTVResolution);
    TransferField(transfer, "wiiUGamePadMSAA", wiiUGamePadMSAA);
    TransferField(transfer, "wiiUSupportsNunchuk", wiiUSupportsNunchuk);
    TransferField(transfer, "wiiUSupportsClassicController", wiiUSupportsClassicController);
    TransferField(transfer, "wiiUSupportsBalanceBoard", wiiUSupportsBalanceBoard);
    TransferField(transfer, "wiiUSupportsMotionPlus", wiiUSupportsMotionPlus);
    TransferField(transfer, "wiiUSupportsProController", wiiUSupportsProController);
    TransferField(transfer, "wiiUAllowScreenCapture", wiiUAllowScreenCapture);
    TransferAlign(transfer);
    TransferField(transfer, "wiiUControllerCount", wiiUControllerCount);
    TransferField(transfer, "m_SupportedAspectRatios", m_SupportedAspectRatios);
    TransferField(transfer, "bundleVersion", bundleVersion);
    TransferField(transfer, "preloadedAssets", preloadedAssets);
    TransferField(transfer, "metroInputSource", metroInputSource);
    TransferField(transfer, "m_HolographicPauseOnTrackingLoss", m_HolographicPauseOnTrackingLoss);
    TransferField(transfer, "xboxOneDisableKinectGpuReservation", xboxOneDisableKinectGpuReservation);
    TransferField(transfer, "xboxOneEnable7thCore", xboxOneEnable7thCore);
    TransferAlign(transfer);
    TransferField(transfer, "vrSettings", vrSettings);
    TransferAlign(transfer);
    TransferField(transfer, "protectGraphicsMemory", protectGraphicsMemory);
    TransferAlign(transfer);
    TransferField(transfer, "useHDRDisplay", useHDRDisplay);
    TransferAlign(transfer);
    // The position is already aligned after the line before, so this one adds no bytes.
    TransferAlign(transfer);
    TransferField(transfer, "cloudProjectId", cloudProjectId);
    TransferField(transfer, "projectName", projectName);
    TransferField(transfer, "organizationId", organizationId);
    // No alignment follows these last two flags, so a wider field added after them would need one
    // first.
    TransferField(transfer, "cloudEnabled", cloudEnabled);
    TransferField(transfer, "enableNewInputSystem", enableNewInputSystem);
}

VELTO_IMPLEMENT_TRANSFERS(PlayerSettings)

PlayerSettings* PlayerSettingsInstance()
{
    // The cast is unchecked: it relies on this slot holding a PlayerSettings or nothing. An empty
    // slot comes back as null.
    return static_cast<PlayerSettings*>(GetManagerFromTable(kPlayerSettingsSlot));
}

// Returns exactly what PlayerSettingsInstance returns. The callers here use this name where they
// test the result for null.
PlayerSettings* PlayerSettingsInstanceIfExists()
{
    return PlayerSettingsInstance();
}
