/*
 * Writes files atomically through a temporary file renamed over the target, and reads regular
 * files within a byte limit set by the caller. Both atomic writers take the mutex of their path,
 * open the target's folder and pass its descriptor to write_in_folder; they differ in how they
 * reach the folder and in what happens to a link at the name. The readers share open_regular_file,
 * whose descriptor the next step must close. Failures come back as AppError values, which TRY
 * passes on to the caller. The clean-up of leftovers recognises temporary files by the name
 * pattern that write_in_folder gives them.
 */
#include "base/file_io.h"

#include "base/uuid.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace vorn {

namespace {

// One mutex per target path, created on first use and kept: the set of files the core writes is
// small (session, preferences, layouts, crash-guard records).
std::mutex& path_mutex(std::filesystem::path const& path)
{
    static std::mutex map_mutex;
    static std::map<std::string, std::unique_ptr<std::mutex>> mutexes;
    std::lock_guard lock(map_mutex);
    // The key is the normalised path, so a/./b and a/b share one mutex. The map's own lock covers
    // just this lookup, not the write that follows, and entries are never erased, so the returned
    // reference stays valid.
    auto& slot = mutexes[path.lexically_normal().string()];
    if (!slot)
        slot = std::make_unique<std::mutex>();
    return *slot;
}

AppError failed(std::string_view call, std::filesystem::path const& path, int error_number)
{
    return AppError::from_system_call(call, path.string(), error_number);
}

Result<void> write_all(int fd, std::string_view contents, std::filesystem::path const& shown)
{
    size_t done = 0;
    // write may accept fewer bytes than asked: if it takes 4 of 10, the next round offers the
    // remaining 6 from offset 4. A call interrupted by a signal is simply repeated.
    while (done < contents.size()) {
        ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failed("write", shown, errno);
        }
        done += static_cast<size_t>(n);
    }
    return {};
}

}

namespace {

// Six letters or digits from the system's random source, for a temporary file's name.
std::string random_suffix()
{
    auto uuid = new_uuid_v4();
    std::erase(uuid, '-');
    // is_leftover_temporary expects exactly six letters or digits after the suffix, so the two
    // must change together.
    return uuid.substr(0, 6);
}

enum class AtTheName { ReplaceLink,
    RefuseLink };

// Writes name in the open folder: a temporary file beside it, then renamed over it, so a link at
// the name is never written through; it is replaced, or with RefuseLink left as it is.
Result<void> write_in_folder(int folder, std::string const& name, std::string_view contents, Durability durability,
    std::filesystem::path const& shown, AtTheName at_the_name)
{
    struct stat old_status {};
    // Looks at the entry itself, not at what a link points to. A failed lookup counts as no old
    // file.
    bool replacing = ::fstatat(folder, name.c_str(), &old_status, AT_SYMLINK_NOFOLLOW) == 0;
    if (replacing && S_ISLNK(old_status.st_mode) && at_the_name == AtTheName::RefuseLink)
        return AppError {ErrorKind::InvalidPath, shown_path(shown.string()) + " is a link: nothing is written through it"};
    std::string temp;
    int fd = -1;
    // O_EXCL refuses a name that is already taken, and only that failure leads to another random
    // name. Other errors end the write at once.
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = name + std::string(temporary_suffix) + random_suffix();
        fd = ::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return failed("open", shown.parent_path() / temp, errno);
    }
    if (fd < 0)
        return failed("open", shown.parent_path() / temp, EEXIST);
    // The new file takes the place of the old one: it keeps the old one's mode (a new file stays
    // private to the user).
    Result<void> written;
    // Sets the mode before any content is written, and only for a regular file: replacing a 0640
    // file gives 0640, while a link or a missing file leaves the new one at 0600. fchmod is used
    // because, unlike the mode given to openat, it is not cut down by the umask.
    if (replacing && S_ISREG(old_status.st_mode) && ::fchmod(fd, old_status.st_mode & 07777) != 0)
        written = failed("fchmod", shown.parent_path() / temp, errno);
    if (written)
        written = write_all(fd, contents, shown.parent_path() / temp);
    // The flush must come before the rename; otherwise the name could point at content that has
    // not reached the disk when the machine stops.
    if (written && durability == Durability::Synced && ::fsync(fd) != 0)
        written = failed("fsync", shown.parent_path() / temp, errno);
    ::close(fd);
    // Both names are relative to the same open folder, so the rename stays in that folder even if
    // its path now leads elsewhere.
    if (written && ::renameat(folder, temp.c_str(), folder, name.c_str()) != 0)
        written = failed("rename", shown, errno);
    // Written holds the first failure, and the later steps were skipped because of it. Only the
    // temporary file has to go; the old file has not been touched.
    if (!written) {
        ::unlinkat(folder, temp.c_str(), 0);
        return written;
    }
    return {};
}

