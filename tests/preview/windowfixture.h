// A fresh window per test: an interpreter with Tk, the program's start-up, message boxes
// replaced by a recorder, and a scratch folder for pictures.
#pragma once

#include "gyrexrollgui.h"
#include "tclcall.h"
#include "testpng.h"
#include "tkdndrepair.h"

#include <gtest/gtest.h>
#include <tcl.h>
#include <tk.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace g = gyrexrollgui;

class windowtest : public ::testing::Test {
 protected:
  void SetUp() override {
    interp = Tcl_CreateInterp();
    ASSERT_EQ(Tcl_Init(interp), TCL_OK) << Tcl_GetStringResult(interp);
    ASSERT_EQ(Tk_Init(interp), TCL_OK) << Tcl_GetStringResult(interp);
    g::startup(interp);
    // Message boxes answer at once and leave their options in ::shown.
    script("proc tk_messageBox {args} {lappend ::shown $args; return ok}; set ::shown {}");
    script("update");
    char pattern[] = "/tmp/previewtest.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    tmp = pattern;
  }

  void TearDown() override {
    Tcl_EvalEx(interp, "destroy .", -1, TCL_EVAL_GLOBAL);
    Tcl_DeleteInterp(interp);
    std::filesystem::remove_all(tmp);
  }

  // A constant script of the test; never holds data.
  std::string script(const char* text) {
    EXPECT_EQ(Tcl_EvalEx(interp, text, -1, TCL_EVAL_GLOBAL), TCL_OK) << Tcl_GetStringResult(interp);
    return g::tclutf8(Tcl_GetObjResult(interp));
  }
  std::string call(std::initializer_list<g::tclword> words) { return g::tclcall(interp, words); }

  // A picture of one colour, w by h, in the scratch folder.
  std::string picture(const std::string& name, std::uint32_t w, std::uint32_t h,
                      std::vector<std::uint8_t> rgba = {200, 100, 50, 255}) {
    const std::filesystem::path path = std::filesystem::path(tmp) / std::filesystem::u8path(name);
    std::filesystem::create_directories(path.parent_path());
    std::vector<std::uint8_t> pixels;
    pixels.reserve(std::size_t{w} * h * 4);
    for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
      pixels.insert(pixels.end(), rgba.begin(), rgba.begin() + 4);
    }
    testpng::writepng(path.string(), w, h, pixels);
    return path.string();
  }

  // What the window shows of the preview.
  struct preview {
    bool stands = false;
    std::string canvasid;       // X window of the canvas
    std::string size;           // canvas "width height"
    std::string photosize;      // imgphoto1 "width height"
    std::string topleft;        // imgphoto1's top left pixel "r g b"
    std::vector<std::string> markers;  // coords of each line item
    bool operator==(const preview&) const = default;
  };
  preview showing() {
    preview p;
    p.stands = call({"winfo", "exists", g::names::canvas1}) == "1";
    if (call({"lsearch", "-exact", script("image names"), g::names::imgphoto1}) != "-1") {
      p.photosize = call({"image", "width", g::names::imgphoto1}) + " " +
                    call({"image", "height", g::names::imgphoto1});
      p.topleft = call({g::names::imgphoto1, "get", 0, 0});
    }
    if (!p.stands) return p;
    p.canvasid = call({"winfo", "id", g::names::canvas1});
    p.size = call({g::names::canvas1, "cget", "-width"}) + " " +
             call({g::names::canvas1, "cget", "-height"});
    Tcl_Obj* items = g::tclcallobj(interp, {g::names::canvas1, "find", "all"});
    int count = 0;
    Tcl_Obj** item = nullptr;
    Tcl_ListObjGetElements(interp, items, &count, &item);
    for (int i = 0; i < count; ++i) {
      if (call({g::names::canvas1, "type", item[i]}) == "line") {
        p.markers.push_back(call({g::names::canvas1, "coords", item[i]}));
      }
    }
    Tcl_DecrRefCount(items);
    return p;
  }

  // The message boxes shown since the last call, each as its option list.
  std::vector<std::string> messages() {
    Tcl_Obj* shown = Tcl_GetVar2Ex(interp, "::shown", nullptr, TCL_GLOBAL_ONLY);
    int count = 0;
    Tcl_Obj** box = nullptr;
    Tcl_ListObjGetElements(interp, shown, &count, &box);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(g::tclutf8(box[i]));
    script("set ::shown {}");
    return out;
  }

  Tcl_Interp* interp = nullptr;
  std::string tmp;
};

// The size refusals as the message box gets them.
inline const std::string widthmessage =
    "-title error -message {front image width over. >127} -icon info -type ok";
inline const std::string heightmessage =
    "-title error -message {front image height over. >255} -icon info -type ok";
