// Picture choice: the open-file dialog (recorded, and answered for real) and drops of files
// from another process through XDND on the path field, the preview area and the preview:
// URIs naming a host, drops while a box or the dialog is open, and the drop taken once it has
// been answered.
#include "windowfixture.h"

#include "modalbox.h"
#include "textrules.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <utility>

extern char** environ;

namespace {

// A dialog that answers from ::answers in turn and leaves its options in ::dialogs.
constexpr const char* recordeddialog = R"tcl(
proc tk_getOpenFile {args} {
  lappend ::dialogs $args
  set answer [lindex $::answers 0]
  set ::answers [lrange $::answers 1 end]
  return $answer
}
set ::dialogs {}
)tcl";

TEST_F(windowtest, dialoggetsitsoptionsandtheanswerisshown) {
  script(recordeddialog);
  const std::string a = picture("pics/a.png", 100, 100);
  const std::string tall = picture("tall/t.png", 10, 256);
  g::tclword answers(Tcl_NewListObj(0, nullptr));
  for (const std::string& answer : {a, std::string(), tall}) {
    Tcl_ListObjAppendElement(nullptr, answers.obj(), g::tclword(answer).obj());
  }
  Tcl_SetVar2Ex(interp, "::answers", nullptr, answers.obj(), TCL_GLOBAL_ONLY);
  const auto options = [&](int i) {
    return call({"lindex", Tcl_GetVar2Ex(interp, "::dialogs", nullptr, TCL_GLOBAL_ONLY), i});
  };
  const auto expected = [&](const std::string& dir) {
    return call({"list", "-filetypes", "{{png file} *.png}", "-initialdir", dir});
  };

  g::filedlg1();  // the first dialog starts in an empty folder
  EXPECT_EQ(options(0), expected(""));
  EXPECT_EQ(g::entrytext(interp, g::names::txtbox1), a);
  EXPECT_EQ(g::module().dir1, tmp + "/pics");
  EXPECT_EQ(showing().size, "400 400");

  const preview before = showing();
  g::filedlg1();  // cancelled: nothing changes
  EXPECT_EQ(options(1), expected(tmp + "/pics"));
  EXPECT_EQ(g::entrytext(interp, g::names::txtbox1), a);
  EXPECT_EQ(g::module().dir1, tmp + "/pics");
  EXPECT_EQ(showing(), before);
  EXPECT_TRUE(messages().empty());

  g::filedlg1();  // refused for its height: the new path and folder stay, the preview too
  EXPECT_EQ(options(2), expected(tmp + "/pics"));
  EXPECT_EQ(messages(), std::vector<std::string>{heightmessage});
  EXPECT_EQ(g::entrytext(interp, g::names::txtbox1), tall);
  EXPECT_EQ(g::module().dir1, tmp + "/tall");
  EXPECT_EQ(showing(), before);
}

#ifndef _WIN32
// Where only "/" separates, a backslash in the chosen name belongs to the name: the next dialog
// starts in the picture's own folder.
TEST_F(windowtest, backslashinthechosennamekeepsitsfolder) {
  script(recordeddialog);
  const std::string chosen = picture("pics/a\\b.png", 100, 100);
  const g::tclword answer(chosen);
  Tcl_Obj* word = answer.obj();
  Tcl_SetVar2Ex(interp, "::answers", nullptr, Tcl_NewListObj(1, &word), TCL_GLOBAL_ONLY);
  g::filedlg1();
  EXPECT_EQ(g::entrytext(interp, g::names::txtbox1), chosen);
  EXPECT_EQ(g::module().dir1, tmp + "/pics");
  EXPECT_EQ(showing().size, "400 400");
}
#endif

