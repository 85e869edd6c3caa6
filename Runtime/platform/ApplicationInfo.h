#pragma once
// Who the running application is: its bundle identifier and version, the store
// it was installed from and its install mode, read once and kept in the
// process-wide ApplicationInfo (created by the runtime start-up callbacks,
// destroyed by the clean-up ones). The install mode comes from the bundle's
// embedded provisioning profile, a property list.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/core/Containers/EngineString.h"

struct PropertyListEntry;

// One value of a property list: what the XML reader gives (dates, reals and
// data in text are kept as kOther) and what the platform hands over in
// notification payloads, whose numbers carry the single-letter type encoding
// they were boxed with.
struct PropertyListValue
{
    enum Kind
    {
        kOther,
        kBool,
        kInteger,
        kString,
        kArray,
        kDict,
        kReal,
        kDate, // real: seconds since 2001-01-01 00:00 UTC
        kData, // text: the bytes
    };
    Kind kind = kOther;
    bool boolean = false;
    int64_t integer = 0;
    double real = 0.0;
    // For kBool, kInteger and kReal from the platform: 'c' (a boolean), 's',
    // 'i' and 'q' (16-, 32- and 64-bit integers), 'f' and 'd' (float and
    // double); 0 when read from text.
    char encoding = 0;
    std::string text;
    std::vector<PropertyListValue> items;
    // A dictionary's entries in text order. A named type rather than a pair,
    // which could not hold this still incomplete type as a member.
    std::vector<PropertyListEntry> entries;

    // Declared here and defaulted where PropertyListEntry is complete: the
    // implicit members would be defined in this header, and clang (with the
    // standard library's constexpr vector) instantiates them at once for a
    // vector of the still incomplete entry type.
    PropertyListValue();
    PropertyListValue(const PropertyListValue& other);
    PropertyListValue(PropertyListValue&& other) noexcept;
    PropertyListValue& operator=(const PropertyListValue& other);
    PropertyListValue& operator=(PropertyListValue&& other) noexcept;
    ~PropertyListValue();

    // The dictionary entry of the key (the first one), or null.
    const PropertyListValue* Find(const char* key) const;
};

struct PropertyListEntry
{
    std::string first;
    PropertyListValue second;
};

// Parses an XML property list ("<plist>" holding one value). The text is
// outside input: malformed or too deeply nested text gives false.
bool ParsePropertyList(const std::string& text, PropertyListValue& out);

// The main bundle's "embedded.mobileprovision": the property list between its
// "<plist" and "</plist>" (a missing end is supplied). False when the bundle
// has no profile or it holds no readable list.
bool ReadProvisioningProfile(PropertyListValue& out);

enum InstallMode : int32_t
{
    kInstallModeStore = 1,
    kInstallModeDevelopment = 2,
    kInstallModeAdHoc = 3,
    kInstallModeEnterprise = 4,
    kInstallModeEditor = 5,
};

// The install mode a profile stands for (null: no profile, a store install).
int32_t InstallModeForProfile(const PropertyListValue* profile);

class ApplicationInfo
{
public:
    // Each text is fetched while its cached copy is empty, then kept.
    core::string GetIdentifier();
    // "CFBundleShortVersionString", else "CFBundleVersion".
    core::string GetVersion();
    // "Apple Store" for install mode 1, else empty.
    core::string GetInstallerName();
    // Computed once per process, whichever of this and GetInstallerName asks first.
    int32_t GetInstallMode();

private:
    core::string m_Identifier;
    core::string m_Version;
    core::string m_InstallerName;
    int32_t m_InstallMode = 0;
};

// Null before the runtime start-up callbacks and after the clean-up ones.
ApplicationInfo* GetApplicationInfo();
