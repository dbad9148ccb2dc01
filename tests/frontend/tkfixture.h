// tkfixture: a fresh interpreter with Tk and the whole start-up for every test.
#pragma once

#include "gyrexrollgui.h"
#include "mainfuncseam.h"
#include "tclcall.h"

#include <gtest/gtest.h>
#include <tcl.h>
#include <tk.h>

#include <string>
#include <vector>

class tkfixture : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool found = (Tcl_FindExecutable("frontendtests"), true);
    (void)found;
    interp = Tcl_CreateInterp();
    ASSERT_EQ(Tcl_Init(interp), TCL_OK) << Tcl_GetStringResult(interp);
    ASSERT_EQ(Tk_Init(interp), TCL_OK) << Tcl_GetStringResult(interp);
    if (runstartup) {
      gyrexrollgui::startup(interp);
      script("update idletasks");
    }
  }
  void TearDown() override {
    gyrexrollgui::setmainfunc({});
    if (interp != nullptr) Tcl_DeleteInterp(interp);
  }

  // A constant script of the test itself (never user text: that goes through tclcall).
  std::string script(const char* text) {
    if (Tcl_EvalEx(interp, text, -1, TCL_EVAL_GLOBAL) != TCL_OK) {
      ADD_FAILURE() << text << ": " << Tcl_GetStringResult(interp);
      return {};
    }
    return Tcl_GetStringResult(interp);
  }
  std::string call(std::initializer_list<gyrexrollgui::tclword> words) {
    return gyrexrollgui::tclcall(interp, words);
  }
  // The elements of a Tcl list as texts.
  std::vector<std::string> listof(const std::string& list) {
    Tcl_Obj* obj = Tcl_NewStringObj(list.data(), static_cast<int>(list.size()));
    Tcl_IncrRefCount(obj);
    int count = 0;
    Tcl_Obj** items = nullptr;
    std::vector<std::string> out;
    if (Tcl_ListObjGetElements(interp, obj, &count, &items) == TCL_OK) {
      for (int i = 0; i < count; ++i) out.push_back(gyrexrollgui::tclutf8(items[i]));
    }
    Tcl_DecrRefCount(obj);
    return out;
  }

  bool runstartup = true;
  Tcl_Interp* interp = nullptr;
};
