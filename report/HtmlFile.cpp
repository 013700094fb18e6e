// One HTML page being written: the tag shapes every page is built from, and the continued index
// page of an update run. Uses the run's directories and page counter only.
#include "report/HtmlFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/Console.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "report/IndexPage.h"

namespace {

constexpr std::string_view BACKUP_NAME = "index.bak";
constexpr std::string_view LEFT_AS_IT_WAS = ". The index page was left as it was.\n";

// Creates path for writing, emptied; a file that cannot be created ends the run.
void create(TextFile& file, const std::string& path) {
  if (!file.open(path, "w")) fatal_io("open file", path, errno);
}

// Creates path anew for writing, beside the file it is to replace; a file that cannot be created
// ends the run.
void create_fresh(TextFile& file, const std::string& path) {
  if (!file.open_fresh(path)) fatal_io("open file", path, errno);
}

}  // namespace

HtmlFile::HtmlFile(std::string_view dir, std::string_view name, bool beside)
    : page_path(std::string(dir) + std::string(name)),
      // A page of a map written again in place goes beside its place too.
      beside_(beside || (!page_suffix.empty() && name.find("index") == std::string_view::npos)) {
  if (beside_) {
    create_fresh(out, page_path + (beside ? std::string() : page_suffix));
    return;
  }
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
  create_fresh(out, temp_path);
  // Copied when the page is first written to: the run may leave out the lines of maps it finds
  // gone meanwhile.
  copy_pending_ = true;
}

HtmlFile::~HtmlFile() {
  if (!temp_path.empty()) remove_temporary_files();
}

void HtmlFile::copy_old_page() {
  copy_pending_ = false;
  if (!old_page.is_open()) return;
  copy_kept_index_part(old_page, find_kept_index_part(old_page), out, dropped_maps);
}

void HtmlFile::close() {
  if (!out.is_open()) return;
  if (copy_pending_) copy_old_page();
  if (temp_path.empty()) {
    if (beside_) out.sync();  // its caller puts it in place: whole on disk first
    out.close();
    return;
  }
  out.sync();
  out.close();
  if (!backup_path.empty()) {
    // The old page is copied rather than renamed away, so that "index.htm" is whole at every
    // moment.
    TextFile copy;
    create_fresh(copy, backup_temp());
    copy_whole_file(old_page, copy);
    copy.sync();
    copy.close();
  }
}

void HtmlFile::put_in_place() {
  if (temp_path.empty() || out.is_open()) return;
  // One sync of the folder, after the index page, makes both renames last.
  if (const int cause = backup_path.empty() ? 0 : ::put_in_place(backup_temp(), backup_path, false);
      cause != 0) {
    remove_temporary_files();
    fatal("Couldn't rename " + page_path + " to " + backup_path + ": " + std::strerror(cause) +
          std::string(LEFT_AS_IT_WAS));
  }
  if (const int cause = ::put_in_place(temp_path, page_path); cause != 0) {
    remove_temporary_files();
    fatal("Couldn't replace " + page_path + " with " + temp_path + ": " + std::strerror(cause) +
          std::string(LEFT_AS_IT_WAS));
  }
  temp_path.clear();
}

std::string HtmlFile::backup_temp() const { return backup_path + std::string(TEMP_SUFFIX); }

void HtmlFile::remove_temporary_files() {
  out.abandon();
  remove_temporary(temp_path);
  if (!backup_path.empty()) remove_temporary(backup_temp());
}

void HtmlFile::print_title(std::string_view title) {
  out.write("<HTML><HEAD><TITLE>");
  out.write(title);
  out.write("</TITLE> </HEAD>\n");
}

void HtmlFile::set_background(std::string_view path) { background = cpystr(path); }

void HtmlFile::print_body() {
  // Every page has one, mostly with the background of the page before: made once for it.
  static std::string made_for = std::string(1, '\0');  // no background's path
  static std::string body;
  if (background != made_for) {
    const auto quoted = [](std::string_view value) { return "\"" + std::string(value) + "\""; };
    body = "<BODY BACKGROUND=" + quoted(html_url(background)) + " BGCOLOR=" + quoted(bgcolor) +
           "  rgb=" + quoted(rgb) + "\n";
    body += "text=" + quoted(text) + " link=" + quoted(link) + " ALINK=" + quoted(alink) +
            " vlink=" + quoted(vlink) + ">\n";
    made_for = background;
  }
  out.write(body);
}

void HtmlFile::center(int on) { out.write(on == 1 ? "<CENTER>" : "</CENTER>"); }

void HtmlFile::image(std::string_view src, int height) { image(src, "", height); }

namespace {

// Where the tags go: a page's file, or a text made to be written later.
struct TextOut {
  std::string& text;
  void write(std::string_view s) { text.append(s); }
  void write_number(int n) { text += itos(n); }
};

// dir followed by file, as a URL; dir_plain: dir needs no escaping.
template <class Out>
void url_to(Out& out, std::string_view dir, bool dir_plain, std::string_view file) {
  // Every page names very many images: the common case goes out without a copy.
  if (dir_plain && html_url_plain(file)) {
    out.write(dir);
    out.write(file);
  } else {
    out.write(html_url(std::string(dir) + std::string(file)));
  }
}

template <class Out>
void image_to(Out& out, std::string_view dir, bool dir_plain, std::string_view file, int height) {
  out.write("<IMG SRC=\"");
  url_to(out, dir, dir_plain, file);
  out.write("\"");
  if (height != -1) {
    out.write(" HEIGHT=");
    out.write_number(height);
  }
  out.write(" BORDER=0>");
}

template <class Out>
void href_to(Out& out, std::string_view url) {
  out.write("<A HREF=\"");
  url_to(out, url, html_url_plain(url), "");
  out.write("\">");
}

}  // namespace

void HtmlFile::image(std::string_view dir, std::string_view file, int height) {
  if (copy_pending_) copy_old_page();
  // A page's images are mostly in one folder: whether it needs escaping is found once.
  if (dir != image_dir_) {
    image_dir_.assign(dir);
    image_dir_plain_ = html_url_plain(dir);
  }
  image_to(out, dir, image_dir_plain_, file, height);
}

void HtmlFile::href(std::string_view url) {
  if (copy_pending_) copy_old_page();
  href_to(out, url);
}

void HtmlFile::append_image(std::string& text, std::string_view dir, std::string_view file,
                            int height) {
  TextOut out{text};
  image_to(out, dir, html_url_plain(dir), file, height);
}

void HtmlFile::append_href(std::string& text, std::string_view url) {
  TextOut out{text};
  href_to(out, url);
}

void HtmlFile::br(int n) {
  for (int i = 0; i < n; ++i) out.write("<BR>\n");
}
