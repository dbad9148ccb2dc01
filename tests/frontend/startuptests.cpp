// Start-up: the window, its seventeen controls, their bindings and defaults, the icon, the
// handling of X errors from other programs' windows, and the start-up that fails without tkdnd.
#include "tkfixture.h"

#include "gyrexrollgui.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>
#include <tk.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using gyrexrollgui::module;
namespace names = gyrexrollgui::names;

// Tk reports a width and height of 1 for a window that has not been laid out, so 1024 and 800 show
// that the layout has run by now, not just that a size was asked for.
TEST_F(tkfixture, windowhastitleandsize) {
  EXPECT_EQ(call({"wm", "title", "."}), "Zad avezedev urevo va zoz");
  EXPECT_EQ(call({"winfo", "width", "."}), "1024");
  EXPECT_EQ(call({"winfo", "height", "."}), "800");
  EXPECT_EQ(call({"wm", "state", "."}), "normal");
}

// One expected control. The options are compared through cget and x and y through winfo, so an
// option left out of a row is simply not checked.
struct controlrow {
  std::string name;
  std::string tkclass;
  std::vector<std::pair<std::string, std::string>> options;
  int x, y;
};

// The rows serve twice: their names in sequence against the children of the root, then each row
// against the live widget. A new control therefore needs a row at its place in the creation order,
// not just anywhere.
TEST_F(tkfixture, controlsstandasthetablesays) {
  const std::vector<controlrow> rows = {
      {names::txtbox1, "Entry", {{"-width", "44"}, {"-bd", "2"}, {"-relief", "sunken"}}, 30, 25},
      {names::btnfile1, "Button", {{"-text", "..."}, {"-width", "4"}}, 770, 20},
      {names::btnreload1, "Button", {{"-text", "reload"}, {"-width", "7"}}, 880, 20},
      {names::labelframe, "Labelframe",
       {{"-text", ""}, {"-labelanchor", "n"}, {"-width", "960"}, {"-height", "90"}}, 30, 105},
      {names::labelframe1, "Labelframe",
       {{"-text", ""}, {"-labelanchor", "n"}, {"-width", "400"}, {"-height", "400"}}, 100, 300},
      {names::btnrun, "Button", {{"-text", "convert vox file"}}, 740, 110},
      {names::lbl1, "Label", {{"-text", "width1"}, {"-justify", "right"}, {"-width", "10"}}, 50,
       220},
      {names::txtbox1w1, "Entry", {{"-width", "6"}, {"-bd", "2"}, {"-relief", "sunken"}}, 220,
       220},
      {names::lbl11, "Label", {{"-text", "[Enter]"}, {"-justify", "left"}}, 340, 220},
      {names::lbld1, "Label", {{"-text", "d1"}, {"-justify", "right"}}, 50, 120},
      {names::txtboxd1, "Entry", {{"-width", "4"}, {"-bd", "2"}, {"-relief", "sunken"}}, 100, 120},
      {names::ckrm, "Checkbutton", {{"-variable", names::blnhide}, {"-text", "remove hide"}}, 200,
       120},
      {names::lblrot1, "Label", {{"-text", "rot1"}, {"-justify", "right"}}, 410, 120},
      {names::txtboxrot1, "Entry", {{"-width", "4"}, {"-bd", "2"}, {"-relief", "sunken"}}, 480,
       120},
      {names::lbln1x, "Label", {{"-text", "x"}, {"-justify", "right"}}, 580, 120},
      {names::lbln1, "Label", {{"-text", "n1"}, {"-justify", "right"}}, 620, 120},
      {names::txtboxn1, "Entry", {{"-width", "4"}, {"-bd", "2"}, {"-relief", "sunken"}}, 660, 120},
  };
  // The children of the root, in creation order, are exactly these seventeen.
  std::vector<std::string> expected;
  for (const controlrow& row : rows) expected.push_back(row.name);
  // Tk lists children in stacking order, lowest first, which equals creation order as long as
  // nothing is raised or lowered.
  EXPECT_EQ(listof(call({"winfo", "children", "."})), expected);

  for (const controlrow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(call({"winfo", "class", row.name}), row.tkclass);
    // Tk hands back option values as text, so numbers are written as strings and must match in
    // spelling too.
    for (const auto& [option, value] : row.options) {
      EXPECT_EQ(call({row.name, "cget", option}), value) << option;
    }
    // With place as the manager, the x and y below are the coordinates given at start-up. Under
    // pack or grid they would be worked out from the other widgets.
    EXPECT_EQ(call({"winfo", "manager", row.name}), "place");
    EXPECT_EQ(call({"winfo", "x", row.name}), std::to_string(row.x));
    EXPECT_EQ(call({"winfo", "y", row.name}), std::to_string(row.y));
  }
  // The frames keep their own size.
  EXPECT_EQ(call({"pack", "propagate", names::labelframe}), "0");
  // With propagation on, a widget packed inside would resize the frame to fit itself, and the 960
  // by 90 and 400 by 400 areas would be lost.
  EXPECT_EQ(call({"pack", "propagate", names::labelframe1}), "0");
  EXPECT_EQ(call({"winfo", "width", names::labelframe}), "960");
  EXPECT_EQ(call({"winfo", "height", names::labelframe1}), "400");
}

