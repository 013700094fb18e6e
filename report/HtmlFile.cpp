// One HTML page being written: the tag shapes every page is built from, and the continued index
// page of an update run. Uses the run's directories and page counter only.
#include "report/HtmlFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "run/Globals.h"
#include "run/IndexPage.h"

namespace {

constexpr std::string_view BACKUP_NAME = "index.bak";
// Beside the file it will replace, so that the rename that puts it in place stays on one disk.
constexpr std::string_view TEMP_SUFFIX = ".tmp";
constexpr std::string_view LEFT_AS_IT_WAS = ". The index page was left as it was.\n";

// Creates path for writing, emptied; a file that cannot be created ends the run.
void create(TextFile& file, const std::string& path) {
  if (!file.open(path, "w")) fatal_io("open file", path, errno);
}

}  // namespace

HtmlFile::HtmlFile(std::string_view dir, std::string_view name)
    : page_path(std::string(dir) + std::string(name)) {
  if (name.find("index") == std::string_view::npos) {
    create(out, page_path);
    return;
  }
  // The index page lists the maps of every earlier run: it is replaced only by a whole new one.
  temp_path = page_path + std::string(TEMP_SUFFIX);
  if (num_stats != 0) {
    backup_path = std::string(dir) + std::string(BACKUP_NAME);
    if (!old_page.open(page_path, "rb")) fatal_io("read file", page_path, errno);
  }
  create(out, temp_path);
  copy_old_page();
}

HtmlFile::~HtmlFile() {
  if (!temp_path.empty()) remove_temporary_files();
}

void HtmlFile::copy_old_page() {
  if (!old_page.is_open()) return;
  copy_kept_index_part(old_page, find_kept_index_part(old_page), out);
}

void HtmlFile::close() {
  if (!out.is_open()) return;
  if (temp_path.empty()) {
    out.close();
    return;
  }
  out.sync();
  out.close();
  if (!backup_path.empty()) {
    // The old page is copied rather than renamed away, so that "index.htm" is whole at every
    // moment.
    TextFile copy;
    create(copy, backup_temp());
    copy_whole_file(old_page, copy);
    copy.sync();
    copy.close();
  }
}

void HtmlFile::put_in_place() {
  if (temp_path.empty() || out.is_open()) return;
  if (!backup_path.empty() && std::rename(backup_temp().c_str(), backup_path.c_str()) != 0) {
    const int cause = errno;
    remove_temporary_files();
    fatal("Couldn't rename " + page_path + " to " + backup_path + ": " + std::strerror(cause) +
          std::string(LEFT_AS_IT_WAS));
  }
  if (std::rename(temp_path.c_str(), page_path.c_str()) != 0) {
    const int cause = errno;
    remove_temporary_files();
    fatal("Couldn't replace " + page_path + " with " + temp_path + ": " + std::strerror(cause) +
          std::string(LEFT_AS_IT_WAS));
  }
  temp_path.clear();
}

std::string HtmlFile::backup_temp() const { return backup_path + std::string(TEMP_SUFFIX); }

void HtmlFile::remove_temporary_files() {
  out.abandon();
  std::remove(temp_path.c_str());
  if (!backup_path.empty()) std::remove(backup_temp().c_str());
}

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

void HtmlFile::print(int n) { out.write_number(n); }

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
