// The multi-text search: which texts a line holds and where each first begins, the same answers
// as one find per text.
#include "recognition/MultiMatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

// Rows for every node, for a few nodes near the root (the others scan by their edges), for the
// root's only.
constexpr std::size_t TABLE_SIZES[] = {MultiMatch::TABLE_ENTRIES, 64, 1};

// The answers of one find per text, to hold the automaton's against.
void expect_same_as_find(MultiMatch& m, std::string_view line) {
  m.scan(line);
  std::vector<int> expected;
  for (int t = 0; t < m.size(); ++t) {
    const std::size_t at = line.find(m.text(t));
    EXPECT_EQ(m.found(t), at != std::string_view::npos) << "text " << t << " in " << line;
    if (at != std::string_view::npos) {
      EXPECT_EQ(m.first(t), at) << "text " << t << " in " << line;
      expected.push_back(t);
    }
  }
  std::vector<int> listed = m.found_texts();
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, expected) << line;  // each found text listed once
}

TEST(MultiMatch, OverlappingAndNestedTextsAreAllFoundAtTheirFirstOccurrence) {
  for (const std::size_t entries : TABLE_SIZES) {
    MultiMatch m(entries);
    for (const char* t : {"he", "she", "his", "hers", "s", "ershe", "rocket", "'s rocket"}) {
      m.add(t);
    }
    for (const char* line : {"ushers", "she sells his hers", "hehehe", "A rides B's rocket",
                             "rocket's rocket", "", "xyz", "ershershe", "sssss"}) {
      expect_same_as_find(m, line);
    }
  }
}

TEST(MultiMatch, TheSameTextKeepsItsNumberAndTheEmptyTextIsFoundAtTheStart) {
  MultiMatch m;
  EXPECT_EQ(m.add(" was nailed by "), 0);
  EXPECT_EQ(m.add(""), 1);
  EXPECT_EQ(m.add(" rides "), 2);
  EXPECT_EQ(m.add(" was nailed by "), 0);
  EXPECT_EQ(m.size(), 3);
  m.scan("");
  EXPECT_TRUE(m.found(1));
  EXPECT_EQ(m.first(1), 0u);
  EXPECT_FALSE(m.found(0));
  m.scan("Bob rides Al");
  EXPECT_TRUE(m.found(1));
  EXPECT_TRUE(m.found(2));
  EXPECT_EQ(m.first(2), 3u);
  EXPECT_FALSE(m.found(0));
}

TEST(MultiMatch, EveryByteValueIsATextCharacterIncludingNulAndHighBytes) {
  for (const std::size_t entries : TABLE_SIZES) {
    MultiMatch m(entries);
    std::string all;
    for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
    m.add(all.substr(250));  // 250 … 255
    m.add(std::string("\0\x01", 2));
    m.add("\xff\xfe");
    m.add("\x80\x81\x81\x81");
    for (int c = 0; c < 256; c += 17) m.add(std::string(1, static_cast<char>(c)));
    expect_same_as_find(m, all);
    expect_same_as_find(m, all + all);
    expect_same_as_find(m, std::string("ab\0\x01\xff\xfe\x80\x81\x81\x81", 10));
  }
}

TEST(MultiMatch, TextsAddedAfterAScanAreFoundByTheNext) {
  MultiMatch m;
  m.add("abc");
  m.scan("xabcx");
  EXPECT_TRUE(m.found(0));
  const int later = m.add("bcx");
  expect_same_as_find(m, "xabcx");
  EXPECT_TRUE(m.found(later));
  m.scan("abab");
  EXPECT_FALSE(m.found(0));  // nothing is left over from the earlier line
  EXPECT_FALSE(m.found(later));
}

TEST(MultiMatch, ManyRandomTextsGiveTheAnswersOfFind) {
  // A small alphabet makes texts overlap and repeat inside lines, the hard cases.
  std::mt19937 rng(13);
  const std::string alphabet = std::string("ab ':") + '\xe1' + '\0';
  auto random_text = [&](int longest) {
    std::string s(std::uniform_int_distribution<int>(1, longest)(rng), ' ');
    for (char& c : s) c = alphabet[rng() % alphabet.size()];
    return s;
  };
  for (int round = 0; round < 60; ++round) {
    MultiMatch m(TABLE_SIZES[round % 3]);
    const int texts = 1 + round * 25;
    for (int i = 0; i < texts; ++i) m.add(random_text(8));
    for (int line = 0; line < 50; ++line) expect_same_as_find(m, random_text(60));
  }
}

