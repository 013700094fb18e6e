// The hash index over records kept elsewhere: every key found again after the table grew, keys
// that share a hash told apart by their records, and an index emptied and used again.
#include "base/HashIndex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records are texts; the index finds their numbers. weak makes every key collide.
struct Texts {
  std::vector<std::string> records;
  HashIndex index;
  bool weak = false;

  std::uint64_t hash(const std::string& text) const { return weak ? 42 : hash_text(text); }
  std::uint32_t find(const std::string& text) const {
    return index.find(hash(text), [&](std::uint32_t n) { return records[n] == text; });
  }
  void add(const std::string& text) {
    records.push_back(text);
    index.insert(hash(text), static_cast<std::uint32_t>(records.size() - 1),
                 [this](std::uint32_t n) { return hash(records[n]); });
  }
};

TEST(HashIndex, EveryKeyIsFoundAgainAsTheTableGrowsAndOthersAreNot) {
  for (const bool weak : {false, true}) {
    SCOPED_TRACE(weak ? "every key with the same hash" : "text hash");
    Texts t;
    t.weak = weak;
    EXPECT_EQ(t.find("anyone"), HashIndex::NONE) << "an empty index finds nothing";
    const int count = weak ? 300 : 20000;
    for (int i = 0; i < count; ++i) {
      t.add("player" + std::to_string(i));
      // The text hash reads eight bytes at a step: texts that differ only after them, and texts
      // that are a prefix of another.
      t.add(std::string(9, 'x') + std::to_string(i));
    }
    EXPECT_EQ(t.index.size(), static_cast<std::size_t>(2 * count));
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(t.find("player" + std::to_string(i)), static_cast<std::uint32_t>(2 * i));
      EXPECT_EQ(t.find(std::string(9, 'x') + std::to_string(i)),
                static_cast<std::uint32_t>(2 * i + 1));
    }
    EXPECT_EQ(t.find("player"), HashIndex::NONE);
    EXPECT_EQ(t.find(std::string(9, 'x')), HashIndex::NONE);
    EXPECT_EQ(t.find("player" + std::to_string(count)), HashIndex::NONE);
  }
}

TEST(HashIndex, ReplaceGivesAKeyAnotherRecordAndClearForgetsEveryKey) {
  Texts t;
  for (int i = 0; i < 5000; ++i) t.add("k" + std::to_string(i));
  t.records.push_back("k7");  // a newer record of the same text
  const auto same = [&t](std::uint32_t n) { return t.records[n] == "k7"; };
  EXPECT_TRUE(t.index.replace(hash_text("k7"), same, 5000));
  EXPECT_EQ(t.find("k7"), 5000u);
  EXPECT_FALSE(t.index.replace(
      hash_text("none"), [](std::uint32_t) { return true; }, 1));

  // Emptied, also after it was made smaller for holding few keys, it fills again.
  for (const int keep : {5000, 3}) {
    t.index.clear();
    EXPECT_EQ(t.index.size(), 0u);
    EXPECT_EQ(t.find("k1"), HashIndex::NONE);
    t.records.clear();
    for (int i = 0; i < keep; ++i) t.add("k" + std::to_string(i));
    for (int i = 0; i < keep; ++i) EXPECT_EQ(t.find("k" + std::to_string(i)), std::uint32_t(i));
    EXPECT_EQ(t.find("k" + std::to_string(keep)), HashIndex::NONE);
  }
}

TEST(HashIndex, TextHashesTellApartTextsThatDifferInOneByteOrTheirLength) {
  std::vector<std::string> texts = {"", std::string(1, '\0'), std::string(2, '\0'), "b"};
  for (int n = 1; n <= 17; ++n) {
    texts.push_back(std::string(n, 'a'));
    texts.push_back(std::string(n - 1, 'a') + '\xff');
  }
  for (std::size_t i = 0; i < texts.size(); ++i) {
    for (std::size_t j = i + 1; j < texts.size(); ++j) {
      EXPECT_NE(hash_text(texts[i]), hash_text(texts[j])) << i << " " << j;
    }
  }
}

}  // namespace
