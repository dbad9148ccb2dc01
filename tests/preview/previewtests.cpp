// The preview and its width marker: sizes, size refusals, failures that keep the previous
// preview, the marker's position, key presses in the width1 field, and what the screen shows.
#include "windowfixture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <optional>
#include <string>

namespace {

// The three ways g::reload1() can end without a preview, plus success: a refusal returns an empty
// optional after one message box, a failure throws and shows no box, and both must leave the
// earlier preview as it was.
enum class outcome { shown, widthrefused, heightrefused, fails };

struct sizecase {
  const char* what;
  std::uint32_t width, height;  // 0 by 0: the path names no file
  // Text for the width1 field. Empty means the picture's own width is checked against the limit; a
  // number is checked in its place. A single blank does not count as empty and fails.
  const char* w1str;
  outcome expected;
  // Expected preview size in pixels, read only when the case is shown.
  std::int64_t sw, sh;
};

// The longer side is scaled to 400 and fractions are cut off. For 97 by 50 the floating factor
// 400/97 times 97 falls just under 400 and gives 399, while 50 gives 206. The limits are 127 wide
// and 255 high, and width is tested first, so 200 by 300 reports the width. The 401 by 1 case
// needs width1 10 to get past the width limit; its height, 400/401, is then cut to 0, which fails.
const sizecase sizecases[] = {
    {"square", 100, 100, "", outcome::shown, 400, 400},
    {"factor rounded before the product", 97, 50, "", outcome::shown, 399, 206},
    {"square of 97", 97, 97, "", outcome::shown, 399, 399},
    {"tall", 64, 128, "", outcome::shown, 200, 400},
    {"largest allowed", 127, 255, "", outcome::shown, 199, 400},
    {"one pixel", 1, 1, "", outcome::shown, 400, 400},
    {"128 wide", 128, 10, "", outcome::widthrefused, 0, 0},
    {"256 high", 10, 256, "", outcome::heightrefused, 0, 0},
    {"too wide and too high", 200, 300, "", outcome::widthrefused, 0, 0},
    {"width1 passes a wide picture", 300, 200, "100", outcome::shown, 400, 266},
    {"width1 over the limit", 50, 50, "200", outcome::widthrefused, 0, 0},
    {"width1 beyond 64 bits", 50, 50, "99999999999999999999", outcome::widthrefused, 0, 0},
    {"negative width1 beyond 64 bits", 50, 50, "-99999999999999999999", outcome::shown, 400, 400},
    {"preview 0 pixels high", 401, 1, "10", outcome::fails, 0, 0},
    {"width1 a blank", 100, 100, " ", outcome::fails, 0, 0},
    {"width1 12a", 100, 100, "12a", outcome::fails, 0, 0},
    {"width1 1.5", 100, 100, "1.5", outcome::fails, 0, 0},
    {"no such file", 0, 0, "", outcome::fails, 0, 0},
};

// Each case starts from the same base preview with a marker, so a refusal or failure can be
// checked for leaving both in place, and a success for removing the marker.
TEST_F(windowtest, reloadsizesrefusalsandfailures) {
  const std::string base = picture("base.png", 100, 100, {10, 20, 30, 255});
  for (const sizecase& c : sizecases) {
    SCOPED_TRACE(c.what);
    // The previous preview, with a marker on it.
    g::settext(interp, g::names::txtbox1, base);
    g::settext(interp, g::names::txtbox1w1, "50");
    // This draws the preview as well as the marker, so no reload is needed first. The marker's x
    // is 50/100 * 400 + 2 = 202.
    g::setwidth1();
    const preview before = showing();
    ASSERT_EQ(before.markers, std::vector<std::string>{"202.0 0.0 202.0 400.0"});
    // Discards boxes recorded so far, so that the later read holds only those of the reload under
    // test.
    messages();

    // The path is formed without writing a picture, so the load itself has to fail.
    const std::string path = c.width == 0 ? tmp + "/missing.png"
                                          : picture("case.png", c.width, c.height);
    g::settext(interp, g::names::txtbox1, path);
    g::settext(interp, g::names::txtbox1w1, c.w1str);
    std::optional<g::reloadresult> result;
    bool failed = false;
    try {
      result = g::reload1();
    } catch (const std::exception&) {
      failed = true;
    }
    // The path is stored even when the picture is then refused or cannot be loaded.
    EXPECT_EQ(g::module().fname1, path);
    const std::vector<std::string> shown = messages();
    switch (c.expected) {
      case outcome::shown: {
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->width, c.width);
        EXPECT_EQ(result->height, c.height);
        EXPECT_EQ(result->sw, c.sw);
        EXPECT_EQ(result->sh, c.sh);
        const preview now = showing();
        const std::string size = std::to_string(c.sw) + " " + std::to_string(c.sh);
        EXPECT_EQ(now.size, size);
        EXPECT_EQ(now.photosize, size);
        // The base picture was filled with 10 20 30, so this colour can only come from the new
        // one.
        EXPECT_EQ(now.topleft, "200 100 50");
        // A successful reload replaces the canvas instead of redrawing it, which is also why the
        // old marker is gone.
        EXPECT_NE(now.canvasid, before.canvasid);
        EXPECT_TRUE(now.markers.empty());
        EXPECT_TRUE(shown.empty());
        break;
      }
      case outcome::widthrefused:
      case outcome::heightrefused:
        EXPECT_FALSE(failed);
        EXPECT_FALSE(result.has_value());
        EXPECT_EQ(shown, std::vector<std::string>{c.expected == outcome::widthrefused
                                                      ? widthmessage
                                                      : heightmessage});
        EXPECT_EQ(showing(), before);
        break;
      case outcome::fails:
        EXPECT_TRUE(failed);
        EXPECT_TRUE(shown.empty());
        EXPECT_EQ(showing(), before);
        break;
    }
  }
}

