#pragma once
// VeltoEngine.TrackedReference: a script reference to a native record that is
// not an engine object. Like engine-object wrappers it carries only the
// record pointer, and two script objects for one record compare equal; a
// reference whose pointer is zero compares equal to null.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"

namespace VeltoEngine
{
class TrackedReference : public System::Object
{
public:
    // Both null: equal; one null: equal when the other's pointer is zero;
    // both set: equal when they point at the same record.
    static bool AreEqual(Ref<TrackedReference> x, Ref<TrackedReference> y);
    static bool AreNotEqual(Ref<TrackedReference> x, Ref<TrackedReference> y) { return !AreEqual(x, y); }
    // An argument of another type counts as null.
    bool Equals(Ref<System::Object> other) override;
    // The hash of the pointer value.
    int32_t GetHashCode() override;

    void* m_Ptr = nullptr;

    static void DescribeClass(ambrel::ClassBuilder<TrackedReference>& c);
};
} // namespace VeltoEngine
