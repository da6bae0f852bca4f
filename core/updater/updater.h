#pragma once
// The update the page is working on: found by a check, downloaded and verified, installed, or
// released. One pending update at a time; a new check releases the old one. Thread-safe: the
// commands run on the worker pool.

#include "updater/manifest.h"
#include "updater/update_source.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>

namespace vorn {

// Packages above this are refused while they download.
inline constexpr uint64_t max_package_bytes = uint64_t(512) << 20;

struct UpdaterSetup {
    UpdateSource source;
    std::string current_version;
    std::string platform;
    std::filesystem::path temp;         // where downloads get a private folder
};

// The running program's setup: its compiled version and update source, the temporary folder.
UpdaterSetup running_updater_setup();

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

    // Fetches the manifest; an offer newer than the running version becomes the pending update.
    // Any earlier pending update is released first.
    Result<std::optional<UpdateOffer>> check(UpdaterSetup const& setup);

    // Downloads the pending update into a private folder and verifies its signature against the
    // setup's key; only then is it kept as ready to install.
    Result<void> download(UpdaterSetup const& setup, DownloadProgress const& progress);

    // Verifies the downloaded package once more and puts it in place of install_root; the pending
    // update is then released.
    Result<void> install(UpdaterSetup const& setup, std::filesystem::path const& install_root);

    // Drops the pending update and its downloaded bytes.
    void release();

private:
    struct Pending {
        uint64_t id = 0;
        UpdateOffer offer;
        std::filesystem::path folder; // the private download folder, once verified
    };

    std::mutex m_mutex;
    std::optional<Pending> m_pending;
    uint64_t m_next_id = 1;
    // Downloads and installs one at a time.
    std::mutex m_operation;
};

}
