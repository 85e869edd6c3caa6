#pragma once
// A handle to a graph node that notices when the node it refers to has been
// reused: the handle keeps the version the node had when the handle was made,
// and the code that owns the nodes changes a node's version when it releases
// or recycles it. The node type holds an int32_t m_Version.
#include <cstdint>

template <typename TNode>
struct VersionedHandle
{
    TNode* m_Node = nullptr;
    int32_t m_Version = 0;

    static bool IsValid(const VersionedHandle& handle)
    {
        return handle.m_Node != nullptr && handle.m_Node->m_Version == handle.m_Version;
    }
};
