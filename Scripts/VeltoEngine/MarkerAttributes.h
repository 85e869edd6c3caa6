#pragma once
// Attribute classes the engine finds by name in its script image and tests
// scripts for: an assembly built for the editor only, a component's editor
// menu command, a scriptable class that prefers binary storage, and the
// markers of native containers and of their job-side access
// (VeltoEngine.Collections), and the two markers of an image-effect method
// (it runs among the opaque effects; it turns HDR input into LDR). The player acts on none of them beyond telling
// whether a class or field carries one; they hold no state of their own
// except the menu command's text.
#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"

namespace VeltoEngine
{
class AssemblyIsEditorAssembly : public System::Attribute
{
};

class ContextMenu : public System::Attribute
{
public:
    void Ctor(Ref<System::String> itemName) { menuItem = itemName; }

    // The menu path the command is listed under.
    Ref<System::String> menuItem;

    static void DescribeClass(ambrel::ClassBuilder<ContextMenu>& c);
};

class PreferBinarySerialization : public System::Attribute
{
};

class ImageEffectOpaque : public System::Attribute
{
};

class ImageEffectTransformsToLDR : public System::Attribute
{
};

namespace Collections
{
class DeallocateOnJobCompletionAttribute : public System::Attribute
{
};
class NativeContainerAttribute : public System::Attribute
{
};
class NativeContainerSupportsAtomicWriteAttribute : public System::Attribute
{
};
class NativeContainerSupportsMinMaxWriteRestrictionAttribute : public System::Attribute
{
};
class ReadOnlyAttribute : public System::Attribute
{
};
class ReadWriteAttribute : public System::Attribute
{
};
class WriteOnlyAttribute : public System::Attribute
{
};
} // namespace Collections

void DescribeMarkerAttributeClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine
