/*
 * Carries an update through three steps: a check makes an offer pending, a download attaches a
 * verified package folder to it, and an install consumes it. Two mutexes split the work:
 * m_operation is held for the whole of a download or an install, m_mutex just while the shared
 * state is read or changed, and it is taken second where both are needed. A check or release need
 * not wait for a running download. The download works on a copy and compares ids at the end to see
 * whether its offer is still current.
 */
#include "updater/updater.h"

#include "base/app_version.h"
#include "base/log.h"
#include "crash_guard/crash_loop.h"
#include "platform/known_folders.h"
#include "updater/http_fetch.h"
#include "updater/minisign.h"
#include "updater/package_install.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn {

namespace {

constexpr std::string_view update_log = "vorn_lib::updater";
constexpr uint64_t max_manifest_bytes = 1 << 20;
constexpr auto manifest_time_limit = std::chrono::seconds(60);
constexpr std::string_view package_file = "package.tar.gz";
constexpr std::string_view download_prefix = "vorn-update-";
// A download folder is swept only when nothing has changed in it for this long and no updater
// holds it, so a folder that another program has only just made is left to it.
constexpr auto stale_after = std::chrono::minutes(1);

// An offer that is not downloaded yet has an empty path. Removal is best effort and its errors are
// dropped.
void remove_folder(std::filesystem::path const& folder)
{
    if (folder.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// The file name that an address ends with: its last path segment, without query or fragment.
std::string_view url_file_name(std::string_view url)
{
    // The cut comes before the search for the slash, since a query may hold slashes:
    // /v1/p.tar.gz?from=a/b gives p.tar.gz. Without ? or # the whole address is kept.
    url = url.substr(0, url.find_first_of("?#"));
    auto slash = url.rfind('/');
    return slash == std::string_view::npos ? url : url.substr(slash + 1);
}

// The value of "key:value" among the blank-separated fields of a trusted comment.
std::optional<std::string_view> comment_field(std::string_view comment, std::string_view key)
{
    while (!comment.empty()) {
        auto begin = comment.find_first_not_of(" \t");
        if (begin == std::string_view::npos)
            break;
        comment.remove_prefix(begin);
        auto end = comment.find_first_of(" \t");
        auto field = comment.substr(0, end);
        // The size test comes first so that field[key.size()] exists. For the key version,
        // version:0.2.0 yields 0.2.0, versions:1 is passed over, and version: yields an empty
        // value, not nullopt.
        if (field.size() > key.size() && field.starts_with(key) && field[key.size()] == ':')
            return field.substr(key.size() + 1);
        comment.remove_prefix(field.size());
    }
    return std::nullopt;
}

// The trusted comment, which the global signature covers, names what was signed
// ("version:<version> platform:<platform> file:<file name>", as the packaging script writes it).
// The offer must be that version and file, so a manifest cannot pass an older signed package off
// under a higher number.
Result<void> check_signed_release(std::string_view comment, UpdateOffer const& offer)
{
    auto version = comment_field(comment, "version");
    auto file = comment_field(comment, "file");
    if (!version || !file)
        return AppError::message("Update signature does not name the signed version and file: " + shown_argument(std::string(comment)));
    // Compared as text, not with compare_versions: a package signed as 1.2 does not pass for an
    // offer of 1.2.0, though the two count as equal there.
    if (*version != offer.version)
        return AppError::message("Update signature is for version " + shown_argument(std::string(*version)) + ", not for the offered "
            + shown_argument(offer.version));
    if (*file != url_file_name(offer.url))
        return AppError::message("Update signature is for the file " + shown_argument(std::string(*file)) + ", not for "
            + shown_argument(std::string(url_file_name(offer.url))));
    return {};
}

Result<void> verify_package(int fd, UpdaterSetup const& setup, UpdateOffer const& offer)
{
    auto key = TRY(parse_minisign_public_key(setup.source.public_key));
    auto signature = TRY(parse_minisign_signature(offer.signature));
    // The trusted comment is judged after this has passed; until then nothing vouches for the
    // version and file it names.
    TRY(verify_minisign_fd(fd, signature, key));
    return check_signed_release(signature.trusted_comment, offer);
}

// Refuses the version that a rollback abandoned after it kept failing.
Result<void> check_not_rolled_back(UpdaterSetup const& setup, std::string const& version)
{
    // An empty config path means there is no folder to read a rolled-back version from, so no
    // version is refused.
    if (setup.config.empty() || rolled_back_version(setup.config) != version)
        return {};
    return AppError::message("Version " + version + " was rolled back after it kept failing to start; it is not installed again");
}

// Holds a folder locked (flock) while it lives, so that a sweep by another program leaves it.
std::shared_ptr<int const> lock_folder(std::filesystem::path const& folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // flock belongs to the open file description, so this also fails when the same process holds
    // the folder through another open. LOCK_NB gives nullptr at once instead of waiting for the
    // holder.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::shared_ptr<int const>(new int(fd), [](int const* held) {
        ::close(*held);
        delete held;
    });
}

class FdGuard {
public:
    explicit FdGuard(int fd)
        : m_fd(fd) {}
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
    auto config = app_config_dir();
    return UpdaterSetup {update_source(), app_version(), update_platform_key(), temp_dir(), config ? *config : std::filesystem::path()};
}

void sweep_stale_downloads(std::filesystem::path const& temp)
{
    std::error_code error;
    auto now = std::filesystem::file_time_type::clock::now();
    std::vector<std::filesystem::path> stale;
    for (auto it = std::filesystem::directory_iterator(temp, error); !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        auto const& path = it->path();
        struct stat info {};
        // lstat does not follow links, so a link with the prefix is not taken for a folder, and
        // folders of other users are left out.
        if (!path.filename().string().starts_with(download_prefix) || ::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)
            || info.st_uid != ::geteuid())
            continue;
        std::error_code ignored;
        auto changed = std::filesystem::last_write_time(path, ignored);
        // A folder's time changes when entries are added or removed, not when a file inside grows,
        // so a long download looks stale here and its lock is what saves it. A time later than now
        // gives a negative age and is kept.
        if (ignored || now - changed < stale_after)
            continue;
        stale.push_back(path);
    }
    for (auto const& path : stale) {
        // Locked while an updater holds it: taking the lock tells that none does.
        if (auto held = lock_folder(path)) {
            // held lives until the end of the if, so the lock covers the removal.
            remove_folder(path);
            log_info(update_log, "updater: removed the stale download " + path.string());
        }
    }
}

