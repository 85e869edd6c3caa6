#pragma once
// The playable classes the engine's script image defines for its playable
// graph: Playable, whose first two fields name one graph node (its native
// pointer and version, which the graph checks), and ScriptPlayable, the base
// class of playables written in script code, and PlayableHandle, the value
// naming one node. Whether a handle is valid is the graph's to decide: the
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

    static void DescribeClass(ambrel::ClassBuilder<Playable>& c);
};

// The handle a playable object names: its first two fields.
PlayableHandle HandleOfPlayable(Ref<Playable> playable);

class ScriptPlayable : public Playable
{
public:
    void Ctor() {}

    static void DescribeClass(ambrel::ClassBuilder<ScriptPlayable>& c);
};

void DescribePlayableClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::Experimental::Director
