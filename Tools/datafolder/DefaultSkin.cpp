/*
 * Draws the default skin's small textures pixel by pixel and builds the skin object whose styles
 * point at them. The two public functions meet only through the catalogue IDs: one turns a row's
 * ID into a picture, the other looks the same rows up in the builtins list and stores their
 * instance IDs in the styles. The script and texture objects must therefore be in that list before
 * the skin is made; a texture that is absent then just leaves its style state without a
 * background. The pixels themselves may be filled before or after.
 */
#include "Tools/datafolder/DefaultSkin.h"

#include <vector>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/graphics/TextureFormat.h"
#include "Runtime/objects/serialize/GUIStyle.h"
#include "Scripts/VeltoEngine/GUISkin.h"
#include "Scripts/VeltoEngine/GUIStyle.h"

namespace
{
// Must leave room for the borders the styles below cut off: with a border of 3 on each side, 16 -
// 3 - 3 = 10 pixels remain in the middle to stretch.
constexpr int32_t kSkinTextureSize = 16;

// How each texture looks: its fill, its one-pixel frame, and for the toggles
// a box at the left with an optional check mark.
struct SkinPicture
{
    ColorRGBA32 fill;
    ColorRGBA32 frame;
    // When set, fill and frame colour the box only and the rest of the picture is clear.
    bool toggleBox;
    // Read only when toggleBox is set.
    bool checked;
};

ColorRGBA32 SkinColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
{
    return ColorRGBA32(r, g, b, a);
}

// In the catalogue's order, from 11001.
SkinPicture SkinPictureFor(int64_t localIdentifier)
{
    const ColorRGBA32 dark = SkinColor(38, 38, 44, 225);
    const ColorRGBA32 frame = SkinColor(130, 130, 140);
    // Rows are told apart by their distance from the first texture: 11006 - 11001 = 5 gives the
    // plain button. The case numbers are tied to the catalogue's order and to the Tex() offsets
    // used in MakeDefaultSkin, so the three change together.
    switch (localIdentifier - kDefaultSkinFirstTextureID)
    {
    case 0: // box
        return {dark, frame, false, false};
    case 1: // button active
        return {SkinColor(30, 30, 36, 240), SkinColor(170, 170, 180), false, false};
    case 2: // button hover
        return {SkinColor(84, 84, 96, 240), SkinColor(190, 190, 200), false, false};
    case 3: // button on hover
        return {SkinColor(70, 100, 150, 240), SkinColor(190, 200, 230), false, false};
    case 4: // button on
        return {SkinColor(56, 84, 130, 240), SkinColor(160, 170, 210), false, false};
    case 5: // button
        return {SkinColor(64, 64, 74, 240), frame, false, false};
    case 6:  // horizontal scrollbar thumb
    case 10: // slider thumb
    case 18: // vertical scrollbar thumb
        return {SkinColor(110, 110, 120), SkinColor(170, 170, 180), false, false};
    case 9:  // slider thumb active
    case 11: // slider thumb hover
        return {SkinColor(140, 140, 150), SkinColor(200, 200, 210), false, false};
    case 12: // toggle active
        return {SkinColor(30, 30, 36, 240), SkinColor(170, 170, 180), true, false};
    case 13: // toggle hover
        return {SkinColor(84, 84, 96, 240), SkinColor(190, 190, 200), true, false};
    case 14: // toggle on hover
        return {SkinColor(84, 84, 96, 240), SkinColor(190, 190, 200), true, true};
    case 15: // toggle on
        return {SkinColor(64, 64, 74, 240), frame, true, true};
    case 16: // toggle on active
        return {SkinColor(30, 30, 36, 240), SkinColor(170, 170, 180), true, true};
    case 17: // toggle
        return {SkinColor(64, 64, 74, 240), frame, true, false};
    case 21: // window on
        return {SkinColor(28, 28, 34, 230), SkinColor(190, 190, 200), false, false};
    case 22: // window
        return {SkinColor(28, 28, 34, 215), frame, false, false};
    case 23: // text field
        return {SkinColor(16, 16, 20, 235), SkinColor(110, 110, 120), false, false};
    case 24: // text field on
        return {SkinColor(16, 16, 20, 235), SkinColor(150, 170, 230), false, false};
    case 25: // text field hover
        return {SkinColor(16, 16, 20, 235), SkinColor(150, 150, 160), false, false};
    // Offsets 7, 8, 19 and 20 land here, and so would an ID outside the texture rows.
    default: // the scrollbar and slider troughs
        return {SkinColor(24, 24, 28, 200), SkinColor(90, 90, 100), false, false};
    }
}

// First match in a linear search, null when the ID is absent; callers check for null before using
// the result.
Object* FindSkinBuiltin(const std::vector<std::pair<int64_t, Object*>>& builtins, int64_t localIdentifier)
{
    for (const auto& entry : builtins)
        if (entry.first == localIdentifier)
            return entry.second;
    return nullptr;
}

// Catalogue IDs for the eight states of a style, 0 meaning no background. The values are given by
// position, so the field order matters to each initializer below.
struct SkinStateTextures
{
    int64_t normal, hover, active, focused, onNormal, onHover, onActive, onFocused;
};

// Turns an offset in the catalogue's order into an ID. Offset 0 becomes 11001, so the box texture
// can't be mistaken for the 0 that means no background.
constexpr int64_t Tex(int64_t offset)
{
    return kDefaultSkinFirstTextureID + offset;
}

// A style over the textures (0: no background), light text, and the frame
// kept unstretched by the border.
Ref<VeltoEngine::GUIStyle> SkinStyle(const char* name, const std::vector<std::pair<int64_t, Object*>>& builtins,
                                     const SkinStateTextures& textures, RectOffset border, RectOffset padding,
                                     RectOffset margin, int32_t alignment)
{
    Ref<VeltoEngine::GUIStyle> style = New<VeltoEngine::GUIStyle>();
    // The script object's native record; the values are written straight into it, and it is
    // reached again through m_Ptr when the window style is adjusted.
    auto* record = static_cast<GUIStyle*>(style->m_Ptr);
    record->m_Name = name;
    // Has to follow the order of the record's m_States, since the loop pairs the two by index.
    const int64_t ids[] = {textures.normal,   textures.hover,   textures.active,   textures.focused,
                           textures.onNormal, textures.onHover, textures.onActive, textures.onFocused};
    for (int32_t i = 0; i < GUIStyle::kStateCount; ++i)
    {
        record->m_States[i].m_TextColor = ColorRGBAf(0.92f, 0.92f, 0.92f, 1.0f);
        // Only the instance ID is kept, so the texture needs its final ID by now. An ID of 0 or
        // one not found leaves the new style's background as it was.
        if (Object* texture = ids[i] != 0 ? FindSkinBuiltin(builtins, ids[i]) : nullptr; texture != nullptr)
            record->m_States[i].m_Background.instanceID = texture->GetInstanceID();
    }
    record->m_Border = border;
    record->m_Padding = padding;
    record->m_Margin = margin;
    record->m_Alignment = alignment;
    return style;
}
} // namespace

