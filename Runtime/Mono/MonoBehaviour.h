#pragma once
// MonoBehaviour (class ID 114): the engine half of every script component and
// scriptable object. It names its script (m_Script), owns the script instance
// (a wrapper bound to it) and turns engine events into calls of the script's
// methods, found once per class in the script's MonoScriptCache:
// - life cycle: Awake (once) and OnEnable when it becomes enabled and active,
//   Start (once) before its first update or at the next delayed-call pass,
//   OnDisable when it stops, OnDestroy when it is destroyed;
// - Update, FixedUpdate and LateUpdate through the behaviour managers, in the
//   script's execution order;
// - registered messages through the object model's message dispatch, and
//   messages by name (ScriptMessageSend.h).
// A scriptable object is a MonoBehaviour without game object.
//
// Every script exception is logged with the component's instance ID; one in
// Awake disables the component. Main thread only.
#include <cstdint>
#include <memory>

#include "Runtime/Mono/GUIListener.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/objects/Behaviour.h"
#include "Runtime/objects/BehaviourManager.h"

class MonoScript;
class AudioCustomFilter;
namespace FMOD
{
class DSP;
}

class MonoBehaviour : public Behaviour, public GUIListener
{
    VELTO_DECLARE_OBJECT_CLASS(MonoBehaviour, Behaviour)

    MonoBehaviour(MemoryLabel label, ObjectCreationMode mode);
    ~MonoBehaviour() override;

    // Serialized form: the behaviour's fields, "m_Script" (PPtr<MonoScript>),
    // "m_Name"; after a read the script is set from "m_Script"; then, when a
    // script instance lives, its saved fields. The type-tree root is "Base"
    // typed with the script class's name.
    VELTO_DECLARE_TRANSFERS()
    bool HasVariableLayout() const override { return true; }

    void CleanupBeforeDestroy() override;
    void OnLoaded(int32_t loadMode) override;
    void Reset() override;
    const char* GetName() const override;
    void SetName(const char* name) override;
    void Deactivate(int32_t mode) override;
    void WillDestroy() override;
    int32_t GetMessageBits() const override;

    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;

    // Before a read from a file (not yet read, no game object): names the
    // stored script and, when it is a MonoScript, binds its class and makes
    // the instance, so the read compares the stored layout with the class's.
    // Whether the script fits the holder is checked once the read has named
    // the game object.
    void SetScriptBeforeRead(InstanceID scriptID, Object* script);

    // Sets the script (a MonoScript's instance ID; 0 for none) and makes its
    // instance, binding the given wrapper when there is one.
    void SetScript(InstanceID script, ScriptingObjectPtr wrapper = nullptr);
    InstanceID GetScript() const { return m_Script; }
    // Makes the script instance of the class directly (copies of a component
    // whose script is not loaded; tests).
    void SetScriptClass(ScriptingClassPtr klass, ScriptingObjectPtr wrapper = nullptr);
    // A clone takes its source's script and a new instance of its class,
    // before its own game object is known (so no script-kind check).
    void AdoptScriptOf(const MonoBehaviour& source);

    // The script instance while it is bound to this component, else null.
    ScriptingObjectPtr GetInstance() const;
    bool HasLiveInstance() const { return GetInstance() != nullptr; }
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    ScriptingClassPtr GetScriptClass() const { return ScriptCacheClass(m_ScriptCache); }
    ScriptingMethodPtr GetMethod(int32_t index) const;

    // The audio filter of a script with "OnAudioFilterRead": made on demand
    // (only while the game object is active) through the audio module, which
    // owns its DSP. Null without the method, the module or audio.
    FMOD::DSP* GetOrCreateFilterDSP();
    FMOD::DSP* GetFilterDSP() const;
    AudioCustomFilter* GetAudioCustomFilter() const { return m_AudioCustomFilter; }
    bool IsAwakeCalled() const { return m_AwakeCalled; }
    // Set once its destruction has begun (WillDestroy).
    bool IsDestroying() const { return m_Destroying; }
    bool IsStartCalled() const { return m_StartCalled; }
    bool GetUseGUILayout() const override { return m_UseGUILayout; }
    void SetUseGUILayout(bool value) { m_UseGUILayout = value; }

