// KeyDecoder.cpp: the escape-sequence table of the terminals the host knows.
#include "screen/KeyDecoder.h"

#include <cctype>

#include "ConsoleText.h"
#include "FarKeys.h"

namespace lv {
namespace {

// Turns raw terminal bytes into key and mouse events. feed() appends to pending_ and lets
// decodeOne() take one event at a time off its front, until a result of 0 says the rest is still
// incomplete. flushPending() runs the same decoder with final set, so what was left waiting is
// settled as keys or dropped. The small mapping functions turn parameters and final bytes into key
// codes, and mouse reports pass through emitMouse(), which remembers the last press to recognise a
// double click.
constexpr auto kDoubleClickTime = std::chrono::milliseconds(400);

int modifiersFromParam(int m) {  // xterm: 1 + (1 shift, 2 alt, 4 ctrl, 8 meta)
  // A missing modifier parameter arrives here as 1 and means none. For example 6 gives bits 5,
  // which is Shift+Ctrl.
  if (m < 2) return 0;
  int bits = m - 1, mods = 0;
  if (bits & 1) mods |= KEY_SHIFT;
  if (bits & (2 | 8)) mods |= KEY_ALT;
  if (bits & 4) mods |= KEY_CTRL;
  return mods;
}

int tildeKey(int n) {
  switch (n) {
    case 1:
    case 7: return KEY_HOME;
    case 2: return KEY_INS;
    case 3: return KEY_DEL;
    case 4:
    case 8: return KEY_END;
    case 5: return KEY_PGUP;
    case 6: return KEY_PGDN;
    case 11:
    case 12:
    case 13:
    case 14:
    // Relies on consecutive codes for the function keys: 15 gives F5 here and 17 gives F6 below.
    // The numbering skips 16 and 22, which yield 0, and the caller then emits no event.
    case 15: return KEY_F1 + (n - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return KEY_F6 + (n - 17);
    case 23:
    case 24: return KEY_F11 + (n - 23);
    default: return 0;
  }
}

int letterKey(char c) {  // final letters of CSI and SS3 sequences
  switch (c) {
    case 'A': return KEY_UP;
    case 'B': return KEY_DOWN;
    case 'C': return KEY_RIGHT;
    case 'D': return KEY_LEFT;
    case 'H': return KEY_HOME;
    case 'F': return KEY_END;
    case 'E': return KEY_NONE;  // keypad 5 without num lock
    case 'P': return KEY_F1;
    case 'Q': return KEY_F2;
    case 'R': return KEY_F3;
    case 'S': return KEY_F4;
    default: return 0;
  }
}

int keypadKey(char c) {  // SS3 keys of the application keypad
  switch (c) {
    case 'k': return KEY_NUMPAD_ADD;
    case 'm': return KEY_NUMPAD_SUBTRACT;
    case 'j': return KEY_MULTIPLY;
    case 'o': return KEY_DIVIDE;
    case 'M': return KEY_ENTER;
    case 'n': return '.';
    case 'X': return '=';
    default:
      // The ten letters p to y stand for the digits in order, so 's' becomes '3'.
      if (c >= 'p' && c <= 'y') return '0' + (c - 'p');
      return 0;
  }
}

// A single byte or character outside of escape sequences.
int plainKey(char32_t c) {
  // These cases must come before the Ctrl+letter range below: 8, 9, 10 and 13 would otherwise turn
  // into Ctrl+H, I, J and M.
  switch (c) {
    case 9: return KEY_TAB;
    case 10:
    case 13: return KEY_ENTER;
    case 8:
    case 0x7F: return KEY_BS;
    case 27: return KEY_ESC;
    case 0: return KEY_CTRL | ' ';
    default: break;
  }
  if (c >= 1 && c <= 26) return KEY_CTRL | static_cast<int>('A' + c - 1);
  // The string is indexed from 28, so 29 gives Ctrl+].
  if (c >= 28 && c <= 31) return KEY_CTRL | static_cast<int>("\\]^_"[c - 28]);
  return static_cast<int>(c);
}

// Decodes a UTF-8 character at s[0]; 0 bytes when incomplete, -1 when invalid.
int utf8Length(std::string_view s, char32_t& out) {
  const lirovanto::text::Char c = lirovanto::text::decodeAt(s, 0);
  if (c.kind == lirovanto::text::Char::Kind::Cut) return 0;
  if (!c.valid()) return -1;
  out = c.code;
  return static_cast<int>(c.length);
}

// Upper-cases letters of keys with Ctrl or Alt, so Alt+a and Alt+A differ only by Shift.
int withModifiers(int key, int mods) {
  // The test for key < 128 keeps isalpha() within its valid range and leaves other characters
  // alone. Alt with 'a' becomes Alt+A, Alt with 'A' becomes Alt+Shift+A.
  if ((mods & (KEY_ALT | KEY_CTRL)) && key < 128 && std::isalpha(key)) {
    if (std::isupper(key)) mods |= KEY_SHIFT;
    key = std::toupper(key);
  }
  return key | mods;
}

}  // namespace

std::vector<InputEvent> KeyDecoder::feed(std::string_view bytes, Clock::time_point now) {
  // emitMouse() measures the double-click interval with this time, so all events of one call share
  // it.
  now_ = now;
  pending_.append(bytes);
  std::vector<InputEvent> out;
  while (!pending_.empty()) {
    size_t used = decodeOne(pending_, false, out);
    // The partial sequence stays in pending_ and is tried again from its start when more bytes
    // arrive.
    if (used == 0) break;
    pending_.erase(0, used);
  }
  return out;
}

std::vector<InputEvent> KeyDecoder::flushPending() {
  std::vector<InputEvent> out;
  while (!pending_.empty()) {
    size_t used = decodeOne(pending_, true, out);
    // Guarantees progress, since a result of 0 would otherwise repeat this loop forever.
    if (used == 0) used = 1;
    pending_.erase(0, used);
  }
  return out;
}

void KeyDecoder::emitMouse(MouseInput m, std::vector<InputEvent>& out) {
  if (m.action == MouseInput::Action::Press) {
    if (m.x == lastPressX_ && m.y == lastPressY_ && m.button == lastPressButton_ &&
        now_ - lastPress_ <= kDoubleClickTime) {
      m.action = MouseInput::Action::DoubleClick;
      // Forgets the button, so a third quick click counts as a new first press and not as a second
      // double click.
      lastPressButton_ = -1;
    } else {
      lastPressX_ = m.x;
      lastPressY_ = m.y;
      lastPressButton_ = m.button;
      lastPress_ = now_;
    }
  }
  out.push_back(InputEvent::mouseEvent(m));
}

// Needs a non-empty s. A result above 0 with nothing added to out means the bytes were recognised
// or rejected and are swallowed.
size_t KeyDecoder::decodeOne(std::string_view s, bool final, std::vector<InputEvent>& out) {
  auto key = [&](int k) { out.push_back(InputEvent::keyEvent(k)); };
  if (s[0] != '\x1b') {
    char32_t c = 0;
    int len = utf8Length(s, c);
    if (len == 0) {
      if (!final) return 0;
      return s.size();  // a cut character: dropped
    }
    if (len < 0) return 1;  // not UTF-8: dropped
    key(plainKey(c));
    return static_cast<size_t>(len);
  }
  if (s.size() == 1) {
    // A lone ESC may be the start of a sequence whose other bytes have not been read yet.
    if (!final) return 0;
    key(KEY_ESC);
    return 1;
  }
  char c1 = s[1];
  if (c1 == '[') {
    if (s.size() >= 3 && s[2] == 'M') {  // X10 mouse: ESC [ M b x y
      if (s.size() < 6) return final ? s.size() : 0;
      // The report adds 32 to each value and counts columns and rows from 1, hence 33 for the
      // coordinates: byte 33 is column 0.
      int b = static_cast<uint8_t>(s[3]) - 32;
      MouseInput m;
      m.x = static_cast<uint8_t>(s[4]) - 33;
      m.y = static_cast<uint8_t>(s[5]) - 33;
      // Bit 64 marks the wheel and is tested first, because the low bits then give the direction
      // and not a button.
      if (b & 64) {
        m.action = (b & 1) ? MouseInput::Action::WheelDown : MouseInput::Action::WheelUp;
      } else if ((b & 3) == 3) {
        m.action = MouseInput::Action::Release;
      } else {
        m.action = (b & 32) ? MouseInput::Action::Move : MouseInput::Action::Press;
        m.button = b & 3;
      }
      emitMouse(m, out);
      return 6;
    }
    // Has to come before the general CSI scan, which would take the second '[' as the final byte
    // and leave the letter to be read as typed text.
    if (s.size() >= 3 && s[2] == '[') {  // Linux console F1-F5: ESC [ [ A..E
      if (s.size() < 4) return final ? s.size() : 0;
      if (s[3] >= 'A' && s[3] <= 'E') key(KEY_F1 + (s[3] - 'A'));
      return 4;
    }
    // CSI: parameters, intermediates, a final byte in 0x40-0x7E.
    size_t i = 2;
    bool sgrMouse = i < s.size() && s[i] == '<';
    if (sgrMouse) ++i;
    while (i < s.size() &&
           (static_cast<uint8_t>(s[i]) < 0x40 || static_cast<uint8_t>(s[i]) > 0x7E)) {
      if (static_cast<uint8_t>(s[i]) < 0x20) {  // broken sequence: ESC becomes a key
        // Only the ESC is consumed. The bytes after it are decoded again as ordinary input.
        key(KEY_ESC);
        return 1;
      }
      ++i;
    }
    if (i >= s.size()) {
      if (!final) return 0;
      // After the timeout an unfinished "ESC [ 1" comes out as three keys: ESC, '[' and '1'.
      key(KEY_ESC);
      return 1;
    }
    char fin = s[i];
    std::vector<int> params;
    {
      // -1 means no digit seen yet, so empty parameters keep their place: ";5" gives 0 and 5,
      // while no parameters at all leave the list empty.
      int v = -1;
      for (size_t k = sgrMouse ? 3 : 2; k < i; ++k) {
        char ch = s[k];
        if (ch >= '0' && ch <= '9') {
          v = (v < 0 ? 0 : v) * 10 + (ch - '0');
          // The cap keeps a long run of digits from overflowing int.
          if (v > 100000) v = 100000;
        } else if (ch == ';') {
          params.push_back(v < 0 ? 0 : v);
          v = -1;
        }
      }
      if (v >= 0 || !params.empty()) params.push_back(v < 0 ? 0 : v);
    }
    size_t used = i + 1;
    // The default applies only when the list is too short; an empty parameter that was stored as 0
    // stays 0.
    auto param = [&](size_t n, int def) { return n < params.size() ? params[n] : def; };
    if (sgrMouse) {
      // The final byte tells press from release: "ESC [ < 0 ; 10 ; 5 M" is a press of button 0 at
      // column 9, row 4, and the same with 'm' is its release.
      if (fin != 'M' && fin != 'm') return used;
      int b = param(0, 0);
      MouseInput m;
      m.x = param(1, 1) - 1;
      m.y = param(2, 1) - 1;
      if (b & 4) m.modifiers |= KEY_SHIFT;
      if (b & 8) m.modifiers |= KEY_ALT;
      if (b & 16) m.modifiers |= KEY_CTRL;
      if (b & 64) {
        m.action = (b & 1) ? MouseInput::Action::WheelDown : MouseInput::Action::WheelUp;
      } else {
        m.button = b & 3;
        m.action = fin == 'm' ? MouseInput::Action::Release
                   : (b & 32) ? MouseInput::Action::Move
                              : MouseInput::Action::Press;
      }
      emitMouse(m, out);
      return used;
    }
    if (fin == '~') {
      int k = tildeKey(param(0, 0));
      // The modifier is the second parameter, so "ESC [ 3 ; 5 ~" is Ctrl+Del.
      if (k) key(k | modifiersFromParam(param(1, 1)));
      return used;
    }
    if (fin == 'Z') {
      key(KEY_SHIFT | KEY_TAB);
      return used;
    }
    if (int k = letterKey(fin)) {
      if (k != KEY_NONE) key(k | modifiersFromParam(param(1, 1)));
      return used;
    }
    return used;  // focus reports and other sequences: ignored
  }
  if (c1 == 'O') {  // SS3, with an optional modifier digit: ESC O [mod] X
    // Nothing followed ESC O before the timeout, so it was Alt with a capital O, given in the same
    // form withModifiers() produces.
    if (s.size() < 3) return final ? (key(KEY_ALT | 'O' | KEY_SHIFT), 2) : 0;
    size_t i = 2;
    int mods = 0;
    if (s[i] >= '1' && s[i] <= '9') {
      if (s.size() < 4) return final ? s.size() : 0;
      // One digit carries the modifier here: "ESC O 5 P" is Ctrl+F1.
      mods = modifiersFromParam(s[i] - '0');
      ++i;
    }
    char fin = s[i];
    if (int k = letterKey(fin); k && k != KEY_NONE)
      key(k | mods);
    else if (int kp = keypadKey(fin))
      key(kp | mods);
    return i + 1;
  }
  if (c1 == '\x1b') {  // ESC ESC: the first is a key of its own
    // The second ESC stays in the input and may open a sequence: ESC ESC [ A gives ESC and then
    // Up.
    key(KEY_ESC);
    return 1;
  }
  // ESC + key: Alt.
  std::vector<InputEvent> inner;
  // The byte after ESC is not ESC, '[' or 'O' here, so the recursion goes one level deep and
  // decodes a single character.
  size_t used = decodeOne(s.substr(1), final, inner);
  // The character is cut short; ESC must stay pending with it or the Alt would be lost.
  if (used == 0) return 0;
  for (InputEvent& e : inner) {
    if (e.kind == InputEvent::Kind::Key) {
      int base = e.key & KEY_BASE_MASK, mods = e.key & KEY_MODIFIER_MASK;
      // A Ctrl key from plainKey() already has its final form and only gains Alt; other keys still
      // need their letter case turned into Shift.
      e.key = (mods & KEY_CTRL) ? (e.key | KEY_ALT) : withModifiers(base, mods | KEY_ALT);
    }
    out.push_back(e);
  }
  return used + 1;
}

}  // namespace lv
