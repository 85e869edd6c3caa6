// Natives of VeltoEngine.MonoBehaviour: delayed calls by method name and
// coroutines. What they add to the engine's operations are the argument
// checks, in an order that decides which exception a caller sees: the
// routine, name or handle first ("(null)"), then the self object (empty
// message), then the script-component check.
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoBehaviourCoroutines.h"
#include "Runtime/Mono/ScriptMessageSend.h"
#include "Scripts/VeltoEngine/Coroutine.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"

namespace
{
using ScriptBehaviour = VeltoEngine::MonoBehaviour;

// Null when the object is not a registered script component.
MonoBehaviour* MonoBehaviourNativesScriptComponent(::Object* object)
{
    // An instance ID of 0 marks an object that is not registered, so it is turned down before the
    // cast to the component type.
    if (object == nullptr || object->GetInstanceID() == 0)
        return nullptr;
    return ObjectCast<MonoBehaviour>(object);
}

// The self object, required to be a script component.
MonoBehaviour* MonoBehaviourNativesCheckedSelf(ScriptBehaviour* self, const char* refusal)
{
    // The self object is first looked up as a plain Object, which raises for a null or dead
    // wrapper. Only then is the type tested, so an object of the wrong kind gets the refusal text
    // and not the error for a dead one.
    MonoBehaviour* behaviour = MonoBehaviourNativesScriptComponent(NativeObjectOrThrow<::Object>(self));
    // The text goes through "%s" so that it is never itself read as a format string.
    if (behaviour == nullptr)
        RaiseArgumentException("%s", refusal);
    return behaviour;
}

// The plain lookup, for calls that have no refusal text of their own. The result is used without a
// null test, so it relies on the throw.
MonoBehaviour* MonoBehaviourNativesSelf(ScriptBehaviour* self)
{
    return NativeObjectOrThrow<MonoBehaviour>(self);
}

// The refusal texts end up as the message of the argument exception that script code sees, one for
// starting and one for stopping.
constexpr const char* kMonoBehaviourNativesStartRefusal = "Coroutines can only be started from a MonoBehaviour";
constexpr const char* kMonoBehaviourNativesStopRefusal = "Coroutines can only be stopped on a MonoBehaviour";

void MonoBehaviourInvoke(ScriptBehaviour* self, System::String* name, float time)
{
    // The object is looked up before the name is converted, so with a dead object its error is the
    // one raised, whatever the name is.
    MonoBehaviour* behaviour = MonoBehaviourNativesSelf(self);
    // The converted name is kept in a local because c_str() points into it; the string has to
    // outlive the engine call.
    core::string method = ScriptStringToEngineString(name);
    // A repeat rate of 0 is what sets this apart from InvokeRepeating; both go through the same
    // engine function.
    InvokeScriptMethod(*behaviour, method.c_str(), time, 0.0f);
}

void MonoBehaviourInvokeRepeating(ScriptBehaviour* self, System::String* name, float time, float repeatRate)
{
    MonoBehaviour* behaviour = MonoBehaviourNativesSelf(self);
    core::string method = ScriptStringToEngineString(name);
    // The rate is passed on as given, so a rate of 0 makes the same engine call as a plain Invoke.
    InvokeScriptMethod(*behaviour, method.c_str(), time, repeatRate);
}

void MonoBehaviourCancelInvoke(ScriptBehaviour* self, System::String* name)
{
    MonoBehaviour* behaviour = MonoBehaviourNativesSelf(self);
    core::string method = ScriptStringToEngineString(name);
    CancelInvoke(*behaviour, method.c_str());
}

void MonoBehaviourCancelInvokeAll(ScriptBehaviour* self)
{
    // A null name stands for every pending call of this component, where the overload above names
    // one method.
    CancelInvoke(*MonoBehaviourNativesSelf(self), nullptr);
}

int32_t MonoBehaviourIsInvoking(ScriptBehaviour* self, System::String* name)
{
    MonoBehaviour* behaviour = MonoBehaviourNativesSelf(self);
    core::string method = ScriptStringToEngineString(name);
    return ScriptBooleanResult(IsInvoking(*behaviour, method.c_str()));
}

int32_t MonoBehaviourIsInvokingAll(ScriptBehaviour* self)
{
    // The null name has the same meaning here as in the cancel call: it asks about any method
    // instead of one.
    return ScriptBooleanResult(IsInvoking(*MonoBehaviourNativesSelf(self), nullptr));
}

VeltoEngine::Coroutine* MonoBehaviourStartCoroutineAuto(ScriptBehaviour* self, System::Object* routine)
{
    // This check must stay ahead of the self lookup: with both a null routine and a dead object,
    // the caller sees the error for the routine.
    RequireNonNull(routine);
    MonoBehaviour* behaviour = MonoBehaviourNativesCheckedSelf(self, kMonoBehaviourNativesStartRefusal);
    // The engine function hands back an untyped script object; the cast gives it the Coroutine
    // type that the script signature declares.
    return static_cast<VeltoEngine::Coroutine*>(StartCoroutineManaged(*behaviour, routine));
}

VeltoEngine::Coroutine* MonoBehaviourStartCoroutine(ScriptBehaviour* self, System::String* name, System::Object* value)
{
    // Only the name is required. The value is the argument for the started method and is passed
    // through unchecked, so null is allowed to reach the engine.
    RequireNonNull(name);
    MonoBehaviour* behaviour = MonoBehaviourNativesCheckedSelf(self, kMonoBehaviourNativesStartRefusal);
    // The conversion waits until both checks have passed, and the local keeps the text alive
    // during the call.
    core::string method = ScriptStringToEngineString(name);
    return static_cast<VeltoEngine::Coroutine*>(StartCoroutineByName(*behaviour, method.c_str(), value));
}

void MonoBehaviourStopCoroutine(ScriptBehaviour* self, System::String* name)
{
    // Stopping by name uses the plain lookup and no check of the name, so neither the stop refusal
    // nor the null check of the two other stop calls applies here.
    MonoBehaviour* behaviour = MonoBehaviourNativesSelf(self);
    core::string method = ScriptStringToEngineString(name);
    StopCoroutineByName(*behaviour, method.c_str());
}

// The coroutine is identified by the enumerator object it was started with, so the check order is
// the same as for starting: routine, self, then component.
void MonoBehaviourStopCoroutineViaEnumerator(ScriptBehaviour* self, System::Object* routine)
{
    RequireNonNull(routine);
    MonoBehaviour* behaviour = MonoBehaviourNativesCheckedSelf(self, kMonoBehaviourNativesStopRefusal);
    StopCoroutineByEnumerator(*behaviour, routine);
}

// The native record is read from the handle's m_Ptr. A null handle and a handle whose pointer is
// null both yield a null record, so both raise the same error, and they do so before self is
// looked at.
void MonoBehaviourStopCoroutineAuto(ScriptBehaviour* self, VeltoEngine::Coroutine* routine)
{
    ::Coroutine* record = RequireNonNull(routine != nullptr ? static_cast<::Coroutine*>(routine->m_Ptr) : nullptr);
    MonoBehaviour* behaviour = MonoBehaviourNativesCheckedSelf(self, kMonoBehaviourNativesStopRefusal);
    StopCoroutineRecord(*behaviour, record);
}

void MonoBehaviourStopAllCoroutines(ScriptBehaviour* self)
{
    StopAllCoroutines(*MonoBehaviourNativesSelf(self));
}

int32_t MonoBehaviourGetUseGUILayout(ScriptBehaviour* self)
{
    return ScriptBooleanResult(MonoBehaviourNativesSelf(self)->GetUseGUILayout());
}

void MonoBehaviourSetUseGUILayout(ScriptBehaviour* self, int32_t value)
{
    MonoBehaviourNativesSelf(self)->SetUseGUILayout(ScriptBoolean(value));
}
} // namespace

