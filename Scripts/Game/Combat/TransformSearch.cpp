/*
 * Looks up a transform by name below a root and builds a transform's full path by climbing its
 * parents. Both accept a missing transform, giving null and an empty text.
 */
#include "Scripts/Game/Combat/TransformSearch.h"

#include <string>

#include "Scripts/Game/GameSupport.h"

namespace tovanix
{
Ref<VeltoEngine::Transform> TransformSearch::FindDescendant(Ref<VeltoEngine::Transform> root, Ref<System::String> name)
{
    if (!VeltoEngine::Object::Exists(root) || name.GetObject() == nullptr)
        return nullptr;
    Ref<VeltoEngine::Transform> found = root->Find(name);
    if (VeltoEngine::Object::Exists(found))
        return found;
    const int32_t count = root->get_childCount();
    for (int32_t i = 0; i < count; ++i)
    {
        // The first match in child order wins; a subtree without one returns null and the loop
        // moves on.
        found = FindDescendant(root->GetChild(i), name);
        if (VeltoEngine::Object::Exists(found))
            return found;
    }
    return nullptr;
}

Ref<System::String> TransformSearch::GetPath(Ref<VeltoEngine::Transform> t)
{
    if (!VeltoEngine::Object::Exists(t))
        return Text("");
    std::string path = Utf8(t->get_name());
    // Each parent goes in front: "hand" becomes "arm/hand", then "body/arm/hand".
    for (Ref<VeltoEngine::Transform> up = t->get_parent(); VeltoEngine::Object::Exists(up); up = up->get_parent())
        path = Utf8(up->get_name()) + kPathSeparator + path;
    return Text(path);
}

void TransformSearch::DescribeClass(ambrel::ClassBuilder<TransformSearch>& c)
{
    c.VELTO_METHOD(TransformSearch, FindDescendant).VELTO_METHOD(TransformSearch, GetPath);
}
} // namespace tovanix