// Owns one folder descriptor and closes it at the end of the scope, so early returns do not leak
// it. A negative value means there is nothing to close. Copying is forbidden because two owners
// would close the same descriptor twice.
struct FolderFd {
    int fd = -1;
    explicit FolderFd(int value)
        : fd(value) {}
    FolderFd(FolderFd const&) = delete;
    FolderFd& operator=(FolderFd const&) = delete;
    ~FolderFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

AppError link_refused(std::filesystem::path const& path)
{
    return {ErrorKind::InvalidPath, shown_path(path.string()) + " is a link, not a folder: nothing is written through it"};
}

// Opens (making it when missing) each folder of relative below root, never following a link;
// answers the last one's descriptor.
Result<int> open_folders_within(std::filesystem::path const& root, std::filesystem::path const& relative)
{
    // Root itself may be reached through links and must exist; the refusal of links applies to the
    // parts below it.
    FolderFd current(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (current.fd < 0)
        return failed("open", root, errno);
    auto reached = root;
    for (auto const& part : relative) {
        auto name = part.string();
        if (name.empty() || name == ".")
            continue;
        reached /= part;
        // Parts are checked one at a time, so a/../b is refused at its second part, when a has
        // already been made.
        if (name == ".." || name.find('/') != std::string::npos)
            return AppError {ErrorKind::InvalidPath, shown_path(reached.string()) + " leaves " + shown_path(root.string())};
        // EEXIST is accepted whatever stands there. The openat that follows decides, since it
        // takes only a real folder.
        if (::mkdirat(current.fd, name.c_str(), 0755) != 0 && errno != EEXIST)
            return failed("mkdir", reached, errno);
        int next = ::openat(current.fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            // Saved because the fstatat below may overwrite errno. That lookup only chooses the
            // clearer message for a link; other failures report the original error.
            int error_number = errno;
            struct stat status {};
            if (::fstatat(current.fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode))
                return link_refused(reached);
            return failed("open", reached, error_number);
        }
        ::close(current.fd);
        // The next folder is opened from the one still held, so swapping a folder already passed
        // for a link does not redirect the walk.
        current.fd = next;
    }
    // Leaves -1 behind so that the destructor does not close the descriptor, which now belongs to
    // the caller.
    return std::exchange(current.fd, -1);
}

}

Result<void> write_file_atomic(std::filesystem::path const& path, std::string_view contents, Durability durability)
{
    std::error_code ec;
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ec);
    if (ec)
        return failed("mkdir", path.parent_path(), ec.value());

    std::lock_guard lock(path_mutex(path));
    // A bare file name has no parent, so its folder is the working folder.
    auto folder_path = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    FolderFd folder(::open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd < 0)
        return failed("open", folder_path, errno);
    return write_in_folder(folder.fd, path.filename().string(), contents, durability, path, AtTheName::ReplaceLink);
}

