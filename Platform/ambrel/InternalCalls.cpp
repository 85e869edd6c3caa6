// The internal-call table: natives registered by name, resolved by the script
// side on first use.
#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "Platform/ambrel/ManagedException.h"
#include "Platform/ambrel/RuntimeApi.h"
#include "Runtime/core/EngineLog.h"

namespace
{
struct InternalCallEntry
{
    const void* function = nullptr;
    // The C++ signature the native was registered with; null for natives
    // registered by address alone, which are bound unchecked.
    const std::type_info* signature = nullptr;
};

std::shared_mutex s_InternalCallMutex;

// Never destroyed: thousands of natives would be freed one by one at exit for
// nothing, and a native may still be looked up from another static's
// destructor.
std::map<std::string, InternalCallEntry, std::less<>>& InternalCallTable()
{
    static auto& table = *new std::map<std::string, InternalCallEntry, std::less<>>();
    return table;
}

const InternalCallEntry* InternalCallLookup(const std::string& name)
{
    auto found = InternalCallTable().find(name);
    return found != InternalCallTable().end() ? &found->second : nullptr;
}

void InternalCallAdd(const char* name, const void* function, const std::type_info* signature)
{
    if (name == nullptr || function == nullptr)
    {
        VELTO_LOG_ERROR("RuntimeApiAddInternalCall: a name and a function are required");
        return;
    }
    std::unique_lock<std::shared_mutex> lock(s_InternalCallMutex);
    InternalCallTable()[name] = InternalCallEntry{function, signature};
}

// The exact name, then the name cut before "(".
InternalCallEntry InternalCallFind(const std::string& fullName)
{
    std::shared_lock<std::shared_mutex> lock(s_InternalCallMutex);
    const InternalCallEntry* entry = InternalCallLookup(fullName);
    size_t parenthesis = fullName.find('(');
    if (entry == nullptr && parenthesis != std::string::npos)
        entry = InternalCallLookup(fullName.substr(0, parenthesis));
    return entry != nullptr ? *entry : InternalCallEntry{};
}
} // namespace

void RuntimeApiAddInternalCall(const char* name, const void* function)
{
    InternalCallAdd(name, function, nullptr);
}

const void* RuntimeResolveInternalCall(const char* name)
{
    std::string fullName = name != nullptr ? name : "";
    InternalCallEntry entry = InternalCallFind(fullName);
    if (entry.function == nullptr)
        ambrel::RaiseCorlibException("System", "MissingMethodException", fullName.c_str());
    return entry.function;
}

namespace ambrel
{
std::string SignatureText(const std::type_info& signature)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(signature.name(), nullptr, nullptr, &status);
    std::string text = status == 0 && demangled != nullptr ? demangled : signature.name();
    std::free(demangled);
    return text;
}

void AddTypedInternalCall(const char* name, const void* function, const std::type_info& signature)
{
    InternalCallAdd(name, function, &signature);
}

const void* ResolveTypedInternalCall(const char* name, const std::type_info& signature)
{
    std::string fullName = name != nullptr ? name : "";
    InternalCallEntry entry = InternalCallFind(fullName);
    if (entry.function == nullptr)
        RaiseCorlibException("System", "MissingMethodException", fullName.c_str());
    // Calling a native through another signature than its own reads arguments
    // from the wrong registers and returns garbage: refuse before any call.
    if (entry.signature != nullptr && *entry.signature != signature)
    {
        std::string message = fullName + ": the native is registered as " + SignatureText(*entry.signature) +
                              " but called as " + SignatureText(signature);
        RaiseCorlibException("System", "MissingMethodException", message.c_str());
    }
    return entry.function;
}
} // namespace ambrel
