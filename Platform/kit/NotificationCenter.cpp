/*
 * Keeps registrations in one vector in the order they were made and calls the matching ones in
 * that order, on the caller's thread, before Post returns. Each registration gets its own serial,
 * so a delivery can refer to an entry while handlers change the vector. Nothing here takes a lock,
 * so calls from several threads must not overlap.
 */
#include "Platform/kit/NotificationCenter.h"

#include <algorithm>
#include <set>

namespace kit
{
NotificationCenter& NotificationCenter::Default()
{
    static NotificationCenter center;
    return center;
}

void NotificationCenter::AddObserver(const void* observer, const std::string& name, Handler handler, const void* sender)
{
    // Duplicates are not merged: registering the same observer and name twice makes two entries,
    // and one post then calls both handlers.
    m_Entries.push_back(Entry{m_NextSerial++, observer, name, sender, std::move(handler)});
}

void NotificationCenter::RemoveObserver(const void* observer)
{
    m_Entries.erase(std::remove_if(m_Entries.begin(), m_Entries.end(),
                                   [&](const Entry& entry) { return entry.observer == observer; }),
                    m_Entries.end());
}

void NotificationCenter::RemoveObserver(const void* observer, const std::string& name)
{
    m_Entries.erase(std::remove_if(m_Entries.begin(), m_Entries.end(),
                                   [&](const Entry& entry)
                                   { return entry.observer == observer && entry.name == name; }),
                    m_Entries.end());
}

void NotificationCenter::Post(const Notification& notification)
{
    // Handlers may add or remove observers: walk the serials that matched when
    // the post began and look each up again before calling it.
    std::vector<uint64_t> serials;
    for (const Entry& entry : m_Entries)
        if (entry.name == notification.name && (entry.sender == nullptr || entry.sender == notification.object))
            serials.push_back(entry.serial);
    for (uint64_t serial : serials)
    {
        // An iterator or index kept across calls could go stale when a handler adds or removes
        // entries; a removed serial is just not found.
        auto it = std::find_if(m_Entries.begin(), m_Entries.end(), [&](const Entry& e) { return e.serial == serial; });
        if (it == m_Entries.end())
            continue;
        // Called through a copy, since a handler that removes its own observer destroys the stored
        // function while it is still running.
        Handler handler = it->handler;
        handler(notification);
    }
}

std::vector<std::string> NotificationCenter::ObservedNames(const void* observer) const
{
    // The set sorts the names and folds repeated registrations into one.
    std::set<std::string> names;
    for (const Entry& entry : m_Entries)
        if (entry.observer == observer)
            names.insert(entry.name);
    return {names.begin(), names.end()};
}

void NotificationCenter::RemoveAll()
{
    m_Entries.clear();
}
} // namespace kit
