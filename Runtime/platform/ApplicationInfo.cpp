/*
 * Works out the install mode from the bundle's provisioning profile and caches the bundle's texts.
 * Control runs from GetInstallMode or GetInstallerName through ProcessInstallMode, which once per
 * process reads the profile, cuts the property list out of it, parses it with PropertyListReader
 * and classifies the resulting tree. The parser is a recursive descent over one string with a
 * single forward cursor, and a failed read abandons the whole parse. A profile that is absent or
 * can't be parsed counts as no profile and so gives the store mode. The identifier and version
 * take a separate path, straight from the bundle's information through BundleText.
 */
#include "Runtime/platform/ApplicationInfo.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <variant>

#include "Platform/kit/Bundle.h"
#include "Runtime/core/Utilities/LazyStatic.h"

namespace
{
// Deeper lists are refused: the profile is read from the bundle, not trusted.
constexpr int32_t kPropertyListMaxDepth = 32;

// One reader serves one parse: the cursor moves forward and is not rewound after a failure, so a
// false result from a method leaves it wherever reading stopped. It keeps a reference to the text,
// which must outlive it.
class PropertyListReader
{
public:
    explicit PropertyListReader(const std::string& text)
        : m_Text(text)
    {
    }

    // Needs an opening plist tag with exactly one value before its closing tag; "<plist/>" is
    // refused. Whatever follows the closing tag is not looked at.
    bool ReadDocument(PropertyListValue& out)
    {
        SkipMisc();
        std::string name;
        bool empty = false;
        if (!ReadOpenTag(name, empty) || name != "plist" || empty)
            return false;
        if (!ReadValue(out, 0))
            return false;
        return ReadCloseTag("plist");
    }

private:
    bool AtEnd() const { return m_Position >= m_Text.size(); }
    // Relies on the cursor never passing the text's size, because compare throws for a larger
    // position. At the size itself it compares an empty remainder, so a non-empty prefix simply
    // doesn't match.
    bool StartsWith(const char* prefix) const { return m_Text.compare(m_Position, std::strlen(prefix), prefix) == 0; }

    void SkipSpace()
    {
        while (!AtEnd() && (m_Text[m_Position] == ' ' || m_Text[m_Position] == '\t' || m_Text[m_Position] == '\n' ||
                            m_Text[m_Position] == '\r'))
            ++m_Position;
    }

    // Whitespace, comments, the XML declaration and the document type.
    void SkipMisc()
    {
        for (;;)
        {
            SkipSpace();
            const char* close = nullptr;
            // The comment test must come before the "<!" one, which also matches "<!--" and would
            // end the comment at its first '>'.
            if (StartsWith("<!--"))
                close = "-->";
            else if (StartsWith("<?"))
                close = "?>";
            else if (StartsWith("<!"))
                close = ">";
            else
                return;
            const size_t end = m_Text.find(close, m_Position + 2);
            // An unclosed construct moves the cursor to the end of the text, where the next tag
            // read then fails.
            m_Position = end == std::string::npos ? m_Text.size() : end + std::strlen(close);
        }
    }

    // "<name attributes...>" or "<name .../>".
    bool ReadOpenTag(std::string& name, bool& empty)
    {
        SkipMisc();
        if (AtEnd() || m_Text[m_Position] != '<' || StartsWith("</"))
            return false;
        const size_t end = m_Text.find('>', m_Position);
        if (end == std::string::npos)
            return false;
        size_t nameEnd = m_Position + 1;
        while (nameEnd < end && m_Text[nameEnd] != ' ' && m_Text[nameEnd] != '/' && m_Text[nameEnd] != '\t' &&
               m_Text[nameEnd] != '\n' && m_Text[nameEnd] != '\r')
            ++nameEnd;
        // Attributes are stepped over, not kept. For "<plist version="1.0">" the name stops at the
        // space, giving "plist", and the cursor lands just after the '>'.
        name = m_Text.substr(m_Position + 1, nameEnd - m_Position - 1);
        empty = m_Text[end - 1] == '/';
        m_Position = end + 1;
        return !name.empty();
    }

    bool ReadCloseTag(const char* name)
    {
        SkipMisc();
        const std::string tag = std::string("</") + name;
        if (!StartsWith(tag.c_str()))
            return false;
        // The prefix test alone would accept "</dictionary>" for "dict"; the check for '>' after
        // optional space rules that out.
        m_Position += tag.size();
        SkipSpace();
        if (AtEnd() || m_Text[m_Position] != '>')
            return false;
        ++m_Position;
        return true;
    }

    // Consumes leading space and comments but not the tag. At the end of the text it gives false,
    // so the container loops in ReadValue go on to ReadOpenTag, which fails there and ends them.
    bool PeekCloseTag()
    {
        SkipMisc();
        return StartsWith("</");
    }

