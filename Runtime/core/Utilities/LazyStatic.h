#pragma once
// A static holder of one object whose storage comes from the memory manager.
// The holder itself is constant-initialised; the object is made either when the
// holder registers (kCreateNow) or by the runtime initialisation table at
// start-up (kCreateAtRuntimeInit), and destroyed by the table's clean-up at
// shutdown. Declare holders at namespace scope and register them from a static
// initialiser; use the object from the main thread.
#include <cstdint>
#include <new>

#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/memory/MemoryManager.h"

class LazyStaticBase
{
public:
    enum CreationMode : int32_t
    {
        kCreateNow = 0,
        kCreateAtRuntimeInit = 1,
    };
    static constexpr int kNameCapacity = 32;

    constexpr LazyStaticBase(MemoryLabel label, int32_t alignment)
        : m_Label(label)
        , m_Alignment(alignment)
    {
    }

    const char* GetName() const { return m_Name; }
    const char* GetAreaName() const { return m_AreaName; }
    MemoryLabel GetLabel() const { return static_cast<MemoryLabel>(m_Label); }
    int32_t GetAlignment() const { return m_Alignment; }

protected:
    // Copies at most 31 characters of each; null counts as empty.
    void StoreNames(const char* name, const char* areaName);

    void* m_Object = nullptr;
    int32_t m_Label;
    int32_t m_Alignment;
    char m_Name[kNameCapacity] = {};
    char m_AreaName[kNameCapacity] = {};
};

template <typename T>
class LazyStatic : public LazyStaticBase
{
public:
    constexpr LazyStatic(MemoryLabel label, int32_t alignment = 16)
        : LazyStaticBase(label, alignment)
    {
    }

    void Register(const char* name, const char* areaName, CreationMode mode, int32_t order)
    {
        StoreNames(name, areaName);
        if (mode == kCreateNow)
            Create(this);
        RegisterRuntimeInitCallbacks(mode == kCreateAtRuntimeInit ? &Create : nullptr, &Destroy, order, this);
    }

    // Runtime initialisation callbacks; the user data is the holder.
    static void Create(void* holder)
    {
        LazyStatic& self = *static_cast<LazyStatic*>(holder);
        if (self.m_Object != nullptr)
            return;
        const size_t alignment = static_cast<size_t>(self.m_Alignment) > alignof(T) ? self.m_Alignment : alignof(T);
        void* memory = AllocateLabeled(sizeof(T), alignment, self.GetLabel(), kAllocateOptionNone, __FILE__, __LINE__);
        if (memory != nullptr)
            self.m_Object = new (memory) T();
    }
    static void Destroy(void* holder)
    {
        LazyStatic& self = *static_cast<LazyStatic*>(holder);
        if (self.m_Object == nullptr)
            return;
        static_cast<T*>(self.m_Object)->~T();
        FreeLabeled(self.m_Object, self.GetLabel());
        self.m_Object = nullptr;
    }

    // Null before creation and after destruction.
    T* Get() const { return static_cast<T*>(m_Object); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
};
