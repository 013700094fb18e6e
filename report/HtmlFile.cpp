// One HTML page being written.
#include "report/HtmlFile.h"

#include "run/Globals.h"

// PLACEHOLDERS until the page writer is built.
HtmlFile::HtmlFile(std::string_view dir, std::string_view name) {
  out.open(std::string(dir) + std::string(name), "w");
}
void HtmlFile::close() { out.close(); }
void HtmlFile::print_title(std::string_view) {}
void HtmlFile::set_background(std::string_view) {}
void HtmlFile::print_body() {}
void HtmlFile::print(std::string_view s) { out.write(s); }
void HtmlFile::print(int) {}
void HtmlFile::center(int) {}
void HtmlFile::image(std::string_view, int) {}
void HtmlFile::image(std::string_view, std::string_view, int) {}
void HtmlFile::href(std::string_view) {}
void HtmlFile::br(int) {}