// These texts matter to the conversion: an empty width1 is taken as 0 and n1 less one becomes
// numrot, so the fields as they start give the request 0, 3, false, 7, 45.
TEST_F(tkfixture, fieldsstartwiththedefaults) {
  EXPECT_EQ(gyrexrollgui::entrytext(interp, names::txtbox1), "");
  EXPECT_EQ(gyrexrollgui::entrytext(interp, names::txtbox1w1), "");
  EXPECT_EQ(gyrexrollgui::entrytext(interp, names::txtboxd1), "3");
  EXPECT_EQ(gyrexrollgui::entrytext(interp, names::txtboxrot1), "45");
  EXPECT_EQ(gyrexrollgui::entrytext(interp, names::txtboxn1), "8");
  EXPECT_EQ(call({"set", names::blnhide}), "0");
  // Ticking the box is what sets the variable.
  call({names::ckrm, "invoke"});
  EXPECT_EQ(call({"set", names::blnhide}), "1");
  // No preview yet.
  EXPECT_EQ(call({"winfo", "exists", names::canvas1}), "0");
  // The module's own record has to agree with the window: no canvas, no image and empty paths
  // until a picture is loaded.
  EXPECT_FALSE(module().canvas1);
  EXPECT_FALSE(module().imgphoto1);
  EXPECT_EQ(module().fname1, "");
  EXPECT_EQ(module().dir1, "");
  // module() is called without an interpreter, so this checks that its state belongs to this
  // test's interpreter and not to one from another test.
  EXPECT_EQ(module().interp, interp);
}

TEST_F(tkfixture, settextreplacesthewholetextandkeepsitplain) {
  const std::vector<std::string> texts = {"8", "",
                                          "[exec touch /tmp/gyrexsettext] {a b} $x \"q\" \\n"};
  for (const std::string& text : texts) {
    // The old text goes in first so that leftovers would show. For the empty string in particular,
    // this tells a cleared field from one that was never filled.
    gyrexrollgui::settext(interp, names::txtboxn1, "old text");
    gyrexrollgui::settext(interp, names::txtboxn1, text);
    EXPECT_EQ(gyrexrollgui::entrytext(interp, names::txtboxn1), text);
  }
  // The third text holds a command substitution. Had settext built a script from it, evaluating
  // that script would have created this file.
  EXPECT_FALSE(std::filesystem::exists("/tmp/gyrexsettext"));
}

