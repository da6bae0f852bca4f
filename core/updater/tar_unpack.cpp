/*
 * Unpacks a gzip-compressed tar archive from a descriptor into an existing folder, refusing
 * entries that would land or point outside it. The main loop reads one 512-byte header at a time;
 * long-name and pax entries only leave values behind for the entry that follows, and other entries
 * are checked and then created. Data is inflated strictly in sequence, so each branch must consume
 * exactly its entry's data and padding before the next header is read. Folders are opened one
 * component at a time, relative to the descriptor of the one above. A failure stops at once and
 * leaves what was already written for the caller to remove.
 */
#include "updater/tar_unpack.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace vorn {

namespace {

// Headers take one block, and entry data is filled up to a whole number of blocks.
constexpr size_t block_size = 512;
// These two limits bound how much memory a header record can claim before its contents are looked
// at.
constexpr size_t max_name_bytes = 4096;
constexpr size_t max_pax_bytes = 1 << 16;
// How much is inflated or copied at a time.
constexpr size_t chunk_bytes = 1 << 16;

// Where a field lies in a header block, as the ustar format lays it out.
struct HeaderField {
    // Counted in bytes from the start of the header block.
    size_t offset;
    size_t size;
};
constexpr HeaderField name_field {0, 100};
constexpr HeaderField mode_field {100, 8};
constexpr HeaderField size_field {124, 12};
constexpr HeaderField checksum_field {148, 8};
constexpr size_t type_offset = 156;
constexpr HeaderField link_field {157, 100};
constexpr HeaderField magic_field {257, 5}; // "ustar", then a NUL or a space
// Holds the leading folders of a path too long for the name field. It is read only when the magic
// is present, as older headers give these bytes no such meaning.
constexpr HeaderField prefix_field {345, 155};
// Unpacked files get one of two modes, after whether the archive lets anyone run them.
constexpr unsigned plain_file_mode = 0644;
constexpr unsigned executable_file_mode = 0755;
// Run permission for owner, group or others. An archive mode of 0700 has one of them and becomes
// 0755; 04755 also becomes 0755, so set-user-id bits are not carried over.
constexpr unsigned executable_bits = 0111;
constexpr unsigned folder_mode = 0755;
// The type letters of tar entries.
namespace entry_type {
constexpr char file = '0';
constexpr char old_file = '\0'; // a plain file in archives older than ustar
constexpr char hard_link = '1';
constexpr char symbolic_link = '2';
constexpr char folder = '5';
constexpr char contiguous_file = '7'; // read as a plain file
constexpr char long_name = 'L';       // GNU: the next entry's name
constexpr char long_link = 'K';       // GNU: the next entry's link target
constexpr char pax_entry = 'x';       // pax records for the next entry
constexpr char pax_global = 'g';      // pax records for every entry (ignored)
}

bool is_plain_file(char type)
{
    return type == entry_type::file || type == entry_type::old_file || type == entry_type::contiguous_file;
}

// zlib's window size, plus 16 to read a gzip header and trailer.
constexpr int gzip_window_bits = 15 + 16;

AppError refused(std::string text) { return AppError::message("Update package refused: " + std::move(text)); }

AppError entry_refused(std::string_view name, std::string_view why)
{
    return refused("entry \"" + shown_argument(name) + "\" " + std::string(why));
}

// Closes a descriptor when it goes.
class Fd {
public:
    // A negative number means that nothing is owned.
    explicit Fd(int fd = -1)
        : m_fd(fd) {}
    Fd(Fd&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept
    {
        // The old descriptor goes to the other object and is closed when that one is destroyed, at
        // the end of the statement when it is a temporary.
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

// The decompressed bytes of a gzip stream read from a descriptor.
class GzipReader {
public:
    explicit GzipReader(int fd)
        : m_fd(fd)
    {
        // A constructor cannot return an error, so a failed set-up is remembered and reported by
        // the first read.
        m_ok = inflateInit2(&m_stream, gzip_window_bits) == Z_OK;
    }
    ~GzipReader() { inflateEnd(&m_stream); }
    // A copy would share zlib's internal state and free it twice.
    GzipReader(GzipReader const&) = delete;
    GzipReader& operator=(GzipReader const&) = delete;

    // Fills exactly size bytes; an error when the stream ends before or is damaged.
    Result<void> read_exact(char* out, size_t size)
    {
        if (!m_ok)
            return refused("the archive cannot be decompressed");
        m_stream.next_out = reinterpret_cast<Bytef*>(out);
        // zlib counts in 32 bits or so; the largest request made below is 64 KiB, which fits. A
        // request for 0 bytes succeeds without reading.
        m_stream.avail_out = static_cast<uInt>(size);
        while (m_stream.avail_out > 0) {
            // Input is fetched only when the last chunk is used up, since one chunk of compressed
            // bytes can serve many small requests.
            if (m_stream.avail_in == 0) {
                ssize_t count;
                do
                    count = ::read(m_fd, m_input.data(), m_input.size());
                while (count < 0 && errno == EINTR);
                if (count < 0)
                    return AppError::message("Cannot read the update package: " + os_error_text(errno));
                if (count == 0)
                    return refused("the archive ends too early");
                m_stream.next_in = reinterpret_cast<Bytef*>(m_input.data());
                m_stream.avail_in = static_cast<uInt>(count);
            }
            int status = inflate(&m_stream, Z_NO_FLUSH);
            // The stream may end exactly where the request does. If bytes are still wanted, the
            // archive was cut short.
            if (status == Z_STREAM_END) {
                if (m_stream.avail_out > 0)
                    return refused("the archive ends too early");
                break;
            }
            // Z_BUF_ERROR only says that no progress was possible with the present input, so the
            // loop goes on and fetches more.
            if (status != Z_OK && status != Z_BUF_ERROR)
                return refused("the archive is damaged (" + std::string(m_stream.msg ? m_stream.msg : "inflate failed") + ")");
        }
        return {};
    }

private:
    int m_fd;
    // Zeroed, so zlib uses its default allocators and the first read finds no input waiting.
    z_stream m_stream {};
    bool m_ok = false;
    std::array<char, chunk_bytes> m_input {};
};

// Accepts leading blanks or NULs, octal digits, then only blanks or NULs: "0000644" with a closing
// NUL gives 420. A field without digits gives nullopt, not 0, so a blank size is not mistaken for
// an empty file.
std::optional<uint64_t> octal_field(char const* field, size_t size)
{
    // Base-256 sizes (high bit set) are for files far beyond any package's limit.
    if (static_cast<unsigned char>(field[0]) & 0x80)
        return std::nullopt;
    uint64_t value = 0;
    size_t i = 0;
    while (i < size && (field[i] == ' ' || field[i] == '\0'))
        ++i;
    bool digits = false;
    for (; i < size && field[i] >= '0' && field[i] <= '7'; ++i) {
        // Up to this bound, eight times the value plus 7 still fits in 64 bits.
        if (value > (UINT64_MAX >> 3))
            return std::nullopt;
        value = value * 8 + static_cast<uint64_t>(field[i] - '0');
        digits = true;
    }
    for (; i < size; ++i)
        if (field[i] != ' ' && field[i] != '\0')
            return std::nullopt;
    if (!digits)
        return std::nullopt;
    return value;
}

// A field filled to its last byte has no closing NUL, so the search for one must stop at the
// field's size.
std::string c_field(char const* field, size_t size) { return std::string(field, ::strnlen(field, size)); }

std::optional<uint64_t> octal_at(char const* header, HeaderField field) { return octal_field(header + field.offset, field.size); }
std::string text_at(char const* header, HeaderField field) { return c_field(header + field.offset, field.size); }

bool checksum_matches(char const* header)
{
    auto stored = octal_at(header, checksum_field);
    if (!stored)
        return false;
    uint64_t sum = 0;
    // The checksum counts its own field as spaces.
    for (size_t i = 0; i < block_size; ++i) {
        bool in_checksum = i >= checksum_field.offset && i < checksum_field.offset + checksum_field.size;
        // Bytes are added as unsigned values; with a signed char, a name with non-ASCII bytes
        // would give another sum. The eight checksum bytes together count as 8 * 32 = 256.
        sum += in_checksum ? ' ' : static_cast<unsigned char>(header[i]);
    }
    return sum == *stored;
}

// The path's components, or an error for an absolute path or one with "..".
Result<std::vector<std::string>> components_of(std::string const& name)
{
    // A pax path can contain a NUL, at which the system calls would stop, so the name checked and
    // the name created would differ.
    if (name.find('\0') != std::string::npos)
        return entry_refused(name, "holds a NUL character");
    if (name.starts_with('/'))
        return entry_refused(name, "has an absolute path");
    std::vector<std::string> parts;
    size_t start = 0;
    // The bound includes the end of the text, where a trailing slash gives an empty part that is
    // dropped. "./a//b/" gives a and b, while "./" and an empty name give no parts.
    while (start <= name.size()) {
        auto end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        std::string part = name.substr(start, end - start);
        if (part == "..")
            return entry_refused(name, "leaves the package folder (\"..\")");
        if (!part.empty() && part != ".")
            parts.push_back(std::move(part));
        start = end + 1;
    }
    return parts;
}

// A link's target may only climb (leading "..") to below the link's own depth, then descend: the
// folders it climbs out of are real folders (no path of this archive passes through a link), so it
// ends inside the package's top folder. It never reaches the unpacking folder itself, which is not
// part of the installation: the top folder is what is put in place.
bool link_target_stays_inside(std::string const& target, size_t depth)
{
    if (target.empty() || target.starts_with('/') || target.find('\0') != std::string::npos)
        return false;
    size_t climbs = 0;
    bool descended = false;
    size_t start = 0;
    while (start <= target.size()) {
        auto end = target.find('/', start);
        if (end == std::string::npos)
            end = target.size();
        std::string_view part(target.data() + start, end - start);
        if (part == "..") {
            // In "a/../b" the folder a could itself be a link, and ".." would then lead somewhere
            // that counting cannot tell.
            if (descended)
                return false;
            ++climbs;
        } else if (!part.empty() && part != ".") {
            descended = true;
        }
        start = end + 1;
    }
    return climbs < depth;
}

// Opens (creating when missing) each folder of parts[0..count) below root, never following a link.
Result<Fd> open_folder(int root, std::vector<std::string> const& parts, size_t count, std::string const& name)
{
    // Works on a duplicate, so that closing each folder on the way down leaves the caller's root
    // open.
    Fd current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    if (current.get() < 0)
        return AppError::message("Cannot unpack the update: fcntl: " + os_error_text(errno));
    for (size_t i = 0; i < count; ++i) {
        int next = ::openat(current.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT) {
            // EEXIST is let through because the second open decides whether what is there is a
            // real folder.
            if (::mkdirat(current.get(), parts[i].c_str(), folder_mode) != 0 && errno != EEXIST)
                return AppError::message("Cannot unpack the update: " + os_error_text(errno));
            next = ::openat(current.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next < 0) {
            // These are the errors the kernel gives when O_NOFOLLOW meets a link or O_DIRECTORY
            // meets something that is not a folder.
            if (errno == ELOOP || errno == ENOTDIR)
                return entry_refused(name, "passes through a link or a file");
            return AppError::message("Cannot unpack the update: " + os_error_text(errno));
        }
        // Closes the folder above, so only one level is held open however deep the path is.
        current = Fd(next);
    }
    return current;
}

Result<void> write_all(int fd, char const* data, size_t size)
{
    while (size > 0) {
        // A write may take fewer bytes than asked, so the rest is offered again.
        auto count = ::write(fd, data, size);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return AppError::message("Cannot unpack the update: " + os_error_text(errno));
        data += count;
        size -= static_cast<size_t>(count);
    }
    return {};
}

// Bytes from the end of the data to the next block edge: 1000 needs 24 to reach 1024. The outer
// remainder turns 512 into 0 when the size is already a multiple.
size_t padded(uint64_t size) { return static_cast<size_t>((block_size - size % block_size) % block_size); }

// Reads an entry's data (a long name or a pax record) into memory, bounded.
Result<std::string> read_small_data(GzipReader& reader, uint64_t size, size_t limit)
{
    // Comes before the allocation, because the size is whatever the header states.
    if (size > limit)
        return refused("an archive header record is too large");
    // The padding is read along with the data and then cut off, which leaves the reader at the
    // next header.
    std::string data(static_cast<size_t>(size) + padded(size), '\0');
    TRY(reader.read_exact(data.data(), data.size()));
    data.resize(static_cast<size_t>(size));
    return data;
}

// "length key=value\n" records; only path, linkpath and size matter here.
Result<void> read_pax(std::string_view records, std::optional<std::string>& path, std::optional<std::string>& link,
    std::optional<uint64_t>& size)
{
    while (!records.empty()) {
        auto space = records.find(' ');
        if (space == std::string_view::npos)
            return refused("an archive pax record is malformed");
        size_t length = 0;
        for (char c : records.substr(0, space)) {
            // The length is tested before each multiplication, so a long run of digits is refused
            // well before it could overflow.
            if (c < '0' || c > '9' || length > max_pax_bytes)
                return refused("an archive pax record is malformed");
            length = length * 10 + static_cast<size_t>(c - '0');
        }
        // The length counts the whole record, its own digits and the line break included. In "19
        // path=vorn/a.txt\n" the space is at 2, and the 19 - 2 - 2 = 15 characters after it are
        // "path=vorn/a.txt". The first test keeps that subtraction from going below zero.
        if (length <= space + 1 || length > records.size() || records[length - 1] != '\n')
            return refused("an archive pax record is malformed");
        auto record = records.substr(space + 1, length - space - 2);
        // The first '=' separates key and value, so a path may contain more of them.
        auto equals = record.find('=');
        if (equals == std::string_view::npos)
            return refused("an archive pax record is malformed");
        auto key = record.substr(0, equals);
        std::string value(record.substr(equals + 1));
        // A sparse file's data is a map of holes followed by pieces: written as it stands it would
        // be a different file.
        if (key.starts_with("GNU.sparse."))
            return refused("an archive entry is a sparse file, which packages may not hold");
        if (key == "path")
            path = value;
        else if (key == "linkpath")
            link = value;
        else if (key == "size") {
            uint64_t decimal = 0;
            for (char c : value) {
                // The bound leaves room for ten times the value plus any digit.
                if (c < '0' || c > '9' || decimal > UINT64_MAX / 10 - 9)
                    return refused("an archive pax size is malformed");
                decimal = decimal * 10 + static_cast<uint64_t>(c - '0');
            }
            size = decimal;
        }
        records.remove_prefix(length);
    }
    return {};
}

}

Result<void> unpack_tar_gz(int fd, std::filesystem::path const& destination, UnpackLimits limits)
{
    Fd root(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (root.get() < 0)
        return AppError::message("Cannot unpack the update into " + destination.string() + ": " + os_error_text(errno));
    GzipReader reader(fd);
    std::optional<std::string> long_name, long_link;
    std::optional<uint64_t> pax_size;
    uint64_t total = 0;
    size_t entries = 0;
    std::array<char, block_size> header {};
    std::vector<char> buffer(chunk_bytes);
    for (;;) {
        TRY(reader.read_exact(header.data(), header.size()));
        // An all-zero block marks the end and is the only way to succeed. It must be tested before
        // the checksum, since its blank checksum field would be rejected as damage.
        if (std::all_of(header.begin(), header.end(), [](char c) { return c == '\0'; }))
            return {};
        if (!checksum_matches(header.data()))
            return refused("an archive header is damaged");
        // Long-name and pax entries count too, so a stream of nothing but those also reaches the
        // limit.
        if (++entries > limits.max_entries)
            return refused("the archive holds too many entries");
        char type = header[type_offset];
        auto header_size = octal_at(header.data(), size_field);
        if (!header_size)
            return refused("an archive entry's size cannot be read");
        // A size from a pax record replaces the header's field for the one header that follows,
        // and is then dropped.
        uint64_t size = pax_size.value_or(*header_size);
        pax_size.reset();

        if (type == entry_type::long_name || type == entry_type::long_link) {
            auto text = TRY(read_small_data(reader, size, max_name_bytes));
            // The stored text normally ends in a NUL, which must not become part of the name.
            text.resize(::strnlen(text.c_str(), text.size()));
            (type == entry_type::long_name ? long_name : long_link) = std::move(text);
            continue;
        }
        if (type == entry_type::pax_entry || type == entry_type::pax_global) {
            auto records = TRY(read_small_data(reader, size, max_pax_bytes));
            // Global records have been read as well, so that the stream stands at the next header,
            // but their contents are not used.
            if (type == entry_type::pax_entry)
                TRY(read_pax(records, long_name, long_link, pax_size));
            continue;
        }

        std::string name = long_name ? *long_name : [&] {
            std::string base = text_at(header.data(), name_field);
            // With prefix "vorn/share" and name "icon.png" the path becomes "vorn/share/icon.png".
            bool ustar = std::memcmp(header.data() + magic_field.offset, "ustar", magic_field.size) == 0;
            std::string prefix = ustar ? text_at(header.data(), prefix_field) : "";
            return prefix.empty() ? base : prefix + "/" + base;
        }();
        std::string link = long_link ? *long_link : text_at(header.data(), link_field);
        // Both are cleared for every real entry, whatever its type, or a later entry would take
        // over this one's name or target.
        long_name.reset();
        long_link.reset();
        // An unreadable mode is no reason to refuse: the file simply becomes one that cannot be
        // run.
        auto mode = octal_at(header.data(), mode_field).value_or(plain_file_mode);

        auto parts = TRY(components_of(name));
        if (type == entry_type::hard_link)
            return entry_refused(name, "is a hard link, which packages may not hold");
        if (!is_plain_file(type) && type != entry_type::folder && type != entry_type::symbolic_link)
            return entry_refused(name, "is a device, pipe or other special file");
        // The folder and link branches go straight on to the next header. Data left unread there
        // would be taken for a header.
        if (!is_plain_file(type) && size != 0)
            return entry_refused(name, "carries data it should not have");
        if (parts.empty()) {
            // The archive's own top folder ("./").
            if (type == entry_type::folder)
                continue;
            return entry_refused(name, "has no name");
        }
        // Missing parents are made here, so the archive need not list a folder before the files in
        // it.
        auto parent = TRY(open_folder(root.get(), parts, parts.size() - 1, name));
        auto const& last = parts.back();

        if (type == entry_type::folder) {
            if (::mkdirat(parent.get(), last.c_str(), folder_mode) != 0) {
                struct stat info {};
                // The folder may already exist because an earlier file needed it. The check does
                // not follow links, so a link to a folder is not accepted in its place. errno is
                // tested first, as fstatat may change it.
                if (errno != EEXIST || ::fstatat(parent.get(), last.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode))
                    return entry_refused(name, "cannot be made as a folder");
            }
            continue;
        }
        if (type == entry_type::symbolic_link) {
            if (!link_target_stays_inside(link, parts.size() - 1))
                return entry_refused(name, "is a link that points outside the package (\"" + shown_argument(link) + "\")");
            // Fails when the name is already taken, so a link never replaces an earlier entry.
            if (::symlinkat(link.c_str(), parent.get(), last.c_str()) != 0)
                return entry_refused(name, "cannot be made as a link: " + os_error_text(errno));
            continue;
        }
        // The total never exceeds the limit, so the subtraction cannot wrap, whereas adding a huge
        // size to the total could. With a limit of 100 and 60 used, a size of 50 is refused
        // because only 40 remain. The stated size is counted before the file is created.
        if (size > limits.max_total_bytes - total)
            return refused("the unpacked package would be larger than " + std::to_string(limits.max_total_bytes >> 20) + " MiB");
        total += size;
        // O_EXCL demands a new name, so a second entry cannot overwrite a file or write through a
        // link unpacked earlier. The process's umask may take further bits from the mode.
        Fd file(::openat(parent.get(), last.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
            (mode & executable_bits) ? executable_file_mode : plain_file_mode));
        if (file.get() < 0)
            return entry_refused(name, errno == EEXIST ? "appears twice" : "cannot be written: " + os_error_text(errno));
        uint64_t left = size;
        while (left > 0) {
            size_t piece = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
            TRY(reader.read_exact(buffer.data(), piece));
            TRY(write_all(file.get(), buffer.data(), piece));
            left -= piece;
        }
        // Moves past the filler to the next header. It is under 512 bytes, so the buffer has room,
        // and 0 for an empty file or a size that is a multiple of 512.
        TRY(reader.read_exact(buffer.data(), padded(size)));
    }
}

}
