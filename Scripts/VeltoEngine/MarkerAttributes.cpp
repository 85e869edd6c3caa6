/*
 * Registers the attribute classes with the script image and reads the attributes back from class,
 * field and method records. A record keeps two lists matched by index, the attribute's class and
 * the factory that builds it; a reader finds the class by pointer, calls the factory at the same
 * index and takes the text from the object it returns. Nothing is cached, so each query calls the
 * factories again. Running a menu entry builds on the same lookup: the entries of the target's
 * class chain are collected, and the first with the requested text is invoked.
 */
#include "Scripts/VeltoEngine/MarkerAttributes.h"

#include "Platform/ambrel/RuntimeApi.h"
#include "Scripts/VeltoEngine/Debug.h"

namespace VeltoEngine
{
namespace
{
// Registers an attribute class that has no DescribeClass of its own: the lambda stands in for it
// and gives just the parent and the sealed flag, with no field or constructor.
template <typename T>
void AddMarker(ambrel::ImageBuilder& image, const char* nameSpace, const char* name)
{
    image.Add<T>(nameSpace, name,
                 [](ambrel::ClassBuilder<T>& c)
                 { c.template Parent<System::Attribute>().Flags(ambrel::kTypeAttrSealed); });
}
} // namespace

void ContextMenu::DescribeClass(ambrel::ClassBuilder<ContextMenu>& c)
{
    c.Parent<System::Attribute>()
        .Flags(ambrel::kTypeAttrSealed)
        .Field("menuItem", &ContextMenu::menuItem, ambrel::kFieldPublic | ambrel::kFieldInitOnly)
        .Constructor<&ContextMenu::Ctor>();
}

// The constructor registered here takes the path alone; the order reaches an attribute through the
// second template argument of NewComponentMenuPath, which writes the field directly.
void ComponentMenuPath::DescribeClass(ambrel::ClassBuilder<ComponentMenuPath>& c)
{
    c.Parent<System::Attribute>()
        .Flags(ambrel::kTypeAttrSealed)
        .Field("componentMenu", &ComponentMenuPath::componentMenu, ambrel::kFieldPublic | ambrel::kFieldInitOnly)
        .Field("componentOrder", &ComponentMenuPath::componentOrder, ambrel::kFieldPublic)
        .Constructor<&ComponentMenuPath::Ctor>();
}

void FieldTooltip::DescribeClass(ambrel::ClassBuilder<FieldTooltip>& c)
{
    c.Parent<System::Attribute>()
        .Flags(ambrel::kTypeAttrSealed)
        .Field("tooltip", &FieldTooltip::tooltip, ambrel::kFieldPublic | ambrel::kFieldInitOnly)
        .Constructor<&FieldTooltip::Ctor>();
}

void DeprecationNote::DescribeClass(ambrel::ClassBuilder<DeprecationNote>& c)
{
    c.Parent<System::Attribute>()
        .Flags(ambrel::kTypeAttrSealed)
        .Field("message", &DeprecationNote::message, ambrel::kFieldPublic | ambrel::kFieldInitOnly)
        .Constructor<&DeprecationNote::Ctor>();
}

namespace
{
void LogContextMenuError(const std::string& text)
{
    Debug::LogAsError(Ref<System::Object>(System::String::New(text.c_str(), text.size())));
}
} // namespace

namespace
{
// The class's own menu-path attribute with its path, or null.
ComponentMenuPath* DeclaredMenuPath(const ambrel::Class* klass)
{
    if (klass == nullptr)
        return nullptr;
    // Compared by pointer, so just this exact class matches. That is enough because the attribute
    // classes are registered as sealed.
    ambrel::Class* const wanted = ambrel::ClassOf<ComponentMenuPath>();
    for (size_t i = 0; i < klass->m_Attributes.size(); ++i)
    {
        // The factory list may be shorter than the attribute list, so the bound is tested before
        // the factory is read. With three attributes and one factory, indices 1 and 2 are skipped
        // even if their class matches.
        if (klass->m_Attributes[i] != wanted || i >= klass->m_AttributeFactories.size() ||
            klass->m_AttributeFactories[i] == nullptr)
            continue;
        // The cast relies on the factory at index i building an object of the class at index i; a
        // record whose lists are out of step would break it.
        auto* attribute = static_cast<ComponentMenuPath*>(klass->m_AttributeFactories[i]());
        // An attribute with a null path doesn't end the search; a later one on the same class can
        // still supply it. An empty path is not null and does end it.
        if (attribute->componentMenu.GetObject() != nullptr)
            return attribute;
    }
    return nullptr;
}
} // namespace

std::string ComponentMenuPathOf(const ambrel::Class* klass)
{
    ComponentMenuPath* attribute = DeclaredMenuPath(klass);
    return attribute != nullptr ? attribute->componentMenu->ToUtf8() : std::string();
}

// The order counts only together with a path: an attribute whose path is null is passed over, and
// its order is then reported as 0.
int32_t ComponentMenuOrderOf(const ambrel::Class* klass)
{
    ComponentMenuPath* attribute = DeclaredMenuPath(klass);
    return attribute != nullptr ? attribute->componentOrder : 0;
}

std::string DeprecationNoteOf(const ambrel::Class* klass)
{
    if (klass == nullptr)
        return std::string();
    ambrel::Class* const wanted = ambrel::ClassOf<DeprecationNote>();
    for (size_t i = 0; i < klass->m_Attributes.size(); ++i)
    {
        if (klass->m_Attributes[i] != wanted || i >= klass->m_AttributeFactories.size() ||
            klass->m_AttributeFactories[i] == nullptr)
            continue;
        auto* attribute = static_cast<DeprecationNote*>(klass->m_AttributeFactories[i]());
        if (attribute->message.GetObject() != nullptr)
            return attribute->message->ToUtf8();
    }
    return std::string();
}

std::string FieldTooltipOf(const ambrel::Field* field)
{
    if (field == nullptr)
        return std::string();
    ambrel::Class* const wanted = ambrel::ClassOf<FieldTooltip>();
    for (size_t i = 0; i < field->m_Attributes.size(); ++i)
    {
        if (field->m_Attributes[i] != wanted || i >= field->m_AttributeFactories.size() ||
            field->m_AttributeFactories[i] == nullptr)
            continue;
        auto* attribute = static_cast<FieldTooltip*>(field->m_AttributeFactories[i]());
        if (attribute->tooltip.GetObject() != nullptr)
            return attribute->tooltip->ToUtf8();
    }
    return std::string();
}

std::vector<FieldTooltipEntry> FieldTooltipsOf(const ambrel::Class* klass)
{
    std::vector<FieldTooltipEntry> entries;
    if (klass == nullptr)
        return entries;
    for (const ambrel::Field* field : klass->m_Fields)
    {
        std::string tooltip = FieldTooltipOf(field);
        // A field without a tooltip and one whose tooltip is the empty string look the same here,
        // and both are left out.
        if (!tooltip.empty())
            entries.push_back({field->m_Name, std::move(tooltip)});
    }
    return entries;
}

// A null class gives an empty list, since the walk up the parents ends at once. Duplicates are
// kept: a method with two ContextMenu attributes yields two entries, and a text used in both a
// derived and a base class appears twice, the derived one first.
std::vector<ContextMenuEntry> ContextMenuEntriesOf(const ambrel::Class* klass)
{
    std::vector<ContextMenuEntry> entries;
    ambrel::Class* const wanted = ambrel::ClassOf<ContextMenu>();
    for (const ambrel::Class* c = klass; c != nullptr; c = c->m_Parent)
        for (ambrel::Method* method : c->m_Methods)
            for (size_t i = 0; i < method->m_Attributes.size(); ++i)
            {
                if (method->m_Attributes[i] != wanted || i >= method->m_AttributeFactories.size() ||
                    method->m_AttributeFactories[i] == nullptr)
                    continue;
                auto* attribute = static_cast<ContextMenu*>(method->m_AttributeFactories[i]());
                if (attribute->menuItem.GetObject() != nullptr)
                    entries.push_back({attribute->menuItem->ToUtf8(), method});
            }
    return entries;
}

// The first entry with the text decides the outcome. A derived class's entry therefore hides a
// base entry of the same text, and if the derived method takes parameters or raises, the base one
// is not tried.
bool RunContextMenu(Ref<System::Object> target, const std::string& item)
{
    if (target.GetObject() == nullptr)
    {
        LogContextMenuError("RunContextMenu: no object for the entry \"" + item + "\"");
        return false;
    }
    ambrel::Class* klass = RuntimeApiObjectGetClass(target.GetObject());
    // With a null class the name becomes "?" and the entry list is empty, so the call ends in the
    // error after the loop.
    const std::string className = klass != nullptr ? ambrel::ClassFullName(klass) : std::string("?");
    for (const ContextMenuEntry& entry : ContextMenuEntriesOf(klass))
    {
        if (entry.item != item)
            continue;
        // A class's static operation may be an entry too (the save tools'
        // are): it runs without the object.
        if (entry.method->ParameterCount() != 0)
        {
            LogContextMenuError("RunContextMenu: the entry \"" + item + "\" of " + className +
                                " is not a method of the object without parameters");
            return false;
        }
        // Starts as null because the test after the call takes any other value to mean that the
        // method raised. The exception goes no further than the log, which names its class, and
        // the caller sees false.
        System::Object* exception = nullptr;
        RuntimeApiInvokeNoArguments(entry.method, entry.method->IsStatic() ? nullptr : target.GetObject(), &exception);
        if (exception != nullptr)
        {
            ambrel::Class* raised = RuntimeApiObjectGetClass(exception);
            LogContextMenuError("RunContextMenu: the entry \"" + item + "\" of " + className + " raised " +
                                (raised != nullptr ? ambrel::ClassFullName(raised) : std::string("an exception")));
            return false;
        }
        return true;
    }
    LogContextMenuError("RunContextMenu: " + className + " has no context-menu entry \"" + item + "\"");
    return false;
}

void DescribeMarkerAttributeClasses(ambrel::ImageBuilder& image)
{
    // Classes without a DescribeClass go through AddMarker; the four that carry data are added
    // directly and describe their own fields and constructor. The strings are the names the image
    // knows the classes by, so renaming a C++ type must not change them.
    AddMarker<AssemblyIsEditorAssembly>(image, "VeltoEngine", "AssemblyIsEditorAssembly");
    image.Add<ContextMenu>("VeltoEngine", "ContextMenu");
    image.Add<ComponentMenuPath>("VeltoEngine", "ComponentMenuPath");
    image.Add<FieldTooltip>("VeltoEngine", "FieldTooltip");
    image.Add<DeprecationNote>("VeltoEngine", "DeprecationNote");
    AddMarker<PreferBinarySerialization>(image, "VeltoEngine", "PreferBinarySerialization");
    AddMarker<ImageEffectOpaque>(image, "VeltoEngine", "ImageEffectOpaque");
    AddMarker<ImageEffectTransformsToLDR>(image, "VeltoEngine", "ImageEffectTransformsToLDR");
    constexpr const char* kCollections = "VeltoEngine.Collections";
    AddMarker<Collections::DeallocateOnJobCompletionAttribute>(image, kCollections,
                                                               "DeallocateOnJobCompletionAttribute");
    AddMarker<Collections::NativeContainerAttribute>(image, kCollections, "NativeContainerAttribute");
    AddMarker<Collections::NativeContainerSupportsAtomicWriteAttribute>(image, kCollections,
                                                                        "NativeContainerSupportsAtomicWriteAttribute");
    AddMarker<Collections::NativeContainerSupportsMinMaxWriteRestrictionAttribute>(
        image, kCollections, "NativeContainerSupportsMinMaxWriteRestrictionAttribute");
    AddMarker<Collections::ReadOnlyAttribute>(image, kCollections, "ReadOnlyAttribute");
    AddMarker<Collections::ReadWriteAttribute>(image, kCollections, "ReadWriteAttribute");
    AddMarker<Collections::WriteOnlyAttribute>(image, kCollections, "WriteOnlyAttribute");
}
} // namespace VeltoEngine
