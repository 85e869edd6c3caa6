// The internal-call table: natives registered by name, resolved by the script
// side on first use.
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "Platform/ambrel/ManagedException.h"
#include "Platform/ambrel/RuntimeApi.h"
#include "Runtime/core/EngineLog.h"

namespace
{
std::shared_mutex s_InternalCallMutex;

std::unordered_map<std::string, const void*>& InternalCallTable()
{
    static std::unordered_map<std::string, const void*> table;
    return table;
}

const void* Lookup(const std::string& name)
{
    auto found = InternalCallTable().find(name);
    return found != InternalCallTable().end() ? found->second : nullptr;
}
} // namespace

void RuntimeApiAddInternalCall(const char* name, const void* function)
{
    if (name == nullptr || function == nullptr)
    {
        VELTO_LOG_ERROR("RuntimeApiAddInternalCall: a name and a function are required");
        return;
    }
    std::unique_lock<std::shared_mutex> lock(s_InternalCallMutex);
    InternalCallTable()[name] = function;
}

const void* RuntimeResolveInternalCall(const char* name)
{
    std::string fullName = name != nullptr ? name : "";
    const void* function = nullptr;
    {
        std::shared_lock<std::shared_mutex> lock(s_InternalCallMutex);
        function = Lookup(fullName);
        size_t parenthesis = fullName.find('(');
        if (function == nullptr && parenthesis != std::string::npos)
            function = Lookup(fullName.substr(0, parenthesis));
    }
    if (function == nullptr)
        ambrel::RaiseCorlibException("System", "MissingMethodException", fullName.c_str());
    return function;
}
