/*
 * Loads kit::Bundle from real temporary folders and checks two things: that Info.txt values come
 * back with their types, and that PathForResource answers only for files directly in the folder.
 * Each test builds its own tree, loads it, compares the answers and removes the tree at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "Platform/kit/Bundle.h"

TEST(BundleTests, ReadsTypedInfoValuesAndKeepsResourcesInsideTheFolder)
{
    // mkdtemp writes the unique name over the X's, so this must be a writable array, and it holds
    // the real path afterwards.
    char folder[] = "/tmp/kit-bundle-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    {
        // The inner scope closes the stream and so flushes the text before Load reads it.
        std::ofstream info(std::string(folder) + "/Info.txt");
        // Covers a comment, a boolean, a negative integer, a list, a plain string and a line
        // without "=", which must be skipped without spoiling the others.
        info << "# comment\nUIStatusBarHidden = false\nVelto_LoadingActivityIndicatorStyle = -1\n"
                "UISupportedInterfaceOrientations = [UIInterfaceOrientationPortrait, "
                "UIInterfaceOrientationLandscapeLeft]\n"
                "UILaunchStoryboardName = LaunchScreen-iPhone\nbroken line\n";
        std::ofstream(std::string(folder) + "/LaunchImage.png") << "x";
    }
    kit::Bundle bundle;
    bundle.Load(folder);
    ASSERT_NE(bundle.Find("UIStatusBarHidden"), nullptr);
    // std::get throws when the variant holds another type, so these lines check the parsed type as
    // well as the value.
    EXPECT_EQ(std::get<bool>(*bundle.Find("UIStatusBarHidden")), false);
    EXPECT_EQ(std::get<int64_t>(*bundle.Find("Velto_LoadingActivityIndicatorStyle")), -1);
    EXPECT_EQ(std::get<std::vector<std::string>>(*bundle.Find("UISupportedInterfaceOrientations")).size(), 2u);
    EXPECT_EQ(std::get<std::string>(*bundle.Find("UILaunchStoryboardName")), "LaunchScreen-iPhone");
    EXPECT_EQ(bundle.Find("broken line"), nullptr);
    EXPECT_EQ(bundle.PathForResource("LaunchImage", "png"), std::string(folder) + "/LaunchImage.png");
    EXPECT_EQ(bundle.PathForResource("../etc/passwd", ""), "");
    EXPECT_EQ(bundle.PathForResource("Missing", "png"), "");
    std::system((std::string("rm -rf ") + folder).c_str());
}

TEST(BundleTests, ResourceNamesWithASlashAreRefusedEvenWhenTheFileExists)
{
    char root[] = "/tmp/kit-bundle-root-XXXXXX";
    ASSERT_NE(mkdtemp(root), nullptr);
    const std::string folder = std::string(root) + "/App";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((folder + "/sub").c_str(), 0700), 0);
    std::ofstream(std::string(root) + "/outside.png") << "x";
    // The files behind "../outside", "sub/inner" and "sub/../inside" really exist, so an empty
    // answer for those names shows a refusal and not just a missing file.
    std::ofstream(folder + "/sub/inner.png") << "x";
    std::ofstream(folder + "/inside.png") << "x";
    kit::Bundle bundle;
    bundle.Load(folder);
    EXPECT_EQ(bundle.PathForResource("inside", "png"), folder + "/inside.png");
    for (const char* name : {"../outside", "sub/inner", "/tmp/outside", "sub/../inside"})
        EXPECT_EQ(bundle.PathForResource(name, "png"), "") << name;
    // The extension has to be checked like the name: joined and normalized,
    // App/inside.png/../../outside.png names the file next to the folder.
    EXPECT_EQ(bundle.PathForResource("inside", "png/../../outside.png"), "");
    EXPECT_EQ(bundle.PathForResource("sub", ""), ""); // a folder is no resource
    std::system((std::string("rm -rf ") + root).c_str());
}
