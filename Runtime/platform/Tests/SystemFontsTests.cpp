// System font lookup through fontconfig: a family and its traits give the
// installed file; another family is never answered in its place.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/platform/SystemFonts.h"

namespace
{
bool SystemFontPathEndsWith(const core::string& path, const char* file)
{
    const std::string text(path.c_str(), path.size());
    const std::string suffix = std::string("/") + file;
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

TEST(SystemFontsTest, FontconfigFindsTheFamilyAndItsTraits)
{
    SetSystemFontLookupForTests(nullptr);
    const SystemFontInfo regular = FindSystemFont("DejaVu Sans", false, false);
    EXPECT_TRUE(SystemFontPathEndsWith(regular.filePath, "DejaVuSans.ttf")) << regular.filePath.c_str();
    EXPECT_STREQ(regular.familyName.c_str(), "DejaVu Sans");
    EXPECT_FALSE(regular.bold);
    const SystemFontInfo bold = FindSystemFont("DejaVu Sans", true, false);
    EXPECT_TRUE(SystemFontPathEndsWith(bold.filePath, "DejaVuSans-Bold.ttf")) << bold.filePath.c_str();
    EXPECT_TRUE(bold.bold);
    const SystemFontInfo missing = FindSystemFont("No Such Family Anywhere", false, false);
    EXPECT_TRUE(missing.filePath.empty());
    EXPECT_TRUE(FindSystemFont(nullptr, false, false).filePath.empty());
    ASSERT_NE(GetFallbackFontNames(), nullptr);
    EXPECT_NE(GetFallbackFontNames()[0], nullptr);
}
} // namespace
