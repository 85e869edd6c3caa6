/*
 * Ties a native component to one script instance and drives that script's callbacks from native
 * lifecycle events, updates, GUI, image rendering, messages and serialization. Binding a script
 * takes a reference on a method cache and then creates or adopts the instance; the cache, indexed
 * by slot, tells the other functions which callbacks the script has. AddToManager queues the start
 * call, links the update nodes and then runs Awake and OnEnable, while RemoveFromManager unlinks
 * first and then runs OnDisable. Updates, GUI, image rendering and the delayed call go through
 * CallStartIfNeeded, so whichever comes first runs Start. Since script code can destroy the
 * component, functions save its ID before a call and test it before using members again.
 */
#include "Runtime/Mono/MonoBehaviour.h"

#include "Platform/ambrel/Metadata.h"
#include <cstring>

#include "Runtime/Mono/IAudio.h"
#include "Runtime/Mono/IIMGUI.h"
#include "Runtime/Mono/IPhysics.h"
#include "Runtime/Mono/LazyMethodCache.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/Mono/MonoBehaviourCoroutines.h"
#include "Runtime/Mono/MonoBehaviourPropertyBinding.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/Mono/ScriptImageEffectService.h"
#include "Runtime/Mono/ScriptObjectOperations.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/Mono/serialize/ManagedTransferTable.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/files/persistent/PersistentManager.h"
#include "Runtime/files/persistent/ScriptComponentReadService.h"
#include "Runtime/objects/DelayedCallManager.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/PostLoadQueue.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/transform/ObjectInstantiation.h"

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(MonoBehaviour, "MonoBehaviour", "", 114, kClassFlagsNone,
                                            &MonoBehaviour::InitializeClass, nullptr, &MonoBehaviour::CleanupClass)

namespace
{
// Mode arguments for the engine log: 1 goes with failed calls and refused destruction, 512 with
// scripts that are missing, of a wrong type or impossible to instantiate.
constexpr uint32_t kMonoBehaviourErrorMode = 1;
constexpr uint32_t kMonoBehaviourWarningMode = 512;
// The start call is due at the next delayed-call pass of any of the masks 1,
// 2 and 4.
constexpr int32_t kDelayedStartMode = kRunFixedStep | kRunFrame | kRunFrameStart;
// A delay below zero adds no waiting time to the start call, so the masks above alone settle which
// pass runs it.
constexpr float kDelayedStartDelay = -10.0f;
// The load mode of an animation that wrote fields of the object.
constexpr int32_t kLoadModeAnimatedFields = 16;

// Script code may destroy the behaviour it runs on (or its game object). After
// every call into scripts the behaviour is looked up again by the ID saved
// before the call, without loading, and is touched only when the ID still
// names the same object.
bool BehaviourStillAlive(InstanceID id, const MonoBehaviour* behaviour)
{
    // Compares addresses and does not read the behaviour, whose memory may already be gone. An ID
    // of 0 counts as not alive, so a behaviour without an ID is treated as destroyed after a
    // script call.
    return id != 0 && FindInstanceIDInMemory(id) == behaviour;
}

// Takes a class from the manager's table through a pointer to member, and looks it up by namespace
// and name when there is no manager or its entry is still null. The number conversions and message
// checks below therefore also work without a manager.
ScriptingClassPtr MonoBehaviourCommonClass(ScriptingClassPtr CommonScriptClasses::*member, const char* nameSpace,
                                           const char* name)
{
    MonoManager* manager = MonoManagerInstance();
    if (manager != nullptr && manager->GetCommonClasses().*member != nullptr)
        return manager->GetCommonClasses().*member;
    return FindCorlibClass(nameSpace, name);
}
} // namespace

namespace
{
// Given to the slot as its default, so AddToManager and LeaveImageEffectChain can call Get()
// without a null test. Disabling does nothing, since enabling registered nothing.
class NullScriptImageEffectService final : public IScriptImageEffectService
{
public:
    void ScriptImageEffectEnabled(MonoBehaviour&) override
    {
        LogServiceSkippedOnce("MonoBehaviour: no ScriptImageEffects, image-effect registration skipped");
    }
    void ScriptImageEffectDisabled(MonoBehaviour&) override {}
};
// Defined before the slot that is built with it, because statics of one source file are
// constructed in the order they are written.
NullScriptImageEffectService s_NullScriptImageEffects;
OwnerServiceSlot<IScriptImageEffectService> s_ScriptImageEffectSlot("ScriptImageEffects", s_NullScriptImageEffects);
} // namespace

OwnerServiceSlot<IScriptImageEffectService>& ScriptImageEffectServiceSlot()
{
    return s_ScriptImageEffectSlot;
}

