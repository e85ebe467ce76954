/*
 * Tests for common::SimpleReg against the win registry layer. The Sandbox fixture gives each test
 * its own scratch folder and sets a registry folder variable inside it, so each test starts from
 * an empty store. Two helpers bypass SimpleReg: Stored reads the raw type and bytes of a value,
 * and StoreRaw writes raw data. With them a test can check what SimpleReg stored and how it reads
 * data it did not write. The cases cover defaults for unreadable values, plain and expandable
 * text, numbers and bytes, failure messages, the empty-section rule and deletion.
 */
#include "common/SimpleReg.h"

#include <cstdlib>
#include <string>

#include "common/tests/Sandbox.h"
#include "platform/win/Registry.h"

using common::SimpleReg;
using vb::Variant;
using namespace win;

namespace {

class SimpleRegTest : public common::testing::Sandbox {
 protected:
  // The stored type and bytes of a value of the settings key.
  static std::pair<DWORD, std::string> Stored(const std::string& name, const std::string& section = common::kSettingsKey) {
    HKEY h = 0;
    // A missing key reports '<no key>', which keeps it distinct from a missing value.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, section, 0, KEY_READ, &h) != 0) return {0, "<no key>"};
    DWORD type = 0, size = 0;
    // The first query passes no buffer and only learns the size; the second query fills a buffer
    // of that size.
    RegQueryValueExA(h, name, nullptr, &type, nullptr, &size);
    std::string data(size, '\0');
    LONG r = RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    RegCloseKey(h);
    // A failed read gives type 0 and '<missing>', a marker that tests compare against.
    return r == 0 ? std::make_pair(type, data) : std::make_pair(DWORD{0}, std::string("<missing>"));
  }
  static void StoreRaw(const std::string& name, DWORD type, const std::string& data) {
    HKEY h = 0;
    // ASSERT_ inside a helper returns only from the helper. The calling test goes on, but the
    // failure is still recorded.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, common::kSettingsKey, 0, "", 0, KEY_ALL_ACCESS, nullptr, &h, nullptr), 0);
    ASSERT_EQ(RegSetValueExA(h, name, 0, type, reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size())), 0);
    RegCloseKey(h);
  }
  SimpleReg reg_;
};

TEST_F(SimpleRegTest, StartsUnderTheUsersSettingsKey) {
  EXPECT_EQ(reg_.ClassKey(), HKEY_CURRENT_USER);
  EXPECT_EQ(reg_.SectionKey(), "SOFTWARE\\Marveline\\QuillonZodi\\Settings");
  // The default starts as a 16-bit zero, not as an empty Variant.
  EXPECT_EQ(reg_.Default(), Variant(int16_t{0}));
  EXPECT_EQ(reg_.ErrMsg(), "");
}

TEST_F(SimpleRegTest, AnythingUnreadableGivesTheDefaultWithItsType) {
  StoreRaw("Empty", REG_SZ, "");
  const Variant defaults[] = {Variant(int16_t{1}), Variant("black"), Variant(0.4f), Variant(true), Variant()};
  for (const Variant& d : defaults) {
    reg_.Default(d);
    // For each default type, a missing value, a value with no data bytes and a missing key all
    // return the default with its type intact.
    EXPECT_EQ(reg_.RegRead("Missing"), d);
    EXPECT_EQ(reg_.RegRead("Empty"), d);  // a value without data bytes
    EXPECT_EQ(reg_.RegRead("Missing", "SOFTWARE\\No\\Such\\Key"), d);
  }
}

TEST_F(SimpleRegTest, TextKeepsEveryCharacter) {
  const std::string texts[] = {"255", "-1", "0", "Grüße, € and 😀", "a long text of more than sixteen characters"};
  for (const std::string& text : texts) {
    ASSERT_TRUE(reg_.RegWrite(Variant(text), "Text", 1));
    EXPECT_EQ(reg_.RegRead("Text"), Variant(text));
    // Text is stored as REG_SZ with its terminating NUL counted in the data, and multi-byte UTF-8
    // characters are kept byte for byte.
    EXPECT_EQ(Stored("Text"), std::make_pair(REG_SZ, text + '\0'));
  }
  // Numbers are written as their text; a text stored without terminator reads back whole.
  ASSERT_TRUE(reg_.RegWrite(Variant(int16_t{-1}), "Flag", 1));
  EXPECT_EQ(reg_.RegRead("Flag"), Variant("-1"));
  StoreRaw("Bare", REG_SZ, "255");
  EXPECT_EQ(reg_.RegRead("Bare"), Variant("255"));
  // Multi-string data reads back with its final extra NUL dropped and the inner separators kept.
  StoreRaw("Multi", REG_MULTI_SZ, std::string("a\0b\0\0", 5));
  EXPECT_EQ(reg_.RegRead("Multi"), Variant(std::string("a\0b\0", 4)));
}

TEST_F(SimpleRegTest, ExpandableTextIsChosenByItsPercentPair) {
  const struct {
    const char* text;
    int32_t type;
    DWORD stored;
  } cases[] = {
      {"50%Off%x", 1, REG_EXPAND_SZ},
      {"50%", 2, REG_SZ},
      {"%%", 2, REG_SZ},
      {"%a%", 1, REG_EXPAND_SZ},
  };
  // Each text is stored with the expected type and reads back unchanged, because no variable of
  // that name is set.
  for (const auto& c : cases) {
    ASSERT_TRUE(reg_.RegWrite(Variant(c.text), "V", c.type));
    EXPECT_EQ(Stored("V").first, c.stored) << c.text;
    EXPECT_EQ(reg_.RegRead("V"), Variant(c.text)) << c.text;  // no such variables: unchanged
  }
  ::setenv("QUILLON_TEST_FOLDER", "/data", 1);
  ASSERT_TRUE(reg_.RegWrite(Variant("%QUILLON_TEST_FOLDER%/x"), "V", 2));
  // Once the variable exists, reading expands the name between the percent signs.
  EXPECT_EQ(reg_.RegRead("V"), Variant("/data/x"));
}

