// The conversion command: fields to the conversion request, the output name beside the
// picture, the overwrite question and the closing message. The message box is replaced by a
// recording procedure with scripted answers and the converter by a recording function.
#include "tkfixture.h"

#include "gyrexroll.h"
#include "gyrexrollgui.h"
#include "mainfuncseam.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace names = gyrexrollgui::names;
namespace fs = std::filesystem;

struct request {
  std::string picpath, voxpath;
  std::int64_t w1, d1;
  bool removehide;
  std::int64_t numrot;
  double drotdeg;
};

class convertfixture : public tkfixture {
 protected:
  void SetUp() override {
    tkfixture::SetUp();
    folder = fs::temp_directory_path() / ("gyrexconvert" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    previous = fs::current_path();
    fs::current_path(folder);  // relative candidates land here
    script(
        "set ::boxes {}; set ::answers {}\n"
        "proc tk_messageBox {args} {\n"
        "  lappend ::boxes $args\n"
        "  set answer [lindex $::answers 0]; set ::answers [lrange $::answers 1 end]\n"
        "  return $answer\n"
        "}");
    gyrexrollgui::setmainfunc([this](const std::string& picpath, const std::string& voxpath,
                                     std::int64_t w1, std::int64_t d1, bool removehide,
                                     std::int64_t numrot, double drotdeg) {
      requests.push_back({picpath, voxpath, w1, d1, removehide, numrot, drotdeg});
      if (failconversion) throw std::runtime_error("conversion failed on purpose");
      return voxpath;
    });
  }
  void TearDown() override {
    fs::current_path(previous);
    fs::remove_all(folder);
    tkfixture::TearDown();
  }

  void setfield(const std::string& field, const std::string& text) {
    gyrexrollgui::settext(interp, field, text);
  }
  // Presses "convert vox file" (or another button) the way the user does; returns what went
  // to the error output.
  std::string press(const std::vector<std::string>& answers = {}) {
    return press(names::btnrun, answers);
  }
  std::string press(const std::string& button, const std::vector<std::string>& answers) {
    std::string list;
    for (const std::string& a : answers) list += a + " ";
    call({"set", "::answers", list});
    testing::internal::CaptureStderr();
    call({"event", "generate", button, "<Button-1>", "-x", 5, "-y", 5});
    return testing::internal::GetCapturedStderr();
  }
  // The boxes shown, each as its option list.
  std::vector<std::vector<std::string>> boxes() {
    std::vector<std::vector<std::string>> out;
    for (const std::string& box : listof(call({"set", "::boxes"}))) out.push_back(listof(box));
    return out;
  }
  static std::vector<std::string> question(const std::string& voxpath) {
    return {"-title", "waring", "-message", "overwrite? " + voxpath, "-icon", "question",
            "-type", "yesnocancel"};
  }
  static std::vector<std::string> done(const std::string& voxpath) {
    return {"-title", "convert", "-message", "done " + voxpath, "-icon", "info", "-type", "ok"};
  }
  std::string in(const std::string& name) const { return (folder / name).string(); }

  fs::path folder, previous;
  std::vector<request> requests;
  bool failconversion = false;
};

TEST_F(convertfixture, defaultfieldsmakethedefaultrequest) {
  setfield(names::txtbox1, in("b.png"));
  EXPECT_EQ(press(), "");
  ASSERT_EQ(requests.size(), 1u);
  const request& r = requests[0];
  EXPECT_EQ(r.picpath, in("b.png"));
  EXPECT_EQ(r.voxpath, in("b.vox"));
  EXPECT_EQ(r.w1, 0);
  EXPECT_EQ(r.d1, 3);
  EXPECT_FALSE(r.removehide);
  EXPECT_EQ(r.numrot, 7);
  EXPECT_EQ(r.drotdeg, 45.0);
  EXPECT_EQ(boxes(), std::vector<std::vector<std::string>>{done(in("b.vox"))});
  // The run changes nothing in the window.
  EXPECT_EQ(gyrexrollgui::entrytext(interp, names::txtbox1), in("b.png"));
  EXPECT_EQ(gyrexrollgui::entrytext(interp, names::txtboxn1), "8");
}

struct fieldcase {
  std::string w1, d1, n1, rot1;
  bool ticked;
  std::optional<request> expected;  // nullopt: the run ends with nothing done
  std::string failing = {};         // then: the field named on the error output
};

TEST_F(convertfixture, fieldsbecometherequest) {
  const std::vector<fieldcase> cases = {
      {"", "", "", "", false, request{"", "", 0, 3, false, 0, 45}},
      {"12", "2_0", "1", "1e1", true, request{"", "", 12, 20, true, 0, 10}},
      {" +7 ", "-4", "0", "-2.5", false, request{"", "", 7, -4, false, -1, -2.5}},
      {"0", "3", "-5", "inf", false, request{"", "", 0, 3, false, -6, INFINITY}},
      {"", "3", "9223372036854775807", "nan", false,
       request{"", "", 0, 3, false, 9223372036854775806, NAN}},
      {" ", "3", "8", "45", false, std::nullopt, "width1"},
      {"", "2.0", "8", "45", false, std::nullopt, "d1"},
      {"", "3", "8", "x", false, std::nullopt, "rot1"},
      {"", "3", " ", "45", false, std::nullopt, "n1"},
      {"99999999999999999999", "3", "8", "45", false, std::nullopt, "width1"},
      // numrot of the lowest 64-bit n1 would not fit: taken as a text that does not convert.
      {"", "3", "-9223372036854775808", "45", false, std::nullopt, "n1"},
      // The first field in the order width1, d1, n1, rot1 ends the run.
      {"", "x", "y", "z", false, std::nullopt, "d1"},
      {"", "3", "y", "z", false, std::nullopt, "n1"},
  };
  // b.vox exists, so a run that formed the output path would ask.
  std::ofstream(in("b.vox")) << "old";
  for (const fieldcase& c : cases) {
    SCOPED_TRACE(c.w1 + "|" + c.d1 + "|" + c.n1 + "|" + c.rot1);
    requests.clear();
    call({"set", "::boxes", ""});
    setfield(names::txtbox1, in("b.png"));
    setfield(names::txtbox1w1, c.w1);
    setfield(names::txtboxd1, c.d1);
    setfield(names::txtboxn1, c.n1);
    setfield(names::txtboxrot1, c.rot1);
    call({"set", names::blnhide, c.ticked ? "1" : "0"});
    const std::string errors = press({"yes"});
    if (!c.expected) {
      EXPECT_TRUE(requests.empty());
      EXPECT_TRUE(boxes().empty());
      EXPECT_EQ(errors.rfind("convertvox: " + c.failing + ": ", 0), 0u) << errors;
      continue;
    }
    ASSERT_EQ(requests.size(), 1u);
    const request& r = requests[0];
    EXPECT_EQ(r.w1, c.expected->w1);
    EXPECT_EQ(r.d1, c.expected->d1);
    EXPECT_EQ(r.removehide, c.expected->removehide);
    EXPECT_EQ(r.numrot, c.expected->numrot);
    if (std::isnan(c.expected->drotdeg)) {
      EXPECT_TRUE(std::isnan(r.drotdeg));
    } else {
      EXPECT_EQ(r.drotdeg, c.expected->drotdeg);
    }
  }
}

struct overwritecase {
  std::string name;
  std::vector<std::string> existing;   // files in the folder before the press
  std::vector<std::string> answers;    // to the questions, in turn
  std::vector<std::string> asked;      // the candidates asked about
  std::string taken;                   // the candidate converted; empty: none
};

TEST_F(convertfixture, overwritequestionpicksthename) {
  const std::vector<overwritecase> cases = {
      {"free name", {}, {}, {}, "b.vox"},
      {"yes replaces", {"b.vox"}, {"yes"}, {"b.vox"}, "b.vox"},
      {"no numbers", {"b.vox", "b_1.vox"}, {"no", "no"}, {"b.vox", "b_1.vox"}, "b_2.vox"},
      {"yes to a numbered one", {"b.vox", "b_1.vox"}, {"no", "yes"}, {"b.vox", "b_1.vox"},
       "b_1.vox"},
      {"cancel", {"b.vox"}, {"cancel"}, {"b.vox"}, ""},
      {"cancel later", {"b.vox", "b_1.vox"}, {"no", "cancel"}, {"b.vox", "b_1.vox"}, ""},
      {"a gap is taken", {"b.vox", "b_2.vox"}, {"no"}, {"b.vox"}, "b_1.vox"},
      // Only yes and no go on: an answer that another box took over ("ok" of an error box)
      // and a closed box (no answer) end the run as cancel does.
      {"ok ends the run", {"b.vox"}, {"ok"}, {"b.vox"}, ""},
      {"ok later ends the run", {"b.vox", "b_1.vox"}, {"no", "ok"}, {"b.vox", "b_1.vox"}, ""},
      {"no answer ends the run", {"b.vox"}, {}, {"b.vox"}, ""},
  };
  for (const overwritecase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) fs::remove_all(e.path());
    for (const std::string& name : c.existing) std::ofstream(in(name)) << "old";
    requests.clear();
    call({"set", "::boxes", ""});
    setfield(names::txtbox1, in("b.png"));
    EXPECT_EQ(press(c.answers), "");
    std::vector<std::vector<std::string>> expected;
    for (const std::string& name : c.asked) expected.push_back(question(in(name)));
    if (!c.taken.empty()) expected.push_back(done(in(c.taken)));
    EXPECT_EQ(boxes(), expected);
    if (c.taken.empty()) {
      EXPECT_TRUE(requests.empty());
    } else {
      ASSERT_EQ(requests.size(), 1u);
      EXPECT_EQ(requests[0].voxpath, in(c.taken));
    }
    // Nothing in the folder was touched by the command itself.
    for (const std::string& name : c.existing) {
      std::ifstream file(in(name));
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "old");
    }
  }
}

