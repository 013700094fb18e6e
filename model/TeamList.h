// The teams of team play and their totals for the current map, and the question that puts players
// into them (PlayerList::get_teams). Owns the team records; the team table is written by report/.
#pragma once

#include <list>
#include <optional>
#include <string>
#include <string_view>

// One team record.
struct team_node {
  std::string name;       // the word the operator typed
  std::string text_name;  // textname(name)
  std::string gif_name;   // name_image(name)
  int id = 0;
  int deaths = 0;  // the current map's sums over the listed members
  int frags = 0;
  int accidents = 0;
  // What the teams are ordered by.
  int score() const { return frags - accidents; }
};

class TeamList {
 public:
  // The id of the team of that name, made first (with the next id, at the front) when it is new.
  int add(std::string_view name);
  // The id of the team with exactly that name, or 0; an empty name gives 0.
  int exists(std::string_view name);
  // id when a team has it, else 0.
  int exists(int id);
  std::optional<std::string> get_name(int id);
  // Adds a listed player's counts to his team's totals; nothing for an id no team has.
  void update(int team, int frags, int deaths, int accidents);
  // Orders the teams by score (frags - accidents), largest first, equal scores in their order.
  void sort();
  // The totals back to 0; names, ids and order stay.
  void clear();

  // Whether answers to the question for teams can still be read; once standard input has ended,
  // nobody is asked again in this run.
  bool answers_open() const { return answers_open_; }
  void close_answers() { answers_open_ = false; }

  // The records in list order (front first).
  const std::list<team_node>& records() const { return teams_; }

 private:
  // New teams go to the front; sort reorders in place and the next map starts from that order.
  std::list<team_node> teams_;
  int num_teams = 0;  // the last id handed out; ids are never reused
  bool answers_open_ = true;
};

// The run's teams, defined in run/Globals.cpp.
extern TeamList teamlist;
