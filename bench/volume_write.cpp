// Writing blocks to a volume file against a plain sequential write of the same bytes to the
// same file system, write verification on in both (the volume is flushed at its free-list
// checkpoints and at close, the plain file at close). Each iteration writes 10 MB: 320
// records of 32,768 bytes of incompressible data (65 pages each).
//
//   cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DQV_BENCH=ON -DQV_TESTS=OFF
//   cmake --build build/bench -j2 --target bench_volume_write
//   QV_BENCH_DIR=/some/dir build/bench/bench_volume_write
//
// The ratio of the two bytes_per_second figures is the volume write's share of the plain
// write's throughput.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/program_state.h"
#include "catalog/backup_set.h"
#include "host/critical_error.h"
#include "host/posix_host.h"
#include "volume/volume_ops.h"

namespace {

constexpr int kBlocks = 320;

std::string BenchDir() {
  const char* dir = std::getenv("QV_BENCH_DIR");
  std::string d = std::string(dir ? dir : "/tmp") + "/qv_volume_write";
  std::filesystem::create_directories(d + "/a");
  return d;
}

std::vector<qv::volume::BlockRecord> Records() {
  std::vector<qv::volume::BlockRecord> out(kBlocks);
  std::mt19937 rng(11);
  for (int i = 0; i < kBlocks; ++i) {
    auto& r = out[static_cast<size_t>(i)];
    r.Header.Version = 1;
    r.Header.Generation = 1;
    r.Header.BlockNumber = i + 1;
    r.Header.FileSize = kBlocks * qv::volume::kBlockSize;
    r.Header.DriveLetter = 'C';
    r.Path = "\\BENCH\\FILE.BIN";
    r.Data.resize(qv::volume::kBlockSize);
    for (auto& b : r.Data) b = static_cast<uint8_t>(rng());
    qv::volume::FinishBlockHeader(r);
    qv::volume::SetBlockChecksum(r);
  }
  return out;
}

void BM_VolumeWrite(benchmark::State& state) {
  const std::string dir = BenchDir();
  qv::PosixHostConfig config;
  config.drives = "A=" + dir + "/a,C=" + dir;
  config.working_dir = dir;
  std::string error;
  auto host = qv::PosixHost::Create(config, &error);
  if (!host) {
    state.SkipWithError(error.c_str());
    return;
  }
  qv::ScopedHost use(host.get());
  qv::catalog::RegisterEngineTypes();
  qv::SetVerify(std::getenv("QV_BENCH_NOVERIFY") == nullptr);
  const auto records = Records();
  int64_t bytes = 0;
  for (auto _ : state) {
    qv::catalog::BackupSet set("C", "*.*", "");
    set.base_name = "BENCH";
    set.dest_drive = 'A';
    set.statistics.SetLong(qv::catalog::SetStatistics::kPendingBytes, 2 * 10485760);
    qv::SetCurrentSet(&set);
    qv::AbortFlag() = false;
    qv::volume::RunContext run(set);
    for (const auto& r : records) {
      run.transfer = r;
      std::unique_ptr<qv::volume::ChunkLocator> locator;
      qv::volume::StoreBlock(run, locator);
      if (!locator) {
        state.SkipWithError("a block was not stored");
        break;
      }
      bytes += static_cast<int64_t>(r.Header.PageCount) * qv::volume::kPageSize;
    }
    qv::volume::Close(*set.volumes().current);
    set.volumes().current = nullptr;
    qv::SetCurrentSet(nullptr);
  }
  state.SetBytesProcessed(bytes);
  qv::SetVerify(false);
}
BENCHMARK(BM_VolumeWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// state.range(0): flush every that many bytes as well (0: only at close), to show what the
// volume's checkpoint flushes cost by themselves.
void BM_PlainWrite(benchmark::State& state) {
  const int64_t flush_every = state.range(0);
  const std::string path = BenchDir() + "/a/PLAIN.BIN";
  const auto records = Records();
  std::vector<uint8_t> page(static_cast<size_t>(records[0].Header.PageCount) *
                            qv::volume::kPageSize);
  int64_t bytes = 0;
  for (auto _ : state) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int64_t since = 0;
    for (const auto& r : records) {
      std::copy(r.Data.begin(), r.Data.end(), page.begin());
      if (::write(fd, page.data(), page.size()) != static_cast<ssize_t>(page.size())) {
        state.SkipWithError("write failed");
        break;
      }
      bytes += static_cast<int64_t>(page.size());
      since += static_cast<int64_t>(page.size());
      if (flush_every > 0 && since > flush_every) {
        ::fdatasync(fd);
        since = 0;
      }
    }
    ::fdatasync(fd);
    ::close(fd);
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_PlainWrite)
    ->Arg(0)
    ->Arg(10240 * qv::volume::kPageSize)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace
