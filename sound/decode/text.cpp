// text.cpp: UTF-8 validation, the Latin-1 fallback for tag texts, and escaping of control
// characters for a terminal.
#include "text.h"

namespace lirovanto::sound {
namespace {

// The length of the valid UTF-8 sequence at text[i], with its code point in `code`; 0 when
// the bytes there are no valid sequence.
size_t sequenceAt(std::string_view text, size_t i, char32_t& code) noexcept {
  const auto lead = static_cast<unsigned char>(text[i]);
  size_t length = 0;
  if (lead < 0x80) {
    code = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0u) != 0x80u) return 0;
    code = (code << 6) | (next & 0x3Fu);
  }
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// "\xNN" for a byte, "\uNNNN" for a character.
void appendEscape(std::string& out, char kind, unsigned value) {
  static constexpr char kHex[] = "0123456789abcdef";
  const int digits = kind == 'x' ? 2 : 4;
  out += '\\';
  out += kind;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xFu];
}

}  // namespace

bool isValidUtf8(std::string_view text) noexcept {
  char32_t code = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t length = sequenceAt(text, i, code);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string toUtf8(std::string_view text) {
  if (isValidUtf8(text)) return std::string(text);
  std::string converted;
  converted.reserve(text.size() * 2);
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      converted.push_back(c);
    } else {
      converted.push_back(static_cast<char>(0xC0u | (byte >> 6)));
      converted.push_back(static_cast<char>(0x80u | (byte & 0x3Fu)));
    }
  }
  return converted;
}

std::string escapeControls(std::string_view text) {
  static constexpr std::string_view kNamed = "\a\b\t\n\v\f\r\x1b";
  static constexpr std::string_view kLetters = "abtnvfre";
  std::string out;
  out.reserve(text.size());
  char32_t code = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t length = sequenceAt(text, i, code);
    if (length == 0) {
      appendEscape(out, 'x', static_cast<unsigned char>(text[i]));
      ++i;
      continue;
    }
    if (code < 0x20 || code == 0x7F) {
      const size_t named = kNamed.find(static_cast<char>(code));
      if (named != std::string_view::npos) {
        out += '\\';
        out += kLetters[named];
      } else {
        appendEscape(out, 'x', static_cast<unsigned>(code));
      }
    } else if (code >= 0x80 && code <= 0x9F) {
      appendEscape(out, 'u', static_cast<unsigned>(code));
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

}  // namespace lirovanto::sound