    // Character data up to the next '<', with the five predefined entities.
    bool ReadText(std::string& out)
    {
        const size_t end = m_Text.find('<', m_Position);
        if (end == std::string::npos)
            return false;
        out.clear();
        for (size_t i = m_Position; i < end; ++i)
        {
            if (m_Text[i] != '&')
            {
                out += m_Text[i];
                continue;
            }
            static const std::pair<const char*, char> kEntities[] = {
                {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
            bool known = false;
            for (const auto& entity : kEntities)
            {
                if (m_Text.compare(i, std::strlen(entity.first), entity.first) == 0)
                {
                    out += entity.second;
                    // Steps to the entity's last character, as the loop adds one more. Decoded
                    // output is not scanned again: "&amp;lt;" gives the text "&lt;", not "<".
                    i += std::strlen(entity.first) - 1;
                    known = true;
                    break;
                }
            }
            // An unrecognised entity is kept as written: "&#65;" comes out as those same five
            // characters.
            if (!known)
                out += '&';
        }
        m_Position = end;
        return true;
    }

    // Recurses for the members of dictionaries and arrays. The outermost value has depth 0, so
    // depths 0 to 31 are read and a value at depth 32 fails the whole parse, which bounds the
    // stack used.
    bool ReadValue(PropertyListValue& out, int32_t depth)
    {
        if (depth >= kPropertyListMaxDepth)
            return false;
        std::string name;
        bool empty = false;
        if (!ReadOpenTag(name, empty))
            return false;
        out = PropertyListValue();
        if (name == "true" || name == "false")
        {
            out.kind = PropertyListValue::kBool;
            out.boolean = name == "true";
            return empty || ReadCloseTag(name.c_str());
        }
        if (name == "dict")
        {
            out.kind = PropertyListValue::kDict;
            if (empty)
                return true;
            while (!PeekCloseTag())
            {
                std::string key;
                bool emptyKey = false;
                if (!ReadOpenTag(name, emptyKey) || name != "key")
                    return false;
                if (!emptyKey && (!ReadText(key) || !ReadCloseTag("key")))
                    return false;
                // The entry is added first and its value read in place. The recursive call changes
                // only that value, not this vector, so the reference stays valid. Duplicate keys
                // are all kept, and Find returns the first.
                out.entries.push_back(PropertyListEntry{key, PropertyListValue()});
                if (!ReadValue(out.entries.back().second, depth + 1))
                    return false;
            }
            return ReadCloseTag("dict");
        }
        if (name == "array")
        {
            out.kind = PropertyListValue::kArray;
            if (empty)
                return true;
            while (!PeekCloseTag())
            {
                out.items.emplace_back();
                if (!ReadValue(out.items.back(), depth + 1))
                    return false;
            }
            return ReadCloseTag("array");
        }
        if (name != "string" && name != "integer" && name != "real" && name != "date" && name != "data")
            return false;
        out.kind = name == "string"    ? PropertyListValue::kString
                   : name == "integer" ? PropertyListValue::kInteger
                                       : PropertyListValue::kOther;
        // "<string/>" is a valid empty text, but "<integer/>" has no number to give and is
        // refused.
        if (empty)
            return out.kind != PropertyListValue::kInteger;
        std::string text;
        if (!ReadText(text) || !ReadCloseTag(name.c_str()))
            return false;
        if (out.kind == PropertyListValue::kInteger)
        {
            // strtoll reports overflow only through errno, which it doesn't clear on success, so
            // it is reset first. Text without leading digits leaves end at the start and fails;
            // "42" gives 42.
            errno = 0;
            char* end = nullptr;
            out.integer = std::strtoll(text.c_str(), &end, 10);
            return end != text.c_str() && errno == 0;
        }
        out.text = std::move(text);
        return true;
    }

    const std::string& m_Text;
    size_t m_Position = 0;
};

// Passes null through, so lookups can be chained without checking each step.
const PropertyListValue* PropertyListFind(const PropertyListValue* dict, const char* key)
{
    return dict != nullptr ? dict->Find(key) : nullptr;
}

// Strict about kind: an integer 1 or the string "true" does not count.
bool PropertyListIsTrue(const PropertyListValue* value)
{
    return value != nullptr && value->kind == PropertyListValue::kBool && value->boolean;
}

std::once_flag g_InstallModeOnce;
int32_t g_InstallMode = kInstallModeStore;

// Concurrent first callers wait until the one running the lambda has stored the mode, so the plain
// integer is read only after it is written.
int32_t ProcessInstallMode()
{
    std::call_once(g_InstallModeOnce,
                   []
                   {
                       PropertyListValue profile;
                       g_InstallMode = InstallModeForProfile(ReadProvisioningProfile(profile) ? &profile : nullptr);
                   });
    return g_InstallMode;
}

// Text is returned as it stands and an integer in decimal, so 42 becomes "42". A missing key or a
// value of another type gives an empty string.
core::string BundleText(const char* key)
{
    const kit::InfoValue* value = kit::Bundle::Main().Find(key);
    if (value == nullptr)
        return core::string();
    if (const std::string* text = std::get_if<std::string>(value))
        return core::string(text->c_str());
    if (const int64_t* number = std::get_if<int64_t>(value))
        return core::string(std::to_string(*number).c_str());
    return core::string();
}

LazyStatic<ApplicationInfo> s_ApplicationInfo(kMemManager, 16);

int RegisterApplicationInfo()
{
    s_ApplicationInfo.Register("", "", LazyStaticBase::kCreateAtRuntimeInit, 0);
    return 0;
}

// Its initialiser performs the registration during static initialisation. It must stay below
// s_ApplicationInfo, since variables in one source file are initialised in order of definition.
[[maybe_unused]] const int s_ApplicationInfoRegistered = RegisterApplicationInfo();
} // namespace

PropertyListValue::PropertyListValue() = default;
PropertyListValue::PropertyListValue(const PropertyListValue& other) = default;
PropertyListValue::PropertyListValue(PropertyListValue&& other) noexcept = default;
PropertyListValue& PropertyListValue::operator=(const PropertyListValue& other) = default;
PropertyListValue& PropertyListValue::operator=(PropertyListValue&& other) noexcept = default;
PropertyListValue::~PropertyListValue() = default;

// A linear search. The pointer refers into this value's entries and is good only until they change
// or the value is destroyed.
const PropertyListValue* PropertyListValue::Find(const char* key) const
{
    if (kind != kDict || key == nullptr)
        return nullptr;
    for (const auto& entry : entries)
        if (entry.first == key)
            return &entry.second;
    return nullptr;
}

// Parses into a local value, so out keeps its former contents on failure.
bool ParsePropertyList(const std::string& text, PropertyListValue& out)
{
    PropertyListReader reader(text);
    PropertyListValue value;
    if (!reader.ReadDocument(value))
        return false;
    out = std::move(value);
    return true;
}

bool ReadProvisioningProfile(PropertyListValue& out)
{
    const std::string path = kit::Bundle::Main().PathForResource("embedded", "mobileprovision");
    if (path.empty())
        return false;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    const std::string contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The list sits inside a signed envelope: take it from "<plist" to "</plist>".
    const size_t start = contents.find("<plist");
    if (start == std::string::npos)
        return false;
    const size_t end = contents.find("</plist>", start);
    // The cut stops before the closing tag, which is then appended in both cases, whether it was
    // found or not.
    const std::string list =
        contents.substr(start, end == std::string::npos ? std::string::npos : end - start) + "</plist>";
    return ParsePropertyList(list, out);
}

// The order decides: the all-devices flag wins even over a device list. With one listed device,
// "get-task-allow" true gives development (2), and false or missing gives ad hoc (3). An empty or
// absent list gives store (1).
int32_t InstallModeForProfile(const PropertyListValue* profile)
{
    if (profile == nullptr)
        return kInstallModeStore;
    if (PropertyListIsTrue(PropertyListFind(profile, "ProvisionsAllDevices")))
        return kInstallModeEnterprise;
    const PropertyListValue* devices = PropertyListFind(profile, "ProvisionedDevices");
    if (devices != nullptr && devices->kind == PropertyListValue::kArray && !devices->items.empty())
    {
        const PropertyListValue* entitlements = PropertyListFind(profile, "Entitlements");
        return PropertyListIsTrue(PropertyListFind(entitlements, "get-task-allow")) ? kInstallModeDevelopment
                                                                                    : kInstallModeAdHoc;
    }
    return kInstallModeStore;
}

core::string ApplicationInfo::GetIdentifier()
{
    if (m_Identifier.empty())
        m_Identifier = BundleText("CFBundleIdentifier");
    return m_Identifier;
}

core::string ApplicationInfo::GetVersion()
{
    if (m_Version.empty())
    {
        m_Version = BundleText("CFBundleShortVersionString");
        if (m_Version.empty())
            m_Version = BundleText("CFBundleVersion");
    }
    return m_Version;
}

core::string ApplicationInfo::GetInstallerName()
{
    if (m_InstallerName.empty() && ProcessInstallMode() == kInstallModeStore)
        m_InstallerName = "Apple Store";
    return m_InstallerName;
}

int32_t ApplicationInfo::GetInstallMode()
{
    // Zero is not one of the InstallMode values, so it can mark a mode not yet fetched.
    if (m_InstallMode == 0)
        m_InstallMode = ProcessInstallMode();
    return m_InstallMode;
}

ApplicationInfo* GetApplicationInfo()
{
    return s_ApplicationInfo.Get();
}
