#include "updater/updater.h"

#include "app/app_version.h"
#include "base/log.h"
#include "platform/known_folders.h"
#include "updater/http_fetch.h"
#include "updater/minisign.h"
#include "updater/package_install.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace vorn {

namespace {

constexpr std::string_view update_log = "vorn_lib::updater";
constexpr uint64_t max_manifest_bytes = 1 << 20;
constexpr std::string_view package_file = "package.tar.gz";

void remove_folder(std::filesystem::path const& folder)
{
    if (folder.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

Result<void> verify_package(int fd, UpdaterSetup const& setup, std::string const& signature_text)
{
    auto key = TRY(parse_minisign_public_key(setup.source.public_key));
    auto signature = TRY(parse_minisign_signature(signature_text));
    return verify_minisign_fd(fd, signature, key);
}

class FdGuard {
public:
    explicit FdGuard(int fd) : m_fd(fd) {}
    ~FdGuard()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

}

UpdaterSetup running_updater_setup()
{
    return UpdaterSetup {update_source(), app_version(), update_platform_key(), temp_dir()};
}

Updater::~Updater() { release(); }

void Updater::release()
{
    std::optional<Pending> gone;
    {
        std::lock_guard lock(m_mutex);
        gone.swap(m_pending);
    }
    if (gone)
        remove_folder(gone->folder);
}

Result<std::optional<UpdateOffer>> Updater::check(UpdaterSetup const& setup)
{
    release();
    auto text = TRY(fetch_text(setup.source.manifest_url, FetchOptions {.https_only = setup.source.https_only, .max_bytes = max_manifest_bytes}));
    auto offer = TRY(parse_update_manifest(text, setup.platform));
    auto newer = compare_versions(offer.version, setup.current_version);
    if (!newer)
        return AppError::message("Cannot compare the offered version " + shown_argument(offer.version) + " with "
            + shown_argument(setup.current_version));
    if (*newer <= 0)
        return std::optional<UpdateOffer> {};
    TRY(check_fetch_address(offer.url, setup.source.https_only));
    std::optional<Pending> replaced;
    {
        std::lock_guard lock(m_mutex);
        replaced.swap(m_pending);
        m_pending = Pending {m_next_id++, offer, {}};
    }
    if (replaced)
        remove_folder(replaced->folder);
    log_info(update_log, "updater: found version " + offer.version);
    return std::optional<UpdateOffer> {std::move(offer)};
}

Result<void> Updater::download(UpdaterSetup const& setup, DownloadProgress const& progress)
{
    std::lock_guard operation(m_operation);
    Pending pending;
    {
        std::lock_guard lock(m_mutex);
        if (!m_pending)
            return AppError::message("There is no update to download");
        pending = *m_pending;
    }
    if (!pending.folder.empty())
        return {};
    std::string pattern = (setup.temp / "vorn-update-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return AppError::message("Cannot make a folder for the download: " + os_error_text(errno));
    std::filesystem::path folder(pattern);
    auto stored = [&]() -> Result<void> {
        FdGuard file(::open((folder / package_file).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file.get() < 0)
            return AppError::message("Cannot store the download: " + os_error_text(errno));
        TRY(fetch_to_fd(pending.offer.url, file.get(),
            FetchOptions {.https_only = setup.source.https_only,
                .max_bytes = max_package_bytes,
                .on_start = progress.started,
                .on_chunk = progress.chunk}));
        if (progress.finished)
            progress.finished();
        return verify_package(file.get(), setup, pending.offer.signature);
    }();
    if (!stored) {
        remove_folder(folder);
        return stored;
    }
    {
        std::lock_guard lock(m_mutex);
        if (m_pending && m_pending->id == pending.id) {
            m_pending->folder = folder;
            log_info(update_log, "updater: downloaded and verified version " + pending.offer.version);
            return {};
        }
    }
    remove_folder(folder);
    return AppError::message("The update was released while it downloaded");
}

Result<void> Updater::install(UpdaterSetup const& setup, std::filesystem::path const& install_root)
{
    std::lock_guard operation(m_operation);
    Pending pending;
    int fd = -1;
    {
        std::lock_guard lock(m_mutex);
        if (!m_pending || m_pending->folder.empty())
            return AppError::message("There is no downloaded update to install");
        pending = *m_pending;
        // Opened under the lock: a release may remove the folder, but not the file we read.
        fd = ::open((pending.folder / package_file).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return AppError::message("Cannot open the downloaded update: " + os_error_text(errno));
    }
    FdGuard file(fd);
    // The same bytes that are verified here are the ones unpacked.
    TRY(verify_package(file.get(), setup, pending.offer.signature));
    TRY(install_package(file.get(), install_root));
    {
        std::lock_guard lock(m_mutex);
        if (m_pending && m_pending->id == pending.id)
            m_pending.reset();
    }
    remove_folder(pending.folder);
    return {};
}

}
