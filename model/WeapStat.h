// Kills per weapon in the current map, with the player who leads each. Writes its table into a
// page.
#pragma once

class HtmlFile;

class WeapStats {
 public:
  void add(int method, int n, int player, int count);
  void sort();
  void do_table(HtmlFile& page);
  void clear();
};