// A new component names no script and holds no cache. GetMethod then answers null for each slot,
// so callbacks are skipped until a script is bound.
MonoBehaviour::MonoBehaviour(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_Script(0)
    , m_Name(kMemString)
    , m_ScriptCache(nullptr)
    , m_UpdateNode(this)
    , m_FixedUpdateNode(this)
    , m_LateUpdateNode(this)
    , m_AwakeCalled(false)
    , m_StartCalled(false)
    , m_UseGUILayout(true)
    , m_Destroying(false)
{
}

// CleanupBeforeDestroy sets the pointer to null after its own release, so a reference is given
// back here only when that step did not run. Dropping that assignment would release the cache
// twice.
MonoBehaviour::~MonoBehaviour()
{
    ReleaseScriptCache(m_ScriptCache);
}

namespace
{
class MonoBehaviourScriptReadService final : public IScriptComponentReadService
{
public:
    void BindScriptBeforeRead(Object& component, InstanceID scriptID, Object* script) override
    {
        // Components of another class are passed over silently; the reader may offer an object
        // that holds no script.
        if (MonoBehaviour* behaviour = ObjectCast<MonoBehaviour>(&component))
            behaviour->SetScriptBeforeRead(scriptID, script);
    }
};
MonoBehaviourScriptReadService s_MonoBehaviourScriptReadService;

// The order stored with the behaviour's script (its cache's, which takes the
// class's default when the script stores 0), so an activation wakes script
// components in the order their scripts ask for.
class MonoBehaviourExecutionOrderService final : public IScriptExecutionOrderService
{
public:
    // An object that is no script component, or has no cache yet, sorts as order 0, between
    // scripts with negative and positive orders.
    int32_t GetScriptExecutionOrder(Object& behaviour) override
    {
        const MonoBehaviour* script = ObjectCast<MonoBehaviour>(&behaviour);
        const MonoScriptCache* cache = script != nullptr ? script->GetScriptCache() : nullptr;
        return cache != nullptr ? cache->executionOrder : 0;
    }
};
MonoBehaviourExecutionOrderService s_MonoBehaviourExecutionOrder;
} // namespace

// Connects script components to the shared services for reading, wake order, messages and cloning.
// The message handler and its test are registered for this class, which is why both cast their
// receiver without checking its type.
void MonoBehaviour::InitializeClass()
{
    ScriptComponentReadServiceSlot().Register(&s_MonoBehaviourScriptReadService);
    ScriptExecutionOrderServiceSlot().Register(&s_MonoBehaviourExecutionOrder);
    GetMessageRegistry().RegisterDefaultHandler(GetClassInfoStatic(), &MonoBehaviour::HandleScriptMessage,
                                                &MonoBehaviour::CanHandleScriptMessage);
    InstallScriptCloneHook();
}

// Takes the two services and the clone hook out again. A service added to InitializeClass needs
// its counterpart here, or its slot keeps pointing at it after the class is cleaned up.
void MonoBehaviour::CleanupClass()
{
    ScriptComponentReadServiceSlot().Unregister(&s_MonoBehaviourScriptReadService);
    ScriptExecutionOrderServiceSlot().Unregister(&s_MonoBehaviourExecutionOrder);
    RemoveScriptCloneHook();
}

// Cuts the links through which the component could still be called, and leaves the base class for
// last, while the game object and ID used above are still there. No script callback slot is called
// here; WillDestroy does that.
void MonoBehaviour::CleanupBeforeDestroy()
{
    LeaveImageEffectChain();
    m_UpdateNode.RemoveFromList();
    m_FixedUpdateNode.RemoveFromList();
    m_LateUpdateNode.RemoveFromList();
    // ID, function and null arguments are the same as in AddToManager's CallDelayed, so that the
    // pending start call is the one matched.
    if (DelayedCallManager* calls = DelayedCallManagerInstance())
        calls->CancelCallDelayed(GetInstanceID(), &MonoBehaviour::DelayedStartCall, nullptr, nullptr);
    if (m_AudioCustomFilter != nullptr)
    {
        // The field is cleared before the module destroys the filter, so GetFilterDSP, if called
        // in the meantime, reports none instead of one that is half gone.
        AudioCustomFilter* filter = m_AudioCustomFilter;
        m_AudioCustomFilter = nullptr;
        if (IAudio* audio = ModuleRegistry::Audio())
            audio->DestroyCustomFilter(filter);
    }
    ReleaseScriptCache(m_ScriptCache);
    m_ScriptCache = nullptr;
    Behaviour::CleanupBeforeDestroy();
}

// Makes the filter on first need, and only for a script with OnAudioFilterRead on an active game
// object; otherwise the result is null. Those two tests guard creation alone: an existing filter
// is used whatever the component's state.
FMOD::DSP* MonoBehaviour::GetOrCreateFilterDSP()
{
    IAudio* audio = ModuleRegistry::Audio();
    if (audio == nullptr)
        return nullptr;
    if (m_AudioCustomFilter == nullptr)
    {
        if (GetMethod(kScriptSlotOnAudioFilterRead) == nullptr || !IsGameObjectActive())
            return nullptr;
        m_AudioCustomFilter = audio->CreateCustomFilter(this);
    }
    // The unit is read before and after so that a new one can be told from an old one. If before
    // is null and a unit comes back, the two differ and the bypass is set; if the same unit comes
    // back, its bypass stays as it was.
    FMOD::DSP* before = audio->GetFilterDSP(m_AudioCustomFilter);
    FMOD::DSP* dsp = audio->GetOrCreateFilterDSP(m_AudioCustomFilter);
    // A unit made again (after a source or the sound system let the old one
    // go) starts bypassed; it processes again while the behaviour runs.
    if (dsp != nullptr && dsp != before)
        audio->SetDSPBypass(dsp, !(GetEnabled() && IsAddedToManager()));
    return dsp;
}

// Does not create a filter, which is why RemoveFromManager uses it: disabling a component that
// never had a filter must not make one.
FMOD::DSP* MonoBehaviour::GetFilterDSP() const
{
    IAudio* audio = ModuleRegistry::Audio();
    return audio != nullptr && m_AudioCustomFilter != nullptr ? audio->GetFilterDSP(m_AudioCustomFilter) : nullptr;
}

// The script's own Reset runs only while the play state is not active. A script without a method
// of that name is simply skipped, as CallMethodByName's result is ignored.
void MonoBehaviour::Reset()
{
    Behaviour::Reset();
    if (!PlayStateActive())
        CallMethodByName("Reset");
}

// A component on a game object takes its name from the base class; one without, such as a
// ScriptableObject, uses m_Name. In the second case the pointer leads into m_Name and is good only
// until the name changes or the object goes.
const char* MonoBehaviour::GetName() const
{
    return GetGameObject() != nullptr ? Behaviour::GetName() : m_Name.c_str();
}

// Must choose by the same test as GetName, or a name would be stored where it is not read. A null
// name becomes an empty one when m_Name is used.
void MonoBehaviour::SetName(const char* name)
{
    if (GetGameObject() != nullptr)
        Behaviour::SetName(name);
    else
        m_Name = name != nullptr ? name : "";
}

// The link has to hold in both directions. A wrapper that has been detached, or now points at
// another native object, counts as no instance, so callers need just a null test.
ScriptingObjectPtr MonoBehaviour::GetInstance() const
{
    ScriptingObjectPtr wrapper = static_cast<ScriptingObjectPtr>(GetScriptWrapperHandle().GetTarget());
    return wrapper != nullptr && NativeObjectOrNull(wrapper) == this ? wrapper : nullptr;
}

// Answers null for a missing cache, a negative index or one past the end, so callers can ask for a
// slot without checking its range. With 10 methods, indexes 0 to 9 are looked up, while -1 and 10
// give null.
ScriptingMethodPtr MonoBehaviour::GetMethod(int32_t index) const
{
    if (m_ScriptCache == nullptr || index < 0 || static_cast<size_t>(index) >= m_ScriptCache->methods.size())
        return nullptr;
    return m_ScriptCache->methods[static_cast<size_t>(index)].method;
}

// Also false when there is no game object. ScriptableObject scripts are therefore never active in
// this sense, and OnLoaded has to test their type separately.
bool MonoBehaviour::IsGameObjectActive() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

bool MonoBehaviour::IsStateMachineScript() const
{
    return m_ScriptCache != nullptr && m_ScriptCache->isStateMachineBehaviour;
}

// Prefers the name held by the script object, which works even when its class could not be found.
// A component bound by SetScriptClass may have no script object, so the cached class comes next,
// and an empty string last. The caller does not own the returned text.
const char* MonoBehaviour::ScriptClassName() const
{
    if (MonoScript* script = AsMonoScript(ResolveInstanceID(m_Script)))
        return script->GetScriptClassName().c_str();
    if (ScriptingClassPtr klass = GetScriptClass())
        return ClassName(klass);
    return "";
}

// Resolving the ID may load the script object, so this is not the way to bind a script during a
// file read; ScriptForRead covers that case.
void MonoBehaviour::SetScript(InstanceID scriptID, ScriptingObjectPtr wrapper)
{
    SetScriptObject(scriptID, AsMonoScript(ResolveInstanceID(scriptID)), wrapper);
}

// Finds the script with the least work that is allowed at the moment: an object already in memory,
// then one read in the current batch, then a direct read from the file. Ordinary resolving is left
// for when no file is being read. ID 0 means no script.
MonoScript* MonoBehaviour::ScriptForRead(InstanceID scriptID)
{
    if (scriptID == 0)
        return nullptr;
    {
        // The inner braces end the registry lock right after the lookup, so it is not held while
        // the persistent manager reads a script.
        ObjectRegistryLockScope registry;
        if (Object* live = FindInstanceIDInMemory(scriptID))
            return AsMonoScript(live);
    }
    // Inside a file's read a reference may not be dereferenced (that would
    // load recursively), yet the fields that follow need the script's class:
    // the script is read now, without activation, and is activated with the
    // rest of the batch.
    PersistentManager* manager = PersistentManagerInstance();
    // A value of -1 means that no file is being read, in which case resolving the reference cannot
    // recurse into a read.
    if (manager != nullptr && manager->GetFileBeingRead() != -1)
    {
        // The batch's own objects are asked first, so a script shared by several components in it
        // is not read again for each of them.
        if (Object* read = manager->FindReadObject(scriptID))
            return AsMonoScript(read);
        return AsMonoScript(manager->ReadStoredScript(scriptID));
    }
    return AsMonoScript(ResolveInstanceID(scriptID));
}

// Replaces the script under a component that may be running: checks that the script suits the
// holder, disables the component, swaps cache and instance, and enables it again. A null script,
// or one that does not fit, leaves the component with script ID 0 and no instance.
void MonoBehaviour::SetScriptObject(InstanceID scriptID, MonoScript* script, ScriptingObjectPtr wrapper)
{
    // Setting the same script again does not end here as a rule: cache and instance are rebuilt
    // below. Only a script whose class is missing, while playing, stops at this point, which keeps
    // the present instance instead of replacing it with nothing.
    if (scriptID == m_Script && m_ScriptCache != nullptr && script != nullptr)
    {
        if (PlayStateActive() && script->GetScriptCache() != nullptr && script->GetScriptCache()->klass == nullptr)
        {
            GameObject* gameObject = GetGameObject();
            EngineLogFormat(__FILE__, 1743, kMonoBehaviourWarningMode,
                            "The referenced script on this Behaviour (Game Object '%s') is missing!",
                            gameObject != nullptr ? gameObject->GetName() : "<null>");
            return;
        }
    }
    ScriptingClassPtr klass = nullptr;
    int32_t executionOrder = 0;
    if (script != nullptr)
    {
        MonoScriptCache* scriptCache = script->GetScriptCache();
        // A script of the wrong kind is handled as if none had been given. For example, a
        // ScriptableObject script on a component with a game object clears m_Script and releases
        // the old instance.
        if (ScriptTypeFitsHolder(ScriptCacheScriptType(scriptCache)))
        {
            klass = ScriptCacheClass(scriptCache);
            executionOrder = script->GetExecutionOrder();
        }
        else
            script = nullptr;
    }
    m_Script = script != nullptr ? scriptID : 0;
    // OnDisable, the script's constructor and Awake may each destroy this.
    const InstanceID id = GetInstanceID();
    // Remembered now because disabling changes it. OnDisable runs while the old cache and instance
    // are still in place, and the component is enabled again at the end only if it was registered
    // on entry.
    const bool registered = IsAddedToManager();
    if (registered)
    {
        UpdateEnabledState(false);
        if (!BehaviourStillAlive(id, this))
            return;
    }
    if (script != nullptr)
    {
        // The new reference must be held before CreateScriptInstance, which reads the cache for
        // the script type and may run a constructor.
        ReleaseScriptCache(m_ScriptCache);
        m_ScriptCache = GetOrBuildScriptCache(klass, scriptID, executionOrder);
        RetainScriptCache(m_ScriptCache);
        CreateScriptInstance(klass, wrapper);
    }
    else
        ReleaseScriptInstance();
    // The game object's state is asked again here, since OnDisable or the constructor may have
    // deactivated it in the meantime.
    if (registered && BehaviourStillAlive(id, this))
        UpdateEnabledState(IsGameObjectActive());
}

// With a game object the test rules out just two types, so a type that IsValidScriptType refuses
// may still pass and is then reported by CreateScriptInstance. Without one, only ScriptableObject
// scripts fit.
bool MonoBehaviour::ScriptTypeFitsHolder(int32_t type) const
{
    return GetGameObject() != nullptr ? (type != kScriptTypeScriptableObject && type != 2)
                                      : type == kScriptTypeScriptableObject;
}

// Creates the instance ahead of the read, so that the stored script fields have something to be
// read into. Whether the script suits its holder cannot be tested yet; m_ScriptBoundBeforeRead
// leaves that test to TransferFields.
void MonoBehaviour::SetScriptBeforeRead(InstanceID scriptID, Object* script)
{
    // Not yet read: no game object, not added to a manager.
    m_Script = scriptID;
    // Cleared first, so a binding that fails below does not leave an earlier success behind.
    m_ScriptBoundBeforeRead = false;
    MonoScript* monoScript = AsMonoScript(script);
    MonoScriptCache* scriptCache = monoScript != nullptr ? monoScript->GetScriptCache() : nullptr;
    if (scriptCache == nullptr || !IsValidScriptType(ScriptCacheScriptType(scriptCache)))
    {
        // The read sets the script from its stored reference and reports.
        ReleaseScriptInstance();
        // The cache is null at this point, and that is what makes TransferFields set the script
        // again even though m_Script already holds the stored ID.
        return;
    }
    ScriptingClassPtr klass = ScriptCacheClass(scriptCache);
    ReleaseScriptCache(m_ScriptCache);
    m_ScriptCache = GetOrBuildScriptCache(klass, scriptID, monoScript->GetExecutionOrder());
    RetainScriptCache(m_ScriptCache);
    CreateScriptInstance(klass, nullptr);
    m_ScriptBoundBeforeRead = true;
}

// Binds a class without a script object. m_Script is left as it is, so AdoptScriptOf can set it
// beforehand, and the enabled state is handled as in SetScriptObject.
void MonoBehaviour::SetScriptClass(ScriptingClassPtr klass, ScriptingObjectPtr wrapper)
{
    const InstanceID id = GetInstanceID();
    const bool registered = IsAddedToManager();
    if (registered)
    {
        UpdateEnabledState(false);
        if (!BehaviourStillAlive(id, this))
            return;
    }
    ReleaseScriptCache(m_ScriptCache);
    // The cache is requested with script ID 0 and order 0; an order of 0 gives the class's
    // default.
    m_ScriptCache = GetOrBuildScriptCache(klass, 0, 0);
    RetainScriptCache(m_ScriptCache);
    CreateScriptInstance(klass, wrapper);
    if (registered && BehaviourStillAlive(id, this))
        UpdateEnabledState(IsGameObjectActive());
}

// Takes over the other component's script reference and class, not its instance: SetScriptClass
// constructs a new one, and field values are not copied here. If the source has no class, only the
// ID is taken and the present instance stays.
void MonoBehaviour::AdoptScriptOf(const MonoBehaviour& source)
{
    ScriptingClassPtr klass = source.GetScriptClass();
    m_Script = source.m_Script;
    if (klass != nullptr)
        SetScriptClass(klass);
}

// Drops the instance before the cache that describes it. OnDisable is not called here, so a caller
// that needs it must disable the component first, as SetScriptObject does.
void MonoBehaviour::ReleaseScriptInstance()
{
    LeaveImageEffectChain();
    SetScriptWrapper(nullptr);
    ReleaseScriptCache(m_ScriptCache);
    m_ScriptCache = nullptr;
}

// Replaces the wrapper by the one passed in or by a newly constructed one. It can end without an
// instance while the cache stays set, so holding a cache does not prove that there is an instance
// to call.
void MonoBehaviour::CreateScriptInstance(ScriptingClassPtr klass, ScriptingObjectPtr wrapper)
{
    // The caller holds a reference on the new cache already.
    SetScriptWrapper(nullptr);
    // An invalid type leaves the component without an instance; the message saying why is logged
    // only during play.
    const int32_t type = ScriptCacheScriptType(m_ScriptCache);
    if (!IsValidScriptType(type))
    {
        if (PlayStateActive())
            EngineLog(ScriptTypeErrorMessage(type, klass != nullptr ? ClassName(klass) : "").c_str(), 0, __FILE__, 1514,
                      kMonoBehaviourWarningMode, GetInstanceID());
        return;
    }
    // Reached through SetScriptClass, which does not test the holder: a ScriptableObject class on
    // a component with a game object gets no instance and no message.
    if (type == kScriptTypeScriptableObject && GetGameObject() != nullptr)
        return;
    if (wrapper != nullptr)
    {
        // GetInstance accepts a wrapper only if it points back at this object, so both directions
        // have to be set. The wrapper already exists, so no constructor is run for it.
        SetWrapperNativeObject(wrapper, this);
        SetScriptWrapper(wrapper);
        return;
    }
    ScriptingExceptionPtr exception = nullptr;
    // The constructor may throw and still leave an object, so the exception and the null result
    // are tested separately. The result is not stored here; connecting it to this component is the
    // job of the call.
    ScriptingObjectPtr created = CreateScriptWrapperWithConstructor(klass, this, &exception);
    if (exception != nullptr)
        LogScriptException(exception, GetInstanceID(), nullptr);
    if (created == nullptr && PlayStateActive())
        EngineLogFormat(__FILE__, 1548, kMonoBehaviourWarningMode,
                        "The script behaviour '%s' could not be instantiated!",
                        klass != nullptr ? ClassName(klass) : "");
}

// Returns false only when the call failed. A missing method or instance counts as success, which
// keeps CallAwake from disabling a script that has no Awake.
bool MonoBehaviour::CallSlot(int32_t slot)
{
    ScriptingMethodPtr method = GetMethod(slot);
    ScriptingObjectPtr instance = GetInstance();
    if (method == nullptr || instance == nullptr)
        return true;
    // A method with a bound call is run directly, without setting up a ScriptCall.
    if (const ScriptingBoundCall bound = m_ScriptCache->GetMethod(slot).bound)
        return RunBoundScriptCall(bound, instance, GetInstanceID());
    ScriptCall call;
    call.InitForObject(instance, method);
    call.SetInstanceID(GetInstanceID());
    ScriptingExceptionPtr exception = nullptr;
    call.Run(&exception);
    return exception == nullptr;
}

// The flag is set before the calls, so an activation caused from inside Awake does not run Awake a
// second time. The internal awake runs first and its result is ignored; a failure in the script's
// own Awake disables the component, provided it still exists and has an instance.
void MonoBehaviour::CallAwake()
{
    m_AwakeCalled = true;
    const InstanceID id = GetInstanceID();
    CallSlot(kScriptSlotInternalAwake);
    if (!BehaviourStillAlive(id, this))
        return;
    const bool succeeded = CallSlot(kScriptSlotAwake);
    if (BehaviourStillAlive(id, this) && !succeeded && HasLiveInstance())
        SetEnabled(false);
}

// The flag is set first, so Start runs at most once even if it throws or leads back here through
// an update. Main goes before Start, and either may return a coroutine. The Start slot is looked
// up after Main because Main may have changed the script or released the instance.
void MonoBehaviour::CallStartIfNeeded()
{
    if (m_StartCalled)
        return;
    m_StartCalled = true;
    const InstanceID id = GetInstanceID();
    if (ScriptingMethodPtr main = GetMethod(kScriptSlotMainOrCoroutine))
    {
        CallWithArgumentAndStartCoroutine(main, nullptr);
        if (!BehaviourStillAlive(id, this))
            return;
    }
    if (ScriptingMethodPtr start = GetMethod(kScriptSlotStartOrCoroutine); start != nullptr && HasLiveInstance())
        CallWithArgumentAndStartCoroutine(start, nullptr);
}

// Shared by the three update callbacks. Start runs here if the delayed call has not come yet, so
// Start and the first update can fall in the same pass.
void MonoBehaviour::CallUpdateMethod(int32_t slot)
{
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr || IsStateMachineScript())
        return;
    if (!m_StartCalled)
    {
        // Start may destroy the behaviour, release the instance or change the
        // script: read all three again.
        const InstanceID id = GetInstanceID();
        CallStartIfNeeded();
        if (!BehaviourStillAlive(id, this))
            return;
        instance = GetInstance();
        if (instance == nullptr)
            return;
    }
    // Tested after Start, which may have switched to a script without this method or deactivated
    // the game object.
    if (GetMethod(slot) == nullptr || !IsGameObjectActive())
        return;
    // Uses the instance already at hand; CallSlot would look up method and instance again on this
    // frequent path.
    if (const ScriptingBoundCall bound = m_ScriptCache->GetMethod(slot).bound)
        RunBoundScriptCall(bound, instance, GetInstanceID());
    else
        CallSlot(slot);
}

