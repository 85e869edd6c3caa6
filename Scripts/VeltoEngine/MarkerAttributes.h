#pragma once
// Attribute classes the engine finds by name in its script image and tests
// scripts for: an assembly built for the editor only, a component's editor
// menu command, a scriptable class that prefers binary storage, and the
// markers of native containers and of their job-side access
// (VeltoEngine.Collections), and the two markers of an image-effect method
// (it runs among the opaque effects; it turns HDR input into LDR). The player acts on none of them beyond telling
// whether a class or field carries one; they hold no state of their own
// except the menu command's text.
#include <string>
#include <vector>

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

    // A new instance labelled item, for a method's attribute factory.
    static System::Object* Make(const char* item);
    static void DescribeClass(ambrel::ClassBuilder<ContextMenu>& c);
};

// The path under which the editor's component menu lists a script
// component. Each class names its own: a derived class does not inherit it.
class ComponentMenu : public System::Attribute
{
public:
    Ref<System::String> menuPath;

    static System::Object* Make(const char* path);
    static void DescribeClass(ambrel::ClassBuilder<ComponentMenu>& c);
};

// The component-menu path the class itself declares; empty when none.
std::string ComponentMenuPathOf(const ambrel::Class* klass);
// The context-menu labels of the class's methods and of its bases', the
// class's own first.
std::vector<std::string> ContextMenuItemsOf(const ambrel::Class* klass);
// Runs the parameterless method labelled item on target (the first such
// label of its class or of a base). False, logged with the class and the
// label, when no method carries it, when target is null or when the method
// raised (the exception is logged too).
bool InvokeContextMenu(Ref<System::Object> target, const std::string& item);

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

// In a class description: the class's component-menu path, and the
// context-menu label of the method described last.
#define VELTO_COMPONENT_MENU(path)                                                                                     \
    AttributeWith<::VeltoEngine::ComponentMenu>([]() -> System::Object*                                                \
                                                { return ::VeltoEngine::ComponentMenu::Make(path); })
#define VELTO_CONTEXT_MENU(item)                                                                                       \
    MethodAttributeWith<::VeltoEngine::ContextMenu>([]() -> System::Object*                                            \
                                                    { return ::VeltoEngine::ContextMenu::Make(item); })
