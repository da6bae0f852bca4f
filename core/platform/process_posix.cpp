#include "platform/process.h"

#include "platform/spawn_support.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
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
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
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

// Reads what is available; false once the pipe reached end of file.
bool drain(int fd, std::string& into)
{
    char buffer[65536];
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

}

Result<ProcessOutput> run_process(ProcessSpec const& spec)
{
    // A child that closes its stdin early must not kill us with SIGPIPE.
    static std::once_flag sigpipe_once;
    std::call_once(sigpipe_once, [] { ::signal(SIGPIPE, SIG_IGN); });

    if (!spec.working_directory.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_directory(spec.working_directory, ec))
            return AppError {ErrorKind::InvalidPath, "Working directory does not exist: " + shown_path(spec.working_directory.string())};
    }

    auto out_pipe = TRY(make_pipe());
    auto err_pipe = TRY(make_pipe());
    Pipe in_pipe;
    if (spec.stdin_text)
        in_pipe = TRY(make_pipe());

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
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

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    short signal_flags = reset_child_signals(attributes, {SIGPIPE, SIGINT, SIGTERM, SIGCHLD, SIGHUP, SIGQUIT});
    // A session leader leads its process group too; setting both would fail the spawn.
    short group_flag = POSIX_SPAWN_SETSID;
    if (!spec.new_session) {
        posix_spawnattr_setpgroup(&attributes, 0);
        group_flag = POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attributes, group_flag | signal_flags);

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
    if (spawn_error != 0) {
        // The folder was there when we looked; if it has gone since (or cannot be entered), that
        // is the cause, not a missing program.
        if (!spec.working_directory.empty() && !folder_can_be_entered(spec.working_directory))
            return AppError {ErrorKind::InvalidPath, "Working directory does not exist: " + shown_path(spec.working_directory.string())};
        auto error = AppError::from_errno(spawn_error);
        if (error.kind == ErrorKind::BinaryNotFound)
            error.detail = spec.program + ": " + error.detail;
        return error;
    }

    out_pipe.write.reset();
    err_pipe.write.reset();
    in_pipe.read.reset();
    set_nonblocking(out_pipe.read.get());
    set_nonblocking(err_pipe.read.get());
    if (in_pipe.write.get() >= 0)
        set_nonblocking(in_pipe.write.get());
    Fd pidfd(open_pidfd(pid));

    ProcessOutput output;
    std::string stdout_bytes;
    std::string stderr_bytes;
    std::string_view pending_stdin = spec.stdin_text ? std::string_view(*spec.stdin_text) : std::string_view();
    if (spec.stdin_text && pending_stdin.empty())
        in_pipe.write.reset();

    auto const deadline = spec.time_limit ? std::chrono::steady_clock::now() + *spec.time_limit
                                          : std::chrono::steady_clock::time_point::max();
    bool stdout_open = true;
    bool stderr_open = true;
    bool exited = false;
    int status = 0;

    auto reap_if_exited = [&] {
        if (exited)
            return;
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            exited = true;
    };

    while (stdout_open || stderr_open) {
        std::array<pollfd, 4> fds {};
        nfds_t count = 0;
        int out_index = -1, err_index = -1, in_index = -1, pid_index = -1;
        if (stdout_open) {
            out_index = static_cast<int>(count);
            fds[count++] = {out_pipe.read.get(), POLLIN, 0};
        }
        if (stderr_open) {
            err_index = static_cast<int>(count);
            fds[count++] = {err_pipe.read.get(), POLLIN, 0};
        }
        if (in_pipe.write.get() >= 0) {
            in_index = static_cast<int>(count);
            fds[count++] = {in_pipe.write.get(), POLLOUT, 0};
        }
        if (pidfd.get() >= 0 && !exited) {
            pid_index = static_cast<int>(count);
            fds[count++] = {pidfd.get(), POLLIN, 0};
        }

        int timeout_ms = -1;
        if (pidfd.get() < 0 && !exited)
            timeout_ms = 100; // Without a pidfd, look for the exit now and then.
        if (spec.time_limit && !output.timed_out) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            int left_ms = static_cast<int>(std::max<int64_t>(0, left.count()));
            timeout_ms = timeout_ms < 0 ? left_ms : std::min(timeout_ms, left_ms);
        }
        int ready = ::poll(fds.data(), count, timeout_ms);
        if (ready < 0 && errno != EINTR)
            break;

        if (out_index >= 0 && fds[out_index].revents)
            stdout_open = drain(out_pipe.read.get(), stdout_bytes);
        if (err_index >= 0 && fds[err_index].revents)
            stderr_open = drain(err_pipe.read.get(), stderr_bytes);
        if (in_index >= 0 && fds[in_index].revents) {
            if (fds[in_index].revents & (POLLERR | POLLHUP)) {
                output.stdin_broken = !pending_stdin.empty();
                in_pipe.write.reset();
            } else {
                ssize_t n = ::write(in_pipe.write.get(), pending_stdin.data(), pending_stdin.size());
                if (n > 0) {
                    pending_stdin.remove_prefix(static_cast<size_t>(n));
                } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                    output.stdin_broken = true;
                    pending_stdin = {};
                }
                if (pending_stdin.empty())
                    in_pipe.write.reset();
            }
        }
        if (pid_index >= 0 && fds[pid_index].revents)
            reap_if_exited();
        else if (pidfd.get() < 0)
            reap_if_exited();

        if (exited) {
            // The child is gone; take what is left in the pipes. A grandchild that still holds
            // them open must not keep us waiting.
            if (stdout_open)
                drain(out_pipe.read.get(), stdout_bytes);
            if (stderr_open)
                drain(err_pipe.read.get(), stderr_bytes);
            break;
        }
        if (spec.time_limit && !output.timed_out && std::chrono::steady_clock::now() >= deadline) {
            output.timed_out = true;
            ::kill(-pid, SIGKILL);
        }
    }

    in_pipe.write.reset();
    if (!exited) {
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (WIFEXITED(status)) {
        output.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        output.exit_code = -1;
        output.signal = WTERMSIG(status);
    }
    output.stdout_text = decode_utf8_lossy(stdout_bytes);
    output.stderr_text = decode_utf8_lossy(stderr_bytes);
    return output;
}

}