TEST_F(tkfixture, handlersareboundonthecontrols) {
  const std::vector<std::tuple<std::string, std::string, std::string>> bindings = {
      {names::txtbox1, "<<Drop>>", "drop1 %D"},
      {names::btnfile1, "<Button-1>", "filedlg1"},
      {names::btnreload1, "<Button-1>", "reloadfunc1"},
      {names::labelframe1, "<<Drop>>", "drop1 %D"},
      {names::btnrun, "<Button-1>", "convertvox"},
      {names::txtbox1w1, "<KeyPress>", "setwidth1"},
  };
  for (const auto& [control, event, handler] : bindings) {
    // bind with a widget and an event but no script returns the script already bound, so the
    // handler's name and its arguments are compared as text.
    EXPECT_EQ(call({"bind", control, event}), handler) << control << " " << event;
  }
  // Registered for files alone (DND_Files, in the X names tkdnd gives it).
  const std::string filetypes = call({"tkdnd::platform_specific_types", "DND_Files"});
  // The expected types are asked of tkdnd itself, which keeps platform names out of the test. Both
  // drop targets must hold the same list.
  EXPECT_EQ(call({"bind", names::txtbox1, "<<DropTargetTypes>>"}), filetypes);
  EXPECT_EQ(call({"bind", names::labelframe1, "<<DropTargetTypes>>"}), filetypes);
  // The buttons carry no command; the other fields and the check box no binding.
  for (const std::string& button :
       {names::btnfile1, names::btnreload1, names::btnrun, names::ckrm}) {
    // Tk runs a button's -command on release, while these bindings act on the press. Having both
    // would make one click act twice.
    EXPECT_EQ(call({button, "cget", "-command"}), "") << button;
  }
  for (const std::string& quiet :
       {names::txtboxd1, names::txtboxrot1, names::txtboxn1, names::ckrm}) {
    // bind with a widget alone lists the events bound on it, so an empty result means none at all.
    EXPECT_EQ(call({"bind", quiet}), "") << quiet;
  }
}

// A failing handler writes to the error output and lets the event go on: the key still
// reaches the field, and no error dialog comes up.
TEST_F(tkfixture, failinghandlerletsthekeythrough) {
  // The binding finds its command by name when the key arrives, so registering the same name again
  // swaps the handler without touching the binding.
  gyrexrollgui::registercommand(interp, "setwidth1", [](int, Tcl_Obj* const*) {
    throw std::runtime_error("width handler failed");
  });
  // Tk delivers key events to the window with the focus, so the field must hold it before the key
  // is generated.
  script("focus -force .txtbox1w1; update");
  testing::internal::CaptureStderr();
  script("event generate .txtbox1w1 <KeyPress> -keysym 5; update");
  const std::string errors = testing::internal::GetCapturedStderr();
  // The widget's own binding runs before the Entry class binding that inserts the character. An
  // error reaching Tk would end that chain and leave the field empty.
  EXPECT_EQ(gyrexrollgui::entrytext(interp, names::txtbox1w1), "5");
  EXPECT_NE(errors.find("width handler failed"), std::string::npos) << errors;
  EXPECT_EQ(call({"winfo", "exists", ".bgerrorDialog"}), "0");
}

TEST_F(tkfixture, backgrounderrorsgotostderr) {
  testing::internal::CaptureStderr();
  // A script run by after has no caller to receive its error, so Tcl reports it in the background.
  // The update runs both the timer and that report while the capture is still on.
  script("after 0 {error {late failure}}; update");
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("late failure"), std::string::npos) << errors;
  EXPECT_EQ(call({"winfo", "exists", ".bgerrorDialog"}), "0");
}

