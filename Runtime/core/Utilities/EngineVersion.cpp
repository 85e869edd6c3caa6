/*
 * Reads a version text from left to right into five numbers and orders versions by them. A small
 * cursor class supplies the steps, each returning false once it has logged a mismatch, and Parse
 * chains them so that the first failure ends the work. Running out of text counts as success,
 * which is why shortened versions are accepted.
 */
#include "Runtime/core/Utilities/EngineVersion.h"

#include <climits>

#include "Runtime/core/EngineLog.h"

const char* const kEngineVersionText = "5.6.3f1";
const EngineVersion CurrentEngineVersion(kEngineVersionText);

namespace
{
class VersionReader
{
public:
    explicit VersionReader(const char* text)
        : m_Cursor(text)
    {
    }

    bool AtEnd() const { return *m_Cursor == '\0'; }
    char Peek() const { return *m_Cursor; }
    void Skip() { ++m_Cursor; }

    // One or more digits; 0 at the end of the text. Values beyond int32 stop at
    // its maximum rather than overflowing.
    bool ReadNumber(int32_t& value)
    {
        value = 0;
        // Lets "5.6" parse as 5.6.0: the missing patch reads as 0 and the release type then
        // becomes kFinal.
        if (AtEnd())
            return true;
        if (!IsDigit(Peek()))
            return Fail("number digit(0 - 9)");
        while (IsDigit(Peek()))
        {
            const int digit = Peek() - '0';
            // The test runs before the multiplication, so nothing overflows. From 214748364 a
            // digit 7 still gives 2147483647, while a digit 8 finds the limit at 214748363 and
            // clamps. Further digits keep the maximum.
            value = value > (INT_MAX - digit) / 10 ? INT_MAX : value * 10 + digit;
            Skip();
        }
        return true;
    }

    // When text remains, a "." must come next and is skipped.
    bool ReadSeparator()
    {
        if (AtEnd())
            return true;
        if (Peek() != '.')
            return Fail("separator (.)");
        Skip();
        return true;
    }

    // Always returns false, so a reading step can log and report failure in one statement.
    bool Fail(const char* subject) const
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "Invalid version provided - %s or end of string expected, got %c", subject, Peek());
        return false;
    }

private:
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    const char* m_Cursor;
};
} // namespace

void EngineVersion::Parse(const char* text)
{
    *this = EngineVersion();
    VersionReader reader(text);
    if (!reader.ReadNumber(m_Major) || !reader.ReadSeparator() || !reader.ReadNumber(m_Minor) ||
        !reader.ReadSeparator() || !reader.ReadNumber(m_Patch))
        return;

    if (reader.AtEnd())
    {
        m_ReleaseType = kFinal;
    }
    else
    {
        // Setting this bit turns 'F' (0x46) into 'f' (0x66) and leaves lower-case letters as they
        // are.
        switch (reader.Peek() | 0x20) // ASCII lower case for letters
        {
        case 'a':
            m_ReleaseType = kAlpha;
            break;
        case 'b':
            m_ReleaseType = kBeta;
            break;
        case 'f':
            m_ReleaseType = kFinal;
            break;
        case 'p':
            m_ReleaseType = kPatch;
            break;
        case 'x':
            m_ReleaseType = kExperimental;
            return;
        default:
            reader.Fail("release type(a|b|f|p|x)");
            return;
        }
        reader.Skip();
    }
    // The result is not needed: the number is the last field and stays 0 when no digit follows, as
    // in "5.6.3f".
    reader.ReadNumber(m_ReleaseNumber);
}

bool EngineVersion::operator<(const EngineVersion& other) const
{
    // The release type compares by its enum value, so 5.6.3b9 sorts before 5.6.3f1, and that
    // before 5.6.3p1.
    const int32_t mine[5] = {m_Major, m_Minor, m_Patch, m_ReleaseType, m_ReleaseNumber};
    const int32_t theirs[5] = {other.m_Major, other.m_Minor, other.m_Patch, other.m_ReleaseType, other.m_ReleaseNumber};
    for (int i = 0; i < 5; ++i)
    {
        if (mine[i] != theirs[i])
            return mine[i] < theirs[i];
    }
    return false;
}