void FillDefaultSkinTexture(Texture2D& texture, int64_t localIdentifier)
{
    const SkinPicture picture = SkinPictureFor(localIdentifier);
    const int32_t size = kSkinTextureSize;
    // The whole picture starts as fill, so a plain one only needs its outermost pixels overwritten
    // below.
    std::vector<ColorRGBA32> pixels(static_cast<size_t>(size * size), picture.fill);
    const ColorRGBA32 clear(0, 0, 0, 0);
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x)
        {
            ColorRGBA32& pixel = pixels[static_cast<size_t>(y * size + x)];
            if (picture.toggleBox)
            {
                // A 12-pixel box in the left columns, the rest clear.
                const bool inBox = x < 12 && y >= 2 && y < 14;
                // The box covers columns 0 to 11 and rows 2 to 13, leaving two clear rows above
                // and below, so it looks the same whichever way up the rows are stored.
                const bool onFrame = inBox && (x == 0 || x == 11 || y == 2 || y == 13);
                // A 6 × 6 square, columns 3 to 8 and rows 5 to 10, centred in the box with two
                // fill pixels between it and the frame.
                const bool mark = picture.checked && x >= 3 && x < 9 && y >= 5 && y < 11;
                pixel = !inBox ? clear : (onFrame ? picture.frame : (mark ? SkinColor(220, 220, 230) : picture.fill));
            }
            else if (x == 0 || y == 0 || x == size - 1 || y == size - 1)
            {
                pixel = picture.frame;
            }
        }
    // Sets the size and format before the pixels go in; 16 × 16 gives the 256 colours passed next.
    texture.InitTexture(size, size, static_cast<int32_t>(TextureFormat::RGBA32), 0, 1, 1);
    texture.SetPixels32(0, pixels.data(), static_cast<int32_t>(pixels.size()));
}

