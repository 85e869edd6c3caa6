#pragma once
// The class caches of the engine assembly "VeltoEngine.dll": the classes and
// methods that engine code calls back into or instantiates, found once by
// name and read directly as fields. The core and audio caches are here; the
// animation, text, canvas and GUI modules' caches are in
// ModuleScriptingClasses.h and are built the same way.
//
// Build rule: the record is allocated under the ScriptManager label (16-byte
// aligned), zeroed and published at once, so lookups made while it fills find
// it; then every entry is looked up in record order. A required entry that is
// missing is logged by the runtime manager's lookup ("Unable to find type ..."
// or "Unable to find method ...") and stays null; an optional one stays null
// silently. The first access also registers the build and release functions
// with the runtime manager's class-cache lists; the release frees the record so
// that the next access builds it again.
//
// Main thread; no lock.
#include <cstddef>
#include <cstdint>

#include "Runtime/Mono/ScriptingBackend.h"

// A method entry: the method found by name (any parameter count), and a word
// that is always 0.
struct ScriptMethodHandle
{
    ScriptingMethodPtr method = nullptr;
    uintptr_t extra = 0;

    explicit operator bool() const { return method != nullptr; }
};

// One entry of a cache record: where it sits, what it names, and whether a
// miss is reported.
struct ScriptClassCacheEntry
{
    size_t offset;
    const char* nameSpace;
    const char* className;
    const char* methodName; // null for a class entry
    bool required;
};

// Looks the entries up in order into the record (in "VeltoEngine.dll").
// Stops early, answering false, when a lookup's side effect released the
// record (the live pointer no longer points at it).
bool FillScriptClassCacheRecord(void* record, void* const* live, const ScriptClassCacheEntry* entries, size_t count);

