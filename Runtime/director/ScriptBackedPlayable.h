#pragma once
// A playable whose behaviour is a script object: an instance of the engine
// image's ScriptPlayable class or of a script subclass of it. The graph drives
// it like any playable, and it hands each step to the script method of the
// same name, found once on the object's class when the playable is made (a
// subclass's override, else ScriptPlayable's empty body):
//
//   "OnGraphStart" ()          the graph's start pass reached it
//   "PrepareFrame" (FrameData) it advanced in an evaluation, before its inputs
//   "ProcessFrame" (FrameData) the same evaluation, after its inputs
//   "OnPlayStateChanged" (int) its own play state changed
//   "OnGraphStop" ()           the graph stopped, or is destroyed while started
//   "OnDestroy" ()             the playable is about to be deleted
//
// FrameData is the engine's PlayableFrameData with this playable's values,
// passed by value. A method the class lacks, or one whose parameters do not
// have that shape, is not called. A script exception is logged by the call
// (ScriptCall's policy) and the graph goes on with the next playable.
//
// Start and stop pair up: a playable reached along several paths gets one
// OnGraphStart per start and one OnGraphStop after it.
//
// Threading: script code runs on the main thread, so the playable never
// evaluates in a job; its graph is evaluated on the main thread.
#include <cstdint>

#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/director/Playable.h"

class ScriptBackedPlayable : public Playable
{
public:
    enum Callback : int32_t
    {
        kPrepareFrame = 0,
        kProcessFrame,
        kOnDestroy,
        kOnPlayStateChanged,
        kOnGraphStart,
        kOnGraphStop,
        kCallbackCount,
    };

    // Makes the playable in the graph for the script object, writes the
    // playable's handle into the object's node fields and keeps the object
    // alive while the playable lives. Null (logged) when the class cache is not
    // built or the object is not a ScriptPlayable.
    static ScriptBackedPlayable* Create(PlayableGraph& graph, ScriptingObjectPtr object);

    explicit ScriptBackedPlayable(ScriptingObjectPtr object);
    ~ScriptBackedPlayable() override;

    bool CanEvaluateInJob() const override { return false; }
    void PrepareFrame(PlayableTraversalNode& node) override;
    void ProcessFrame(PlayableTraversalNode& node) override;
    void SetPlayState(int32_t state) override;
    void OnGraphStart() override;
    void OnGraphStop() override;
    void Release() override;
    ScriptingClassPtr GetScriptType() const override;
    bool IsOfScriptType(ScriptingClassPtr scriptClass) const override;

    ScriptingObjectPtr GetScriptObject() const;
    // The method the callback runs, or null when it is not called.
    ScriptingMethodPtr GetCallbackMethod(Callback callback) const { return m_Methods[callback]; }

    static const char* CallbackName(Callback callback);

private:
    void FindCallbacks();
    void Call(Callback callback, void* frameData = nullptr, const int32_t* state = nullptr);

    uint32_t m_ObjectHandle = 0;
    ScriptingMethodPtr m_Methods[kCallbackCount] = {};
    bool m_Started = false;
    bool m_Released = false;
};