void MonoBehaviour::Update()
{
    CallUpdateMethod(kScriptSlotUpdate);
}

void MonoBehaviour::LateUpdate()
{
    CallUpdateMethod(kScriptSlotLateUpdate);
}

void MonoBehaviour::FixedUpdate()
{
    CallUpdateMethod(kScriptSlotFixedUpdate);
}

// The cast relies on AddToManager queueing this function with a script component's ID. If an
// update, a GUI call or a render ran Start first, CallStartIfNeeded returns at once.
int32_t MonoBehaviour::DelayedStartCall(Object* object, void* /*userData*/)
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
    if (!behaviour->IsStateMachineScript() && behaviour->HasLiveInstance())
        behaviour->CallStartIfNeeded();
    return 1;
}

// Queues and links first and calls the script afterwards. If Awake or OnEnable disables the
// component, RemoveFromManager then finds the links in place and can undo them; linking after the
// calls would leave a disabled component in the lists.
void MonoBehaviour::AddToManager()
{
    if (IsStateMachineScript() || !HasLiveInstance())
        return;
    const InstanceID id = GetInstanceID();
    if (!m_StartCalled &&
        (GetMethod(kScriptSlotStartOrCoroutine) != nullptr || GetMethod(kScriptSlotMainOrCoroutine) != nullptr))
    {
        // Queued again on each activation until Start has run, because RemoveFromManager cancels
        // the pending call.
        if (DelayedCallManager* calls = DelayedCallManagerInstance())
            calls->CallDelayed(&MonoBehaviour::DelayedStartCall, id, nullptr, nullptr, kDelayedStartMode,
                               kDelayedStartDelay, 0.0f);
    }
    const int32_t order = m_ScriptCache->executionOrder;
    // A node joins a list only if the script has the matching method, so scripts without an update
    // callback cost nothing in that pass. The order value decides the place in the list.
    if (GetMethod(kScriptSlotUpdate) != nullptr && GetBehaviourManager() != nullptr)
        GetBehaviourManager()->AddBehaviour(m_UpdateNode, order);
    if (GetMethod(kScriptSlotFixedUpdate) != nullptr && GetFixedBehaviourManager() != nullptr)
        GetFixedBehaviourManager()->AddBehaviour(m_FixedUpdateNode, order);
    if (GetMethod(kScriptSlotLateUpdate) != nullptr && GetLateBehaviourManager() != nullptr)
        GetLateBehaviourManager()->AddBehaviour(m_LateUpdateNode, order);
    if (GetMethod(kScriptSlotOnGUI) != nullptr)
    {
        // The display mask is stored before the component is handed to the GUI module. The message
        // below is printed both without a module and when the module refuses the listener.
        IIMGUI* imgui = ModuleRegistry::IMGUI();
        if (imgui != nullptr)
            SetGUIDisplayMask(imgui->GetGUITargetDisplayMask(GetScriptClass()));
        if (imgui == nullptr || !imgui->RegisterGUIListener(*this))
            ConsolePrintf(
                "OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is stripped.\n");
    }
    if (!m_AwakeCalled)
    {
        CallAwake();
        // Awake may have thrown or disabled the component, and OnDisable has then had its turn
        // already. Going on would call OnEnable on a disabled component.
        if (!BehaviourStillAlive(id, this) || !HasLiveInstance() || !GetEnabled())
            return;
    }
    if (IsGameObjectActive())
    {
        CallSlot(kScriptSlotOnEnable);
        if (!BehaviourStillAlive(id, this) || !HasLiveInstance() || !GetEnabled())
            return;
    }
    if (GetMethod(kScriptSlotOnRenderImage) != nullptr)
    {
        // Set before the service call, so that a removal during that call still makes
        // LeaveImageEffectChain take the component out.
        m_InImageEffectChain = true;
        ScriptImageEffectServiceSlot().Get().ScriptImageEffectEnabled(*this);
        if (!BehaviourStillAlive(id, this) || !HasLiveInstance() || !GetEnabled())
            return;
    }
    // An enabled filter processes; a new one starts bypassed.
    if (FMOD::DSP* dsp = GetOrCreateFilterDSP())
        if (IAudio* audio = ModuleRegistry::Audio())
            audio->SetDSPBypass(dsp, false);
}

