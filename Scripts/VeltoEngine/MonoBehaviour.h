#pragma once
// VeltoEngine.MonoBehaviour: the base of every script component. The engine
// creates these components from scene data and calls their life-cycle,
// per-frame and message methods by name; script code schedules delayed and
// repeating calls of its own methods by name (the invoke family).
#include "Platform/corlib/Coroutine.h"
#include "Scripts/VeltoEngine/Behaviour.h"
#include "Scripts/VeltoEngine/Coroutine.h"

namespace VeltoEngine
{
class MonoBehaviour : public Behaviour
{
public:
    // Calls the method after the delay (seconds of game time).
    void Invoke(Ref<System::String> methodName, float time);
    // Calls it after the delay, then every repeat rate seconds; a rate of 0
    // calls it once. A rate of at most 0.00001 is refused by the engine.
    void InvokeRepeating(Ref<System::String> methodName, float time, float repeatRate);
    void CancelAllInvokes();
    void CancelInvoke(Ref<System::String> methodName);
    bool IsInvoking(Ref<System::String> methodName);
    bool IsInvokingAny();
    // Runs the enumerator as a coroutine of this component: its first step
    // runs now, the rest as its yields decide. Null when it ended in that
    // first step.
    Ref<Coroutine> StartCoroutineFromEnumerator(Ref<System::Collections::IEnumerator> routine);
    Ref<Coroutine> StartCoroutine_Auto(Ref<System::Collections::IEnumerator> routine);
    // Calls this behaviour's method of that name (with the value when it
    // takes one) and runs the enumerator it returns as a coroutine; null
    // (after a logged error) when there is no such method or the game object
    // is inactive.
    Ref<Coroutine> StartCoroutine(Ref<System::String> methodName, Ref<System::Object> value);
    Ref<Coroutine> StartCoroutineByName(Ref<System::String> methodName);
    // Stops this behaviour's coroutines started by that method name.
    void StopCoroutine(Ref<System::String> methodName);
    // Stops the coroutine this behaviour runs over that enumerator; one that
    // already ended (or another's) is left alone.
    void StopCoroutineByEnumerator(Ref<System::Collections::IEnumerator> routine);
    // Stops the coroutine the handle stands for.
    void StopCoroutineByHandle(Ref<Coroutine> routine);
    // Stops every coroutine this behaviour started; none resumes again.
    void StopAllCoroutines();
    bool get_useGUILayout();
    void set_useGUILayout(bool value);

    // Logs the object as a plain message.
    static void PrintMessage(Ref<System::Object> message);

    static void DescribeClass(ambrel::ClassBuilder<MonoBehaviour>& c);
};
} // namespace VeltoEngine