// A folder of the candidate's name counts as existing; after Yes the real converter fails
// when it reads the (missing) picture, with a message on the error output only.
TEST_F(convertfixture, folderofthatnameasksandfailurestaysquiet) {
  fs::create_directory(in("b.vox"));
  gyrexrollgui::setmainfunc({});
  setfield(names::txtbox1, in("b.png"));
  const std::string errors = press({"yes"});
  EXPECT_EQ(boxes(), std::vector<std::vector<std::string>>{question(in("b.vox"))});
  EXPECT_NE(errors, "");
  EXPECT_TRUE(fs::is_directory(in("b.vox")));
}

TEST_F(convertfixture, failedconversionshowsnodonebox) {
  failconversion = true;
  setfield(names::txtbox1, in("b.png"));
  const std::string errors = press();
  EXPECT_EQ(requests.size(), 1u);
  EXPECT_TRUE(boxes().empty());
  EXPECT_NE(errors.find("conversion failed on purpose"), std::string::npos) << errors;
}

// The candidate lies in the folder that the picture's path names (run in an empty current
// folder, so that none of these exists).
TEST_F(convertfixture, candidateliesbesidethepicture) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"b.png", "b.vox"},
      {"C:b.png", "C:b.vox"},
      {"C:/a/b.png", "C:/a/b.vox"},
