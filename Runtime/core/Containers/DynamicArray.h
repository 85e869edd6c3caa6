#pragma once
// The engine's growable array. Its storage is taken, resized and freed under its
// own memory label with the alignment given as the second template argument.
//
// Rules:
// - Growth doubles (minimum 1); Reserve never shrinks; exact reserves are used
//   where the final size is known (copying).
// - The array may wrap storage it does not own (bit 63 of m_capacity). Wrapped
//   storage is never freed, reallocated or moved; the first growth (and any
//   erase) copies it into owned storage. Element access through a non-const
//   reference writes the wrapped memory itself, so wrap only writable memory
//   when you mean to write it.
// - Elements of trivially copyable types are moved with the block (reallocation)
//   and new ones are left uninitialised. Other types are constructed,
//   moved and destroyed one by one, and new ones are value-initialised.
// - A failed allocation (already reported by the allocation entry points) leaves
//   the array as it was; the operation that needed the room then does nothing.
// - Not synchronised.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "Runtime/core/Assert.h"
#include "Runtime/memory/MemoryManager.h"

template <typename T, size_t Align = alignof(T)>
class dynamic_array
{
public:
    static constexpr uint64_t kNotOwnedBit = uint64_t(1) << 63;
    static constexpr bool kTrivial = std::is_trivially_copyable_v<T>;
    // The most elements whose bytes can be counted in a size_t; a larger
    // request would wrap the byte count and take a block far smaller than the
    // size the array then reports. (Below it, a size no allocator can give is
    // an allocation failure like any other.)
    static constexpr size_t kMaxCapacity = SIZE_MAX / sizeof(T);

    explicit dynamic_array(MemoryLabel label = kMemDynamicArray)
        : m_data(nullptr)
        , m_label(label)
        , m_size(0)
        , m_capacity(0)
    {
    }
    // Same label as the source; reserves exactly its size.
    dynamic_array(const dynamic_array& other)
        : dynamic_array(other.m_label)
    {
        CopyFrom(other);
    }
    dynamic_array(dynamic_array&& other) noexcept
        : m_data(other.m_data)
        , m_label(other.m_label)
        , m_size(other.m_size)
        , m_capacity(other.m_capacity)
    {
        other.m_data = nullptr;
        other.m_size = 0;
        other.m_capacity = 0;
    }
    ~dynamic_array() { FreeStorage(); }

    // Keeps this array's label.
    dynamic_array& operator=(const dynamic_array& other)
    {
        if (this != &other)
        {
            Clear();
            if (!OwnsData())
                FreeStorage();
            CopyFrom(other);
        }
        return *this;
    }
    // Takes the other's storage when it was taken under the same label (or is not
    // owned); otherwise copies, because a block must be freed under its label.
    dynamic_array& operator=(dynamic_array&& other) noexcept
    {
        if (this == &other)
            return *this;
        if (other.OwnsData() && other.m_data != nullptr && other.m_label != m_label)
            return *this = static_cast<const dynamic_array&>(other);
        FreeStorage();
        m_data = other.m_data;
        m_size = other.m_size;
        m_capacity = other.m_capacity;
        other.m_data = nullptr;
        other.m_size = 0;
        other.m_capacity = 0;
        return *this;
    }

    // Wraps size elements that somebody else owns and that outlive the array.
    void AssignExternal(T* data, size_t size)
    {
        FreeStorage();
        if (data == nullptr)
            return;
        m_data = data;
        m_size = size;
        m_capacity = static_cast<uint64_t>(size) | kNotOwnedBit;
    }

    // False when the allocation failed (the array is then unchanged).
    bool Reserve(size_t capacity)
    {
        if (this->capacity() >= capacity)
            return true;
        return MoveToBlock(capacity);
    }

    void Resize(size_t size, bool exact = false)
    {
        const size_t available = capacity();
        if (available < size && !Reserve(exact ? size : Larger(size, 2 * available)))
            return;
        if constexpr (!kTrivial)
        {
            for (size_t i = m_size; i < size; ++i)
                new (m_data + i) T();
            if (OwnsData())
                DestroyRange(size, m_size);
        }
        m_size = size;
    }