// False means that OnGUI was not called: no instance, no such method, no GUI module, or a
// component lost during Start. Otherwise the GUI module's own answer is passed on.
bool MonoBehaviour::DoGUI(int32_t layoutFlag, int32_t firstArgument, int32_t display)
{
    if (!HasLiveInstance() || GetMethod(kScriptSlotOnGUI) == nullptr)
        return false;
    if (!m_StartCalled)
    {
        // Start may destroy the behaviour or release its instance.
        const InstanceID id = GetInstanceID();
        CallStartIfNeeded();
        if (!BehaviourStillAlive(id, this) || !HasLiveInstance() || GetMethod(kScriptSlotOnGUI) == nullptr)
            return false;
    }
    IIMGUI* imgui = ModuleRegistry::IMGUI();
    if (imgui == nullptr)
        return false;
    return imgui->CallOnGUI(display, GetOwnerGUIState(), layoutFlag, firstArgument, GetMethod(kScriptSlotOnGUI),
                            GetInstance(), GetInstanceID());
}

// Made at the first GUI call, so components without OnGUI carry just an empty pointer. The
// component owns the state, and the reference must not outlive it.
OwnerGUIState& MonoBehaviour::GetOwnerGUIState()
{
    if (!m_OwnerGUIState)
        m_OwnerGUIState = std::make_unique<OwnerGUIState>();
    return *m_OwnerGUIState;
}

