// The strict reader the report tests rely on: it must refuse the faults a report could have, or
// a report test would pass on a broken page.

#include "support/casename.h"
#include "support/htmlcheck.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testsupport::readHtml;

TEST(HtmlCheck, ReadsTheTextTitleAndRowsOfAWellFormedPage)
{
    // One page with the forms a report may use: attribute values bare and in either kind of
    // quotes, tags that need no end tag (meta, br, img), and named, decimal and hexadecimal
    // character references.
    const auto page = readHtml("<html><head><meta charset=\"x\"><title>PERFORMANCE REPORT A &amp; B</title></head>"
                               "<body><table border=1 width=650><tr><td><b>Item</b></td><td>Min</td></tr>"
                               "<tr><td>Watts&nbsp;Per</td><td> 1.0 <br> 2 </td></tr></table>"
                               "<img src='a.jpg' align=\"left\"><p>Anna &#233;&#x41;</p></body></html>");
    ASSERT_TRUE(page.wellFormed) << page.error;
    EXPECT_EQ(page.title, "PERFORMANCE REPORT A & B");
    ASSERT_EQ(page.rows.size(), 2u);
    EXPECT_EQ(page.rows[0], (std::vector<std::string>{"Item", "Min"}));
    // The non-breaking space becomes a plain one, and the line break with the blanks around it
    // shrinks to a single space.
    EXPECT_EQ(page.rows[1], (std::vector<std::string>{"Watts Per", "1.0 2"}));
    // A row is looked up by the text of its first cell.
    ASSERT_NE(page.row("Watts Per"), nullptr);
    EXPECT_EQ(page.row("Nothing"), nullptr);
    EXPECT_EQ(page.images, 1);
    EXPECT_EQ(page.imageSources, (std::vector<std::string>{"a.jpg"}));
    // The expected text is UTF-8. The literal is split because the A after \xA9 would otherwise be
    // read as another hex digit.
    EXPECT_NE(page.text.find("Anna \xC3\xA9" "A"), std::string::npos) << page.text;
}

// One faulty page and the words that describe its fault.
struct Broken {
    const char* what;
    const char* html;
};

class HtmlCheckRefuses : public ::testing::TestWithParam<Broken> {};

TEST_P(HtmlCheckRefuses, APageWithAFault)
{
    const auto page = readHtml(GetParam().html);
    EXPECT_FALSE(page.wellFormed);
    // A refusal must also say why, since tests print the error when a page fails.
    EXPECT_FALSE(page.error.empty());
}

// Stricter than HTML itself, which lets a cell go without its end tag and allows a bare
// greater-than sign in text; here both count as faults.
INSTANTIATE_TEST_SUITE_P(Faults, HtmlCheckRefuses,
                         ::testing::Values(Broken{"unclosed cell", "<table><tr><td>a</tr></table>"},
                                           Broken{"misnested", "<b><i>a</b></i>"},
                                           Broken{"never closed", "<html><body>"},
                                           Broken{"stray end tag", "<p>a</p></div>"},
                                           Broken{"bare ampersand", "<p>A & B</p>"},
                                           Broken{"unknown entity", "<p>&bogus;</p>"},
                                           Broken{"bare less than", "<p>a < b</p>"},
                                           Broken{"bare greater than", "<p>a > b</p>"},
                                           Broken{"quote in an unquoted value", "<td width=10\"0>a</td>"},
                                           Broken{"quote not closed", "<img src=\"a.jpg>"},
                                           Broken{"less than in value", "<img alt=\"<b>\">"},
                                           Broken{"cell in cell", "<tr><td><td>a</td></td></tr>"}),
                         testsupport::CaseName());

} // namespace
