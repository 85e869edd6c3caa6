#pragma once
// The attribute questions the engine asks about a script component class
// (AttributeHelperEngine, found by name), the attribute classes they read,
// and the layout driver record of UI widgets, whose operations do nothing in
// the player.
//
// The class walk starts at the given class and moves to its base until it
// reaches null or MonoBehaviour (never examined itself); only attributes a
// class declares itself count, except for the execution order, which is read
// with inheritance.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Scripts/VeltoEngine/Object.h"

namespace VeltoEngine
{
// A game object holds at most one component of the marked class or of a
// class derived from it.
class SingleInstanceComponentAttribute : public System::Attribute
{
public:
    static void DescribeClass(ambrel::ClassBuilder<SingleInstanceComponentAttribute>& c);
};

// Up to three component types that must be on the same game object.
class RequiresComponentsAttribute : public System::Attribute
{
public:
    void Ctor(Ref<System::Type> first, Ref<System::Type> second, Ref<System::Type> third)
    {
        m_Type0 = first;
        m_Type1 = second;
        m_Type2 = third;
    }

    Ref<System::Type> m_Type0;
    Ref<System::Type> m_Type1;
    Ref<System::Type> m_Type2;

    static void DescribeClass(ambrel::ClassBuilder<RequiresComponentsAttribute>& c);
};

class RunsInEditorAttribute : public System::Attribute
{
public:
    static void DescribeClass(ambrel::ClassBuilder<RunsInEditorAttribute>& c);
};

class DefaultExecutionOrder : public System::Attribute
{
public:
    void Ctor(int32_t order) { m_Order = order; }
    int32_t get_order() const { return m_Order; }

    int32_t m_Order = 0;

    static void DescribeClass(ambrel::ClassBuilder<DefaultExecutionOrder>& c);
};

class AttributeHelperEngine : public System::Object
{
public:
    struct StaticFields
    {
        Ref<Array<SingleInstanceComponentAttribute>> _SingleInstanceComponentArray;
        Ref<Array<RequiresComponentsAttribute>> _RequiresComponentsArray;
        Ref<Array<RunsInEditorAttribute>> _RunsInEditorArray;
    };
    static inline StaticFields s_Statics;
    static void StaticConstructor();

    // The most basic class of the walk carrying the single-instance mark.
    static Ref<System::Type> GetParentTypeDisallowingMultipleInclusion(Ref<System::Type> type);
    // Null when no class of the walk requires components.
    static Ref<Array<System::Type>> GetRequiredComponents(Ref<System::Type> type);
    static bool CheckIsEditorScript(Ref<System::Type> type);
    // The class's (or an inherited) order, else 0.
    static int32_t GetDefaultExecutionOrderFor(Ref<System::Type> type);

    // The first attribute of type T (or derived) of the class or its bases,
    // the class's own first; null when there is none. A null class raises
    // NullReferenceException.
    template <typename T>
    static Ref<T> GetCustomAttributeOfType(Ref<System::Type> klass)
    {
        return Cast<T>(FirstCustomAttribute(klass, ambrel::ClassOf<T>()));
    }
    static Ref<System::Object> FirstCustomAttribute(Ref<System::Type> klass, ambrel::Class* attribute);

    static void DescribeClass(ambrel::ClassBuilder<AttributeHelperEngine>& c);
};

// Kept in a field of each UI layout component; nothing reads it back.
struct LayoutDriverRecord
{
    uint8_t m_Unused = 0;

    void RecordDriven(Ref<VeltoEngine::Object>, Ref<VeltoEngine::Object>, int32_t) {}
    void ClearDriven() {}
};

void DescribeAttributeHelperClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine
