#pragma once
// The two forms an object reference takes in the transfer core: the instance
// ID of a loaded object, and the file-local reference it is stored as. The
// back ends carry them as plain values; converting one into the other needs
// the object model and its persistent manager, so those transfers live with
// the object model (Runtime/objects/serialize/PPtrTransfers.h).
#include <cstdint>

// 0 is no object; run-time objects get negative even IDs, loaded ones positive.
using InstanceID = int32_t;

// The serialized form of a reference: a file index and an object's path ID in it.
struct LocalObjectRef
{
    int32_t m_FileID = 0;
    int64_t m_PathID = 0;
};