Result<void> write_file_atomic_within(std::filesystem::path const& root, std::filesystem::path const& relative,
    std::string_view contents, Durability durability)
{
    auto path = root / relative;
    // An absolute path would replace root in the join above, and one ending in a slash names no
    // file. Both are refused before any folder is made.
    if (relative.is_absolute() || !relative.has_filename())
        return AppError {ErrorKind::InvalidPath, shown_path(path.string()) + " is not a file inside " + shown_path(root.string())};
    std::lock_guard lock(path_mutex(path));
    FolderFd folder(TRY(open_folders_within(root, relative.parent_path())));
    return write_in_folder(folder.fd, relative.filename().string(), contents, durability, path, AtTheName::RefuseLink);
}

std::optional<std::filesystem::path> path_below(std::filesystem::path const& root, std::filesystem::path const& path)
{
    auto inside = path.lexically_normal().lexically_relative(root.lexically_normal());
    // Below /r, the path /r/a/../b gives b. /s gives ../s and is refused, /r itself gives a single
    // dot, and an absolute path against a relative root gives an empty result.
    if (inside.empty() || *inside.begin() == ".." || inside == ".")
        return std::nullopt;
    return inside;
}

Result<void> create_folders_within(std::filesystem::path const& root, std::filesystem::path const& relative)
{
    // Only the making of the folders matters here; the last one's descriptor is closed on return.
    FolderFd folder(TRY(open_folders_within(root, relative)));
    return {};
}

namespace {

AppError too_large(size_t max_bytes) { return AppError::message("larger than " + std::to_string(max_bytes) + " bytes"); }

// Reads to the end, taking the descriptor's ownership; more than max_bytes is refused.
Result<std::string> read_to_end(int fd, std::filesystem::path const& path, size_t max_bytes, size_t expected_size = 0)
{
    std::string contents;
    // The expected size only saves reallocations and is capped by the limit; the loop reads to the
    // end whatever it says.
    contents.reserve(std::min(expected_size, max_bytes));
    char buffer[65536];
    // With a limit of 10 and nothing read yet, up to 11 bytes are asked for. An 11-byte file then
    // exceeds the limit and is refused, while a 10-byte file passes and the next read returns 0.
    for (;;) {
        // One byte past the limit tells a file that is larger (or grew while it was read).
        size_t room = max_bytes - contents.size() < sizeof buffer ? max_bytes - contents.size() + 1 : sizeof buffer;
        ssize_t n = ::read(fd, buffer, room);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Kept before close, which may change errno.
            int error_number = errno;
            ::close(fd);
            return failed("read", path, error_number);
        }
        if (n == 0)
            break;
        contents.append(buffer, static_cast<size_t>(n));
        if (contents.size() > max_bytes) {
            ::close(fd);
            return too_large(max_bytes);
        }
    }
    ::close(fd);
    return contents;
}

}

namespace {

// A regular file (links followed) opened for reading without blocking: opening a FIFO for reading
// would otherwise wait for a writer. Answers the descriptor and the file's size; -1 when nothing
// is at the path.
Result<std::pair<int, uint64_t>> open_regular_file(std::filesystem::path const& path, bool missing_is_answer = false)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && missing_is_answer)
        return std::pair {-1, uint64_t {0}};
    if (fd < 0)
        return failed("open", path, errno);
    // The type is checked on the open descriptor, not on the path, so it describes the very file
    // that will be read even if the path is replaced meanwhile.
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        int error_number = errno;
        ::close(fd);
        return failed("fstat", path, error_number);
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        return AppError::message("not a regular file");
    }
    return std::pair {fd, static_cast<uint64_t>(status.st_size)};
}

}

namespace {

Result<std::string> read_opened_file(int fd, uint64_t size, std::filesystem::path const& path, size_t max_bytes)
{
    // A file already known to be too large is refused without reading it. The descriptor is closed
    // here or by read_to_end, so the caller must not use it afterwards.
    if (size > max_bytes) {
        ::close(fd);
        return too_large(max_bytes);
    }
    return read_to_end(fd, path, max_bytes, static_cast<size_t>(size));
}

}