// Unlinks from the lists before calling the script, so no further update or GUI call reaches the
// component while OnDisable runs. A script that was never awakened gets no OnDisable.
void MonoBehaviour::RemoveFromManager()
{
    LeaveImageEffectChain();
    GetGUILink().RemoveFromList();
    m_UpdateNode.RemoveFromList();
    m_FixedUpdateNode.RemoveFromList();
    m_LateUpdateNode.RemoveFromList();
    const InstanceID id = GetInstanceID();
    if (!IsStateMachineScript() && HasLiveInstance() && m_AwakeCalled)
    {
        CallSlot(kScriptSlotOnDisable);
        if (BehaviourStillAlive(id, this) && HasLiveInstance())
            CallSlot(kScriptSlotOnDisableInternal);
    }
    // Uses the saved ID and stands before the alive test, so the start call is cancelled even if
    // OnDisable destroyed the component.
    if (DelayedCallManager* calls = DelayedCallManagerInstance())
        calls->CancelCallDelayed(id, &MonoBehaviour::DelayedStartCall, nullptr, nullptr);
    if (!BehaviourStillAlive(id, this))
        return;
    // A disabled filter lets its block through.
    if (FMOD::DSP* dsp = GetFilterDSP())
        if (IAudio* audio = ModuleRegistry::Audio())
            audio->SetDSPBypass(dsp, true);
}

// Gives the script its last callbacks, and only if Awake ran. m_Destroying is set first and never
// cleared here, so destroying the object again from inside OnDestroy is logged and refused.
void MonoBehaviour::WillDestroy()
{
    if (m_Destroying)
    {
        EngineLog("DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour", 0,
                  __FILE__, 256, kMonoBehaviourErrorMode, GetInstanceID());
        return;
    }
    m_Destroying = true;
    const InstanceID id = GetInstanceID();
    if (m_AwakeCalled && HasLiveInstance())
    {
        // ScriptableObject scripts get OnEnable straight from OnLoaded, without being added to a
        // manager, so the matching OnDisable has to come from here.
        if (ScriptCacheScriptType(m_ScriptCache) == kScriptTypeScriptableObject)
        {
            CallSlot(kScriptSlotOnDisable);
            if (BehaviourStillAlive(id, this) && HasLiveInstance())
                CallSlot(kScriptSlotOnDisableInternal);
        }
        if (BehaviourStillAlive(id, this) && HasLiveInstance())
            CallSlot(kScriptSlotOnDestroy);
    }
}

// Coroutines are stopped whatever the mode, and before the base class does its part.
void MonoBehaviour::Deactivate(int32_t mode)
{
    StopAllCoroutines(*this);
    Behaviour::Deactivate(mode);
}

