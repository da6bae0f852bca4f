/*
 * Checks the backup and the one-time rollback report against real folders. The Backup tests share
 * a small install tree under a temporary root and compare folder listings, so a leftover staging
 * folder shows up as well as a missing file. The command tests go through the application fixture
 * and place their record in its config folder.
 */
#include "base/file_io.h"
#include "crash_guard/backup.h"
#include "crash_guard/crash_loop.h"
#include "support/app_fixture.h"
#include "support/test_env.h"
#include "support/whole_file.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;
namespace fs = std::filesystem;

namespace {

std::string file_text(fs::path const& path) { return read_file(path).value_or("<missing>"); }

void write(fs::path const& path, std::string const& text)
{
    fs::create_directories(path.parent_path());
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before a test goes on.
    std::ofstream(path) << text;
}

// Lists everything below the folder, sorted because the iteration order is not specified. Links
// are listed but not followed.
std::vector<std::string> names_in(fs::path const& folder)
{
    std::vector<std::string> names;
    for (auto const& entry : fs::recursive_directory_iterator(folder))
        names.push_back(entry.path().lexically_relative(folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

// SetUp leaves the config folder out, so the first backup has to create it. The other paths are
// built from root, which must stay declared first.
struct Backup : ::testing::Test {
    TempDir root;
    fs::path config = root.path() / "config" / "vorn";
    fs::path install = root.path() / "install";
    fs::path backup = config / "previous-version";

    void SetUp() override
    {
        // The tree holds a file, a nested file, an empty folder and a link to a file, because the
        // copy takes folders and links by different routes.
        write(install / "vorn", "program 1");
        write(install / "share" / "icon.png", "icon");
        fs::create_directories(install / "share" / "empty");
        fs::create_symlink(install / "share" / "icon.png", install / "icon-link.png");
    }
};

}

TEST_F(Backup, CopiesTheInstallFolderAndLeavesTheMarker)
{
    auto result = backup_current_install(config, install);
    ASSERT_TRUE(result) << result.error().shown();
    EXPECT_EQ(names_in(backup), (std::vector<std::string> {"icon-link.png", "share", "share/empty", "share/icon.png", "vorn"}));
    EXPECT_EQ(file_text(backup / "vorn"), "program 1");
    // A link is copied as what it names.
    EXPECT_FALSE(fs::is_symlink(backup / "icon-link.png"));
    EXPECT_EQ(file_text(backup / "icon-link.png"), "icon");
    EXPECT_TRUE(fs::exists(config / ".just-updated"));
    // The full listing also proves that no staging folder stays behind.
    EXPECT_EQ(names_in(config), (std::vector<std::string> {".just-updated", "previous-version", "previous-version/icon-link.png", "previous-version/share", "previous-version/share/empty", "previous-version/share/icon.png", "previous-version/vorn"}));
}

TEST_F(Backup, ASecondBackupReplacesTheFirst)
{
    ASSERT_TRUE(backup_current_install(config, install));
    // What the install folder loses must vanish from the backup too: the new copy takes the old
    // one's place and is not merged into it.
    fs::remove_all(install / "share");
    fs::remove(install / "icon-link.png");
    write(install / "vorn", "program 2");
    ASSERT_TRUE(backup_current_install(config, install));
    EXPECT_EQ(names_in(backup), (std::vector<std::string> {"vorn"}));
    EXPECT_EQ(file_text(backup / "vorn"), "program 2");
}

TEST_F(Backup, AFailedBackupKeepsThePreviousGoodOne)
{
    ASSERT_TRUE(backup_current_install(config, install));
    // The first backup wrote this marker. It has to go, or the check below could not tell whether
    // the failed backup wrote one.
    fs::remove(config / ".just-updated");
    // A link to a folder goes to the file copy, which cannot copy a folder.
    fs::create_directory_symlink(install / "share", install / "share-link");
    write(install / "vorn", "program 2");
    auto result = backup_current_install(config, install);
    ASSERT_FALSE(result);
    EXPECT_EQ(file_text(backup / "vorn"), "program 1");
    EXPECT_FALSE(fs::exists(config / ".just-updated"));
    // The six names are previous-version itself and the five entries copied from the tree of
    // SetUp; a staging folder left over would raise the count.
    EXPECT_EQ(names_in(config).size(), 6u) << "only the old backup is left";
}

TEST_F(Backup, AnInterruptedBackupIsClearedByTheNext)
{
    write(config / ".previous-version-Ab12Cd" / "vorn", "half");
    ASSERT_TRUE(backup_current_install(config, install));
    EXPECT_FALSE(fs::exists(config / ".previous-version-Ab12Cd"));
}

TEST_F(Backup, ABackupFolderInsideTheInstallFolderIsRefused)
{
    // Relative to the install folder this is "config", without a leading "..", so it is refused
    // before anything is staged.
    auto inside = install / "config";
    auto result = backup_current_install(inside, install);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, ErrorKind::InvalidPath);
    EXPECT_FALSE(fs::exists(inside / "previous-version"));
}

TEST(RollbackInfoCommand, ReportsARollbackOnce)
{
    AppFixture app;
    auto config = app.home.config() / "vorn";
    auto none = app.call("get_rollback_info");
    ASSERT_TRUE(none.ok) << none.error_text();
    EXPECT_TRUE(none.value.is_null());
    ASSERT_TRUE(write_rollback_info(config, {"0.2.0", "0.1.5"}));
    auto first = app.call("get_rollback_info");
    ASSERT_TRUE(first.ok) << first.error_text();
    EXPECT_EQ(first.value, (Json {{"current_version", "0.2.0"}, {"previous_version", "0.1.5"}}));
    EXPECT_TRUE(app.call("get_rollback_info").value.is_null());
}

TEST(RollbackInfoCommand, AnUnreadableRecordIsSetAsideAndReportsNothing)
{
    AppFixture app;
    auto config = app.home.config() / "vorn";
    // A folder in the record's place cannot be read as a file: it is kept, out of the way, and
    // every later call answers at once.
    fs::create_directories(config / "rollback-info.json" / "inside");
    // The first call moves the folder aside; the second finds no record and must not set anything
    // aside again, hence the count of one below.
    for (int call = 0; call < 2; ++call) {
        auto result = app.call("get_rollback_info");
        ASSERT_TRUE(result.ok) << result.error_text();
        EXPECT_TRUE(result.value.is_null());
    }
    EXPECT_FALSE(fs::exists(config / "rollback-info.json"));
    size_t aside = 0;
    for (auto const& entry : fs::directory_iterator(config))
        aside += entry.path().filename().string().starts_with("rollback-info.unreadable-") && fs::exists(entry.path() / "inside");
    EXPECT_EQ(aside, 1u);
}
