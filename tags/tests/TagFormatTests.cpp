/*
 * Tests the tag item format: ItemValue and HasItem read one KEY=value; item from a tag value,
 * framed in parentheses or not, while RawItemValue searches for a key anywhere in the text. Item,
 * NumberItem, BooleanItem and Framed build items, and ToInteger, ToLong and ToBoolean convert item
 * texts, throwing vb::ErrObject when they cannot. ChoiceValue and QuestionValue wrap any free text
 * in a written question or choice value, so the tests can check where that text ends and whether
 * the items after it still read back. ExpectItems runs tables of value, key and expected text.
 */
#include "tags/TagFormat.h"

#include "platform/runtime/Vb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ovra::HasItem;
using ovra::ItemValue;
namespace key = ovra::key;

// Its numbers differ from those QuestionValue writes (Q_NBR 3 against 2), so a check can tell
// which value an item was read from.
constexpr const char* kQuestion =
    "(SHAPE_TYPE=1;Q_NBR=3;Q_VER=1;Q_ATTEMPTS=2;Q_TEXT=Which figure has four sides?;"
    "Q_REV_ST=5;Q_REV_END=7;)";
// Braces and dashes inside a value must read back whole.
constexpr const char* kGuid = "{0F8A2C1E-3B4D-4E5F-8A9B-0C1D2E3F4A5B}";

// The text sits between C_QTEXT= and ;C_IS_CORRECT=, so a text holding ";" or keys tests where the
// free text ends; `correct` defaults to "True".
std::string ChoiceValue(const std::string& text, const char* correct = "True") {
  return "(SHAPE_TYPE=2;C_QNBR=3;C_QVER=1;C_QTEXT=" + text + ";C_IS_CORRECT=" + correct +
         ";C_GUID=" + kGuid + ";)";
}

// The numbers are fixed (Q_NBR 2, Q_REV_ST 4, Q_REV_END 6), so the checks after any text know what
// each item holds.
std::string QuestionValue(const std::string& text) {
  return "(SHAPE_TYPE=1;Q_NBR=2;Q_VER=1;Q_ATTEMPTS=3;Q_TEXT=" + text + ";Q_REV_ST=4;Q_REV_END=6;)";
}

// The key is a view, so it must refer to a key constant or a literal that outlives the case.
struct Case {
  std::string value;
  std::string_view key;
  std::string expected;
};

// EXPECT rather than ASSERT: every case is checked even after one fails, and the message names
// both the key and the value.
void ExpectItems(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(ItemValue(c.value, c.key), c.expected) << c.key << " in " << c.value;
  }
}

TEST(TagFormat, ReadsEveryKeyOfTheWrittenForms) {
  std::string choice = ChoiceValue("A square");
  std::string pres =
      "AUDIO_TYPE=3;INCLUDE_NAV_BUTTONS=0;INCLUDE_SLIDE_COUNTER=1;IS_FINAL_EXAM=2;HAS_AUDIO=0;"
      "ADD_TRANS_BRWSR_BTN=-1;";
  ExpectItems({
      {kQuestion, key::SHAPE_TYPE, "1"},
      {kQuestion, key::Q_NBR, "3"},
      {kQuestion, key::Q_VER, "1"},
      {kQuestion, key::Q_ATTEMPTS, "2"},
      {kQuestion, key::Q_TEXT, "Which figure has four sides?"},
      {kQuestion, key::Q_REV_ST, "5"},
      {kQuestion, key::Q_REV_END, "7"},
      {choice, key::SHAPE_TYPE, "2"},
      {choice, key::C_QNBR, "3"},
      {choice, key::C_QVER, "1"},
      {choice, key::C_QTEXT, "A square"},
      {choice, key::C_IS_CORRECT, "True"},
      {choice, key::C_GUID, kGuid},
      {"(SHAPE_TYPE=3;)", key::SHAPE_TYPE, "3"},
      {"(SLIDE_TYPE=2;)", key::SLIDE_TYPE, "2"},
      {"SLIDE_TYPE=1", key::SLIDE_TYPE, "1"},  // the slide marker has no ";"
      {pres, key::AUDIO_TYPE, "3"},
      {pres, key::INCLUDE_NAV_BUTTONS, "0"},
      {pres, key::INCLUDE_SLIDE_COUNTER, "1"},
      {pres, key::IS_FINAL_EXAM, "2"},
      {pres, key::HAS_AUDIO, "0"},
      {pres, key::ADD_TRANS_BRWSR_BTN, "-1"},
  });
}

