#pragma once
// Objects handed out and taken back, so that a structure made and dropped
// every frame (a cull's visible lists, a render's node queue) reuses the
// lists of an earlier one instead of growing new ones. Any thread may take
// or give back; an object given back keeps its capacity and its contents,
// so the taker resets what it reads. At most kKept objects wait in the pool:
// more given back at once are freed, so a burst does not pin memory for the
// rest of the run.
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

template <typename T>
class RecycledPool
{
public:
    static constexpr size_t kKept = 8;

    static std::unique_ptr<T> Take()
    {
        Pool& pool = GetPool();
        {
            std::lock_guard<std::mutex> lock(pool.mutex);
            if (!pool.items.empty())
            {
                std::unique_ptr<T> item = std::move(pool.items.back());
                pool.items.pop_back();
                return item;
            }
        }
        return std::make_unique<T>();
    }

    static void GiveBack(std::unique_ptr<T> item)
    {
        if (item == nullptr)
            return;
        Pool& pool = GetPool();
        std::lock_guard<std::mutex> lock(pool.mutex);
        if (pool.items.size() < kKept)
        {
            if (pool.items.capacity() == 0)
                pool.items.reserve(kKept);
            pool.items.push_back(std::move(item));
        }
        // Otherwise the item is freed as it goes out of scope.
    }

private:
    struct Pool
    {
        std::mutex mutex;
        std::vector<std::unique_ptr<T>> items;
    };
    // Made on first use and never destroyed, so that an object given back
    // while statics are torn down (one owned by a static) still finds it;
    // what it holds stays reachable to the end.
    static Pool& GetPool()
    {
        static Pool* const pool = new Pool();
        return *pool;
    }
};

// The storage of objects of one type made with new and deleted from any thread
// every frame (a render's shared scene and loop context, a cull's job data,
// each dropped by whichever thread lets go last): the type's own operator new
// and delete take and give back blocks here, so that a block freed by one
// frame serves the next. Each object is still built and destroyed as usual.
// At most kKept blocks wait; more given back at once go to the heap.
//
//     struct Job
//     {
//         static void* operator new(size_t size) { return RecycledBlocks<Job>::Take(size); }
//         static void operator delete(void* block, size_t size) { RecycledBlocks<Job>::GiveBack(block, size); }
//     };
template <typename T>
class RecycledBlocks
{
public:
    static constexpr size_t kKept = 8;

    // size is what the new-expression asks for: sizeof(T) for T itself; a
    // type derived from T that is larger gets a block of its own.
    static void* Take(size_t size)
    {
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "the blocks have new's default alignment");
        if (size == sizeof(T))
        {
            Pool& pool = GetPool();
            std::lock_guard<std::mutex> lock(pool.mutex);
            if (pool.count > 0)
                return pool.blocks[--pool.count];
        }
        return ::operator new(size < sizeof(T) ? sizeof(T) : size);
    }

    static void GiveBack(void* block, size_t size) noexcept
    {
        if (block == nullptr)
            return;
        if (size == sizeof(T))
        {
            Pool& pool = GetPool();
            std::lock_guard<std::mutex> lock(pool.mutex);
            if (pool.count < kKept)
            {
                pool.blocks[pool.count++] = block;
                return;
            }
        }
        ::operator delete(block);
    }

private:
    struct Pool
    {
        std::mutex mutex;
        void* blocks[kKept] = {};
        size_t count = 0;
    };
    // Made on first use and never destroyed, as RecycledPool's: an object
    // deleted while statics are torn down still finds it.
    static Pool& GetPool()
    {
        static Pool* const pool = new Pool();
        return *pool;
    }
};
