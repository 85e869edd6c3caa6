/*
 * Checks that libcurl enters the process with the first transfer and that a failed load leaves an
 * empty table and a reason. The failure cases fill a table of their own, so the shared one is not
 * disturbed.
 */
#include "Platform/kit/web/CurlLibrary.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "Platform/kit/web/WebTransfer.h"

namespace
{
bool IsCurlInProcess()
{
    // RTLD_NOLOAD yields a handle only when the library is already loaded, so asking does not
    // bring it in.
    void* handle = dlopen(kit::kCurlLibraryName, RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    dlclose(handle); // NOLOAD still counts a reference
    return true;
}

// Taken while the program starts, before any case runs: whatever the case
// order, this is what the loader brought in with the program.
const bool kCurlLoadedAtStart = IsCurlInProcess();

TEST(CurlLibraryTest, LibcurlArrivesWithTheFirstTransferNotWithTheProgram)
{
    EXPECT_FALSE(kCurlLoadedAtStart);
    kit::WebTransfer transfer;
    EXPECT_TRUE(IsCurlInProcess());
    const kit::CurlLibrary* curl = kit::GetCurlLibrary();
    ASSERT_NE(curl, nullptr);
    EXPECT_TRUE(kit::GetCurlLibraryError().empty());
    // The table calls the real library.
    std::string scheme;
    std::string host;
    ASSERT_TRUE(kit::SplitWebUrl(nullptr, "HTTP://Example.ORG:8080/a", scheme, host));
    EXPECT_EQ(scheme, "http");
    EXPECT_EQ(host, "example.org");
}

struct CurlLoadFailureCase
{
    const char* name;
    const char* library;
    const char* expectedError;
};
// The first text is only a prefix, because the loader's own reason follows it. The C library does
// load but has no libcurl functions, so the first name in the list is the one reported.
const CurlLoadFailureCase kCurlLoadFailureCases[] = {
    {"MissingLibrary", "libvelto-no-such-library.so.1", "cannot load libvelto-no-such-library.so.1: "},
    {"LibraryWithoutTheFunctions", "libc.so.6", "libc.so.6 has no curl_global_init"},
};
class CurlLoadFailureTest : public testing::TestWithParam<CurlLoadFailureCase>
{
};
TEST_P(CurlLoadFailureTest, LeavesTheTableEmptyAndSaysWhy)
{
    kit::CurlLibrary library;
    std::string error;
    EXPECT_FALSE(kit::LoadCurlLibrary(GetParam().library, library, error));
    EXPECT_EQ(error.rfind(GetParam().expectedError, 0), 0u) << error;
    // The first and last entries of the list stand for the whole table.
    EXPECT_EQ(library.global_init, nullptr);
    EXPECT_EQ(library.free, nullptr);
}
INSTANTIATE_TEST_SUITE_P(Kit, CurlLoadFailureTest, testing::ValuesIn(kCurlLoadFailureCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });
} // namespace