// Parameter lists leave out the instance object, which every function here takes first. The calls
// without a name argument have script names of their own (Internal_CancelInvokeAll,
// Internal_IsInvokingAll), and the routine and handle forms are kept apart from the name forms in
// the same way.
void RegisterMonoBehaviourNatives()
{
    RegisterEngineNative("VeltoEngine.MonoBehaviour::Invoke", "System.String,System.Single", &MonoBehaviourInvoke);
    RegisterEngineNative("VeltoEngine.MonoBehaviour::InvokeRepeating", "System.String,System.Single,System.Single",
                         &MonoBehaviourInvokeRepeating);
    RegisterEngineNative("VeltoEngine.MonoBehaviour::CancelInvoke", "System.String", &MonoBehaviourCancelInvoke);
    RegisterEngineNative("VeltoEngine.MonoBehaviour::Internal_CancelInvokeAll", "", &MonoBehaviourCancelInvokeAll);
    RegisterEngineNative("VeltoEngine.MonoBehaviour::IsInvoking", "System.String", &MonoBehaviourIsInvoking);
    RegisterEngineNative("VeltoEngine.MonoBehaviour::Internal_IsInvokingAll", "", &MonoBehaviourIsInvokingAll);
    // The declared type is the IEnumerator interface, while the function takes a plain
    // System::Object and passes it on without looking at its type.
    RegisterEngineNative("VeltoEngine.MonoBehaviour::StartCoroutine_Auto_Internal", "System.Collections.IEnumerator",
                         &MonoBehaviourStartCoroutineAuto);
    RegisterEngineNative("VeltoEngine.MonoBehaviour::StartCoroutine", "System.String,System.Object",
                         &MonoBehaviourStartCoroutine);
    RegisterEngineNative("VeltoEngine.MonoBehaviour::StopCoroutine", "System.String", &MonoBehaviourStopCoroutine);
    RegisterEngineNative("VeltoEngine.MonoBehaviour::StopCoroutineViaEnumerator_Auto", "System.Collections.IEnumerator",
                         &MonoBehaviourStopCoroutineViaEnumerator);
    RegisterEngineNative("VeltoEngine.MonoBehaviour::StopCoroutine_Auto", "VeltoEngine.Coroutine",
                         &MonoBehaviourStopCoroutineAuto);
    RegisterEngineNative("VeltoEngine.MonoBehaviour::StopAllCoroutines", "", &MonoBehaviourStopAllCoroutines);
    RegisterEngineNative("VeltoEngine.MonoBehaviour::get_useGUILayout", "", &MonoBehaviourGetUseGUILayout);
    RegisterEngineNative("VeltoEngine.MonoBehaviour::set_useGUILayout", "System.Boolean",
                         &MonoBehaviourSetUseGUILayout);
}
