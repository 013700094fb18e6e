// One HTML page being written: fixed tag shapes, everything else passed through unchanged. Also
// continues the index page of an update run.
#pragma once

#include <string>
#include <string_view>

#include "run/Misc.h"

class HtmlFile {
 public:
  // Begins the page dir + name, or continues it when name holds "index" and num_stats is not 0.
  HtmlFile(std::string_view dir, std::string_view name);
  void close();
  void print_title(std::string_view title);
  void set_background(std::string_view path);
  void print_body();
  void print(std::string_view s);
  void print(int n);
  void center(int on);
  void image(std::string_view src, int height);
  void image(std::string_view dir, std::string_view file, int height);
  void href(std::string_view url);
  void br(int n);

 private:
  void open_page(const std::string& path);
  // Copies the lines of the old page before its first "</HTML>" line.
  void copy_old_page(const std::string& old_path);

  TextFile out;
  std::string background = "images/back.gif";
  static constexpr std::string_view bgcolor = "#000000";
  static constexpr std::string_view rgb = "#000000";
  static constexpr std::string_view link = "#FFFFFF";
  static constexpr std::string_view alink = "#FFFFFF";
  static constexpr std::string_view vlink = "#CCCCCC";
  static constexpr std::string_view text = "#df9f8f";
};
