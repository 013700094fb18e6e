// One HTML page being written: fixed tag shapes, everything else passed through unchanged but for
// the paths of SRC, HREF and BACKGROUND, which are written as URLs (html_url). Also
// continues the index page of an update run, and puts the index page in place only when it is
// whole. Owns the page's file and, for the index page, its temporary files until they are put in
// place.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/TextFile.h"

class HtmlFile {
 public:
  // Begins the page dir + name, or continues it when name holds "index" and num_stats is not 0.
  // The index page is written beside its place, under a temporary name, until it is put in place.
  // With beside, name is itself such a temporary name, of a page that its caller puts in place
  // once it is closed (put_in_place of base/TextFile.h): made anew, and synced when closed. A page
  // that cannot be created ends the run.
  HtmlFile(std::string_view dir, std::string_view name, bool beside = false);
  HtmlFile(const HtmlFile&) = delete;
  HtmlFile& operator=(const HtmlFile&) = delete;
  // An index page that was never put in place leaves the old one as it was: its temporary files
  // go.
  ~HtmlFile();
  // Closes the page; a page that could not be written whole ends the run. A closed index page is
  // whole on disk beside its place, a continued one with a copy of the old page for "index.bak".
  void close();
  // Puts a closed index page in place: the old page becomes "index.bak" when it was continued,
  // then the new one "index.htm". Nothing for other pages.
  void put_in_place();
  void print_title(std::string_view title);
  void set_background(std::string_view path);
  void print_body();
  // A continued index page is written to through these and the tags alone: the old page's lines
  // come first. Inline: a page is written in very many small pieces, most of them texts of a
  // length known where they are written.
  void print(std::string_view s) {
    if (copy_pending_) copy_old_page();
    out.write(s);
  }
  void print(int n) {
    if (copy_pending_) copy_old_page();
    out.write_number(n);
  }
  void center(int on);
  void image(std::string_view src, int height);
  void image(std::string_view dir, std::string_view file, int height);
  void href(std::string_view url);
  // The tags that image and href write, appended to text instead: for the pieces of pages that
  // are made once and written many times.
  static void append_image(std::string& text, std::string_view dir, std::string_view file,
                           int height);
  static void append_href(std::string& text, std::string_view url);
  void br(int n);

 private:
  // Copies the lines of the old page that an update keeps, each with a line feed, but those of
  // the maps the run dropped, reading it in blocks: however large the old page, little of it is
  // held at once.
  void copy_old_page();
  std::string backup_temp() const;
  void remove_temporary_files();

  TextFile out;
  std::string page_path;    // where the page is read
  std::string temp_path;    // index page only: where it is written until it is put in place
  std::string backup_path;  // continued index page only: "index.bak"
  TextFile old_page;        // continued index page only: the old page, read in blocks
  bool copy_pending_ = false;
  bool beside_ = false;  // written beside its place, put in place by the caller
  // The folder of the last image, and whether its path needs no escaping.
  std::string image_dir_ = std::string(1, '\0');
  bool image_dir_plain_ = false;
  std::string background = "images/back.gif";
  static constexpr std::string_view bgcolor = "#000000";
  static constexpr std::string_view rgb = "#000000";
  static constexpr std::string_view link = "#FFFFFF";
  static constexpr std::string_view alink = "#FFFFFF";
  static constexpr std::string_view vlink = "#CCCCCC";
  static constexpr std::string_view text = "#df9f8f";
};

// The page counter: the number of the map page being written, and the number the index page has
// reached. Defined in run/Globals.cpp.
extern int num_stats;
// Added to the names of the map and player pages while the map of an earlier run is written
// again: they are put in place only once the season has recorded it. Empty otherwise. Defined in
// run/Globals.cpp.
extern std::string page_suffix;

// The index page, made by the run once the directories are settled (run/Globals.cpp).
extern std::unique_ptr<HtmlFile> mainhtml;
