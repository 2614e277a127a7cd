#include "base/code_page.h"

#include <gtest/gtest.h>

namespace qd {
namespace {

TEST(CodePage, EveryByteComesBackAsTheServerSentIt) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::optional<std::string> back = Utf8ToWire(WireToUtf8(all));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, all);
}

struct WireCase {
  const char* Wire;
  const char* Utf8;
};

class WireText : public ::testing::TestWithParam<WireCase> {};

TEST_P(WireText, ConvertsBothWays) {
  EXPECT_EQ(WireToUtf8(GetParam().Wire), GetParam().Utf8);
  EXPECT_EQ(Utf8ToWire(GetParam().Utf8).value_or("(none)"), GetParam().Wire);
}

INSTANTIATE_TEST_SUITE_P(CodePage, WireText,
                         ::testing::Values(WireCase{"Customers", "Customers"}, WireCase{"Caf\xe9", "Caf\xc3\xa9"},
                                           WireCase{"\xff", "\xc3\xbf"}, WireCase{"\x80", "\xe2\x82\xac"},
                                           WireCase{"\x9f", "\xc5\xb8"}, WireCase{"\x81", "\xc2\x81"},
                                           WireCase{"\x99", "\xe2\x84\xa2"}, WireCase{"", ""}));

TEST(CodePage, TextTheServerCannotSpellHasNoWireForm) {
  for (const char* text : {"\xce\xa9",          // Greek capital omega
                           "\xc2\x80",          // U+0080: 0x80 is the euro sign
                           "\xff", "Caf\xe9",   // not UTF-8
                           "\xc0\xaf",          // overlong
                           "\xed\xa0\x80",      // a surrogate
                           "\xe2\x82"})         // cut short
    EXPECT_FALSE(Utf8ToWire(text)) << text;
}

struct PrintCase {
  std::string Text;
  std::string Shown;
};

class Printable : public ::testing::TestWithParam<PrintCase> {};

TEST_P(Printable, EscapesWhatATerminalWouldObey) { EXPECT_EQ(PrintableText(GetParam().Text), GetParam().Shown); }

INSTANTIATE_TEST_SUITE_P(
    CodePage, Printable,
    ::testing::Values(PrintCase{"Sales", "Sales"}, PrintCase{"Caf\xc3\xa9", "Caf\xc3\xa9"},
                      PrintCase{"\x1b[2J", "\\x1b[2J"}, PrintCase{"a\nSales/FAKE", "a\\x0aSales/FAKE"},
                      PrintCase{"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"}, PrintCase{"\r\t\x7f", "\\x0d\\x09\\x7f"},
                      PrintCase{"\xc2\x9b" "2J", "\\u009b2J"}, PrintCase{"x\xe2\x80\xaey", "x\\u202ey"},
                      PrintCase{"\xe2\x80\xa8", "\\u2028"}, PrintCase{"\xff\xfe", "\\xff\\xfe"},
                      PrintCase{std::string("a\0b", 3), "a\\x00b"}, PrintCase{"\xe2\x82", "\\xe2\\x82"},
                      PrintCase{"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"}));

TEST(CodePage, EscapingTwiceChangesNothing) {
  std::string once = PrintableText("\x1b[2J\xff\xe2\x80\xae\n");
  EXPECT_EQ(PrintableText(once), once);
  EXPECT_EQ(PrintableLines("one\ntwo\x1b"), "one\ntwo\\x1b");
}

TEST(CodePage, AServerNameInItsCodePageIsShownAsText) {
  EXPECT_EQ(DisplayName("Caf\xe9\x1b[2J"), "Caf\xc3\xa9\\x1b[2J");
  // The C1 CSI of the code page's undefined byte never reaches a terminal raw.
  EXPECT_EQ(DisplayName("\x9d"), "\\u009d");
}

}  // namespace
}  // namespace qd