#ifdef _WIN32
      {"C:\\a\\b.png", "C:\\a/b.vox"},
#else
      {"C:\\a\\b.png", "C:\\a\\b.vox"},  // "\" is part of the name here
#endif
      {"C:/a/b.c.png", "C:/a/b.c.vox"},
      {"C:/a/.png", "C:/a/.png.vox"},
      {"C:/a/b.PNG", "C:/a/b.vox"},
      {"C:/b.png", "C:/b.vox"},
      {"//server/share/x.png", "//server/share/x.vox"},
      {"", ".vox"},
  };
  for (const auto& [path, candidate] : cases) {
    requests.clear();
    setfield(names::txtbox1, path);
    press();
    ASSERT_EQ(requests.size(), 1u) << path;
    EXPECT_EQ(requests[0].picpath, path);
    EXPECT_EQ(requests[0].voxpath, candidate) << path;
  }
  // Numbered candidates follow the same join.
  std::ofstream("b.vox") << "old";
  requests.clear();
  setfield(names::txtbox1, "b.png");
  press({"no"});
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].voxpath, "b_1.vox");
}

#ifndef _WIN32
// Where only "/" separates, the picture a\b.png converts to a\b.vox beside it, with no
// question about a folder "a" that holds a b.vox.
TEST_F(convertfixture, backslashbelongstothename) {
  gyrexrollgui::setmainfunc({});
  const std::string picpath = in("a\\b.png");
  script("image create photo gyrexpic -width 2 -height 3; gyrexpic put #c04020 -to 0 0 2 3");
  call({"gyrexpic", "write", picpath, "-format", "png"});
  fs::create_directory(in("a"));
  std::ofstream(in("a/b.vox")) << "old";
  const std::string refpath = in("reference.vox");
  gyrexroll::mainfunc(picpath, refpath, 0, 3, false, 7, 45);

  setfield(names::txtbox1, picpath);
  EXPECT_EQ(press(), "");
  EXPECT_EQ(boxes(), std::vector<std::vector<std::string>>{done(in("a\\b.vox"))});
  const auto bytes = [](const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  };
  EXPECT_TRUE(bytes(in("a\\b.vox")) == bytes(refpath)) << "not the converter's file";
  EXPECT_EQ(bytes(in("a/b.vox")), "old");
}
#endif

