#pragma once
// Drawing and measuring of native GUI styles (GUIStyle, Runtime/objects/
// serialize/GUIStyle.h) with a content (text, image): backgrounds with
// nine-slice borders, text through the text rendering module's generators,
// images, text cursors, selections and composition underlines, and the sizes
// the layout and the controls ask for.
//
// Everything is drawn through the two clip materials ("Hidden/
// Internal-GUITextureClip" for textures, "Hidden/Internal-GUITextureClipText"
// for text) which sample the 16 x 16 clip texture "VeltoGUIClip" through the
// clip-texture matrix, so pixels outside the current clip are cut off. The
// drawing itself goes through a GUIStyleCanvas: the device's by default, a
// recording one in tests.
//
// Drawing calls belong to the repaint event of the GUI state they are given;
// measuring works at any time. Main thread only. The materials, the clip
// texture and the default font are made on first use and kept for the run.
#include <cstdint>
#include <string>

#include "Runtime/Mono/GUIContentRecord.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/math/Color.h"
#include "Runtime/math/Rect.h"
#include "Runtime/math/Vector2.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/objects/serialize/GUIStyle.h"

class GUIState;
class Texture;
namespace TextRendering
{
class Font;
class TextMeshGenerator;
} // namespace TextRendering

// Where style drawing lands. Rects are in the current GUI coordinates.
class GUIStyleCanvas
{
public:
    virtual ~GUIStyleCanvas() = default;
    // The clip texture's opaque interior now covers rect.
    virtual void SetClipRect(const Rectf& rect) = 0;
    virtual void DrawTexture(const Rectf& rect, Texture& texture, const RectOffset& border, ColorRGBA32 color) = 0;
    // The generator's mesh with its origin at position; its vertices carry the
    // colour the generator was asked for.
    virtual void DrawText(TextRendering::TextMeshGenerator& generator, const Vector2f& position,
                          TextRendering::Font* font, ColorRGBA32 color) = 0;
};

// Replaces the canvas (null: the device's); returns the one in force before.
GUIStyleCanvas* SetGUIStyleCanvas(GUIStyleCanvas* canvas);

// Picks which of the style's eight states draws (index into m_States): only
// states with a background texture count; see the .cpp for the order.
int GUIStylePickState(const GUIStyle& style, bool isHover, bool isActive, bool on, bool hasKeyboardFocus, bool enabled);

// Background then content over rect (rounded to whole pixels, fixed sizes in
// force); styles wholly above or below the top clip are skipped.
void DrawStyle(GUIState& state, const GUIStyle& style, const Rectf& rect, const GUIContentRecord& content, bool isHover,
               bool isActive, bool on, bool hasKeyboardFocus);
// The flags from the state for the control; a tooltip of the content goes to
// the state as the control's hover or focus gives it.
void DrawStyleForControl(GUIState& state, const GUIStyle& style, const Rectf& rect, const GUIContentRecord& content,
                         int32_t controlID, bool on);
// A text field's look: background, then (with keyboard focus) the composition
// underline and the selection or cursor, then the content.
void DrawWithTextSelection(GUIState& state, const GUIStyle& style, const Rectf& rect, const GUIContentRecord& content,
                           bool isHover, bool isActive, bool on, bool hasKeyboardFocus, bool drawAsComposition,
                           int32_t firstPos, int32_t lastPos, const ColorRGBAf& cursorColor,
                           const ColorRGBAf& selectionColor);
void DrawCursor(GUIState& state, const GUIStyle& style, const Rectf& rect, const GUIContentRecord& content,
                int32_t position, const ColorRGBAf& cursorColor);
// A texture with nine-slice borders through the texture clip material.
void DrawGUITextureClipped(const Rectf& rect, Texture& texture, const ColorRGBAf& color, int32_t left, int32_t right,
                           int32_t top, int32_t bottom);

// Measuring. Without a font (and without the text rendering module) texts
// measure 0.
float GetLineHeight(const GUIStyle& style);
Vector2f CalcSize(const GUIStyle& style, const GUIContentRecord& content);
Vector2f CalcSizeWithConstraints(const GUIStyle& style, const GUIContentRecord& content, const Vector2f& constraints);
float CalcHeight(const GUIStyle& style, const GUIContentRecord& content, float width);
void CalcMinMaxWidth(const GUIStyle& style, const GUIContentRecord& content, float& minWidth, float& maxWidth);
int32_t GetNumCharactersThatFitWithinWidth(const GUIStyle& style, const std::u16string& text, float width);
Vector2f GetCursorPixelPosition(const GUIStyle& style, const Rectf& rect, const GUIContentRecord& content,
                                int32_t index);
int32_t GetCursorStringIndex(const GUIStyle& style, const Rectf& rect, const GUIContentRecord& content,
                             const Vector2f& point);

// The style's font when it resolves, else the skin font, else the built-in
// "Arial.ttf" (null when none can be had, which is logged once).
TextRendering::Font* GetStyleFont(const GUIStyle& style);
// The skin's font; null clears it.
void SetDefaultFont(TextRendering::Font* font);

// The built-in resource of the default skin.
inline constexpr const char* kDefaultGUISkinResource = "GameSkin/GameSkin.guiskin";
// The script object of the default skin, loaded from the built-in resources on
// first use and kept; null when the built-in resources have none.
ScriptingObjectPtr GetDefaultGUISkinWrapper();

// Where a generator's text starts in rect, by the generator's anchor.
Vector2f TextAnchorPosition(const TextRendering::TextMeshGenerator& generator, const Rectf& rect);

// The clip texture "VeltoGUIClip" (made on first use, also bound as the
// global "_GUIClipTexture"); null without textures.
Texture* GetGUIClipTexture();

// The padded rect of rect for the style.
Rectf GUIStylePaddedRect(const GUIStyle& style, const Rectf& rect);