// A missing key and an empty value both read as "". Keys match case by case, so "shape_type" is
// not found. An item with no closing ";" runs to the end of the string: "Q_TEXT=)" gives ")".
TEST(TagFormat, MissingKeysEmptyValuesAndCase) {
  std::string noVersion =
      "(SHAPE_TYPE=1;Q_NBR=2;Q_ATTEMPTS=3;Q_TEXT=Why?;Q_REV_ST=4;Q_REV_END=5;)";
  ExpectItems({
      {noVersion, key::Q_VER, ""},
      {noVersion, key::Q_ATTEMPTS, "3"},
      {noVersion, key::Q_TEXT, "Why?"},
      {noVersion, key::Q_REV_END, "5"},
      {"", key::SHAPE_TYPE, ""},
      {"()", key::SHAPE_TYPE, ""},
      {"(SHAPE_TYPE=3;)", key::Q_NBR, ""},
      {"(SHAPE_TYPE=3;)", "", ""},
      {"(SHAPE_TYPE=1;)", "shape_type", ""},
      {"(SHAPE_TYPE=1;Q_TEXT=)", key::Q_TEXT, ")"},
      {"(SHAPE_TYPE=1;Q_TEXT=", key::Q_TEXT, ""},
      {"(SHAPE_TYPE=1;Q_TEXT=;)", key::Q_TEXT, ""},
      {"(SLIDE_TYPE=2)", key::SLIDE_TYPE, "2)"},  // the last item lacks its ";"
      {"AUDIO_TYPE=;IS_FINAL_EXAM=2;", key::AUDIO_TYPE, ""},
      {"AUDIO_TYPE=;IS_FINAL_EXAM=2;", key::IS_FINAL_EXAM, "2"},
  });
  // HasItem separates an item that is present but empty from one that is absent, which ItemValue
  // cannot do.
  EXPECT_TRUE(HasItem("AUDIO_TYPE=;IS_FINAL_EXAM=2;", key::AUDIO_TYPE));
  EXPECT_FALSE(HasItem("AUDIO_TYPE=;IS_FINAL_EXAM=2;", key::HAS_AUDIO));
  EXPECT_FALSE(HasItem(kQuestion, key::SLIDE_TYPE));
}

// Values keep their blanks and tabs untrimmed. A blank between the key and "=" still matches, so "
// ( SHAPE_TYPE = 1 ; ..." gives " 1 ".
TEST(TagFormat, OddSpacingAndHandMadeValues) {
  ExpectItems({
      {" ( SHAPE_TYPE = 1 ; Q_NBR=2 ; ) ", key::SHAPE_TYPE, " 1 "},
      {" ( SHAPE_TYPE = 1 ; Q_NBR=2 ; ) ", key::Q_NBR, "2 "},
      {"(SHAPE_TYPE=1;\tQ_TEXT= two  blanks ;)", key::Q_TEXT, " two  blanks "},
      // Items in another order are each read at their own item, free text ending where the
      // items after it begin.
      {"(SHAPE_TYPE=1;Q_TEXT=What is 2+2?;Q_ATTEMPTS=2;Q_NBR=1;)", key::Q_TEXT, "What is 2+2?"},
      {"(SHAPE_TYPE=1;Q_TEXT=What is 2+2?;Q_ATTEMPTS=2;Q_NBR=1;)", key::Q_ATTEMPTS, "2"},
      {"(Q_TEXT=a;Q_NBR=7;b;SHAPE_TYPE=1;Q_NBR=3;)", key::Q_NBR, "3"},
      {"(Q_TEXT=a;Q_NBR=7;b;SHAPE_TYPE=1;Q_NBR=3;)", key::Q_TEXT, "a;Q_NBR=7;b"},
      // Values that read no other way are searched by key as they always were.
      {"(SHAPE_TYPE;Q_NBR=2;)", key::SHAPE_TYPE, "2"},
      {"(Q_TEXT=a;SHAPE_TYPE)", key::SHAPE_TYPE, "(Q_TEXT=a"},
      {"(Q_NBR=5;SHAPE_TYPE=1;)", key::SHAPE_TYPE, "1"},
      {"(SHAPE_TYPE=1;OTHER=x;Q_NBR=3;)", key::Q_NBR, "3"},
      {"(SLIDE_TYPE=2;SHAPE_TYPE=1;)", key::SLIDE_TYPE, "2"},
  });
}

// Texts that hold keys, ";", "=", "{" or parentheses read back as written, and so do the
// items after them.
TEST(TagFormat, KeysAndSeparatorsInsideTextsReadBackAsWritten) {
  // Each text holds keys, separators, brackets or nothing at all, and the last one is empty.
  const std::vector<std::string> texts = {
      "Is Q_REV_ST=9; correct?",
      "Q_NBR=7",
      "SLIDE_TYPE=3;",
      "a;b;;c",
      ";",
      "x=y=z",
      "a;Q_REV_ST=1;b",
      "x;Q_REV_ST=1;Q_REV_END=2;y",
      "ends with ;Q_REV_ST=1;Q_REV_END=2",
      "smile ;)",
      "(inner)",
      "a {b} ; SHAPE_TYPE=3;",
      "a;C_IS_CORRECT=False;C_GUID=x",
      "a;C_IS_CORRECT=True;C_GUID={x};",
      "",
  };
  // Each text is read both as a question and as a choice, because the items that follow the text
  // differ between the two.
  for (const std::string& text : texts) {
    std::string question = QuestionValue(text);
    EXPECT_EQ(ItemValue(question, key::Q_TEXT), text) << question;
    EXPECT_EQ(ItemValue(question, key::Q_NBR), "2") << question;
    EXPECT_EQ(ItemValue(question, key::Q_REV_ST), "4") << question;
    EXPECT_EQ(ItemValue(question, key::Q_REV_END), "6") << question;

    std::string choice = ChoiceValue(text, "False");
    EXPECT_EQ(ItemValue(choice, key::C_QTEXT), text) << choice;
    EXPECT_EQ(ItemValue(choice, key::C_QNBR), "3") << choice;
    EXPECT_EQ(ItemValue(choice, key::C_IS_CORRECT), "False") << choice;
    EXPECT_EQ(ItemValue(choice, key::C_GUID), kGuid) << choice;
  }
}

