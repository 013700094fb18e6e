// Kills per weapon in the current map, with the player who leads each. Owns its records; the
// weapon table is written by report/.
#pragma once

#include <vector>

// One method's kills in the current map.
struct weap_node {
  int method = 0;
  int kills = 0;
  int best_player = 0;  // the leader's id
  int best_count = 0;   // the leader's kills with the method, as last reported
};

class WeapStats {
 public:
  // n more kills with the method; player, whose own kills with it are now count, takes the lead
  // only with a count greater than the leader's.
  void add(int method, int n, int player, int count);
  // Most kills first; equal counts keep their order.
  void sort();
  void clear();

  // The records in list order (front first).
  const std::vector<weap_node>& records() const { return records_; }
  int total() const { return total_kills; }

 private:
  // List order: a method's first kill in the map puts its record at the front, so until sort the
  // records run from the method first used last to the one first used first. There are as many
  // records as methods in "death.dat", so the front insertions and walks stay cheap.
  std::vector<weap_node> records_;
  int total_kills = 0;
  // The record of a method: by method number, the order in which its record was made (0 for the
  // first), -1 for none; a record made k-th stands at size() - 1 - k until sort, after which the
  // records are searched until the next clear. Every kill asks.
  std::vector<int> made_;
  bool sorted_ = false;
  weap_node* find(int method);
};

// The run's kills per weapon, defined in run/Globals.cpp.
extern WeapStats weaponstats;
