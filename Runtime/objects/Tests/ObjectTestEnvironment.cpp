/*
 * Collects class registration functions from static objects and runs them once, after the engine's
 * base classes are registered and before the types are numbered.
 */
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"

#include <vector>

#include "Runtime/memory/AllocationManager.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/NamedObject.h"

namespace
{
// A function-local static is created on first use. The callers are constructors of static objects
// in other source files, which may run before the statics of this file.
std::vector<TestClassRegistrationFunction>& Registrations()
{
    static std::vector<TestClassRegistrationFunction> s_Registrations;
    return s_Registrations;
}
} // namespace

TestClassRegistration::TestClassRegistration(TestClassRegistrationFunction registerClass)
{
    Registrations().push_back(registerClass);
}

void EnsureObjectModelForTests()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;

    AllocationManagerInstance().EnsureMainThreadAllocators();
    InitializeObjectModel(nullptr);
    EditorExtension::RegisterClass();
    NamedObject::RegisterClass();
    for (TestClassRegistrationFunction registerClass : Registrations())
        registerClass();
    RegisterMessageParameterTypes();

    ClassRegistry& registry = *GetClassRegistry();
    // A class needs its number before the message registry can file handlers under it, so no
    // registration may come later.
    registry.InitializeTypeIndices();
    GetMessageRegistry().Initialize(&registry, Object::GetClassInfoStatic());
    registry.CallInitCallbacks();
    registry.CallPostInitCallbacks();
    GetMessageRegistry().BuildBitTable();
}
