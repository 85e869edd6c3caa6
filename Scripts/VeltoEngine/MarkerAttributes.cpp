#include "Scripts/VeltoEngine/MarkerAttributes.h"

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

void DescribeMarkerAttributeClasses(ambrel::ImageBuilder& image)
{
    AddMarker<AssemblyIsEditorAssembly>(image, "VeltoEngine", "AssemblyIsEditorAssembly");
    image.Add<ContextMenu>("VeltoEngine", "ContextMenu");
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
