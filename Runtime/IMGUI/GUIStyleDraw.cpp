/*
 * Lays out, measures and draws GUI controls from a style and its content. The draw calls pick one
 * of eight style states, then send background, text and image to the active canvas: the device
 * canvas, unless SetGUIStyleCanvas has installed another. Drawing and measuring share the same
 * helpers for padding, fonts, text generators and image shrinking. Fonts, materials and the clip
 * texture are cached in file-level instance IDs, which are resolved again at each use. Drawing
 * helpers that narrow the canvas clip rect set it back to the visible rect once they have drawn.
 */
#include "Runtime/IMGUI/GUIStyleDraw.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/camera/GUIElement.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Strings/UnicodeConversion.h"
#include "Runtime/graphics/BuiltinTextureSet.h"
#include "Runtime/graphics/SharedTextureData.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/graphics/TextureFormat.h"
#include "Runtime/renderers/BuiltinResourceTable.h"
#include "Runtime/renderers/DrawRoutines.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/ScriptMapper.h"
#include "Runtime/textrendering/Font.h"
#include "Runtime/textrendering/TextMeshGenerator.h"
#include "Runtime/textrendering/TextRenderingModule.h"

using TextRendering::Font;
using TextRendering::TextMeshGenerator;

namespace
{
// Kept out of saves and scenes, never unloaded.
constexpr uint32_t kGUIStyleHideFlags = 61;
// States are indexed as a base plus one of these four. The base is 0 for off and kOnStates for on,
// so an on and focused control uses 4 + 3 = 7, and a style's m_States must hold eight entries.
constexpr int kStateNormal = 0;
constexpr int kStateHover = 1;
constexpr int kStateActive = 2;
constexpr int kStateFocused = 3;
constexpr int kOnStates = 4;
// Font sizes above this measure and draw as this.
constexpr int32_t kMaxFontSize = 500;

// These hold instance IDs instead of pointers, so an object destroyed elsewhere shows up as a
// failed lookup, not a dangling pointer, and the getter can make or find it again. 0 means nothing
// is cached yet.
InstanceID s_ClipTexture = 0;
InstanceID s_TextureClipMaterial = 0;
InstanceID s_TextClipMaterial = 0;
InstanceID s_SkinFont = 0;
InstanceID s_DefaultFont = 0;
bool s_DefaultFontMissingLogged = false;
// Null selects the device canvas. The pointer is not owned, so whoever installs a canvas must keep
// it alive until it is replaced.
GUIStyleCanvas* s_Canvas = nullptr;

// ID 0 gives null without a lookup, so callers can treat an unset reference and one that no longer
// resolves in the same way.
template <typename T>
T* GUIStyleResolve(InstanceID id)
{
    return id != 0 ? ObjectCast<T>(ResolveInstanceID(id)) : nullptr;
}

ColorRGBAf GUIStyleMul(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return ColorRGBAf(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
}

// Tests whether the background resolves, not whether an ID is set, so a state whose texture is
// gone counts as having none.
bool GUIStyleHasBackground(const GUIStyle& style, int index)
{
    return GUIStyleResolve<Texture>(style.m_States[index].m_Background.instanceID) != nullptr;
}

bool GUIStyleRectEmpty(const Rectf& r)
{
    // The comparisons are negated so that a NaN size counts as empty too; width <= 0 would let it
    // through.
    return !(r.width > 0.0f) || !(r.height > 0.0f);
}

// Rects that do not overlap give a zero size, never a negative one. For x from 0 to 10 against x
// from 20 to 25, x0 is 20 and x1 is 10, so the width becomes 0 where it would have been -10.
Rectf GUIStyleIntersect(const Rectf& a, const Rectf& b)
{
    const float x0 = std::max(a.x, b.x);
    const float y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.GetXMax(), b.GetXMax());
    const float y1 = std::min(a.GetYMax(), b.GetYMax());
    return Rectf(x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f));
}

// Left and top edges are inside, right and bottom edges are not, so a point on the border shared
// by two adjacent rects belongs to just one of them.
bool GUIStyleRectContains(const Rectf& r, const Vector2f& p)
{
    return p.x >= r.x && p.x < r.GetXMax() && p.y >= r.y && p.y < r.GetYMax();
}