TEST_F(windowtest, previewcanvasstandsatitsplaceasdroptarget) {
  g::settext(interp, g::names::txtbox1, picture("a.png", 64, 128));
  g::reloadfunc1();
  // Tk places windows in idle work; until that has run, the position read below would not be the
  // final one.
  script("update idletasks");
  EXPECT_EQ(call({"winfo", "parent", g::names::canvas1}), ".");
  EXPECT_EQ(call({"winfo", "manager", g::names::canvas1}), "place");
  EXPECT_EQ(call({"winfo", "x", g::names::canvas1}), "100");
  EXPECT_EQ(call({"winfo", "y", g::names::canvas1}), "300");
  EXPECT_EQ(call({g::names::canvas1, "cget", "-background"}), "pink");
  // Made after the preview area, so it stands over it.
  const std::string children = call({"winfo", "children", "."});
  // Tk lists children in stacking order, lowest first, so the larger index is the window on top.
  EXPECT_GT(std::stoi(call({"lsearch", "-exact", children, g::names::canvas1})),
            std::stoi(call({"lsearch", "-exact", children, g::names::labelframe1})));
  // With the image as the only item, the list of ids is itself a usable id for the calls below.
  const std::string image = call({g::names::canvas1, "find", "withtag", "all"});
  EXPECT_EQ(call({g::names::canvas1, "type", image}), "image");
  EXPECT_EQ(call({g::names::canvas1, "coords", image}), "0.0 0.0");
  EXPECT_EQ(call({g::names::canvas1, "itemcget", image, "-anchor"}), "nw");
  EXPECT_EQ(call({g::names::canvas1, "itemcget", image, "-image"}), g::names::imgphoto1);
  EXPECT_EQ(call({"bind", g::names::canvas1, "<<Drop>>"}), "drop1 %D");
  EXPECT_EQ(call({"bind", g::names::canvas1, "<<DropTargetTypes>>"}),
            call({"tkdnd::platform_specific_types", "DND_Files"}));
}

struct markercase {
  const char* w1str;
  const char* coords;
};

TEST_F(windowtest, markerstandsatquotienttimespreviewwidthplustwo) {
  // The offset is cut toward zero before 2 is added: 29/100 * 400 comes out just below 116 as a
  // floating value, so it counts as 115 and the line stands at 117. For -1 it is -4 + 2 = -2, left
  // of the canvas. The huge negative width stops at -1000000, giving -999998.
  const markercase cases[] = {
      {"50", "202.0 0.0 202.0 400.0"}, {"29", "117.0 0.0 117.0 400.0"},
      {"0", "2.0 0.0 2.0 400.0"},      {"-1", "-2.0 0.0 -2.0 400.0"},
      {"100", "402.0 0.0 402.0 400.0"}, {"-99999999999999999999", "-999998.0 0.0 -999998.0 400.0"},
  };
  g::settext(interp, g::names::txtbox1, picture("a.png", 100, 100));
  for (const markercase& c : cases) {
    SCOPED_TRACE(c.w1str);
    g::settext(interp, g::names::txtbox1w1, c.w1str);
    g::setwidth1();
    const preview now = showing();
    ASSERT_EQ(now.markers, std::vector<std::string>{c.coords});
    const std::string line = call({g::names::canvas1, "find", "withtag", "all"});
    // Canvas items are listed from bottom to top, so the marker, drawn after the image, comes
    // last.
    const std::string id = call({"lindex", line, "end"});
    EXPECT_EQ(call({g::names::canvas1, "itemcget", id, "-fill"}), "blue");
    EXPECT_EQ(call({g::names::canvas1, "itemcget", id, "-width"}), "4.0");
  }
}

