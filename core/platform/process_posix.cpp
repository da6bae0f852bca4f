#include "platform/process.h"

#include "platform/spawn_support.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vorn {

namespace {

// A descriptor closed when it goes out of scope.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd)
        : m_fd(fd) {}
    Fd(Fd&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept
    {
        reset();
        m_fd = std::exchange(other.m_fd, -1);
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return m_fd; }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

struct Pipe {
    Fd read;
    Fd write;
};

Result<Pipe> make_pipe()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return AppError::from_errno(errno);
    return Pipe {Fd(fds[0]), Fd(fds[1])};
}

void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// How much one read takes from a pipe.
constexpr size_t pipe_read_bytes = 64 * 1024;
// Without a pidfd nothing wakes the poll when the child exits; it looks this often.
constexpr int exit_check_interval_ms = 100;

// Reads what is available; false once the pipe reached end of file.
bool drain(int fd, std::string& into)
{
    char buffer[pipe_read_bytes];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n == 0)
            return false;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

AppError missing_working_directory(ProcessSpec const& spec)
{
    return AppError {ErrorKind::InvalidPath, "Working directory does not exist: " + shown_path(spec.working_directory.string())};
}

// A started child: our ends of its pipes, and what it has said and taken so far.
struct RunningChild {
    pid_t pid = 0;
    Fd pidfd;
    Fd stdout_read;
    Fd stderr_read;
    Fd stdin_write; // closed once all the text is written or the child closed its end
    std::string_view pending_stdin;
    bool stdout_open = true;
    bool stderr_open = true;
    bool exited = false;
    int status = 0;
    std::string stdout_bytes;
    std::string stderr_bytes;
};

// The child's standard streams: stdin from its pipe or /dev/null, stdout and stderr into theirs,
// its working folder, and no other descriptor of ours.
void prepare_file_actions(posix_spawn_file_actions_t& actions, ProcessSpec const& spec, Pipe const& in_pipe,
    Pipe const& out_pipe, Pipe const& err_pipe)
{
    if (spec.stdin_text)
        posix_spawn_file_actions_adddup2(&actions, in_pipe.read.get(), STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe.write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_pipe.write.get(), STDERR_FILENO);
    if (!spec.working_directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, spec.working_directory.c_str());
    // Our descriptors are close-on-exec, but libraries in the desktop process may leave some that
    // are not; a child gets its three standard streams and nothing else of ours.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
}

// Default signal actions, and a process group (or a whole session) of the child's own.
void prepare_attributes(posix_spawnattr_t& attributes, ProcessSpec const& spec)
{
    short signal_flags = reset_child_signals(attributes, {SIGPIPE, SIGINT, SIGTERM, SIGCHLD, SIGHUP, SIGQUIT});
    // A session leader leads its process group too; setting both would fail the spawn.
    short group_flag = POSIX_SPAWN_SETSID;
    if (!spec.new_session) {
        posix_spawnattr_setpgroup(&attributes, 0);
        group_flag = POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attributes, group_flag | signal_flags);
}

AppError spawn_failure(ProcessSpec const& spec, int spawn_error)
{
    // The folder was there when we looked; if it has gone since (or cannot be entered), that is the
    // cause, not a missing program.
    if (!spec.working_directory.empty() && !folder_can_be_entered(spec.working_directory))
        return missing_working_directory(spec);
    auto error = AppError::from_errno(spawn_error);
    if (error.kind == ErrorKind::BinaryNotFound)
        error.detail = spec.program + ": " + error.detail;
    return error;
}

Result<RunningChild> start_child(ProcessSpec const& spec)
{
    auto out_pipe = TRY(make_pipe());
    auto err_pipe = TRY(make_pipe());
    Pipe in_pipe;
    if (spec.stdin_text)
        in_pipe = TRY(make_pipe());

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    prepare_file_actions(actions, spec, in_pipe, out_pipe, err_pipe);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    prepare_attributes(attributes, spec);

    auto environment = environment_with_changes(spec.environment);
    auto envp = null_terminated_pointers(environment);
    std::vector<std::string> argument_texts;
    argument_texts.push_back(spec.program);
    argument_texts.insert(argument_texts.end(), spec.arguments.begin(), spec.arguments.end());
    auto argv = null_terminated_pointers(argument_texts);

    pid_t pid = 0;
    int spawn_error = ::posix_spawnp(&pid, spec.program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawn_error != 0)
        return spawn_failure(spec, spawn_error);

    out_pipe.write.reset();
    err_pipe.write.reset();
    in_pipe.read.reset();
    set_nonblocking(out_pipe.read.get());
    set_nonblocking(err_pipe.read.get());
    if (in_pipe.write.get() >= 0)
        set_nonblocking(in_pipe.write.get());

    RunningChild child;
    child.pid = pid;
    child.pidfd = Fd(open_pidfd(pid));
    child.stdout_read = std::move(out_pipe.read);
    child.stderr_read = std::move(err_pipe.read);
    child.stdin_write = std::move(in_pipe.write);
    if (spec.stdin_text) {
        child.pending_stdin = *spec.stdin_text;
        if (child.pending_stdin.empty())
            child.stdin_write.reset();
    }
    return child;
}

// The descriptors one turn of the loop waits on; an index of -1 stands for one not waited on.
struct PollSet {
    std::array<pollfd, 4> fds {};
    nfds_t count = 0;