// Returns the material cached in slot, or creates it and writes its ID back through the reference.
// If the shader is not found the slot stays as it was, so the next call tries again.
Material* GUIStyleMaterial(InstanceID& slot, const char* shaderName)
{
    if (auto* existing = GUIStyleResolve<Material>(slot))
        return existing;
    // Drawing through either material samples the clip texture.
    GetGUIClipTexture();
    Shader* shader = ScriptMapper::FindShader(shaderName);
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateWithShader(shader, kGUIStyleHideFlags);
    slot = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

// The device's canvas: the GUI texture drawing and the text meshes through
// the clip materials.
class DeviceGUIStyleCanvas : public GUIStyleCanvas
{
public:
    void SetClipRect(const Rectf& rect) override { GUIClipState::SetClipTextureMatrix(rect); }

    void DrawTexture(const Rectf& rect, Texture& texture, const RectOffset& border, ColorRGBA32 color) override
    {
        // Without the material nothing is drawn; there is no fallback to an unclipped draw.
        Material* material = GUIStyleMaterial(s_TextureClipMaterial, "Hidden/Internal-GUITextureClip");
        if (material == nullptr)
            return;
        DrawGUITextureWithBorders(rect, &texture, border.m_Left, border.m_Right, border.m_Top, border.m_Bottom, color,
                                  material, -1);
    }

    // Draws the generator's mesh once per material pass, placed at position through the view
    // matrix. The colour argument is unused because the vertices already carry it, which is why
    // _Color is set to white below.
    void DrawText(TextMeshGenerator& generator, const Vector2f& position, Font* font, ColorRGBA32 /*color*/) override
    {
        GfxDevice* device = CurrentGfxDevice();
        PassApplyContext* context = GetGlobalPassApplyContext();
        Mesh* mesh = generator.GetMesh();
        Material* material = GUIStyleMaterial(s_TextClipMaterial, "Hidden/Internal-GUITextureClipText");
        if (device == nullptr || context == nullptr || mesh == nullptr || material == nullptr)
            return;
        static const FastPropertyName kColor("_Color");
        static const FastPropertyName kMainTex("_MainTex");
        material->UnshareData();
        // The colour lives in the generator's vertices.
        material->SetColor(kColor, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
        if (font != nullptr)
            material->SetTexture(kMainTex, font->GetTexture2D());
        // The view is replaced by a plain translation, not multiplied by it, so it has to be saved
        // here and stored back after the last pass. Otherwise whatever is drawn next would be
        // shifted by the text position.
        const Matrix4x4f savedView = device->GetViewMatrix();
        Matrix4x4f view;
        view.MakeIdentity();
        view.Translate(Vector3f(position.x, position.y, 0.0f));
        device->StoreViewTransform(view);
        Matrix4x4f identity;
        identity.MakeIdentity();
        const int32_t passCount = material->GetPassCount();
        for (int32_t pass = 0; pass < passCount; ++pass)
        {
            const uint32_t channels = material->ApplyPass(pass, *context);
            // All bits set is the result that marks a pass as not applied, not a channel mask, so
            // the mesh must not be drawn with it.
            if (channels == 0xFFFFFFFFu)
                continue;
            DrawMeshWithMatrix(*device, channels, *mesh, identity, -1);
        }
        device->StoreViewTransform(savedView);
    }
};

DeviceGUIStyleCanvas s_DeviceCanvas;

GUIStyleCanvas& GUIStyleActiveCanvas()
{
    return s_Canvas != nullptr ? *s_Canvas : s_DeviceCanvas;
}

GUIState* GUIStyleCurrentState()
{
    return GetCurrentGUIState();
}

// Falls back to one pixel per point when there is no current GUI state, so texts can also be
// measured outside GUI processing.
float GUIStylePixelsPerPoint()
{
    GUIState* state = GUIStyleCurrentState();
    return state != nullptr ? state->m_PixelsPerPoint : 1.0f;
}

// The colour texts are measured with: the GUI tint times the normal text
// colour, as a disabled GUI would draw it.
ColorRGBA32 GUIStyleMeasureColor(const GUIStyle& style)
{
    // For the normal state this gives the same product that GUIStyleDrawContent passes when it
    // draws, so measuring and drawing ask for the generator with the same colour. Without a GUI
    // state the style's colour is used untinted.
    ColorRGBAf color = style.m_States[kStateNormal].m_TextColor;
    if (GUIState* state = GUIStyleCurrentState())
    {
        color = GUIStyleMul(GUIStyleMul(state->m_Color, state->m_ContentColor), color);
        if (state->m_Enabled == 0)
            color.a *= 0.5f;
    }
    return ColorRGBA32::FromColorRGBA(color);
}

// A generator for the text laid out as the style says; null without text,
// font or text rendering module. wrapWidth is the width word wrap breaks at.
TextMeshGenerator* GUIStyleGenerator(const GUIStyle& style, const std::u16string& text, float wrapWidth,
                                     ColorRGBA32 color)
{
    // The callers rely on null here to mean no text: GUIStyleTextSize turns it into a zero size,
    // and drawing skips the text.
    if (text.empty())
        return nullptr;
    TextRenderingModule* module = ModuleRegistry::TextRendering();
    Font* font = GetStyleFont(style);
    if (module == nullptr || font == nullptr)
        return nullptr;
    const auto* units = reinterpret_cast<const uint16_t*>(text.data());
    // The wrap width counts only if the style wraps words; otherwise 0 is passed, whatever the
    // caller asked for. The length is passed along with the units, so the text needs no
    // terminator.
    return module->GetGenerator(units, static_cast<int32_t>(text.size()), font, style.m_Alignment, 3, style.m_RichText,
                                true, color, style.m_FontSize, style.m_WordWrap ? wrapWidth : 0.0f, 16.0f, 1.0f,
                                GUIStylePixelsPerPoint(), style.m_FontStyle);
}

// Gives either two positive sizes or two zeros. The code that shrinks images divides by these
// sizes after testing for zero, so a texture with one empty dimension has to be reported as no
// image at all.
Vector2f GUIStyleImageSize(const GUIStyle& style, const GUIContentRecord& content)
{
    if (style.m_ImagePosition == 3)
        return Vector2f(0.0f, 0.0f);
    Texture* image = GUIStyleResolve<Texture>(content.image);
    if (image == nullptr || image->GetDataWidth() <= 0 || image->GetDataHeight() <= 0)
        return Vector2f(0.0f, 0.0f);
    return Vector2f(static_cast<float>(image->GetDataWidth()), static_cast<float>(image->GetDataHeight()));
}

// Halves go up for negative values as well: 2.5 gives 3 and -2.5 gives -2. Moving a rect by whole
// pixels therefore never changes how it rounds, which std::round would not guarantee around zero.
float GUIStyleRound(float v)
{
    return std::floor(v + 0.5f);
}

// How far an image left of the text or above it shrinks to fit r: never
// grows, never below nothing.
float GUIStyleShrink(float a, float b)
{
    // The lower bound matters when the text alone is wider or taller than the rect: the room left
    // for the image is then negative, and the image shrinks to nothing instead of flipping over.
    return std::clamp(std::min(a, b), 0.0f, 1.0f);
}

// Scales the image evenly so that it fits next to the text. With r 100 by 20, an image of 40 by 40
// and text 30 wide beside it, the factors are 20/40 = 0.5 and 70/40 = 1.75; the smaller wins and
// the image becomes 20 by 20.
Vector2f GUIStyleShrunkImage(const GUIStyle& style, const Rectf& r, Vector2f image, const Vector2f& text)
{
    if (image.x <= 0.0f || image.y <= 0.0f)
        return Vector2f(0.0f, 0.0f);
    float s = 1.0f;
    switch (style.m_ImagePosition)
    {
    case 0:
        s = GUIStyleShrink(r.height / image.y, (r.width - text.x) / image.x);
        break;
    case 1:
        s = GUIStyleShrink(r.width / image.x, (r.height - text.y) / image.y);
        break;
    case 2:
        // The image stands alone here, so the text size plays no part in the factor.
        s = std::min(std::min(r.height / image.y, r.width / image.x), 1.0f);
        break;
    default:
        return image;
    }
    return Vector2f(GUIStyleRound(image.x * s), GUIStyleRound(image.y * s));
}

// Where the image and the text go, and the size of both together. A part that is not placed keeps
// its default rect, and drawing tests the width before using it. The total is what decides whether
// content overflows and has to be clipped.
struct GUIContentLayout
{
    Rectf image;
    Rectf text;
    Vector2f total{0.0f, 0.0f};
};

// Places an image of size image (already shrunk) and a text of size text in r.
GUIContentLayout GUIStyleLayout(const GUIStyle& style, const Rectf& r, const Vector2f& image, const Vector2f& text)
{
    GUIContentLayout layout;
    // The position decides how the two sizes combine: 0 puts the image left of the text, 1 above
    // it, 2 shows the image alone and 3 the text alone. Other values return an empty layout.
    const int32_t position = style.m_ImagePosition;
    switch (position)
    {
    case 0:
        layout.total = Vector2f(image.x + text.x, std::max(image.y, text.y));
        break;
    case 1:
        layout.total = Vector2f(std::max(image.x, text.x), image.y + text.y);
        break;
    case 2:
        layout.total = image;
        break;
    case 3:
        layout.total = text;
        break;
    default:
        return layout;
    }
    float h = 0.0f;
    float v = 0.0f;
    // Alignments 0 to 8 form a grid of three columns and three rows: the remainder picks the
    // column, the quotient the row. Alignment 5 gives h = 1.0 and v = 0.5, the right edge at
    // middle height. Values outside the range stay at the top left.
    if (style.m_Alignment >= 0 && style.m_Alignment <= 8)
    {
        h = 0.5f * static_cast<float>(style.m_Alignment % 3);
        v = 0.5f * static_cast<float>(style.m_Alignment / 3);
    }
    // Content larger than r makes the difference negative, so centred content sticks out equally
    // on both sides and right-aligned content sticks out to the left. Example: r 100 by 20 at the
    // origin, image 16 by 16, text 40 by 12 and alignment 4 give a total of 56 by 16, so ex is 22
    // and ey is 2.
    const float ex = GUIStyleRound(style.m_ContentOffset.x + r.x + h * (r.width - layout.total.x));
    const float ey = GUIStyleRound(style.m_ContentOffset.y + r.y + v * (r.height - layout.total.y));
    if (position == 0)
    {
        if (image.x > 0.0f)
            layout.image = Rectf(ex, ey + (layout.total.y - image.y) * 0.5f, image.x, image.y);
        // The text starts one pixel past the image, a gap that the total does not include. In the
        // example above the text lands at x = 22 + 16 + 1 = 39 and y = 2 + (16 - 12) / 2 = 4.
        if (text.x > 0.0f)
            layout.text =
                Rectf(image.x > 0.0f ? ex + image.x + 1.0f : ex, ey + (layout.total.y - text.y) * 0.5f, text.x, text.y);
    }
    else if (position == 1 || position == 2)
    {
        // The narrower of image and text is centred within the total width whatever the alignment
        // is; the alignment has already placed the pair as a whole.
        if (image.x > 0.0f)
            layout.image = Rectf(GUIStyleRound(ex + (layout.total.x - image.x) * 0.5f), ey, image.x, image.y);
        if (position == 1 && text.x > 0.0f)
            layout.text = Rectf(GUIStyleRound(ex + (layout.total.x - text.x) * 0.5f), ey + image.y, text.x, text.y);
    }
    else
    {
        layout.text = Rectf(ex, ey, text.x, text.y);
    }
    return layout;
}

Vector2f GUIStyleTextSize(const TextMeshGenerator* generator)
{
    if (generator == nullptr)
        return Vector2f(0.0f, 0.0f);
    return Vector2f(generator->GetRect().width, generator->GetRect().height);
}

void GUIStyleDrawBackground(GUIState& state, const GUIStyle& style, int stateIndex, const Rectf& rect)
{
    GUIStyleCanvas& canvas = GUIStyleActiveCanvas();
    // Set before the test for a background, so the canvas has the visible rect even when the state
    // has none. GUIStyleDrawContent relies on this when it returns early: it then leaves the clip
    // as it found it.
    canvas.SetClipRect(state.m_Clip.GetVisibleRect());
    Texture* background = GUIStyleResolve<Texture>(style.m_States[stateIndex].m_Background.instanceID);
    if (background == nullptr)
        return;
    ColorRGBAf color = GUIStyleMul(state.m_Color, state.m_BackgroundColor);
    if (state.m_Enabled == 0)
        color.a *= 0.5f;
    const RectOffset& o = style.m_Overflow;
    // Overflow grows the background outwards without moving the content. A rect at x = 10 and 100
    // wide, with overflow 2 on the left and 3 on the right, is drawn from x = 8 at a width of 105.
    const Rectf area(rect.x - static_cast<float>(o.m_Left), rect.y - static_cast<float>(o.m_Top),
                     rect.width + static_cast<float>(o.m_Left + o.m_Right),
                     rect.height + static_cast<float>(o.m_Top + o.m_Bottom));
    canvas.DrawTexture(area, *background, style.m_Border, ColorRGBA32::FromColorRGBA(color));
}

// The clip rect content is cut to when the style clips: the padded rect moved
// by the offsets, inside the visible rect.
Rectf GUIStyleContentClip(GUIState& state, const GUIStyle& style, const Rectf& padded)
{
    const Rectf moved(padded.x + style.m_ContentOffset.x + style.m_ClipOffset.x,
                      padded.y + style.m_ContentOffset.y + style.m_ClipOffset.y, padded.width, padded.height);
    return GUIStyleIntersect(moved, state.m_Clip.GetVisibleRect());
}

// Measures the text first, shrinks the image to what the text leaves, lays both out and then draws
// them. The image gets the GUI tint alone, while the text is also multiplied by the text colour of
// the chosen state. A disabled GUI halves the alpha of both.
void GUIStyleDrawContent(GUIState& state, const GUIStyle& style, int stateIndex, const Rectf& rect,
                         const GUIContentRecord& content)
{
    GUIStyleCanvas& canvas = GUIStyleActiveCanvas();
    ColorRGBAf tint = GUIStyleMul(state.m_Color, state.m_ContentColor);
    ColorRGBAf textColor = GUIStyleMul(style.m_States[stateIndex].m_TextColor, tint);
    if (state.m_Enabled == 0)
    {
        tint.a *= 0.5f;
        textColor.a *= 0.5f;
    }
    const Rectf padded = GUIStylePaddedRect(style, rect);
    const Vector2f naturalImage = GUIStyleImageSize(style, content);
    TextMeshGenerator* generator = nullptr;
    if (style.m_ImagePosition != 2 && !content.text.empty())
    {
        // The text size is not known yet, so the image is shrunk here as if there were no text,
        // and again below with the measured size. With a padded rect of 100 by 20 and a 40 by 40
        // image, the image takes 20 and the text wraps at 80.
        float wrapWidth = padded.width;
        // The wrapped text goes beside the image as far as it shrinks.
        if (style.m_ImagePosition == 0 && naturalImage.x > 0.0f)
            wrapWidth -= GUIStyleShrunkImage(style, padded, naturalImage, Vector2f(0.0f, 0.0f)).x;
        generator = GUIStyleGenerator(style, content.text, wrapWidth, ColorRGBA32::FromColorRGBA(textColor));
    }
    const Vector2f textSize = GUIStyleTextSize(generator);
    const Vector2f image = GUIStyleShrunkImage(style, padded, naturalImage, textSize);
    const GUIContentLayout layout = GUIStyleLayout(style, padded, image, textSize);

    bool clipped = false;
    // Clipping is applied only when the content is larger than the padded rect. Content that fits
    // is cut to the visible rect alone, even if an offset moves it across the padding.
    if (style.m_TextClipping != 0 && (layout.total.x > padded.width || layout.total.y > padded.height))
    {
        const Rectf clip = GUIStyleContentClip(state, style, padded);
        if (GUIStyleRectEmpty(clip))
            return;
        canvas.SetClipRect(clip);
        clipped = true;
    }
    else
    {
        canvas.SetClipRect(state.m_Clip.GetVisibleRect());
    }
    // Text goes first, so the image lies on top wherever the two overlap.
    if (generator != nullptr && layout.text.width > 0.0f)
        canvas.DrawText(*generator, TextAnchorPosition(*generator, layout.text), GetStyleFont(style),
                        ColorRGBA32::FromColorRGBA(textColor));
    if (layout.image.width > 0.0f)
        if (Texture* texture = GUIStyleResolve<Texture>(content.image))
            canvas.DrawTexture(layout.image, *texture, RectOffset(), ColorRGBA32::FromColorRGBA(tint));
    if (clipped)
        canvas.SetClipRect(state.m_Clip.GetVisibleRect());
}

std::string GUIStyleUtf8(const std::u16string& text)
{
    // Four bytes per unit is more than enough, since a single UTF-16 unit needs at most three
    // bytes in UTF-8 and a surrogate pair needs four for its two units. The extra byte keeps the
    // buffer non-empty for an empty text.
    std::vector<char> bytes(text.size() * 4 + 1);
    int32_t count = 0;
    ConvertUTF16ToUTF8(reinterpret_cast<const uint16_t*>(text.data()), static_cast<int32_t>(text.size()), bytes.data(),
                       count);
    return std::string(bytes.data(), size_t(count));
}

// The area selections, cursors and underlines are cut to, and its edges.
Rectf GUIStyleSelectionArea(GUIState& state, const GUIStyle& style, const Rectf& rect)
{
    // Besides returning the area this changes the canvas clip rect, so each caller has to set the
    // visible rect again when it is done. Unlike GUIStyleDrawContent, it clips whenever the style
    // clips, without checking for overflow first.
    const Rectf padded = GUIStylePaddedRect(style, rect);
    if (style.m_TextClipping != 0)
    {
        const Rectf clip = GUIStyleContentClip(state, style, padded);
        GUIStyleActiveCanvas().SetClipRect(clip);
        return clip;
    }
    GUIStyleActiveCanvas().SetClipRect(state.m_Clip.GetVisibleRect());
    return padded;
}

// Plain rects are drawn as the built-in white texture tinted with the colour, so they go through
// the same canvas and clip rect as textures. Without that texture nothing is drawn.
void GUIStyleFill(const Rectf& rect, const ColorRGBAf& color)
{
    if (Texture2D* white = GetBuiltinWhiteTexture())
        GUIStyleActiveCanvas().DrawTexture(rect, *white, RectOffset(), ColorRGBA32::FromColorRGBA(color));
}

// GetCursorPixelPosition adds both the content offset and the clip offset. Taking the clip offset
// out again leaves the point where GUIStyleLayout's content offset alone puts the text, so cursor
// and glyphs line up.
Vector2f GUIStyleCursorPoint(const GUIStyle& style, const Rectf& rect, const GUIContentRecord& content, int32_t index)
{
    const Vector2f p = GetCursorPixelPosition(style, rect, content, index);
    return Vector2f(p.x - style.m_ClipOffset.x, p.y - style.m_ClipOffset.y);
}

// Draws a one-pixel cursor when first equals last, and otherwise a highlight behind the text. The
// two indices may come in either order, as a selection can be dragged backwards. A disabled GUI
// returns before the clip rect is touched.
void GUIStyleDrawSelection(GUIState& state, const GUIStyle& style, const Rectf& rect, const GUIContentRecord& content,
                           int32_t first, int32_t last, const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor)
{
    if (state.m_Enabled == 0)
        return;
    const Rectf area = GUIStyleSelectionArea(state, style, rect);
    const float lineHeight = GetLineHeight(style);
    if (first == last)
    {
        const Vector2f p = GUIStyleCursorPoint(style, rect, content, first);
        float x = p.x;
        // A cursor on the right edge would be cut off.
        if (first == static_cast<int32_t>(content.text.size()) && x >= rect.x + rect.width)
            x -= 1.0f;
        GUIStyleFill(Rectf(x, p.y, 1.0f, lineHeight), GUIStyleMul(cursorColor, state.m_Color));
    }
    else
    {
        const ColorRGBAf color = GUIStyleMul(selectionColor, state.m_Color);
        const Vector2f a = GUIStyleCursorPoint(style, rect, content, std::min(first, last));
        const Vector2f b = GUIStyleCursorPoint(style, rect, content, std::max(first, last));
        // On a single line one rect is enough. It runs one pixel past the end point: from x = 20
        // to x = 50 it is 31 wide.
        if (a.y == b.y)
        {
            GUIStyleFill(Rectf(a.x, a.y, b.x - a.x + 1.0f, lineHeight), color);
        }
        else
        {
            // Over several lines the highlight has three pieces: from the start to the right edge,
            // the full-width lines between, and from the left edge to the end. With a line height
            // of 16, a.y = 10 and b.y = 58, the middle piece starts at 26 and is 32 high; for two
            // adjacent lines its height is 0.
            GUIStyleFill(Rectf(a.x, a.y, area.GetXMax() - a.x, lineHeight), color);
            GUIStyleFill(Rectf(area.x, a.y + lineHeight, area.width, b.y - a.y - lineHeight), color);
            // A selection that ends at the very start of a line would leave a one-pixel sliver
            // there, so that piece is dropped.
            if (b.x != area.x)
                GUIStyleFill(Rectf(area.x, b.y, b.x - area.x + 1.0f, lineHeight), color);
        }
    }
    GUIStyleActiveCanvas().SetClipRect(state.m_Clip.GetVisibleRect());
}

// Underlines the text between first and last, with first expected to come before last. Without a
// font the line height is 0 and nothing is drawn; a positive line height is also what moves the
// loop below forward.
void GUIStyleDrawComposition(GUIState& state, const GUIStyle& style, int stateIndex, const Rectf& rect,
                             const GUIContentRecord& content, int32_t first, int32_t last)
{
    const float lineHeight = GetLineHeight(style);
    if (!(lineHeight > 0.0f))
        return;
    const Rectf area = GUIStyleSelectionArea(state, style, rect);
    const ColorRGBAf color =
        GUIStyleMul(GUIStyleMul(style.m_States[stateIndex].m_TextColor, state.m_Color), state.m_ContentColor);
    // The line is 3% of the line height thick but at least one pixel, and its lower edge sits at
    // 95% of the line height. A line height of 20 gives thickness 1 and offset 18; a line height
    // of 100 gives 3 and 92.
    const float thickness = std::max(0.03f * lineHeight, 1.0f);
    const float offset = 0.95f * lineHeight - thickness;
    const Vector2f a = GUIStyleCursorPoint(style, rect, content, first);
    const Vector2f b = GUIStyleCursorPoint(style, rect, content, last);
    float x = a.x;
    float y = a.y;
    // One piece per line the composition spans; a damaged position cannot
    // make it run away.
    for (int lines = 0; y < b.y && lines < 4096; ++lines)
    {
        // Every line but the last is underlined to the right edge. The first piece starts at the
        // composition's own x, the following ones at the left edge of the area.
        GUIStyleFill(Rectf(x, y + offset, area.GetXMax() - x + 1.0f, thickness), color);
        x = area.x;
        y += std::ceil(lineHeight);
    }
    GUIStyleFill(Rectf(x, y + offset, b.x - x + 1.0f, thickness), color);
    GUIStyleActiveCanvas().SetClipRect(state.m_Clip.GetVisibleRect());
}
} // namespace

// Returns the canvas installed before, so that a caller can put it back afterwards. Passing null
// goes back to the device canvas.
GUIStyleCanvas* SetGUIStyleCanvas(GUIStyleCanvas* canvas)
{
    GUIStyleCanvas* previous = s_Canvas;
    s_Canvas = canvas;
    return previous;
}

// The result is not clamped: padding wider than the rect gives a negative size, for example 10 - 6
// - 6 = -2. Code that uses it has to cope with that, as GUIStyleIntersect does by limiting sizes
// to 0.
Rectf GUIStylePaddedRect(const GUIStyle& style, const Rectf& r)
{
    const RectOffset& p = style.m_Padding;
    return Rectf(r.x + static_cast<float>(p.m_Left), r.y + static_cast<float>(p.m_Top),
                 r.width - static_cast<float>(p.m_Left) - static_cast<float>(p.m_Right),
                 r.height - static_cast<float>(p.m_Top) - static_cast<float>(p.m_Bottom));
}

// Picks the state for both the background and the text colour. Later tests override earlier ones,
// so active beats focus and focus beats hover, but a state counts only if it has a background. An
// active control must also be hovered, so dragging off a pressed button releases its look.
int GUIStylePickState(const GUIStyle& style, bool isHover, bool isActive, bool on, bool hasKeyboardFocus, bool enabled)
{
    const int base = on ? kOnStates : 0;
    auto has = [&](int index) { return GUIStyleHasBackground(style, base + index); };
    int chosen = -1;
    if (isHover && has(kStateHover))
        chosen = base + kStateHover;
    if (hasKeyboardFocus)
    {
        // A focused control without a focused background borrows the hover one, even when the
        // pointer is elsewhere.
        if (has(kStateFocused))
            chosen = base + kStateFocused;
        else if (has(kStateHover))
            chosen = base + kStateHover;
    }
    if (isHover && isActive && has(kStateActive))
        chosen = base + kStateActive;
    if (!enabled || chosen < 0)
        chosen = base + kStateNormal;
    // An on state without a background of its own falls back to the off normal state. If only
    // state 0 has a background, a control that is on goes from 4 to 0, and takes its text colour
    // from state 0 as well.
    if (!GUIStyleHasBackground(style, chosen))
        chosen = kStateNormal;
    return chosen;
}

void DrawStyle(GUIState& state, const GUIStyle& style, const Rectf& rect, const GUIContentRecord& content, bool isHover,
               bool isActive, bool on, bool hasKeyboardFocus)
{
    // Edges are rounded, not the size, so neighbouring controls that share an edge still meet
    // after rounding. With x = 10.4 and width 20.3 the edges are 10 and round(30.7) = 31, which
    // makes the width 21.
    const float x0 = GUIStyleRound(rect.x);
    const float y0 = GUIStyleRound(rect.y);
    const float width = style.m_FixedWidth != 0.0f ? style.m_FixedWidth : rect.width;
    const float height = style.m_FixedHeight != 0.0f ? style.m_FixedHeight : rect.height;
    const Rectf r(x0, y0, GUIStyleRound(width + rect.x) - x0, GUIStyleRound(height + rect.y) - y0);
    const Rectf& visible = state.m_Clip.GetVisibleRect();
    // Skips controls that lie wholly above or below the visible rect, as most rows of a long
    // scroll list do. The horizontal direction is not tested here and is left to the clip rect.
    if (r.GetYMax() < visible.y || r.y > visible.GetYMax())
        return;
    const int index = GUIStylePickState(style, isHover && state.m_Shared->hoverAllowed, isActive, on, hasKeyboardFocus,
                                        state.m_Enabled != 0);
    GUIStyleDrawBackground(state, style, index, r);
    GUIStyleDrawContent(state, style, index, r, content);
}

// Derives hover, active and focus from the event and the shared control IDs, then draws and
// updates the tooltips. The pointer is tested against the rect as given, before DrawStyle rounds
// it.
void DrawStyleForControl(GUIState& state, const GUIStyle& style, const Rectf& rect, const GUIContentRecord& content,
                         int32_t controlID, bool on)
{
    const int32_t hot = state.m_Shared->hotControl;
    const bool enabled = state.m_Enabled != 0;
    const bool inside =
        GUIStyleRectContains(rect, state.GetEvent().m_MousePosition) && state.m_Clip.GetMouseInsideClip();
    bool hover = false;
    if (inside)
    {
        // The mouse counts as used as soon as it is over the control, even while another control
        // is hot. Hover is stricter: it needs this control to be hot or none at all, so nothing
        // else lights up during a drag.
        state.m_MouseUsed = 1;
        hover = hot == controlID || hot == 0;
    }
    const bool active = hot == controlID && inside && enabled;
    const bool focus = state.m_KeyboardControl == controlID && enabled && state.m_WindowFocused != 0;
    DrawStyle(state, style, rect, content, hover, active, on, focus);
    if (!content.tooltip.empty())
    {
        // A hot control keeps its tooltip after the pointer has left the rect, so the text does
        // not vanish in the middle of a drag.
        if (hover || hot == controlID)
            state.m_MouseTooltip = GUIStyleUtf8(content.tooltip);
        if (focus)
            state.m_KeyboardTooltip = GUIStyleUtf8(content.tooltip);
    }
}

// Draws background, then selection or cursor, then content, so the highlight lies behind the
// glyphs. The hover flag is used as passed, without the hoverAllowed check that DrawStyle makes.
void DrawWithTextSelection(GUIState& state, const GUIStyle& style, const Rectf& rect, const GUIContentRecord& content,
                           bool isHover, bool isActive, bool on, bool hasKeyboardFocus, bool drawAsComposition,
                           int32_t firstPos, int32_t lastPos, const ColorRGBAf& cursorColor,
                           const ColorRGBAf& selectionColor)
{
    const float width = style.m_FixedWidth != 0.0f ? style.m_FixedWidth : rect.width;
    const float height = style.m_FixedHeight != 0.0f ? style.m_FixedHeight : rect.height;
    const Rectf r(GUIStyleRound(rect.x), GUIStyleRound(rect.y), GUIStyleRound(width), GUIStyleRound(height));
    const int index = GUIStylePickState(style, isHover, isActive, on, hasKeyboardFocus, state.m_Enabled != 0);
    GUIStyleDrawBackground(state, style, index, r);
    if (hasKeyboardFocus)
    {
        if (drawAsComposition)
        {
            GUIStyleDrawComposition(state, style, index, r, content, firstPos, lastPos);
            // Once the composition is underlined, its range collapses to its end, so the next call
            // draws a cursor there instead of a highlight over the same characters.
            firstPos = lastPos;
        }
        GUIStyleDrawSelection(state, style, r, content, firstPos, lastPos, cursorColor, selectionColor);
    }
    GUIStyleDrawContent(state, style, index, r, content);
}

// Draws just the cursor and sets no clip rect, so it is cut to whatever clip rect the canvas has
// at that moment.
void DrawCursor(GUIState& state, const GUIStyle& style, const Rectf& rect, const GUIContentRecord& content,
                int32_t position, const ColorRGBAf& cursorColor)
{
    if (state.m_Enabled == 0)
        return;
    const Vector2f p = GUIStyleCursorPoint(style, rect, content, position);
    GUIStyleFill(Rectf(p.x, p.y, 1.0f, GetLineHeight(style)), GUIStyleMul(cursorColor, state.m_Color));
}

// The colour is used as passed: the GUI tint and the disabled fade are not applied here, and the
// clip rect is the one already set on the canvas.
void DrawGUITextureClipped(const Rectf& rect, Texture& texture, const ColorRGBAf& color, int32_t left, int32_t right,
                           int32_t top, int32_t bottom)
{
    RectOffset border;
    border.m_Left = left;
    border.m_Right = right;
    border.m_Top = top;
    border.m_Bottom = bottom;
    GUIStyleActiveCanvas().DrawTexture(rect, texture, border, ColorRGBA32::FromColorRGBA(color));
}

float GetLineHeight(const GUIStyle& style)
{
    Font* font = GetStyleFont(style);
    if (font == nullptr)
        return 0.0f;
    // Scales the font's line spacing to the style's size, capped at kMaxFontSize. A font of size
    // 16 with spacing 18 used at size 24 gives 24 * 18 / 16 = 27. If either size is 0 the spacing
    // is used unscaled, which also avoids dividing by zero.
    if (style.m_FontSize != 0 && font->m_FontSize != 0)
        return static_cast<float>(std::min(style.m_FontSize, kMaxFontSize)) * font->m_LineSpacing /
               static_cast<float>(font->m_FontSize);
    return font->m_LineSpacing;
}

Vector2f CalcSize(const GUIStyle& style, const GUIContentRecord& content)
{
    return CalcSizeWithConstraints(style, content, Vector2f(0.0f, 0.0f));
}

// A constraint of 0 means no limit on that axis. Limits apply to image and text together before
// padding, which is added on top at the end, and only the image gives way to them. A fixed width
// or height replaces the computed one, padding included.
Vector2f CalcSizeWithConstraints(const GUIStyle& style, const GUIContentRecord& content, const Vector2f& constraints)
{
    if (style.m_FixedWidth != 0.0f && style.m_FixedHeight != 0.0f)
        return Vector2f(style.m_FixedWidth, style.m_FixedHeight);
    Vector2f text(0.0f, 0.0f);
    if (style.m_ImagePosition != 2)
        text = GUIStyleTextSize(GUIStyleGenerator(style, content.text, 0.0f, GUIStyleMeasureColor(style)));
    const Vector2f image = GUIStyleImageSize(style, content);
    const float cw = constraints.x;
    const float ch = constraints.y;
    float w = image.x;
    float h = image.y;
    Vector2f size(0.0f, 0.0f);
    switch (style.m_ImagePosition)
    {
    case 0:
        // When the image stands beside the text, only its own height and the shared width can
        // force it to shrink. For an image of 64 by 64 and text of 40 by 16, a height limit of 32
        // makes the image 32 by 32 and the content 72 by 32. A width limit of 80 instead leaves 40
        // for the image and gives 80 by 40.
        if (w > 0.0f)
        {
            if (ch > 0.0f && image.y > ch)
            {
                if (cw > 0.0f && cw < text.x + image.x && cw / image.x <= ch / image.y)
                {
                    w = cw - text.x;
                    h = image.y * (w / image.x);
                }
                else
                {
                    w = image.x * (ch / image.y);
                    h = ch;
                }
            }
            else if (cw > 0.0f && cw < text.x + image.x)
            {
                w = cw - text.x;
                h = image.y * (w / image.x);
            }
        }
        size = Vector2f(text.x + w, std::max(h, text.y));
        break;
    case 1:
        if (h > 0.0f)
        {
            if (ch > 0.0f && text.y + image.y > ch)
            {
                if (cw > 0.0f && image.x > cw && cw / image.x <= ch / image.y)
                {
                    w = cw;
                    h = image.y * (cw / image.x);
                }
                else
                {
                    // Above the text, the image gets the height the text leaves. An image of 64 by
                    // 64 over text of 40 by 16 with a height limit of 48 shrinks to 32 by 32, and
                    // the content becomes 40 by 48.
                    h = ch - text.y;
                    w = image.x * (h / image.y);
                }
            }
            else if (cw > 0.0f && cw < text.x)
            {
                w = cw;
                h = image.y * (cw / image.x);
            }
        }
        size = Vector2f(std::max(w, text.x), text.y + h);
        break;
    case 2:
        size = image;
        break;
    case 3:
        size = text;
        break;
    default:
        break;
    }
    // Content with neither image nor text still gets the height of one line, so an empty label or
    // text field does not collapse to its padding.
    if (style.m_ImagePosition != 2 && content.image == 0 && content.text.empty())
        size.y = GetLineHeight(style);
    const RectOffset& p = style.m_Padding;
    return Vector2f(style.m_FixedWidth != 0.0f ? style.m_FixedWidth : size.x + static_cast<float>(p.m_Left + p.m_Right),
                    style.m_FixedHeight != 0.0f ? style.m_FixedHeight
                                                : size.y + static_cast<float>(p.m_Top + p.m_Bottom));
}

float CalcHeight(const GUIStyle& style, const GUIContentRecord& content, float width)
{
    if (style.m_FixedHeight != 0.0f)
        return style.m_FixedHeight;
    // Wrapped as drawing wraps it: inside the padding, beside the image.
    const Rectf padded = GUIStylePaddedRect(style, Rectf(0.0f, 0.0f, width, 1000.0f));
    // The image is shrunk against a rect 1000 high, less the padding, only to find out how much
    // width it takes from the text. The height returned below uses the image's natural size.
    const Vector2f naturalImage = GUIStyleImageSize(style, content);
    float wrapWidth = padded.width;
    if (style.m_ImagePosition == 0 && naturalImage.x > 0.0f)
        wrapWidth -= GUIStyleShrunkImage(style, padded, naturalImage, Vector2f(0.0f, 0.0f)).x;
    const float textHeight =
        style.m_ImagePosition != 2
            ? GUIStyleTextSize(GUIStyleGenerator(style, content.text, wrapWidth, GUIStyleMeasureColor(style))).y
            : 0.0f;
    const float imageHeight = naturalImage.y;
    float height = 0.0f;
    switch (style.m_ImagePosition)
    {
    case 0:
        height = std::max(textHeight, imageHeight);
        break;
    case 1:
        height = textHeight + imageHeight;
        break;
    case 2:
        height = imageHeight;
        break;
    case 3:
        height = textHeight;
        break;
    default:
        break;
    }
    return height + static_cast<float>(style.m_Padding.m_Top + style.m_Padding.m_Bottom);
}

// The range of widths a layout may choose from. For wrapping text 120 wide beside an image 16
// wide, with padding of 4 on each side, the minimum is 32 + 16 + 8 = 56 and the maximum 120 + 16 +
// 8 = 144. A fixed width sets both and already includes the padding.
void CalcMinMaxWidth(const GUIStyle& style, const GUIContentRecord& content, float& minWidth, float& maxWidth)
{
    if (style.m_FixedWidth != 0.0f)
    {
        minWidth = maxWidth = style.m_FixedWidth;
        return;
    }
    // A copy is measured so that the caller's style keeps its word wrap setting, which is still
    // needed below for the minimum.
    GUIStyle unwrapped = style;
    unwrapped.m_WordWrap = false;
    const float textWidth =
        style.m_ImagePosition != 2
            ? GUIStyleTextSize(GUIStyleGenerator(unwrapped, content.text, 0.0f, GUIStyleMeasureColor(style))).x
            : 0.0f;
    minWidth = maxWidth = textWidth;
    // Wrapped text can always be narrowed to a word or so.
    if (style.m_WordWrap)
        minWidth = std::min(minWidth, 32.0f);
    const float imageWidth = GUIStyleImageSize(style, content).x;
    if (imageWidth > 0.0f)
    {
        switch (style.m_ImagePosition)
        {
        case 0:
            minWidth += imageWidth;
            maxWidth += imageWidth;
            break;
        case 1:
            minWidth = std::max(minWidth, imageWidth);
            maxWidth = std::max(maxWidth, imageWidth);
            break;
        case 2:
            minWidth = maxWidth = imageWidth;
            break;
        default:
            break;
        }
    }
    const float padding = static_cast<float>(style.m_Padding.m_Left + style.m_Padding.m_Right);
    minWidth += padding;
    maxWidth += padding;
}

int32_t GetNumCharactersThatFitWithinWidth(const GUIStyle& style, const std::u16string& text, float width)
{
    TextRenderingModule* module = ModuleRegistry::TextRendering();
    Font* font = GetStyleFont(style);
    if (module == nullptr || font == nullptr || text.empty())
        return 0;
    // The width passed in is that of the whole control, so the horizontal padding comes off before
    // characters are counted.
    const float available =
        width - static_cast<float>(style.m_Padding.m_Left) - static_cast<float>(style.m_Padding.m_Right);
    return module->GetCharacterIndexAtOffset(*font, reinterpret_cast<const uint16_t*>(text.data()),
                                             static_cast<int32_t>(text.size()), style.m_FontSize, style.m_FontStyle,
                                             available);
}

Vector2f GetCursorPixelPosition(const GUIStyle& style, const Rectf& rect, const GUIContentRecord& content,
                                int32_t index)
{
    const Rectf padded = GUIStylePaddedRect(style, rect);
    TextMeshGenerator* generator = GUIStyleGenerator(style, content.text, padded.width, GUIStyleMeasureColor(style));
    TextRenderingModule* module = ModuleRegistry::TextRendering();
    if (generator == nullptr || module == nullptr)
        return Vector2f(0.0f, 0.0f);
    const Vector2f p = module->GetCursorPosition(*generator, padded, index);
    // The module works in the padded rect and knows nothing of the style's offsets, so both are
    // added here. GetCursorStringIndex subtracts the same two, which keeps the functions inverse
    // to each other; change them together.
    return Vector2f(p.x + style.m_ContentOffset.x + style.m_ClipOffset.x,
                    p.y + style.m_ContentOffset.y + style.m_ClipOffset.y);
}

int32_t GetCursorStringIndex(const GUIStyle& style, const Rectf& rect, const GUIContentRecord& content,
                             const Vector2f& point)
{
    const Rectf padded = GUIStylePaddedRect(style, rect);
    TextMeshGenerator* generator = GUIStyleGenerator(style, content.text, padded.width, GUIStyleMeasureColor(style));
    TextRenderingModule* module = ModuleRegistry::TextRendering();
    if (generator == nullptr || module == nullptr)
        return 0;
    // Moves the point back into the padded rect's own space. With a content offset of 5 and a clip
    // offset of -2, a point at x = 53 is looked up at x = 50.
    const Vector2f p(point.x - style.m_ContentOffset.x - style.m_ClipOffset.x,
                     point.y - style.m_ContentOffset.y - style.m_ClipOffset.y);
    return module->GetCursorIndex(*generator, padded, p);
}

// Tries the style's own font, then the one set by SetDefaultFont, then the cached built-in one,
// and only then asks for the built-in font again. A font that no longer resolves simply falls
// through to the next. The result can be null.
Font* GetStyleFont(const GUIStyle& style)
{
    if (Font* font = GUIStyleResolve<Font>(style.m_Font.instanceID))
        return font;
    if (Font* font = GUIStyleResolve<Font>(s_SkinFont))
        return font;
    if (Font* font = GUIStyleResolve<Font>(s_DefaultFont))
        return font;
    Font* font = TextRendering::GetBuiltinFont();
    if (font == nullptr)
    {
        // This runs for every text that is measured or drawn, so the failure is logged once only,
        // though the lookup is repeated on each call.
        if (!s_DefaultFontMissingLogged)
        {
            s_DefaultFontMissingLogged = true;
            VELTO_LOG("Couldn't load default font or font material!");
        }
        return nullptr;
    }
    s_DefaultFont = font->GetInstanceID();
    return font;
}

// Sets the fallback for styles without a font of their own. Only the ID is kept, so this does not
// keep the font alive; null clears it.
void SetDefaultFont(Font* font)
{
    s_SkinFont = font != nullptr ? font->GetInstanceID() : 0;
}

ScriptingObjectPtr GetDefaultGUISkinWrapper()
{
    static InstanceID s_DefaultSkin = 0;
    auto* skin = GUIStyleResolve<MonoBehaviour>(s_DefaultSkin);
    if (skin == nullptr)
    {
        // The table is asked for the ID first, so a missing skin ends in null before GetResource
        // is called. Failures are not cached, and a later call looks again.
        BuiltinResourceTable* table = BuiltinResourceTableInstance();
        if (table == nullptr ||
            table->GetResourceInstanceID(MonoBehaviour::GetClassInfoStatic(), kDefaultGUISkinResource) == 0)
            return nullptr;
        skin = table->GetResource<MonoBehaviour>(kDefaultGUISkinResource);
        if (skin == nullptr)
            return nullptr;
        s_DefaultSkin = skin->GetInstanceID();
    }
    return skin->GetInstance();
}

Vector2f TextAnchorPosition(const TextMeshGenerator& generator, const Rectf& rect)
{
    return generator.GetRawTextOffset(rect);
}

// Returns the cached texture or builds it. The ID is stored only after every step has succeeded,
// so a failed attempt leaves nothing behind and the next call starts over.
Texture* GetGUIClipTexture()
{
    if (auto* existing = GUIStyleResolve<Texture2D>(s_ClipTexture))
        return existing;
    auto* texture = static_cast<Texture2D*>(
        Object::Produce(Texture2D::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->OnLoaded(4);
    texture->SetHideFlags(kGUIStyleHideFlags);
    // One 8-bit channel: opaque inside, a transparent one-texel border that
    // the clip-texture matrix maps everything outside the clip onto.
    constexpr int32_t kSize = 16;
    constexpr int32_t kAlpha8Format = static_cast<int32_t>(TextureFormat::Alpha8);
    if (!texture->InitTexture(kSize, kSize, kAlpha8Format, 0u, 1, -1))
    {
        DestroyObject(texture);
        return nullptr;
    }
    texture->SetName("VeltoGUIClip");
    if (texture->GetStore() != nullptr)
    {
        texture->UnshareImageData();
        // Writes level 0 as 256 consecutive bytes, row by row. The outer ring is 0 and the inner
        // 14 by 14 texels are 255. This has to happen before the upload below, which passes the
        // pixels on.
        uint8_t* texel = texture->GetStore()->GetLevelData(0, 0);
        for (int32_t y = 0; y < kSize; ++y)
            for (int32_t x = 0; x < kSize; ++x)
                *texel++ = (x == 0 || y == 0 || x == kSize - 1 || y == kSize - 1) ? 0 : 255;
    }
    texture->SetFilterMode(0);
    texture->SetWrapMode(1);
    texture->UploadWithoutRebuild();
    s_ClipTexture = texture->GetInstanceID();
    // The texture is bound globally, so the clip shaders find it without each material having to
    // set it. This happens only when the texture is built, not when the cached one is returned.
    if (PassApplyContext* context = GetGlobalPassApplyContext())
        if (context->globalSheet != nullptr)
        {
            static const FastPropertyName kClipTexture("_GUIClipTexture");
            context->globalSheet->SetTexture(kClipTexture, texture);
        }
    return texture;
}