// An enabled component on an active game object goes through the base class. The rest of the
// function wakes scripts that do not take that path: disabled components, ScriptableObjects and
// state-machine scripts.
void MonoBehaviour::OnLoaded(int32_t loadMode)
{
    const InstanceID id = GetInstanceID();
    // Animation wrote the script's fields (load mode 16): it hears of it once.
    if ((loadMode & kLoadModeAnimatedFields) != 0 && IsGameObjectActive() && HasLiveInstance())
    {
        CallSlot(kScriptSlotOnDidApplyAnimationProperties);
        if (!BehaviourStillAlive(id, this))
            return;
    }
    if (GetEnabled() && IsGameObjectActive())
    {
        Behaviour::OnLoaded(loadMode);
        return;
    }
    if (m_AwakeCalled || !HasLiveInstance())
        return;
    const int32_t type = ScriptCacheScriptType(m_ScriptCache);
    // A state-machine script wakes only as an animator's own copy (not an
    // asset), or as the one instance that every animator shares.
    const bool stateMachine = IsStateMachineScript();
    const bool ownStateMachine =
        stateMachine && GetEnabled() && (!IsPersistent() || m_ScriptCache->sharedBetweenAnimators);
    // A disabled component on an active game object gets Awake but no OnEnable; on an inactive one
    // it gets neither. A ScriptableObject gets both on its first load, and on later loads
    // m_AwakeCalled ends the function above.
    if (!stateMachine ? !(IsGameObjectActive() || type == kScriptTypeScriptableObject) : !ownStateMachine)
        return;
    CallAwake();
    if ((ownStateMachine || (!stateMachine && type == kScriptTypeScriptableObject)) && BehaviourStillAlive(id, this) &&
        HasLiveInstance())
        CallSlot(kScriptSlotOnEnable);
}

// Builds a mask of the messages this script can receive, one bit per message index. If the script
// handles messages 0 and 3, and both have the two options, the result is 1 | 8 = 9. Indexes from
// 32 on do not fit and are left out.
int32_t MonoBehaviour::GetMessageBits() const
{
    if (m_ScriptCache == nullptr || !HasLiveInstance())
        return 0;
    int32_t bits = 0;
    const int32_t bitCount = GetMessageBitCount();
    for (int32_t index = 0; index < bitCount && index < 32; ++index)
    {
        const ScriptMessageId* message = GetMessageIdentifier(index);
        if (message != nullptr && message->HasOption(kMessageSendToScripts) &&
            message->HasOption(kMessageUsesMessageBit) && m_ScriptCache->GetMessageMethod(index) != nullptr)
            bits |= 1 << index;
    }
    return bits;
}

// False covers a missing instance, a missing method and a method that threw; a caller cannot tell
// these apart from the result.
bool MonoBehaviour::CallMethodByName(const char* name)
{
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr)
        return false;
    ScriptingMethodPtr method = FindMethodByNameCached(GetScriptClass(), name);
    if (method == nullptr)
        return false;
    return CallScriptMethod(method);
}

// Called from removal, release and cleanup, which can follow one another, so the flag makes
// repeated calls harmless. It is cleared before the service is told, which also covers a call that
// leads back here.
void MonoBehaviour::LeaveImageEffectChain()
{
    if (!m_InImageEffectChain)
        return;
    m_InImageEffectChain = false;
    ScriptImageEffectServiceSlot().Get().ScriptImageEffectDisabled(*this);
}

// The result tells whether the script has OnRenderImage. The flags are cleared first and stay
// false if the class cache is not built yet, as asking for them does not build it.
bool MonoBehaviour::GetImageEffectFlags(bool& opaque, bool& transformsToLDR) const
{
    opaque = transformsToLDR = false;
    ScriptingMethodPtr method = GetMethod(kScriptSlotOnRenderImage);
    if (method == nullptr)
        return false;
    if (const ScriptingClassCache* classes = ScriptingClassCacheIfBuilt())
    {
        opaque = classes->imageEffectOpaque != nullptr && MethodHasAttribute(method, classes->imageEffectOpaque);
        transformsToLDR = classes->imageEffectTransformsToLDR != nullptr &&
                          MethodHasAttribute(method, classes->imageEffectTransformsToLDR);
    }
    return true;
}

// Rendering may come before the first update, so Start is run here if it is still due. Instance
// and method are read again afterwards, because the values tested above may be out of date.
void MonoBehaviour::RenderImage(ScriptingObjectPtr source, ScriptingObjectPtr destination)
{
    if (GetInstance() == nullptr || GetMethod(kScriptSlotOnRenderImage) == nullptr)
        return;
    const InstanceID id = GetInstanceID();
    CallStartIfNeeded();
    // Start may have destroyed the component or released its script.
    if (!BehaviourStillAlive(id, this))
        return;
    ScriptingObjectPtr instance = GetInstance();
    ScriptingMethodPtr method = GetMethod(kScriptSlotOnRenderImage);
    if (instance == nullptr || method == nullptr)
        return;
    ScriptCall call;
    call.InitForObject(instance, method);
    call.SetInstanceID(id);
    // Pushed in the order of OnRenderImage's parameters: source first, then destination.
    call.PushObject(source);
    call.PushObject(destination);
    ScriptingExceptionPtr exception = nullptr;
    call.Run(&exception);
}

// True means that no exception was raised, not that the method ran: the argument-count check can
// skip the call without raising one.
bool MonoBehaviour::CallScriptMethod(ScriptingMethodPtr method)
{
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr || method == nullptr)
        return false;
    // Invoked by name, often repeatedly: a method that binds takes the bound call.
    if (const ScriptingBoundCall bound = BindScriptMethod(method))
        return RunBoundScriptCall(bound, instance, GetInstanceID());
    ScriptCall call;
    call.InitForObject(instance, method);
    call.SetInstanceID(GetInstanceID());
    call.TrimArgumentsToMethod();
    ScriptingExceptionPtr exception = nullptr;
    call.RunIfArgumentCountMatches(&exception);
    return exception == nullptr;
}

