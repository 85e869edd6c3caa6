#include "Runtime/platform/ApplicationInfo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "Platform/kit/Bundle.h"

namespace
{
std::string AppInfoTestProfile(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"x\">\n"
           "<plist version=\"1.0\">\n<dict>\n" +
           body + "</dict>\n</plist>\n";
}

struct InstallModeCase
{
    const char* name;
    const char* body;
    int32_t mode;
};

const InstallModeCase kInstallModeCases[] = {
    {"EnterpriseWinsOverDevices",
     "<key>ProvisionsAllDevices</key><true/><key>ProvisionedDevices</key><array><string>a</string></array>", 4},
    {"DevicesWithDebugging",
     "<key>ProvisionedDevices</key><array><string>a</string></array>"
     "<key>Entitlements</key><dict><key>get-task-allow</key><true/></dict>",
     2},
    {"DevicesWithoutDebugging",
     "<key>ProvisionedDevices</key><array><string>a</string></array>"
     "<key>Entitlements</key><dict><key>get-task-allow</key><false/></dict>",
     3},
    {"DevicesWithoutEntitlements", "<key>ProvisionedDevices</key><array><string>a</string></array>", 3},
    {"EmptyDeviceListIsAStoreBuild",
     "<key>ProvisionedDevices</key><array/><key>Entitlements</key><dict><key>get-task-allow</key><true/></dict>", 1},
    {"AllDevicesFalse", "<key>ProvisionsAllDevices</key><false/>", 1},
    // A text "true" is not the boolean.
    {"AllDevicesAsText", "<key>ProvisionsAllDevices</key><string>true</string>", 1},
};

class InstallModeTest : public testing::TestWithParam<InstallModeCase>
{
};

TEST_P(InstallModeTest, FromABuiltProfile)
{
    PropertyListValue profile;
    ASSERT_TRUE(ParsePropertyList(AppInfoTestProfile(GetParam().body), profile));
    EXPECT_EQ(InstallModeForProfile(&profile), GetParam().mode);
}

INSTANTIATE_TEST_SUITE_P(Profiles, InstallModeTest, testing::ValuesIn(kInstallModeCases),
                         [](const testing::TestParamInfo<InstallModeCase>& param)
                         { return std::string(param.param.name); });

TEST(PropertyListTest, ValuesEntitiesAndRefusals)
{
    PropertyListValue list;
    ASSERT_TRUE(ParsePropertyList(AppInfoTestProfile("<!-- note --><key>Name</key><string>A &amp; B &lt;1&gt;</string>"
                                                     "<key>Count</key><integer>-12</integer>"
                                                     "<key>When</key><date>2020-01-01T00:00:00Z</date>"
                                                     "<key>Empty</key><string/>"),
                                  list));
    ASSERT_NE(list.Find("Name"), nullptr);
    EXPECT_EQ(list.Find("Name")->text, "A & B <1>");
    EXPECT_EQ(list.Find("Count")->integer, -12);
    EXPECT_EQ(list.Find("When")->kind, PropertyListValue::kOther);
    EXPECT_EQ(list.Find("Empty")->kind, PropertyListValue::kString);
    EXPECT_EQ(list.Find("Missing"), nullptr);

    std::string deep;
    for (int i = 0; i < 40; ++i)
        deep += "<array>";
    for (int i = 0; i < 40; ++i)
        deep += "</array>";
    const char* const refused[] = {
        "",
        "<plist><dict><key>a</key><true/>",                // unterminated
        "<plist><dict><true/></dict></plist>",             // a value without its key
        "<plist><integer>x</integer></plist>",             // not a number
        "<plist><dict><key>a</key><blob/></dict></plist>", // unknown element
        "<plist><string>a</plist>",
    };
    for (const char* text : refused)
        EXPECT_FALSE(ParsePropertyList(text, list)) << text;
    EXPECT_FALSE(ParsePropertyList("<plist>" + deep + "</plist>", list));
}

// The test bundle has no provisioning profile: a store install.
TEST(ApplicationInfoTest, StoreInstallInEitherOrderAndBundleTexts)
{
    kit::Bundle& bundle = kit::Bundle::Main();
    const std::string savedPath = bundle.Path();
    bundle.SetPath(testing::TempDir() + "app_info_bundle_without_profile");
    bundle.Set("CFBundleIdentifier", std::string("com.example.tower"));
    bundle.Set("CFBundleVersion", std::string("42"));

    ApplicationInfo nameFirst;
    EXPECT_EQ(nameFirst.GetInstallerName(), core::string("Apple Store"));
    EXPECT_EQ(nameFirst.GetInstallMode(), 1);
    ApplicationInfo modeFirst;
    EXPECT_EQ(modeFirst.GetInstallMode(), 1);
    EXPECT_EQ(modeFirst.GetInstallerName(), core::string("Apple Store"));

    EXPECT_EQ(modeFirst.GetIdentifier(), core::string("com.example.tower"));
    EXPECT_EQ(modeFirst.GetVersion(), core::string("42"));
    bundle.Set("CFBundleShortVersionString", std::string("1.2"));
    EXPECT_EQ(modeFirst.GetVersion(), core::string("42")); // kept once fetched
    EXPECT_EQ(ApplicationInfo().GetVersion(), core::string("1.2"));
    bundle.Clear();
    bundle.SetPath(savedPath);
}

TEST(ApplicationInfoTest, ProfileIsTakenFromItsEnvelope)
{
    kit::Bundle& bundle = kit::Bundle::Main();
    const std::string savedPath = bundle.Path();
    const std::string folder = testing::TempDir();
    bundle.SetPath(folder.substr(0, folder.size() - 1));
    const std::string path = folder + "embedded.mobileprovision";
    {
        std::ofstream file(path, std::ios::binary);
        // Signature bytes around the list; the end marker is missing.
        file << std::string("\x30\x82\x01\x00signed", 10)
             << "<plist version=\"1.0\"><dict><key>ProvisionsAllDevices</key><true/></dict>";
    }
    PropertyListValue profile;
    ASSERT_TRUE(ReadProvisioningProfile(profile));
    EXPECT_EQ(InstallModeForProfile(&profile), 4);
    {
        std::ofstream file(path, std::ios::binary);
        file << "no list here";
    }
    EXPECT_FALSE(ReadProvisioningProfile(profile));
    std::remove(path.c_str());
    EXPECT_FALSE(ReadProvisioningProfile(profile));
    bundle.SetPath(savedPath);
}
} // namespace
