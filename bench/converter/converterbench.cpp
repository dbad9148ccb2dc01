// converterbench: a whole conversion of a 127 x 255 opaque picture of many colours, beside the
// floor that no conversion can avoid: writing a buffer of the VOX file's size to a new file in
// the same folder, flushed and renamed as the converter does it.
//
//   converterbench                       the timings (use --benchmark_repetitions=N
//                                        --benchmark_report_aggregates_only=true for medians)
//   converterbench --peakmemory defaults one conversion only, then prints the peak resident
//   converterbench --peakmemory removehide  memory of the process (getrusage) and the file size
#include "filewrite.h"
#include "gyrexroll.h"
#include "testpng.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A folder with the test picture, made once.
struct benchfolder {
  std::filesystem::path path;
  std::string picpath;
  std::string voxpath;
  benchfolder() {
    std::string name = (std::filesystem::temp_directory_path() / "gyrexbenchXXXXXX").string();
    path = mkdtemp(name.data());
    picpath = (path / "front.png").string();
    voxpath = (path / "front.vox").string();
    const std::uint32_t w = 127, h = 255;
    std::vector<std::uint8_t> rgba;
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x)
        rgba.insert(rgba.end(), {static_cast<std::uint8_t>(x * 2), static_cast<std::uint8_t>(y),
                                 static_cast<std::uint8_t>((x * 7 + y * 3) % 256), 255});
    testpng::writepng(picpath, w, h, rgba);
  }
  ~benchfolder() { std::filesystem::remove_all(path); }
};

benchfolder& folder() {
  static benchfolder f;
  return f;
}

void convert(bool removehide) {
  gyrexroll::mainfunc(folder().picpath, folder().voxpath, 0, 3, removehide, 7, 45);
}

void BM_convertdefaults(benchmark::State& state) {
  for (auto _ : state) convert(false);
  state.counters["filebytes"] = static_cast<double>(std::filesystem::file_size(folder().voxpath));
}
BENCHMARK(BM_convertdefaults)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_convertremovehide(benchmark::State& state) {
  for (auto _ : state) convert(true);
  state.counters["filebytes"] = static_cast<double>(std::filesystem::file_size(folder().voxpath));
}
BENCHMARK(BM_convertremovehide)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor for the file that a conversion with or without removal of hidden voxels writes.
void BM_floor(benchmark::State& state) {
  convert(state.range(0) != 0);
  std::vector<std::uint8_t> buf(std::filesystem::file_size(folder().voxpath), 1);
  std::string path = (folder().path / "floor.vox").string();
  for (auto _ : state) gyrexroll::writefilesafely(path, buf);
  state.counters["filebytes"] = static_cast<double>(buf.size());
}
BENCHMARK(BM_floor)->ArgName("removehide")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int peakmemory(const std::string& which) {
  convert(which == "removehide");
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  std::printf("conversion (%s): peak resident %ld KB, file %ju bytes\n", which.c_str(),
              use.ru_maxrss,
              static_cast<std::uintmax_t>(std::filesystem::file_size(folder().voxpath)));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--peakmemory") return peakmemory(argv[2]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
