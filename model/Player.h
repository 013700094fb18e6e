// The player list: who played, with per-map counters and per-method tallies. Feeds the pages;
// reads nothing from them.
#pragma once

#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class HtmlFile;

// One method's count for one player in the current map.
struct tally_node {
  std::string name;
  std::string text_name;
  std::string gif_name;
  int count = 0;
  int method = 0;
};

// A player's tallies of one kind. Newest first: a method met for the first time in the map goes to
// the front, so iteration runs in reverse order of first occurrence.
class TallyList {
 public:
  // Adds one to the method's tally, making it (count 1, at the front) when it is new; returns the
  // new count.
  int bump(int method, std::string_view method_name);
  void clear() { nodes_.clear(); }
  bool empty() const { return nodes_.empty(); }
  std::size_t size() const { return nodes_.size(); }
  auto begin() const { return nodes_.rbegin(); }
  auto end() const { return nodes_.rend(); }

 private:
  std::vector<tally_node> nodes_;  // oldest first; walked backwards
};

// One player record.
struct pllist {
  std::string name;       // raw Quake bytes, as in the log
  std::string text_name;  // textname(name)
  std::string gif_name;   // name_to_gif(name)
  int id = 0;
  int frags = 0;
  int deaths = 0;
  int teamkills = 0;
  int team = 0;
  int accidents = 0;
  int status = 0;  // -1 absent from the current map; 0 or more present
  TallyList accident_list;
  TallyList ctf_list;
  TallyList kill_list;
  TallyList death_list;
};

class PlayerList {
 public:
  using Records = std::list<pllist>;

  int add(std::string_view name);
  int exists(std::string_view name);
  int exists(int id);
  std::optional<std::string> get_name(int id);
  void set_currptr(int id);
  void inc_fragger(int id);
  void inc_fraggee(int id);
  int add_weap1(int id, int method, std::string_view method_name);
  int add_weap2(int id, int method, std::string_view method_name);
  void accident(std::string_view name, int method, std::string_view method_name);
  void teamkill(std::string_view name, int method);
  void add_ctf(std::string_view name, int method, std::string_view method_name);
  int cur_num() const { return num_present; }
  int tot_num() const { return num_players; }
  void clear();
  void list() const;
  void sort(int mode, int who);

  // The records in list order (front first), for the pages and the tests.
  const Records& records() const { return records_; }
  // The current record, or none when currptr stands on the end marker.
  const pllist* current() const;

  // Written by the pages (report/).
  void do_main_stats();
  void do_player_stats();
  // Written by the teams (model/TeamList).
  void get_teams();

 private:
  Records records_;  // list order: new and returning players go to the front
  Records::iterator currptr = records_.end();
  std::unordered_map<std::string, Records::iterator> by_name_;
  std::vector<Records::iterator> by_id_;  // index id - 1
  int num_players = 0;
  int num_present = 0;
};
