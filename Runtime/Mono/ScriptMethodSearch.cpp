// Method search by name with the backend layer's filters.
#include "Runtime/Mono/ScriptingBackend.h"

#include <cstring>

#include "Platform/ambrel/Metadata.h"

namespace
{
// A candidate must pass every test. One that fails is merely skipped, so the caller goes on to the
// next overload of the same name.
bool PassesFilter(ScriptingMethodPtr method, const char* name, int32_t parameterCount, uint32_t filterFlags)
{
    if (std::strcmp(RuntimeApiMethodGetName(method), name) != 0)
        return false;
    int32_t count = RuntimeApiMethodParamCount(method);
    // A count of -1 accepts any number of parameters.
    if (parameterCount != -1 && count != parameterCount)
        return false;
    // A generic definition cannot be called; an instantiation of one can.
    if (RuntimeApiMethodIsGeneric(method))
        return false;
    bool isStatic = (RuntimeApiMethodGetFlags(method) & ambrel::kMethodStatic) != 0;
    // With neither reject flag both kinds pass; with both set nothing can.
    if ((filterFlags & kFindMethodRejectStatic) != 0 && isStatic)
        return false;
    if ((filterFlags & kFindMethodRejectInstance) != 0 && !isStatic)
        return false;
    // Works alongside a count of -1: an overload taking one argument is skipped and a
    // parameterless one can still be found.
    if ((filterFlags & kFindMethodRejectParameters) != 0 && count != 0)
        return false;
    return true;
}

// The first match in the runtime's listing order wins. The iterator must start as null and carries
// the position between calls.
ScriptingMethodPtr FindOwnMethod(ScriptingClassPtr klass, const char* name, int32_t parameterCount,
                                 uint32_t filterFlags)
{
    void* iterator = nullptr;
    while (ScriptingMethodPtr method = RuntimeApiClassGetMethods(klass, &iterator))
    {
        if (PassesFilter(method, name, parameterCount, filterFlags))
            return method;
    }
    return nullptr;
}
} // namespace

// Searches the class first, then its ancestors, so the most derived match wins. A method the
// filter rejects does not end the walk: if the class has only a static method of that name and its
// parent an instance one, rejecting statics yields the parent's. A null class gives null.
ScriptingMethodPtr FindMethod(ScriptingClassPtr klass, const char* name, int32_t parameterCount, uint32_t filterFlags,
                              uint32_t* flagWord)
{
    if (flagWord != nullptr)
        *flagWord = 0;
    if (name == nullptr)
        return nullptr;
    for (ScriptingClassPtr c = klass; c != nullptr; c = RuntimeApiClassGetParent(c))
    {
        if (ScriptingMethodPtr method = FindOwnMethod(c, name, parameterCount, filterFlags))
            return method;
        if ((filterFlags & kFindMethodOwnClassOnly) != 0)
            break;
    }
    return nullptr;
}

ScriptingMethodPtr FindMethodWithFlags(ScriptingClassPtr klass, const char* name, uint32_t flags, uint32_t* flagWord)
{
    // Cleared before the class is checked, so the caller reads 0 even on the early return.
    if (flagWord != nullptr)
        *flagWord = 0;
    if (klass == nullptr)
        return nullptr;
    uint32_t found = 0;
    ScriptingMethodPtr method = FindMethod(klass, name, -1, flags, &found);
    if (method == nullptr && (flags & kFindMethodOwnClassOnly) == 0 && RuntimeApiClassGetParent(klass) != nullptr)
    {
        method = FindMethodWithFlags(RuntimeApiClassGetParent(klass), name, flags, &found);
        found &= 0xff;
    }
    if (flagWord != nullptr)
        *flagWord = found;
    return method;
}

// Applies no filter: the first method of that name is taken, whatever its parameters or kind. The
// stop class itself is not searched; a null one lets the walk run to the root.
ScriptingMethodPtr FindMethodUpTo(const char* name, ScriptingClassPtr klass, ScriptingClassPtr stopClass)
{
    if (name == nullptr)
        return nullptr;
    for (ScriptingClassPtr c = klass; c != nullptr && c != stopClass; c = RuntimeApiClassGetParent(c))
    {
        void* iterator = nullptr;
        while (ScriptingMethodPtr method = RuntimeApiClassGetMethods(c, &iterator))
        {
            if (std::strcmp(RuntimeApiMethodGetName(method), name) == 0)
                return method;
        }
    }
    return nullptr;
}

// Returns the class itself when it is no generic instance. The walk also ends at the stop class,
// which is then the answer even if generic.
ScriptingClassPtr FirstNonGenericAncestor(ScriptingClassPtr klass, ScriptingClassPtr stopClass)
{
    ScriptingClassPtr c = klass;
    while (c != nullptr && c != stopClass && RuntimeApiClassIsGenericInstance(c))
        c = RuntimeApiClassGetParent(c);
    return c;
}
