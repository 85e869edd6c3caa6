/*
 * Forwards the script-side calls of a component to the engine: delayed calls, coroutines and the
 * GUI layout flag. Nearly every instance method has the same shape, a function-local static that
 * names one native by its full signature, then a call that passes this and the arguments as raw
 * pointers or plain numbers. No state is kept here, so questions such as whether a call is pending
 * go to the engine each time. Two coroutine starters go through a sibling method instead, and
 * message printing goes to Debug. The last method registers the class with its parent and its
 * method names.
 */
#include "Scripts/VeltoEngine/MonoBehaviour.h"

#include "Platform/ambrel/ClassBuilder.h"
#include "Scripts/VeltoEngine/Debug.h"

namespace VeltoEngine
{
void MonoBehaviour::Invoke(Ref<System::String> methodName, float time)
{
    // Built once, on the first call through any component, and shared by all of them; this is why
    // the component itself travels as the first argument. The C++ signature has to agree with the
    // types in the string: a pointer for System.String, a float for System.Single.
    static InternalCall<void(MonoBehaviour*, System::String*, float)> s_Call(
        "VeltoEngine.MonoBehaviour::Invoke(System.String,System.Single)");
    s_Call(this, methodName.Get(), time);
}

void MonoBehaviour::InvokeRepeating(Ref<System::String> methodName, float time, float repeatRate)
{
    static InternalCall<void(MonoBehaviour*, System::String*, float, float)> s_Call(
        "VeltoEngine.MonoBehaviour::InvokeRepeating(System.String,System.Single,System.Single)");
    // With time 2 and repeatRate 0.5 the calls fall due at 2, 2.5 and 3 seconds, and so on.
    // Neither number is checked here; refusing a rate is left to the engine.
    s_Call(this, methodName.Get(), time, repeatRate);
}

void MonoBehaviour::CancelAllInvokes()
{
    // The native goes by another name than this method, so renaming the method must leave the
    // string as it is.
    static InternalCall<void(MonoBehaviour*)> s_Call("VeltoEngine.MonoBehaviour::Internal_CancelInvokeAll()");
    s_Call(this);
}

void MonoBehaviour::CancelInvoke(Ref<System::String> methodName)
{
    static InternalCall<void(MonoBehaviour*, System::String*)> s_Call(
        "VeltoEngine.MonoBehaviour::CancelInvoke(System.String)");
    s_Call(this, methodName.Get());
}

bool MonoBehaviour::IsInvoking(Ref<System::String> methodName)
{
    static InternalCall<int32_t(MonoBehaviour*, System::String*)> s_Call(
        "VeltoEngine.MonoBehaviour::IsInvoking(System.String)");
    // The native answers with a 32-bit integer, not a C++ bool, and any value but 0 counts as
    // true.
    return s_Call(this, methodName.Get()) != 0;
}

bool MonoBehaviour::IsInvokingAny()
{
    static InternalCall<int32_t(MonoBehaviour*)> s_Call("VeltoEngine.MonoBehaviour::Internal_IsInvokingAll()");
    return s_Call(this) != 0;
}

Ref<Coroutine> MonoBehaviour::StartCoroutineFromEnumerator(Ref<System::Collections::IEnumerator> routine)
{
    // The native takes the enumerator as a plain object, so the interface reference is turned into
    // its object pointer with GetObject() rather than Get().
    static InternalCall<Coroutine*(MonoBehaviour*, System::Object*)> s_Call(
        "VeltoEngine.MonoBehaviour::StartCoroutine_Auto_Internal(System.Collections.IEnumerator)");
    return s_Call(this, routine.GetObject());
}

Ref<Coroutine> MonoBehaviour::StartCoroutine_Auto(Ref<System::Collections::IEnumerator> routine)
{
    // Same result as the method above; both names stay available to callers and in the class
    // description.
    return StartCoroutineFromEnumerator(routine);
}

Ref<Coroutine> MonoBehaviour::StartCoroutine(Ref<System::String> methodName, Ref<System::Object> value)
{
    static InternalCall<Coroutine*(MonoBehaviour*, System::String*, System::Object*)> s_Call(
        "VeltoEngine.MonoBehaviour::StartCoroutine(System.String,System.Object)");
    // The value goes over as an object pointer whatever its type; matching it to the method's
    // parameter happens on the engine side.
    return s_Call(this, methodName.Get(), value.Get());
}

Ref<Coroutine> MonoBehaviour::StartCoroutineByName(Ref<System::String> methodName)
{
    // A null value stands for "no argument", so both ways of starting by name share one native.
    return StartCoroutine(methodName, nullptr);
}

void MonoBehaviour::StopCoroutine(Ref<System::String> methodName)
{
    static InternalCall<void(MonoBehaviour*, System::String*)> s_Call(
        "VeltoEngine.MonoBehaviour::StopCoroutine(System.String)");
    s_Call(this, methodName.Get());
}

void MonoBehaviour::StopCoroutineByEnumerator(Ref<System::Collections::IEnumerator> routine)
{
    // Takes the enumerator object itself, not the handle that starting it returned; the stop by
    // handle below uses a different native.
    static InternalCall<void(MonoBehaviour*, System::Object*)> s_Call(
        "VeltoEngine.MonoBehaviour::StopCoroutineViaEnumerator_Auto(System.Collections.IEnumerator)");
    s_Call(this, routine.GetObject());
}

void MonoBehaviour::StopCoroutineByHandle(Ref<Coroutine> routine)
{
    static InternalCall<void(MonoBehaviour*, Coroutine*)> s_Call(
        "VeltoEngine.MonoBehaviour::StopCoroutine_Auto(VeltoEngine.Coroutine)");
    s_Call(this, routine.Get());
}

void MonoBehaviour::StopAllCoroutines()
{
    static InternalCall<void(MonoBehaviour*)> s_Call("VeltoEngine.MonoBehaviour::StopAllCoroutines()");
    s_Call(this);
}

bool MonoBehaviour::get_useGUILayout()
{
    static InternalCall<int32_t(MonoBehaviour*)> s_Call("VeltoEngine.MonoBehaviour::get_useGUILayout()");
    return s_Call(this) != 0;
}

void MonoBehaviour::set_useGUILayout(bool value)
{
    static InternalCall<void(MonoBehaviour*, int32_t)> s_Call(
        "VeltoEngine.MonoBehaviour::set_useGUILayout(System.Boolean)");
    // Written out as 1 or 0 because the native's parameter is an int32_t, the mirror of the != 0
    // test in the getter.
    s_Call(this, value ? 1 : 0);
}

void MonoBehaviour::PrintMessage(Ref<System::Object> message)
{
    // Needs no component, hence static: the object is passed on as it came, and turning it into
    // text is left to Debug.
    Debug::LogAsMessage(message);
}

void MonoBehaviour::DescribeClass(ambrel::ClassBuilder<MonoBehaviour>& c)
{
    // Only PrintMessage spells out its flags, since it is the static one; the rest use the
    // builder's defaults. Each method is given by its address as a template argument, which works
    // without a cast only while its name is not overloaded. A new method therefore needs a name of
    // its own as well as a line here.
    c.Parent<Behaviour>()
        .Method<&MonoBehaviour::PrintMessage>("PrintMessage", ambrel::kMethodPublic | ambrel::kMethodStatic)
        .Method<&MonoBehaviour::Invoke>("Invoke")
        .Method<&MonoBehaviour::InvokeRepeating>("InvokeRepeating")
        .Method<&MonoBehaviour::CancelAllInvokes>("CancelAllInvokes")
        .Method<&MonoBehaviour::CancelInvoke>("CancelInvoke")
        .Method<&MonoBehaviour::IsInvoking>("IsInvoking")
        .Method<&MonoBehaviour::IsInvokingAny>("IsInvokingAny")
        .Method<&MonoBehaviour::StartCoroutineFromEnumerator>("StartCoroutineFromEnumerator")
        .Method<&MonoBehaviour::StartCoroutine_Auto>("StartCoroutine_Auto")
        .Method<&MonoBehaviour::StartCoroutine>("StartCoroutine")
        .Method<&MonoBehaviour::StartCoroutineByName>("StartCoroutineByName")
        .Method<&MonoBehaviour::StopCoroutine>("StopCoroutine")
        .Method<&MonoBehaviour::StopCoroutineByEnumerator>("StopCoroutineByEnumerator")
        .Method<&MonoBehaviour::StopCoroutineByHandle>("StopCoroutineByHandle")
        .Method<&MonoBehaviour::StopAllCoroutines>("StopAllCoroutines")
        .Method<&MonoBehaviour::get_useGUILayout>("get_useGUILayout")
        .Method<&MonoBehaviour::set_useGUILayout>("set_useGUILayout");
}
} // namespace VeltoEngine
