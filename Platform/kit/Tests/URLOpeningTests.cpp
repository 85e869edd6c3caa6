// The desktop URL opening: the command it runs, and that the command's
// arguments reach the program unchanged, never split or read by a shell.
#include "Platform/kit/URLOpening.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
// A folder holding a stand-in "xdg-open" that writes the count of its
// arguments and each argument in brackets beside itself; PATH points at the
// folder for the test's lifetime.
class URLOpeningProgramFolder
{
public:
    explicit URLOpeningProgramFolder(bool withOpener)
    {
        char folder[] = "/tmp/velto-url-opening-XXXXXX";
        m_Folder = mkdtemp(folder) != nullptr ? folder : "";
        m_Program = m_Folder + "/xdg-open";
        if (withOpener)
        {
            std::ofstream(m_Program) << "#!/bin/sh\n"
                                        "printf '%s\\n' \"$#\" > \"$0.out\"\n"
                                        "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> \"$0.out\"; done\n";
            chmod(m_Program.c_str(), 0755);
        }
        const char* path = std::getenv("PATH");
        m_SavedPath = path != nullptr ? path : "";
        setenv("PATH", m_Folder.c_str(), 1);
    }
    ~URLOpeningProgramFolder()
    {
        setenv("PATH", m_SavedPath.c_str(), 1);
        std::remove((m_Program + ".out").c_str());
        std::remove(m_Program.c_str());
        rmdir(m_Folder.c_str());
    }
    std::string Output() const
    {
        std::ifstream in(m_Program + ".out");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::string m_Folder;
    std::string m_Program;
    std::string m_SavedPath;
};

TEST(URLOpeningTest, TheOpenerGetsTheURLAsExactlyOneArgumentWhateverItHolds)
{
    const std::string url = "https://example.org/a b?q=\"x\" 'y';echo $(id) `id` *";
    EXPECT_EQ(kit::DesktopOpenerCommand(url), (std::vector<std::string>{"xdg-open", url}));

    URLOpeningProgramFolder folder(true);
    int pid = 0;
    std::string error;
    ASSERT_TRUE(kit::SpawnProgram(kit::DesktopOpenerCommand(url), pid, error)) << error;
    int status = 0;
    ASSERT_EQ(waitpid(static_cast<pid_t>(pid), &status, 0), static_cast<pid_t>(pid));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(folder.Output(), "1\n[" + url + "]\n");
}

TEST(URLOpeningTest, AMissingOpenerOrAnEmptyCommandIsAFailureWithItsReason)
{
    URLOpeningProgramFolder folder(false);
    std::string error;
    EXPECT_FALSE(kit::OpenURLOnDesktop("https://example.org", error));
    EXPECT_NE(error.find("xdg-open"), std::string::npos) << error;
    int pid = 0;
    error.clear();
    EXPECT_FALSE(kit::SpawnProgram({}, pid, error));
    EXPECT_FALSE(error.empty());
}
} // namespace
