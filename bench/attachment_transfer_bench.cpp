// Attachment transfers against the curl command line tool: a 20 MB file sent
// from disk and a 20 MB file fetched to disk, over one HTTP/2 TLS connection
// to the same loopback nghttpd. Our side takes the roads attachments take in
// the transport: the upload streams the file through a file body source in
// 64 KiB frames (never holding it whole), the download reads the streamed
// answer piece by piece into a file. curl uploads with -T (streamed from the
// file) and downloads with -o. Each iteration is one whole transfer; the
// ratio printed is curl's time over ours, so 1 means the same throughput and
// above 1 faster than curl.
//
// curl's time includes its process start and its TLS handshake; ours opens a
// new client (and so a new connection) per transfer too. The peer listens on
// 127.0.0.2 and is started from an argument vector.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/run_tool.h"
#include "core/client-protocol/file_body_source.h"
#include "core/client-protocol/http_transport.h"
#include "core/client-protocol/os_root_store.h"
#include "core/runtime/block_on.h"
#include "core/runtime/runtime.h"
#include "tests/loopback/loopback_peers.h"

namespace {

namespace cp = tavrin::client_protocol;
namespace loopback = tavrin::tests::loopback;
namespace runtime = tavrin::runtime;

constexpr std::size_t kFileBytes = 20'000'000;
constexpr const char* kAddress = "127.0.0.2";
constexpr const char* kHost = "files.tavrin.test";
constexpr const char* kNghttpd = "/usr/sbin/nghttpd";
constexpr const char* kCurl = "/usr/bin/curl";

struct Fixture {
  std::optional<loopback::Certificates> certs;
  std::optional<loopback::PeerProcess> server;
  std::unique_ptr<runtime::Runtime> rt;
  std::string upload_path;
  std::string download_path;
  std::uint16_t port = 0;
  std::string error;

  Fixture() {
    auto made = loopback::certificates();
    if (!made) {
      error = made.error().message;
      return;
    }
    certs = std::move(*made);
    const std::string docs = certs->dir + "/transfer-docs";
    mkdir(docs.c_str(), 0700);
    std::vector<char> bytes(kFileBytes);
    std::mt19937 generator(11);
    for (auto& b : bytes) b = static_cast<char>(generator());
    std::ofstream(docs + "/big", std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::ofstream(docs + "/accepted", std::ios::trunc) << "{\"status\":\"ok\"}";
    upload_path = docs + "/big";
    download_path = certs->dir + "/transfer-copy";
    port = loopback::unused_port(kAddress);
    auto started = loopback::PeerProcess::start({kNghttpd, "-a", kAddress, "-d", docs, std::to_string(port),
                                                 certs->key("public_leaf"), certs->chain("public_leaf")},
                                                kAddress, port);
    if (!started) {
      error = started.error().message;
      return;
    }
    server.emplace(std::move(*started));
    auto runtime_made = runtime::Runtime::start(runtime::RuntimeOptions{"bench-transfer", 2, 4, nullptr});
    if (!runtime_made) {
      error = runtime_made.error().message;
      return;
    }
    rt = std::move(*runtime_made);
  }

  [[nodiscard]] std::string url(const char* path) const {
    return "https://" + std::string(kHost) + ":" + std::to_string(port) + path;
  }

  [[nodiscard]] std::shared_ptr<cp::Network> network() const {
    cp::ServerTrustPorts ports;
    ports.roots = std::make_shared<cp::PemRootStore>(std::vector<std::string>{certs->pem("public_root")});
    ports.pins_for_host = [](std::string_view) -> cp::SharedPins { return nullptr; };
    ports.report = [](std::string_view, cp::TrustFailure) {};
    cp::NetworkSettings settings;
    settings.trust = std::make_shared<cp::ServerTrust>(std::move(ports));
    settings.resolve = {std::string(kHost) + ":" + std::to_string(port) + ":" + kAddress};
    auto made = cp::Network::create(std::move(settings));
    return made ? std::move(*made) : nullptr;
  }
};

Fixture& fixture() {
  static Fixture made;
  return made;
}

runtime::Async<bool> upload_once(std::shared_ptr<cp::Network> network, std::string url, std::string path) {
  auto source = cp::FileBodySource::open_blocking(path, kFileBytes);
  if (!source) co_return false;
  cp::HttpRequest request;
  request.method = cp::HttpMethod::post;
  request.url = std::move(url);
  request.headers.set_text("Content-Type", "application/octet-stream");
  request.body_source = std::move(*source);
  constexpr cp::BodyBound kBound{"account_answer", 65'536, cp::BoundKind::bounded_named};
  auto answer = co_await network->send(std::move(request), kBound);
  co_return answer && answer->head.status == 200;
}

runtime::Async<bool> download_once(std::shared_ptr<cp::Network> network, std::string url, std::string path) {
  cp::HttpRequest request;
  request.url = std::move(url);
  constexpr cp::BodyBound kBound{"attachment_original", 104'857'600, cp::BoundKind::bounded_named};
  auto answer = co_await network->send_streaming(std::move(request), 60, cp::StreamingBound{kBound.limit, kBound});
  if (!answer || answer->head.status != 200) co_return false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) co_return false;
  std::size_t total = 0;
  bool ok = false;
  for (;;) {
    auto chunk = co_await answer->body->next_chunk();
    if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&chunk)) {
      if (::write(fd, bytes->data(), bytes->size()) != static_cast<ssize_t>(bytes->size())) break;
      total += bytes->size();
      continue;
    }
    ok = std::holds_alternative<cp::BodyEnd>(chunk) && total == kFileBytes;
    break;
  }
  ::close(fd);
  co_return ok;
}

