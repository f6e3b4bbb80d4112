#pragma once
// Reads an HTML page the program wrote (its performance reports) the strict way a test wants:
// every element closed in order (the void elements br, hr, img, meta, link, input excepted),
// attribute values quoted or free of quotes, "=", "<", ">" and "`", every "&" the start of a known
// entity or a numeric reference, no bare "<" or ">" in text. Gives the page's text (entities decoded, blanks collapsed) and its table rows
// as cell texts, so a test can look for what a reader sees.

#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

struct HtmlPage {
    bool wellFormed = false;
    std::string error;            // the first fault, with its byte offset; empty when well formed
    std::string text;             // every text of the page, each run of blanks one space
    std::string title;            // the text of <title>
    std::vector<std::vector<std::string>> rows; // each <tr>: its <td>/<th> texts, trimmed
    int images = 0;               // <img> elements
    std::vector<std::string> imageSources; // the src of each <img>, in order, entities decoded

    // The first row whose first cell is `first`; null when none.
    const std::vector<std::string>* row(const std::string& first) const;
};

HtmlPage readHtml(std::string_view html);

} // namespace testsupport
