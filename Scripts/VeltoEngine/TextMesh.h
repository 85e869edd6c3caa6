#pragma once
// VeltoEngine.TextMesh: the 3D text component's members the game's menus use
// (text, character size, colour, font and anchor), and VeltoEngine.Font with
// the material its glyphs are drawn with. Every member is an internal call; a
// member of a dead text raises NullReferenceException there.
#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Delegate.h"
#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/Component.h"
#include "Scripts/VeltoEngine/Material.h"
#include "Scripts/VeltoEngine/Rect.h"
#include "Scripts/VeltoEngine/ScriptDelegate.h"

namespace VeltoEngine
{
// One glyph of a font's character table, as the engine stores it: the
// character code, its texture and vertex rectangles, its advance, the size
// and style it was rendered at, and whether it lies flipped in the texture.
struct CharacterInfo
{
    int32_t index;
    Rect uv;
    Rect vert;
    float advance;
    int32_t size;
    int32_t style;
    bool flipped;

    static void DescribeClass(ambrel::ClassBuilder<CharacterInfo>& c);
};

class Font;
using FontTextureRebuiltHandler = System::Action<Ref<Font>>;

class Font : public Object
{
public:
    // The font's own notice that its glyph texture was rebuilt.
    class RebuildCallback : public ScriptAction<RebuildCallback>
    {
    };

    struct StaticFields
    {
        Ref<FontTextureRebuiltHandler> textureRebuilt;
    };
    static inline StaticFields s_Statics;

    Ref<Material> get_material();
    // Whether the font can show the character (a dynamic font asks its face).
    bool HasCharacter(char16_t character);
    // A dynamic font rasterises its glyphs on demand from its face.
    bool get_dynamic();
    // The size the font was made at.
    int32_t get_fontSize();
    // A new array copied from the font's character table, in its order.
    Ref<Array<CharacterInfo>> get_characterInfo();

    // Raised with the font when the engine has rebuilt a dynamic font's
    // glyph texture (text meshes using it need their geometry again).
    static void add_textureRebuilt(Ref<FontTextureRebuiltHandler> handler);
    static void remove_textureRebuilt(Ref<FontTextureRebuiltHandler> handler);
    // The engine's entry for that notice: the event's subscribers first,
    // then the font's own callback. A null font raises NullReferenceException
    // after the subscribers ran.
    static void InvokeTextureRebuilt_Internal(Ref<Font> font);

    Ref<RebuildCallback> m_RebuildCallback;

    static void DescribeClass(ambrel::ClassBuilder<Font>& c);
};

class TextMesh : public Component
{
public:
    Ref<System::String> get_text();
    void set_text(Ref<System::String> text);
    float get_characterSize();
    void set_characterSize(float size);
    Color get_color();
    void set_color(Color color);
    Ref<Font> get_font();
    void set_font(Ref<Font> font);
    // 0 upper left, 1 upper centre, 2 upper right, 3 middle left … 8 lower
    // right: the point of the text placed at the transform.
    int32_t get_anchor();

    static void DescribeClass(ambrel::ClassBuilder<TextMesh>& c);
};
} // namespace VeltoEngine
