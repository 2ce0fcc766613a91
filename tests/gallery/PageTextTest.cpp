// Names in the page: escaped for HTML, link targets percent-encoded where a
// character would change what the link points at, code page conversion.
#include <gtest/gtest.h>

#include "gallery/PageText.h"

namespace quarnet::test {
namespace {

struct NameCase {
    const char* Name;
    const char* Text;    // as HTML text, UTF-8 page
    const char* Target;  // as href/src, UTF-8 page
};
// A failing case names itself in the test's output.
void PrintTo(const NameCase& c, std::ostream* out) { *out << '"' << c.Name << '"'; }

class PageNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(PageNames, TextAndTarget) {
    const NameCase c = GetParam();
    EXPECT_EQ(PageName(c.Name, CodePage::Utf8), c.Text);
    EXPECT_EQ(PageTarget(c.Name, CodePage::Utf8), c.Target);
}

INSTANTIATE_TEST_SUITE_P(
    Names, PageNames,
    ::testing::Values(
        // ordinary names come out unchanged
        NameCase{"photo.jpg", "photo.jpg", "photo.jpg"},
        NameCase{"Thumb/t_IMG-0001_(2).JPG", "Thumb/t_IMG-0001_(2).JPG", "Thumb/t_IMG-0001_(2).JPG"},
        NameCase{"gr\xC3\xBCn.jpg", "gr\xC3\xBCn.jpg", "gr\xC3\xBCn.jpg"}, NameCase{"a b.jpg", "a b.jpg", "a%20b.jpg"},
        NameCase{"a&b.jpg", "a&amp;b.jpg", "a&amp;b.jpg"}, NameCase{"<x>.jpg", "&lt;x&gt;.jpg", "&lt;x&gt;.jpg"},
        NameCase{"say \"hi\".jpg", "say &quot;hi&quot;.jpg", "say%20%22hi%22.jpg"},
        NameCase{"#1.jpg", "#1.jpg", "%231.jpg"}, NameCase{"100%.jpg", "100%.jpg", "100%25.jpg"},
        NameCase{"what?.jpg", "what?.jpg", "what%3F.jpg"}, NameCase{"c:\\x.jpg", "c:\\x.jpg", "c%3A%5Cx.jpg"},
        // control characters would break the page's CR LF lines
        NameCase{"tab\there.jpg", "tab&#9;here.jpg", "tab%09here.jpg"},
        NameCase{"two\r\nlines.jpg", "two&#13;&#10;lines.jpg", "two%0D%0Alines.jpg"},
        NameCase{"bell\x07\x7F.jpg", "bell&#7;&#127;.jpg", "bell%07%7F.jpg"},
        // not UTF-8: the byte itself reaches the file system through %XX
        NameCase{"caf\xE9.jpg", "caf\xE9.jpg", "caf%E9.jpg"},
        NameCase{"\xF0\x9F\x98\x80.jpg", "\xF0\x9F\x98\x80.jpg", "\xF0\x9F\x98\x80.jpg"}));

TEST(PageText, Windows1252ConvertsWhatFits) {
    EXPECT_EQ(PageLiteral("enth\xC3\xA4lt Gr\xC3\xB6\xC3\x9F"
                          "e \xC3\xBC \xC3\x84",
                          CodePage::Windows1252),
              "enth\xE4lt Gr\xF6\xDF"
              "e \xFC \xC4");
    EXPECT_EQ(PageLiteral("enth\xC3\xA4lt", CodePage::Utf8), "enth\xC3\xA4lt");
    EXPECT_EQ(PageName("\xE2\x82\xAC & gr\xC3\xBCn", CodePage::Windows1252), "\x80 &amp; gr\xFCn");
    EXPECT_EQ(PageTarget("gr\xC3\xBCn b.jpg", CodePage::Windows1252), "gr\xFCn%20b.jpg");
}

TEST(PageText, Windows1252KeepsNamesThatDoNotFitReadableAndLinkable) {
    // U+1F600 has no Windows-1252 byte: a character reference in text, its
    // UTF-8 bytes percent-encoded in a link.
    EXPECT_EQ(PageName("\xF0\x9F\x98\x80.jpg", CodePage::Windows1252), "&#128512;.jpg");
    EXPECT_EQ(PageTarget("\xF0\x9F\x98\x80.jpg", CodePage::Windows1252), "%F0%9F%98%80.jpg");
    EXPECT_EQ(PageName("\xE3\x81\x82", CodePage::Windows1252), "&#12354;");
}

TEST(PageText, Cp1252Table) {
    EXPECT_EQ(Cp1252Byte(U'A'), 'A');
    EXPECT_EQ(Cp1252Byte(U'\u00E4'), 0xE4);
    EXPECT_EQ(Cp1252Byte(U'\u20AC'), 0x80);
    EXPECT_EQ(Cp1252Byte(U'\u0178'), 0x9F);
    EXPECT_EQ(Cp1252Byte(U'\u0081'), -1);
    EXPECT_EQ(Cp1252Byte(U'\u0100'), -1);
}

}  // namespace
}  // namespace quarnet::test