// The raw search takes the first place the key appears, even inside Q_TEXT, so here it returns
// "9". A Q_TEXT read this way stops at the first ";".
TEST(TagFormat, RawSearchFindsKeysAnywhere) {
  std::string value = QuestionValue("Is Q_REV_ST=9; correct?");
  EXPECT_EQ(ovra::RawItemValue(value, key::Q_REV_ST), "9");
  EXPECT_EQ(ovra::RawItemValue(value, key::Q_TEXT), "Is Q_REV_ST=9");
  EXPECT_EQ(ovra::RawItemValue("(Q_TEXT=a;SHAPE_TYPE)", key::SHAPE_TYPE), "(Q_TEXT=a");
  EXPECT_EQ(ovra::RawItemValue("(SHAPE_TYPE)", key::SHAPE_TYPE), "(SHAPE_TYPE)");
  EXPECT_EQ(ovra::RawItemValue("(SHAPE_TYPE=1;)", key::Q_NBR), "");
}

// Item writes its text unescaped, so "a;b" stays as it is. NumberItem covers the full int32 range.
TEST(TagFormat, WritesItemsAndFrames) {
  EXPECT_EQ(ovra::Item(key::Q_TEXT, "a;b"), "Q_TEXT=a;b;");
  EXPECT_EQ(ovra::NumberItem(key::Q_NBR, -12), "Q_NBR=-12;");
  EXPECT_EQ(ovra::NumberItem(key::SHAPE_TYPE, 2147483647), "SHAPE_TYPE=2147483647;");
  EXPECT_EQ(ovra::BooleanItem(key::C_IS_CORRECT, true), "C_IS_CORRECT=True;");
  EXPECT_EQ(ovra::BooleanItem(key::C_IS_CORRECT, false), "C_IS_CORRECT=False;");
  EXPECT_EQ(ovra::Framed("SHAPE_TYPE=3;"), "(SHAPE_TYPE=3;)");
}

// ToInteger trims blanks, takes a sign and rounds halves to even: "2.5" gives 2, "3.5" gives 4,
// ".5" gives 0.
TEST(TagFormat, ConvertsItemTexts) {
  struct Number { const char* text; int32_t value; };
  for (Number n : {Number{"3", 3}, {" 3 ", 3}, {"-5", -5}, {"+7", 7}, {"2.5", 2}, {"3.5", 4},
                   {"0", 0}, {".5", 0}, {"32767", 32767}, {"-32768", -32768}}) {
    EXPECT_EQ(ovra::ToInteger(n.text), n.value) << n.text;
    EXPECT_EQ(ovra::ToLong(n.text), n.value) << n.text;
  }
  EXPECT_EQ(ovra::ToLong("2147483647"), 2147483647);

  struct Failure { const char* text; int32_t number; };
  // Text that is no number gives error 13. Numbers outside -32768..32767 give 6, as "32768" does.
  for (Failure f : {Failure{"", 13}, {" ", 13}, {"x", 13}, {"1;", 13}, {"2)", 13}, {"1.2.3", 13},
                    {"-", 13}, {"1e3", 13}, {"32768", 6}, {"-32769", 6}}) {
    try {
      ovra::ToInteger(f.text);
      ADD_FAILURE() << f.text;
    } catch (const vb::ErrObject& e) {
      EXPECT_EQ(e.Number, f.number) << f.text;
      EXPECT_FALSE(e.Description.empty());
    }
  }
  // ToLong goes up to 2147483647, so one more throws.
  EXPECT_THROW(ovra::ToLong("2147483648"), vb::ErrObject);

  // "True" and "False" match in any case with blanks around them. "-1" is true and "0" is false.
  // An empty string or another word throws.
  EXPECT_TRUE(ovra::ToBoolean("True"));
  EXPECT_TRUE(ovra::ToBoolean(" TRUE "));
  EXPECT_FALSE(ovra::ToBoolean("False"));
  EXPECT_FALSE(ovra::ToBoolean("false"));
  EXPECT_TRUE(ovra::ToBoolean("-1"));
  EXPECT_FALSE(ovra::ToBoolean("0"));
  EXPECT_THROW(ovra::ToBoolean(""), vb::ErrObject);
  EXPECT_THROW(ovra::ToBoolean("yes"), vb::ErrObject);
}

}  // namespace
