#include "Runtime/core/Utilities/OwnerService.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "Runtime/core/EngineLog.h"

namespace
{
// Made on first use, so slots defined in any translation unit can join it
// while static objects are constructed.
std::vector<const OwnerServiceSlotBase*>& SlotList()
{
    static std::vector<const OwnerServiceSlotBase*> s_Slots;
    return s_Slots;
}
} // namespace

OwnerServiceSlotBase::OwnerServiceSlotBase(const char* name) : m_Name(name)
{
    SlotList().push_back(this);
}

const std::vector<const OwnerServiceSlotBase*>& OwnerServiceSlotBase::All()
{
    return SlotList();
}

std::vector<std::string> ServicesNotPresent()
{
    std::vector<std::string> names;
    for (const OwnerServiceSlotBase* slot : SlotList())
        if (!slot->IsPresent())
            names.emplace_back(slot->Name());
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::string ServicesNotPresentLine()
{
    const std::vector<std::string> names = ServicesNotPresent();
    std::string line = "Services not present: ";
    if (names.empty())
        return line + "none";
    for (size_t i = 0; i < names.size(); ++i)
    {
        if (i != 0)
            line += ", ";
        line += names[i];
    }
    return line;
}

void LogServiceSkippedOnce(const char* text)
{
    static std::mutex s_Lock;
    static std::set<std::string> s_Logged;
    {
        std::lock_guard<std::mutex> lock(s_Lock);
        if (!s_Logged.insert(text).second)
            return;
    }
    EngineLog(text, 0, __FILE__, __LINE__, kLogModeLog | kLogModeNoStackTrace);
}
