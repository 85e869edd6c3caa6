#pragma once
// PlayableOutput: where a graph's results leave it. An output names one source
// playable (by handle) and is evaluated by pulling that playable's tree; after
// its graph's stage is evaluated the manager calls the callbacks the output
// collected, once per callback with every output that registered it.
//
// Outputs belong to their graph and are deleted with it; main thread only,
// except that an evaluation (possibly on a job worker) sets sourceChanged.
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/director/Playable.h"

class Object;

// Called after a stage's graphs are evaluated, with every output of the stage
// that collected this callback.
using PlayableOutputCallback = void (*)(PlayableOutput* const* outputs, size_t count);

struct PlayableOutputCallbackStage
{
    PlayableOutputCallback callback = nullptr;
    int32_t stage = 0;
};

class PlayableOutput
{
public:
    explicit PlayableOutput(uint32_t nameHash);
    virtual ~PlayableOutput();
    PlayableOutput(const PlayableOutput&) = delete;
    PlayableOutput& operator=(const PlayableOutput&) = delete;

    // Gives the handle node back to the output pool; called before deletion.
    virtual void Release();
    virtual int32_t GetOutputType() const = 0;
    // Appends the {callback, stage} pairs that must run after that stage.
    virtual void CollectCallbacks(dynamic_array<PlayableOutputCallbackStage>& list) = 0;
    // Null clears the source. A playable whose output type is neither "any" nor
    // this output's type is refused and the source stays as it was.
    virtual bool SetSourcePlayable(Playable* playable);
    virtual void OnObjectDestroyed(Object* object) { (void)object; }
    virtual void OnSourceChanged() = 0;

    PlayableHandle GetHandle();
    // The source, null when its handle is stale; the second form is null for a
    // destroyed source too.
    Playable* GetSourcePlayable() const { return ResolvePlayable(m_Source); }
    Playable* GetLiveSourcePlayable() const;
    const PlayableHandle& GetSourceHandle() const { return m_Source; }
    float GetWeight() const { return m_Weight; }
    void SetWeight(float weight) { m_Weight = weight; }
    uint32_t GetNameHash() const { return m_NameHash; }
    int32_t GetSourceOutputPort() const { return m_SourceOutputPort; }
    bool GetSourceChanged() const { return m_SourceChanged; }
    void SetSourceChanged(bool changed) { m_SourceChanged = changed; }
    PlayableGraph* GetGraph() const { return m_Graph; }

private:
    friend class PlayableGraph;

    ListElement<PlayableOutput> m_ListNode;
    PlayableHandleNode* m_HandleNode = nullptr;
    PlayableGraph* m_Graph = nullptr;
    PlayableHandle m_Source = NullPlayableHandle();
    float m_Weight = 1.0f;
    uint32_t m_NameHash = 0;
    int32_t m_SourceOutputPort = 0;
    bool m_SourceChanged = false;
    // The bytes the output takes in its graph's storage; 0 for an output that
    // has a heap block of its own.
    uint32_t m_StorageSize = 0;
};
