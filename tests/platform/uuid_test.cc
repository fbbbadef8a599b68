// Record ids: the RFC 9562 version 7 layout, the timestamp in the first 48
// bits, and ids that sort in the order they were made, also many within one
// millisecond and when the clock steps back.

#include "platform/uuid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <vector>

namespace klemvora {
namespace {

std::int64_t timestampOf(const std::string& id) {
  std::string hex = id.substr(0, 8) + id.substr(9, 4);
  return std::stoll(hex, nullptr, 16);
}

TEST(UuidV7, LayoutVersionVariantAndTimestamp) {
  using namespace std::chrono;
  const std::int64_t before = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  const std::string id = generateUuidV7();
  const std::int64_t after = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  ASSERT_TRUE(isUuidV7(id)) << id;
  EXPECT_EQ(id.size(), 36u);
  EXPECT_GE(timestampOf(id), before);
  EXPECT_LE(timestampOf(id), after);

  for (const char* bad : {"0190a6c4-7b2e-7c3d-8e4f-5a6b7c8d9e0", "0190A6C4-7B2E-7C3D-8E4F-5A6B7C8D9E0F",
                          "0190a6c4-7b2e-4c3d-8e4f-5a6b7c8d9e0f", "0190a6c4-7b2e-7c3d-ce4f-5a6b7c8d9e0f",
                          "0190a6c47b2e-7c3d-8e4f-5a6b7c8d9e0f0"}) {
    EXPECT_FALSE(isUuidV7(bad)) << bad;
  }
}

TEST(UuidV7, FixedClockAndRandomGiveTheExactBits) {
  UuidV7Generator generator([] { return std::int64_t{0x0190a6c47b2e}; },
                            [](std::uint8_t* bytes, std::size_t count) { std::fill_n(bytes, count, 0xFF); });
  // randA = 0xfff, randB = 62 ones: version and variant bits overwrite the rest.
  EXPECT_EQ(generator.generate(), "0190a6c4-7b2e-7fff-bfff-ffffffffffff");
}

TEST(UuidV7, IdsSortInOrderOfMakingWithinOneMillisecondAndWhenTheClockStepsBack) {
  std::int64_t now = 1'700'000'000'000;
  std::uint8_t fill = 0;
  UuidV7Generator generator([&] { return now; },
                            [&](std::uint8_t* bytes, std::size_t count) { std::fill_n(bytes, count, fill++); });
  std::vector<std::string> ids;
  for (int i = 0; i < 300; ++i) ids.push_back(generator.generate());  // one millisecond
  now -= 5;                                                             // the clock steps back
  for (int i = 0; i < 10; ++i) ids.push_back(generator.generate());
  now += 100;
  ids.push_back(generator.generate());

  for (const auto& id : ids) ASSERT_TRUE(isUuidV7(id)) << id;
  EXPECT_TRUE(std::ranges::is_sorted(ids));
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
  EXPECT_EQ(timestampOf(ids[299]), 1'700'000'000'000) << "same millisecond keeps its timestamp";
  EXPECT_EQ(timestampOf(ids.back()), 1'700'000'000'095);
}

TEST(UuidV7, CounterOverflowBorrowsTheNextMillisecond) {
  std::int64_t now = 1000;
  bool first = true;
  UuidV7Generator generator([&] { return now; },
                            [&](std::uint8_t* bytes, std::size_t count) {
                              // The first id has the largest random part; the next
                              // one must count past it.
                              std::fill_n(bytes, count, first ? 0xFF : 0x00);
                              first = false;
                            });
  const std::string a = generator.generate();
  const std::string b = generator.generate();
  EXPECT_LT(a, b);
  EXPECT_EQ(timestampOf(b), 1001);
  EXPECT_TRUE(isUuidV7(b)) << b;
}

TEST(UuidV7, RealGeneratorGivesDistinctSortedIds) {
  UuidV7Generator generator;
  std::vector<std::string> ids;
  for (int i = 0; i < 2000; ++i) ids.push_back(generator.generate());
  EXPECT_TRUE(std::ranges::is_sorted(ids));
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
}

}  // namespace
}  // namespace klemvora
