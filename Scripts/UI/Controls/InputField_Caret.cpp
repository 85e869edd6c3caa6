/*
 * Draws an input field's caret and selection, picks the slice of a long text that fits the text
 * rectangle, and maps a point back to a character. RefreshLabel lays the whole text out in the
 * field's own generator, FitDrawRange picks drawStart and drawEnd from that layout, and only this
 * slice reaches the text graphic. The graphic's own generator therefore counts characters from
 * drawStart, which is why the mesh code subtracts it from caret positions. Blinking and label
 * changes only queue a rebuild through MarkCaretDirty, while BuildCaretMesh makes the geometry.
 * The caret lives on a separate object beside the text, created on first need and kept aligned
 * with it.
 */
#include "Scripts/UI/Controls/InputField.h"

#include <algorithm>
#include <cmath>

#include "Platform/corlib/CharInfo.h"
#include "Scripts/UI/Controls/InputFieldInternal.h"
#include "Scripts/UI/Controls/Layout/LayoutGroups.h"
#include "Scripts/UI/EventSystem/EventSystem.h"
#include "Scripts/UI/EventSystem/InputModuleBase.h"
#include "Scripts/UI/EventSystem/InputSource.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/FormerlySerializedAs.h"
#include "Scripts/VeltoEngine/GUIUtility.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/PollingYieldInstruction.h"
#include "Scripts/VeltoEngine/RectTransformUtility.h"
#include "Scripts/VeltoEngine/SerializeField.h"
#include "Scripts/VeltoEngine/Texture.h"
#include "Scripts/VeltoEngine/Time.h"

