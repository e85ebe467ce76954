/*
 * Tests the runtime's language semantics through its free functions and Variant: rounding and
 * overflow, number formatting and Val, 1-based string functions over UTF-8, the Windows-1252
 * mapping, UTF-8 decoding and the error object. Expected failures are observed by catching
 * vb::ErrObject and checking its Number and Description, with ADD_FAILURE recording a call that
 * returned instead of raising. The tests share no state and can run in any order.
 */
#include "platform/runtime/Vb.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Rounding, CIntAndCLngRoundHalvesToEven) {
  struct Case { double in; int32_t out; };
  // Each case is a tie or a near-tie: 18.5 goes down to 18 but 19.5 up to 20, so halves go to the
  // even neighbour, not away from zero. Every expected result fits an Integer, so one table checks
  // both CInt and CLng.
  for (Case c : {Case{18.5, 18}, {19.5, 20}, {-2.5, -2}, {-3.5, -4}, {0.5, 0}, {1.5, 2},
                 {2.4999, 2}, {-0.4, 0}, {32767.4, 32767}, {-32768.0, -32768}}) {
    EXPECT_EQ(vb::CInt(c.in), c.out) << c.in;
    EXPECT_EQ(vb::CLng(c.in), c.out) << c.in;
  }
  EXPECT_EQ(vb::CLng(2147483647.0), 2147483647);
}

TEST(Rounding, OutOfRangeRaisesOverflow) {
  // 32767.5 is a tie whose even neighbour 32768 is just past the Integer range, so it overflows
  // although 32767.4 does not; NaN also has to raise error 6 rather than give some integer.
  for (double v : {32767.5, -32768.6, 1e10, std::nan("")}) {
    try {
      vb::CInt(v);
      ADD_FAILURE() << v;
    } catch (const vb::ErrObject& e) {
      EXPECT_EQ(e.Number, 6);
      EXPECT_EQ(e.Description, "Overflow");
    }
  }
  // 2147483648 is one past the largest Long, and -1 is below the Byte range of 0..255.
  EXPECT_THROW(vb::CLng(2147483648.0), vb::ErrObject);
  EXPECT_THROW(vb::CByte(-1), vb::ErrObject);
}

TEST(Rounding, IntFixAndSinglePrecisionProducts) {
  EXPECT_EQ(vb::Int(-2.5), -3);
  EXPECT_EQ(vb::Fix(-2.5), -2);
  EXPECT_EQ(vb::Int(2.9), 2);
  // A Single factor of 0.7 is 0.699999988...: its product with 720 truncates to 503.
  EXPECT_EQ(vb::Int(vb::Sng(0.7) * 720), 503);
  // 0.4 as a Single is 0.40000000596..., so the product is slightly above 288 and Int keeps 288;
  // the error in the other direction is what makes 0.7 give 503.
  EXPECT_EQ(vb::Int(vb::Sng(0.4) * 720), 288);
  // 0.6 as a Single times 540 is 324.0000128..., which CInt rounds to 324.
  EXPECT_EQ(vb::CInt(vb::Sng(0.6) * 540), 324);
}

TEST(Numbers, StrCStrAndVal) {
  EXPECT_EQ(vb::Str(int64_t{5}), " 5");
  EXPECT_EQ(vb::Str(int64_t{-5}), "-5");
  // Str puts the blank where a minus sign would go and drops the zero before the point.
  EXPECT_EQ(vb::Str(0.5), " .5");
  EXPECT_EQ(vb::Str(-0.25), "-.25");
  EXPECT_EQ(vb::Str(12.0), " 12");
  EXPECT_EQ(vb::Str(1e16), " 1E+16");
  EXPECT_EQ(vb::CStr(0.5), "0.5");
  EXPECT_EQ(vb::CStr(-0.5), "-0.5");
  EXPECT_EQ(vb::CStr(7.2), "7.2");
  EXPECT_EQ(vb::CStr(true), "True");
  EXPECT_EQ(vb::StrSng(0.7f), " .7");

  struct Case { const char* in; double out; };
  // "  12 34 " reads 1234 because blanks inside the number are skipped too; "&HFFFF" reads as -1,
  // a 16-bit signed value; "25\0x" gives 25 because the const char* is cut at the embedded NUL
  // when it becomes a string_view.
  for (Case c : {Case{"255", 255}, {"  12 34 ", 1234}, {"1.5e2x", 150}, {"-3.25", -3.25},
                 {"abc", 0}, {"", 0}, {"&HFF", 255}, {"&HFFFF", -1}, {"&O17", 15},
                 {"25\0x", 25}, {" -1", -1}, {"12abc", 12}, {".5", 0.5}}) {
    EXPECT_DOUBLE_EQ(vb::Val(c.in), c.out) << c.in;
  }
}

