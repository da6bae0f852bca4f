/*
 * Checks both guards of the updater on temporary folders: which program paths lead to an install
 * folder, and which install folders are refused for what they hold.
 */
#include "install/package_layout.h"

#include "base/file_io.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;

TEST(InstallRoot, OnlyAPackageFolderWithItsMarkerCanBeUpdated)
{
    TempDir temp;
    std::filesystem::create_directories(temp.path() / "pkg" / "bin");
    std::filesystem::create_directories(temp.path() / "usr" / "bin");
    // The marker is empty because only its presence counts, and bin/vorn itself is not created.
    write_file_atomic(temp.path() / "pkg" / ".vorn-package", "").value();
    EXPECT_EQ(install_root_of(temp.path() / "pkg" / "bin" / "vorn").value(), temp.path() / "pkg");
    // Each path breaks one rule first: no marker, another program name, a parent folder not called
    // bin.
    for (auto program : {temp.path() / "usr" / "bin" / "vorn", temp.path() / "pkg" / "bin" / "other",
             temp.path() / "build" / "desktop" / "vorn"}) {
        auto root = install_root_of(program);
        ASSERT_FALSE(root) << program;
        EXPECT_NE(root.error().shown().find("does not run from an installed package"), std::string::npos);
    }
}

TEST(InstallRoot, NeverHoldsTheDataOrConfigFolders)
{
    TempDir temp;
    auto share = temp.path() / "share";
    // An install folder below the data folder is fine; the same folder or one above it is not.
    EXPECT_TRUE(check_install_root_keeps(share / "vorn" / "app", {share / "vorn", temp.path() / "config" / "vorn"}));
    auto refused = check_install_root_keeps(share / "vorn", {share / "vorn", temp.path() / "config" / "vorn"});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().shown().find("which an update would replace"), std::string::npos) << refused.error().shown();
    EXPECT_FALSE(check_install_root_keeps(temp.path(), {temp.path() / "config" / "vorn"}));
}