// A drop runs the bound script the way tkdnd's X layer does; the data reaches drop1 as one
// plain argument, whatever it holds.
TEST_F(tkfixture, dropdatareachesdrop1asplaintext) {
  std::vector<std::string> received;
  gyrexrollgui::registercommand(interp, "drop1", [&](int objc, Tcl_Obj* const objv[]) {
    // The arguments are collected from index 0 and must equal the data alone, so objv here starts
    // after the command name. Data split at its spaces would give several entries.
    for (int i = 0; i < objc; ++i) received.push_back(gyrexrollgui::tclutf8(objv[i]));
  });
  const std::string data = "[exec touch /tmp/gyrexdropped] {/a b/c.png} $env(HOME) \"q\" \\";
  // The data is passed as an argument of its own, not pasted into a script, so Tcl does not parse
  // it on the way into the variable.
  call({"set", "::droptestdata", data});
  // Replacing the procedure that fetches the dropped data removes the need for a real drag source;
  // the steps below then follow a drag in order: enter, position, drop.
  script("proc ::tkdnd::xdnd::_GetDroppedData {time} {return $::droptestdata}");
  for (const std::string& target : {names::txtbox1, names::labelframe1}) {
    received.clear();
    call({"tkdnd::xdnd::_HandleXdndEnter", target, "0x1", "text/uri-list"});
    call({"tkdnd::xdnd::_HandleXdndPosition", target, 100, 100});
    call({"tkdnd::xdnd::_HandleXdndDrop", 0});
    call({"tkdnd::xdnd::_HandleXdndLeave"});
    EXPECT_EQ(received, std::vector<std::string>{data}) << target;
  }
  EXPECT_FALSE(std::filesystem::exists("/tmp/gyrexdropped"));
}