TEST(Strings, OneBasedFunctions) {
  EXPECT_EQ(vb::Mid("abcdef", 2, 3), "bcd");
  EXPECT_EQ(vb::Mid("abcdef", 4), "def");
  EXPECT_EQ(vb::Mid("abc", 5), "");
  // Positions count characters: é is two UTF-8 bytes but one position, so start 2 and length 2
  // take "él".
  EXPECT_EQ(vb::Mid("héllo", 2, 2), "él");
  EXPECT_THROW(vb::Mid("abc", 0), vb::ErrObject);
  EXPECT_EQ(vb::Left("abc", 2), "ab");
  EXPECT_EQ(vb::Left("abc", 9), "abc");
  EXPECT_EQ(vb::Right("abc", 2), "bc");
  EXPECT_EQ(vb::Right("abc", 0), "");
  EXPECT_EQ(vb::InStr("a;b;c", ";"), 2);
  EXPECT_EQ(vb::InStr(3, "a;b;c", ";"), 4);
  EXPECT_EQ(vb::InStr("abc", "x"), 0);
  // An empty sought text matches at the start position itself.
  EXPECT_EQ(vb::InStr(2, "abc", ""), 2);
  // The ü and ï take two bytes each, yet ';' is reported at character 8, not at its byte offset.
  EXPECT_EQ(vb::InStr("ünïcode;", ";"), 8);
  EXPECT_EQ(vb::InStrRev("a\\b\\c", "\\"), 4);
  // ÿ uppercases to Ÿ, a character outside Latin-1 that Windows-1252 does hold.
  EXPECT_EQ(vb::UCase("abc éÿ"), "ABC ÉŸ");
  EXPECT_EQ(vb::LCase("ABC É"), "abc é");
  EXPECT_EQ(vb::Trim("  x y  "), "x y");
  EXPECT_EQ(vb::Len("ünï"), 3);
  EXPECT_TRUE(vb::EqualsNoCase("Marv_Tags", "MARV_TAGS"));
  EXPECT_EQ(vb::Replace("a.b.c", ".", "/"), "a/b/c");
}

TEST(CodePage, Windows1252BothWays) {
  struct Case { char32_t c; int byte; };
  // The 0x80..0x9F cases are the range where Windows-1252 places typographic characters such as
  // the euro sign and curly quotes rather than control codes.
  for (Case c : {Case{U'A', 0x41}, {U'€', 0x80}, {U'‚', 0x82}, {U'…', 0x85}, {U'Œ', 0x8C},
                 {U'‘', 0x91}, {U'’', 0x92}, {U'“', 0x93}, {U'•', 0x95}, {U'–', 0x96},
                 {U'—', 0x97}, {U'™', 0x99}, {U'Ÿ', 0x9F}, {U'\u00A0', 0xA0}, {U'é', 0xE9},
                 {U'ÿ', 0xFF}}) {
    EXPECT_EQ(vb::ToCp1252Byte(c.c), c.byte);
    EXPECT_EQ(vb::FromCp1252Byte(static_cast<uint8_t>(c.byte)), c.c);
  }
  // Every byte must survive the round trip, so FromCp1252Byte has to give a distinct character for
  // each of the 256 bytes.
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(vb::ToCp1252Byte(vb::FromCp1252Byte(static_cast<uint8_t>(b))), b);
  }
  EXPECT_EQ(vb::ToCp1252Byte(U'Ω'), -1);
  // Ω has no byte in the code page, so ToCp1252 writes "?" for it while é becomes the single byte
  // 0xE9.
  EXPECT_EQ(vb::ToCp1252("né Ω"), "n\xE9 ?");
  EXPECT_EQ(vb::FromCp1252("n\xE9\x80"), "né€");
  EXPECT_EQ(vb::Asc("é"), 0xE9);
  EXPECT_EQ(vb::Asc("Ω"), 63);
  EXPECT_EQ(vb::Chr(0x93), "“");
  EXPECT_THROW(vb::Chr(256), vb::ErrObject);
}

