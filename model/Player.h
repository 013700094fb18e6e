// The player list: who played, with per-map counters and per-method tallies. Owns the records and
// their indexes; the method labels are shared by the run. Knows no page: the pages (report/) read
// it through its public interface, and the name images come through the hook of model/NameImage.h.
#pragma once

#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/HashIndex.h"

// A method's name as pages show it: the raw text, its printable form and its name image, made
// once for the run when the method is first counted.
struct MethodLabel {
  std::string name;
  std::string text_name;
  std::string gif_name;
};

// One method's count for one player in the current map.
struct tally_node {
  const MethodLabel* label = nullptr;
  int count = 0;
  int method = 0;
  const std::string& name() const { return label->name; }
  const std::string& text_name() const { return label->text_name; }
  const std::string& gif_name() const { return label->gif_name; }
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
  std::string gif_name;   // name_image(name)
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

  PlayerList() = default;
  // The indexes and currptr point into the list itself.
  PlayerList(const PlayerList&) = delete;
  PlayerList& operator=(const PlayerList&) = delete;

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

  // Marks a present player absent from the current map (an observer in team play). His record
  // moves behind the present players, so every sort still reaches all of them. num_present is
  // left as it is: it counts the players who appeared in the map.
  void set_absent(int id);

  // Whether the player gets his own page for the current map: present, with at least NOSTATS
  // frags, deaths and accidents together. The map page lists exactly these players, and pages
  // link only to them.
  static bool has_page(const pllist& p);
  bool has_page(int id) const;

  // The records in list order (front first), for the pages and the tests.
  const Records& records() const { return records_; }
  // Visits the records changed since the last clear, in no set order: every other record is
  // absent with empty counts, so these hold every player of the current map.
  template <class Visit>
  void for_each_touched(Visit&& visit) const {
    for (const Records::iterator it : touched_) visit(std::as_const(*it));
  }
  // The current record, or none when currptr stands on the end marker.
  const pllist* current() const;
  // Player id's record; none for an id no player has.
  const pllist* record(int id) const {
    return id < 1 || id > num_players ? nullptr : &*by_id_[static_cast<std::size_t>(id - 1)];
  }

  // Whether the last sort keyed every present record (see sorted_all_present_).
  bool sorted_all_present() const { return sorted_all_present_; }

  // Asks on the console which team each player without one is on (team play); "observer" marks
  // him absent. Once standard input has ended, nobody is asked again in the run.
  void get_teams();

 private:
  // Lets the tests break the presence order on purpose, to see how sort reports it.
  friend struct PlayerListTestAccess;

  Records::iterator find_id(int id);
  // The first absent record in front of which a record becoming present is placed: the end of
  // the leading run of present records.
  Records::iterator end_of_present();
  void make_present(Records::iterator it);
  void touch(Records::iterator it);
  // One more on the counter of player id, found through currptr or, with the message, by id.
  void bump(int pllist::*counter, int id, std::string_view message);
  int tally(TallyList pllist::*which, int id, int method, std::string_view method_name);

  // List order: new players and players returning to the map (found by name) go to the front;
  // every present record stands in front of every absent one; sort reorders the leading run of
  // present records in place and the next sort starts from that order.
  Records records_;
  Records::iterator currptr = records_.end();
  // Names to ids: record number id - 1 in by_id_, whose names never change.
  HashIndex by_name_;
  std::vector<Records::iterator> by_id_;  // index id - 1
  // The records changed since the last clear; every other record is absent with empty counts, so
  // clear and the presence count of sort look at these only.
  std::vector<Records::iterator> touched_;
  std::vector<char> is_touched_;  // index id - 1; bytes, not bits: every counted event asks
  // Whether the last sort keyed every present record: the records with a key above 0 then stand
  // in front (largest first), and every record behind them has a status of 0 or -1.
  bool sorted_all_present_ = true;
  // The head-to-head keys of a sort in modes 3 and 4, by id - 1, valid where the stamp is the
  // sort's: found from the page player's own pairs (partners), every other key being 0.
  std::vector<int> head_to_head_;
  std::vector<std::uint32_t> head_to_head_stamp_;
  std::uint32_t head_to_head_sort_ = 0;
  std::vector<int> partners_;
  // A player page sorts the list twice, so a map of P players costs P² with sorts that look at
  // every record. A head-to-head sort that follows another, with nothing changed in between in
  // the list's order, presence or statuses, needs to look only at the records of both sorts'
  // keys above 0; ready says that this holds.
  struct QuickSort {
    bool ready = false;
    std::vector<Records::iterator> keyed;  // the records to which the last sort gave keys above 0
    long long front = 0;                   // the rank the last record moved to the front got
  };
  QuickSort quick_;
  // By id - 1: the order of the sorted records (smaller in front), as the last full sort left it
  // with the records that quick sorts moved to the front since given smaller ranks.
  std::vector<long long> rank_;
  // The parts of sort. note_head_to_head finds the keys of a head-to-head sort from the pairs of
  // who (mode 3: his victims, mode 4: his killers). place_head_to_head gives each record of the
  // run its key as its status and moves those with a key above 0 to the front, largest first;
  // quick_next when the run held exactly the present records, so that the next head-to-head sort
  // can be quick.
  struct SortEntry {
    int key;
    Records::iterator it;
  };
  void note_head_to_head(int mode, int who);
  void place_head_to_head(const std::vector<SortEntry>& run, Records::iterator stop,
                          bool quick_next);
  void quick_head_to_head_sort();
  // The list's order, presence or statuses have changed.
  void changed() { quick_.ready = false; }
  int num_players = 0;
  int num_present = 0;
};

// The run's players, defined in run/Globals.cpp.
extern PlayerList playerlist;