    int add(int fd, short events)
    {
        fds[count] = {fd, events, 0};
        return static_cast<int>(count++);
    }
    short revents(int index) const { return index >= 0 ? fds[index].revents : 0; }
};

// Writes what the pipe takes of the pending text; closes our end once all of it went, or the
// child closed its own.
void feed_stdin(RunningChild& child, short revents, ProcessOutput& output)
{
    if (revents & (POLLERR | POLLHUP)) {
        output.stdin_broken = !child.pending_stdin.empty();
        child.stdin_write.reset();
        return;
    }
    ssize_t n = ::write(child.stdin_write.get(), child.pending_stdin.data(), child.pending_stdin.size());
    if (n > 0) {
        child.pending_stdin.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        output.stdin_broken = true;
        child.pending_stdin = {};
    }
    if (child.pending_stdin.empty())
        child.stdin_write.reset();
}

void reap_if_exited(RunningChild& child)
{
    if (!child.exited && ::waitpid(child.pid, &child.status, WNOHANG) == child.pid)
        child.exited = true;
}

// How long one poll may wait: for ever, but never past the time limit, and only a moment when
// the exit has to be looked for.
int poll_timeout_ms(RunningChild const& child, bool counting_down, std::chrono::steady_clock::time_point deadline)
{
    int timeout_ms = -1;
    if (child.pidfd.get() < 0 && !child.exited)
        timeout_ms = exit_check_interval_ms;
    if (counting_down) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        int left_ms = static_cast<int>(std::max<int64_t>(0, left.count()));
        timeout_ms = timeout_ms < 0 ? left_ms : std::min(timeout_ms, left_ms);
    }
    return timeout_ms;
}

// The one poll loop: writes stdin and drains stdout and stderr together until both reach their
// end or the child exits; past the time limit it kills the child's process group.
void exchange_with(RunningChild& child, ProcessSpec const& spec, ProcessOutput& output)
{
    auto const deadline = spec.time_limit ? std::chrono::steady_clock::now() + *spec.time_limit
                                          : std::chrono::steady_clock::time_point::max();
    while (child.stdout_open || child.stderr_open) {
        PollSet set;
        int out_index = child.stdout_open ? set.add(child.stdout_read.get(), POLLIN) : -1;
        int err_index = child.stderr_open ? set.add(child.stderr_read.get(), POLLIN) : -1;
        int in_index = child.stdin_write.get() >= 0 ? set.add(child.stdin_write.get(), POLLOUT) : -1;
        int pid_index = child.pidfd.get() >= 0 && !child.exited ? set.add(child.pidfd.get(), POLLIN) : -1;

        bool counting_down = spec.time_limit && !output.timed_out;
        int ready = ::poll(set.fds.data(), set.count, poll_timeout_ms(child, counting_down, deadline));
        if (ready < 0 && errno != EINTR)
            break;

        if (set.revents(out_index))
            child.stdout_open = drain(child.stdout_read.get(), child.stdout_bytes);
        if (set.revents(err_index))
            child.stderr_open = drain(child.stderr_read.get(), child.stderr_bytes);
        if (set.revents(in_index))
            feed_stdin(child, set.revents(in_index), output);
        if (set.revents(pid_index) || child.pidfd.get() < 0)
            reap_if_exited(child);

        if (child.exited) {
            // The child is gone; take what is left in the pipes. A grandchild that still holds
            // them open must not keep us waiting.
            if (child.stdout_open)
                drain(child.stdout_read.get(), child.stdout_bytes);
            if (child.stderr_open)
                drain(child.stderr_read.get(), child.stderr_bytes);
            break;
        }
        if (counting_down && std::chrono::steady_clock::now() >= deadline) {
            output.timed_out = true;
            ::kill(-child.pid, SIGKILL);
        }
    }
}

// Reaps the child (it has ended, or its pipes closed and it is about to) and decodes its output.
void collect_exit(RunningChild& child, ProcessOutput& output)
{
    child.stdin_write.reset();
    if (!child.exited) {
        while (::waitpid(child.pid, &child.status, 0) < 0 && errno == EINTR) {
        }
    }
    if (WIFEXITED(child.status)) {
        output.exit_code = WEXITSTATUS(child.status);
    } else if (WIFSIGNALED(child.status)) {
        output.exit_code = -1;
        output.signal = WTERMSIG(child.status);
    }
    output.stdout_text = decode_utf8_lossy(child.stdout_bytes);
    output.stderr_text = decode_utf8_lossy(child.stderr_bytes);
}

}

void ignore_broken_pipe_signal() { ::signal(SIGPIPE, SIG_IGN); }

Result<ProcessOutput> run_process(ProcessSpec const& spec)
{
    if (!spec.working_directory.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_directory(spec.working_directory, ec))
            return missing_working_directory(spec);
    }
    auto child = TRY(start_child(spec));
    ProcessOutput output;
    exchange_with(child, spec, output);
    collect_exit(child, output);
    return output;
}

}
