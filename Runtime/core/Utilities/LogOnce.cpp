#include "Runtime/core/Utilities/LogOnce.h"

#include <set>
#include <utility>

#include "Runtime/core/Containers/StlAllocator.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Utilities/LazyStatic.h"

namespace
{
struct LoggedMessageKey
{
    core::string message;
    int32_t mode;
    int32_t instanceID;

    bool operator<(const LoggedMessageKey& other) const
    {
        if (instanceID != other.instanceID)
            return instanceID < other.instanceID;
        if (mode != other.mode)
            return mode < other.mode;
        return core::string::Compare(message, other.message) < 0;
    }
};

using LoggedMessageSet =
    std::set<LoggedMessageKey, std::less<LoggedMessageKey>, StlAllocator<LoggedMessageKey, kMemUtility>>;

constinit LazyStatic<LoggedMessageSet> s_LogMessages(kMemUtility, 16);

[[maybe_unused]] const bool s_LogMessagesRegistered =
    (s_LogMessages.Register("LogMessages", "", LazyStaticBase::kCreateAtRuntimeInit, 0), true);
} // namespace

void LogUnlessRepeated(const core::string& message, int32_t mode, int32_t instanceID)
{
    LoggedMessageSet* logged = s_LogMessages.Get();
    if (logged != nullptr)
    {
        // An owned copy: a borrowed message would leave the key pointing at
        // characters the caller may free.
        LoggedMessageKey key{core::string(), mode, instanceID};
        key.message.Assign(message.data(), message.size());
        if (!logged->insert(std::move(key)).second)
            return;
    }
    EngineLog(message.c_str(), 0, nullptr, 0, static_cast<uint32_t>(mode), instanceID);
}

void ClearLoggedMessages()
{
    if (LoggedMessageSet* logged = s_LogMessages.Get())
        logged->clear();
}
