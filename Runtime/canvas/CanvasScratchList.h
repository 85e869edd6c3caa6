#pragma once
// A list borrowed for the length of one walk over canvases (or cameras): the
// walks copy what they visit so that a list changing under them is never
// seen, and the copies live in buffers the thread keeps, so that a frame's
// walks allocate nothing once the buffers have grown. A walk nested inside
// another (a canvas's children, a second caller) borrows the next buffer.
#include <cstddef>
#include <memory>
#include <vector>

template <typename T>
class CanvasScratchList
{
public:
    CanvasScratchList()
    {
        Pool& pool = GetPool();
        if (pool.depth == pool.lists.size())
            pool.lists.push_back(std::make_unique<std::vector<T>>());
        m_List = pool.lists[pool.depth++].get();
        m_List->clear();
    }
    template <typename Iterator>
    CanvasScratchList(Iterator first, Iterator last)
        : CanvasScratchList()
    {
        m_List->assign(first, last);
    }
    ~CanvasScratchList()
    {
        m_List->clear();
        --GetPool().depth;
    }
    CanvasScratchList(const CanvasScratchList&) = delete;
    CanvasScratchList& operator=(const CanvasScratchList&) = delete;

    void push_back(const T& value) { m_List->push_back(value); }
    bool empty() const { return m_List->empty(); }
    size_t size() const { return m_List->size(); }
    const T& operator[](size_t index) const { return (*m_List)[index]; }
    typename std::vector<T>::const_iterator begin() const { return m_List->begin(); }
    typename std::vector<T>::const_iterator end() const { return m_List->end(); }

private:
    struct Pool
    {
        std::vector<std::unique_ptr<std::vector<T>>> lists;
        size_t depth = 0;
    };
    static Pool& GetPool()
    {
        thread_local Pool pool;
        return pool;
    }

    std::vector<T>* m_List = nullptr;
};
