// The out-of-line parts of the pools and the ordered set: their messages.
#include "Platform/corlib/Exceptions.h"
#include "Scripts/UI/Controls/OrderedIndexSet.h"
#include "Scripts/UI/Controls/RecyclePool.h"
#include "Scripts/VeltoEngine/Debug.h"

namespace VeltoEngine::UI
{
// Logs and returns instead of raising, so the caller goes on running; skipping the second release
// is up to that caller.
void ReportRepeatedRecycle()
{
    Debug::LogAsError(Ref<System::Object>(System::String::New(
        "Internal error: an object already released to the pool is being released again; the second release is "
        "ignored.")));
}

// Raises without exception, so no caller can rely on an element keeping its index.
void RaiseOrderedSetInsert()
{
    Raise<System::NotSupportedException>(
        "An ordered index set does not keep positions across removals, so inserting at an index is not supported.");
}

// Loops over the set must use Count and get_Item.
void RaiseOrderedSetEnumeration()
{
    Raise<System::NotImplementedException>("An ordered index set is walked by index, not enumerated.");
}
} // namespace VeltoEngine::UI
