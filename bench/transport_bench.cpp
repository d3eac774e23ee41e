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
// Repeated: after one warm-up run per side, the two sides take turns for
// --repetitions runs (5 by default), so that both meet the same machine
// noise. The table gives each figure's median over the runs and its spread
// (lowest and highest); the ratios are of the medians, with the spread of the
// per-run ratios beside them.
//
// Bounded: each run makes at most --requests requests (4000 by default) and
// stops issuing new ones after kRunLimit; h2load is killed when it outlives
// kToolLimit. Every peer listens on 127.0.0.2 and is a child process started
// from an argument vector.
//
//   bench_transport [--repetitions=N] [--requests=N]

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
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
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/run_tool.h"
#include "core/client-protocol/http_transport.h"
#include "core/client-protocol/os_root_store.h"
#include "core/runtime/runtime.h"
#include "tests/loopback/loopback_peers.h"

namespace {

namespace cp = tavrin::client_protocol;
namespace loopback = tavrin::tests::loopback;
namespace runtime = tavrin::runtime;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kDefaultRequests = 4000;
constexpr int kDefaultRepetitions = 5;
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
  // Processor time (user and system) per request, in microseconds: ours is
  // the whole bench process's (its runtime and the transport's I/O thread),
  // h2load's its own. Less sensitive than wall time to a busy machine.
  double cpu_us = 0;
};

// Processor time used so far by this process, or by its ended and reaped
// children, in microseconds.
double cpu_us_of(int who) {
  rusage usage{};
  getrusage(who, &usage);
  auto us = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec); };
  return us(usage.ru_utime) + us(usage.ru_stime);
}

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
  const double cpu_before = cpu_us_of(RUSAGE_SELF);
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
  const double cpu = cpu_us_of(RUSAGE_SELF) - cpu_before;
  std::vector<double> latencies;
  for (const auto& part : per_stream) latencies.insert(latencies.end(), part->begin(), part->end());
  Figures out = figures_of(latencies, seconds);
  out.cpu_us = out.requests > 0 ? cpu / out.requests : 0;
  return out;
}

// --- h2load ----------------------------------------------------------------

std::optional<Figures> run_h2load(const std::string& dir, std::uint16_t port, int streams,
                                  int limit) {
  // h2load appends to its log, so each run has a fresh one.
  const std::string base = dir + "/h2load-" + std::to_string(streams) + "-" + std::to_string(limit);
  const std::string log = base + ".log";
  const std::string output = base + ".out";
  std::remove(log.c_str());
  const std::string url = "https://" + std::string(kHost) + ":" + std::to_string(port) + "/small";
  const double cpu_before = cpu_us_of(RUSAGE_CHILDREN);
  const bool ran = tavrin::bench::run_tool({kH2load, "-n", std::to_string(limit), "-c", "1", "-t", "1", "-m",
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
  out.cpu_us = (cpu_us_of(RUSAGE_CHILDREN) - cpu_before) / out.requests;
  return out;
}

int fail(const char* what) {
  std::fprintf(stderr, "transport_bench: %s\n", what);
  return 1;
}

// The median and the spread of one figure over the repetitions.
using tavrin::bench::Spread;
using tavrin::bench::spread_of;

template <class F>
Spread spread_over(const std::vector<Figures>& runs, F figure) {
  std::vector<double> values;
  for (const auto& run : runs) values.push_back(figure(run));
  return spread_of(std::move(values));
}

std::string shown(const Spread& s, int decimals) {
  char text[96];
  std::snprintf(text, sizeof text, "%.*f [%.*f-%.*f]", decimals, s.median, decimals, s.low, decimals,
                s.high);
  return text;
}

// "--name=N" with N in 1..limit; `fallback` when absent; nothing when bad.
std::optional<int> int_option(int argc, char** argv, std::string_view name, int fallback, int limit) {
  const std::string prefix = "--" + std::string(name) + "=";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!arg.starts_with(prefix)) continue;
    char* end = nullptr;
    const long value = std::strtol(argv[i] + prefix.size(), &end, 10);
    if (end == argv[i] + prefix.size() || *end != '\0' || value < 1 || value > limit) return std::nullopt;
    return static_cast<int>(value);
  }
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  const auto repetitions = int_option(argc, argv, "repetitions", kDefaultRepetitions, 100);
  const auto requests = int_option(argc, argv, "requests", kDefaultRequests, 1'000'000);
  if (!repetitions || !requests) return fail("usage: bench_transport [--repetitions=N] [--requests=N]");
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!arg.starts_with("--repetitions=") && !arg.starts_with("--requests=")) {
      return fail("usage: bench_transport [--repetitions=N] [--requests=N]");
    }
  }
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

  std::printf(
      "transport_bench: %d GETs of %zu bytes over one HTTP/2 TLS connection to nghttpd on %s, "
      "%d runs per side: median [lowest-highest]\n",
      *requests, kBodyBytes, kAddress, *repetitions);
  std::printf("%-8s %-8s %-26s %-26s %-26s %-22s\n", "streams", "client", "req/s", "p50 us", "p99 us",
              "cpu us/request");
  int status = 0;
  for (const int streams : {1, 16}) {
    // A warm-up run for each side, then the measured ones, taking turns.
    (void)run_ours(rt->handle(), *certs, port, streams, kWarmUp);
    (void)run_h2load(certs->dir, port, streams, kWarmUp);
    std::vector<Figures> ours;
    std::vector<Figures> theirs;
    for (int run = 0; run < *repetitions; ++run) {
      const auto mine = run_ours(rt->handle(), *certs, port, streams, *requests);
      const auto tool = run_h2load(certs->dir, port, streams, *requests);
      if (!mine || !tool) break;
      ours.push_back(*mine);
      theirs.push_back(*tool);
    }
    if (static_cast<int>(ours.size()) != *repetitions) {
      status = fail("a run failed");
      continue;
    }
    for (const auto& [name, runs] : {std::pair{"tavrin", &ours}, std::pair{"h2load", &theirs}}) {
      std::printf("%-8d %-8s %-26s %-26s %-26s %-22s\n", streams, name,
                  shown(spread_over(*runs, [](const Figures& f) { return f.per_second; }), 0).c_str(),
                  shown(spread_over(*runs, [](const Figures& f) { return f.p50_us; }), 1).c_str(),
                  shown(spread_over(*runs, [](const Figures& f) { return f.p99_us; }), 1).c_str(),
                  shown(spread_over(*runs, [](const Figures& f) { return f.cpu_us; }), 1).c_str());
    }
    // The ratio of the medians, and the spread of the runs' own ratios.
    auto ratio = [&](auto figure) {
      std::vector<double> per_run;
      for (std::size_t i = 0; i < ours.size(); ++i) per_run.push_back(figure(ours[i]) / figure(theirs[i]));
      Spread out = spread_of(std::move(per_run));
      out.median = spread_over(ours, figure).median / spread_over(theirs, figure).median;
      return out;
    };
    std::printf("%-8d %-8s %-26s %-26s %-26s %-22s\n", streams, "ratio",
                shown(ratio([](const Figures& f) { return f.per_second; }), 2).c_str(),
                shown(ratio([](const Figures& f) { return f.p50_us; }), 2).c_str(),
                shown(ratio([](const Figures& f) { return f.p99_us; }), 2).c_str(),
                shown(ratio([](const Figures& f) { return f.cpu_us; }), 2).c_str());
  }
  std::printf(
      "ratio: tavrin over h2load (req/s above 1 is faster; latency and cpu below 1 are faster)\n");
  return status;
}
