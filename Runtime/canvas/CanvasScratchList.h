#pragma once
// A list borrowed for the length of one walk over canvases (or cameras): the
// walks copy what they visit so that a list changing under them is never
// seen, and the copies live in buffers the thread keeps, so that a frame's
// walks allocate nothing once the buffers have grown. A walk nested inside
// another (a canvas's children, a second caller) borrows the next buffer.
#include <vector>

#include "Runtime/core/Containers/ThreadScratch.h"

template <typename T>
class CanvasScratchList
{
public:
    CanvasScratchList() { m_List->clear(); }
    template <typename Iterator>
    CanvasScratchList(Iterator first, Iterator last)
    {
        m_List->assign(first, last);
    }
    ~CanvasScratchList() { m_List->clear(); }
    CanvasScratchList(const CanvasScratchList&) = delete;
    CanvasScratchList& operator=(const CanvasScratchList&) = delete;

    void push_back(const T& value) { m_List->push_back(value); }
    bool empty() const { return m_List->empty(); }
    size_t size() const { return m_List->size(); }
    const T& operator[](size_t index) const { return (*m_List)[index]; }
    typename std::vector<T>::const_iterator begin() const { return m_List->cbegin(); }
    typename std::vector<T>::const_iterator end() const { return m_List->cend(); }

private:
    // The thread's buffers, borrowed by nesting depth.
    ThreadScratch<std::vector<T>> m_List;
};
