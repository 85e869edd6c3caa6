#pragma once
// kit::NotificationCenter: named notifications with an optional sender object
// and a small text dictionary, delivered synchronously on the posting (main)
// thread to the observers registered for that name (and that sender, or any
// sender). An observer removed while a post is delivering is not called
// afterwards; one added during a post is first called by the next post.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kit
{
struct Notification
{
    std::string name;
    const void* object = nullptr;
    std::map<std::string, std::string> userInfo;
    const void* payload = nullptr; // a typed record some notifications carry
};

class NotificationCenter
{
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& Default();

    // A null sender observes every sender.
    void AddObserver(const void* observer, const std::string& name, Handler handler, const void* sender = nullptr);
    void RemoveObserver(const void* observer);
    void RemoveObserver(const void* observer, const std::string& name);
    void Post(const Notification& notification);
    void Post(const std::string& name, const void* object = nullptr) { Post(Notification{name, object, {}, nullptr}); }

    // Names the observer is registered for, sorted (for tests and diagnostics).
    std::vector<std::string> ObservedNames(const void* observer) const;
    void RemoveAll();

private:
    struct Entry
    {
        uint64_t serial;
        const void* observer;
        std::string name;
        const void* sender;
        Handler handler;
    };
    std::vector<Entry> m_Entries;
    uint64_t m_NextSerial = 1;
};
} // namespace kit