TEST(MultiMatch, SmallAndLargeAutomataGiveTheAnswersOfFind) {
  // A few texts over a few byte values fit the automaton's compact table; thousands over every
  // byte value do not, and the scan steps through the wide one. Lines are made of pieces of the
  // texts, so that most lines hold several of them.
  std::mt19937 rng(29);
  for (const int values : {4, 256}) {
    for (const int texts : {10, 3000}) {
      for (const std::size_t entries : TABLE_SIZES) {
        SCOPED_TRACE(std::to_string(texts) + " texts over " + std::to_string(values) + " bytes, " +
                     std::to_string(entries) + " entries");
        MultiMatch m(entries);
        std::vector<std::string> added;
        for (int i = 0; i < texts; ++i) {
          std::string t(std::uniform_int_distribution<int>(1, 12)(rng), ' ');
          for (char& c : t) c = static_cast<char>(rng() % values);
          m.add(t);
          added.push_back(t);
        }
        for (int line = 0; line < 200; ++line) {
          std::string l;
          while (l.size() < 80) {
            const std::string& t = added[rng() % added.size()];
            l += t.substr(rng() % t.size());
            l += static_cast<char>(rng() % values);
          }
          expect_same_as_find(m, l);
        }
      }
    }
  }
}

TEST(MultiMatch, TextsCostABoundedNumberOfBytesEachWhateverTheirBytes) {
  // Long distinct texts over every byte value: a row per node would cost a kilobyte per byte of
  // text. The automaton with edges costs some twenty bytes per node, and a node is at most a byte.
  std::mt19937 rng(31);
  MultiMatch m;
  std::size_t bytes = 0;
  const int texts = 20000;
  for (int i = 0; i < texts; ++i) {
    std::string t(40, ' ');
    for (char& c : t) c = static_cast<char>(rng() % 256);
    bytes += t.size();
    m.add(t);
  }
  const std::string line = std::string(m.text(7)) + "x" + std::string(m.text(texts - 1));
  expect_same_as_find(m, line);
  EXPECT_LE(m.memory(), 32 * bytes + 48 * texts + 4 * MultiMatch::TABLE_ENTRIES);
}

TEST(MultiMatch, ScanningTwoSetsTogetherAnswersAsScanningEachAlone) {
  // The filter's texts over the whole line and the patterns' from some point on; the two sets
  // share texts, and texts are added between lines.
  for (const std::size_t entries : TABLE_SIZES) {
    MultiMatch a;
    MultiMatch b(entries);
    for (const char* t : {" entered the game", "Changing map", " rides ", "s"}) a.add(t);
    for (const char* t : {" rides ", "'s rocket", "", "s", "rocket"}) b.add(t);
    MultiMatch alone_a;
    MultiMatch alone_b;
    const auto expect_same = [&](std::string_view line, std::size_t from) {
      SCOPED_TRACE(std::string(line) + " from " + std::to_string(from));
      MultiMatch::scan_together(line, a, from, b);
      alone_a = a;
      alone_b = b;
      alone_a.scan(line);
      alone_b.scan(line.substr(std::min(from, line.size())));
      for (const auto& [together, alone] : {std::pair{&a, &alone_a}, std::pair{&b, &alone_b}}) {
        for (int t = 0; t < together->size(); ++t) {
          ASSERT_EQ(together->found(t), alone->found(t)) << "text " << t;
          if (alone->found(t)) {
            EXPECT_EQ(together->first(t), alone->first(t)) << "text " << t;
          }
        }
        std::vector<int> x = together->found_texts();
        std::vector<int> y = alone->found_texts();
        std::sort(x.begin(), x.end());
        std::sort(y.begin(), y.end());
        EXPECT_EQ(x, y);
      }
    };
    for (const std::size_t from : {0, 3, 40}) {
      for (const char* line : {"Bob rides Al's rocket", "..20%Bob rides Al's rocket", "",
                               "Changing map e1m1", "sss entered the game rides ", "rocket"}) {
        expect_same(line, from);
      }
    }
    b.add("Al");
    expect_same("Bob rides Al's rocket", 0);
    EXPECT_TRUE(b.found(b.add("Al")));
    a.add("Bob");
    expect_same("Bob rides Al's rocket", 0);
    EXPECT_TRUE(a.found(a.add("Bob")));
  }
}

}  // namespace