Result<std::string> read_regular_file(std::filesystem::path const& path, size_t max_bytes)
{
    auto [fd, size] = TRY(open_regular_file(path));
    return read_opened_file(fd, size, path, max_bytes);
}

Result<std::optional<std::string>> read_regular_file_if_present(std::filesystem::path const& path, size_t max_bytes)
{
    auto [fd, size] = TRY(open_regular_file(path, true));
    if (fd < 0)
        return std::optional<std::string>();
    return std::optional<std::string>(TRY(read_opened_file(fd, size, path, max_bytes)));
}

Result<std::string> read_regular_file_start(std::filesystem::path const& path, size_t max_bytes)
{
    auto [fd, size] = TRY(open_regular_file(path));
    // A 5-byte file with a limit of 100 gets 5 bytes of room, so anything appended after the file
    // was opened is not read.
    std::string contents(static_cast<size_t>(std::min<uint64_t>(size, max_bytes)), '\0');
    size_t filled = 0;
    while (filled < contents.size()) {
        ssize_t n = ::read(fd, contents.data() + filled, contents.size() - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int error_number = errno;
            ::close(fd);
            return failed("read", path, error_number);
        }
        if (n == 0)
            break;
        filled += static_cast<size_t>(n);
    }
    ::close(fd);
    // If the file shrank while it was read, this drops the unfilled zero bytes at the end.
    contents.resize(filled);
    return contents;
}

Result<void> create_file_exclusive(std::filesystem::path const& path, std::string_view contents)
{
    // An existing entry, even a dangling link, fails with EEXIST and is left alone. The bytes go
    // straight into the file under its final name, without a temporary one.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return failed("open", path, errno);
    auto written = write_all(fd, contents, path);
    ::close(fd);
    return written;
}

Result<void> require_absolute_path(std::filesystem::path const& path)
{
    if (path.is_absolute())
        return {};
    return AppError {ErrorKind::InvalidPath, shown_path(path.string()) + " is not an absolute path"};
}

bool is_leftover_temporary(std::filesystem::path const& path)
{
    auto name = path.filename().string();
    // The tail is 5 + 6 = 11 characters. In b.json.tmp-a1b2c3, 17 long, the comparison starts at
    // 6. A name that is nothing but the tail does not count, since no target name stands before
    // it.
    size_t const suffix = temporary_suffix.size() + 6;
    if (name.size() <= suffix || name.compare(name.size() - suffix, temporary_suffix.size(), temporary_suffix) != 0)
        return false;
    return std::all_of(name.end() - 6, name.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

size_t remove_leftover_temporaries(std::filesystem::path const& folder, std::string_view skipped)
{
    size_t removed = 0;
    std::error_code error;
    std::filesystem::recursive_directory_iterator it(folder, error);
    if (error)
        return 0;
    // increment reports a failure through error where ++ would throw. A failure ends the sweep,
    // and the count so far is still returned.
    for (; it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (error)
            break;
        std::error_code status_error;
        if (!skipped.empty() && it->path().filename() == skipped && it->is_directory(status_error)) {
            // Without this the next increment would descend into the folder; continue alone skips
            // just the entry.
            it.disable_recursion_pending();
            continue;
        }
        // is_regular_file follows links, so links need their own test to be left alone. A file
        // that could not be removed is not counted.
        if (it->is_regular_file(status_error) && !it->is_symlink(status_error) && is_leftover_temporary(it->path())
            && std::filesystem::remove(it->path(), status_error))
            ++removed;
    }
    return removed;
}

bool path_entry_exists(std::filesystem::path const& path)
{
    std::error_code error;
    auto status = std::filesystem::symlink_status(path, error);
    return !error && status.type() != std::filesystem::file_type::not_found;
}

}
