// One run of a program over a preference file, so that ctest can show what a
// later run of the process finds: "write" stores a value of each kind and
// syncs, "read" prints what this run reads back, "clear" deletes every key and
// syncs.
#include <cstdio>
#include <string>

#include "Runtime/platform/PlayerPrefs.h"

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s write|read|clear <preference file>\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    PlayerPrefs::Open(argv[2]);
    if (mode == "write")
    {
        const bool stored = PlayerPrefs::SetInt("a@b", -1) && PlayerPrefs::SetFloat("f", 1.5f) &&
                            PlayerPrefs::SetString("s", "\xC3\xBC");
        PlayerPrefs::Sync();
        return stored ? 0 : 1;
    }
    if (mode == "clear")
    {
        PlayerPrefs::DeleteAll();
        PlayerPrefs::Sync();
        return 0;
    }
    if (mode != "read")
        return 2;
    std::printf("GetInt(a_b, 0) %d\n", PlayerPrefs::GetInt("a_b", 0));
    std::printf("GetInt(f, 7) %d\n", PlayerPrefs::GetInt("f", 7));
    std::printf("GetFloat(a_b, 2) %g\n", PlayerPrefs::GetFloat("a_b", 2.0f));
    std::printf("GetFloat(f, 0) %g\n", PlayerPrefs::GetFloat("f", 0.0f));
    std::printf("GetString(f, d) %s\n", PlayerPrefs::GetString("f", "d").c_str());
    std::printf("GetString(s, -) %s\n", PlayerPrefs::GetString("s", "-").c_str());
    std::printf("HasKey a_b %d f %d s %d\n", PlayerPrefs::HasKey("a_b"), PlayerPrefs::HasKey("f"),
                PlayerPrefs::HasKey("s"));
    return 0;
}
