/*
 * Turns markup in UTF-16 text into a flat list of tags and keeps the stack of formats those tags
 * produce. ParseRichTextTags scans for '<', lets MatchTag name the tag, reads its value and
 * records the span it covers. The list is then checked by AreTagsBalanced and emptied as a whole
 * if the nesting is wrong. TextFormatStack takes the accepted tags in order: Init lays down the
 * base format, and Apply pushes a changed copy for an opening tag and pops for a closing one.
 */
#include "Runtime/textrendering/RichText.h"

#include <cstdlib>
#include <string>

namespace TextRendering
{
namespace
{
// The index in this table is the tag's kind, and the order matters: kinds 0 to 5 become the flag
// bit 1 << kind, kinds 6 to 9 are only attributes of a quad, and the switch in ParseQuadAttributes
// uses the same numbers. Names must be lower case, since only the text is lowered.
const char* const kRichTextTagNames[] = {"b", "i", "color", "size", "material", "quad", "x", "y", "width", "height"};
constexpr int32_t kRichTextTagCount = 10;
constexpr int32_t kRichTextQuadTag = 5;

inline uint8_t RichTextLower(uint16_t ch)
{
    const uint8_t low = static_cast<uint8_t>(ch & 0xff);
    return (low >= 'A' && low <= 'Z') ? static_cast<uint8_t>(low + 32) : low;
}

// The name at position p, case-insensitive on the low byte; the position after
// it, or -1 when the text ends inside it or a letter differs.
int32_t RichTextMatchName(const uint16_t* text, int32_t length, int32_t p, const char* name)
{
    for (; *name != '\0'; ++name, ++p)
    {
        if (p >= length || RichTextLower(text[p]) != static_cast<uint8_t>(*name))
            return -1;
    }
    return p;
}

// A tag at p: its kind index (and whether it closes), the read position after
// the name; -1 for no tag.
int32_t MatchTag(const uint16_t* text, int32_t length, int32_t p, bool& closing, int32_t& next)
{
    if (text[p] != '<' || p + 1 == length)
        return -1;
    closing = text[p + 1] == '/';
    const int32_t nameStart = closing ? p + 2 : p + 1;
    for (int32_t kind = 0; kind < kRichTextTagCount; ++kind)
    {
        const int32_t after = RichTextMatchName(text, length, nameStart, kRichTextTagNames[kind]);
        if (after < 0 || after >= length)
            continue;
        const uint16_t c = text[after];
        // The character after the name decides, so "<bold>" is not taken for "b". A closing tag
        // accepts only '>', and a space may follow only "quad". The position handed back is that
        // of this character, so the caller can still see the '='.
        if ((!closing && c == '=') || c == '>' || (kind == kRichTextQuadTag && c == ' '))
        {
            next = after;
            return kind;
        }
    }
    return -1;
}

// The value after the '=' at position p (8-bit text); position is left on the
// character that ended it.
std::string ReadTagValue(const uint16_t* text, int32_t length, int32_t& position, bool spaceEnds)
{
    std::string value;
    int32_t i = position + 1;
    for (; i < length; ++i)
    {
        const uint16_t c = text[i];
        if (c == '>' || (spaceEnds && c == ' '))
            break;
        value.push_back(static_cast<char>(c & 0xff));
    }
    position = i;
    // One pair of matching quotes is removed, so "red" in quotes gives the bare word. Two quotes
    // with nothing between them are too short for the test and stay.
    if (value.size() > 2 && value.front() == value.back() && (value.front() == '\'' || value.front() == '"'))
        value = value.substr(1, value.size() - 2);
    return value;
}

// Text without a leading number gives 0, and "40px" gives 40.
int32_t RichTextToInt(const std::string& value)
{
    // strtol accepts leading spaces and a sign and stops at trailing garbage;
    // out-of-range values are clamped rather than undefined.
    const long parsed = std::strtol(value.c_str(), nullptr, 10);
    if (parsed > INT32_MAX)
        return INT32_MAX;
    if (parsed < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(parsed);
}

// Leaves the output as it was when no number can be read, so a quad attribute keeps its earlier
// value.
void RichTextToFloat(const std::string& value, float& out)
{
    char* end = nullptr;
    const float parsed = std::strtof(value.c_str(), &end);
    if (end != value.c_str())
        out = parsed;
}

ColorRGBA32 RichTextColour(const std::string& value)
{
    ColorRGBA32 colour(255, 255, 255, 255);
    if (!ParseHtmlColor(value.c_str(), colour))
        colour = ColorRGBA32(255, 255, 255, 255);
    return colour;
}

// Reads name=value pairs up to the closing '>', which is left for the caller. For "<quad size=20
// width=2>" it sets the size flag, size 20 and quadWidth 2. Each pass either steps one character
// or moves on to the '=' and past the value, so the loop always ends.
void ParseQuadAttributes(const uint16_t* text, int32_t length, int32_t& position, TextFormatTag& tag)
{
    while (position < length && text[position] != '>')
    {
        int32_t kind = -1, after = -1;
        for (int32_t k = 0; k < kRichTextTagCount; ++k)
        {
            after = RichTextMatchName(text, length, position, kRichTextTagNames[k]);
            if (after >= 0 && after < length && text[after] == '=')
            {
                kind = k;
                break;
            }
        }
        if (kind < 0)
        {
            ++position;
            continue;
        }
        position = after;
        switch (kind)
        {
        case 2:
            tag.flags |= kTextFormatColor;
            tag.colour = RichTextColour(ReadTagValue(text, length, position, true));
            break;
        case 3:
            tag.flags |= kTextFormatSize;
            tag.size = RichTextToInt(ReadTagValue(text, length, position, true));
            break;
        case 4:
            tag.flags |= kTextFormatMaterial;
            tag.material = RichTextToInt(ReadTagValue(text, length, position, true));
            break;
        // Position and extent of the quad have no flag bits; TextFormatStack::Apply copies them
        // from any opening tag.
        case 6:
            RichTextToFloat(ReadTagValue(text, length, position, true), tag.quadX);
            break;
        case 7:
            RichTextToFloat(ReadTagValue(text, length, position, true), tag.quadY);
            break;
        case 8:
            RichTextToFloat(ReadTagValue(text, length, position, true), tag.quadWidth);
            break;
        case 9:
            RichTextToFloat(ReadTagValue(text, length, position, true), tag.quadHeight);
            break;
        default:
            // "b", "i", "quad": the '=' stays, and matches nothing next time.
            break;
        }
    }
}
} // namespace

void ParseRichTextTags(const uint16_t* text, int32_t length, std::vector<TextFormatTag>& tags)
{
    tags.clear();
    for (int32_t i = 0; i < length;)
    {
        bool closing = false;
        int32_t position = 0;
        const int32_t kind = MatchTag(text, length, i, closing, position);
        if (kind < 0)
        {
            ++i;
            continue;
        }
        TextFormatTag tag;
        tag.start = i;
        // An attribute name used as a tag, such as "<x>", gets the closing flag alone. No opening
        // tag has empty flags, so the balance check fails and the whole list is dropped.
        tag.flags = kind >= 6 ? kTextFormatClosing : ((1 << kind) | (closing ? kTextFormatClosing : 0));
        if (!closing)
        {
            if (kind == 2 && position < length && text[position] == '=')
                tag.colour = RichTextColour(ReadTagValue(text, length, position, false));
            else if ((kind == 3 || kind == 4) && position < length && text[position] == '=')
            {
                const int32_t value = RichTextToInt(ReadTagValue(text, length, position, false));
                (kind == 3 ? tag.size : tag.material) = value;
            }
            else if (kind == kRichTextQuadTag)
                ParseQuadAttributes(text, length, position, tag);
        }
        // The closing '>' ends the tag; a tag the text ends inside covers the
        // rest of the text and no more.
        while (position < length && text[position] != '>')
            ++position;
        // The span includes both brackets: "<b>" at 0 ends at 2 and has length 3. For the
        // unfinished "<b=abc" the position reaches 6, the end is set to 5 and the length is 6.
        const int32_t end = position < length ? position : length - 1;
        tag.length = end - tag.start + 1;
        tags.push_back(tag);
        // A quad has no content, so it is closed on the spot by a twin of length 0. The twin
        // copies the flags, attribute bits included, because the balance check compares them
        // exactly.
        if (kind == kRichTextQuadTag && !closing)
        {
            TextFormatTag close = tag;
            close.flags |= kTextFormatClosing;
            close.length = 0;
            tags.push_back(close);
        }
        i = end + 1;
    }
    // All or nothing: one unclosed "<b>" discards the correct tags around it too.
    if (!AreTagsBalanced(tags))
        tags.clear();
}

// Tags must close in reverse order of opening. In "<b><i></b></i>" the "</b>" meets italic on top
// of the stack and the answer is false. An empty list is balanced.
bool AreTagsBalanced(const std::vector<TextFormatTag>& tags)
{
    std::vector<int32_t> stack;
    for (const TextFormatTag& tag : tags)
    {
        if ((tag.flags & kTextFormatClosing) == 0)
        {
            stack.push_back(tag.flags);
            continue;
        }
        if (stack.empty() || (tag.flags & ~kTextFormatClosing) != stack.back())
            return false;
        stack.pop_back();
    }
    return stack.empty();
}

void TextFormatStack::Init(int32_t style, ColorRGBA32 colour, int32_t size)
{
    m_Entries.clear();
    TextFormat format;
    format.style = style;
    format.colour = colour;
    format.size = size;
    format.quadX = format.quadY = 0.0f;
    format.quadWidth = format.quadHeight = 1.0f;
    m_Entries.push_back(format);
}

// Each entry is a complete format, so a pop restores all that the tag changed. Over a base size of
// 14, "<size=20><b>" gives 20 and bold, "</b>" returns to plain 20 and "</size>" to 14. Init must
// have run, since back() needs an entry.
void TextFormatStack::Apply(const TextFormatTag& tag)
{
    if ((tag.flags & kTextFormatClosing) != 0)
    {
        // The bottom entry is the base format and is never popped: balanced
        // markup never asks it, and unbalanced markup never gets here.
        if (m_Entries.size() > 1)
            m_Entries.pop_back();
        return;
    }
    TextFormat format = m_Entries.back();
    if (tag.flags & kTextFormatBold)
        format.style |= 1;
    if (tag.flags & kTextFormatItalic)
        format.style |= 2;
    if (tag.flags & kTextFormatColor)
        format.colour = tag.colour;
    if (tag.flags & kTextFormatSize)
        format.size = tag.size;
    if (tag.flags & kTextFormatMaterial)
        format.material = tag.material;
    // Copied without a flag test: the quad values come from the tag itself and are not inherited
    // from the enclosing format.
    format.quadX = tag.quadX;
    format.quadY = tag.quadY;
    format.quadWidth = tag.quadWidth;
    format.quadHeight = tag.quadHeight;
    m_Entries.push_back(format);
}
} // namespace TextRendering
