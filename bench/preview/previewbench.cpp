// reload1 as a key press in the width1 field runs it: a 127 x 255 PNG read and checked,
// resampled to 199 x 400, put into the photo, and the canvas built anew. Goal: a median of
// at most 5 ms, so that typing never lags behind a 60 Hz screen.
#include "gyrexrollgui.h"

#include "tclcall.h"
#include "testpng.h"

#include <benchmark/benchmark.h>
#include <tcl.h>
#include <tk.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace g = gyrexrollgui;

namespace {

// A picture with some structure and some noise, so that the PNG does not shrink to nothing.
std::vector<std::uint8_t> testpicture(std::uint32_t w, std::uint32_t h) {
  std::mt19937 random(1);
  std::vector<std::uint8_t> rgba;
  rgba.reserve(std::size_t{w} * h * 4);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      rgba.push_back(static_cast<std::uint8_t>(x * 2));
      rgba.push_back(static_cast<std::uint8_t>(y));
      rgba.push_back(static_cast<std::uint8_t>(random() & 0x3f));
      rgba.push_back(x < 100 ? 255 : 0);  // a transparent strip at the right
    }
  }
  return rgba;
}

void reload127x255(benchmark::State& state) {
  char folder[] = "/tmp/previewbench.XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    state.SkipWithError("no scratch folder");
    return;
  }
  const std::string path = std::string(folder) + "/front.png";
  testpng::writepng(path, 127, 255, testpicture(127, 255));

  Tcl_Interp* interp = Tcl_CreateInterp();
  if (Tcl_Init(interp) != TCL_OK || Tk_Init(interp) != TCL_OK) {
    state.SkipWithError(Tcl_GetStringResult(interp));
    Tcl_DeleteInterp(interp);
    return;
  }
  g::startup(interp);
  g::settext(interp, g::names::txtbox1, path);
  Tcl_EvalEx(interp, "update", -1, TCL_EVAL_GLOBAL);
  const bool drawn = state.range(0) != 0;
  for (auto _ : state) {
    const std::optional<g::reloadresult> result = g::reload1();
    if (!result || result->sw != 199 || result->sh != 400) {
      state.SkipWithError("the preview is not 199 x 400");
      break;
    }
    // The event loop then maps and draws the new canvas before the next key press comes:
    // timed only when asked for, since it happens after reload1.
    if (!drawn) state.PauseTiming();
    Tcl_EvalEx(interp, "update", -1, TCL_EVAL_GLOBAL);
    if (!drawn) state.ResumeTiming();
  }
  Tcl_EvalEx(interp, "destroy .", -1, TCL_EVAL_GLOBAL);
  Tcl_DeleteInterp(interp);
  std::filesystem::remove_all(folder);
}
// Argument 0: reload1 alone (the goal); 1: with the drawing that follows it.
BENCHMARK(reload127x255)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
  Tcl_FindExecutable(argv[0]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
