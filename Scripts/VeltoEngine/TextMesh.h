#pragma once
// VeltoEngine.TextMesh: the 3D text component's members the game's menus use
// (text, character size and colour). Every member is an internal call; a
// member of a dead text raises NullReferenceException there.
#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/Component.h"

namespace VeltoEngine
{
class TextMesh : public Component
{
public:
    Ref<System::String> get_text();
    void set_text(Ref<System::String> text);
    float get_characterSize();
    void set_characterSize(float size);
    Color get_color();
    void set_color(Color color);

    static void DescribeClass(ambrel::ClassBuilder<TextMesh>& c);
};
} // namespace VeltoEngine
