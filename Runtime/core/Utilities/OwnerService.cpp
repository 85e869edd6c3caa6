#include "Runtime/core/Utilities/OwnerService.h"

#include <algorithm>
#include <atomic>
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

OwnerServiceSlotBase::OwnerServiceSlotBase(const char* name)
    : m_Name(name)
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

namespace
{
// Null objects run on every frame or camera, so a text already logged must cost
// no lock: the texts (literals, stable pointers) seen first are kept in a
// small lock-free table checked before the locked set, which holds the rest
// and folds equal texts at different addresses.
constexpr int kSkippedFastSlots = 64;
std::atomic<const char*> s_SkippedFast[kSkippedFastSlots];

bool SkippedTextSeen(const char* text)
{
    for (const std::atomic<const char*>& slot : s_SkippedFast)
    {
        const char* seen = slot.load(std::memory_order_acquire);
        if (seen == text)
            return true;
        if (seen == nullptr)
            return false;
    }
    return false;
}
} // namespace

void LogServiceSkippedOnce(const char* text)
{
    if (SkippedTextSeen(text))
        return;
    static std::mutex s_Lock;
    static std::set<std::string> s_Logged;
    {
        std::lock_guard<std::mutex> lock(s_Lock);
        for (std::atomic<const char*>& slot : s_SkippedFast)
        {
            if (slot.load(std::memory_order_relaxed) == nullptr)
            {
                slot.store(text, std::memory_order_release);
                break;
            }
        }
        if (!s_Logged.insert(text).second)
            return;
    }
    EngineLog(text, 0, __FILE__, __LINE__, kLogModeLog | kLogModeNoStackTrace);
}
