#pragma once
// Where the playables' evaluations take their temporaries (clip outputs, blend
// weights, scratch poses). While a scope is open on a thread they come from
// that thread's arena: allocation bumps a cursor, freeing does nothing, and
// closing the scope rewinds the cursor, so the arena's blocks serve every
// Animator evaluated on that thread, frame after frame, without a call to the
// heap once they have grown. Outside a scope (an evaluation a test or a tool
// runs by hand) they come from the labelled job heap as before.
//
// One thread uses its own arena only; scopes nest (the inner one rewinds to
// where it started). The arena's blocks live as long as the thread.
#include <cstddef>

#include "Runtime/animation/sorvik/Allocator.h"

class AnimationEvaluationScratchScope
{
public:
    AnimationEvaluationScratchScope();
    ~AnimationEvaluationScratchScope();
    AnimationEvaluationScratchScope(const AnimationEvaluationScratchScope&) = delete;
    AnimationEvaluationScratchScope& operator=(const AnimationEvaluationScratchScope&) = delete;

private:
    size_t m_Block;
    size_t m_Offset;
};

// The allocator for one evaluation's temporaries: the thread's arena inside a
// scope, else the heap under label TempJobAlloc.
class AnimationEvaluationTemp
{
public:
    AnimationEvaluationTemp();
    AnimationEvaluationTemp(const AnimationEvaluationTemp&) = delete;
    AnimationEvaluationTemp& operator=(const AnimationEvaluationTemp&) = delete;

    sorvik::memory::Allocator& Get() const { return *m_Allocator; }

private:
    sorvik::memory::SorvikAllocator m_Heap;
    sorvik::memory::Allocator* m_Allocator;
};

// Bytes the calling thread's arena holds in its blocks (for tests and
// benchmarks).
size_t AnimationEvaluationScratchReservedBytes();
