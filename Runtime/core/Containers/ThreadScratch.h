#pragma once
// An object the calling thread lends for the length of one scope, so that a
// per-frame step that fills lists keeps their capacity from one frame to the
// next and allocates nothing once they have grown. Borrowed by nesting depth:
// a scope opened inside another (a render a callback starts, a second caller)
// gets the next object, never the one in use. The object keeps what the last
// borrower left in it: the borrower resets what it reads.
#include <cstddef>
#include <memory>
#include <vector>

template <typename T>
class ThreadScratch
{
public:
    ThreadScratch()
    {
        Pool& pool = GetPool();
        if (pool.depth == pool.items.size())
            pool.items.push_back(std::make_unique<T>());
        m_Item = pool.items[pool.depth++].get();
    }
    ~ThreadScratch() { --GetPool().depth; }
    ThreadScratch(const ThreadScratch&) = delete;
    ThreadScratch& operator=(const ThreadScratch&) = delete;

    T& operator*() const { return *m_Item; }
    T* operator->() const { return m_Item; }

private:
    struct Pool
    {
        std::vector<std::unique_ptr<T>> items;
        size_t depth = 0;
    };
    static Pool& GetPool()
    {
        thread_local Pool pool;
        return pool;
    }

    T* m_Item = nullptr;
};
