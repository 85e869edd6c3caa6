#pragma once
// The playable classes the engine's script image defines for its playable
// graph: Playable, whose first two fields name one graph node (its native
// pointer and version, which the graph checks), and ScriptPlayable, the base
// class of playables written in script code. The graph's callbacks and the
// handle operations come with the playable graph itself; no part of the
// player makes a graph yet.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"

namespace VeltoEngine::Experimental::Director
{
class Playable : public System::Object
{
public:
    void* m_Ptr = nullptr;
    int32_t m_Version = 0;

    // Runs the base constructor only; the graph fills the node fields.
    void Ctor() {}

    static void DescribeClass(ambrel::ClassBuilder<Playable>& c);
};

class ScriptPlayable : public Playable
{
public:
    void Ctor() {}

    static void DescribeClass(ambrel::ClassBuilder<ScriptPlayable>& c);
};

void DescribePlayableClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::Experimental::Director