Object* MakeDefaultSkin(int32_t instanceID, const std::vector<std::pair<int64_t, Object*>>& builtins)
{
    auto* script = static_cast<MonoScript*>(FindSkinBuiltin(builtins, kGUISkinScriptID));
    // Checked before anything is produced, so a missing script or class leaves no object behind
    // under the instance ID.
    if (script == nullptr || script->GetScriptClass() == nullptr)
        return nullptr;
    auto* behaviour = static_cast<::MonoBehaviour*>(
        Object::Produce(::MonoBehaviour::GetClassInfoStatic(), instanceID, kMemBaseObject, kCreateObjectDefault));
    behaviour->Reset();
    // The script has to be set before GetInstance is asked for the script object that the styles
    // are stored in.
    behaviour->SetScript(script->GetInstanceID());
    if (behaviour->GetInstance() == nullptr)
    {
        // Without a script instance there is nothing to fill, so the half-made object is destroyed
        // here rather than left to the caller.
        DestroyObject(behaviour);
        return nullptr;
    }
    // A typed reference to the behaviour's own script object, not a copy: fields set through it
    // belong to the object returned at the end.
    Ref<VeltoEngine::GUISkin> skin = Ref<VeltoEngine::GUISkin>::FromObject(behaviour->GetInstance());
    // Alignments count three columns to a row from the upper left: middle centre is 1 * 3 + 1 = 4.
    // The plain 0 passed further down is upper left.
    constexpr int32_t kUpperCenter = 1;
    constexpr int32_t kMiddleCenter = 4;
    constexpr int32_t kMiddleLeft = 3;
    constexpr int32_t kUpperLeft = 0;
    const RectOffset none{0, 0, 0, 0};
    const RectOffset frame{3, 3, 3, 3};
    const RectOffset controlMargin{4, 4, 4, 4};
    const SkinStateTextures noTextures{};
    skin->m_builtinStyle01 = SkinStyle("box", builtins, {Tex(0), 0, 0, 0, Tex(0), 0, 0, 0}, {6, 6, 6, 6}, {4, 4, 4, 4},
                                       controlMargin, kUpperCenter);
    // Pressed looks the same whether the button is on or off: both active states use Tex(1).
    skin->m_button = SkinStyle("button", builtins, {Tex(5), Tex(2), Tex(1), 0, Tex(4), Tex(3), Tex(1), 0}, frame,
                               {6, 6, 3, 3}, controlMargin, kMiddleCenter);
    // The box sits in the left 14 pixels; the text starts after it.
    skin->m_toggle = SkinStyle("toggle", builtins, {Tex(17), Tex(13), Tex(12), 0, Tex(15), Tex(14), Tex(16), 0},
                               {14, 0, 6, 6}, {18, 2, 3, 3}, controlMargin, kMiddleLeft);
    skin->m_label = SkinStyle("label", builtins, noTextures, none, {2, 2, 3, 3}, controlMargin, kUpperLeft);
    // Active and focused share the picture with the brighter frame, so the area being edited
    // stands out from a hovered one.
    skin->m_textArea = SkinStyle("textarea", builtins, {Tex(23), Tex(25), Tex(24), Tex(24), Tex(24), 0, 0, 0}, frame,
                                 {3, 3, 3, 3}, controlMargin, kUpperLeft);
    // The title sits in the top strip, above the padding the contents get.
    skin->m_window = SkinStyle("window", builtins, {Tex(22), 0, 0, 0, Tex(21), 0, 0, 0}, {8, 8, 18, 8}, {8, 8, 20, 8},
                               {0, 0, 0, 0}, kUpperCenter);
    // Cancels most of the top padding for the title: 20 - 18 puts it 2 pixels below the window's
    // top edge, while the contents still start at 20.
    static_cast<GUIStyle*>(skin->m_window->m_Ptr)->m_ContentOffset = Vector2f(0.0f, -18.0f);
    skin->m_horizontalScrollbar =
        SkinStyle("horizontalscrollbar", builtins, {Tex(7), 0, 0, 0, 0, 0, 0, 0}, frame, none, {4, 4, 1, 4}, 0);
    skin->m_verticalScrollbar =
        SkinStyle("verticalscrollbar", builtins, {Tex(19), 0, 0, 0, 0, 0, 0, 0}, frame, none, {1, 4, 4, 4}, 0);
    skin->m_ScrollView = SkinStyle("scrollview", builtins, noTextures, none, none, none, 0);
    // The scrollbars' companions, found by the bar's name and a suffix: their
    // thumbs, and step buttons without width (the bars have none).
    const char* const parts[] = {"horizontalscrollbarthumb",       "horizontalscrollbarleftbutton",
                                 "horizontalscrollbarrightbutton", "verticalscrollbarthumb",
                                 "verticalscrollbarupbutton",      "verticalscrollbardownbutton"};
    Ref<Array<VeltoEngine::GUIStyle>> custom = Array<VeltoEngine::GUIStyle>::New(6);
    for (int32_t i = 0; i < 6; ++i)
    {
        // Entries 0 and 3 of parts are the thumbs; the other four get no background and no
        // padding. Reordering parts means changing these indices and the texture choice below.
        const bool thumb = i == 0 || i == 3;
        const int64_t texture = i == 0 ? Tex(6) : Tex(18);
        (*custom)[i] = SkinStyle(parts[i], builtins, {thumb ? texture : 0, 0, 0, 0, 0, 0, 0, 0}, frame,
                                 thumb ? RectOffset{6, 6, 6, 6} : none, none, 0);
    }
    skin->m_CustomStyles = custom;
    return behaviour;
}