// A press whose handler opened a box or dialog: the box took the release, and the button is
// drawn raised again once the handler has ended. The handler ran once, on the press; the
// release runs nothing. Without a box the button stays sunken until its own release.
TEST_F(convertfixture, buttonraisedagainafteritsbox) {
  script("proc tk_getOpenFile {args} {lappend ::boxes dialog; return {}}");
  std::ofstream(in("b.vox")) << "old";
  struct presscase {
    const char* what;
    const std::string& button;
    std::string path;            // in the path field
    std::vector<std::string> answers;
    std::size_t boxes;           // shown by the one run of the handler
  };
  const presscase cases[] = {
      {"the overwrite question", names::btnrun, in("b.png"), {"cancel"}, 1},
      {"the question and the done box", names::btnrun, in("b.png"), {"yes", "ok"}, 2},
      {"the open-file dialog", names::btnfile1, "", {}, 1},
      {"no box: a reload that fails quietly", names::btnreload1, in("missing.png"), {}, 0},
  };
  for (const presscase& c : cases) {
    SCOPED_TRACE(c.what);
    call({"set", "::boxes", ""});
    setfield(names::txtbox1, c.path);
    press(c.button, c.answers);
    script("update");
    EXPECT_EQ(boxes().size(), c.boxes);
    EXPECT_EQ(call({c.button, "cget", "-relief"}), c.boxes > 0 ? "raised" : "sunken");
    call({"event", "generate", c.button, "<ButtonRelease-1>"});
    script("update");
    EXPECT_EQ(call({c.button, "cget", "-relief"}), "raised");
    EXPECT_EQ(boxes().size(), c.boxes);
  }
}

// Path text with script characters is used as plain text: asked about, converted and reported
// literally, and nothing in it runs. (A backslash stands in the folder's name.)
TEST_F(convertfixture, scriptcharactersinthepathrunnothing) {
  const std::string touched = in("touched");
  const std::string dir = in("d\\ir $x");
  fs::create_directory(dir);
  // Run, the command would make "touched" in the current folder, the test's folder.
  const std::string base = dir + "/[exec touch touched] {x} $env(HOME) \"q\" ;";
  std::ofstream(base + ".vox") << "old";
  ASSERT_TRUE(fs::exists(base + ".vox"));
  setfield(names::txtbox1, base + ".png");
  EXPECT_EQ(press({"yes"}), "");
  EXPECT_EQ(boxes(),
            (std::vector<std::vector<std::string>>{question(base + ".vox"), done(base + ".vox")}));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].picpath, base + ".png");
  EXPECT_EQ(requests[0].voxpath, base + ".vox");
  EXPECT_FALSE(fs::exists(touched));
}

}  // namespace
