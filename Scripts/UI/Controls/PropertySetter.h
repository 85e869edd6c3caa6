#pragma once
// VeltoEngine.UI.PropertySetter: compare-and-assign for UI properties. A value
// is stored only when it differs from the stored one, and the caller learns
// whether it did, so components mark themselves dirty (rebuild, re-layout,
// transition) only on a real change.
#include <cmath>
#include <type_traits>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Scripts/VeltoEngine/Color.h"

namespace VeltoEngine::UI
{
class PropertySetter : public System::Object
{
public:
    // Exact float comparison of the four channels.
    static bool SetColor(Color& stored, Color value);

    // Equality of the value type; floats compare exactly except that two
    // NaNs count as equal (so a NaN property set to NaN is no change).
    template <typename T>
    static bool SetStruct(T& stored, T value)
    {
        static_assert(!ambrel::IsRef<T>::value, "SetStruct takes value types; references go through SetClass");
        if (StructEquals(stored, value))
            return false;
        stored = value;
        return true;
    }

    // The stored object's own equality decides; for engine objects a
    // destroyed one equals none, so setting none over it is no change and the
    // stale reference stays.
    template <typename T>
    static bool SetClass(Ref<T>& stored, Ref<T> value)
    {
        System::Object* current = stored.GetObject();
        if (current == nullptr)
        {
            if (value.GetObject() == nullptr)
                return false;
        }
        else if (current->Equals(Ref<System::Object>(value.GetObject())))
        {
            return false;
        }
        stored = value;
        return true;
    }

    static void DescribeClass(ambrel::ClassBuilder<PropertySetter>& c);

private:
    template <typename T>
    static bool StructEquals(const T& a, const T& b)
    {
        if constexpr (std::is_floating_point_v<T>)
            return a == b || (std::isnan(a) && std::isnan(b));
        else if constexpr (requires { a.Equals(b); })
            return a.Equals(b);
        else
            return corlib::ValueEquals(a, b);
    }
};
} // namespace VeltoEngine::UI
