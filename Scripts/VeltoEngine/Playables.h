#pragma once
// The playable classes the engine's script image defines for its playable
// graph: Playable, whose first two fields name one graph node (its native
// pointer and version, which the graph checks), and ScriptPlayable, the base
// class of playables written in script code with the frame record the graph
// hands it, the output classes, and PlayableHandle, the value naming one
// node. Whether a handle is valid is the graph's to decide: the
// node must exist and still carry the handle's version.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"

namespace VeltoEngine::Experimental::Director
{
struct PlayableHandle
{
    void* m_Handle = nullptr;
    int32_t m_Version = 0;

    bool IsValid() const;
    // The same node and the same version.
    static bool op_Equality(PlayableHandle a, PlayableHandle b)
    {
        return a.m_Handle == b.m_Handle && a.m_Version == b.m_Version;
    }
    static bool op_Inequality(PlayableHandle a, PlayableHandle b) { return !op_Equality(a, b); }
    // False for null and for anything but a boxed handle.
    bool Equals(Ref<System::Object> other) const;
    int32_t GetHashCode() const;

    static void DescribeClass(ambrel::ClassBuilder<PlayableHandle>& c);
};
static_assert(sizeof(PlayableHandle) == 16);

class Playable : public System::Object
{
public:
    void* m_Ptr = nullptr;
    int32_t m_Version = 0;

    // Runs the base constructor only; the graph fills the node fields.
    void Ctor() {}
    static PlayableHandle op_Implicit(Ref<Playable> playable);

    static void DescribeClass(ambrel::ClassBuilder<Playable>& c);
};

// The handle a playable object names: its first two fields. A null object
// raises NullReferenceException.
PlayableHandle HandleOfPlayable(Ref<Playable> playable);

// What the graph hands a script playable for one step of an evaluation: the
// frame it belongs to, the time step, the root playable's time, the weights
// and speed from the graph's output down to this playable, whether it and
// everything above it play (1) or not (0), and the kind of pass (0 evaluate,
// 1 graph started, 2 graph stopped, 4 graph destroyed). The engine fills it
// field for field.
struct FrameData
{
    uint64_t m_FrameID = 0;
    double m_DeltaTime = 0.0;
    double m_RootTime = 0.0;
    float m_EffectiveWeight = 0.0f;
    float m_Weight = 0.0f;
    float m_EffectiveSpeed = 0.0f;
    int32_t m_EffectivePlayState = 0;
    int32_t m_EvaluationType = 0;

    static void DescribeClass(ambrel::ClassBuilder<FrameData>& c);
};
static_assert(sizeof(FrameData) == 48);

// The base of playables written in script code. The graph calls these by name
// on the playable's node; each body is empty, so a subclass overrides only
// what it needs. The play state is 0 paused, 1 playing.
class ScriptPlayable : public Playable
{
public:
    void Ctor() {}

    virtual void PrepareFrame(FrameData info) { (void)info; }
    virtual void ProcessFrame(FrameData info) { (void)info; }
    virtual void OnDestroy() {}
    virtual void OnPlayStateChanged(int32_t newState) { (void)newState; }
    virtual void OnGraphStart() {}
    virtual void OnGraphStop() {}

    static void DescribeClass(ambrel::ClassBuilder<ScriptPlayable>& c);
};

// A graph output as a script object: like Playable, its first two fields name
// the output's node, which the graph fills.
class PlayableOutput : public System::Object
{
public:
    void* m_Ptr = nullptr;
    int32_t m_Version = 0;

    void Ctor() {}
    static PlayableHandle op_Implicit(Ref<PlayableOutput> output);

    static void DescribeClass(ambrel::ClassBuilder<PlayableOutput>& c);
};

class ScriptPlayableOutput : public PlayableOutput
{
public:
    void Ctor() {}

    static void DescribeClass(ambrel::ClassBuilder<ScriptPlayableOutput>& c);
};

void DescribePlayableClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::Experimental::Director
