// The teams of team play and their totals for the current map. Writes its rows into a page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class HtmlFile;

class TeamList {
 public:
  int add(std::string_view name);
  int exists(std::string_view name);
  int exists(int id);
  std::optional<std::string> get_name(int id);
  void update(int team, int frags, int deaths, int accidents);
  void sort();
  void do_table(HtmlFile& page);
  void clear();
};