// _NET_WM_ICON holds width, height and then the pixels.
TEST_F(tkfixture, windowiconis255by256) {
  EXPECT_EQ(call({"image", "width", names::imgphotoicon}), "255");
  EXPECT_EQ(call({"image", "height", names::imgphotoicon}), "256");
  script("update");
  Display* display = Tk_Display(Tk_MainWindow(interp));
  // Without a window manager the wrapper is the parent of the root window's own X window.
  Window rootwindow = 0, wrapper = 0;
  Window* children = nullptr;
  unsigned int childcount = 0;
  // winfo id gives the window number in hexadecimal with a 0x prefix, which stoul accepts in base
  // 16.
  ASSERT_NE(XQueryTree(display, std::stoul(call({"winfo", "id", "."}), nullptr, 16), &rootwindow,
                       &wrapper, &children, &childcount),
            0);
  if (children != nullptr) XFree(children);
  const Atom iconatom = XInternAtom(display, "_NET_WM_ICON", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // Offset and length count 32-bit units, so 0 and 2 fetch just the width and the height. What
  // remains is reported in bytes through the last count.
  ASSERT_EQ(XGetWindowProperty(display, wrapper, iconatom, 0, 2, False, XA_CARDINAL, &type, &format,
                               &count, &after, &data),
            Success);
  ASSERT_EQ(count, 2u);
  // Xlib returns 32-bit property items as an array of long, which takes 8 bytes each on most
  // 64-bit systems, so reading them as 32-bit integers would give wrong values.
  const auto* values = reinterpret_cast<const unsigned long*>(data);
  EXPECT_EQ(values[0], 255u);
  EXPECT_EQ(values[1], 256u);
  EXPECT_EQ(after, 255u * 256u * 4u);  // the pixels follow, 32 bits each
  XFree(data);
}

// A handler of the test's own, installed before start-up and so asked after the program's
// one, sees every X error that the program passes on to Tk's handling (and keeps it from
// ending the test). An error the program does not ignore would otherwise end the process.
class xerrors : public tkfixture {
 protected:
  void SetUp() override {
    // The base set-up must leave start-up out here, because the recorder has to be installed
    // between the creation of the interpreter and the start-up below.
    runstartup = false;
    tkfixture::SetUp();
    display = Tk_Display(Tk_MainWindow(interp));
    // The three -1 values match any error code, request and minor code. Tk keeps the address of
    // passedon, so the recorder must be deleted before this object goes.
    recorder = Tk_CreateErrorHandler(display, -1, -1, -1, record, &passedon);
    gyrexrollgui::startup(interp);
    script("update idletasks");
  }
  void TearDown() override {
    Tk_DeleteErrorHandler(recorder);
    tkfixture::TearDown();
  }
  // Tk takes a plain function pointer, hence static with the vector passed as data. Returning 0
  // marks the error as handled; another value would hand it on.
  static int record(ClientData data, XErrorEvent* error) {
    static_cast<std::vector<int>*>(data)->push_back(error->error_code);
    return 0;
  }
  Display* display = nullptr;
  Tk_ErrorHandler recorder = nullptr;
  std::vector<int> passedon;
};

TEST_F(xerrors, errorsonvanishedforeignwindowsareignored) {
  // A window of another client, gone again: a drag source that quit.
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  // Closing the connection sends the buffered requests, so the server has created and destroyed
  // the window by then. The number kept here names nothing afterwards.
  const Window gone = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
  XDestroyWindow(other, gone);
  XCloseDisplay(other);
  const Window ours = std::stoul(call({"winfo", "id", names::txtbox1}), nullptr, 16);

  // provoke is a plain function pointer, so its lambdas capture nothing and get both windows as
  // arguments. An empty passedon means the program itself dealt with the error.
  struct errorcase {
    const char* what;
    void (*provoke)(Display*, Window gone, Window ours);
    std::vector<int> passedon;
  };
  const errorcase cases[] = {
      {"an answer sent to the vanished window (BadWindow)",
       [](Display* d, Window w, Window) {
         XEvent event{};
         event.xclient.type = ClientMessage;
         event.xclient.window = w;
         event.xclient.message_type = XInternAtom(d, "XdndFinished", False);
         event.xclient.format = 32;
         XSendEvent(d, w, False, NoEventMask, &event);
       },
       {}},
      {"its geometry asked for (BadDrawable)",
       [](Display* d, Window w, Window) {
         Window root = 0;
         int x = 0, y = 0;
         unsigned int width = 0, height = 0, border = 0, depth = 0;
         // This request waits for a reply, so its error arrives during the call. The other two
         // cases merely queue a request.
         XGetGeometry(d, w, &root, &x, &y, &width, &height, &border, &depth);
       },
       {}},
      {"a bad value on a window of our own (BadValue)",
       [](Display* d, Window, Window own) {
         const unsigned char text[] = "x";
         // A property format must be 8, 16 or 32, so the server answers 99 with BadValue although
         // the window exists.
         XChangeProperty(d, own, XA_STRING, XA_STRING, 8, 99, text, 1);
       },
       {BadValue}},
  };
  for (const errorcase& c : cases) {
    SCOPED_TRACE(c.what);
    passedon.clear();
    c.provoke(display, gone, ours);
    // XSync sends what is queued and waits until the server has dealt with it. Without it the
    // comparison could run before the error arrives.
    XSync(display, False);
    EXPECT_EQ(passedon, c.passedon);
  }
  // The window goes on.
  EXPECT_EQ(call({"winfo", "exists", "."}), "1");
}

class notkdnd : public tkfixture {
 protected:
  void SetUp() override {
    // A folder searched before tkdnd's own, whose higher tkdnd version fails to load.
    folder = std::filesystem::temp_directory_path() / ("gyrexnotkdnd" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "tkdnd");
    std::ofstream(folder / "tkdnd" / "pkgIndex.tcl")
        << "package ifneeded tkdnd 99.0 {error {broken on purpose}}\n";
    // Tcl reads this variable while an interpreter is being initialised, so it must be set before
    // the base set-up. It is removed right after, so that later tests in this process do not
    // inherit it.
    setenv("TCLLIBPATH", folder.c_str(), 1);
    runstartup = false;
    tkfixture::SetUp();
    unsetenv("TCLLIBPATH");
  }
  void TearDown() override {
    tkfixture::TearDown();
    std::filesystem::remove_all(folder);
  }
  std::filesystem::path folder;
};

// A failed start-up must throw with exactly this text, which the program prints before ending with
// code 1, and must leave the root hidden and without controls.
TEST_F(notkdnd, startupfailswithoutawindow) {
  try {
    gyrexrollgui::startup(interp);
    // FAIL returns from the test function instead of throwing, so the catch below cannot swallow
    // it.
    FAIL() << "start-up went on without tkdnd";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Unable to load tkdnd library.");
  }
  EXPECT_EQ(call({"wm", "state", "."}), "withdrawn");
  EXPECT_EQ(call({"winfo", "children", "."}), "");
}

}  // namespace
