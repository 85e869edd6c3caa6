/*
 * Gives the runtime two static entry points for script code: one advances an enumerator a single
 * step, the other calls an instance method by name. Neither keeps state between calls.
 */
#include "Scripts/VeltoEngine/SetupCoroutine.h"

#include <string>

#include "Platform/corlib/Exceptions.h"

namespace VeltoEngine
{
void SetupCoroutine::InvokeMoveNext(Ref<System::Collections::IEnumerator> enumerator, void* returnValueAddress)
{
    // Checked before MoveNext, so a null address raises without advancing the enumerator.
    // Otherwise exactly one byte is written, 1 while there is more to run and 0 at the end.
    if (returnValueAddress == nullptr)
    {
        ambrel::Throw(New<System::ArgumentException>(
                          Ref<System::String>(System::String::New("Return value address cannot be 0.")),
                          Ref<System::String>(System::String::New("returnValueAddress")))
                          .Get());
    }
    *static_cast<uint8_t*>(returnValueAddress) = enumerator->MoveNext() ? 1 : 0;
}

Ref<System::Object> SetupCoroutine::InvokeMember(Ref<System::Object> target, Ref<System::String> name,
                                                 Ref<System::Object> data)
{
    System::Object* object = target.operator->();
    const std::string methodName = name->ToUtf8();
    // Null data means a call without arguments, so it finds only a method that takes none.
    const int32_t count = data.GetObject() != nullptr ? 1 : 0;
    ambrel::Method* method = nullptr;
    // Searches from the object's own class up through its parents, so the most derived match wins.
    // A static match is passed over and the search moves on to the parent.
    for (ambrel::Class* klass = object->GetClass(); klass != nullptr && method == nullptr;
         klass = RuntimeApiClassGetParent(klass))
    {
        ambrel::Method* candidate = RuntimeApiClassGetMethodFromName(klass, methodName.c_str(), count);
        if (candidate != nullptr && !candidate->IsStatic())
            method = candidate;
    }
    if (method == nullptr)
        Raise<System::MissingMethodException>(("Method '" + methodName + "' not found.").c_str());

    System::Object* arguments[1] = {data.GetObject()};
    System::Object* exception = nullptr;
    System::Object* result = RuntimeApiInvokeConvertArgs(method, object, arguments, count, &exception);
    // The invocation hands back a script exception instead of raising it, so it is raised again
    // here for the caller.
    if (exception != nullptr)
        ambrel::Throw(static_cast<System::Exception*>(exception));
    return Ref<System::Object>::FromObject(result);
}

void SetupCoroutine::DescribeClass(ambrel::ClassBuilder<SetupCoroutine>& c)
{
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    c.Method<&SetupCoroutine::InvokeMoveNext>("InvokeMoveNext", kStatic)
        .Method<&SetupCoroutine::InvokeMember>("InvokeMember", kStatic);
}
} // namespace VeltoEngine