    // Sets the elements from the old size to the new one; writes nothing when the
    // array did not grow.
    void ResizeFill(size_t size, const T& value, bool exact = false)
    {
        const size_t oldSize = m_size;
        if (size <= oldSize)
        {
            Resize(size, exact);
            return;
        }
        const T copy(value); // the value may be one of our own elements
        const size_t available = capacity();
        if (available < size && !Reserve(exact ? size : Larger(size, 2 * available)))
            return;
        for (size_t i = oldSize; i < size; ++i)
            new (m_data + i) T(copy);
        m_size = size;
    }

    void PushBack(const T& value)
    {
        if (capacity() < m_size + 1)
        {
            const T copy(value); // the value may be one of our own elements
            if (!Reserve(capacity() == 0 ? 1 : 2 * capacity()))
                return;
            new (m_data + m_size) T(copy);
        }
        else
        {
            new (m_data + m_size) T(value);
        }
        ++m_size;
    }

    void PopBack()
    {
        if (!VELTO_ASSERT(m_size > 0, "dynamic_array::PopBack(): the array is empty"))
            return;
        --m_size;
        if constexpr (!kTrivial)
        {
            if (OwnsData())
                m_data[m_size].~T();
        }
    }

    // Moves the elements from position up by count and stores count copies of
    // value at position. A position past the size is reported and inserts
    // nothing.
    void Insert(size_t position, size_t count, const T& value)
    {
        if (!VELTO_ASSERT(position <= m_size, "dynamic_array::Insert(): position %zu past the end (%zu elements)",
                          position, size()))
            return;
        if (count == 0)
            return;
        const size_t oldSize = m_size;
        if (!VELTO_ASSERT(count <= kMaxCapacity - oldSize,
                          "dynamic_array::Insert(): %zu elements after %zu exceed the addressable size", count,
                          oldSize))
            return;
        const size_t newSize = oldSize + count;
        const T copy(value);
        if (capacity() < newSize && !Reserve(Larger(2 * capacity(), newSize)))
            return;
        if constexpr (kTrivial)
        {
            std::memmove(static_cast<void*>(m_data + position + count), m_data + position,
                         (oldSize - position) * sizeof(T));
            for (size_t i = position; i < position + count; ++i)
                m_data[i] = copy;
        }
        else
        {
            for (size_t i = oldSize; i-- > position;)
            {
                if (i + count >= oldSize)
                    new (m_data + i + count) T(std::move(m_data[i]));
                else
                    m_data[i + count] = std::move(m_data[i]);
            }
            for (size_t i = position; i < position + count; ++i)
            {
                if (i < oldSize)
                    m_data[i] = copy;
                else
                    new (m_data + i) T(copy);
            }
        }
        m_size = newSize;
    }

    // Removes count elements at position, or those up to the end when fewer
    // remain; wrapped storage is copied first. Removing from a position at or
    // past the end is reported and removes nothing.
    void Erase(size_t position, size_t count = 1)
    {
        if (count == 0)
            return;
        if (!VELTO_ASSERT(position < m_size, "dynamic_array::Erase(): position %zu past the end (%zu elements)",
                          position, size()))
            return;
        if (count > m_size - position)
            count = m_size - position;
        if (!OwnsData() && !MoveToBlock(m_size))
            return;
        if constexpr (kTrivial)
        {
            std::memmove(static_cast<void*>(m_data + position), m_data + position + count,
                         (m_size - position - count) * sizeof(T));
        }
        else
        {
            for (size_t i = position; i + count < m_size; ++i)
                m_data[i] = std::move(m_data[i + count]);
            DestroyRange(m_size - count, m_size);
        }
        m_size -= count;
    }

    // Size 0; the storage stays.
    void Clear()
    {
        if (OwnsData())
            DestroyRange(0, m_size);
        m_size = 0;
    }

    // Owned storage is cut to exactly the size; wrapped storage is left alone.
    void ShrinkToFit()
    {
        if (!OwnsData() || capacity() == m_size)
            return;
        if (m_size == 0)
        {
            FreeStorage();
            return;
        }
        if constexpr (kTrivial)
        {
            void* block =
                ReallocateLabeled(m_data, m_size * sizeof(T), Align, m_label, kAllocateOptionNone, __FILE__, __LINE__);
            if (block == nullptr)
                return;
            m_data = static_cast<T*>(block);
            m_capacity = m_size;
        }
        else
        {
            MoveToBlock(m_size);
        }
    }

