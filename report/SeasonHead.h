// The head and end of the season's own pages (the career pages): a document type, a character
// set, a viewport, and a layout that reads on a phone as on a desk. Text only.
#pragma once

#include <string>
#include <string_view>

// From the document type to the opening of the body; title is plain text (escaped here),
// background the URL of the background image, relative to the page.
std::string season_page_head(std::string_view title, std::string_view background);

// The end of such a page.
std::string_view season_page_end();
