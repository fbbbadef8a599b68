/*
 * Checks that typed preference values survive a reload from an ini file, and that damaged,
 * mistyped or unwritable data leads to absent values instead of a failure. Each fixture test works
 * in its own temporary folder, and another Preferences::load on the same path plays the next
 * start: what it returns must have come from the file, not from the first object's memory. The
 * last test compares the default path only and writes nothing.
 */
#include "platform/preferences.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace klemvora {
namespace {

using testing::TempDir;

class PreferencesTest : public ::testing::Test {
 protected:
  TempDir dir;
  // Built from dir, so it must stay declared after it: members are initialised in declaration
  // order.
  std::string path = dir.file("config/" KV_APP_ID "/preferences.ini");
};

TEST_F(PreferencesTest, ValuesSurviveAFreshLoad) {
  {
    auto preferences = Preferences::load(path);
    EXPECT_EQ(preferences->getString("THEME_MODE_KEY"), std::nullopt) << "a first start has nothing stored";
    EXPECT_TRUE(preferences->setString("THEME_MODE_KEY", "dark"));
    // The line break, "=" and brackets all have a meaning in ini syntax, so this text comes back
    // whole only if it is escaped on writing.
    EXPECT_TRUE(preferences->setString("note", "Строка 1\nстрока 2 = [x]"));
    EXPECT_TRUE(preferences->setBool("update_auto_check", false));
    // Above the 32-bit maximum of 2147483647, so a path through a 32-bit integer would change the
    // value.
    EXPECT_TRUE(preferences->setInt("update_remind_until", 1767225600123));
    EXPECT_TRUE(preferences->setInt("negative", -5));
  }
  auto preferences = Preferences::load(path);
  EXPECT_EQ(preferences->getString("THEME_MODE_KEY"), "dark");
  EXPECT_EQ(preferences->getString("note"), "Строка 1\nстрока 2 = [x]");
  EXPECT_EQ(preferences->getBool("update_auto_check"), false);
  EXPECT_EQ(preferences->getInt("update_remind_until"), 1767225600123);
  EXPECT_EQ(preferences->getInt("negative"), -5);
  // A value of another type is no value.
  EXPECT_EQ(preferences->getBool("THEME_MODE_KEY"), std::nullopt);
  EXPECT_EQ(preferences->getInt("THEME_MODE_KEY"), std::nullopt);

  EXPECT_TRUE(preferences->remove("THEME_MODE_KEY"));
  // A fresh load shows that the removal reached the file and not just the object in memory.
  EXPECT_EQ(Preferences::load(path)->getString("THEME_MODE_KEY"), std::nullopt);

  // Written by renaming a finished file: nothing else is left in the folder.
  GDir* folder = g_dir_open(dir.file("config/" KV_APP_ID).c_str(), 0, nullptr);
  ASSERT_NE(folder, nullptr);
  std::vector<std::string> names;
  while (const gchar* name = g_dir_read_name(folder)) names.emplace_back(name);
  g_dir_close(folder);
  EXPECT_EQ(names, std::vector<std::string>{"preferences.ini"});
}

TEST_F(PreferencesTest, ADamagedFileGivesDefaultsAndIsReplacedOnWrite) {
  g_mkdir_with_parents(dir.file("config/" KV_APP_ID).c_str(), 0700);
  // Broken syntax, bytes that are not UTF-8, and NUL bytes. The last one needs its explicit length
  // of 3: built from the literal alone, the string would end at the first NUL and be empty.
  for (const std::string& damage : {std::string("[[[broken\nkey without group\n"), std::string("[preferences]\nx=\xff\xfe\n"),
                                   std::string("\0\0\0", 3)}) {
    // Overwrites the good file that the previous round left, so each kind of damage is met by a
    // load of its own.
    ASSERT_TRUE(g_file_set_contents(path.c_str(), damage.data(), static_cast<gssize>(damage.size()), nullptr));
    auto preferences = Preferences::load(path);
    EXPECT_EQ(preferences->getString("x"), std::nullopt);
    EXPECT_TRUE(preferences->setString("THEME_MODE_KEY", "light"));
    EXPECT_EQ(Preferences::load(path)->getString("THEME_MODE_KEY"), "light");
  }
}

TEST_F(PreferencesTest, AStoredIntegerWithTrailingTextIsNoInteger) {
  g_mkdir_with_parents(dir.file("config/" KV_APP_ID).c_str(), 0700);
  // b is above the signed 64-bit maximum of 9223372036854775807. d is there to show that the file
  // itself was parsed, so the other three fail on their own values.
  const std::string text = "[preferences]\na=12abc\nb=99999999999999999999\nc=\nd=7\n";
  ASSERT_TRUE(g_file_set_contents(path.c_str(), text.data(), static_cast<gssize>(text.size()), nullptr));
  auto preferences = Preferences::load(path);
  EXPECT_EQ(preferences->getInt("a"), std::nullopt);
  EXPECT_EQ(preferences->getInt("b"), std::nullopt);
  EXPECT_EQ(preferences->getInt("c"), std::nullopt);
  EXPECT_EQ(preferences->getInt("d"), 7);
}

TEST_F(PreferencesTest, AFailedWriteKeepsTheValueForThisRunOnly) {
  // The folder that should hold the file is a file.
  const std::string blocked = dir.file("blocked");
  ASSERT_TRUE(g_file_set_contents(blocked.c_str(), "", 0, nullptr));
  // A path below a regular file can never be created, whatever rights the test runs with.
  auto preferences = Preferences::load(blocked + "/preferences.ini");
  EXPECT_FALSE(preferences->setString("THEME_MODE_KEY", "dark"));
  EXPECT_EQ(preferences->getString("THEME_MODE_KEY"), "dark");
  EXPECT_EQ(Preferences::load(blocked + "/preferences.ini")->getString("THEME_MODE_KEY"), std::nullopt);
}

TEST(PreferencesPathTest, LivesInTheUsersConfigFolderUnderTheAppId) {
  const std::string expected = std::string(g_get_user_config_dir()) + "/" KV_APP_ID "/preferences.ini";
  EXPECT_EQ(Preferences::defaultPath(), expected);
}

}  // namespace
}  // namespace klemvora
