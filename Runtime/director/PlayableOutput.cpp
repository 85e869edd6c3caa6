/*
 * Ties an output to its source playable through versioned handles, so a source that has gone
 * resolves to null instead of a dangling pointer.
 */
#include "Runtime/director/PlayableOutput.h"

PlayableOutput::PlayableOutput(uint32_t nameHash)
    : m_ListNode(this)
    , m_NameHash(nameHash)
{
}

PlayableOutput::~PlayableOutput()
{
    // Release normally gave the node back already; an output deleted without
    // it must not keep a live handle to freed memory.
    ReleasePlayableHandleNode(PlayableHandlePool::kOutputs, m_HandleNode);
    m_HandleNode = nullptr;
}

void PlayableOutput::Release()
{
    ReleasePlayableHandleNode(PlayableHandlePool::kOutputs, m_HandleNode);
    // Nulled so that the destructor does not give the same node back a second time.
    m_HandleNode = nullptr;
}

bool PlayableOutput::SetSourcePlayable(Playable* playable)
{
    if (playable == nullptr)
    {
        m_Source = NullPlayableHandle();
        return true;
    }
    // An untyped playable fits every output; otherwise the types must match, and a refusal leaves
    // both m_Source and m_SourceChanged untouched.
    if (playable->GetOutputType() != kPlayableOutputTypeAny && playable->GetOutputType() != GetOutputType())
        return false;
    m_SourceChanged = true;
    m_Source = playable->GetHandle();
    if (playable->IsDestroyed())
        NotePlayableSourceLoss();
    return true;
}

PlayableHandle PlayableOutput::GetHandle()
{
    // The node is taken on first request and kept, so later calls return the same handle until
    // Release.
    if (m_HandleNode == nullptr)
        m_HandleNode = AcquirePlayableHandleNode(PlayableHandlePool::kOutputs, this);
    if (m_HandleNode == nullptr)
        return NullGraphHandle();
    return PlayableHandle{&m_HandleNode->header, m_HandleNode->header.version};
}

Playable* PlayableOutput::GetLiveSourcePlayable() const
{
    Playable* source = ResolvePlayable(m_Source);
    return source != nullptr && !source->IsDestroyed() ? source : nullptr;
}