// Calls a method with at most one argument, converting it where needed. Exceptions are handed to
// the caller and not logged. A null result can mean a void method, a refused call or an exception,
// so the called flag tells whether a call was attempted.
ScriptingObjectPtr MonoBehaviour::InvokeWithArgument(ScriptingMethodPtr method, ScriptingObjectPtr argument,
                                                     ScriptingExceptionPtr* exception, bool* called)
{
    if (exception != nullptr)
        *exception = nullptr;
    if (called != nullptr)
        *called = false;
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr || method == nullptr)
        return nullptr;
    ScriptCall call;
    call.InitForObject(instance, method);
    call.SetInstanceID(GetInstanceID());
    call.SetLogException(false);
    const int32_t parameterCount = MethodParameterCount(method);
    // A method without parameters is called even if an argument was given; the argument is
    // dropped.
    if (parameterCount == 0)
    {
        if (called != nullptr)
            *called = true;
        if (const ScriptingBoundCall bound = BindScriptMethod(method))
            return InvokeBoundScriptCall(bound, instance, GetInstanceID(), exception, false);
        return call.Run(exception);
    }
    // Refused with a message and with called left false. A null argument for a one-parameter
    // method reports "with no parameters" and requires 1; an argument for a two-parameter method
    // reports "with 1 parameter" and requires 2.
    if (argument == nullptr || parameterCount > 1)
    {
        const char* className = ClassName(GetScriptClass());
        if (argument == nullptr)
            EngineLogFormat(__FILE__, 804, kMonoBehaviourErrorMode,
                            "Failed to call function %s of class %s\n"
                            "Calling function %s with no parameters but the function requires %d.",
                            MethodName(method), className, MethodName(method), parameterCount);
        else
            EngineLogFormat(__FILE__, 810, kMonoBehaviourErrorMode,
                            "Failed to call function %s of class %s\n"
                            "Calling function %s with 1 parameter but the function requires %d.",
                            MethodName(method), className, MethodName(method), parameterCount);
        return nullptr;
    }

    ScriptingTypePtr parameterType = MethodParameterType(method, 0);
    ScriptingClassPtr parameterClass = ClassFromType(parameterType);
    ScriptingClassPtr argumentClass = scripting::ClassOf(argument);
    const int32_t parameterKind = TypeKindOf(parameterType);
    ScriptingObjectPtr passed = nullptr;
    const void* value = UnboxAddress(argument);
    const ScriptingClassPtr int32Class = MonoBehaviourCommonClass(&CommonScriptClasses::int32, "System", "Int32");
    const ScriptingClassPtr singleClass = MonoBehaviourCommonClass(&CommonScriptClasses::single, "System", "Single");
    const ScriptingClassPtr doubleClass =
        MonoBehaviourCommonClass(&CommonScriptClasses::doubleClass, "System", "Double");
    // Reads the boxed value only after its class has matched, so the cast fits the stored data.
    // Int32, Single and Double all fit into a double without loss; other classes, such as Boolean
    // or Int64, are turned down.
    auto numberOf = [&](double& out) -> bool
    {
        if (argumentClass == int32Class)
            out = *static_cast<const int32_t*>(value);
        else if (argumentClass == singleClass)
            out = *static_cast<const float*>(value);
        else if (argumentClass == doubleClass)
            out = *static_cast<const double*>(value);
        else
            return false;
        return true;
    };
    double number = 0.0;
    // The order matters: an object parameter takes the argument as it is, then an exact class
    // match avoids a needless conversion, then numbers are converted, and a subclass of the
    // parameter's class comes last. Whatever matches none of these leaves passed null for the
    // fallback below.
    if (parameterKind == ambrel::kTypeObject)
        passed = argument;
    else if (parameterClass != nullptr && parameterClass == argumentClass)
        passed = argument; // a primitive, a value type or a class of exactly the argument's class
    else if (parameterKind == ambrel::kTypeR8 && argumentClass != doubleClass && numberOf(number))
        passed = scripting::BoxValue(doubleClass, &number);
    else if (parameterKind == ambrel::kTypeR4 && argumentClass != singleClass && numberOf(number))
    {
        // Narrowing may round: an Int32 of 16777217 reaches a float parameter as 16777216.
        const float single = static_cast<float>(number);
        passed = scripting::BoxValue(singleClass, &single);
    }
    else if (parameterKind == ambrel::kTypeI4 && argumentClass != int32Class && argumentClass != nullptr &&
             (argumentClass == singleClass || argumentClass == doubleClass) && numberOf(number))
    {
        // The fraction is cut off toward zero, so 2.9 arrives as 2 and -2.9 as -2.
        const int32_t integer = static_cast<int32_t>(number);
        passed = scripting::BoxValue(int32Class, &integer);
    }
    else if (parameterKind == ambrel::kTypeClass && parameterClass != nullptr &&
             IsSubclassOf(argumentClass, parameterClass))
        passed = argument;

    if (passed == nullptr)
    {
        // Let the script side resolve the call.
        ScriptingClassCache* classes = ScriptingClassCacheInstance();
        // An Int32 given to an Int64 parameter gets this far, for example. Without the script-side
        // helper the call is dropped, with null returned and called still false.
        if (classes == nullptr || !classes->setupCoroutineInvokeMember)
            return nullptr;
        // A separate static call that receives the instance, the method's name and the unconverted
        // argument; the call prepared above is not run.
        ScriptCall member;
        member.InitStatic(classes->setupCoroutineInvokeMember.method);
        member.SetInstanceID(GetInstanceID());
        member.SetLogException(false);
        member.PushObject(instance);
        member.PushString(NewScriptString(MethodName(method)));
        member.PushObject(argument);
        if (called != nullptr)
            *called = true;
        return member.Run(exception);
    }
    call.PushObject(passed);
    if (called != nullptr)
        *called = true;
    return call.Run(exception, true);
}

ScriptingObjectPtr MonoBehaviour::CallWithArgumentAndStartCoroutine(ScriptingMethodPtr method,
                                                                    ScriptingObjectPtr argument)
{
    // The script may destroy this component: nothing below reads it unless
    // its ID still resolves to it.
    const InstanceID id = GetInstanceID();
    // InvokeWithArgument does not log, so the exception is logged here, with the saved ID because
    // the component may be gone by now.
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = InvokeWithArgument(method, argument, &exception);
    if (exception != nullptr)
    {
        LogScriptException(exception, id, nullptr);
        return nullptr;
    }
    // The returned enumerator does nothing until it is started as a coroutine. If the component or
    // its instance went away during the call, the enumerator is returned without being started.
    if (result != nullptr && IsCoroutineMethod(method) && BehaviourStillAlive(id, this) && HasLiveInstance())
        return StartReturnedCoroutine(*this, result);
    return result;
}

// Delivers one engine message to the script method of the same index. State-machine scripts are
// left out, and a message without a matching method ends quietly.
void MonoBehaviour::HandleScriptMessage(Object* receiver, int32_t messageIndex, MessageData& data)
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(receiver);
    if (behaviour->IsStateMachineScript() || behaviour->m_ScriptCache == nullptr)
        return;
    ScriptingObjectPtr instance = behaviour->GetInstance();
    // Copied: the call may release the cache the entry lives in.
    const ScriptMethodEntry entry = behaviour->m_ScriptCache->GetMessageEntry(messageIndex);
    ScriptingMethodPtr method = entry.method;
    const ScriptMessageId* message = GetMessageIdentifier(messageIndex);
    if (instance == nullptr || method == nullptr || message == nullptr)
        return;
    // Only messages carrying this option are withheld from a disabled component; others still
    // reach it.
    if (!behaviour->GetEnabled() && message->HasOption(kMessageSendToScriptsWhenEnabled))
        return;
    const InstanceID id = behaviour->GetInstanceID();
    if (entry.bound)
    {
        // A method bound for the class takes no parameter: nothing to pass.
        ScriptingExceptionPtr thrown = nullptr;
        ScriptingObjectPtr result = InvokeBoundScriptCall(entry.bound, instance, id, &thrown);
        if (thrown == nullptr && result != nullptr && IsCoroutineMethod(method) && BehaviourStillAlive(id, behaviour) &&
            behaviour->HasLiveInstance())
            StartReturnedCoroutine(*behaviour, result);
        return;
    }
    ScriptCall call;
    call.InitForObject(instance, method);
    call.SetInstanceID(behaviour->GetInstanceID());
    const RuntimeClassInfo* parameterClass = message->GetParameterClass();
    // The message's declared parameter class, not the method's signature, decides which member of
    // the data is read, since the sender filled that one. A method declared without a parameter is
    // called with none. A class not named in the chain is taken as a native object and passed as
    // its wrapper.
    if (parameterClass != nullptr && MethodParameterCount(method) == 1)
    {
        if (parameterClass == GetMessageParameterClass(kMessageParameterInt))
            call.PushInt32(data.m_Int);
        else if (parameterClass == GetMessageParameterClass(kMessageParameterFloat))
            call.PushSingle(data.m_Float);
        else if (parameterClass == GetMessageParameterClass(kMessageParameterBool))
            call.PushBool(data.m_Bool);
        else if (parameterClass == GetMessageParameterClass(kMessageParameterMonoObject))
        {
            ScriptingObjectPtr object = static_cast<ScriptingObjectPtr>(data.m_ScriptObject);
            ScriptingClassPtr expected = ClassFromType(MethodParameterType(method, 0));
            ScriptingClassPtr systemObject =
                MonoBehaviourCommonClass(&CommonScriptClasses::systemObject, "System", "Object");
            // Null and a parameter of type System.Object are accepted without a class check;
            // otherwise a mismatch is logged and the method is not called.
            if (object != nullptr && expected != systemObject && !IsSubclassOf(scripting::ClassOf(object), expected))
            {
                EngineLogFormat(__FILE__, 1180, kMonoBehaviourErrorMode,
                                "%s couldn't be called because the expected parameter %s doesn't match %s.",
                                MethodName(method), ClassName(expected), ClassName(scripting::ClassOf(object)));
                return;
            }
            call.PushObject(object);
        }
        else if (parameterClass == GetMessageParameterClass(kMessageParameterCollision))
        {
            // The data is the physics step's report; each receiver gets a
            // script Collision of its own, made by the physics module.
            IPhysics* physics = ModuleRegistry::Physics();
            // Without a physics module or a report, null is pushed all the same, so the method
            // still gets its one argument.
            const auto* report = static_cast<const CollisionReport*>(data.m_Pointer);
            call.PushObject(physics != nullptr && report != nullptr
                                ? static_cast<ScriptingObjectPtr>(physics->ConvertCollision(*report))
                                : nullptr);
        }
        else if (parameterClass == GetMessageParameterClass(kMessageParameterCollision2D))
            call.PushObject(static_cast<ScriptingObjectPtr>(data.m_ScriptObject));
        else
            call.PushObject(ScriptWrapperOf(static_cast<Object*>(data.m_Pointer)));
    }
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = call.Run(&exception);
    if (exception == nullptr && result != nullptr && IsCoroutineMethod(method) && BehaviourStillAlive(id, behaviour) &&
        behaviour->HasLiveInstance())
        StartReturnedCoroutine(*behaviour, result);
}

