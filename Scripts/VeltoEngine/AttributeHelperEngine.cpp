/*
 * Answers questions about script classes by reading the attribute lists on their class records.
 * The queries for the single-instance mark, required components and the editor mark walk from the
 * given class towards its bases and stop before MonoBehaviour. FirstCustomAttribute instead climbs
 * the whole chain and also accepts attributes derived from the wanted kind. Tests for mere
 * presence compare class pointers, while an attribute object is built only when its contents are
 * needed.
 */
#include "Scripts/VeltoEngine/AttributeHelperEngine.h"

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/RuntimeApi.h"
#include "Platform/corlib/List.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"

namespace VeltoEngine
{
namespace
{
using AttributeTypeList = System::Collections::Generic::List<System::Type>;

// A null type becomes a null class, which ends the walks before their first step; those queries
// then answer null or false instead of raising.
ambrel::Class* AttributeHelperClassOf(const Ref<System::Type>& type)
{
    return type.Get() != nullptr ? RuntimeApiClassFromSystemType(type.Get()) : nullptr;
}

// Takes an address inside the class record, so the class must not be null; the caller tests for
// that first.
Ref<System::Type> AttributeHelperTypeOf(ambrel::Class* klass)
{
    return static_cast<System::Type*>(RuntimeApiTypeGetObject(&klass->m_ByValueType));
}

// The next class of the walk: the base, or null at the script component base.
ambrel::Class* AttributeHelperWalkStart(ambrel::Class* klass)
{
    // The starting class passes through here too, so a query on MonoBehaviour itself visits
    // nothing. Null stays null.
    return klass == ambrel::ClassOf<MonoBehaviour>() ? nullptr : klass;
}

// A class that does not derive from MonoBehaviour is followed until it has no parent.
ambrel::Class* AttributeHelperWalkNext(ambrel::Class* klass)
{
    return AttributeHelperWalkStart(klass->m_Parent);
}

// Looks only at the class's own list and wants the exact attribute class; one derived from it does
// not count.
bool AttributeHelperDeclares(const ambrel::Class* klass, const ambrel::Class* attribute)
{
    for (const ambrel::Class* declared : klass->m_Attributes)
        if (declared == attribute)
            return true;
    return false;
}

// A fresh instance of the index-th attribute of the class.
Ref<System::Object> AttributeHelperInstance(const ambrel::Class* klass, size_t index)
{
    // Factories match attributes by index, but the list may be shorter or hold null entries. In
    // those cases a plain object of the attribute's class is allocated. The index must lie within
    // m_Attributes.
    if (index < klass->m_AttributeFactories.size() && klass->m_AttributeFactories[index] != nullptr)
        return klass->m_AttributeFactories[index]();
    return Ref<System::Object>(static_cast<System::Object*>(ambrel::AllocateObject(klass->m_Attributes[index])));
}
} // namespace

void SingleInstanceComponentAttribute::DescribeClass(ambrel::ClassBuilder<SingleInstanceComponentAttribute>& c)
{
    c.Parent<System::Attribute>().Flags(ambrel::kTypeAttrSealed);
}

void RequiresComponentsAttribute::DescribeClass(ambrel::ClassBuilder<RequiresComponentsAttribute>& c)
{
    c.Parent<System::Attribute>()
        .Flags(ambrel::kTypeAttrSealed)
        .Field("m_Type0", &RequiresComponentsAttribute::m_Type0)
        .Field("m_Type1", &RequiresComponentsAttribute::m_Type1)
        .Field("m_Type2", &RequiresComponentsAttribute::m_Type2);
}

void RunsInEditorAttribute::DescribeClass(ambrel::ClassBuilder<RunsInEditorAttribute>& c)
{
    c.Parent<System::Attribute>().Flags(ambrel::kTypeAttrSealed);
}

void DefaultExecutionOrder::DescribeClass(ambrel::ClassBuilder<DefaultExecutionOrder>& c)
{
    c.Parent<System::Attribute>()
        .Field("m_Order", &DefaultExecutionOrder::m_Order, ambrel::kFieldPrivate)
        .Method<&DefaultExecutionOrder::get_order>("get_order");
}

void AttributeHelperEngine::StaticConstructor()
{
    s_Statics._SingleInstanceComponentArray = Array<SingleInstanceComponentAttribute>::New(1);
    s_Statics._RequiresComponentsArray = Array<RequiresComponentsAttribute>::New(1);
    s_Statics._RunsInEditorArray = Array<RunsInEditorAttribute>::New(1);
}

Ref<System::Type> AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(Ref<System::Type> type)
{
    // The most basic class wins: the last of the walk that carries the mark.
    ambrel::Class* found = nullptr;
    // The walk must not stop at the first match. If C derives from B, B from A, and A from
    // MonoBehaviour, with A and C marked, found is first C and then A, and A is returned.
    for (ambrel::Class* c = AttributeHelperWalkStart(AttributeHelperClassOf(type)); c != nullptr;
         c = AttributeHelperWalkNext(c))
    {
        if (AttributeHelperDeclares(c, ambrel::ClassOf<SingleInstanceComponentAttribute>()))
            found = c;
    }
    return found != nullptr ? AttributeHelperTypeOf(found) : nullptr;
}

// Returns null when no attribute is found, and otherwise one of two shapes: a fixed array of three
// that may contain nulls, or a list without nulls collected over the walk. Callers have to cope
// with both.
Ref<Array<System::Type>> AttributeHelperEngine::GetRequiredComponents(Ref<System::Type> type)
{
    ambrel::Class* const wanted = ambrel::ClassOf<RequiresComponentsAttribute>();
    Ref<AttributeTypeList> result;
    for (ambrel::Class* c = AttributeHelperWalkStart(AttributeHelperClassOf(type)); c != nullptr;
         c = AttributeHelperWalkNext(c))
    {
        // Counted before the loop below, because the shortcut there needs to know that the
        // attribute is the only one of its kind on this class.
        int32_t declared = 0;
        for (ambrel::Class* attribute : c->m_Attributes)
            declared += attribute == wanted ? 1 : 0;
        const bool baseIsScriptComponent = c->m_Parent == ambrel::ClassOf<MonoBehaviour>();
        for (size_t i = 0; i < c->m_Attributes.size(); ++i)
        {
            if (c->m_Attributes[i] != wanted)
                continue;
            Ref<RequiresComponentsAttribute> attribute =
                Cast<RequiresComponentsAttribute>(AttributeHelperInstance(c, i));
            // With nothing collected so far, a single attribute here and MonoBehaviour as the next
            // base, no other class or attribute can add anything, so the three fields are returned
            // as they are. A class requiring only X gives X, null, null.
            if (result.Get() == nullptr && declared == 1 && baseIsScriptComponent)
            {
                Ref<Array<System::Type>> types = Array<System::Type>::New(3);
                (*types)[0] = attribute->m_Type0;
                (*types)[1] = attribute->m_Type1;
                (*types)[2] = attribute->m_Type2;
                return types;
            }
            // Created only once an attribute turns up, so that null keeps meaning no attribute at
            // all. Attributes whose three types are all null lead to an empty array on this path.
            if (result.Get() == nullptr)
                result = New<AttributeTypeList>();
            // Types are added in field order, the derived class's before its base's, and
            // duplicates stay. If a class requires Y and its base requires X, the result is Y, X
            // with length 2.
            for (const Ref<System::Type>& required : {attribute->m_Type0, attribute->m_Type1, attribute->m_Type2})
                if (required.Get() != nullptr)
                    result->Add(required);
        }
    }
    return result.Get() != nullptr ? result->ToArray() : nullptr;
}

// One marked class anywhere on the walk is enough, so a script inherits the mark from its script
// bases.
bool AttributeHelperEngine::CheckIsEditorScript(Ref<System::Type> type)
{
    for (ambrel::Class* c = AttributeHelperWalkStart(AttributeHelperClassOf(type)); c != nullptr;
         c = AttributeHelperWalkNext(c))
    {
        if (AttributeHelperDeclares(c, ambrel::ClassOf<RunsInEditorAttribute>()))
            return true;
    }
    return false;
}

int32_t AttributeHelperEngine::GetDefaultExecutionOrderFor(Ref<System::Type> type)
{
    // A null type gets the default order before any lookup. A result of 0 can therefore mean no
    // type, no attribute, or an attribute whose order is 0.
    if (type.Get() == nullptr)
        return 0;
    Ref<DefaultExecutionOrder> order = GetCustomAttributeOfType<DefaultExecutionOrder>(type);
    return order.Get() != nullptr ? order->get_order() : 0;
}

// The nearest class with a match wins, and within one class the attribute listed first. Unlike the
// walks above, this one does not stop at MonoBehaviour, and a null type raises
// NullReferenceException.
Ref<System::Object> AttributeHelperEngine::FirstCustomAttribute(Ref<System::Type> klass, ambrel::Class* attribute)
{
    if (klass.Get() == nullptr)
        ambrel::RaiseNullReference();
    // Inheritance on: the class itself first, then its bases, all the way up.
    for (ambrel::Class* c = AttributeHelperClassOf(klass); c != nullptr; c = c->m_Parent)
    {
        for (size_t i = 0; i < c->m_Attributes.size(); ++i)
        {
            // Climbs from the declared attribute through its own bases, so asking for a base
            // attribute class also finds the kinds derived from it. The instance built is of the
            // declared class, not the requested one.
            for (const ambrel::Class* kind = c->m_Attributes[i]; kind != nullptr; kind = kind->m_Parent)
                if (kind == attribute)
                    return AttributeHelperInstance(c, i);
        }
    }
    return nullptr;
}

void AttributeHelperEngine::DescribeClass(ambrel::ClassBuilder<AttributeHelperEngine>& c)
{
    constexpr uint32_t kHelper = ambrel::kMethodPrivate | ambrel::kMethodStatic;
    // Sealed together with abstract is how a static class appears in managed metadata: it can be
    // neither instantiated nor derived from.
    c.Flags(ambrel::kTypeAttrSealed | ambrel::kTypeAttrAbstract)
        .StaticField("_SingleInstanceComponentArray", &s_Statics._SingleInstanceComponentArray, ambrel::kFieldPrivate)
        .StaticField("_RequiresComponentsArray", &s_Statics._RequiresComponentsArray, ambrel::kFieldPrivate)
        .StaticField("_RunsInEditorArray", &s_Statics._RunsInEditorArray, ambrel::kFieldPrivate)
        .StaticConstructor<&AttributeHelperEngine::StaticConstructor>()
        .Method<&AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion>(
            "GetParentTypeDisallowingMultipleInclusion", kHelper)
        .Method<&AttributeHelperEngine::GetRequiredComponents>("GetRequiredComponents", kHelper)
        .Method<&AttributeHelperEngine::CheckIsEditorScript>("CheckIsEditorScript", kHelper)
        .Method<&AttributeHelperEngine::GetDefaultExecutionOrderFor>("GetDefaultExecutionOrderFor", kHelper);
}

void DescribeAttributeHelperClasses(ambrel::ImageBuilder& image)
{
    image.Add<SingleInstanceComponentAttribute>("VeltoEngine", "SingleInstanceComponentAttribute");
    image.Add<RequiresComponentsAttribute>("VeltoEngine", "RequiresComponentsAttribute");
    image.Add<RunsInEditorAttribute>("VeltoEngine", "RunsInEditorAttribute");
    image.Add<DefaultExecutionOrder>("VeltoEngine", "DefaultExecutionOrder");
    image.Add<AttributeHelperEngine>("VeltoEngine", "AttributeHelperEngine");
    // This class is described by the lambda passed along with it, where the others rely on their
    // own DescribeClass.
    image.Add<LayoutDriverRecord>("VeltoEngine", "LayoutDriverRecord",
                                  [](ambrel::ClassBuilder<LayoutDriverRecord>& c)
                                  {
                                      c.Method<&LayoutDriverRecord::RecordDriven>("RecordDriven")
                                          .Method<&LayoutDriverRecord::ClearDriven>("ClearDriven");
                                  });
}
} // namespace VeltoEngine
