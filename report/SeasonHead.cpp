// The season's pages' head: one style for all of them.
#include "report/SeasonHead.h"

#include "run/Misc.h"

namespace {

// A path as a URL within the style sheet, where no entity is read: every byte but letters,
// digits and "/._-~" percent-encoded, so that nothing can end the url() or the style element.
std::string css_url(std::string_view path) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
        c == '.' || c == '_' || c == '-' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += HEX[c >> 4];
      out += HEX[c & 15];
    }
  }
  return out;
}

}  // namespace

std::string season_page_head(std::string_view title, std::string_view background) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         html_escape(title) +
         "</title>\n<style>\n"
         "body{margin:0 auto;max-width:60em;padding:8px;background:#000 url(\"" +
         css_url(background) +
         "\");color:#df9f8f;font:16px/1.4 sans-serif}\n"
         "a{color:#fff}a:visited{color:#ccc}\n"
         "h1,h2{text-align:center;font-size:1.2em;margin:1em 0 .5em}\n"
         "h1{font-size:1.5em}\n"
         "p{text-align:center}\n"
         ".wide{overflow-x:auto;max-width:100%}\n"
         "table{border-collapse:collapse;margin:0 auto}\n"
         "th,td{border:1px solid #5a4a44;padding:2px 6px;text-align:right}\n"
         "th:first-child,td:first-child{text-align:left}\n"
         "img{max-width:100%;height:auto;vertical-align:middle}\n"
         "img.n{height:16px;width:auto;max-width:none;image-rendering:pixelated}\n"
         "th img.n{height:12px}\n"
         "</style>\n</head>\n<body>\n";
}

std::string_view season_page_end() { return "</body>\n</html>\n"; }