TEST_F(SimpleRegTest, NumbersAndBytes) {
  ASSERT_TRUE(reg_.RegWrite(Variant(int32_t{16777215}), "Color", 4));
  EXPECT_EQ(reg_.RegRead("Color"), Variant(int32_t{16777215}));
  ASSERT_TRUE(reg_.RegWrite(Variant(int16_t{-1}), "Small", 5));
  // A 16-bit -1 written as type 5 is widened to a 32-bit -1, stored as four 0xFF bytes of type
  // REG_DWORD.
  EXPECT_EQ(Stored("Small"), std::make_pair(REG_DWORD, std::string("\xFF\xFF\xFF\xFF")));
  EXPECT_EQ(reg_.RegRead("Small"), Variant(int32_t{-1}));
  StoreRaw("Big", REG_DWORD_BIG_ENDIAN, std::string("\0\0\1\0", 4));
  // Big-endian data 00 00 01 00 reads as 256, so the stored byte order is honoured.
  EXPECT_EQ(reg_.RegRead("Big"), Variant(int32_t{256}));

  ASSERT_TRUE(reg_.RegWrite(Variant("text"), "NotANumber", 4));  // writes nothing, counts as success
  EXPECT_EQ(Stored("NotANumber").second, "<missing>");

  const vb::Bytes bytes = {0, 1, 2, 255};
  ASSERT_TRUE(reg_.RegWrite(Variant(bytes), "Blob", 3));
  EXPECT_EQ(reg_.RegRead("Blob"), Variant(bytes));
  try {
    // Text written as type 3 raises vb::ErrObject 26001 instead of returning false.
    reg_.RegWrite(Variant("not bytes"), "Blob", 3);
    FAIL() << "no error";
  } catch (const vb::ErrObject& e) {
    EXPECT_EQ(e.Number, 26001);
  }
}

TEST_F(SimpleRegTest, FailedWritesReturnFalseWithTheirMessage) {
  // Type 6 is refused: the call returns false and ErrMsg holds a message that begins with a
  // numeric code.
  EXPECT_FALSE(reg_.RegWrite(Variant("x"), "V", 6));
  EXPECT_EQ(reg_.ErrMsg(), "-2147194455 SimpleReg failed to set registry value for " + std::string(common::kSettingsKey) +
                               "\\V' to 'x'.");

  std::string section = "\\Not\\A\\Key";
  // A section starting with a backslash fails, and its message takes a different form from the
  // type failure.
  EXPECT_FALSE(reg_.RegWrite(Variant("x"), "V", 1, section));
  EXPECT_EQ(reg_.ErrMsg(), "SimpleReg Failed to set registry value for: \\Not\\A\\Key\\V to 'x'.");

  // With an unknown class key every write fails, whatever the section.
  reg_.ClassKey(0x12345678u);
  EXPECT_FALSE(reg_.RegWrite(Variant(int32_t{5}), "V", 4));
  EXPECT_EQ(reg_.ErrMsg(), "SimpleReg Failed to set registry value for: " + std::string(common::kSettingsKey) + "\\V to '5'.");
  EXPECT_FALSE(reg_.RegWrite(Variant("x"), "V", 1, "SOFTWARE\\Elsewhere"));
}

TEST_F(SimpleRegTest, AnEmptySectionMeansSectionKeyAndTellsTheCaller) {
  std::string section;
  // An empty section is filled in through the reference parameter with the current section key.
  ASSERT_TRUE(reg_.RegWrite(Variant("1"), "V", 1, section));
  EXPECT_EQ(section, common::kSettingsKey);
  std::string again;
  EXPECT_EQ(reg_.RegRead("V", again), Variant("1"));
  EXPECT_EQ(again, common::kSettingsKey);
  ASSERT_TRUE(reg_.RegWrite(Variant("2"), "V", 1, "SOFTWARE\\Other"));
  // Value names and key names are matched without regard to case.
  EXPECT_EQ(reg_.RegRead("v", "software\\other"), Variant("2"));
}

TEST_F(SimpleRegTest, DeletingValuesAndKeys) {
  ASSERT_TRUE(reg_.RegWrite(Variant("1"), "V", 1));
  EXPECT_TRUE(reg_.DeleteValue("V"));
  // Deleting a value that is already gone fails and sets ErrMsg.
  EXPECT_FALSE(reg_.DeleteValue("V"));
  EXPECT_EQ(reg_.ErrMsg(), "SimpleReg failed to delete registry Value named '" + std::string(common::kSettingsKey) + "\\V'.");

  reg_.SectionKey("SOFTWARE\\Marveline");
  EXPECT_FALSE(reg_.DeleteKey());  // still has QuillonZodi below it
  EXPECT_EQ(reg_.ErrMsg(), "SimpleReg Failed to delete registry Key 'SOFTWARE\\Marveline'.");
  reg_.SectionKey(common::kSettingsKey);
  // After this call the raw read finds no settings key at all.
  EXPECT_TRUE(reg_.DeleteKey());
  EXPECT_EQ(Stored("V").second, "<no key>");
}

}  // namespace
