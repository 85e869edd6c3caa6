// Names and paths of transforms: the "/"-joined path below a root, and the
// searches by relative and by absolute path.
#include <cstring>

#include "Runtime/objects/GameObject.h"
#include "Runtime/transform/Transform.h"

namespace
{
// Nested FindChildByPath calls (main thread only); a path that would nest
// deeper than this ends the search instead of exhausting the stack.
constexpr int32_t kMaxPathNesting = 2000;
// Shared by all searches, including those that pass through FindByAbsolutePath, so a path
// switching between the two is still bounded.
int32_t s_PathNesting = 0;

struct PathNestingScope
{
    // Tied to scope so that every return path of FindChildByPath lowers the count again.
    PathNestingScope() { ++s_PathNesting; }
    ~PathNestingScope() { --s_PathNesting; }
};

// The component points into a longer path and has no terminator of its own. Comparing lengths
// first keeps "Arm" from matching the start of "Armor".
bool NameEquals(const char* name, const char* component, size_t length)
{
    return std::strlen(name) == length && std::memcmp(name, component, length) == 0;
}
} // namespace

// Collects names from this transform upwards, then joins them in reverse. For C under B under A,
// root A gives "B/C" and a null root gives "A/B/C". The result is empty when root is this
// transform; a root that is not an ancestor never stops the walk, so the path then starts at the
// topmost transform.
core::string Transform::GetPathRelativeTo(const Transform* root) const
{
    dynamic_array<const Transform*> chain(kMemTempAlloc);
    for (const Transform* t = this; t != nullptr && t != root; t = t->m_Father)
        chain.PushBack(t);
    core::string path;
    path.Reserve(512);
    for (size_t i = chain.size(); i-- > 0;)
    {
        path.Append(chain[i]->GetName());
        if (i != 0)
            path.Append("/");
    }
    return path;
}

// Resolves one component per call and recurses for the rest.
Transform* Transform::FindChildByPath(const char* path, bool activeOnly)
{
    if (s_PathNesting >= kMaxPathNesting)
        return nullptr;
    PathNestingScope scope;

    // Also reached after a trailing slash, so "a/" finds the same transform as "a".
    if (path == nullptr || *path == '\0')
        return this;
    const char* slash = std::strchr(path, '/');
    const size_t length = slash != nullptr ? static_cast<size_t>(slash - path) : std::strlen(path);

    // Tested before the children, so a child actually named ".." cannot be reached. Above a root
    // the result is null.
    if (length == 2 && path[0] == '.' && path[1] == '.')
    {
        if (slash == nullptr)
            return m_Father;
        return m_Father != nullptr ? m_Father->FindChildByPath(slash + 1, false) : nullptr;
    }
    // A leading slash leaves the first component empty and restarts the search from the roots. The
    // same happens in the middle: "a//b" finds child a, then looks for "/b".
    if (length == 0)
        return FindByAbsolutePath(path);

    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        Transform* child = m_Children[i];
        if (child == nullptr)
            continue;
        // Applies to this level only, as the recursion passes false: deeper components may match
        // inactive objects.
        if (activeOnly)
        {
            GameObject* gameObject = child->GetGameObject();
            if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
                continue;
        }
        if (!NameEquals(child->GetName(), path, length))
            continue;
        if (slash == nullptr)
            return child;
        // Siblings may share a name. When the first "a" has no "b" below it, the loop goes on to
        // the next "a".
        if (Transform* found = child->FindChildByPath(slash + 1, false))
            return found;
    }
    return nullptr;
}

// With a leading slash the first component must name a root; without one it may match an object at
// any depth. Only objects in the active lists are candidates for it.
Transform* Transform::FindByAbsolutePath(const char* path)
{
    if (path == nullptr)
        return nullptr;
    const bool absolute = path[0] == '/';
    if (absolute)
        ++path;
    if (*path == '\0')
        return nullptr;
    const char* slash = std::strchr(path, '/');
    const size_t length = slash != nullptr ? static_cast<size_t>(slash - path) : std::strlen(path);

    ActiveGameObjectLists* lists = GameObject::GetActiveLists();
    if (lists == nullptr)
        return nullptr;
    // The tagged list is searched to its end first, so a tagged object wins over an untagged one
    // with the same name.
    GameObjectListNode* heads[] = {&lists->tagged, &lists->untagged};
    for (GameObjectListNode* head : heads)
    {
        for (GameObjectListNode* node = head->GetNext(); node != head; node = node->GetNext())
        {
            GameObject* gameObject = node->GetOwner();
            if (gameObject == nullptr || !NameEquals(gameObject->GetName(), path, length))
                continue;
            Transform* transform = gameObject->GetTransform();
            if (transform == nullptr || (absolute && transform->GetParent() != nullptr))
                continue;
            if (slash == nullptr || slash[1] == '\0')
                return transform;
            // A candidate lacking the remaining path does not end the search; later objects with
            // the same name are tried too.
            if (Transform* found = transform->FindChildByPath(slash + 1, true))
                return found;
        }
    }
    return nullptr;
}