// curl's own limit: a transfer of the file takes well under this.
constexpr std::chrono::seconds kToolLimit{120};

bool run_curl(std::vector<std::string> argv) {
  return tavrin::bench::run_tool(std::move(argv), fixture().certs->dir + "/curl.out", kToolLimit);
}

std::vector<std::string> curl_base(const Fixture& f) {
  return {kCurl, "-sS", "--fail", "--http2", "--cacert", f.certs->pem("public_root"), "--resolve",
          std::string(kHost) + ":" + std::to_string(f.port) + ":" + kAddress};
}

template <class Transfer>
void run_transfer(benchmark::State& state, Transfer transfer) {
  Fixture& f = fixture();
  if (!f.error.empty()) {
    state.SkipWithError(f.error.c_str());
    return;
  }
  for (auto _ : state) {
    if (!transfer(f)) {
      state.SkipWithError("a transfer failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kFileBytes));
}

void upload_tavrin(benchmark::State& state) {
  run_transfer(state, [](const Fixture& f) {
    auto done = runtime::block_on(f.rt->handle(), upload_once(f.network(), f.url("/accepted"), f.upload_path));
    return done && *done;
  });
}
void upload_curl(benchmark::State& state) {
  run_transfer(state, [](const Fixture& f) {
    auto argv = curl_base(f);
    for (const char* arg : {"-X", "POST", "-H", "Content-Type: application/octet-stream", "-T"}) argv.emplace_back(arg);
    argv.push_back(f.upload_path);
    argv.push_back(f.url("/accepted"));
    return run_curl(std::move(argv));
  });
}
void download_tavrin(benchmark::State& state) {
  run_transfer(state, [](const Fixture& f) {
    auto done = runtime::block_on(f.rt->handle(), download_once(f.network(), f.url("/big"), f.download_path));
    return done && *done;
  });
}
void download_curl(benchmark::State& state) {
  run_transfer(state, [](const Fixture& f) {
    auto argv = curl_base(f);
    argv.push_back("-o");
    argv.push_back(f.download_path);
    argv.push_back(f.url("/big"));
    return run_curl(std::move(argv));
  });
}

BENCHMARK(upload_tavrin)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(upload_curl)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(download_tavrin)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(download_curl)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return tavrin::bench::run_with_ratios(argc, argv, [](const tavrin::bench::RatioReporter& times) {
    for (const char* kind : {"upload", "download"}) {
      const auto ours = times.time_of(std::string(kind) + "_tavrin");
      const auto peer = times.time_of(std::string(kind) + "_curl");
      if (!ours || !peer) continue;
      std::printf("attachment %s of %zu bytes over HTTP/2: curl time / tavrin time = %.3f (goal >= 0.8)\n", kind,
                  kFileBytes, *peer / *ours);
    }
  });
}
