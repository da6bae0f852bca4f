#pragma once
// The per-user folders the core uses, resolved from the environment as the XDG rules say.

#include "base/result.h"

#include <filesystem>
#include <optional>
#include <string>

namespace vorn {

// The current user's entry of the password database: the home folder and the login shell, each
// empty where the entry leaves it empty; none when there is no entry.
struct UserAccount {
    std::string home;
    std::string shell;
};
std::optional<UserAccount> current_user_account();

// $HOME, else the passwd entry of the current user.
Result<std::filesystem::path> home_dir();
// ${XDG_DATA_HOME:-$HOME/.local/share}/vorn: session, preferences, layouts, starter names.
Result<std::filesystem::path> app_data_dir();
// ${XDG_CONFIG_HOME:-$HOME/.config}/vorn: crash-guard records and the backup.
Result<std::filesystem::path> app_config_dir();
// $TMPDIR when it names an existing folder by an absolute path, else /tmp.
std::filesystem::path temp_dir();

}