    // The immediate-mode GUI's call of the script's OnGUI. False when the
    // script instance is gone or has no OnGUI; the first call runs the start
    // methods that have not run yet.
    bool DoGUI(int32_t layoutFlag, int32_t firstArgument, int32_t display) override;
    OwnerGUIState& GetOwnerGUIState() override;
    int32_t GetGUIListenerInstanceID() const override { return GetInstanceID(); }

    // The method of that name (cached per class) without arguments; false when
    // absent or when it threw.
    bool CallMethodByName(const char* name);
    // A call on the instance; arguments beyond the method's parameters are not
    // passed. True when it ran without exception.
    bool CallScriptMethod(ScriptingMethodPtr method);
    // Calls the method with the argument matched to its parameter (see the
    // .cpp); logging is the caller's. called is false when the method was not
    // run because the argument did not fit its parameters (logged here).
    ScriptingObjectPtr InvokeWithArgument(ScriptingMethodPtr method, ScriptingObjectPtr argument,
                                          ScriptingExceptionPtr* exception, bool* called = nullptr);
    // InvokeWithArgument, logging an exception; a returned enumerator starts a
    // coroutine, whose object is answered.
    ScriptingObjectPtr CallWithArgumentAndStartCoroutine(ScriptingMethodPtr method, ScriptingObjectPtr argument);

    // True when the script class has an "OnRenderImage" method; the flags
    // tell whether that method carries "ImageEffectOpaque" and
    // "ImageEffectTransformsToLDR".
    bool GetImageEffectFlags(bool& opaque, bool& transformsToLDR) const;
    // The image-effect call of the camera: Start when it has not run, then
    // "OnRenderImage" with the two textures' wrappers (null for the screen).
    void RenderImage(ScriptingObjectPtr source, ScriptingObjectPtr destination);

    // The class name of the script (its MonoScript's, else its cache's), or "".
    const char* ScriptClassName() const;

    // Detaches and releases the script instance and its cache (before the
    // behaviour is unloaded or rebound).
    void ReleaseScriptInstance();

    static void InitializeClass();
    static void CleanupClass();

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    // The script a read names: live, else (inside a file's read) read from
    // its file without activation.
    static MonoScript* ScriptForRead(InstanceID scriptID);
    void SetScriptObject(InstanceID scriptID, MonoScript* script, ScriptingObjectPtr wrapper);
    // Whether a script of the type may drive this component: a scriptable
    // object without a game object, any other valid script on one.
    bool ScriptTypeFitsHolder(int32_t type) const;

    void CreateScriptInstance(ScriptingClassPtr klass, ScriptingObjectPtr wrapper);
    void CallUpdateMethod(int32_t slot);
    void CallStartIfNeeded();
    void CallAwake();
    bool CallSlot(int32_t slot);
    bool IsGameObjectActive() const;
    bool IsStateMachineScript() const;
    // Takes the component out of its camera's image-effect chain when it
    // joined one.
    void LeaveImageEffectChain();
    static int32_t DelayedStartCall(Object* object, void* userData);
    static void HandleScriptMessage(Object* receiver, int32_t messageIndex, MessageData& data);
    static bool CanHandleScriptMessage(Object* receiver, int32_t messageIndex, MessageData& empty, MessageData& data);

    InstanceID m_Script;
    core::string m_Name;
    MonoScriptCache* m_ScriptCache;
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedUpdateNode;
    BehaviourListNode m_LateUpdateNode;
    bool m_AwakeCalled;
    bool m_StartCalled;
    bool m_UseGUILayout;
    bool m_Destroying;
    // The script was bound before the read, when the holder was not known yet.
    bool m_ScriptBoundBeforeRead = false;
    AudioCustomFilter* m_AudioCustomFilter = nullptr;
    // The image-effect owner was told this component is enabled and not yet
    // that it stopped.
    bool m_InImageEffectChain = false;
    std::unique_ptr<OwnerGUIState> m_OwnerGUIState;
};
