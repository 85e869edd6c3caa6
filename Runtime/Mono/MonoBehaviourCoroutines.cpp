#include "Runtime/Mono/MonoBehaviourCoroutines.h"

#include <string>
#include <unordered_map>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/core/Containers/StlAllocator.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/objects/GameObject.h"

namespace
{
// Lists by instance ID: a behaviour that is gone never leaves a dangling key.
using CoroutineListTable =
    std::unordered_map<InstanceID, CoroutineList*, std::hash<InstanceID>, std::equal_to<InstanceID>,
                       StlAllocator<std::pair<const InstanceID, CoroutineList*>, kMemScriptManager>>;

// Never destroyed: the lists belong to behaviours, and a behaviour still alive
// when the process ends (or destroyed by a later static's destructor) must
// find its list, not a table torn down before it.
CoroutineListTable& CoroutineLists()
{
    static CoroutineListTable* s_Lists = new CoroutineListTable();
    return *s_Lists;
}

bool CoroutineHostActive(MonoBehaviour& behaviour)
{
    GameObject* gameObject = behaviour.GetGameObject();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

const char* CoroutineHostName(MonoBehaviour& behaviour)
{
    GameObject* gameObject = behaviour.GetGameObject();
    return gameObject != nullptr ? gameObject->GetName() : behaviour.GetName();
}
} // namespace

ScriptingObjectPtr StartReturnedCoroutine(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator)
{
    Coroutine* record = nullptr;
    StartCoroutineFromEnumerator(&behaviour, GetCoroutineList(behaviour), enumerator, nullptr, 0, &record);
    return WrapCoroutine(record);
}

CoroutineList& GetCoroutineList(MonoBehaviour& behaviour)
{
    CoroutineList*& list = CoroutineLists()[behaviour.GetInstanceID()];
    if (list == nullptr)
    {
        list = new CoroutineList();
        list->MakeEmptyList();
    }
    return *list;
}

ScriptingObjectPtr StartCoroutineManaged(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator)
{
    if (!CoroutineHostActive(behaviour))
    {
        const std::string message = std::string("Coroutine couldn't be started because the the game object '") +
                                    CoroutineHostName(behaviour) + "' is inactive!";
        EngineLog(message.c_str(), 0, "", 769, kLogModeError, behaviour.GetInstanceID());
        return nullptr;
    }
    return StartReturnedCoroutine(behaviour, enumerator);
}

ScriptingObjectPtr StartCoroutineByName(MonoBehaviour& behaviour, const char* name, ScriptingObjectPtr argument)
{
    const std::string methodName = name != nullptr ? name : "";
    if (!CoroutineHostActive(behaviour))
    {
        const std::string message = "Coroutine '" + methodName + "' couldn't be started because the the game object '" +
                                    CoroutineHostName(behaviour) + "' is inactive!";
        EngineLog(message.c_str(), 0, "", 899, kLogModeError, behaviour.GetInstanceID());
        return nullptr;
    }
    ScriptingClassPtr klass = behaviour.GetScriptClass();
    ScriptingMethodPtr method = klass != nullptr ? FindMethodWithFlags(klass, methodName.c_str(), 0) : nullptr;
    if (method == nullptr || !behaviour.HasLiveInstance())
    {
        const std::string message = "Coroutine '" + methodName + "' couldn't be started!";
        EngineLog(message.c_str(), 0, "", 906, kLogModeError, behaviour.GetInstanceID());
        return nullptr;
    }
    // The script may destroy the component: read it again only through its ID.
    const InstanceID id = behaviour.GetInstanceID();
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr enumerator = behaviour.InvokeWithArgument(method, argument, &exception);
    if (exception != nullptr)
    {
        LogScriptException(exception, id, nullptr);
        return nullptr;
    }
    if (enumerator == nullptr || FindInstanceIDInMemory(id) != &behaviour)
        return nullptr;
    Coroutine* record = nullptr;
    StartCoroutineFromEnumerator(&behaviour, GetCoroutineList(behaviour), enumerator, method, 1, &record);
    return WrapCoroutine(record);
}

namespace
{
// The behaviour's list when it has one: a stop on a behaviour that never ran a
// coroutine has nothing to stop, and must not leave a list behind that only
// StopAllCoroutines would free.
CoroutineList* FindCoroutineList(MonoBehaviour& behaviour)
{
    CoroutineListTable& lists = CoroutineLists();
    const auto found = lists.find(behaviour.GetInstanceID());
    return found != lists.end() ? found->second : nullptr;
}
} // namespace

void StopCoroutineByName(MonoBehaviour& behaviour, const char* name)
{
    if (CoroutineList* list = FindCoroutineList(behaviour))
        StopCoroutineByName(&behaviour, *list, name);
}

void StopCoroutineByEnumerator(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator)
{
    if (CoroutineList* list = FindCoroutineList(behaviour))
        StopCoroutineByEnumerator(&behaviour, *list, enumerator);
}

void StopCoroutineRecord(MonoBehaviour& behaviour, Coroutine* record)
{
    if (CoroutineList* list = FindCoroutineList(behaviour))
        StopCoroutineRecord(&behaviour, *list, record);
}

void StopAllCoroutines(MonoBehaviour& behaviour)
{
    CoroutineListTable& lists = CoroutineLists();
    const auto found = lists.find(behaviour.GetInstanceID());
    if (found == lists.end())
        return;
    CoroutineList* list = found->second;
    StopAllCoroutines(&behaviour, *list);
    // Stopping may have run clean-ups that touched the table: look again.
    const auto again = lists.find(behaviour.GetInstanceID());
    if (again != lists.end() && again->second->IsEmptyList())
    {
        CoroutineList* empty = again->second;
        lists.erase(again);
        empty->DetachAll();
        delete empty;
    }
}

void InitializeMonoBehaviourCoroutines()
{
    RegisterCoroutineInternalCalls();
}
