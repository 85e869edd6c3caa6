#pragma once
// Finding named parts of prefabs: a depth-first search below a transform
// (each level's own children first, then into the first child's subtree, and
// so on) and the slash-joined path of a transform from its root.
#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
class TransformSearch : public System::Object
{
public:
    static constexpr const char* kPathSeparator = "/";

    // The engine's child lookup on root (a slash-separated path allowed),
    // else the same search in each child in child order; null when nothing
    // below root matches or root is gone.
    static Ref<VeltoEngine::Transform> FindDescendant(Ref<VeltoEngine::Transform> root, Ref<System::String> name);
    // The names from the root down to t; a root's path is its own name.
    static Ref<System::String> GetPath(Ref<VeltoEngine::Transform> t);

    static void DescribeClass(ambrel::ClassBuilder<TransformSearch>& c);
};
} // namespace tovanix
