#pragma once
// VeltoEngine.SetupCoroutine: the two static methods the engine calls by name
// to step a coroutine's enumerator and to call a method by name with one
// argument of a type the engine cannot match directly.
#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"

namespace VeltoEngine
{
class SetupCoroutine : public System::Object
{
public:
    // Steps the enumerator once and stores 1 (it yielded) or 0 (it ended) in
    // the byte at the address. A zero address raises ArgumentException without
    // stepping; a null enumerator raises NullReferenceException.
    static void InvokeMoveNext(Ref<System::Collections::IEnumerator> enumerator, void* returnValueAddress);
    // Calls the instance method of that name on the target (public or not,
    // base classes searched) with the value as its one argument, or with none
    // when the value is null; answers its result. A null target raises
    // NullReferenceException, a missing method MissingMethodException.
    static Ref<System::Object> InvokeMember(Ref<System::Object> target, Ref<System::String> name,
                                            Ref<System::Object> data);

    static void DescribeClass(ambrel::ClassBuilder<SetupCoroutine>& c);
};
} // namespace VeltoEngine