// Answers Tk's own open-file dialog once it shows: types ::typed into its entry and presses
// Open, or presses Cancel; notes the folder it started in. A watchdog closes it after 10 s.
constexpr const char* dialoganswerer = R"tcl(
proc answerdialog {action} {
  set w .__tk_filedialog
  if {![winfo exists $w] || ![winfo ismapped $w]} {
    after 20 [list answerdialog $action]
    return
  }
  set ::startedin $::tk::dialog::file::__tk_filedialog(selectPath)
  if {$action eq "open"} {
    $w.contents.f2.ent delete 0 end
    $w.contents.f2.ent insert 0 $::typed
    $w.contents.f2.ok invoke
  } else {
    $w.contents.f2.cancel invoke
  }
}
set ::watchdog [after 10000 {set ::watchdogfired 1; set ::tk::Priv(selectFilePath) {}}]
set ::watchdogfired 0
)tcl";

TEST_F(windowtest, realdialoganswered) {
  const std::string b = picture("real/b.png", 64, 128);
  g::module().dir1 = tmp + "/real";
  script(dialoganswerer);
  Tcl_SetVar2Ex(interp, "::typed", nullptr, g::tclword(b).obj(), TCL_GLOBAL_ONLY);
  script("answerdialog open");
  g::filedlg1();
  EXPECT_EQ(call({"set", "::startedin"}), tmp + "/real");
  EXPECT_EQ(g::entrytext(interp, g::names::txtbox1), b);
  EXPECT_EQ(g::module().dir1, tmp + "/real");
  EXPECT_EQ(showing().size, "200 400");

  const preview before = showing();
  script("answerdialog cancel");
  g::filedlg1();
  EXPECT_EQ(g::entrytext(interp, g::names::txtbox1), b);
  EXPECT_EQ(g::module().dir1, tmp + "/real");
  EXPECT_EQ(showing(), before);
  EXPECT_EQ(script("set ::watchdogfired"), "0");
  script("after cancel $::watchdog");
}

// Drops `paths` at the root point (x, y) with the drag source in a process of its own (given
// `options` first), running this window's event loop meanwhile. Returns the drag source's
// exit code.
int dropfiles(int x, int y, const std::vector<std::string>& paths,
              const std::vector<std::string>& options = {}) {
  std::vector<std::string> args = {XDNDDRAG};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(std::to_string(x));
  args.push_back(std::to_string(y));
  args.insert(args.end(), paths.begin(), paths.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, XDNDDRAG, nullptr, nullptr, argv.data(), environ) != 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return -1;
    }
    while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct dropcase {
  const char* what;
  std::vector<std::string> names;  // in the scratch folder; the first one is expected
};

