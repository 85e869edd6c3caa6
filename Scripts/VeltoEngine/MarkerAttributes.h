#pragma once
// Attribute classes the engine finds by name in its script image and tests
// scripts for: an assembly built for the editor only, a component's editor
// menu command and menu path, a field's editor tooltip, a scriptable class
// that prefers binary storage, and the markers of native containers and of
// their job-side access
// (VeltoEngine.Collections), and the two markers of an image-effect method
// (it runs among the opaque effects; it turns HDR input into LDR). The player acts on none of them beyond telling
// whether a class or field carries one; they hold no state of their own
// except the menu command's text, the component's menu path and order and a
// field's tooltip.
#include <algorithm>
#include <cstddef>
#include <cstdint>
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

    static void DescribeClass(ambrel::ClassBuilder<ContextMenu>& c);
};

// The path a component is listed under in the editor's component menu
// ("Scripts/GUI/SuperGUI"); several classes may share one path. The order
// sorts the entries of one menu (0 when the class gives none).
class ComponentMenuPath : public System::Attribute
{
public:
    void Ctor(Ref<System::String> path) { componentMenu = path; }

    Ref<System::String> componentMenu;
    int32_t componentOrder = 0;

    static void DescribeClass(ambrel::ClassBuilder<ComponentMenuPath>& c);
};

// The tooltip the editor shows for a serialized field ("Is the toggle
// currently on or off?"); declared on the field registered last.
class FieldTooltip : public System::Attribute
{
public:
    void Ctor(Ref<System::String> text) { tooltip = text; }

    Ref<System::String> tooltip;

    static void DescribeClass(ambrel::ClassBuilder<FieldTooltip>& c);
};

// The note a class carries when it is kept only for older content and
// scripts ("... Use the ParticleSystem component instead."); the editor shows
// it with the class, the player only answers it.
class DeprecationNote : public System::Attribute
{
public:
    void Ctor(Ref<System::String> text) { message = text; }

    Ref<System::String> message;

    static void DescribeClass(ambrel::ClassBuilder<DeprecationNote>& c);
};

// A menu text as a template argument, so that each declaration gets its own
// attribute factory (a plain function, as the class records keep them).
template <size_t N>
struct MenuText
{
    char text[N];
    constexpr MenuText(const char (&value)[N]) { std::copy_n(value, N, text); }
};

template <MenuText Item>
System::Object* NewContextMenu()
{
    auto* attribute = static_cast<ContextMenu*>(ambrel::AllocateObject(ambrel::ClassOf<ContextMenu>()));
    attribute->menuItem = Ref<System::String>(System::String::New(Item.text, sizeof(Item.text) - 1));
    return attribute;
}

template <MenuText Path, int32_t Order = 0>
System::Object* NewComponentMenuPath()
{
    auto* attribute = static_cast<ComponentMenuPath*>(ambrel::AllocateObject(ambrel::ClassOf<ComponentMenuPath>()));
    attribute->componentMenu = Ref<System::String>(System::String::New(Path.text, sizeof(Path.text) - 1));
    attribute->componentOrder = Order;
    return attribute;
}

template <MenuText Text>
System::Object* NewFieldTooltip()
{
    auto* attribute = static_cast<FieldTooltip*>(ambrel::AllocateObject(ambrel::ClassOf<FieldTooltip>()));
    attribute->tooltip = Ref<System::String>(System::String::New(Text.text, sizeof(Text.text) - 1));
    return attribute;
}

template <MenuText Text>
System::Object* NewDeprecationNote()
{
    auto* attribute = static_cast<DeprecationNote*>(ambrel::AllocateObject(ambrel::ClassOf<DeprecationNote>()));
    attribute->message = Ref<System::String>(System::String::New(Text.text, sizeof(Text.text) - 1));
    return attribute;
}

// Declared on a class, on the method registered last and on the field
// registered last:
//     c.AttributeWith<ComponentMenuPath>(NewComponentMenuPath<"Scripts/GUI/SuperGUI">)
//         .VELTO_METHOD(SuperGUI, SetButtons)
//         .MethodAttributeWith<ContextMenu>(NewContextMenu<"Set Buttons">);
//     c.Field("on", &Toggle::on).FieldAttributeWith<FieldTooltip>(NewFieldTooltip<"Is the toggle on?">);

// The component-menu path the class itself declares, or empty.
std::string ComponentMenuPathOf(const ambrel::Class* klass);
// The order within its menu the class itself declares, 0 without one.
int32_t ComponentMenuOrderOf(const ambrel::Class* klass);

// The deprecation note the class itself declares (not its bases), or empty.
std::string DeprecationNoteOf(const ambrel::Class* klass);

// The tooltip a field declares, or empty.
std::string FieldTooltipOf(const ambrel::Field* field);

// The fields of the class itself (not its bases) that declare a tooltip, in
// declaration order, each with its text.
struct FieldTooltipEntry
{
    std::string field;
    std::string tooltip;
};
std::vector<FieldTooltipEntry> FieldTooltipsOf(const ambrel::Class* klass);

// The context-menu entries of the class and its bases (most derived first),
// each with the parameterless method that runs it.
struct ContextMenuEntry
{
    std::string item;
    ambrel::Method* method = nullptr;
};
std::vector<ContextMenuEntry> ContextMenuEntriesOf(const ambrel::Class* klass);

// Runs the context-menu entry of that text on the object, as the editor's
// menu would. False, with an error naming the class and the text, when the
// object has no such entry, the entry's method takes arguments or it raised.
bool RunContextMenu(Ref<System::Object> target, const std::string& item);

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
