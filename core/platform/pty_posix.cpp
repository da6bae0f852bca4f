#include "platform/pty.h"

#include "platform/spawn_support.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace vorn {

struct PtyProcess::Child {
    std::mutex mutex;
    pid_t pid = -1;
    int exit_fd = -1;
    std::optional<int> status; // the wait status, once the exit was noticed
    bool reaped = false;
};

namespace {

// Without a pidfd nothing wakes a wait when the program exits; it looks this often.
constexpr auto exit_check_interval = std::chrono::milliseconds(10);

void close_fd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// The inherited environment with the command's changes. The page's terminal is xterm.js, which
// understands 256 colours and true colour, so programs are told so whatever the environment we
// inherited says (a TERM of the terminal that started us describes another terminal); only the
// command's own changes set them otherwise.
std::vector<std::string> build_environment(PtyCommand const& command)
{
    auto changes = command.environment;
    auto set_unless_changed = [&](std::string const& name, std::string value) {
        for (auto const& change : changes)
            if (change.first == name)
                return;
        changes.emplace_back(name, std::move(value));
    };
    set_unless_changed("TERM", "xterm-256color");
    set_unless_changed("COLORTERM", "truecolor");
    return environment_with_changes(changes);
}

// The modes of a terminal as programs expect them: UTF-8 input (so the line editor's Backspace
// erases a whole character, not its last byte), Enter read as a line feed, line feeds written as
// CR LF, echo with the usual erase and kill handling, and DEL as the erase character, which is
// what the page sends for Backspace.
Result<void> set_terminal_modes(int fd)
{
    termios modes {};
    if (::tcgetattr(fd, &modes) != 0)
        return AppError {ErrorKind::SpawnFailed, "Failed to open PTY: " + os_error_text(errno)};
    modes.c_iflag |= ICRNL | IXON | IUTF8;
    modes.c_iflag &= ~(INLCR | IGNCR);
    modes.c_oflag |= OPOST | ONLCR;
    modes.c_cflag = (modes.c_cflag & ~CSIZE) | CS8 | CREAD;
    modes.c_lflag |= ISIG | ICANON | IEXTEN | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE;
    modes.c_cc[VERASE] = 0x7f;
    if (::tcsetattr(fd, TCSANOW, &modes) != 0)
        return AppError {ErrorKind::SpawnFailed, "Failed to open PTY: " + os_error_text(errno)};
    return {};
}

AppError classify_start_failure(int error_number, std::string const& program)
{
    if (error_number == ENOENT)
        return {ErrorKind::BinaryNotFound, program + " CLI not found in PATH"};
    if (error_number == EACCES || error_number == EPERM)
        return {ErrorKind::PermissionDenied, "Cannot execute " + program + " binary"};
    return {ErrorKind::SpawnFailed, os_error_text(error_number)};
}

}

PtyProcess::PtyProcess(int master, std::unique_ptr<Child> child)
    : m_master(master)
    , m_child(std::move(child)) {}

PtyProcess::PtyProcess(PtyProcess&& other) noexcept
    : m_master(std::exchange(other.m_master, -1))
    , m_child(std::move(other.m_child))
{
}

PtyProcess& PtyProcess::operator=(PtyProcess&& other) noexcept
{
    if (this != &other) {
        close_all();
        m_master = std::exchange(other.m_master, -1);
        m_child = std::move(other.m_child);
    }
    return *this;
}

PtyProcess::~PtyProcess() { close_all(); }

void PtyProcess::close_all()
{
    if (m_child) {
        signal_group(SIGKILL);
        reap();
        close_fd(m_child->exit_fd);
        m_child.reset();
    }
    close_fd(m_master);
}

