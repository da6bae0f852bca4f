#pragma once
// The update the page is working on: found by a check, downloaded and verified, installed, or
// released. One pending update at a time; a new check releases the old one. Thread-safe: the
// commands run on the worker pool.

#include "updater/manifest.h"
#include "updater/update_source.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace vorn {

// Packages above this are refused while they download.
inline constexpr uint64_t max_package_bytes = uint64_t(512) << 20;

struct UpdaterSetup {
    UpdateSource source;
    std::string current_version;
    std::string platform;
    std::filesystem::path temp;   // where downloads get a private folder
    std::filesystem::path config; // the crash guard's folder: the version a rollback abandoned
    // A package download is given up after this long, whatever its rate.
    std::chrono::milliseconds download_time_limit = std::chrono::minutes(30);
};

// The running program's setup: its compiled version and update source, the temporary folder and
// the crash guard's folder.
UpdaterSetup running_updater_setup();

// Removes the download folders in temp that no updater holds any more (left by a program that was
// killed or ended without releasing its update); a folder in use is locked and stays.
void sweep_stale_downloads(std::filesystem::path const& temp);

struct DownloadProgress {
    std::function<void(std::optional<uint64_t>)> started;
    std::function<void(size_t)> chunk;
    std::function<void()> finished;
};

class Updater {
public:
    Updater() = default;
    ~Updater();
    Updater(Updater const&) = delete;
    Updater& operator=(Updater const&) = delete;

    // Fetches the manifest; an offer newer than the running version becomes the pending update,
    // unless it is the version a rollback abandoned. Any earlier pending update is released
    // first. Once an update is installed it only says so: the next version is looked for after
    // the restart.
    Result<std::optional<UpdateOffer>> check(UpdaterSetup const& setup);

    // Downloads the pending update into a private folder and verifies its signature against the
    // setup's key; only then is it kept as ready to install.
    Result<void> download(UpdaterSetup const& setup, DownloadProgress const& progress);

    // Verifies the downloaded package once more and puts it in place of install_root; the pending
    // update is then released.
    Result<void> install(UpdaterSetup const& setup, std::filesystem::path const& install_root);

    // The program an install put in place (<install folder>/bin/vorn), which a restart must start:
    // the running program's own file went with the old installation. nullopt before an install.
    std::optional<std::filesystem::path> installed_program();

    // Drops the pending update and its downloaded bytes.
    void release();

private:
    struct Pending {
        uint64_t id = 0;
        UpdateOffer offer;
        std::filesystem::path folder;           // the private download folder, once verified
        std::shared_ptr<int const> folder_lock; // held while the folder is ours; see sweep_stale_downloads
    };
    struct Installed {
        std::string version;
        std::filesystem::path program;
    };

    std::mutex m_mutex;
    std::optional<Pending> m_pending;
    std::optional<Installed> m_installed;
    uint64_t m_next_id = 1;
    // Downloads and installs one at a time.
    std::mutex m_operation;
};

}