TEST(CodePage, MalformedUtf8BecomesReplacementCharacters) {
  EXPECT_EQ(vb::DecodeUtf8("a\xC3"), (std::u32string{U'a', 0xFFFD}));
  // E0 80 80 is an overlong form, and each of its three bytes becomes its own U+FFFD.
  EXPECT_EQ(vb::DecodeUtf8("\xE0\x80\x80"), (std::u32string{0xFFFD, 0xFFFD, 0xFFFD}));
  // A four-byte sequence decodes to one character beyond the 16-bit range.
  EXPECT_EQ(vb::DecodeUtf8("\xF0\x9F\x98\x80"), std::u32string{0x1F600});
  EXPECT_EQ(vb::EncodeUtf8(std::u32string{0x1F600, U'é'}), "\xF0\x9F\x98\x80\xC3\xA9");
}

TEST(VariantValues, ConversionsAsVbMakesThem) {
  vb::Variant empty;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.ToString(), "");
  EXPECT_EQ(empty.ToLong(), 0);

  // Texts convert through their value: "-1" is True and "True" becomes the Integer -1.
  EXPECT_EQ(vb::Variant(std::string("-1")).ToBool(), true);
  EXPECT_EQ(vb::Variant(std::string("0")).ToBool(), false);
  EXPECT_EQ(vb::Variant(std::string("True")).ToInteger(), -1);
  EXPECT_EQ(vb::Variant(std::string(" 42")).ToLong(), 42);
  EXPECT_EQ(vb::Variant(int16_t{3}).type(), vb::Variant::Type::Integer);
  EXPECT_EQ(vb::Variant(0.4f).ToString(), "0.4");
  EXPECT_EQ(vb::Variant(true).ToString(), "True");
  EXPECT_EQ(vb::Variant(int32_t{-7}).ToString(), "-7");
  EXPECT_TRUE(vb::Variant(std::string("12.5")).IsNumeric());
  EXPECT_FALSE(vb::Variant(std::string("black")).IsNumeric());

  try {
    vb::Variant(std::string("black")).ToLong();
    ADD_FAILURE();
  } catch (const vb::ErrObject& e) {
    EXPECT_EQ(e.Number, 13);
  }
  EXPECT_THROW(vb::Variant(int32_t{1}).ToBytes(), vb::ErrObject);
  vb::Bytes bytes{1, 2, 3};
  EXPECT_EQ(vb::Variant(bytes).ToBytes(), bytes);
  // Equality compares the held type as well as the value, so Integer 5 and Long 5 differ.
  EXPECT_EQ(vb::Variant(int16_t{5}), vb::Variant(int16_t{5}));
  EXPECT_NE(vb::Variant(int16_t{5}), vb::Variant(int32_t{5}));
}

TEST(Errors, ErrObjectCarriesNumberAndDescription) {
  try {
    // No description is passed, so the error takes number 91's default description.
    vb::Raise(vb::kObjectVariableNotSet);
  } catch (const vb::ErrObject& e) {
    EXPECT_EQ(e.Number, 91);
    EXPECT_EQ(e.Description, "Object variable or With block variable not set");
  }
  try {
    // what() returns Description, so a catch on std::exception still sees the message.
    vb::Raise(53, "File not found: deck.pptx", "ppt");
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "File not found: deck.pptx");
  }
}

}  // namespace