// Tests just for an instance and a method. The enabled state and state-machine scripts are checked
// in HandleScriptMessage, so a true answer does not promise a call.
bool MonoBehaviour::CanHandleScriptMessage(Object* receiver, int32_t messageIndex, MessageData& /*empty*/,
                                           MessageData& /*data*/)
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(receiver);
    return behaviour->HasLiveInstance() && behaviour->m_ScriptCache != nullptr &&
           behaviour->m_ScriptCache->GetMessageMethod(messageIndex) != nullptr;
}

namespace
{
// These overloads turn the transfer's type into its key at compile time; the argument itself is
// not read. A new transfer type needs an overload here before TransferFields can be used with it.
constexpr uint16_t MonoBehaviourScriptKey(const DirectBinaryRead&)
{
    return kManagedKeyDirectRead;
}
constexpr uint16_t MonoBehaviourScriptKey(const SwappedBinaryRead&)
{
    return kManagedKeySwappedRead;
}
constexpr uint16_t MonoBehaviourScriptKey(const DirectBinaryWrite&)
{
    return kManagedKeyWrite;
}
constexpr uint16_t MonoBehaviourScriptKey(const TolerantBinaryRead&)
{
    return kManagedKeyTolerantRead;
}
constexpr uint16_t MonoBehaviourScriptKey(const TypeTreeBuilder&)
{
    return kManagedKeyTypeTree;
}
constexpr uint16_t MonoBehaviourScriptKey(const IDRemapTransfer&)
{
    return kManagedKeyRemap;
}
} // namespace

// The order of the calls is the stored layout: base fields, m_Script, m_Name, then the script's
// own fields. The script has to be settled before the last part, because its instance determines
// which fields follow.
template <typename TransferFunction>
void MonoBehaviour::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    // A local copy, so that after a read m_Script still holds the old ID for the comparison below.
    PPtr<MonoScript> script(m_Script);
    TransferField(transfer, "m_Script", script);
    TransferField(transfer, "m_Name", m_Name);
    constexpr bool kReads = kTransferReadsValues<TransferFunction>;
    if constexpr (kReads)
    {
        // A component whose instance was made from its class directly keeps
        // it while the stored script is the one it already names.
        // A script bound before the read is checked against the holder the
        // read has just named.
        const bool boundBeforeRead = m_ScriptBoundBeforeRead;
        // Cleared at once, so the holder check applies to this read alone and a later read of the
        // same object is judged by its script ID and cache.
        m_ScriptBoundBeforeRead = false;
        // The script is set again if the stored ID differs, if there is no cache, or if an early
        // binding turns out not to suit the holder. If ID and cache match after an early binding
        // that fits, the existing instance is kept and the fields are read into it.
        if (script.GetInstanceID() != m_Script || m_ScriptCache == nullptr ||
            (boundBeforeRead && !ScriptTypeFitsHolder(ScriptCacheScriptType(m_ScriptCache))))
            SetScriptObject(script.GetInstanceID(), ScriptForRead(script.GetInstanceID()), nullptr);
    }
    else if constexpr (std::is_same_v<TransferFunction, IDRemapTransfer>)
    {
        // Remapping changes just the reference; the script is the same, so cache and instance
        // stay.
        m_Script = script.GetInstanceID();
    }
    // Without an instance the script's own fields are not transferred, and the transfer ends after
    // m_Name.
    if (ScriptingObjectPtr instance = GetInstance())
        TransferScriptInstance(&transfer, MonoBehaviourScriptKey(transfer), instance, GetScriptClass(), m_ScriptCache);
}

// The template is defined in this source file, so other code reaches it through these Transfer
// overloads, one for each transfer type.
void MonoBehaviour::Transfer(DirectBinaryWrite& transfer)
{
    TransferFields(transfer);
}

void MonoBehaviour::Transfer(DirectBinaryRead& transfer)
{
    TransferFields(transfer);
}

void MonoBehaviour::Transfer(IDRemapTransfer& transfer)
{
    TransferFields(transfer);
}

void MonoBehaviour::Transfer(SwappedBinaryRead& transfer)
{
    TransferFields(transfer);
}

// The root node carries the script's class name when there is one, so trees of different scripts
// can be told apart. TolerantBinaryRead's overload chooses the name by the same rule, and the two
// have to stay alike.
void MonoBehaviour::Transfer(TypeTreeBuilder& transfer)
{
    ScriptingClassPtr klass = GetScriptClass();
    transfer.BeginField(kTypeNameBase, klass != nullptr ? ClassName(klass) : GetClassName(), this, 0);
    TransferFields(transfer);
    transfer.EndField();
}

void MonoBehaviour::Transfer(TolerantBinaryRead& transfer)
{
    ScriptingClassPtr klass = GetScriptClass();
    BasicTypeConverter converter = nullptr;
    // A result of 0 means that the root was not matched: nothing is read, the component keeps its
    // values, and EndField must not be called for a field that was not begun.
    if (transfer.BeginField(kTypeNameBase, klass != nullptr ? ClassName(klass) : GetClassName(), &converter,
                            kTolerantCompoundField) == 0)
        return;
    TransferFields(transfer);
    transfer.EndField();
}
