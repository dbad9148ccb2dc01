/*
 * Counts boxes around the Tcl call that runs them, so handlers running meanwhile can ask.
 */
#include "modalbox.h"

namespace gyrexrollgui {

namespace {

int openmodals = 0;
std::uint64_t openedmodals = 0;

}  // namespace

std::string runmodal(Tcl_Interp* interp, std::initializer_list<tclword> words) {
  struct opened {
    opened() {
      ++openmodals;
      ++openedmodals;
    }
    // Runs even if `tclcall` throws; otherwise `modalopen` would stay true.
    ~opened() { --openmodals; }
  } box;
  return tclcall(interp, words);
}

bool modalopen() { return openmodals > 0; }

std::uint64_t modalsopened() { return openedmodals; }

}  // namespace gyrexrollgui