    // Frees owned storage and leaves an empty owned array.
    void FreeStorage()
    {
        if (OwnsData() && m_data != nullptr)
        {
            DestroyRange(0, m_size);
            FreeLabeled(m_data, m_label);
        }
        m_data = nullptr;
        m_size = 0;
        m_capacity = 0;
    }

    // Only before the array owns a block: a block is freed under its own label.
    void SetLabel(MemoryLabel label)
    {
        if (VELTO_ASSERT(!OwnsData() || m_data == nullptr,
                         "dynamic_array::SetLabel(): the array already owns storage (%zu of %zu elements in use)",
                         m_size, capacity()))
            m_label = label;
    }
    MemoryLabel GetLabel() const { return m_label; }
    bool OwnsData() const { return (m_capacity & kNotOwnedBit) == 0; }

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    size_t capacity() const { return m_capacity & ~kNotOwnedBit; }
    T* data() { return m_data; }
    const T* data() const { return m_data; }
    T* begin() { return m_data; }
    T* end() { return m_data + m_size; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_size; }
    T& operator[](size_t index) { return m_data[index]; }
    const T& operator[](size_t index) const { return m_data[index]; }
    T& front() { return m_data[0]; }
    const T& front() const { return m_data[0]; }
    T& back() { return m_data[m_size - 1]; }
    const T& back() const { return m_data[m_size - 1]; }

private:
    static size_t Larger(size_t a, size_t b) { return a > b ? a : b; }

    void DestroyRange(size_t first, size_t last)
    {
        if constexpr (!kTrivial)
        {
            for (size_t i = first; i < last; ++i)
                m_data[i].~T();
        }
        else
        {
            (void)first;
            (void)last;
        }
    }

    T* AllocateBlock(size_t capacity)
    {
        return static_cast<T*>(
            AllocateLabeled(capacity * sizeof(T), Align, m_label, kAllocateOptionNone, __FILE__, __LINE__));
    }

    // Moves the elements into storage of exactly this capacity (at least the
    // size), which is then owned.
    bool MoveToBlock(size_t capacity)
    {
        if (!VELTO_ASSERT(capacity <= kMaxCapacity,
                          "dynamic_array::Reserve(): %zu elements of %zu bytes exceed the addressable size", capacity,
                          sizeof(T)))
            return false;
        T* block = nullptr;
        if (!OwnsData())
        {
            // Wrapped elements are copied, never moved from or freed.
            block = AllocateBlock(capacity);
            if (block == nullptr)
                return false;
            if constexpr (kTrivial)
            {
                if (m_size != 0)
                    std::memcpy(static_cast<void*>(block), m_data, m_size * sizeof(T));
            }
            else
            {
                for (size_t i = 0; i < m_size; ++i)
                    new (block + i) T(m_data[i]);
            }
        }
        else if constexpr (kTrivial)
        {
            if (m_data == nullptr)
                block = AllocateBlock(capacity);
            else
                block = static_cast<T*>(ReallocateLabeled(m_data, capacity * sizeof(T), Align, m_label,
                                                          kAllocateOptionNone, __FILE__, __LINE__));
            if (block == nullptr)
                return false;
        }
        else
        {
            block = AllocateBlock(capacity);
            if (block == nullptr)
                return false;
            for (size_t i = 0; i < m_size; ++i)
            {
                new (block + i) T(std::move(m_data[i]));
                m_data[i].~T();
            }
            if (m_data != nullptr)
                FreeLabeled(m_data, m_label);
        }
        m_data = block;
        m_capacity = capacity;
        return true;
    }

    void CopyFrom(const dynamic_array& other)
    {
        if (!Reserve(other.m_size))
            return;
        if constexpr (kTrivial)
        {
            if (other.m_size != 0)
                std::memcpy(static_cast<void*>(m_data), other.m_data, other.m_size * sizeof(T));
        }
        else
        {
            for (size_t i = 0; i < other.m_size; ++i)
                new (m_data + i) T(other.m_data[i]);
        }
        m_size = other.m_size;
    }

    T* m_data;
    MemoryLabel m_label;
    uint64_t m_size;
    uint64_t m_capacity;
};
