#include "platform/known_folders.h"

#include <cstdlib>
#include <pwd.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace vorn {

namespace {

// getpwuid_r's buffer where the system names no size for it.
constexpr size_t default_password_entry_bytes = 16 * 1024;

std::filesystem::path env_path(char const* name)
{
    char const* value = std::getenv(name);
    if (!value || !*value)
        return {};
    return value;
}

Result<std::filesystem::path> xdg_dir(char const* variable, char const* fallback_below_home)
{
    auto base = env_path(variable);
    // XDG says relative values are invalid and are to be ignored.
    if (base.empty() || base.is_relative()) {
        auto home = home_dir();
        if (!home)
            return AppError::message("Could not determine app config directory");
        base = *home / fallback_below_home;
    }
    return base / "vorn";
}

}

std::optional<UserAccount> current_user_account()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : default_password_entry_bytes);
    passwd entry {};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    return UserAccount {found->pw_dir ? found->pw_dir : "", found->pw_shell ? found->pw_shell : ""};
}

Result<std::filesystem::path> home_dir()
{
    auto home = env_path("HOME");
    if (!home.empty())
        return home;
    if (auto account = current_user_account(); account && !account->home.empty())
        return std::filesystem::path(account->home);
    return AppError::message("Cannot determine home directory");
}

Result<std::filesystem::path> app_data_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }

Result<std::filesystem::path> app_config_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }

std::filesystem::path temp_dir()
{
    // A relative TMPDIR would be resolved against our own working folder, and one that does not
    // exist would fail every file made there: /tmp then.
    auto dir = env_path("TMPDIR");
    std::error_code error;
    if (dir.empty() || dir.is_relative() || !std::filesystem::is_directory(dir, error))
        return "/tmp";
    return dir;
}

}
