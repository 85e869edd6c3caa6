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