// The core cache of the engine assembly, in record order.
class ScriptingClassCache
{
public:
    ScriptingClassPtr underscoreAndroidJNIHelper = nullptr; // optional
    ScriptingClassPtr androidJNIHelper = nullptr;           // optional
    ScriptingClassPtr animationCurve = nullptr;
    ScriptMethodHandle applicationCallLogCallback;
    ScriptMethodHandle applicationCallLowMemory;
    ScriptingClassPtr assemblyIsEditorAssembly = nullptr;
    ScriptingClassPtr assetBundleCreateRequest = nullptr;
    ScriptingClassPtr assetBundleRequest = nullptr;
    ScriptingClassPtr asyncOperation = nullptr;
    ScriptingClassPtr atomicSafetyHandle = nullptr; // optional
    ScriptMethodHandle attributeHelperCheckIsEditorScript;
    ScriptMethodHandle attributeHelperGetDefaultExecutionOrderFor;
    ScriptMethodHandle attributeHelperGetParentTypeDisallowingMultipleInclusion;
    ScriptMethodHandle attributeHelperGetRequiredComponents;
    ScriptingClassPtr behaviour = nullptr;  // optional
    ScriptingClassPtr bitStream = nullptr;  // optional
    ScriptingClassPtr boneWeight = nullptr; // optional
    ScriptingClassPtr bounds = nullptr;     // optional
    ScriptingClassPtr cacheIndex = nullptr; // optional
    ScriptingClassPtr camera = nullptr;     // optional
    ScriptMethodHandle cameraFireOnPostRender;
    ScriptMethodHandle cameraFireOnPreCull;
    ScriptMethodHandle cameraFireOnPreRender;
    ScriptingClassPtr allocator = nullptr; // optional
    ScriptingClassPtr deallocateOnJobCompletionAttribute = nullptr;
    ScriptingClassPtr nativeContainerAttribute = nullptr;
    ScriptingClassPtr nativeContainerSupportsAtomicWriteAttribute = nullptr;
    ScriptingClassPtr nativeContainerSupportsMinMaxWriteRestrictionAttribute = nullptr;
    ScriptingClassPtr readOnlyAttribute = nullptr;
    ScriptingClassPtr readWriteAttribute = nullptr;
    ScriptingClassPtr writeOnlyAttribute = nullptr;
    ScriptingClassPtr color = nullptr;   // optional
    ScriptingClassPtr color32 = nullptr; // optional
    ScriptingClassPtr component = nullptr;
    ScriptingClassPtr contextMenu = nullptr;
    ScriptingClassPtr coroutine = nullptr;
    ScriptMethodHandle cullingGroupSendEvents;
    ScriptingClassPtr defaultExecutionOrder = nullptr;               // optional
    ScriptingClassPtr diagnosticSwitch = nullptr;                    // optional
    ScriptMethodHandle diagnosticSwitchAppendDiagnosticSwitchToList; // optional
    ScriptingClassPtr display = nullptr;                             // optional
    ScriptMethodHandle displayFireDisplaysUpdated;
    ScriptMethodHandle displayRecreateDisplayList;
    ScriptMethodHandle enumInfoCreateEnumInfoFromNativeEnum; // optional
    ScriptingClassPtr veltoEventBase = nullptr;              // optional
    ScriptingClassPtr playable = nullptr;
    ScriptingClassPtr playableGraph = nullptr;  // optional
    ScriptingClassPtr playableHandle = nullptr; // optional
    ScriptingClassPtr playableOutput = nullptr; // optional
    ScriptingClassPtr scriptPlayable = nullptr;
    ScriptingClassPtr scriptPlayableOutput = nullptr; // optional
    ScriptingClassPtr cullingParameters = nullptr;    // optional
    ScriptingClassPtr cullResults = nullptr;          // optional
    ScriptingClassPtr drawShadowsSettings = nullptr;  // optional
    ScriptMethodHandle renderPipelineManagerDoRenderLoopInternal;
    ScriptMethodHandle renderPipelineManagerCleanupRenderPipeline;
    ScriptingClassPtr shadowSplitData = nullptr;        // optional
    ScriptingClassPtr visibleLight = nullptr;           // optional
    ScriptingClassPtr visibleReflectionProbe = nullptr; // optional
    ScriptingClassPtr exposedReference = nullptr;       // optional
    ScriptingClassPtr gradient = nullptr;
    ScriptingClassPtr gradientAlphaKey = nullptr;           // optional
    ScriptingClassPtr gradientColorKey = nullptr;           // optional
    ScriptingClassPtr helpURLAttribute = nullptr;           // optional
    ScriptingClassPtr hideInInspector = nullptr;            // optional
    ScriptingClassPtr hostData = nullptr;                   // optional
    ScriptingClassPtr imageEffectOpaque = nullptr;          // optional
    ScriptingClassPtr imageEffectTransformsToLDR = nullptr; // optional
    ScriptingClassPtr localNotification = nullptr;
    ScriptingClassPtr onDemandResourcesRequest = nullptr; // optional
    ScriptingClassPtr remoteNotification = nullptr;
    ScriptingClassPtr iSerializationCallbackReceiver = nullptr;
    ScriptMethodHandle iSerializationCallbackReceiverOnAfterDeserialize; // optional
    ScriptMethodHandle iSerializationCallbackReceiverOnBeforeSerialize;  // optional
    ScriptingClassPtr keyframe = nullptr;
    ScriptingClassPtr layerMask = nullptr;    // optional
    ScriptingClassPtr lightmapData = nullptr; // optional
    ScriptingClassPtr lod = nullptr;          // optional
    ScriptingClassPtr matrix4x4 = nullptr;    // optional
    ScriptingClassPtr monoBehaviour = nullptr;
    ScriptMethodHandle playerConnectionConnectedCallbackInternal;
    ScriptMethodHandle playerConnectionDisconnectedCallback;
    ScriptMethodHandle playerConnectionMessageCallbackInternal;
    ScriptingClassPtr networkMessageInfo = nullptr; // optional
    ScriptingClassPtr networkPlayer = nullptr;      // optional
    ScriptingClassPtr networkViewID = nullptr;      // optional
    ScriptingClassPtr object = nullptr;
    ScriptingClassPtr plane = nullptr; // optional
    ScriptingClassPtr preferBinarySerialization = nullptr;
    ScriptingClassPtr proceduralPropertyDescription = nullptr; // optional
    ScriptingClassPtr customSampler = nullptr;                 // optional
    ScriptingClassPtr recorder = nullptr;                      // optional
    ScriptingClassPtr sampler = nullptr;                       // optional
    ScriptingClassPtr propertyName = nullptr;                  // optional
    ScriptingClassPtr quaternion = nullptr;                    // optional
    ScriptingClassPtr rect = nullptr;                          // optional
    ScriptingClassPtr rectOffset = nullptr;                    // optional
    ScriptMethodHandle rectTransformSendReapplyDrivenProperties;
    ScriptingClassPtr commandBuffer = nullptr;            // optional
    ScriptingClassPtr graphicsDeviceType = nullptr;       // optional
    ScriptingClassPtr reflectionProbeBlendInfo = nullptr; // optional
    ScriptingClassPtr sphericalHarmonicsL2 = nullptr;     // optional
    ScriptingClassPtr renderTexture = nullptr;            // optional
    ScriptingClassPtr resolution = nullptr;               // optional
    ScriptingClassPtr resourceRequest = nullptr;
    ScriptingClassPtr rpc = nullptr; // optional
    ScriptingClassPtr sceneManager = nullptr;
    ScriptMethodHandle sceneManagerInternalActiveSceneChanged;
    ScriptMethodHandle sceneManagerInternalSceneLoaded;
    ScriptMethodHandle sceneManagerInternalSceneUnloaded;
    ScriptingClassPtr scriptableObject = nullptr;
    ScriptMethodHandle sendMouseEventsDoSendMouseEvents;
    ScriptMethodHandle sendMouseEventsSetMouseMoved;
    ScriptingClassPtr formerlySerializedAsAttribute = nullptr;
    ScriptingClassPtr serializeField = nullptr;
    ScriptingClassPtr serializePrivateVariables = nullptr;
    ScriptingClassPtr setupCoroutine = nullptr;
    ScriptMethodHandle setupCoroutineInvokeMember;
    ScriptMethodHandle setupCoroutineInvokeMoveNext;
    ScriptingClassPtr gameCenterPlatform = nullptr;
    ScriptMethodHandle gameCenterPlatformAchievementCallbackWrapper;
    ScriptMethodHandle gameCenterPlatformAuthenticateCallbackWrapper;
    ScriptMethodHandle gameCenterPlatformClearAchievementDescriptions;
    ScriptMethodHandle gameCenterPlatformClearFriends;
    ScriptMethodHandle gameCenterPlatformClearUsers;
    ScriptMethodHandle gameCenterPlatformLeaderboardCallbackWrapper;
    ScriptMethodHandle gameCenterPlatformPopulateLocalUser;
    ScriptMethodHandle gameCenterPlatformProgressCallbackWrapper;
    ScriptMethodHandle gameCenterPlatformSafeSetUserImage;
    ScriptMethodHandle gameCenterPlatformScoreCallbackWrapper;
    ScriptMethodHandle gameCenterPlatformScoreLoaderCallbackWrapper;
    ScriptMethodHandle gameCenterPlatformSetAchievementDescription;
    ScriptMethodHandle gameCenterPlatformSetAchievementDescriptionImage;
    ScriptMethodHandle gameCenterPlatformSetFriendImage;
    ScriptMethodHandle gameCenterPlatformSetFriends;
    ScriptMethodHandle gameCenterPlatformSetUser;
    ScriptMethodHandle gameCenterPlatformSetUserImage;
    ScriptMethodHandle gameCenterPlatformTriggerAchievementDescriptionCallback;
    ScriptMethodHandle gameCenterPlatformTriggerFriendsCallbackWrapper;
    ScriptMethodHandle gameCenterPlatformTriggerResetAchievementCallback;
    ScriptMethodHandle gameCenterPlatformTriggerUsersCallbackWrapper;
    ScriptingClassPtr gcAchievementData = nullptr;
    ScriptingClassPtr gcAchievementDescriptionData = nullptr;
    ScriptingClassPtr gcScoreData = nullptr;
    ScriptingClassPtr gcUserProfileData = nullptr;
    ScriptMethodHandle stackTraceUtilityExtractStackTrace;
    ScriptMethodHandle stackTraceUtilityPostprocessStacktrace;
    ScriptMethodHandle stackTraceUtilityExtractStringFromExceptionInternal;
    ScriptMethodHandle stackTraceUtilitySetProjectFolder;
    ScriptingClassPtr texture = nullptr;          // optional
    ScriptingClassPtr trackedReference = nullptr; // optional
    ScriptMethodHandle unhandledExceptionHandlerRegisterUECatcher;
    ScriptingClassPtr veltoException = nullptr;
    ScriptingClassPtr vector2 = nullptr; // optional
    ScriptingClassPtr vector3 = nullptr; // optional
    ScriptingClassPtr vector4 = nullptr; // optional
    ScriptingClassPtr waitForEndOfFrame = nullptr;
    ScriptingClassPtr waitForFixedUpdate = nullptr;
    ScriptingClassPtr waitForSeconds = nullptr;
    ScriptingClassPtr www = nullptr;              // optional
    ScriptingClassPtr yieldInstruction = nullptr; // optional
};
static_assert(sizeof(ScriptingClassCache) == 216 * sizeof(void*), "one word per class, two per method");

// The audio cache.
class AudioScriptingClasses
{
public:
    ScriptMethodHandle audioClipInvokePCMReaderCallbackInternal;
    ScriptMethodHandle audioClipInvokePCMSetPositionCallbackInternal;
    ScriptMethodHandle audioSettingsInvokeOnAudioConfigurationChanged;
    ScriptingClassPtr webCamDevice = nullptr; // optional
};
static_assert(sizeof(AudioScriptingClasses) == 7 * sizeof(void*), "one word per class, two per method");

// The caches, built on first use.
ScriptingClassCache* ScriptingClassCacheInstance();
AudioScriptingClasses* AudioScriptingClassesInstance();
// Puts the core cache's build and release functions on the runtime manager's
// lists (once), without building; the manager's initialisation then builds it
// with the rest.
void RegisterScriptingClassCache();
// The core cache when it exists, without building it.
ScriptingClassCache* ScriptingClassCacheIfBuilt();