TEST_F(windowtest, realdropsonpathfieldpreviewareaandpreview) {
  const std::string injected = "[exec touch " + tmp + "/pwned]";
  const dropcase cases[] = {
      {"plain path", {"a.png"}},
      {"path with a blank", {"my pics/b.png"}},
      {"two files", {"c.png", "d.png"}},
      {"name with an accent", {"\xC3\xA9t\xC3\xA9.png"}},                            // été
      {"name in Japanese", {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.png"}},            // 日本語
      {"name holding a command", {injected + ".png"}},
  };
  struct target {
    const char* what;
    const std::string& widget;
    int dx, dy;  // drop point inside it
  };
  const target targets[] = {
      {"path field", g::names::txtbox1, 20, 5},
      {"preview area beside the preview", g::names::labelframe1, 300, 200},
      {"preview", g::names::canvas1, 50, 50},
  };
  const std::string old = picture("old.png", 64, 128);  // preview 200 by 400: area free at right
  for (const dropcase& c : cases) {
    std::vector<std::string> paths;
    for (const std::string& name : c.names) paths.push_back(picture(name, 100, 100));
    for (const target& t : targets) {
      SCOPED_TRACE(std::string(c.what) + " on the " + t.what);
      g::settext(interp, g::names::txtbox1, old);
      ASSERT_TRUE(g::reload1().has_value());
      g::settext(interp, g::names::txtbox1, "");
      g::module().dir1.clear();
      script("update");
      const int x = std::stoi(call({"winfo", "rootx", t.widget})) + t.dx;
      const int y = std::stoi(call({"winfo", "rooty", t.widget})) + t.dy;
      ASSERT_EQ(dropfiles(x, y, paths), 0);
      EXPECT_EQ(g::entrytext(interp, g::names::txtbox1), paths[0]);
      EXPECT_EQ(g::module().dir1, g::folderpart(paths[0]));
      EXPECT_EQ(showing().size, "400 400");
    }
  }
  EXPECT_FALSE(std::filesystem::exists(tmp + "/pwned"));
}

TEST_F(windowtest, emptydropchangesnothing) {
  g::settext(interp, g::names::txtbox1, picture("a.png", 100, 100));
  g::reload1();
  g::module().dir1 = "keep";
  const preview before = showing();
  g::drop1(g::tclword("").obj());
  EXPECT_EQ(g::module().dir1, "keep");
  EXPECT_EQ(g::entrytext(interp, g::names::txtbox1), tmp + "/a.png");
  EXPECT_EQ(showing(), before);
}

// The root point at (dx, dy) inside a widget.
std::pair<int, int> rootpoint(Tcl_Interp* interp, const std::string& widget, int dx, int dy) {
  return {std::stoi(g::tclcall(interp, {"winfo", "rootx", widget})) + dx,
          std::stoi(g::tclcall(interp, {"winfo", "rooty", widget})) + dy};
}

// URIs that name a host: localhost and this machine's name are local files, in any case of
// letters; a file of another machine is refused and changes nothing.
TEST_F(windowtest, droppedurisnamingahost) {
  char hostname[256] = {};
  ASSERT_EQ(gethostname(hostname, sizeof hostname - 1), 0);
  struct hostcase {
    std::string host;
    std::string name;  // in the scratch folder
    bool taken;
  };
  const hostcase cases[] = {
      {"localhost", "a.png", true},
      {"LocalHost", "my pics/b 50%.png", true},
      {hostname, "\xC3\xA9t\xC3\xA9.png", true},  // été
      {"elsewhere.example", "c.png", false},
      {"elsewhere.example", "my pics/d.png", false},
  };
  const std::string old = picture("old.png", 64, 128);
  for (const hostcase& c : cases) {
    SCOPED_TRACE(c.host + " " + c.name);
    const std::string path = picture(c.name, 100, 100);
    g::settext(interp, g::names::txtbox1, old);
    ASSERT_TRUE(g::reload1().has_value());
    g::module().dir1 = "before";
    const preview before = showing();
    script("update");
    const auto [x, y] = rootpoint(interp, g::names::txtbox1, 20, 5);
    ASSERT_EQ(dropfiles(x, y, {path}, {"--host", c.host}), 0);
    EXPECT_EQ(g::entrytext(interp, g::names::txtbox1), c.taken ? path : old);
    EXPECT_EQ(g::module().dir1, c.taken ? g::folderpart(path) : "before");
    if (c.taken) {
      EXPECT_EQ(showing().size, "400 400");
    } else {
      EXPECT_EQ(showing(), before);
    }
  }
  // Of several files, one of another machine is left out and the next one is taken; other
  // URIs pass as tkdnd gives them.
  const std::pair<const char*, const char*> lists[] = {
      {"file://elsewhere.example/a.png\r\nfile://localhost/b.png\r\n", "/b.png"},
      {"file:///t/my%20pics/a.png\r\n", "{/t/my pics/a.png}"},
      {"http://elsewhere.example/a.png\r\n", "http://elsewhere.example/a.png"},
  };
  for (const auto& [list, decoded] : lists) {
    EXPECT_EQ(call({"::tkdnd::xdnd::_normalise_data", "text/uri-list", list}), decoded) << list;
  }
}

// While a box or the open-file dialog is open, a drop from another process is refused as on
// any place that takes no drops, and a drop that arrives anyway changes nothing: the box
// keeps its own answer, and the field, the folder and the preview stay as the handler left
// them.
TEST_F(windowtest, dropswhileaboxisopenarerefused) {
  const std::string old = picture("old.png", 64, 128);
  const std::string dropped = picture("dropped.png", 100, 100);
  const std::string wide = picture("wide.png", 128, 10);
  const std::string b = picture("b.png", 10, 10);
  std::ofstream(tmp + "/b.vox") << "old";
  std::vector<int> sourcecodes;
  std::vector<std::string> answers;
  g::registercommand(interp, "dropnow", [&](int, Tcl_Obj* const*) {
    const auto [x, y] = rootpoint(interp, g::names::txtbox1, 20, 5);
    sourcecodes.push_back(dropfiles(x, y, {dropped}));
    answers.push_back(g::drop1(g::tclword(dropped).obj()));
  });
  script("proc tk_messageBox {args} {lappend ::shown $args; dropnow; return cancel}");
  script("proc tk_getOpenFile {args} {dropnow; return {}}");
  struct boxcase {
    const char* what;
    std::string path;  // in the path field when the handler runs
    void (*handler)();
    std::string pathafter;
  };
  const boxcase cases[] = {
      {"the preview's error box", wide, g::reloadfunc1, wide},
      {"the overwrite question", b, g::convertvox, b},
      {"the open-file dialog", old, g::filedlg1, old},
  };
  for (const boxcase& c : cases) {
    SCOPED_TRACE(c.what);
    g::settext(interp, g::names::txtbox1, old);
    ASSERT_TRUE(g::reload1().has_value());
    g::settext(interp, g::names::txtbox1, c.path);
    g::module().dir1 = "before";
    const preview before = showing();
    script("update");
    sourcecodes.clear();
    answers.clear();
    messages();
    c.handler();
    script("update");
    EXPECT_EQ(sourcecodes, std::vector<int>{3});  // refused at its position
    EXPECT_EQ(answers, std::vector<std::string>{"refuse_drop"});
    EXPECT_EQ(g::entrytext(interp, g::names::txtbox1), c.pathafter);
    EXPECT_EQ(g::module().dir1, "before");
    EXPECT_EQ(showing(), before);
    EXPECT_LE(messages().size(), 1u);  // only the handler's own box
  }
}

// A drop is answered first and taken when the window is next idle; a box that opened in
// between (its wait runs the idle work) leaves the drop without effect.
TEST_F(windowtest, droptakenoncethedropisanswered) {
  const std::string a = picture("a.png", 100, 100);
  g::module().dir1 = "before";
  EXPECT_EQ(g::drop1(g::tclword(a).obj()), "");
  EXPECT_EQ(g::entrytext(interp, g::names::txtbox1), "");
  EXPECT_FALSE(showing().stands);
  script("update");
  EXPECT_EQ(g::entrytext(interp, g::names::txtbox1), a);
  EXPECT_EQ(g::module().dir1, g::folderpart(a));
  EXPECT_EQ(showing().size, "400 400");

  const preview before = showing();
  const std::string other = picture("other.png", 64, 128);
  EXPECT_EQ(g::drop1(g::tclword(other).obj()), "");
  g::runmodal(interp, {"update"});  // a box open while the window is idle
  script("update");
  EXPECT_EQ(g::entrytext(interp, g::names::txtbox1), a);
  EXPECT_EQ(showing(), before);
}

// tkdnd's decoding of the dropped URIs, once mended: escaped UTF-8 gives its characters.
TEST_F(windowtest, droppednamesdecodedasutf8) {
  const std::pair<const char*, const char*> cases[] = {
      {"file:///t/%C3%A9.png", "file:///t/\xC3\xA9.png"},
      {"file:///t/%E6%97%A5%E6%9C%AC.png", "file:///t/\xE6\x97\xA5\xE6\x9C\xAC.png"},
      {"file:///t/my%20pics/a%25b.png", "file:///t/my pics/a%b.png"},
      {"file:///t/\xC3\xA9%20x.png", "file:///t/\xC3\xA9 x.png"},  // unescaped text kept
      {"file:///t/%zz%4.png", "file:///t/%zz%4.png"},
  };
  for (const auto& [uri, decoded] : cases) {
    EXPECT_EQ(call({"::tkdnd::urn_unquote", uri}), decoded) << uri;
  }
  // A second repair finds nothing to mend and leaves the procedure as it is.
  const std::string body = call({"info", "body", "::tkdnd::urn_unquote"});
  g::repairtkdnd(interp);
  EXPECT_EQ(call({"info", "body", "::tkdnd::urn_unquote"}), body);
}

}  // namespace
