// The HTTP transport against h2load: small GETs over one HTTP/2 connection
// (TLS, ALPN "h2") to the same loopback nghttpd, at one and at sixteen
// concurrent streams. Each side reports requests per second and the p50 and
// p99 latency of a request; the table gives our figures over h2load's.
//
// h2load measures from the first byte it writes to the end of the answer and
// does no certificate check; our figures include the whole transport stack
// (server trust, route lookup, bounded bodies, one task per stream on the
// runtime kit). Both sides open their connection inside the measured run.
//
// Bounded: each run makes at most kRequests requests and stops issuing new
// ones after kRunLimit; h2load is killed when it outlives kToolLimit. Every
// peer listens on 127.0.0.2 and is a child process started from an argument
// vector.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/client-protocol/http_transport.h"
#include "core/client-protocol/os_root_store.h"
#include "core/runtime/runtime.h"
#include "tests/loopback/loopback_peers.h"

extern char** environ;

namespace {

namespace cp = tavrin::client_protocol;
namespace loopback = tavrin::tests::loopback;
namespace runtime = tavrin::runtime;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kRequests = 4000;
constexpr int kWarmUp = 200;
constexpr auto kRunLimit = 20s;
constexpr auto kToolLimit = 60s;
constexpr std::size_t kBodyBytes = 128;
constexpr const char* kAddress = "127.0.0.2";
constexpr const char* kHost = "api.tavrin.test";
constexpr const char* kNghttpd = "/usr/sbin/nghttpd";
constexpr const char* kH2load = "/usr/bin/h2load";

struct Figures {
  int requests = 0;
  double per_second = 0;
  double p50_us = 0;
  double p99_us = 0;
};

double percentile(std::vector<double> sorted_values, double share) {
  if (sorted_values.empty()) return 0;
  std::sort(sorted_values.begin(), sorted_values.end());
  const auto at = static_cast<std::size_t>(share * static_cast<double>(sorted_values.size() - 1) + 0.5);
  return sorted_values[std::min(at, sorted_values.size() - 1)];
}

Figures figures_of(const std::vector<double>& latencies_us, double seconds) {
  Figures out;
  out.requests = static_cast<int>(latencies_us.size());
  out.per_second = seconds > 0 ? static_cast<double>(latencies_us.size()) / seconds : 0;
  out.p50_us = percentile(latencies_us, 0.50);
  out.p99_us = percentile(latencies_us, 0.99);
  return out;
}

// --- Our transport ---------------------------------------------------------

struct Shared {
  std::shared_ptr<cp::Network> network;
  std::string url;
  std::atomic<int> next{0};
  std::atomic<int> failed{0};
  int limit = 0;
  Clock::time_point deadline;
};

// One stream: requests one after another until the shared count or the
// deadline is reached, noting each latency in microseconds.
runtime::Async<void> stream_worker(std::shared_ptr<Shared> shared,
                                   std::shared_ptr<std::vector<double>> latencies) {
  constexpr cp::BodyBound kBound{"bench", 1 << 16, cp::BoundKind::bounded_named};
  for (;;) {
    if (shared->next.fetch_add(1) >= shared->limit || Clock::now() >= shared->deadline) break;
    cp::HttpRequest request;
    request.url = shared->url;
    const auto start = Clock::now();
    auto answer = co_await shared->network->send(std::move(request), kBound);
    const auto took = Clock::now() - start;
    if (!answer || answer->head.status != 200 || !answer->body ||
        answer->body->size() != kBodyBytes) {
      shared->failed.fetch_add(1);
      continue;
    }
    latencies->push_back(std::chrono::duration<double, std::micro>(took).count());
  }
}

std::optional<std::shared_ptr<cp::Network>> make_network(const loopback::Certificates& certs,
                                                         std::uint16_t port) {
  cp::ServerTrustPorts ports;
  ports.roots = std::make_shared<cp::PemRootStore>(std::vector<std::string>{certs.pem("public_root")});
  ports.pins_for_host = [](std::string_view) -> cp::SharedPins { return nullptr; };
  ports.report = [](std::string_view host, cp::TrustFailure failure) {
    std::fprintf(stderr, "transport_bench: trust failure %s for %.*s\n",
                 std::string(cp::trust_failure_word(failure)).c_str(), static_cast<int>(host.size()),
                 host.data());
  };
  cp::NetworkSettings settings;
  settings.trust = std::make_shared<cp::ServerTrust>(std::move(ports));
  settings.resolve = {std::string(kHost) + ":" + std::to_string(port) + ":" + kAddress};
  auto made = cp::Network::create(std::move(settings));
  if (!made) return std::nullopt;
  return std::move(*made);
}

// Runs `limit` requests over `streams` concurrent tasks on one new client, so
// the run opens its one connection itself. Nothing when a request failed.
std::optional<Figures> run_ours(const runtime::RuntimeHandle& handle,
                                const loopback::Certificates& certs, std::uint16_t port,
                                int streams, int limit) {
  auto network = make_network(certs, port);
  if (!network) return std::nullopt;
  auto shared = std::make_shared<Shared>();
  shared->network = *network;
  shared->url = "https://" + std::string(kHost) + ":" + std::to_string(port) + "/small";
  shared->limit = limit;
  const auto start = Clock::now();
  shared->deadline = start + kRunLimit;
  std::vector<std::shared_ptr<std::vector<double>>> per_stream;
  std::vector<runtime::TaskHandle> tasks;
  for (int i = 0; i < streams; ++i) {
    per_stream.push_back(std::make_shared<std::vector<double>>());
    tasks.push_back(handle.spawn(stream_worker(shared, per_stream.back())));
  }
  for (auto& task : tasks) {
    if (task.join_blocking(kRunLimit + 30s) != runtime::TaskEnd::completed) return std::nullopt;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (shared->failed.load() != 0) {
    std::fprintf(stderr, "transport_bench: %d requests failed\n", shared->failed.load());
    return std::nullopt;
  }
  std::vector<double> latencies;
  for (const auto& part : per_stream) latencies.insert(latencies.end(), part->begin(), part->end());
  return figures_of(latencies, seconds);
}

// --- h2load ----------------------------------------------------------------

// Runs `argv` with its output in `output_path`; nothing when it could not
// start, failed or outlived `limit` (then it is killed).
bool run_bounded(std::vector<std::string> argv, const std::string& output_path,
                 std::chrono::seconds limit) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  const auto deadline = Clock::now() + limit;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) return false;
    if (Clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      std::fprintf(stderr, "transport_bench: %s ran past its limit\n", argv[0].c_str());
      return false;
    }
    std::this_thread::sleep_for(10ms);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::optional<Figures> run_h2load(const std::string& dir, std::uint16_t port, int streams,
                                  int limit) {
  // h2load appends to its log, so each run has a fresh one.
  const std::string base = dir + "/h2load-" + std::to_string(streams) + "-" + std::to_string(limit);
  const std::string log = base + ".log";
  const std::string output = base + ".out";
  std::remove(log.c_str());
  const std::string url = "https://" + std::string(kHost) + ":" + std::to_string(port) + "/small";
  const bool ran = run_bounded({kH2load, "-n", std::to_string(limit), "-c", "1", "-t", "1", "-m",
                                std::to_string(streams), "--connect-to",
                                std::string(kAddress) + ":" + std::to_string(port),
                                "--log-file=" + log, url},
                               output, kToolLimit);
  std::ifstream text(output);
  std::stringstream whole;
  whole << text.rdbuf();
  if (!ran) {
    std::fprintf(stderr, "transport_bench: h2load failed:\n%s\n", whole.str().c_str());
    return std::nullopt;
  }
  // "finished in 412.34ms, 9700.12 req/s, 2.10MB/s"
  Figures out;
  const std::string report = whole.str();
  const auto finished = report.find("finished in ");
  const auto comma = report.find(", ", finished);
  if (finished == std::string::npos || comma == std::string::npos) return std::nullopt;
  out.per_second = std::strtod(report.c_str() + comma + 2, nullptr);
  // Each row: start time (us since the epoch), status, microseconds to the end.
  std::ifstream rows(log);
  std::vector<double> latencies;
  long long started = 0;
  int status = 0;
  double took_us = 0;
  while (rows >> started >> status >> took_us) {
    if (status != 200) {
      std::fprintf(stderr, "transport_bench: h2load saw status %d\n", status);
      return std::nullopt;
    }
    latencies.push_back(took_us);
  }
  out.requests = static_cast<int>(latencies.size());
  if (out.requests != limit) {
    std::fprintf(stderr, "transport_bench: h2load logged %d of %d requests\n", out.requests, limit);
    return std::nullopt;
  }
  out.p50_us = percentile(latencies, 0.50);
  out.p99_us = percentile(latencies, 0.99);
  return out;
}

int fail(const char* what) {
  std::fprintf(stderr, "transport_bench: %s\n", what);
  return 1;
}

}  // namespace

