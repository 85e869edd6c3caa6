#pragma once
// The static table of (component class, class it requires) pairs from which the
// component rules build their "requires" relation. A pair means something only
// when both of its classes are registered (both have a type index); the rules
// check that themselves.
//
// Until the engine's registry numbers its classes every pair names records of
// no class (class ID only, "[UNREGISTERED]", no type index). The numbering binds
// each pair to the registered classes' own records; pairs whose classes this
// build does not register keep naming records without a type index.
#include <cstdint>

struct RuntimeClassInfo;
class ClassRegistry;

struct ClassDependencyPair
{
    const RuntimeClassInfo* m_Class;
    const RuntimeClassInfo* m_RequiredClass;
};

struct ClassDependencyTable
{
    const ClassDependencyPair* m_Pairs;
    int32_t m_Count;
};

constexpr int32_t kClassDependencyPairCount = 88;

// The same record on every call (88 pairs). Any thread, once start-up is done.
const ClassDependencyTable& ClassDependencyPairs();

// Points every pair at the registry's record of its class IDs (or at a record of
// no class when the ID is not registered). The engine's registry calls it when it
// numbers its classes; main thread.
void BindClassDependencyPairs(const ClassRegistry& registry);
