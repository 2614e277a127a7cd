#include "base/code_page.h"

#include <array>
#include <cstdint>
#include <cstdio>

#include "base/utf16.h"

namespace qd {
namespace {

// 0x80 to 0x9F; the undefined ones keep their own number.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t CharOf(uint8_t byte) { return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : byte; }

std::optional<uint8_t> ByteOf(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<uint8_t>(c);
  for (size_t i = 0; i < kHighControls.size(); ++i)
    if (kHighControls[i] == c) return static_cast<uint8_t>(0x80 + i);
  return std::nullopt;
}

// The character at `at` and its length in bytes; length 0 when the bytes
// there are no well-formed UTF-8 (overlong forms and surrogates included).
struct Decoded {
  char32_t Char = 0;
  size_t Length = 0;
};

Decoded DecodeAt(std::string_view text, size_t at) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  uint8_t lead = byte(at);
  if (lead < 0x80) return {lead, 1};
  size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  if (length == 0 || at + length > text.size()) return {};
  char32_t c = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    uint8_t next = byte(at + i);
    if ((next & 0xC0) != 0x80) return {};
    c = (c << 6) | (next & 0x3F);
  }
  constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {};
  return {c, length};
}

bool IsHidden(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

void AppendEscape(std::string& out, const char* format, unsigned value) {
  char text[12];
  std::snprintf(text, sizeof text, format, value);
  out += text;
}

}  // namespace

std::string WireToUtf8(std::string_view wire) {
  std::string out;
  out.reserve(wire.size());
  for (char byte : wire) AppendUtf8(out, CharOf(static_cast<uint8_t>(byte)));
  return out;
}

std::optional<std::string> Utf8ToWire(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t at = 0; at < utf8.size();) {
    Decoded d = DecodeAt(utf8, at);
    if (d.Length == 0) return std::nullopt;
    std::optional<uint8_t> byte = ByteOf(d.Char);
    if (!byte) return std::nullopt;
    out += static_cast<char>(*byte);
    at += d.Length;
  }
  return out;
}

static std::string Printable(std::string_view utf8, bool keepLineBreaks) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t at = 0; at < utf8.size();) {
    Decoded d = DecodeAt(utf8, at);
    if (d.Length == 0) {
      AppendEscape(out, "\\x%02x", static_cast<uint8_t>(utf8[at]));
      ++at;
      continue;
    }
    if (!IsHidden(d.Char) || (keepLineBreaks && d.Char == '\n'))
      out.append(utf8.substr(at, d.Length));
    else if (d.Char < 0x80)
      AppendEscape(out, "\\x%02x", static_cast<unsigned>(d.Char));
    else
      AppendEscape(out, "\\u%04x", static_cast<unsigned>(d.Char));
    at += d.Length;
  }
  return out;
}

std::string PrintableText(std::string_view utf8) { return Printable(utf8, false); }
std::string PrintableLines(std::string_view utf8) { return Printable(utf8, true); }

}  // namespace qd