int main() {
  if (access(kNghttpd, X_OK) != 0 || access(kH2load, X_OK) != 0) {
    return fail("nghttpd and h2load are needed (packages nghttp2-server, nghttp2-client)");
  }
  auto certs = loopback::certificates();
  if (!certs) return fail(certs.error().message.c_str());
  const std::string docs = certs->dir + "/h2docs";
  mkdir(docs.c_str(), 0700);
  {
    std::ofstream small(docs + "/small", std::ios::binary | std::ios::trunc);
    small << std::string(kBodyBytes, 'x');
  }
  const std::uint16_t port = loopback::unused_port(kAddress);
  auto server = loopback::PeerProcess::start(
      {kNghttpd, "-a", kAddress, "-d", docs, std::to_string(port), certs->key("public_leaf"),
       certs->chain("public_leaf")},
      kAddress, port);
  if (!server) return fail(server.error().message.c_str());

  auto started = runtime::Runtime::start(runtime::RuntimeOptions{"bench-transport", 1, 4, nullptr});
  if (!started) return fail(started.error().message.c_str());
  std::unique_ptr<runtime::Runtime> rt = std::move(started).value();

  std::printf("transport_bench: %d GETs of %zu bytes over one HTTP/2 TLS connection to nghttpd on %s\n",
              kRequests, kBodyBytes, kAddress);
  std::printf("%-8s %-8s %9s %10s %10s %10s\n", "streams", "client", "requests", "req/s", "p50 us",
              "p99 us");
  int status = 0;
  for (const int streams : {1, 16}) {
    // A warm-up run for each side, then the measured one.
    (void)run_ours(rt->handle(), *certs, port, streams, kWarmUp);
    (void)run_h2load(certs->dir, port, streams, kWarmUp);
    const auto ours = run_ours(rt->handle(), *certs, port, streams, kRequests);
    const auto theirs = run_h2load(certs->dir, port, streams, kRequests);
    if (!ours || !theirs) {
      status = fail("a run failed");
      continue;
    }
    for (const auto& [name, f] : {std::pair{"tavrin", *ours}, std::pair{"h2load", *theirs}}) {
      std::printf("%-8d %-8s %9d %10.0f %10.1f %10.1f\n", streams, name, f.requests, f.per_second,
                  f.p50_us, f.p99_us);
    }
    std::printf("%-8d %-8s %9s %10.2f %10.2f %10.2f\n", streams, "ratio", "",
                ours->per_second / theirs->per_second, ours->p50_us / theirs->p50_us,
                ours->p99_us / theirs->p99_us);
  }
  std::printf("ratio: tavrin over h2load (req/s above 1 is faster; latency below 1 is faster)\n");
  return status;
}