Result<PtyProcess> PtyProcess::spawn(PtyCommand const& command)
{
    auto open_failed = [](int error_number) {
        return AppError {ErrorKind::SpawnFailed, "Failed to open PTY: " + os_error_text(error_number)};
    };
    // O_CLOEXEC from the start: another thread may start a program at any moment, and it must not
    // inherit our terminal.
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return open_failed(errno);
    auto fail = [&](int error_number) {
        ::close(master);
        return open_failed(error_number);
    };
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return fail(errno);
    char slave_name[128];
    if (::ptsname_r(master, slave_name, sizeof slave_name) != 0)
        return fail(errno);
    // Setting the size on the master before the start means the program's first look at its
    // terminal already sees it.
    winsize size {command.rows, command.columns, 0, 0};
    if (::ioctl(master, TIOCSWINSZ, &size) != 0)
        return fail(errno);
    // Holding the slave open until the child has its own keeps the pair alive meanwhile, so the
    // master never sees a hang-up before the program started.
    int slave = ::open(slave_name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0)
        return fail(errno);
    if (auto modes = set_terminal_modes(slave); !modes) {
        ::close(slave);
        ::close(master);
        return modes.error();
    }

    // The child becomes the leader of a new session (POSIX_SPAWN_SETSID runs before the file
    // actions), so opening the slave as its standard input without O_NOCTTY makes it the
    // controlling terminal; its process group is then the terminal's foreground group. The
    // parent never changes folder: the child does, through addchdir_np.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!command.working_directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, command.working_directory.c_str());
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, slave_name, O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDERR_FILENO);
    // Our descriptors are close-on-exec, but libraries in the desktop process may leave some that
    // are not; an agent program gets only its terminal.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // We ignore SIGPIPE (and the desktop may change others); an interactive program expects the
    // defaults.
    short signal_flags = reset_child_signals(attributes,
        {SIGPIPE, SIGINT, SIGTERM, SIGCHLD, SIGHUP, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGWINCH, SIGUSR1, SIGUSR2, SIGALRM});
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | signal_flags);

    auto environment = build_environment(command);
    auto envp = null_terminated_pointers(environment);
    std::vector<std::string> argument_texts {command.program};
    argument_texts.insert(argument_texts.end(), command.arguments.begin(), command.arguments.end());
    auto argv = null_terminated_pointers(argument_texts);

    pid_t pid = -1;
    int spawn_error = ::posix_spawnp(&pid, command.program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(slave);
    if (spawn_error != 0) {
        ::close(master);
        // A working folder that is missing or cannot be entered fails the start with the same
        // errors as a missing or forbidden program; name the folder then.
        if ((spawn_error == ENOENT || spawn_error == EACCES) && !command.working_directory.empty()
            && !folder_can_be_entered(command.working_directory))
            return AppError {ErrorKind::InvalidPath, shown_path(command.working_directory.string())};
        return classify_start_failure(spawn_error, command.program);
    }

    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    auto child = std::make_unique<Child>();
    child->pid = pid;
    child->exit_fd = open_pidfd(pid);
    return PtyProcess(master, std::move(child));
}

pid_t PtyProcess::pid() const { return m_child ? m_child->pid : -1; }
int PtyProcess::master_fd() const { return m_master; }
int PtyProcess::exit_fd() const { return m_child ? m_child->exit_fd : -1; }

PtyRead PtyProcess::read(std::span<char> buffer)
{
    for (;;) {
        ssize_t n = ::read(m_master, buffer.data(), buffer.size());
        if (n > 0)
            return {PtyReadStatus::Data, static_cast<size_t>(n)};
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return {PtyReadStatus::WouldBlock, 0};
        return {PtyReadStatus::End, 0};
    }
}

Result<size_t> write_terminal_input(int master_fd, std::string_view bytes)
{
    for (;;) {
        ssize_t n = ::write(master_fd, bytes.data(), bytes.size());
        if (n >= 0)
            return static_cast<size_t>(n);
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return size_t {0};
        return AppError {ErrorKind::PipeBroken, os_error_text(errno)};
    }
}

Result<void> PtyProcess::resize(uint16_t rows, uint16_t columns)
{
    winsize size {rows, columns, 0, 0};
    if (m_master < 0 || ::ioctl(m_master, TIOCSWINSZ, &size) != 0)
        return AppError {ErrorKind::SpawnFailed, "PTY resize failed: " + os_error_text(m_master < 0 ? EBADF : errno)};
    return {};
}

void PtyProcess::signal_group(int signal_number)
{
    if (!m_child || m_child->pid <= 0)
        return;
    // Under the lock that reap() takes: the group number is still ours while the leader is
    // unreaped, and it cannot be reaped in between.
    std::lock_guard lock(m_child->mutex);
    if (!m_child->reaped)
        ::kill(-m_child->pid, signal_number);
}

bool PtyProcess::group_has_others()
{
    if (!m_child || m_child->pid <= 0)
        return false;
    std::lock_guard lock(m_child->mutex);
    return !m_child->reaped && process_group_has_others(m_child->pid, m_child->pid);
}

std::optional<int> PtyProcess::exit_status()
{
    if (!m_child)
        return std::nullopt;
    std::lock_guard lock(m_child->mutex);
    if (!m_child->status && !m_child->reaped)
        m_child->status = peek_exit(m_child->pid, m_child->exit_fd);
    return m_child->status;
}

std::optional<int> PtyProcess::wait_exit_for(std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (auto status = exit_status())
            return status;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        if (exit_fd() >= 0) {
            pollfd exit_poll {exit_fd(), POLLIN, 0};
            ::poll(&exit_poll, 1, static_cast<int>(left.count()));
        } else {
            std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(left, exit_check_interval));
        }
    }
}

int PtyProcess::reap()
{
    if (!m_child)
        return 0;
    while (!wait_exit_for(std::chrono::hours(1))) {
    }
    std::lock_guard lock(m_child->mutex);
    if (!m_child->reaped) {
        int status = 0;
        pid_t done;
        do {
            done = ::waitpid(m_child->pid, &status, 0);
        } while (done < 0 && errno == EINTR);
        m_child->reaped = true;
    }
    return *m_child->status;
}

}
