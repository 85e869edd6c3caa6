#pragma once
// Weak references of the sound layer: the referenced object owns a shared
// block (label Audio) whose target it clears when it goes; every weak copy
// holds one reference on the block and reads the target on use. The count is
// atomic (the loading thread copies a clip's weak pointer); the target is
// written on the main thread only.
#include <atomic>
#include <cstdint>

struct WeakPtrSharedData
{
    std::atomic<int32_t> references{1};
    void* target = nullptr;
};

WeakPtrSharedData* AudioWeakCreate(void* target);
void AudioWeakRetain(WeakPtrSharedData* shared);
void AudioWeakDrop(WeakPtrSharedData* shared);

template <typename T>
class WeakPtr
{
public:
    WeakPtr() = default;
    explicit WeakPtr(WeakPtrSharedData* shared)
        : m_Shared(shared)
    {
        if (m_Shared != nullptr)
            AudioWeakRetain(m_Shared);
    }
    WeakPtr(const WeakPtr& other)
        : WeakPtr(other.m_Shared)
    {
    }
    WeakPtr& operator=(const WeakPtr& other)
    {
        if (other.m_Shared != m_Shared)
        {
            WeakPtrSharedData* old = m_Shared;
            m_Shared = other.m_Shared;
            if (m_Shared != nullptr)
                AudioWeakRetain(m_Shared);
            if (old != nullptr)
                AudioWeakDrop(old);
        }
        return *this;
    }
    ~WeakPtr()
    {
        if (m_Shared != nullptr)
            AudioWeakDrop(m_Shared);
    }

    T* Get() const { return m_Shared != nullptr ? static_cast<T*>(m_Shared->target) : nullptr; }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const WeakPtr& other) const { return Get() == other.Get(); }
    WeakPtrSharedData* Shared() const { return m_Shared; }

private:
    WeakPtrSharedData* m_Shared = nullptr;
};

// An intrusive doubly linked ring; the head is a node without owner.
template <typename T>
struct AudioListNode
{
    AudioListNode* prev = this;
    AudioListNode* next = this;
    T* owner = nullptr;

    AudioListNode() = default;
    explicit AudioListNode(T* o)
        : owner(o)
    {
    }
    AudioListNode(const AudioListNode&) = delete;
    AudioListNode& operator=(const AudioListNode&) = delete;
    ~AudioListNode() { Unlink(); }

    bool IsLinked() const { return next != this; }
    void Unlink()
    {
        prev->next = next;
        next->prev = prev;
        prev = next = this;
    }
    // Links this node at the end of the list whose head is given.
    void AppendTo(AudioListNode& head)
    {
        Unlink();
        prev = head.prev;
        next = &head;
        head.prev->next = this;
        head.prev = this;
    }
    bool Empty() const { return next == this; }

    // Visits every owner from the first; the next node is taken before the
    // visit, so the visited node may unlink itself.
    template <typename TFunction>
    void ForEach(TFunction fn)
    {
        for (AudioListNode* node = next; node != this;)
        {
            AudioListNode* following = node->next;
            fn(node->owner);
            node = following;
        }
    }
};
