/*
 * Looks up the engine's script classes and methods by name and keeps the results in plain records,
 * so native code can read a field instead of searching again. Two constant tables describe the
 * records: each row pairs a field's byte offset with the names to look up.
 * FillScriptClassCacheRecord walks such a table and writes each result at its offset. A holder
 * type is formed from each pair of record and table, and the functions at the end hand out the
 * records through those holders. As the tables and holder types are private to this file, other
 * code reaches them through these functions.
 */
#include "Runtime/Mono/ScriptingClassCache.h"

#include <cstring>

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptClassCacheHolder.h"

namespace
{
// One row per field: byte offset, namespace, class name, method name, and whether the lookup is a
// required one. A null method name makes it a class row, whose field must be a class pointer;
// otherwise the field must be a ScriptMethodHandle. The compiler does not check this, since the
// fill sees just an offset. The strings decide what is found, not the field names: rpc looks for
// "RPC", and renderPipelineManagerDoRenderLoopInternal for "DoRenderLoop_Internal". In
// "ExposedReference`1" the suffix is how .NET metadata names a generic type with one type
// parameter. A field without a row is not written by the fill.
const ScriptClassCacheEntry kScriptingClassCacheEntries[] = {
    {offsetof(ScriptingClassCache, underscoreAndroidJNIHelper), "VeltoEngine", "_AndroidJNIHelper", nullptr, false},
    {offsetof(ScriptingClassCache, androidJNIHelper), "VeltoEngine", "AndroidJNIHelper", nullptr, false},
    {offsetof(ScriptingClassCache, animationCurve), "VeltoEngine", "AnimationCurve", nullptr, true},
    {offsetof(ScriptingClassCache, applicationCallLogCallback), "VeltoEngine", "Application", "CallLogCallback", true},
    {offsetof(ScriptingClassCache, applicationCallLowMemory), "VeltoEngine", "Application", "CallLowMemory", true},
    {offsetof(ScriptingClassCache, assemblyIsEditorAssembly), "VeltoEngine", "AssemblyIsEditorAssembly", nullptr, true},
    {offsetof(ScriptingClassCache, assetBundleCreateRequest), "VeltoEngine", "AssetBundleCreateRequest", nullptr, true},
    {offsetof(ScriptingClassCache, assetBundleRequest), "VeltoEngine", "AssetBundleRequest", nullptr, true},
    {offsetof(ScriptingClassCache, asyncOperation), "VeltoEngine", "AsyncOperation", nullptr, true},
    {offsetof(ScriptingClassCache, atomicSafetyHandle), "VeltoEngine", "AtomicSafetyHandle", nullptr, false},
    {offsetof(ScriptingClassCache, attributeHelperCheckIsEditorScript), "VeltoEngine", "AttributeHelperEngine",
     "CheckIsEditorScript", true},
    {offsetof(ScriptingClassCache, attributeHelperGetDefaultExecutionOrderFor), "VeltoEngine", "AttributeHelperEngine",
     "GetDefaultExecutionOrderFor", true},
    {offsetof(ScriptingClassCache, attributeHelperGetParentTypeDisallowingMultipleInclusion), "VeltoEngine",
     "AttributeHelperEngine", "GetParentTypeDisallowingMultipleInclusion", true},
    {offsetof(ScriptingClassCache, attributeHelperGetRequiredComponents), "VeltoEngine", "AttributeHelperEngine",
     "GetRequiredComponents", true},
    {offsetof(ScriptingClassCache, behaviour), "VeltoEngine", "Behaviour", nullptr, false},
    {offsetof(ScriptingClassCache, bitStream), "VeltoEngine", "BitStream", nullptr, false},
    {offsetof(ScriptingClassCache, boneWeight), "VeltoEngine", "BoneWeight", nullptr, false},
    {offsetof(ScriptingClassCache, bounds), "VeltoEngine", "Bounds", nullptr, false},
    {offsetof(ScriptingClassCache, cacheIndex), "VeltoEngine", "CacheIndex", nullptr, false},
    {offsetof(ScriptingClassCache, camera), "VeltoEngine", "Camera", nullptr, false},
    {offsetof(ScriptingClassCache, cameraFireOnPostRender), "VeltoEngine", "Camera", "FireOnPostRender", true},
    {offsetof(ScriptingClassCache, cameraFireOnPreCull), "VeltoEngine", "Camera", "FireOnPreCull", true},
    {offsetof(ScriptingClassCache, cameraFireOnPreRender), "VeltoEngine", "Camera", "FireOnPreRender", true},
    {offsetof(ScriptingClassCache, allocator), "VeltoEngine.Collections", "Allocator", nullptr, false},
    {offsetof(ScriptingClassCache, deallocateOnJobCompletionAttribute), "VeltoEngine.Collections",
     "DeallocateOnJobCompletionAttribute", nullptr, true},
    {offsetof(ScriptingClassCache, nativeContainerAttribute), "VeltoEngine.Collections", "NativeContainerAttribute",
     nullptr, true},
    {offsetof(ScriptingClassCache, nativeContainerSupportsAtomicWriteAttribute), "VeltoEngine.Collections",
     "NativeContainerSupportsAtomicWriteAttribute", nullptr, true},
    {offsetof(ScriptingClassCache, nativeContainerSupportsMinMaxWriteRestrictionAttribute), "VeltoEngine.Collections",
     "NativeContainerSupportsMinMaxWriteRestrictionAttribute", nullptr, true},
    {offsetof(ScriptingClassCache, readOnlyAttribute), "VeltoEngine.Collections", "ReadOnlyAttribute", nullptr, true},
    {offsetof(ScriptingClassCache, readWriteAttribute), "VeltoEngine.Collections", "ReadWriteAttribute", nullptr, true},
    {offsetof(ScriptingClassCache, writeOnlyAttribute), "VeltoEngine.Collections", "WriteOnlyAttribute", nullptr, true},
    {offsetof(ScriptingClassCache, color), "VeltoEngine", "Color", nullptr, false},
    {offsetof(ScriptingClassCache, color32), "VeltoEngine", "Color32", nullptr, false},
    {offsetof(ScriptingClassCache, component), "VeltoEngine", "Component", nullptr, true},
    {offsetof(ScriptingClassCache, contextMenu), "VeltoEngine", "ContextMenu", nullptr, true},
    {offsetof(ScriptingClassCache, coroutine), "VeltoEngine", "Coroutine", nullptr, true},
    {offsetof(ScriptingClassCache, cullingGroupSendEvents), "VeltoEngine", "CullingGroup", "SendEvents", true},
    {offsetof(ScriptingClassCache, defaultExecutionOrder), "VeltoEngine", "DefaultExecutionOrder", nullptr, false},
    {offsetof(ScriptingClassCache, diagnosticSwitch), "VeltoEngine", "DiagnosticSwitch", nullptr, false},
    {offsetof(ScriptingClassCache, diagnosticSwitchAppendDiagnosticSwitchToList), "VeltoEngine", "DiagnosticSwitch",
     "AppendDiagnosticSwitchToList", false},
    {offsetof(ScriptingClassCache, display), "VeltoEngine", "Display", nullptr, false},
    {offsetof(ScriptingClassCache, displayFireDisplaysUpdated), "VeltoEngine", "Display", "FireDisplaysUpdated", true},
    {offsetof(ScriptingClassCache, displayRecreateDisplayList), "VeltoEngine", "Display", "RecreateDisplayList", true},
    {offsetof(ScriptingClassCache, enumInfoCreateEnumInfoFromNativeEnum), "VeltoEngine", "EnumInfo",
     "CreateEnumInfoFromNativeEnum", false},
    {offsetof(ScriptingClassCache, veltoEventBase), "VeltoEngine.Events", "VeltoEventBase", nullptr, false},
    {offsetof(ScriptingClassCache, playable), "VeltoEngine.Experimental.Director", "Playable", nullptr, true},
    {offsetof(ScriptingClassCache, playableGraph), "VeltoEngine.Experimental.Director", "PlayableGraph", nullptr,
     false},
    {offsetof(ScriptingClassCache, playableHandle), "VeltoEngine.Experimental.Director", "PlayableHandle", nullptr,
     false},
    {offsetof(ScriptingClassCache, playableOutput), "VeltoEngine.Experimental.Director", "PlayableOutput", nullptr,
     false},
    {offsetof(ScriptingClassCache, scriptPlayable), "VeltoEngine.Experimental.Director", "ScriptPlayable", nullptr,
     true},
    {offsetof(ScriptingClassCache, scriptPlayableOutput), "VeltoEngine.Experimental.Director", "ScriptPlayableOutput",
     nullptr, false},
    {offsetof(ScriptingClassCache, cullingParameters), "VeltoEngine.Experimental.Rendering", "CullingParameters",
     nullptr, false},
    {offsetof(ScriptingClassCache, cullResults), "VeltoEngine.Experimental.Rendering", "CullResults", nullptr, false},
    {offsetof(ScriptingClassCache, drawShadowsSettings), "VeltoEngine.Experimental.Rendering", "DrawShadowsSettings",
     nullptr, false},
    {offsetof(ScriptingClassCache, renderPipelineManagerDoRenderLoopInternal), "VeltoEngine.Experimental.Rendering",
     "RenderPipelineManager", "DoRenderLoop_Internal", true},
    {offsetof(ScriptingClassCache, renderPipelineManagerCleanupRenderPipeline), "VeltoEngine.Experimental.Rendering",
     "RenderPipelineManager", "CleanupRenderPipeline", true},
    {offsetof(ScriptingClassCache, shadowSplitData), "VeltoEngine.Experimental.Rendering", "ShadowSplitData", nullptr,
     false},
    {offsetof(ScriptingClassCache, visibleLight), "VeltoEngine.Experimental.Rendering", "VisibleLight", nullptr, false},
    {offsetof(ScriptingClassCache, visibleReflectionProbe), "VeltoEngine.Experimental.Rendering",
     "VisibleReflectionProbe", nullptr, false},
    {offsetof(ScriptingClassCache, exposedReference), "VeltoEngine", "ExposedReference`1", nullptr, false},
    {offsetof(ScriptingClassCache, gradient), "VeltoEngine", "Gradient", nullptr, true},
    {offsetof(ScriptingClassCache, gradientAlphaKey), "VeltoEngine", "GradientAlphaKey", nullptr, false},
    {offsetof(ScriptingClassCache, gradientColorKey), "VeltoEngine", "GradientColorKey", nullptr, false},
    {offsetof(ScriptingClassCache, helpURLAttribute), "VeltoEngine", "HelpURLAttribute", nullptr, false},
    {offsetof(ScriptingClassCache, hideInInspector), "VeltoEngine", "HideInInspector", nullptr, false},
    {offsetof(ScriptingClassCache, hostData), "VeltoEngine", "HostData", nullptr, false},
    {offsetof(ScriptingClassCache, imageEffectOpaque), "VeltoEngine", "ImageEffectOpaque", nullptr, false},
    {offsetof(ScriptingClassCache, imageEffectTransformsToLDR), "VeltoEngine", "ImageEffectTransformsToLDR", nullptr,
     false},
    {offsetof(ScriptingClassCache, localNotification), "VeltoEngine.iOS", "LocalNotification", nullptr, true},
    {offsetof(ScriptingClassCache, onDemandResourcesRequest), "VeltoEngine.iOS", "OnDemandResourcesRequest", nullptr,
     false},
    {offsetof(ScriptingClassCache, remoteNotification), "VeltoEngine.iOS", "RemoteNotification", nullptr, true},
    {offsetof(ScriptingClassCache, iSerializationCallbackReceiver), "VeltoEngine", "ISerializationCallbackReceiver",
     nullptr, true},
    {offsetof(ScriptingClassCache, iSerializationCallbackReceiverOnAfterDeserialize), "VeltoEngine",
     "ISerializationCallbackReceiver", "OnAfterDeserialize", false},
    {offsetof(ScriptingClassCache, iSerializationCallbackReceiverOnBeforeSerialize), "VeltoEngine",
     "ISerializationCallbackReceiver", "OnBeforeSerialize", false},
    {offsetof(ScriptingClassCache, keyframe), "VeltoEngine", "Keyframe", nullptr, true},
    {offsetof(ScriptingClassCache, layerMask), "VeltoEngine", "LayerMask", nullptr, false},
    {offsetof(ScriptingClassCache, lightmapData), "VeltoEngine", "LightmapData", nullptr, false},
    {offsetof(ScriptingClassCache, lod), "VeltoEngine", "LOD", nullptr, false},
    {offsetof(ScriptingClassCache, matrix4x4), "VeltoEngine", "Matrix4x4", nullptr, false},
    {offsetof(ScriptingClassCache, monoBehaviour), "VeltoEngine", "MonoBehaviour", nullptr, true},
    {offsetof(ScriptingClassCache, playerConnectionConnectedCallbackInternal),
     "VeltoEngine.Networking.PlayerConnection", "PlayerConnection", "ConnectedCallbackInternal", true},
    {offsetof(ScriptingClassCache, playerConnectionDisconnectedCallback), "VeltoEngine.Networking.PlayerConnection",
     "PlayerConnection", "DisconnectedCallback", true},
    {offsetof(ScriptingClassCache, playerConnectionMessageCallbackInternal), "VeltoEngine.Networking.PlayerConnection",
     "PlayerConnection", "MessageCallbackInternal", true},
    {offsetof(ScriptingClassCache, networkMessageInfo), "VeltoEngine", "NetworkMessageInfo", nullptr, false},
    {offsetof(ScriptingClassCache, networkPlayer), "VeltoEngine", "NetworkPlayer", nullptr, false},
    {offsetof(ScriptingClassCache, networkViewID), "VeltoEngine", "NetworkViewID", nullptr, false},
    {offsetof(ScriptingClassCache, object), "VeltoEngine", "Object", nullptr, true},
    {offsetof(ScriptingClassCache, plane), "VeltoEngine", "Plane", nullptr, false},
    {offsetof(ScriptingClassCache, preferBinarySerialization), "VeltoEngine", "PreferBinarySerialization", nullptr,
     true},
    {offsetof(ScriptingClassCache, proceduralPropertyDescription), "VeltoEngine", "ProceduralPropertyDescription",
     nullptr, false},
    {offsetof(ScriptingClassCache, customSampler), "VeltoEngine.Profiling", "CustomSampler", nullptr, false},
    {offsetof(ScriptingClassCache, recorder), "VeltoEngine.Profiling", "Recorder", nullptr, false},
    {offsetof(ScriptingClassCache, sampler), "VeltoEngine.Profiling", "Sampler", nullptr, false},
    {offsetof(ScriptingClassCache, propertyName), "VeltoEngine", "PropertyName", nullptr, false},
    {offsetof(ScriptingClassCache, quaternion), "VeltoEngine", "Quaternion", nullptr, false},
    {offsetof(ScriptingClassCache, rect), "VeltoEngine", "Rect", nullptr, false},
    {offsetof(ScriptingClassCache, rectOffset), "VeltoEngine", "RectOffset", nullptr, false},
    {offsetof(ScriptingClassCache, rectTransformSendReapplyDrivenProperties), "VeltoEngine", "RectTransform",
     "SendReapplyDrivenProperties", true},
    {offsetof(ScriptingClassCache, commandBuffer), "VeltoEngine.Rendering", "CommandBuffer", nullptr, false},
    {offsetof(ScriptingClassCache, graphicsDeviceType), "VeltoEngine.Rendering", "GraphicsDeviceType", nullptr, false},
    {offsetof(ScriptingClassCache, reflectionProbeBlendInfo), "VeltoEngine.Rendering", "ReflectionProbeBlendInfo",
     nullptr, false},
    {offsetof(ScriptingClassCache, sphericalHarmonicsL2), "VeltoEngine.Rendering", "SphericalHarmonicsL2", nullptr,
     false},
    {offsetof(ScriptingClassCache, renderTexture), "VeltoEngine", "RenderTexture", nullptr, false},
    {offsetof(ScriptingClassCache, resolution), "VeltoEngine", "Resolution", nullptr, false},
    {offsetof(ScriptingClassCache, resourceRequest), "VeltoEngine", "ResourceRequest", nullptr, true},
    {offsetof(ScriptingClassCache, rpc), "VeltoEngine", "RPC", nullptr, false},
    {offsetof(ScriptingClassCache, sceneManager), "VeltoEngine.SceneManagement", "SceneManager", nullptr, true},
    {offsetof(ScriptingClassCache, sceneManagerInternalActiveSceneChanged), "VeltoEngine.SceneManagement",
     "SceneManager", "Internal_ActiveSceneChanged", true},
    {offsetof(ScriptingClassCache, sceneManagerInternalSceneLoaded), "VeltoEngine.SceneManagement", "SceneManager",
     "Internal_SceneLoaded", true},
    {offsetof(ScriptingClassCache, sceneManagerInternalSceneUnloaded), "VeltoEngine.SceneManagement", "SceneManager",
     "Internal_SceneUnloaded", true},
    {offsetof(ScriptingClassCache, scriptableObject), "VeltoEngine", "ScriptableObject", nullptr, true},
    {offsetof(ScriptingClassCache, sendMouseEventsDoSendMouseEvents), "VeltoEngine", "SendMouseEvents",
     "DoSendMouseEvents", true},
    {offsetof(ScriptingClassCache, sendMouseEventsSetMouseMoved), "VeltoEngine", "SendMouseEvents", "SetMouseMoved",
     true},
    {offsetof(ScriptingClassCache, formerlySerializedAsAttribute), "VeltoEngine.Serialization",
     "FormerlySerializedAsAttribute", nullptr, true},
    {offsetof(ScriptingClassCache, serializeField), "VeltoEngine", "SerializeField", nullptr, true},
    {offsetof(ScriptingClassCache, serializePrivateVariables), "VeltoEngine", "SerializePrivateVariables", nullptr,
     true},
    {offsetof(ScriptingClassCache, setupCoroutine), "VeltoEngine", "SetupCoroutine", nullptr, true},
    {offsetof(ScriptingClassCache, setupCoroutineInvokeMember), "VeltoEngine", "SetupCoroutine", "InvokeMember", true},
    {offsetof(ScriptingClassCache, setupCoroutineInvokeMoveNext), "VeltoEngine", "SetupCoroutine", "InvokeMoveNext",
     true},
    {offsetof(ScriptingClassCache, gameCenterPlatform), "VeltoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform",
     nullptr, true},
    {offsetof(ScriptingClassCache, gameCenterPlatformAchievementCallbackWrapper),
     "VeltoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "AchievementCallbackWrapper", true},
    {offsetof(ScriptingClassCache, gameCenterPlatformAuthenticateCallbackWrapper),
     "VeltoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "AuthenticateCallbackWrapper", true},
    {offsetof(ScriptingClassCache, gameCenterPlatformClearAchievementDescriptions),
     "VeltoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "ClearAchievementDescriptions", true},
    {offsetof(ScriptingClassCache, gameCenterPlatformClearFriends), "VeltoEngine.SocialPlatforms.GameCenter",
     "GameCenterPlatform", "ClearFriends", true},
    {offsetof(ScriptingClassCache, gameCenterPlatformClearUsers), "VeltoEngine.SocialPlatforms.GameCenter",
     "GameCenterPlatform", "ClearUsers", true},
    {offsetof(ScriptingClassCache, gameCenterPlatformLeaderboardCallbackWrapper),
     "VeltoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "LeaderboardCallbackWrapper", true},
    {offsetof(ScriptingClassCache, gameCenterPlatformPopulateLocalUser), "VeltoEngine.SocialPlatforms.GameCenter",
     "GameCenterPlatform", "PopulateLocalUser", true},
    {offsetof(ScriptingClassCache, gameCenterPlatformProgressCallbackWrapper), "VeltoEngine.SocialPlatforms.GameCenter",
     "GameCenterPlatform", "ProgressCallbackWrapper", true},
    {offsetof(ScriptingClassCache, gameCenterPlatformSafeSetUserImage), "VeltoEngine.SocialPlatforms.GameCenter",
     "GameCenterPlatform", "SafeSetUserImage", true},
    {offsetof(ScriptingClassCache, gameCenterPlatformScoreCallbackWrapper), "VeltoEngine.SocialPlatforms.GameCenter",
     "GameCenterPlatform", "ScoreCallbackWrapper", true},
    {offsetof(ScriptingClassCache, gameCenterPlatformScoreLoaderCallbackWrapper),
     "VeltoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "ScoreLoaderCallbackWrapper", true},
    {offsetof(ScriptingClassCache, gameCenterPlatformSetAchievementDescription),
     "VeltoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SetAchievementDescription", true},
    {offsetof(ScriptingClassCache, gameCenterPlatformSetAchievementDescriptionImage),
     "VeltoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SetAchievementDescriptionImage", true},
    {offsetof(ScriptingClassCache, gameCenterPlatformSetFriendImage), "VeltoEngine.SocialPlatforms.GameCenter",
     "GameCenterPlatform", "SetFriendImage", true},
    {offsetof(ScriptingClassCache, gameCenterPlatformSetFriends), "VeltoEngine.SocialPlatforms.GameCenter",
     "GameCenterPlatform", "SetFriends", true},
    {offsetof(ScriptingClassCache, gameCenterPlatformSetUser), "VeltoEngine.SocialPlatforms.GameCenter",
     "GameCenterPlatform", "SetUser", true},
    {offsetof(ScriptingClassCache, gameCenterPlatformSetUserImage), "VeltoEngine.SocialPlatforms.GameCenter",
     "GameCenterPlatform", "SetUserImage", true},
    {offsetof(ScriptingClassCache, gameCenterPlatformTriggerAchievementDescriptionCallback),
     "VeltoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "TriggerAchievementDescriptionCallback", true},
    {offsetof(ScriptingClassCache, gameCenterPlatformTriggerFriendsCallbackWrapper),
     "VeltoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "TriggerFriendsCallbackWrapper", true},
    {offsetof(ScriptingClassCache, gameCenterPlatformTriggerResetAchievementCallback),
     "VeltoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "TriggerResetAchievementCallback", true},
    {offsetof(ScriptingClassCache, gameCenterPlatformTriggerUsersCallbackWrapper),
     "VeltoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "TriggerUsersCallbackWrapper", true},
    {offsetof(ScriptingClassCache, gcAchievementData), "VeltoEngine.SocialPlatforms.GameCenter", "GcAchievementData",
     nullptr, true},
    {offsetof(ScriptingClassCache, gcAchievementDescriptionData), "VeltoEngine.SocialPlatforms.GameCenter",
     "GcAchievementDescriptionData", nullptr, true},
    {offsetof(ScriptingClassCache, gcScoreData), "VeltoEngine.SocialPlatforms.GameCenter", "GcScoreData", nullptr,
     true},
    {offsetof(ScriptingClassCache, gcUserProfileData), "VeltoEngine.SocialPlatforms.GameCenter", "GcUserProfileData",
     nullptr, true},
    {offsetof(ScriptingClassCache, stackTraceUtilityExtractStackTrace), "VeltoEngine", "StackTraceUtility",
     "ExtractStackTrace", true},
    {offsetof(ScriptingClassCache, stackTraceUtilityPostprocessStacktrace), "VeltoEngine", "StackTraceUtility",
     "PostprocessStacktrace", true},
    {offsetof(ScriptingClassCache, stackTraceUtilityExtractStringFromExceptionInternal), "VeltoEngine",
     "StackTraceUtility", "ExtractStringFromExceptionInternal", true},
    {offsetof(ScriptingClassCache, stackTraceUtilitySetProjectFolder), "VeltoEngine", "StackTraceUtility",
     "SetProjectFolder", true},
    {offsetof(ScriptingClassCache, texture), "VeltoEngine", "Texture", nullptr, false},
    {offsetof(ScriptingClassCache, trackedReference), "VeltoEngine", "TrackedReference", nullptr, false},
    {offsetof(ScriptingClassCache, unhandledExceptionHandlerRegisterUECatcher), "VeltoEngine",
     "UnhandledExceptionHandler", "RegisterUECatcher", true},
    {offsetof(ScriptingClassCache, veltoException), "VeltoEngine", "VeltoException", nullptr, true},
    {offsetof(ScriptingClassCache, vector2), "VeltoEngine", "Vector2", nullptr, false},
    {offsetof(ScriptingClassCache, vector3), "VeltoEngine", "Vector3", nullptr, false},
    {offsetof(ScriptingClassCache, vector4), "VeltoEngine", "Vector4", nullptr, false},
    {offsetof(ScriptingClassCache, waitForEndOfFrame), "VeltoEngine", "WaitForEndOfFrame", nullptr, true},
    {offsetof(ScriptingClassCache, waitForFixedUpdate), "VeltoEngine", "WaitForFixedUpdate", nullptr, true},
    {offsetof(ScriptingClassCache, waitForSeconds), "VeltoEngine", "WaitForSeconds", nullptr, true},
    {offsetof(ScriptingClassCache, www), "VeltoEngine", "WWW", nullptr, false},
    {offsetof(ScriptingClassCache, yieldInstruction), "VeltoEngine", "YieldInstruction", nullptr, false},
};

// The same row format for the second record. Its offsets are taken in AudioScriptingClasses, so
// this table may be used with that record alone: with a ScriptingClassCache the results would land
// in unrelated fields. The three method rows are required lookups, while the WebCamDevice class
// row is an optional one. There is no column for the assembly, so the classes named here are
// searched in the engine assembly just like those of the table above, and a class living in
// another assembly can't be added as a row.
const ScriptClassCacheEntry kAudioScriptingClassesEntries[] = {
    {offsetof(AudioScriptingClasses, audioClipInvokePCMReaderCallbackInternal), "VeltoEngine", "AudioClip",
     "InvokePCMReaderCallback_Internal", true},
    {offsetof(AudioScriptingClasses, audioClipInvokePCMSetPositionCallbackInternal), "VeltoEngine", "AudioClip",
     "InvokePCMSetPositionCallback_Internal", true},
    {offsetof(AudioScriptingClasses, audioSettingsInvokeOnAudioConfigurationChanged), "VeltoEngine", "AudioSettings",
     "InvokeOnAudioConfigurationChanged", true},
    {offsetof(AudioScriptingClasses, webCamDevice), "VeltoEngine", "WebCamDevice", nullptr, false},
};

using CoreCacheHolder = ScriptClassCacheHolder<ScriptingClassCache, kScriptingClassCacheEntries>;
using AudioCacheHolder = ScriptClassCacheHolder<AudioScriptingClasses, kAudioScriptingClassesEntries>;
} // namespace

// Fills a record row by row. The caller passes a table whose offsets belong to the record's type
// and a count no larger than the table. live points to the variable that holds the current record;
// it is read again after each row, so it must not be null when there are rows, and it must already
// hold this record when the call starts, or the fill ends after the first row. True means that
// every row was handled and the record was still the live one. After false the record is no longer
// the caller's to use, and the remaining rows were not looked up.
bool FillScriptClassCacheRecord(void* record, void* const* live, const ScriptClassCacheEntry* entries, size_t count)
{
    // Offsets from offsetof count bytes, so the record is addressed as char: adding 16 to a char
    // pointer moves 16 bytes, while void pointers have no arithmetic in standard C++. The record's
    // real type is not known here, which lets one function serve both tables.
    char* base = static_cast<char*>(record);
    // Rows are handled in table order, and each makes its own lookup from its names; nothing is
    // carried from one row to the next. GameCenterPlatform, for instance, is named afresh for its
    // class row and for each of its method rows. The order of the rows therefore sets the order of
    // the lookups but not the layout of the record, which comes from the offsets.
    for (size_t i = 0; i < count; ++i)
    {
        const ScriptClassCacheEntry& entry = entries[i];
        // The method name tells the two kinds of row apart. {animationCurve, "VeltoEngine",
        // "AnimationCurve", null, true} asks for a class and stores a class pointer;
        // {applicationCallLogCallback, "VeltoEngine", "Application", "CallLogCallback", true} asks
        // for a method and stores a method handle. An empty string in place of null would count as
        // a method row, so class rows must use null.
        if (entry.methodName == nullptr)
        {
            // The flag picks between the plain lookup and the silent one, and changes nothing
            // else: either answer is stored in the same way, without a test. It belongs to the row
            // and not to the class. Camera is an optional class row, for example, while its three
            // callbacks such as FireOnPostRender are required method rows; for
            // ISerializationCallbackReceiver it is the other way round. Code that reads an
            // optional field should be ready for a class that was not found.
            ScriptingClassPtr klass = entry.required
                                          ? FindScriptClass(kEngineAssembly, entry.nameSpace, entry.className)
                                          : FindScriptClassSilent(kEngineAssembly, entry.nameSpace, entry.className);
            // Copies the pointer's bytes, because the field is known by its offset and not by its
            // type. With the record at 0x1000, an offset of 16 and 8-byte pointers, the bytes
            // 0x1010 to 0x1017 are written. The size comes from the local variable and not from
            // the table, so a field smaller than a class pointer would have its neighbour
            // overwritten.
            std::memcpy(base + entry.offset, &klass, sizeof(klass));
        }
        else
        {
            // Methods are kept wrapped in a handle, not as bare pointers. The local one is built
            // first and then copied as a whole, so the field in the record gets the complete
            // handle.
            ScriptMethodHandle handle;
            // The same choice between plain and silent lookup as for classes. The method is named
            // by class and name alone, with no parameter count or types, so a row can't say which
            // of several overloads it means; a method listed in the table should have a name that
            // is unique in its class. Renaming such a method in the script assembly means changing
            // the string here as well, since nothing ties the two together when compiling.
            handle.method =
                entry.required
                    ? FindScriptMethod(kEngineAssembly, entry.nameSpace, entry.className, entry.methodName)
                    : FindScriptMethodSilent(kEngineAssembly, entry.nameSpace, entry.className, entry.methodName);
            // The size is that of the whole handle, so the field of a method row must be declared
            // as ScriptMethodHandle. Copying bytes like this also asks that the handle stay
            // trivially copyable: a member with its own copy constructor or destructor would be
            // bypassed.
            std::memcpy(base + entry.offset, &handle, sizeof(handle));
        }
        if (*live != record)
            return false; // released by a lookup's side effect
    }
    // Also reached for a count of 0, in which case live is not read at all.
    return true;
}

void RegisterScriptingClassCache()
{
    // Works on the same holder type as the two core accessors below, as they share one alias. A
    // holder named elsewhere with another table would be a different type with its own static
    // members.
    CoreCacheHolder::Register();
}

ScriptingClassCache* ScriptingClassCacheInstance()
{
    // The record's fields are results of lookups by name, so a caller should test an optional one
    // before using it. A pointer kept by the caller is tied to the record's life: as the fill
    // allows for a record being released during a lookup, fetch it here again rather than hold it
    // for long.
    return CoreCacheHolder::Instance();
}

ScriptingClassCache* ScriptingClassCacheIfBuilt()
{
    // Goes to the same holder as ScriptingClassCacheInstance but through IfBuilt, for callers that
    // want to ask about the record without asking for it to be made. Test the answer for null
    // before reading a field.
    return CoreCacheHolder::IfBuilt();
}

AudioScriptingClasses* AudioScriptingClassesInstance()
{
    // A separate holder type, since both the record and the table differ from the core ones. The
    // audio rows are thus looked up apart from the long core table, and a new audio entry needs a
    // field in AudioScriptingClasses and a row in its own table, with no change to the core
    // record.
    return AudioCacheHolder::Instance();
}
