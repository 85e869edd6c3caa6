#include "Scripts/VeltoEngine/MarkerAttributes.h"

#include "Platform/ambrel/RuntimeApi.h"
#include "Scripts/VeltoEngine/Debug.h"

namespace VeltoEngine
{
namespace
{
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

System::Object* ContextMenu::Make(const char* item)
{
    Ref<ContextMenu> attribute = New<ContextMenu>();
    attribute->Ctor(Ref<System::String>(System::String::New(item)));
    return attribute.Get();
}

System::Object* ComponentMenu::Make(const char* path)
{
    Ref<ComponentMenu> attribute = New<ComponentMenu>();
    attribute->menuPath = Ref<System::String>(System::String::New(path));
    return attribute.Get();
}

void ComponentMenu::DescribeClass(ambrel::ClassBuilder<ComponentMenu>& c)
{
    c.Parent<System::Attribute>()
        .Flags(ambrel::kTypeAttrSealed)
        .Field("menuPath", &ComponentMenu::menuPath, ambrel::kFieldPublic | ambrel::kFieldInitOnly);
}

namespace
{
// The label of a method's context-menu attribute; empty when it has none.
std::string ContextMenuLabelOf(const ambrel::Method* method)
{
    const ambrel::Class* contextMenu = ambrel::ClassOf<ContextMenu>();
    for (size_t i = 0; i < method->m_Attributes.size(); ++i)
    {
        if (method->m_Attributes[i] != contextMenu || i >= method->m_AttributeFactories.size() ||
            method->m_AttributeFactories[i] == nullptr)
            continue;
        Ref<ContextMenu> attribute = As<ContextMenu>(Ref<System::Object>(method->m_AttributeFactories[i]()));
        if (attribute.Get() != nullptr && attribute->menuItem.Get() != nullptr)
            return attribute->menuItem->ToUtf8();
    }
    return {};
}

void LogContextMenuError(const std::string& text)
{
    Debug::LogAsError(Ref<System::Object>(Ref<System::String>(System::String::New(text.c_str()))));
}
} // namespace

std::string ComponentMenuPathOf(const ambrel::Class* klass)
{
    if (klass == nullptr)
        return {};
    const ambrel::Class* componentMenu = ambrel::ClassOf<ComponentMenu>();
    for (size_t i = 0; i < klass->m_Attributes.size(); ++i)
    {
        if (klass->m_Attributes[i] != componentMenu || i >= klass->m_AttributeFactories.size() ||
            klass->m_AttributeFactories[i] == nullptr)
            continue;
        Ref<ComponentMenu> attribute = As<ComponentMenu>(Ref<System::Object>(klass->m_AttributeFactories[i]()));
        if (attribute.Get() != nullptr && attribute->menuPath.Get() != nullptr)
            return attribute->menuPath->ToUtf8();
    }
    return {};
}

std::vector<std::string> ContextMenuItemsOf(const ambrel::Class* klass)
{
    std::vector<std::string> items;
    for (const ambrel::Class* c = klass; c != nullptr; c = c->m_Parent)
        for (const ambrel::Method* method : c->m_Methods)
        {
            std::string label = ContextMenuLabelOf(method);
            if (!label.empty())
                items.push_back(std::move(label));
        }
    return items;
}

bool InvokeContextMenu(Ref<System::Object> target, const std::string& item)
{
    if (target.Get() == nullptr)
    {
        LogContextMenuError("InvokeContextMenu: no object for the command \"" + item + "\"");
        return false;
    }
    ambrel::Class* klass = RuntimeApiObjectGetClass(target.Get());
    for (ambrel::Class* c = klass; c != nullptr; c = c->m_Parent)
        for (ambrel::Method* method : c->m_Methods)
        {
            if (method->ParameterCount() != 0 || ContextMenuLabelOf(method) != item)
                continue;
            System::Object* exception = nullptr;
            RuntimeApiInvokeNoArguments(method, method->IsStatic() ? nullptr : target.Get(), &exception);
            if (exception == nullptr)
                return true;
            LogContextMenuError("InvokeContextMenu: the command \"" + item + "\" of " + klass->m_Name + " failed");
            Debug::LogExceptionObject(As<System::Exception>(Ref<System::Object>(exception)));
            return false;
        }
    LogContextMenuError("InvokeContextMenu: " + klass->m_Name + " has no command \"" + item + "\"");
    return false;
}

void DescribeMarkerAttributeClasses(ambrel::ImageBuilder& image)
{
    AddMarker<AssemblyIsEditorAssembly>(image, "VeltoEngine", "AssemblyIsEditorAssembly");
    image.Add<ContextMenu>("VeltoEngine", "ContextMenu");
    image.Add<ComponentMenu>("VeltoEngine", "ComponentMenu");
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
