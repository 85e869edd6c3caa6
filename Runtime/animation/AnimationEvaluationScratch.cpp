/*
 * Hands out temporary memory by moving a cursor through a per-thread list of blocks. A scope saves
 * the cursor when it opens and puts it back when it closes, which frees everything handed out in
 * between at once. The depth counter tells a new AnimationEvaluationTemp whether a scope is open
 * and so whether to use the arena or its own heap allocator.
 */
#include "Runtime/animation/AnimationEvaluationScratch.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace
{
// Most trees' temporaries fit one block; a larger request gets a block of its
// own size.
constexpr size_t kArenaBlockSize = 64 * 1024;
// No evaluation asks for more at once; a size past it is refused (null), as
// the heap would refuse an impossible one.
constexpr size_t kArenaLargestRequest = size_t(1) << 30;

class EvaluationArena final : public sorvik::memory::Allocator
{
public:
    struct Block
    {
        std::unique_ptr<unsigned char[]> data;
        size_t size = 0;
    };

    void* Allocate(size_t size, size_t alignment) override
    {
        if (size > kArenaLargestRequest || alignment == 0 || (alignment & (alignment - 1)) != 0 || alignment > 4096)
            return nullptr;
        // The current block, then the free ones after it, then a new one
        // placed after the current block.
        for (size_t b = m_Block; b < m_Blocks.size(); ++b)
        {
            // Blocks past the cursor hold nothing live, so they are tried from their start.
            const size_t start = b == m_Block ? m_Offset : 0;
            if (void* pointer = Fit(b, start, size, alignment))
                return pointer;
        }
        Block block;
        // The added alignment covers the worst padding, so the Fit below succeeds: 100000 bytes
        // aligned to 64 get a block of 100064.
        block.size = std::max(kArenaBlockSize, size + alignment);
        block.data.reset(new (std::nothrow) unsigned char[block.size]);
        if (block.data == nullptr)
            return nullptr;
        // Inserting after the current block leaves earlier indices unchanged, so cursors saved by
        // open scopes stay valid. Moving a Block keeps its buffer in place.
        const size_t at = m_Blocks.empty() ? 0 : m_Block + 1;
        m_Blocks.insert(m_Blocks.begin() + static_cast<std::ptrdiff_t>(at), std::move(block));
        return Fit(at, 0, size, alignment);
    }
    void Deallocate(void*) override {}

    size_t m_Block = 0;
    size_t m_Offset = 0;
    int32_t m_Depth = 0;
    std::vector<Block> m_Blocks;

private:
    void* Fit(size_t b, size_t start, size_t size, size_t alignment)
    {
        const Block& block = m_Blocks[b];
        const uintptr_t base = reinterpret_cast<uintptr_t>(block.data.get());
        // With an aligned base, start 10 and alignment 16 give offset 16.
        const uintptr_t aligned = (base + start + (alignment - 1)) & ~(uintptr_t(alignment) - 1);
        const size_t offset = static_cast<size_t>(aligned - base);
        // Testing the offset first keeps the subtraction from wrapping. The cursor moves only on
        // success.
        if (offset > block.size || size > block.size - offset)
            return nullptr;
        m_Block = b;
        m_Offset = offset + size;
        return reinterpret_cast<void*>(aligned);
    }
};

EvaluationArena& ThreadArena()
{
    thread_local EvaluationArena arena;
    return arena;
}
} // namespace

AnimationEvaluationScratchScope::AnimationEvaluationScratchScope()
{
    EvaluationArena& arena = ThreadArena();
    m_Block = arena.m_Block;
    m_Offset = arena.m_Offset;
    ++arena.m_Depth;
}

// Scopes must close in reverse order, on the thread that opened them.
AnimationEvaluationScratchScope::~AnimationEvaluationScratchScope()
{
    EvaluationArena& arena = ThreadArena();
    arena.m_Block = m_Block;
    arena.m_Offset = m_Offset;
    --arena.m_Depth;
}

AnimationEvaluationTemp::AnimationEvaluationTemp()
    : m_Heap(kMemTempJobAlloc)
    , m_Allocator(&m_Heap)
{
    EvaluationArena& arena = ThreadArena();
    if (arena.m_Depth > 0)
        m_Allocator = &arena;
}

size_t AnimationEvaluationScratchReservedBytes()
{
    size_t total = 0;
    for (const EvaluationArena::Block& block : ThreadArena().m_Blocks)
        total += block.size;
    return total;
}