Updater::~Updater() { release(); }

void Updater::release()
{
    // Declared outside the block so that files are deleted after m_mutex is free, while the
    // swapped-out folder lock is still held.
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
    {
        // The block ends the lock before release(), which takes the same non-recursive mutex.
        std::lock_guard lock(m_mutex);
        if (m_installed)
            return AppError::message("Version " + m_installed->version + " is installed; restart Vorn to use it");
    }
    // Comes before the fetch, so a check that fails there leaves no update pending.
    release();
    auto text = TRY(fetch_text(setup.source.manifest_url,
        FetchOptions {.https_only = setup.source.https_only, .max_bytes = max_manifest_bytes, .time_limit = manifest_time_limit}));
    auto offer = TRY(parse_update_manifest(text, setup.platform));
    auto newer = compare_versions(offer.version, setup.current_version);
    if (!newer)
        return AppError::message("Cannot compare the offered version " + shown_argument(offer.version) + " with "
            + shown_argument(setup.current_version));
    if (*newer <= 0)
        return std::optional<UpdateOffer> {};
    if (!check_not_rolled_back(setup, offer.version)) {
        log_info(update_log, "updater: version " + offer.version + " was rolled back; it is not offered again");
        return std::optional<UpdateOffer> {};
    }
    TRY(check_package_address(offer.url, setup.source.manifest_url, setup.source.https_only));
    std::optional<Pending> replaced;
    {
        std::lock_guard lock(m_mutex);
        // Another check may have stored its offer since the release above; that one is swapped out
        // here and its folder removed outside the lock.
        replaced.swap(m_pending);
        // The empty folder marks the offer as not downloaded, and the fresh id tells it from an
        // earlier offer of the same version.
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
    TRY(check_not_rolled_back(setup, pending.offer.version));
    std::string pattern = (setup.temp / (std::string(download_prefix) + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        return AppError::message("Cannot make a folder for the download: " + os_error_text(errno));
    std::filesystem::path folder(pattern);
    auto folder_lock = lock_folder(folder);
    // Run as a lambda so that the early returns, TRY's among them, end in stored and the cleanup
    // below sees them.
    auto stored = [&]() -> Result<void> {
        if (!folder_lock)
            return AppError::message("Cannot hold the folder for the download: " + os_error_text(errno));
        FdGuard file(::open((folder / package_file).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file.get() < 0)
            return AppError::message("Cannot store the download: " + os_error_text(errno));
        TRY(fetch_to_fd(pending.offer.url, file.get(),
            FetchOptions {.https_only = setup.source.https_only,
                .max_bytes = max_package_bytes,
                .time_limit = setup.download_time_limit,
                .on_start = progress.started,
                .on_chunk = progress.chunk}));
        // Marks the end of the transfer; verification follows and can still fail.
        if (progress.finished)
            progress.finished();
        return verify_package(file.get(), setup, pending.offer);
    }();
    if (!stored) {
        remove_folder(folder);
        return stored;
    }
    {
        std::lock_guard lock(m_mutex);
        // A release or a newer check during the transfer leaves no pending update or one with
        // another id; this package then belongs to none and is removed.
        if (m_pending && m_pending->id == pending.id) {
            m_pending->folder = folder;
            m_pending->folder_lock = std::move(folder_lock);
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
        // The copy shares the folder lock, so a release meanwhile does not open the folder to a
        // sweep.
        pending = *m_pending;
        // Opened under the lock: a release may remove the folder, but not the file we read.
        fd = ::open((pending.folder / package_file).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return AppError::message("Cannot open the downloaded update: " + os_error_text(errno));
    }
    FdGuard file(fd);
    auto installed = [&]() -> Result<void> {
        // Asked again because a rollback can happen between download and install.
        TRY(check_not_rolled_back(setup, pending.offer.version));
        // The same bytes that are verified here are the ones unpacked.
        TRY(verify_package(file.get(), setup, pending.offer));
        return install_package(file.get(), install_root);
    }();
    // Installed or refused, the downloaded package is not kept: a refused one would be refused
    // again, and the next check downloads afresh.
    {
        std::lock_guard lock(m_mutex);
        // A check made during the install may have stored another offer, which stays.
        if (m_pending && m_pending->id == pending.id)
            m_pending.reset();
        if (installed)
            m_installed = Installed {pending.offer.version, install_root / "bin" / "vorn"};
    }
    remove_folder(pending.folder);
    return installed;
}

std::optional<std::filesystem::path> Updater::installed_program()
{
    std::lock_guard lock(m_mutex);
    if (!m_installed)
        return std::nullopt;
    return m_installed->program;
}

}
