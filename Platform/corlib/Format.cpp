// Composite formatting: String::Format.
#include <string>

#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Exceptions.h"
#include "Platform/corlib/Number.h"

namespace
{
[[noreturn]] void FormatRaiseMalformed()
{
    Raise<System::FormatException>("Input string was not in a correct format.");
    __builtin_unreachable();
}

// Accepts ASCII digits only, so digits of other scripts count as malformed in an index or width.
bool FormatIsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

void FormatSkipSpaces(const std::u16string& text, size_t& pos)
{
    while (pos < text.size() && text[pos] == u' ')
        ++pos;
}

// Reads up to 9 digits (no argument index or width needs more; longer runs are malformed).
int32_t FormatReadNumber(const std::u16string& text, size_t& pos)
{
    // At least one digit is required, which makes "{}" and "{-1}" malformed.
    if (pos >= text.size() || !FormatIsDigit(text[pos]))
        FormatRaiseMalformed();
    int32_t value = 0;
    int32_t count = 0;
    while (pos < text.size() && FormatIsDigit(text[pos]))
    {
        // Nine digits reach at most 999999999, which fits int32_t, so stopping at the tenth keeps
        // the multiplication below from overflowing.
        if (++count > 9)
            FormatRaiseMalformed();
        value = value * 10 + (text[pos++] - u'0');
    }
    return value;
}
} // namespace

namespace System
{
// Scans the format once from left to right: plain characters are copied, doubled braces give one
// brace, and a single '{' starts an item that is parsed, formatted and padded before the scan goes
// on.
Ref<String> String::Format(Ref<String> format, Ref<::Array<Object>> args)
{
    if (format.Get() == nullptr)
        Raise<ArgumentNullException>("format");
    if (args.Get() == nullptr)
        Raise<ArgumentNullException>("args");
    const std::u16string text(format->Chars(), static_cast<size_t>(format->Length()));
    std::u16string out;
    size_t pos = 0;
    while (pos < text.size())
    {
        char16_t c = text[pos++];
        if (c == u'}')
        {
            // Outside an item a closing brace is valid only when doubled.
            if (pos < text.size() && text[pos] == u'}')
            {
                out += u'}';
                ++pos;
                continue;
            }
            FormatRaiseMalformed();
        }
        if (c != u'{')
        {
            out += c;
            continue;
        }
        if (pos < text.size() && text[pos] == u'{')
        {
            out += u'{';
            ++pos;
            continue;
        }
        // {index[,alignment][:format]}
        int32_t index = FormatReadNumber(text, pos);
        // The index has no sign, so only the upper bound needs checking: "{2}" with two arguments
        // raises.
        if (index >= args->Count())
            Raise<FormatException>("Index (zero based) must be greater than or equal to zero and less than the size of "
                                   "the argument list.");
        FormatSkipSpaces(text, pos);
        int32_t width = 0;
        bool leftAligned = false;
        if (pos < text.size() && text[pos] == u',')
        {
            ++pos;
            FormatSkipSpaces(text, pos);
            // A minus sign means left alignment and is not part of the number: "{0,-6}" gives
            // width 6 with the padding after the item.
            if (pos < text.size() && text[pos] == u'-')
            {
                leftAligned = true;
                ++pos;
            }
            width = FormatReadNumber(text, pos);
            FormatSkipSpaces(text, pos);
        }
        std::u16string itemFormat;
        if (pos < text.size() && text[pos] == u':')
        {
            ++pos;
            // The item format ends at the first '}', so it cannot contain a brace. In "{0:}}}" the
            // first '}' closes the item and the other two print one '}'.
            while (pos < text.size() && text[pos] != u'}')
            {
                if (text[pos] == u'{')
                    FormatRaiseMalformed();
                itemFormat += text[pos++];
            }
        }
        if (pos >= text.size() || text[pos] != u'}')
            FormatRaiseMalformed();
        ++pos;
        Ref<Object> argument = (*args)[index];
        std::u16string item = corlib::FormatObjectText(argument.GetObject(), itemFormat);
        // Width is a minimum: "abc" in width 5 gets two spaces, and a longer item is kept whole.
        // The comparison comes first because the unsigned subtraction would wrap around.
        size_t padding = item.size() < static_cast<size_t>(width) ? static_cast<size_t>(width) - item.size() : 0;
        if (!leftAligned)
            out.append(padding, u' ');
        out += item;
        if (leftAligned)
            out.append(padding, u' ');
    }
    return String::NewUtf16(out.data(), static_cast<int32_t>(out.size()));
}
} // namespace System