// The field's own key handler runs before Tk's entry binding inserts the character, so each marker
// lags one key behind: typing 0 after 5 draws 5/100 * 400 + 2 = 22 although the field already
// reads 50.
TEST_F(windowtest, keysinwidth1followthetextbeforethekey) {
  g::settext(interp, g::names::txtbox1, picture("a.png", 100, 100));
  // Tk delivers key events to the window holding the focus, so without this the generated keys
  // could miss the field.
  script("focus -force .txtbox1w1; update");
  struct step {
    const char* keysym;
    const char* text;                 // the field's text after the key
    std::vector<std::string> markers;  // drawn for the text before it
  };
  const step steps[] = {
      {"5", "5", {}},
      {"0", "50", {"22.0 0.0 22.0 400.0"}},
      {"Return", "50", {"202.0 0.0 202.0 400.0"}},
      {"0", "500", {"202.0 0.0 202.0 400.0"}},
  };
  for (const step& s : steps) {
    SCOPED_TRACE(s.keysym);
    call({"event", "generate", g::names::txtbox1w1, "<KeyPress>", "-keysym", s.keysym});
    EXPECT_EQ(g::entrytext(interp, g::names::txtbox1w1), s.text);
    EXPECT_EQ(showing().markers, s.markers);
    EXPECT_TRUE(messages().empty());
  }
  // Enter now sees 500: refused, and the preview with its marker stays.
  const preview before = showing();
  // Return inserts nothing, so the handler sees the complete 500, which is over the width limit.
  call({"event", "generate", g::names::txtbox1w1, "<KeyPress>", "-keysym", "Return"});
  EXPECT_EQ(messages(), std::vector<std::string>{widthmessage});
  EXPECT_EQ(showing(), before);
}

TEST_F(windowtest, keyswithoutpicturechangenothing) {
  script("focus -force .txtbox1w1; update");
  call({"event", "generate", g::names::txtbox1w1, "<KeyPress>", "-keysym", "5"});
  EXPECT_EQ(g::entrytext(interp, g::names::txtbox1w1), "5");  // the key still reaches the field
  EXPECT_FALSE(showing().stands);
  EXPECT_TRUE(messages().empty());
}

// Each preview pixel takes the source pixel under its centre: of a 3 pixel row scaled to
// 400, preview column 133 (centre 133.5 x 3 / 400 = 1.001) already shows source column 1.
TEST_F(windowtest, resamplingtakesthepixelunderthecentre) {
  const std::string path = tmp + "/row.png";
  testpng::writepng(path, 3, 1, {10, 0, 0, 255, 20, 0, 0, 255, 30, 0, 0, 255});
  g::settext(interp, g::names::txtbox1, path);
  ASSERT_TRUE(g::reload1().has_value());
  const std::pair<int, const char*> columns[] = {
      {0, "10 0 0"}, {132, "10 0 0"}, {133, "20 0 0"}, {266, "20 0 0"}, {267, "30 0 0"},
      {399, "30 0 0"}};
  for (const auto& [x, colour] : columns) {
    // Row 132 is the last one: a height of 1 times 400/3 is cut to 133 rows. Column 266 has its
    // centre at 266.5 * 3 / 400 = 1.999, still source column 1, and 267 is the first to reach
    // column 2.
    EXPECT_EQ(call({g::names::imgphoto1, "get", x, 132}), colour) << x;
  }
}

// The canvas on the screen: the picture from its top left corner, nearest-neighbour scaled,
// and pink where it is transparent.
TEST_F(windowtest, screenshowspicturewithpinkthroughtransparency) {
  // 2 by 2: red, green / blue, transparent.
  const std::vector<std::uint8_t> pixels = {255, 0, 0, 255, 0, 255, 0, 255,
                                            0, 0, 255, 255, 0, 0, 0, 0};
  const std::string path = tmp + "/quads.png";
  testpng::writepng(path, 2, 2, pixels);
  g::settext(interp, g::names::txtbox1, path);
  ASSERT_TRUE(g::reload1().has_value());
  // The canvas must be mapped and painted before its pixels are read from the X server.
  script("update");
  Display* display = Tk_Display(Tk_MainWindow(interp));
  // Tk gives the window id in hexadecimal with a 0x prefix, which base 0 lets stoul recognise.
  const auto window = static_cast<Window>(std::stoul(call({"winfo", "id", g::names::canvas1}), nullptr, 0));
  const auto pixelat = [&](int x, int y) {
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    const unsigned long value = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    // Keeps the low 24 bits, since a deeper visual may carry further bits above the colour. The
    // comparisons expect eight bits each of red, green and blue, red highest.
    return value & 0xffffff;
  };
  EXPECT_EQ(pixelat(100, 100), 0xff0000u);
  // Each source pixel covers 200 by 200, so 199 is the last red column and row, and 200 begins the
  // next pixel.
  EXPECT_EQ(pixelat(199, 199), 0xff0000u);
  EXPECT_EQ(pixelat(200, 100), 0x00ff00u);
  EXPECT_EQ(pixelat(100, 200), 0x0000ffu);
  EXPECT_EQ(pixelat(300, 300), 0xffc0cbu);  // pink
}

}  // namespace
