// ScreenTest.cpp: cells, glyphs, layers, the changed-cells-only flush and resizing.
#include <gtest/gtest.h>

#include <functional>

#include <string_view>

#include "screen/Glyphs.h"
#include "screen/Headless.h"
#include "screen/Screen.h"

namespace lv {
namespace {

using namespace std::literals;

// A screen on a headless console, flushed by hand.
struct Bench {
  HeadlessConsole con;
  Screen screen;
  explicit Bench(int w = 20, int h = 5)
      : con(w, h), screen(std::unique_ptr<OutputBackend>(new Forward(con.output()))) {}
  struct Forward : OutputBackend {
    explicit Forward(OutputBackend& o) : o_(o) {}
    Size size() override { return o_.size(); }
    void write(int x, int y, const Cell* c, int n) override { o_.write(x, y, c, n); }
    void setCursor(int x, int y, bool v) override { o_.setCursor(x, y, v); }
    void present() override { o_.present(); }
    OutputBackend& o_;
  };
};

TEST(Glyphs, ControlBytesShowAsCodePage437) {
  struct Case {
    std::string in;
    std::string shown;
  } cases[] = {
      {"\x01\x02\x07", "☺☻•"},
      {"a\tb\nc\rd", "a○b◙c♪d"},
      {"\x1b[31mred", "←[31mred"},  // an escape sequence is shown, never obeyed
      {"\x7f", "⌂"},
      {"\xc2\x9b"
       "2J",
       "\uFFFD2J"},             // C1 control (CSI) as U+FFFD
      {"\xdb\xb0", "\u06F0"},   // valid UTF-8 stays UTF-8
      {"\xdb\xdc\xdf", "█▄▀"},  // bytes that are not UTF-8: their code-page glyphs
      {"e\xcc\x81", "e"},       // combining marks are dropped
  };
  for (const Case& c : cases) {
    std::u32string got;
    for (char32_t ch : toScreenChars(c.in)) got += ch;
    EXPECT_EQ(toUtf8(got), c.shown) << c.in;
  }
}

TEST(Glyphs, WidthAndCutNeverSplitCharacters) {
  EXPECT_EQ(textWidth("abc"), 3);
  EXPECT_EQ(textWidth("日本"), 4);
  EXPECT_EQ(cutToWidth("日本語", 5), "日本");
  EXPECT_EQ(cutToWidth("añb", 2), "añ");
  EXPECT_EQ(cutToWidth("abc", 0), "");
}

// Names that try to act on the terminal: each must reach it only as printable glyphs.
TEST(Glyphs, ScreenTextNeverCarriesTerminalControls) {
  const std::string_view hostile[] = {
      "/tmp/\x1b]2;PWN\x07",            // OSC: set the window title, ended by BEL
      "/tmp/\x1b]52;c;cHduZWQ=\x1b\\",  // OSC 52: write the clipboard, ended by ST
      "ls \x07\x07",                    // BEL
      "x\x9b"
      "2J",  // a lone C1 CSI byte
      "x\xc2\x9b"
      "31m",                                   // C1 CSI as UTF-8
      "\x1b[2J\x1bP+q\x1b\\\x7f\r\n\t\x00"sv,  // CSI, DCS, DEL and C0 controls
  };
  for (std::string_view name : hostile) {
    std::string safe = screenText(name);
    SCOPED_TRACE(safe);
    std::u32string decoded = fromUtf8(safe);
    EXPECT_EQ(toUtf8(decoded), safe);  // valid UTF-8 throughout: no stray byte like 0x9b
    for (char32_t c : decoded) {
      EXPECT_FALSE(c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) << static_cast<uint32_t>(c);
    }
  }
  EXPECT_EQ(screenText("/tmp/\x1b]2;PWN\x07"), "/tmp/←]2;PWN•");  // the grid's glyphs
  EXPECT_EQ(screenText("Музыка 日本"), "Музыка 日本");
}

TEST(Glyphs, TailThatFitsFindsTheEndWithoutSplittingCharacters) {
  struct Case {
    std::string text;
    int columns;
    std::string tail;
  } cases[] = {
      {"abcdef", 3, "def"},
      {"abc", 10, "abc"},
      {"abc", 0, ""},
      {"a日本", 3, "本"},  // the wide 日 would need a fourth column
      {"a日本", 4, "日本"},
      {"日本", 1, ""},
      {"x\xff\xfe"
       "ab",
       3,
       "\xfe"
       "ab"},                                           // a byte that is not UTF-8 takes one column
      {"é\xcc\x81\xcc\x81z", 2, "é\xcc\x81\xcc\x81z"},  // marks take no column
      {"", 5, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text.substr(tailThatFits(c.text, c.columns)), c.tail)
        << c.text << " in " << c.columns;
  }
  // A long text: the same tail as cutting from the front one character at a time would give.
  std::string longText;
  for (int i = 0; i < 5000; ++i) longText += i % 7 ? "ж" : "語";
  longText += std::string(300, '\xcc') + "end";  // a long run of invalid bytes at the end
  for (int columns : {1, 2, 79, 80, 400}) {
    std::string tail = longText.substr(tailThatFits(longText, columns));
    EXPECT_LE(textWidth(tail), columns);
    std::u32string whole = fromUtf8(longText), cut = fromUtf8(tail);
    ASSERT_LT(cut.size(), whole.size());
    EXPECT_GT(textWidth(toUtf8(whole.substr(whole.size() - cut.size() - 1))), columns);
  }
}

TEST(Glyphs, LastCharStartStepsBackOneCharacter) {
  const std::pair<std::string, std::string> cases[] = {
      {"ab", "a"},    {"aж", "a"},    {"a語", "a"},           {"a\xf0\x9f\x8e\xb5", "a"},
      {"a\xff", "a"}, {"ж\x80", "ж"}, {"a\xe6\x97", "a\xe6"}, {"", ""},
  };
  for (const auto& [text, rest] : cases)
    EXPECT_EQ(text.substr(0, lastCharStart(text)), rest) << text;
}

TEST(Glyphs, WrapBreaksAtSpacesThenInsideLongWords) {
  struct Case {
    std::string text;
    int columns;
    std::vector<std::string> lines;
  } cases[] = {
      {"short", 10, {"short"}},
      {"", 10, {""}},
      {"the database is locked by another writer",
       16,
       {"the database is", "locked by", "another writer"}},
      {"gave up   starting", 8, {"gave up", "starting"}},  // spaces at a break are dropped
      {"/home/user/Music/a-very-long-name.ogg",
       12,
       {"/home/user/M", "usic/a-very-", "long-name.og", "g"}},
      {"see /a/very/long/path now", 10, {"see", "/a/very/lo", "ng/path", "now"}},
      {"日本語の文", 5, {"日本", "語の", "文"}},  // never half a wide character
      {"日本", 1, {"日", "本"}},
  };
  for (const Case& c : cases) EXPECT_EQ(wrapToWidth(c.text, c.columns), c.lines) << c.text;
}

TEST(Screen, FlushSendsOnlyChangedCells) {
  Bench b;
  b.screen.flush();
  uint64_t first = b.con.cellsWritten();
  EXPECT_EQ(first, 100u);  // the first flush paints everything
  b.screen.flush();
  EXPECT_EQ(b.con.cellsWritten(), first);  // nothing changed, nothing sent
  b.screen.putText(kDesktopLayer, 3, 2, "hi", 0x1F);
  b.screen.flush();
  EXPECT_EQ(b.con.cellsWritten(), first + 2);
  EXPECT_EQ(b.con.row(2), "   hi               ");
  EXPECT_EQ(b.con.attr(4, 2), 0x1F);
  b.screen.putText(kDesktopLayer, 3, 2, "hi", 0x1F);  // same content again
  b.screen.flush();
  EXPECT_EQ(b.con.cellsWritten(), first + 2);
}

// A test that reads the console while the UI thread flushes must never see a frame half
// written: a box already gone from one row and still on the next.
TEST(Screen, TheConsoleShowsAFlushOnlyWhenItIsWhole) {
  HeadlessConsole con(8, 2);
  OutputBackend& out = con.output();
  const Cell old[] = {{U'o', 7}, {U'l', 7}, {U'd', 7}};
  out.write(0, 0, old, 3);
  out.write(0, 1, old, 3);
  out.present();
  ASSERT_EQ(con.text(), "old     \nold     \n");
  const Cell fresh[] = {{U'n', 7}, {U'e', 7}, {U'w', 7}};
  out.write(0, 0, fresh, 3);
  EXPECT_EQ(con.text(), "old     \nold     \n");
  EXPECT_FALSE(con.contains("new"));
  out.write(0, 1, fresh, 3);
  out.present();
  EXPECT_EQ(con.text(), "new     \nnew     \n");
}

TEST(Screen, LayersComposeAndRevealWhatIsBelow) {
  Bench b;
  b.screen.putText(kDesktopLayer, 0, 1, "underneath here", 0x07);
  LayerId box = b.screen.addLayer(Rect{2, 0, 5, 3}, LayerOptions{false, false, true});
  b.screen.fill(box, Rect{2, 0, 5, 3}, U'#', 0x70);
  b.screen.flush();
  EXPECT_EQ(b.con.row(1), "un#####ath here     ");
  EXPECT_EQ(b.con.attr(7, 1), 0x08);  // shadow right of the box
  EXPECT_EQ(b.con.ch(7, 1), U'a');
  b.screen.removeLayer(box);
  b.screen.flush();
  EXPECT_EQ(b.con.row(1), "underneath here     ");
  EXPECT_EQ(b.con.attr(7, 1), 0x07);
}

TEST(Screen, PluginTextGoesBelowBoxesAndIntoItsContext) {
  Bench b;
  LayerId dialog = b.screen.addLayer(Rect{0, 0, 20, 3}, LayerOptions{false, true, false});
  LayerId box = b.screen.addLayer(Rect{0, 0, 4, 1}, LayerOptions{});
  b.screen.pluginText(0, 0, "123456", 0x1E);  // the box covers 0-3: drawn below it
  b.screen.flush();
  EXPECT_EQ(b.con.row(0).substr(0, 6), "    56");
  b.screen.removeLayer(box);
  b.screen.flush();
  EXPECT_EQ(b.con.row(0).substr(0, 6), "123456");
  b.screen.removeLayer(dialog);
  b.screen.pluginText(0, 4, "gone", 0x07, dialog);  // context closed: drawn nowhere
  b.screen.flush();
  EXPECT_EQ(b.con.row(4), std::string(20, ' '));
}

TEST(Screen, RepaintGenerationMovesWithTheHostsDrawingOnly) {
  Bench b;
  LayerId box = 0;
  const struct {
    const char* what;
    std::function<void()> change;
    bool moves;
  } steps[] = {
      {"plugin text", [&] { b.screen.pluginText(0, 1, "status", 0x07); }, false},
      {"host text over it", [&] { b.screen.putText(kDesktopLayer, 0, 1, "panel", 0x07); }, true},
      {"the same host text again", [&] { b.screen.putText(kDesktopLayer, 0, 1, "panel", 0x07); },
       false},
      {"a box opened",
       [&] {
         box = b.screen.addLayer(Rect{2, 0, 5, 3}, LayerOptions{});
       },
       true},
      {"plugin text below the box", [&] { b.screen.pluginText(0, 0, "123456", 0x1E); }, false},
      {"the box closed", [&] { b.screen.removeLayer(box); }, true},
      {"a resize",
       [&] {
         b.screen.resize(Size{30, 6});
       },
       true},
  };
  for (const auto& step : steps) {
    const uint64_t before = b.screen.repaintGeneration();
    step.change();
    EXPECT_EQ(b.screen.repaintGeneration() != before, step.moves) << step.what;
  }
}

TEST(Screen, WideCharactersAndClipping) {
  Bench b(6, 2);
  b.screen.putText(kDesktopLayer, 4, 0, "日本", 0x07);   // second one sticks out: not drawn
  b.screen.putText(kDesktopLayer, -1, 1, "日ab", 0x07);  // cut at the left edge: a blank
  b.screen.putText(kDesktopLayer, 0, 7, "off screen", 0x07);
  b.screen.flush();
  EXPECT_EQ(b.con.row(0), "    日");
  EXPECT_EQ(b.con.row(1), " ab   ");
  b.screen.putText(kDesktopLayer, 5, 0, "x", 0x07);  // overwrites half of 日
  b.screen.flush();
  EXPECT_EQ(b.con.row(0), "     x");
}

TEST(Screen, ResizeToTinySizesKeepsWorking) {
  Bench b(20, 5);
  LayerId l = b.screen.addLayer(Rect{5, 1, 10, 3}, LayerOptions{});
  for (Size s : {Size{1, 1}, Size{0, 0}, Size{3, 2}, Size{200, 60}, Size{20, 6}}) {
    b.screen.resize(s);
    b.screen.fill(l, Rect{0, 0, 300, 300}, U'x', 0x07);
    b.screen.putText(kDesktopLayer, -5, -5, "abc", 0x07);
    b.screen.pluginText(s.width - 1, s.height - 1, "zz", 0x07);
    b.screen.flush();
    EXPECT_EQ(b.screen.size(), s);
  }
}

}  // namespace
}  // namespace lv
