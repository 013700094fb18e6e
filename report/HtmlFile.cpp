// One HTML page being written: the tag shapes every page is built from, and the continued index
// page of an update run. Uses the run's directories and page counter only.
#include "report/HtmlFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "run/Globals.h"

namespace {

constexpr std::string_view BACKUP_NAME = "index.bak";
constexpr std::string_view END_OF_PAGE = "</HTML>";

}  // namespace

HtmlFile::HtmlFile(std::string_view dir, std::string_view name) {
  const std::string path = std::string(dir) + std::string(name);
  if (name.find("index") == std::string_view::npos || num_stats == 0) {
    open_page(path);
    return;
  }
  // An update run: the old page becomes the backup it is rebuilt from. If it cannot be moved,
  // stop before writing anything, so the old page stays as it was and no stale backup is used.
  const std::string backup = std::string(dir) + std::string(BACKUP_NAME);
  if (std::rename(path.c_str(), backup.c_str()) != 0) {
    fatal("Couldn't rename " + path + " to " + backup + ": " + std::strerror(errno) +
          ". The index page was left as it was.\n");
  }
  open_page(path);
  if (!out.is_open()) {
    std::rename(backup.c_str(), path.c_str());  // keep the old page where the next run finds it
    return;
  }
  copy_old_page(backup);
}

void HtmlFile::open_page(const std::string& path) {
  if (!out.open(path, "w")) console("Couldn't open file " + path + "\n");
}

void HtmlFile::copy_old_page(const std::string& old_path) {
  TextFile old;
  if (!old.open(old_path, "r")) return;  // nothing to keep: the page holds what the run appends
  std::string line;
  while (read_whole_line(old.get(), line) && line.find(END_OF_PAGE) == std::string::npos) {
    out.write(line);
    out.write("\n");
  }
}

void HtmlFile::close() { out.close(); }

void HtmlFile::print_title(std::string_view title) {
  out.write("<HTML><HEAD><TITLE>");
  out.write(title);
  out.write("</TITLE> </HEAD>\n");
}

void HtmlFile::set_background(std::string_view path) { background = cpystr(path); }

void HtmlFile::print_body() {
  const auto quoted = [](std::string_view value) { return "\"" + std::string(value) + "\""; };
  out.write("<BODY BACKGROUND=" + quoted(background) + " BGCOLOR=" + quoted(bgcolor) +
            "  rgb=" + quoted(rgb) + "\n");
  out.write("text=" + quoted(text) + " link=" + quoted(link) + " ALINK=" + quoted(alink) +
            " vlink=" + quoted(vlink) + ">\n");
}

void HtmlFile::print(std::string_view s) { out.write(s); }

void HtmlFile::print(int n) { out.write(itos(n)); }

void HtmlFile::center(int on) { out.write(on == 1 ? "<CENTER>" : "</CENTER>"); }

void HtmlFile::image(std::string_view src, int height) { image(src, "", height); }

void HtmlFile::image(std::string_view dir, std::string_view file, int height) {
  out.write("<IMG SRC=\"");
  out.write(dir);
  out.write(file);
  out.write("\"");
  if (height != -1) out.write(" HEIGHT=" + itos(height));
  out.write(" BORDER=0>");
}

void HtmlFile::href(std::string_view url) {
  out.write("<A HREF=\"");
  out.write(url);
  out.write("\">");
}

void HtmlFile::br(int n) {
  for (int i = 0; i < n; ++i) out.write("<BR>\n");
}
