#include "tests/loopback/loopback_peers.h"
#include "tests/support/test_paths.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace tavrin::tests::loopback {
namespace {

constexpr const char* kPython = "/usr/bin/python3";
// How long a peer may take to end after it was asked to, before SIGKILL.
constexpr int kEndWaitMs = 2000;

std::string script_dir() { return test_support::source_path("tests/loopback"); }

std::string script(std::string_view name) { return script_dir() + "/" + std::string(name); }

// Runs a program to its end; gives its exit status.
int run_to_end(const std::vector<std::string>& argv) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  if (pid < 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool accepts_connections(const std::string& address, std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  close(fd);
  return ok;
}

// Removes a folder made by this process when the process exits normally. Peers
// forked from it end through exec or _exit and never run it.
struct TemporaryFolderRemover {
  std::string path;
  pid_t owner = getpid();
  ~TemporaryFolderRemover() {
    if (getpid() != owner) return;
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

// Waits up to `limit_ms` for `pid` to end, through a pidfd; false if it still runs.
bool wait_for_end(pid_t pid, int limit_ms) {
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    while (poll(&p, 1, limit_ms) < 0 && errno == EINTR) {
    }
    close(pidfd);
  }
  int status = 0;
  pid_t got;
  while ((got = waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  return got == pid || (got < 0 && errno == ECHILD);
}

}  // namespace

std::string Certificates::pem(std::string_view name) const {
  return dir + "/" + std::string(name) + ".pem";
}
std::string Certificates::key(std::string_view name) const {
  return dir + "/" + std::string(name) + ".key";
}
std::string Certificates::chain(std::string_view name) const {
  return dir + "/" + std::string(name) + ".chain.pem";
}
std::string Certificates::spki_sha256_base64(std::string_view ca) const {
  std::ifstream in(dir + "/" + std::string(ca) + ".spki_sha256");
  std::string line;
  std::getline(in, line);
  return line;
}

Expected<Certificates> certificates() {
  static std::once_flag once;
  static Expected<Certificates> made = fail("not_made", "certificates were not made");
  std::call_once(once, [] {
    // Under ctest a fixture entry has made them once for the whole run.
    if (const char* shared = std::getenv("TAVRIN_TEST_CERTIFICATES"); shared != nullptr && *shared) {
      const std::string dir = shared;
      // The last file make_certs.py writes.
      if (access((dir + "/unknown_root.spki_sha256").c_str(), R_OK) == 0) {
        made = Certificates{dir};
        return;
      }
    }
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tavrin-certs-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      made = fail("io_failure", "mkdtemp failed for the test certificates");
      return;
    }
    const std::string dir = pattern;
    // Made for this process alone: removed when it exits.
    static TemporaryFolderRemover remover{dir};
    if (run_to_end({kPython, script("make_certs.py"), dir}) != 0) {
      made = fail("io_failure", "make_certs.py failed in " + dir);
      return;
    }
    made = Certificates{dir};
  });
  return made;
}

PeerProcess::PeerProcess(int pid, int stdin_fd, int stdout_fd, std::string address)
    : pid_(pid), stdin_fd_(stdin_fd), stdout_fd_(stdout_fd), address_(std::move(address)) {}

PeerProcess::PeerProcess(PeerProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      stdin_fd_(std::exchange(other.stdin_fd_, -1)),
      stdout_fd_(std::exchange(other.stdout_fd_, -1)),
      address_(std::move(other.address_)),
      port_(other.port_),
      pending_(std::move(other.pending_)),
      lines_(std::move(other.lines_)) {}

PeerProcess::~PeerProcess() {
  // Closing standard input asks the peer to end; SIGTERM asks again; a peer
  // that still runs after a bounded wait gets SIGKILL.
  if (stdin_fd_ >= 0) close(stdin_fd_);
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    if (!wait_for_end(pid_, kEndWaitMs)) {
      kill(pid_, SIGKILL);
      int status = 0;
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  if (stdout_fd_ >= 0) close(stdout_fd_);
}

Expected<PeerProcess> PeerProcess::start(std::vector<std::string> argv, std::string address,
                                         std::optional<std::uint16_t> port) {
  int in_pipe[2];
  int out_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0) return fail("io_failure", "pipe2 failed");
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    close(in_pipe[0]);
    close(in_pipe[1]);
    return fail("io_failure", "pipe2 failed");
  }
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // The peer ends with the test process even when the test crashes.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);
    dup2(in_pipe[0], STDIN_FILENO);
    dup2(out_pipe[1], STDOUT_FILENO);
    execv(args[0], args.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  if (pid < 0) {
    close(in_pipe[1]);
    close(out_pipe[0]);
    return fail("io_failure", "fork failed for " + argv[0]);
  }
  PeerProcess peer(pid, in_pipe[1], out_pipe[0], std::move(address));
  if (port) {
    peer.port_ = *port;
    // Bounded wait for a program that cannot tell its port: 10 s in 20 ms steps.
    for (int i = 0; i < 500; ++i) {
      if (accepts_connections(peer.address_, *port)) return peer;
      usleep(20'000);
    }
    return fail("timed_out", argv[0] + " did not listen on " + peer.authority());
  }
  const auto line = peer.wait_for_line("PORT ", std::chrono::seconds(10));
  if (!line) return fail("timed_out", argv[0] + " printed no port");
  peer.port_ = static_cast<std::uint16_t>(std::stoi(line->substr(5)));
  peer.lines_.clear();
  return peer;
}

std::string PeerProcess::authority() const { return address_ + ":" + std::to_string(port_); }

void PeerProcess::read_available(int timeout_ms) {
  pollfd p{stdout_fd_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return;
  char buffer[4096];
  const ssize_t n = read(stdout_fd_, buffer, sizeof buffer);
  if (n <= 0) return;
  pending_.append(buffer, static_cast<std::size_t>(n));
  std::size_t at;
  while ((at = pending_.find('\n')) != std::string::npos) {
    lines_.push_back(pending_.substr(0, at));
    pending_.erase(0, at + 1);
  }
}

std::vector<std::string> PeerProcess::lines() {
  read_available(0);
  return lines_;
}

std::optional<std::string> PeerProcess::wait_for_line(std::string_view prefix,
                                                      std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::size_t seen = 0;
  while (true) {
    for (; seen < lines_.size(); ++seen) {
      if (lines_[seen].starts_with(prefix)) return lines_[seen];
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    read_available(static_cast<int>(left.count()));
  }
}

Expected<PeerProcess> start_backend(std::string address, std::optional<std::string> tls_leaf,
                                    std::string alpn) {
  std::vector<std::string> argv{kPython, script("backend.py"), "--host", address};
  if (tls_leaf) {
    TAVRIN_TRY_ASSIGN(auto certs, certificates());
    argv.insert(argv.end(), {"--tls", certs.chain(*tls_leaf), certs.key(*tls_leaf), "--alpn", alpn});
  }
  return PeerProcess::start(std::move(argv), std::move(address));
}

Expected<PeerProcess> start_socks5(std::string address, std::vector<std::string> names) {
  std::vector<std::string> argv{kPython, script("socks5.py"), "--host", address};
  for (auto& n : names) argv.insert(argv.end(), {"--map", std::move(n)});
  return PeerProcess::start(std::move(argv), std::move(address));
}

Expected<PeerProcess> start_ws_server(std::string address, std::optional<std::string> tls_leaf) {
  std::vector<std::string> argv{kPython, script("ws_server.py"), "--host", address};
  if (tls_leaf) {
    TAVRIN_TRY_ASSIGN(auto certs, certificates());
    argv.insert(argv.end(), {"--tls", certs.chain(*tls_leaf), certs.key(*tls_leaf)});
  }
  return PeerProcess::start(std::move(argv), std::move(address));
}

Expected<PeerProcess> start_http_proxy(std::string address, std::vector<std::string> names) {
  std::vector<std::string> argv{kPython, script("http_proxy.py"), "--host", address};
  for (auto& n : names) argv.insert(argv.end(), {"--map", std::move(n)});
  return PeerProcess::start(std::move(argv), std::move(address));
}

std::uint16_t unused_port(const std::string& address) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
  bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  socklen_t len = sizeof sa;
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  close(fd);
  return ntohs(sa.sin_port);
}

}  // namespace tavrin::tests::loopback