namespace VeltoEngine::UI
{
using namespace InputFieldText;

// ---- Caret, selection and the shown slice ----

Ref<TextGenerator> InputField::get_InputGenerator()
{
    // Created on first use and kept. It holds the layout of the full string, unlike the text
    // graphic's generator, which sees only the shown slice.
    if (inputGenerator.GetObject() == nullptr)
        inputGenerator = New<TextGenerator>();
    return inputGenerator;
}

// Only queues the field for a graphic rebuild; no geometry changes during the call.
void InputField::MarkCaretDirty()
{
    CanvasRebuildQueue::RegisterForGraphicRebuild(Ref<ICanvasRebuildable>(this));
}

// Rebuilds the displayed string from the stored text: insert the IME composition, mask it, fit the
// draw range, cut the slice, hand it to the graphic. The order matters, because FitDrawRange
// measures the masked characters and the cut needs its result.
void InputField::RefreshLabel()
{
    if (FieldIsNull(textGraphic) || FieldIsNull(textGraphic->get_Font()) || labelUpdateGuard)
        return;
    // Set only after the early return, so a nested call leaves the outer call's guard alone. The
    // local struct's destructor clears it on every way out of the function.
    labelUpdateGuard = true;
    struct Release
    {
        InputField* field;
        ~Release() { field->labelUpdateGuard = false; }
    } release{this};

    const std::u16string content = Units(textValue.Get());
    std::u16string full = content;
    Ref<InputSource> source = FieldInputSource();
    Ref<System::String> composition =
        !FieldIsNull(source) ? source->get_CompositionString() : Input::get_compositionString();
    if (LengthOf(composition.Get()) > 0)
    {
        // The composition is shown at the caret but not stored in textValue. The clamp keeps
        // substr within range if the caret lies past the end: caret 9 in a 4-unit text inserts at
        // 4.
        const size_t at = static_cast<size_t>(std::clamp(caretAnchor, 0, static_cast<int32_t>(content.size())));
        full = content.substr(0, at) + Units(composition.Get()) + content.substr(at);
    }
    // One mask character per UTF-16 unit keeps the length equal, so caret and draw indices mean
    // the same in masked and plain text.
    std::u16string shown =
        inputType == static_cast<int32_t>(EntryKind::Masked) ? std::u16string(full.size(), asteriskChar) : full;
    // Taken from the text with the composition, before slicing, so the placeholder already
    // disappears while the first character is being composed.
    const bool empty = full.empty();
    if (!FieldIsNull(placeholderGraphic))
        placeholderGraphic->set_enabled(empty);
    // Without focus the range starts over from the beginning of the text; FitDrawRange below then
    // shortens it to what fits.
    if (!isFocused)
    {
        drawStart = 0;
        drawEnd = static_cast<int32_t>(content.size());
    }
    if (!empty)
    {
        const Rect rect = textGraphic->get_RectTransform()->get_rect();
        TextGenerationSettings settings = textGraphic->BuildLayoutSettings(Vector2{rect.m_Width, rect.m_Height});
        // Characters beyond the rectangle must be laid out too, since FitDrawRange needs their
        // widths and lines to scroll to them.
        settings.includeOutOfBounds = true;
        Ref<System::String> shownText = MakeString(shown);
        get_InputGenerator()->PopulateWithError(shownText, settings, Ref<VeltoEngine::Object>(get_gameObject().Get()));
        FitDrawRange(get_CaretFocusInternal());
        // The range may exceed the string, so end is capped first and start is clamped against it;
        // the length passed to substr cannot go negative.
        const int32_t end = std::min(drawEnd, static_cast<int32_t>(shown.size()));
        const int32_t start = std::clamp(drawStart, 0, end);
        shown = shown.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
        ShowCaret();
    }
    textGraphic->SetContent(MakeString(shown));
    MarkCaretDirty();
}

// Moves drawStart and drawEnd so that the caret position falls inside them and the slice fits the
// rectangle. Multi-line fields scroll by whole lines, single-line fields by characters. It reads
// the field's own generator, which must already be populated with the full string; with no lines
// the range stays as it was.
void InputField::FitDrawRange(int32_t caret)
{
    Ref<TextGenerator> generator = get_InputGenerator();
    Ref<TextGenerator::UILineInfoList> lines = generator->LineList();
    const int32_t lineCount = lines->Count();
    if (lineCount == 0)
        return;
    const Rect extents = generator->get_rectExtents();
    const float width = extents.m_Width;
    const float height = extents.m_Height;
    if (get_MultiLine())
    {
        const auto bottomOf = [&](int32_t i)
        {
            const UILineInfo& line = (*lines)[i];
            // Line tops decrease down the text, so a bottom is top minus height. The last line
            // gets its leading back, as no line follows that needs the gap.
            float bottom = line.topY - static_cast<float>(line.height);
            if (i == lineCount - 1)
                bottom += line.leading;
            return bottom;
        };
        const auto topOf = [&](int32_t i) { return (*lines)[i].topY; };
        if (caret > drawEnd)
        {
            const int32_t caretLine = LineOfCharacter(generator, caret);
            drawEnd = LineEndIndex(generator, caretLine);
            const float bottom = bottomOf(caretLine);
            int32_t s = caretLine;
            while (s > 0 && topOf(s - 1) - bottom <= height)
                --s;
            drawStart = LineStartIndex(generator, s);
            return;
        }
        if (caret < drawStart)
            drawStart = LineStartIndex(generator, LineOfCharacter(generator, caret));
        int32_t s = LineOfCharacter(generator, drawStart);
        int32_t e = s;
        float bottom = bottomOf(s);
        // Adds lines below the first shown one until the next would overflow the height.
        while (e < lineCount - 1)
        {
            bottom = bottomOf(e + 1);
            if (topOf(s) - bottom > height)
                break;
            ++e;
        }
        drawEnd = LineEndIndex(generator, e);
        // Fills spare room at the end of the text with earlier lines. If the loop above stopped on
        // an overflow, bottom belongs to the line that did not fit, so this condition fails at
        // once and the view does not move up.
        while (s > 0 && topOf(s - 1) - bottom <= height)
            --s;
        drawStart = LineStartIndex(generator, s);
        return;
    }
    Ref<TextGenerator::UICharInfoList> characters = generator->CharacterList();
    const int32_t visible = std::min(generator->VisibleCharacterCount(), characters->Count());
    if (drawEnd > visible)
        drawEnd = visible;
    float sum = 0.0f;
    // Caret at or past the right end: the slice is built backwards from it. With widths of 10, a
    // width of 35 and caret 8, characters 7, 6 and 5 fit, so drawStart becomes 5. Including the
    // equal case lets a scrolled field show earlier characters again after deletions at the end.
    if (caret > drawEnd || (caret == drawEnd && drawStart > 0))
    {
        drawEnd = caret;
        int32_t first = caret;
        for (int32_t i = caret - 1; i >= 0 && i < characters->Count(); --i)
        {
            const float w = (*characters)[i].charWidth;
            if (sum + w > width)
                break;
            sum += w;
            first = i;
        }
        drawStart = first;
    }
    else
    {
        // Otherwise the left edge stays, or moves back to the caret if that lies before it, and
        // the end is measured anew from there.
        if (caret < drawStart)
            drawStart = caret;
        drawEnd = drawStart;
    }
    // Fills the remaining width to the right. The sum still holds the widths taken by the backward
    // walk, or zero in the other branch.
    while (drawEnd < visible)
    {
        sum += (*characters)[drawEnd].charWidth;
        if (sum > width)
            break;
        ++drawEnd;
    }
}

// Returns the line under a local point; single-line fields give 0. Above the first line the result
// can be -1, and below the last it is the line count, so callers must check both bounds before
// indexing.
int32_t InputField::LineAtPoint(Vector2 localPoint, Ref<TextGenerator> generator)
{
    if (!get_MultiLine())
        return 0;
    const float y = localPoint.y * textGraphic->get_PixelsPerUnit();
    Ref<TextGenerator::UILineInfoList> lines = generator->LineList();
    float previousBottom = 0.0f;
    for (int32_t i = 0; i < lines->Count(); ++i)
    {
        const UILineInfo& line = (*lines)[i];
        const float top = line.topY;
        const float bottom = top - static_cast<float>(line.height);
        // The point lies in the gap above this line, and the gap's middle decides. With a previous
        // bottom of -20 and a top of -24 the limit is -22: -21 picks the line above, -23 this one.
        if (y > top)
            return y > top - 0.5f * (top - previousBottom) ? i - 1 : i;
        if (y > bottom)
            return i;
        previousBottom = bottom;
    }
    return lines->Count();
}

// Turns a local point into a caret index within the shown slice, not within the full text: the
// generator used here is the graphic's own, whose index 0 is at drawStart.
int32_t InputField::CharacterIndexAt(Vector2 localPoint)
{
    Ref<TextGenerator> generator = textGraphic->get_MeshGenerator();
    Ref<TextGenerator::UILineInfoList> lines = generator->LineList();
    if (lines->Count() == 0)
        return 0;
    const int32_t line = LineAtPoint(localPoint, generator);
    if (line < 0)
        return 0;
    if (line >= lines->Count())
        return generator->VisibleCharacterCount();
    const float ppu = textGraphic->get_PixelsPerUnit();
    Ref<TextGenerator::UICharInfoList> characters = generator->CharacterList();
    const int32_t end = LineEndIndex(generator, line);
    const int32_t visible = generator->VisibleCharacterCount();
    for (int32_t i = LineStartIndex(generator, line); i < end && i < visible && i < characters->Count(); ++i)
    {
        const float x = (*characters)[i].cursorPos.x / ppu;
        // True when the point is nearer the character's left edge than its right one. For a
        // character from 10 to 18, a point at 13 puts the caret before it (3 < 5), while 15 moves
        // on to the next.
        if (localPoint.x - x < (x + (*characters)[i].charWidth / ppu) - localPoint.x)
            return i;
    }
    // Past the middle of the last character tested, the caret goes to the end of the line.
    return end;
}

void InputField::ShowCaret()
{
    if (!isFocused)
        return;
    // Restarting the blink phase keeps the caret solid for the first half period after each call,
    // so it does not vanish while moving.
    caretVisible = true;
    blinkStart = Time::get_unscaledTime();
    StartBlinking();
}

void InputField::StartBlinking()
{
    if (!isFocused)
        return;
    if (blinkRate > 0.0f)
    {
        // A non-null blinkRoutine means one is running, which keeps a second from starting. The
        // routine clears the field itself when it ends, and the field is set before the start so
        // that the routine can already find itself there.
        if (blinkRoutine.GetObject() == nullptr)
        {
            Ref<CaretBlinkRoutine> routine = New<CaretBlinkRoutine>(Ref<InputField>(this));
            blinkRoutine = routine;
            StartCoroutineFromEnumerator(routine);
        }
    }
    else
        caretVisible = true;
}

// Derives visibility from the time since blinkStart: lit in the first half of each period. At a
// rate of 2 the period is 0.5 s, so 0.6 s after a move the caret is on (phase 0.1) and at 0.8 s
// off (phase 0.3). The rate must be above zero; CaretBlinkRoutine checks that before each call.
// Unscaled time keeps it blinking when game time is paused.
void InputField::BlinkStep()
{
    const float period = 1.0f / blinkRate;
    const bool on = std::fmod(Time::get_unscaledTime() - blinkStart, period) < period * 0.5f;
    if (on != caretVisible)
    {
        caretVisible = on;
        // The selection quads do not depend on caretVisible, so a flip during a selection needs no
        // rebuild.
        if (!HasSelection())
            MarkCaretDirty();
    }
}

bool InputField::SelectionInView()
{
    const int32_t anchor = get_CaretAnchorInternal();
    const int32_t focus = get_CaretFocusInternal();
    // drawEnd itself counts as in view, because the caret can stand after the last shown
    // character.
    return anchor >= drawStart && anchor <= drawEnd && focus >= drawStart && focus <= drawEnd;
}

void InputField::RefreshCaretMaterial()
{
    if (FieldIsNull(textGraphic) || FieldIsNull(caretRenderer))
        return;
    // Through the text's own adjustment, so that the caret and the selection
    // obey the same stencil masks as the text they sit on.
    caretRenderer->set_materialCount(1);
    caretRenderer->SetMaterial(textGraphic->AdjustMaterial(Graphic::get_StandardUIMaterial()), 0);
    // A white texture leaves the vertex colours unchanged, so caret and selection can share one
    // material in different colours.
    caretRenderer->SetTexture(Texture2D::get_whiteTexture());
}

// Copies the text's whole transform, so that positions computed in the text's local space can be
// used unchanged in the caret mesh. The comparison is exact, and nothing is written when all
// values already match.
void InputField::AlignCaretTransform()
{
    if (FieldIsNull(textGraphic) || FieldIsNull(caretRect))
        return;
    Ref<RectTransform> source = textGraphic->get_RectTransform();
    const auto sameV2 = [](Vector2 a, Vector2 b) { return a.x == b.x && a.y == b.y; };
    const auto sameV3 = [](Vector3 a, Vector3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
    const Quaternion r1 = caretRect->get_localRotation();
    const Quaternion r2 = source->get_localRotation();
    const bool same = sameV3(caretRect->get_localPosition(), source->get_localPosition()) && r1.x == r2.x &&
                      r1.y == r2.y && r1.z == r2.z && r1.w == r2.w &&
                      sameV3(caretRect->get_localScale(), source->get_localScale()) &&
                      sameV2(caretRect->get_anchorMin(), source->get_anchorMin()) &&
                      sameV2(caretRect->get_anchorMax(), source->get_anchorMax()) &&
                      sameV2(caretRect->get_anchoredPosition(), source->get_anchoredPosition()) &&
                      sameV2(caretRect->get_sizeDelta(), source->get_sizeDelta()) &&
                      sameV2(caretRect->get_pivot(), source->get_pivot());
    if (same)
        return;
    caretRect->set_localPosition(source->get_localPosition());
    caretRect->set_localRotation(source->get_localRotation());
    caretRect->set_localScale(source->get_localScale());
    // Anchors go before the anchored position and size, which are measured relative to them.
    caretRect->set_anchorMin(source->get_anchorMin());
    caretRect->set_anchorMax(source->get_anchorMax());
    caretRect->set_anchoredPosition(source->get_anchoredPosition());
    caretRect->set_sizeDelta(source->get_sizeDelta());
    caretRect->set_pivot(source->get_pivot());
}

void InputField::CreateCaretObject()
{
    Ref<GameObject> owner = get_gameObject();
    const std::string name = owner->get_name()->ToUtf8() + kCaretSuffix;
    Ref<GameObject> caret = New<GameObject>(System::String::New(name.c_str()));
    caret->set_hideFlags(52);
    Ref<RectTransform> rect = caret->AddComponent<RectTransform>();
    caret->get_transform()->SetParent(textGraphic->get_transform()->get_parent(), true);
    // Earlier siblings are drawn first, so the selection ends up behind the text instead of
    // covering it.
    caret->get_transform()->SetAsFirstSibling();
    caret->set_layer(owner->get_layer());
    caretRect = FieldIsNull(rect) ? Cast<RectTransform>(caret->get_transform()) : rect;
    caretRenderer = caret->AddComponent<CanvasRenderer>();
    // Needs caretRenderer, just as AlignCaretTransform below needs caretRect; both return silently
    // on null, so they must follow those assignments.
    RefreshCaretMaterial();
    // The caret sits beside the text under the same parent; a layout group
    // there must not place it as one of its children.
    Ref<LayoutElement> exclusion = caret->AddComponent<LayoutElement>();
    if (!FieldIsNull(exclusion))
        exclusion->set_excludeFromLayout(true);
    AlignCaretTransform();
}

void InputField::BuildCaretMesh()
{
    if (!HideMobileInputRule(Application::get_platform(), hideMobileInput))
        return;
    if (FieldIsNull(caretRenderer) && !FieldIsNull(textGraphic))
        CreateCaretObject();
    if (FieldIsNull(caretRenderer))
        return;
    if (FieldIsNull(caretMesh))
        caretMesh = New<Mesh>();
    Ref<VertexHelper> helper = New<VertexHelper>();
    // Hands the helper's lists back on leaving the function, which is after WriteToMesh has read
    // them.
    struct Release
    {
        Ref<VertexHelper>& lists;
        ~Release() { lists->ReturnLists(); }
    } release{helper};
    // Without focus no quads are added, and writing the empty helper to the mesh clears the caret
    // or selection drawn before.
    if (isFocused)
    {
        const Vector2 snap = textGraphic->PixelSnappedPoint(Vector2{0.0f, 0.0f});
        if (!HasSelection())
            AddCaretQuad(helper, snap);
        else
            AddSelectionQuads(helper, snap);
    }
    helper->WriteToMesh(caretMesh);
    caretRenderer->SetMesh(caretMesh);
}

void InputField::AddCaretQuad(Ref<VertexHelper> helper, Vector2 snap)
{
    if (!caretVisible)
        return;
    Ref<TextGenerator> generator = textGraphic->get_MeshGenerator();
    if (FieldIsNull(textGraphic) || generator.GetObject() == nullptr || generator->LineList()->Count() == 0)
        return;
    // The four vertices are kept between rebuilds; only colour and position change afterwards.
    if (caretVertices.GetObject() == nullptr)
    {
        caretVertices = Array<UIVertex>::New(4);
        for (UIVertex& vertex : *caretVertices)
        {
            vertex = UIVertex::SimpleVertex();
            vertex.uv0 = Vector2{0.0f, 0.0f};
        }
    }
    const float ppu = textGraphic->get_PixelsPerUnit();
    const float width = static_cast<float>(caretThickness);
    // Converts the text index to one in the shown slice: caret 12 with drawStart 5 is character 7
    // there. This runs only without a selection, so the anchor stands for the caret.
    const int32_t i = std::max(0, get_CaretAnchorInternal() - drawStart);
    Ref<TextGenerator::UICharInfoList> characters = generator->CharacterList();
    float x = i < characters->Count() ? (*characters)[i].cursorPos.x : 0.0f;
    x /= ppu;
    const Rect rect = textGraphic->get_RectTransform()->get_rect();
    // Keeps the caret at the rectangle's right edge when the character position lies beyond it.
    if (x > rect.m_XMin + rect.m_Width)
        x = rect.m_XMin + rect.m_Width;
    const UILineInfo line = (*generator->LineList())[LineOfCharacter(generator, i)];
    const float top = line.topY / ppu;
    const float height = static_cast<float>(line.height) / ppu;
    const Color32 colour = Color32::FromColor(get_CaretColor());
    const Vector2 corners[4] = {{x, top - height}, {x + width, top - height}, {x + width, top}, {x, top}};
    UIVertex* vertices = caretVertices->begin();
    for (int32_t k = 0; k < 4; ++k)
    {
        vertices[k].color = colour;
        vertices[k].position = Vector3(corners[k].x + snap.x, corners[k].y + snap.y, 0.0f);
    }
    helper->AddQuad(caretVertices);

    Ref<InputSource> source = FieldInputSource();
    if (!FieldIsNull(source))
    {
        float screenHeight = static_cast<float>(Screen::get_height());
        Ref<Canvas> canvas = textGraphic->get_Canvas();
        if (!FieldIsNull(canvas))
        {
            const int32_t display = canvas->get_targetDisplay();
            Ref<Array<Display>> displays = Display::get_displays();
            if (display > 0 && displays.GetObject() != nullptr && display < displays->Count())
                screenHeight = static_cast<float>((*displays)[display]->GetRenderingHeight());
        }
        source->set_CompositionCursorPos(Vector2{x, screenHeight - top});
    }
}

// Adds one quad per selected line. The range is cut at drawStart and its end is inclusive: anchor
// 3 and focus 8 with drawStart 0 cover characters 3 to 7. A selection wholly before the slice
// gives start 0 and end -1, so no quad is added.
void InputField::AddSelectionQuads(Ref<VertexHelper> helper, Vector2 snap)
{
    Ref<TextGenerator> generator = textGraphic->get_MeshGenerator();
    if (generator->LineList()->Count() == 0)
        return;
    const float ppu = textGraphic->get_PixelsPerUnit();
    const int32_t a = std::max(0, get_CaretAnchorInternal() - drawStart);
    const int32_t b = std::max(0, get_CaretFocusInternal() - drawStart);
    const int32_t start = std::min(a, b);
    const int32_t end = std::max(a, b) - 1;
    int32_t line = LineOfCharacter(generator, start);
    int32_t lineEnd = LineEndIndex(generator, line);
    UIVertex vertex = UIVertex::SimpleVertex();
    vertex.uv0 = Vector2{0.0f, 0.0f};
    vertex.color = Color32::FromColor(selectionColor);
    Ref<TextGenerator::UICharInfoList> characters = generator->CharacterList();
    Ref<TextGenerator::UILineInfoList> lines = generator->LineList();
    const Rect rect = textGraphic->get_RectTransform()->get_rect();
    const float rightEdge = rect.m_XMin + rect.m_Width;
    int32_t s = start;
    for (int32_t c = start; c <= end && c < characters->Count(); ++c)
    {
        // A quad closes only at the end of a line or of the selection. If the line ends at 5 in a
        // selection of 3 to 7, the first quad spans 3 to 5 and the next starts at 6.
        if (c != lineEnd && c != end)
            continue;
        const UILineInfo info = (*lines)[std::clamp(line, 0, lines->Count() - 1)];
        const float left = (*characters)[s].cursorPos.x / ppu;
        const float top = info.topY / ppu;
        float right = ((*characters)[c].cursorPos.x + (*characters)[c].charWidth) / ppu;
        // A right end that falls outside the rectangle on either side is drawn up to the right
        // edge.
        const float bottom = top - static_cast<float>(info.height) / ppu;
        if (right > rightEdge || right < rect.m_XMin)
            right = rightEdge;
        // Read before the vertices are added, so the triangle indices refer to this quad and not
        // to earlier lines.
        const int32_t n = helper->VertexCount();
        const Vector2 corners[4] = {{left, bottom}, {right, bottom}, {right, top}, {left, top}};
        for (const Vector2& corner : corners)
        {
            vertex.position = Vector3(corner.x + snap.x, corner.y + snap.y, 0.0f);
            helper->AddVertex(vertex);
        }
        helper->AddTriangleIndices(n, n + 1, n + 2);
        helper->AddTriangleIndices(n + 2, n + 3, n);
        s = c + 1;
        ++line;
        lineEnd = LineEndIndex(generator, line);
    }
}

} // namespace VeltoEngine::UI
