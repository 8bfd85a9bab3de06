// KeyDecoderTest.cpp: terminal byte sequences to key codes and mouse events.
#include <gtest/gtest.h>

#include "FarKeys.h"
#include "screen/KeyDecoder.h"

namespace lv {
namespace {

// Feeds raw terminal bytes to KeyDecoder and checks the key codes and mouse events that come out.
// This helper runs one string through a fresh decoder, then adds what flushPending() releases, so
// input that feed() holds back as incomplete still counts; it keeps key events only. Tests that
// depend on state between reads, such as a split sequence or a double click, drive one decoder
// themselves.
std::vector<int> keysOf(std::string_view bytes) {
  KeyDecoder d;
  std::vector<InputEvent> events = d.feed(bytes);
  for (const InputEvent& e : d.flushPending()) events.push_back(e);
  std::vector<int> keys;
  for (const InputEvent& e : events)
    if (e.kind == InputEvent::Kind::Key) keys.push_back(e.key);
  return keys;
}

// In the sequences with a modifier parameter, that number is one plus a bit mask: Shift 1, Alt 2,
// Ctrl 4. So "1;5A" gives 5 - 1 = 4, Ctrl with Up.
TEST(KeyDecoder, SequenceTable) {
  struct Case {
    const char* bytes;
    int key;
  } cases[] = {
      {"a", 'a'},
      {"\xd0\xaf", 0x42F},  // Я
      {"\r", KEY_ENTER},
      {"\t", KEY_TAB},
      {"\x7f", KEY_BS},
      {"\x1b", KEY_ESC},
      {"\x12", KEY_CTRL | 'R'},
      {"\x0f", KEY_CTRL | 'O'},
      {"\x1b"
       "f",
       KEY_ALT | 'F'},
      {"\x1b"
       "F",
       KEY_ALT | KEY_SHIFT | 'F'},
      {"\x1b\x0b", KEY_CTRL | KEY_ALT | 'K'},
      {"\x1b[A", KEY_UP},
      {"\x1bOB", KEY_DOWN},
      {"\x1b[1;5A", KEY_CTRL | KEY_UP},
      {"\x1b[1;5B", KEY_CTRL | KEY_DOWN},
      {"\x1b[1;2C", KEY_SHIFT | KEY_RIGHT},
      {"\x1b[1;3D", KEY_ALT | KEY_LEFT},
      {"\x1b[H", KEY_HOME},
      {"\x1b[1~", KEY_HOME},
      {"\x1b[4~", KEY_END},
      {"\x1b[F", KEY_END},
      {"\x1b[2~", KEY_INS},
      {"\x1b[3~", KEY_DEL},
      {"\x1b[5~", KEY_PGUP},
      {"\x1b[5;5~", KEY_CTRL | KEY_PGUP},
      {"\x1b[6~", KEY_PGDN},
      {"\x1bOP", KEY_F1},
      {"\x1b[11~", KEY_F1},
      {"\x1b[[A", KEY_F1},
      {"\x1b[1;3P", KEY_ALT | KEY_F1},
      {"\x1b[1;3Q", KEY_ALT | KEY_F2},
      {"\x1b[15~", KEY_F5},
      {"\x1b[21~", KEY_F10},
      {"\x1b[23~", KEY_F11},
      {"\x1b[24;5~", KEY_CTRL | KEY_F12},
      {"\x1b[Z", KEY_SHIFT | KEY_TAB},
      {"\x1bOk", KEY_NUMPAD_ADD},
      {"\x1bOm", KEY_NUMPAD_SUBTRACT},
      {"\x1bOj", KEY_MULTIPLY},
      {"\x1bOM", KEY_ENTER},
      {"\x1bOp", '0'},
  };
  for (const Case& c : cases) {
    std::vector<int> keys = keysOf(c.bytes);
    // Stops before keys[0] is read from an empty vector. The message skips the first byte, so a
    // leading Esc does not reach the test log's terminal.
    ASSERT_EQ(keys.size(), 1u) << "bytes: " << c.bytes + 1;
    EXPECT_EQ(keys[0], c.key) << "bytes: " << c.bytes + 1;
  }
}

TEST(KeyDecoder, SplitReadsAndBrokenInput) {
  KeyDecoder d;
  EXPECT_TRUE(d.feed("\x1b[1;").empty());  // incomplete: waits
  std::vector<InputEvent> e = d.feed("5A");
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].key, KEY_CTRL | KEY_UP);
  EXPECT_EQ(keysOf("\x1b\x1b[A"), (std::vector<int>{KEY_ESC, KEY_UP}));
  // The literal is split because a hex escape would otherwise take the "a" as one more digit.
  EXPECT_EQ(keysOf("\xff"
                   "a"),
            (std::vector<int>{'a'}));  // not UTF-8: dropped
  // These three bytes carry the bits of 0x1B, which UTF-8 allows only as a single byte.
  EXPECT_EQ(keysOf("\xe0\x80\x9b"
                   "a"),
            (std::vector<int>{'a'}));  // an overlong Esc too
  EXPECT_EQ(keysOf("\xed\xa0\x80"
                   "a"),
            (std::vector<int>{'a'}));  // and a surrogate
  EXPECT_EQ(keysOf("\x1b[200~x\x1b[201~"), (std::vector<int>{'x'}));
  EXPECT_EQ(keysOf("\x1b[I\x1b[O"), (std::vector<int>{}));  // focus reports
}

TEST(KeyDecoder, MouseReportsAndDoubleClick) {
  KeyDecoder d;
  auto t0 = KeyDecoder::Clock::now();
  // Reports count columns and rows from 1, so 11;4 becomes cell 10,3. A final M is a press, m a
  // release.
  std::vector<InputEvent> e = d.feed("\x1b[<0;11;4M\x1b[<0;11;4m", t0);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].kind, InputEvent::Kind::Mouse);
  EXPECT_EQ(e[0].mouse.action, MouseInput::Action::Press);
  EXPECT_EQ(e[0].mouse.x, 10);
  EXPECT_EQ(e[0].mouse.y, 3);
  EXPECT_EQ(e[1].mouse.action, MouseInput::Action::Release);
  // Times are passed in, so the double click needs no real waiting.
  e = d.feed("\x1b[<0;11;4M", t0 + std::chrono::milliseconds(200));
  EXPECT_EQ(e[0].mouse.action, MouseInput::Action::DoubleClick);
  e = d.feed("\x1b[<0;11;4M", t0 + std::chrono::seconds(5));
  EXPECT_EQ(e[0].mouse.action, MouseInput::Action::Press);
  // In the last report each byte is offset by 32: the backquote is 96, giving button 64, the same
  // wheel-up code as before it.
  e = d.feed("\x1b[<65;1;1M\x1b[<64;1;1M\x1b[M`!!");
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].mouse.action, MouseInput::Action::WheelDown);
  EXPECT_EQ(e[1].mouse.action, MouseInput::Action::WheelUp);
  EXPECT_EQ(e[2].mouse.action, MouseInput::Action::WheelUp);  // X10 report
}

}  // namespace
}  // namespace lv
