// The shipped message definitions, examples/death.dat: every message in the file, written as the
// game prints it, is credited by the matcher's three passes to the right players and method.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "recognition/QString.h"
#include "run/Globals.h"
#include "support/Scratch.h"
#include "support/ScratchImages.h"

namespace {

// Both tests read the shipped file itself, so a message added to it, removed or reworded needs the
// same change in messages().
const std::string SHIPPED = std::string(EXAMPLES_DIR) + "/death.dat";

// How a message names its players, in the order its NAME placeholders stand.
enum class Role {
  Kill,         // victim, then killer
  // Such a message needs its own role because the order of the names is the only hint: "NAME rips
  // NAME a new one" read as a Kill would credit the victim with the frag.
  KillerFirst,  // killer, then victim
  // Also used where a team-mate did it but is not named, as in "NAME was jumped by his teammate":
  // only the victim can be credited.
  Accident,     // the player it befell
  TeamKill,     // the player who killed a team-mate
  Flag,         // the player of the flag event
  // These lines hold no NAME; some hold an X, which stands for a number.
  Timer,        // nobody
};

struct Message {
  // Compared with the file byte for byte, so spacing, spelling and coloured characters must be
  // exactly those of the file.
  std::string pattern;  // the line as the file holds it
  // Compared with the tallies for kills, accidents and flag events. For team kills and timer lines
  // the loop does not check it.
  std::string method;   // the section that must take it
  Role role;
};

// The game's coloured (red) text: the high bit set on every printable character.
std::string red(std::string_view text) {
  std::string coloured(text);
  for (char& c : coloured) {
    // Spaces and control characters stay as they are; "R", 0x52, becomes 0xD2. The cast to
    // unsigned char keeps the OR within one byte. A byte that already has the high bit comes out
    // unchanged whether char is signed or not.
    if (c > 32) c = static_cast<char>(static_cast<unsigned char>(c) | 0x80);
  }
  return coloured;
}

// Every message of the file with the method and players it must be credited to. The rows follow
// the file; a killer-first message needs a section of its own, marked with "-".
std::vector<Message> messages() {
  // Several rows contain one another, which is what makes them worth testing: "NAME was
  // telefragged by NAME" also fits a line ending in "by his teammate", and "NAME becomes bored
  // with life" fits "NAME somehow becomes bored with life" with "somehow" taken into the name.
  // Others differ only after the second name, as GL and RL do in "was gibbed by". Most possessives
  // come twice, with "'s" and with a bare apostrophe.
  return {
      {"NAME was ax-murdered by NAME", "AXE", Role::Kill},
      {"NAME chewed on NAME's boomstick", "SG", Role::Kill},
      {"NAME chewed on NAME' boomstick", "SG", Role::Kill},
      {"NAME was disembowled by NAME's shotgun", "SG", Role::Kill},
      {"NAME was disembowled by NAME' shotgun", "SG", Role::Kill},
      {"NAME was lead poisoned by NAME", "QUAD SG", Role::Kill},
      {"NAME ate 2 loads of NAME's buckshot", "SSG", Role::Kill},
      {"NAME ate 2 loads of NAME' buckshot", "SSG", Role::Kill},
      {"NAME eats 2 scoops of NAME's lead shot", "SSG", Role::Kill},
      {"NAME eats 2 scoops of NAME' lead shot", "SSG", Role::Kill},
      {"NAME ate 8 loads of NAME's buckshot", "QUAD SSG", Role::Kill},
      {"NAME ate 8 loads of NAME' buckshot", "QUAD SSG", Role::Kill},
      {"NAME was nailed by NAME", "NG", Role::Kill},
      {"NAME was body pierced by NAME", "NG", Role::Kill},
      {"NAME was punctured by NAME", "SNG", Role::Kill},
      {"NAME was perforated by NAME", "SNG", Role::Kill},
      {"NAME was ventilated by NAME", "SNG", Role::Kill},
      {"NAME was straw-cuttered by NAME", "QUAD SNG", Role::Kill},
      {"NAME eats NAME's pineapple", "GL", Role::Kill},
      {"NAME eats NAME' pineapple", "GL", Role::Kill},
      {"NAME was gibbed by NAME's grenade", "GL", Role::Kill},
      {"NAME was gibbed by NAME' grenade", "GL", Role::Kill},
      {"NAME was blown to chunks by NAME's grenade", "GL", Role::Kill},
      {"NAME was blown to chunks by NAME' grenade", "GL", Role::Kill},
      {"NAME gets intimate with NAME's grenade", "GL", Role::Kill},
      {"NAME gets intimate with NAME' grenade", "GL", Role::Kill},
      {"NAME rides NAME's rocket", "RL", Role::Kill},
      {"NAME rides NAME' rocket", "RL", Role::Kill},
      {"NAME was gibbed by NAME's rocket", "RL", Role::Kill},
      {"NAME was gibbed by NAME' rocket", "RL", Role::Kill},
      {"NAME was blown to chunks by NAME's rocket", "RL", Role::Kill},
      {"NAME was blown to chunks by NAME' rocket", "RL", Role::Kill},
      {"NAME is shish-kebabed by NAME's rocket", "RL", Role::Kill},
      {"NAME is shish-kebabed by NAME' rocket", "RL", Role::Kill},
      {"NAME was brutalized by NAME's quad rocket", "QUAD RL", Role::Kill},
      {"NAME was brutalized by NAME' quad rocket", "QUAD RL", Role::Kill},
      {"NAME was smeared by NAME's quad rocket", "QUAD RL", Role::Kill},
      {"NAME was smeared by NAME' quad rocket", "QUAD RL", Role::Kill},
      {"NAME rips NAME a new one", "QUAD RIP", Role::KillerFirst},
      {"NAME accepts NAME's shaft", "LG", Role::Kill},
      {"NAME accepts NAME' shaft", "LG", Role::Kill},
      {"NAME accepts NAME's discharge", "LG", Role::Kill},
      {"NAME accepts NAME' discharge", "LG", Role::Kill},
      {"NAME drains NAME's batteries", "LG", Role::Kill},
      {"NAME drains NAME' batteries", "LG", Role::Kill},
      {"NAME gets a warm fuzzy feeling from NAME", "LG", Role::Kill},
      {"NAME gets a natural disaster from NAME", "QUAD LG", Role::Kill},
      {"NAME was telefragged by NAME", "TELEFRAG", Role::Kill},
      {"NAME was telefragged by NAME's Satan's power", "TELEFRAG", Role::Kill},
      {"NAME was telefragged by NAME' Satan's power", "TELEFRAG", Role::Kill},
      {"NAME squishes NAME", "SQUISH", Role::KillerFirst},
      {"NAME softens NAME's fall", "STOMP", Role::Kill},
      {"NAME softens NAME' fall", "STOMP", Role::Kill},
      {"NAME tried to catch NAME", "STOMP", Role::Kill},
      {"NAME was jumped by NAME", "STOMP", Role::Kill},
      {"NAME was crushed by NAME", "STOMP", Role::Kill},
      {"NAME stomps NAME", "STOMPS", Role::KillerFirst},
      {"NAME was hooked by NAME", "HOOK", Role::Kill},
      {"NAME was railed by NAME", "RAIL", Role::Kill},
      {"NAME was instagibbed by NAME", "COIL", Role::Kill},
      {"NAME visits the Volcano God", "LAVA", Role::Accident},
      {"NAME turned into hot slag", "LAVA", Role::Accident},
      {"NAME burst into flames", "LAVA", Role::Accident},
      {"NAME gulped a load of slime", "SLIME", Role::Accident},
      {"NAME can't exist on slime alone", "SLIME", Role::Accident},
      {"NAME sleeps with the fishes", "WATER", Role::Accident},
      {"NAME sucks it down", "WATER", Role::Accident},
      {"NAME fell to his death", "FALL", Role::Accident},
      {"NAME fell to her death", "FALL", Role::Accident},
      {"NAME cratered", "FALL", Role::Accident},
      {"NAME tries to put the pin back in", "OWN GL", Role::Accident},
      {"NAME becomes bored with life", "OWN RL", Role::Accident},
      {"NAME discovers blast radius", "OWN RL", Role::Accident},
      {"NAME discharges into the water", "DISCHARGE", Role::Accident},
      {"NAME discharges into the slime", "DISCHARGE", Role::Accident},
      {"NAME discharges into the lava", "DISCHARGE", Role::Accident},
      {"NAME heats up the water", "DISCHARGE", Role::Accident},
      {"NAME electrocutes himself", "DISCHARGE", Role::Accident},
      {"NAME electrocutes herself", "DISCHARGE", Role::Accident},
      {"NAME railcutes himself", "DISCHARGE", Role::Accident},
      {"NAME railcutes herself", "DISCHARGE", Role::Accident},
      {"NAME was squished", "SQUISHED", Role::Accident},
      {"NAME was spiked", "TRAP", Role::Accident},
      {"NAME was zapped", "TRAP", Role::Accident},
      {"NAME ate a lavaball", "TRAP", Role::Accident},
      {"NAME blew up", "TRAP", Role::Accident},
      {"NAME tried to leave", "TRAP", Role::Accident},
      {"NAME died", "DIED", Role::Accident},
      {"NAME suicides", "SUICIDE", Role::Accident},
      {"NAME somehow becomes bored with life", "SUICIDE", Role::Accident},
      {"Satan's power deflects NAME's telefrag", "SATAN", Role::Accident},
      {"Satan's power deflects NAME' telefrag", "SATAN", Role::Accident},
      {"NAME couldn't resist the shiny spawn point", "SPAWN", Role::Accident},
      {"NAME got too close to the baby factory", "SPAWN", Role::Accident},
      {"NAME was fragged by poor life choices", "SPAWN", Role::Accident},
      {"NAME was telefragged by his teammate", "TEAM TELE", Role::Accident},
      {"NAME was telefragged by her teammate", "TEAM TELE", Role::Accident},
      {"NAME was jumped by his teammate", "TEAM STOMP", Role::Accident},
      {"NAME was jumped by her teammate", "TEAM STOMP", Role::Accident},
      {"NAME was crushed by his teammate", "TEAM STOMP", Role::Accident},
      {"NAME was crushed by her teammate", "TEAM STOMP", Role::Accident},
      {"NAME mows down a teammate", "TEAM KILL", Role::TeamKill},
      {"NAME checks his glasses", "TEAM KILL", Role::TeamKill},
      {"NAME checks her glasses", "TEAM KILL", Role::TeamKill},
      {"NAME gets a frag for the other team", "TEAM KILL", Role::TeamKill},
      {"NAME loses another friend", "TEAM KILL", Role::TeamKill},
      {"NAME squished a teammate", "TEAM KILL", Role::TeamKill},
      {"NAME captured the RED flag!", "CAPTURE", Role::Flag},
      {"NAME captured the BLUE flag!", "CAPTURE", Role::Flag},
      {std::string("NAME ") + red("captured") + " the " + red("RED") + " flag!", "CAPTURE",
       Role::Flag},
      {std::string("NAME ") + red("captured") + " the " + red("BLUE") + " flag!", "CAPTURE",
       Role::Flag},
      {"NAME got the RED flag!", "PICKUP", Role::Flag},
      {"NAME got the BLUE flag!", "PICKUP", Role::Flag},
      {std::string("NAME ") + red("got") + " the " + red("RED") + " flag!", "PICKUP", Role::Flag},
      {std::string("NAME ") + red("got") + " the " + red("BLUE") + " flag!", "PICKUP", Role::Flag},
      {"NAME lost the RED flag!", "DROP", Role::Flag},
      {"NAME lost the BLUE flag!", "DROP", Role::Flag},
      {std::string("NAME ") + red("lost") + " the " + red("RED") + " flag!", "DROP", Role::Flag},
      {std::string("NAME ") + red("lost") + " the " + red("BLUE") + " flag!", "DROP", Role::Flag},
      {"NAME returned the RED flag!", "RETURN", Role::Flag},
      {"NAME returned the BLUE flag!", "RETURN", Role::Flag},
      {std::string("NAME ") + red("returned") + " the " + red("RED") + " flag!", "RETURN",
       Role::Flag},
      {std::string("NAME ") + red("returned") + " the " + red("BLUE") + " flag!", "RETURN",
       Role::Flag},
      {"NAME defends the RED flag", "DEFEND", Role::Flag},
      {"NAME defends the BLUE flag", "DEFEND", Role::Flag},
      {std::string("NAME defends the ") + red("RED") + " flag", "DEFEND", Role::Flag},
      {std::string("NAME defends the ") + red("BLUE") + " flag", "DEFEND", Role::Flag},
      {"NAME defends RED's flag carrier", "DEFEND", Role::Flag},
      {"NAME defends BLUE's flag carrier", "DEFEND", Role::Flag},
      {std::string("NAME defends ") + red("RED") + "'s flag carrier", "DEFEND", Role::Flag},
      {std::string("NAME defends ") + red("BLUE") + "'s flag carrier", "DEFEND", Role::Flag},
      {"NAME defends RED's flag carrier against an agressive enemy", "DEFEND", Role::Flag},
      {"NAME defends BLUE's flag carrier against an agressive enemy", "DEFEND", Role::Flag},
      {std::string("NAME defends ") + red("RED") + "'s flag carrier against an agressive enemy",
       "DEFEND", Role::Flag},
      {std::string("NAME defends ") + red("BLUE") + "'s flag carrier against an agressive enemy",
       "DEFEND", Role::Flag},
      {"NAME gets an assist for returning his flag!", "ASSIST", Role::Flag},
      {"NAME gets an assist for fragging the flag carrier!", "ASSIST", Role::Flag},
      {"The match has begun!", "START", Role::Timer},
      {"The match is over", "END", Role::Timer},
      {"[X] minutes remaining", "MINUTES", Role::Timer},
      {"[X] minute remaining", "MINUTES", Role::Timer},
      {"[X] minutes overtime follows", "MINUTES", Role::Timer},
      {"[X] minute overtime follows", "MINUTES", Role::Timer},
      {"\x90X\x91 minutes remaining", "MINUTES", Role::Timer},
      {"\x90X\x91 minute remaining", "MINUTES", Role::Timer},
      {"\x90X\x91 minutes overtime follows", "MINUTES", Role::Timer},
      {"\x90X\x91 minute overtime follows", "MINUTES", Role::Timer},
      {"Team [X] leads by", "MINUTES", Role::Timer},
      {red("Team") + " \x90X\x91 leads by", "MINUTES", Role::Timer},
      {"[X] seconds", "SECONDS", Role::Timer},
      {"[X] second", "SECONDS", Role::Timer},
      {"\x90X\x91 seconds", "SECONDS", Role::Timer},
      {"\x90X\x91 second", "SECONDS", Role::Timer},
      {"time over, the game is a draw", "END NOT YET", Role::Timer},
      {"The game is currently a tie", "END NOT YET", Role::Timer},
  };
}

// The file's message lines: all but its first line, its headers and its lines without a letter.
std::multiset<std::string> message_lines(const std::string& file) {
  // A multiset, so that a line standing twice in the file is not hidden but shows as a difference
  // from the table.
  std::multiset<std::string> lines;
  std::istringstream in(file);
  std::string line;
  // The first line is skipped whatever it holds, so a message put there would not be asked for in
  // the table.
  std::getline(in, line);
  while (std::getline(in, line)) {
    bool header = false;
    // Matched by prefix and by case: "TEAM" covers longer keywords that begin with it, while the
    // message "Team [X] leads by" is not taken for a header.
    for (const char* keyword : {"DEATHS", "ACCIDENT", "TEAM", "CTF", "TIMER"}) {
      header = header || line.starts_with(keyword);
    }
    // Only plain ASCII letters count, so a line made of coloured characters alone would be left
    // out. The coloured rows of the table all have plain letters as well.
    const bool letter =
        line.find_first_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") !=
        std::string::npos;
    if (!header && letter) lines.insert(line);
  }
  return lines;
}

// The log line of a message: its placeholders replaced by the players' names, X by a number.
std::string log_line(const Message& m, const std::string& one, const std::string& two) {
  std::string line = m.pattern;
  // Timer lines must leave here: without a NAME the search below would find nothing, and replace
  // would throw on that position. "[X] seconds" becomes "[12] seconds", and a line without an X,
  // such as "The match is over", is returned unchanged.
  if (m.role == Role::Timer) {
    if (const std::size_t x = line.find('X'); x != std::string::npos) line.replace(x, 1, "12");
    return line;
  }
  std::size_t at = line.find("NAME");
  line.replace(at, 4, one);
  // The search goes on behind the inserted name, so nothing in that name can be taken for a
  // placeholder. With one as "Bo", "NAME rides NAME's rocket" becomes "Bo rides NAME's rocket" and
  // the search from 2 finds the next at 9.
  at = line.find("NAME", at + one.size());
  // Messages about a single player have no second placeholder, and two is then not used.
  if (at != std::string::npos) line.replace(at, 4, two);
  return line;
}

const pllist* find(const std::string& name) {
  // The loop variable is a reference so that the address returned is that of the list's own
  // record; that of a copy would dangle.
  for (const pllist& p : playerlist.records()) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

// The method a player's only tally of a kind holds; empty when he has none or several.
std::string only_method(const TallyList& tallies) {
  // A count of 2 is refused too, so a line credited twice to the same method fails like one
  // credited to two methods. The empty string equals no method in the table, so the comparison in
  // the test then fails.
  if (tallies.size() != 1 || tallies.begin()->count != 1) return "";
  return tallies.begin()->name();
}

TEST(ShippedDefinitions, EveryMessageIsCreditedToItsPlayersAndMethod) {
  ScratchImages images;
  flags = PLAYERSTATS;
  QStringList defs;
  defs.init_from(SHIPPED);
  const std::vector<Message> table = messages();

  // Comparing the two multisets works in both directions: it fails for a message of the file that
  // has no row, for a row whose message is gone from the file, and for a different number of
  // repeats.
  std::multiset<std::string> in_table;
  for (const Message& m : table) in_table.insert(m.pattern);
  // Only an expectation, so the messages are still matched one by one when the table and the file
  // differ.
  EXPECT_EQ(in_table, message_lines(read_file(SHIPPED))) << "the table covers the file, each once";

  int n = 0;
  for (const Message& m : table) {
    SCOPED_TRACE(m.pattern);
    ++n;
    // Names of their own for every message (the player list lasts), with the game's coloured
    // characters; both end in "s", as the possessive "Boris' rocket" wants.
    const std::string one = std::string("Al\xe9") + std::to_string(n) + "s";
    const std::string two = std::string("[k]B\xef") + std::to_string(n) + "ris";
    const std::string line = log_line(m, one, two);
    // The player list keeps the players of the earlier rows, so only the difference around
    // checkdeath tells how many this line added.
    const int players_before = playerlist.tot_num();
    const int result = defs.checkdeath(line);
    const int new_players = playerlist.tot_num() - players_before;

    if (m.role == Role::Timer) {
      // For timer lines it is enough that some pattern took the line, since any value but 0
      // passes. That no player appears shows it was not read as a kill or an accident.
      EXPECT_NE(result, 0) << line;
      EXPECT_EQ(new_players, 0) << line;
      continue;
    }
    // Stops the whole test, later rows included, because a line that was not credited leaves no
    // players to look at below.
    ASSERT_EQ(result, 1) << line;
    if (m.role == Role::Kill || m.role == Role::KillerFirst) {
      const bool killer_first = m.role == Role::KillerFirst;
      // log_line puts one in the first placeholder and two in the second. In "NAME squishes NAME"
      // the killer is therefore one, in "NAME rides NAME's rocket" he is two.
      const pllist* killer = find(killer_first ? one : two);
      const pllist* victim = find(killer_first ? two : one);
      ASSERT_NE(killer, nullptr) << line;
      ASSERT_NE(victim, nullptr) << line;
      // Together with finding both by their exact names, this shows the line was cut at the right
      // places: a wrong cut would enter a player such as one with "'s" still on his name.
      EXPECT_EQ(new_players, 2) << line;
      // Exact totals are possible because both names are new with this row, so this line alone
      // made the counts.
      EXPECT_EQ(killer->frags, 1) << line;
      EXPECT_EQ(killer->deaths, 0) << line;
      EXPECT_EQ(victim->deaths, 1) << line;
      // The method must be the same on both sides, in the killer's kills and in the victim's
      // deaths.
      EXPECT_EQ(only_method(killer->kill_list), m.method) << line;
      EXPECT_EQ(only_method(victim->death_list), m.method) << line;
      continue;
    }
    // The other kinds name one player; nobody else, such as "her teammate", may appear.
    EXPECT_EQ(new_players, 1) << line;
    const pllist* player = find(one);
    ASSERT_NE(player, nullptr) << line;
    // Accidents, team kills and flag events have counts of their own and must not leak into frags
    // or deaths, which would also happen if a kill pattern took the line.
    EXPECT_EQ(player->frags, 0) << line;
    EXPECT_EQ(player->deaths, 0) << line;
    switch (m.role) {
      case Role::Accident:
        EXPECT_EQ(player->accidents, 1) << line;
        EXPECT_EQ(only_method(player->accident_list), m.method) << line;
        break;
      case Role::TeamKill:
        // Team kills are counted without their method.
        EXPECT_EQ(player->teamkills, 1) << line;
        // Guards against a team kill or, below, a flag event being counted as an accident, whose
        // patterns name a single player just as these do.
        EXPECT_EQ(player->accidents, 0) << line;
        break;
      case Role::Flag:
        EXPECT_EQ(only_method(player->ctf_list), m.method) << line;
        EXPECT_EQ(player->accidents, 0) << line;
        break;
      // Not reached: kills and timer lines have already gone on to the next row.
      default:
        break;
    }
  }
}

// Names only have to differ as a whole, which is why killer-first messages can sit in a section
// with a similar name: "STOMP" and "STOMPS", or "SQUISH" and "SQUISHED".
TEST(ShippedDefinitions, SectionNamesAreUpperCaseAndEachNamesOneMethod) {
  // The pages show a method by its name, so two sections of one name would read as one.
  QStringList defs;
  defs.init_from(SHIPPED);
  std::set<std::string> names;
  for (const qtype* t : defs.types()) {
    // insert reports false in second when the name is already in the set, so a repeated name is
    // found and printed at its second appearance.
    EXPECT_TRUE(names.insert(t->name).second) << t->name;
    // Only lower-case letters are refused; spaces, as in "QUAD SSG", are allowed.
    EXPECT_EQ(t->name.find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos) << t->name;
  }
}

}  // namespace
