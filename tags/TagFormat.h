// The text of a "MARV_TAGS" tag: items of key, "=", value and ";", one after the other, with no
// blanks around "=" or ";"; the values of shapes and slides are framed by "(" and ")".
//
// Reading rule. A value is read by walking its items from the start, key by key, with the keys
// of one owner (the layouts in TagFormat.cpp) in any order; a key may be missing, but no key may
// come twice. The value of a number or word item runs to its first ";". The
// value of a free-text item (a question or choice text, a GUID) runs to the ";" after which the
// rest of the tag value reads as items that may follow it, up to the end or a closing ")". So
// a text holding ";", "=", "(", ")" or another item's key ("Q_NBR=", "SLIDE_TYPE=", even
// ";Q_REV_ST=1;") reads back exactly as it was written. Where several places would do, the one
// that leaves the most items after the text wins, and among those the latest; a tag value that
// the tag objects wrote (every item present) has only one such place.
//
// A value that does not read this way (made by hand: a key twice, a key without "=", unknown
// keys) is read as it always was: the key is searched anywhere in the value and its
// value runs from the next "=" to the next ";" (see RawItemValue). Either way, the last item of
// a value may lack its ";", in which case its value runs to the end of the tag value, a closing
// ")" included: "(SLIDE_TYPE=2)" reads "2)", and the slide marker "SLIDE_TYPE=1" reads "1".
//
// Nothing is escaped, so what the tag objects write keeps the form that other readers of these
// values rely on: "SHAPE_TYPE=" directly followed by the digit, and a choice's braced GUID as the
// last item.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ovra {

// The one tag name the tag objects use on a shape, a slide and the presentation.
inline constexpr std::string_view kTagName = "MARV_TAGS";

namespace key {
inline constexpr std::string_view SHAPE_TYPE = "SHAPE_TYPE";
inline constexpr std::string_view Q_NBR = "Q_NBR";
inline constexpr std::string_view Q_VER = "Q_VER";
inline constexpr std::string_view Q_ATTEMPTS = "Q_ATTEMPTS";
inline constexpr std::string_view Q_TEXT = "Q_TEXT";
inline constexpr std::string_view Q_REV_ST = "Q_REV_ST";
inline constexpr std::string_view Q_REV_END = "Q_REV_END";
inline constexpr std::string_view C_QNBR = "C_QNBR";
inline constexpr std::string_view C_QVER = "C_QVER";
inline constexpr std::string_view C_QTEXT = "C_QTEXT";
inline constexpr std::string_view C_IS_CORRECT = "C_IS_CORRECT";
inline constexpr std::string_view C_GUID = "C_GUID";
inline constexpr std::string_view SLIDE_TYPE = "SLIDE_TYPE";
inline constexpr std::string_view AUDIO_TYPE = "AUDIO_TYPE";
inline constexpr std::string_view INCLUDE_NAV_BUTTONS = "INCLUDE_NAV_BUTTONS";
inline constexpr std::string_view INCLUDE_SLIDE_COUNTER = "INCLUDE_SLIDE_COUNTER";
inline constexpr std::string_view IS_FINAL_EXAM = "IS_FINAL_EXAM";
inline constexpr std::string_view HAS_AUDIO = "HAS_AUDIO";
inline constexpr std::string_view ADD_TRANS_BRWSR_BTN = "ADD_TRANS_BRWSR_BTN";
}  // namespace key

// One item as read: its key and its value text.
using TagItem = std::pair<std::string_view, std::string>;

// The items of a tag value read by the walking rule, in the order found; nullopt when the value
// does not read that way. An empty value, or "()", reads as no items.
std::optional<std::vector<TagItem>> ReadItems(std::string_view tagValue);

// The value of the item `key` in a tag value, by the reading rule above; empty text when the
// value has no such item. Case-sensitive.
std::string ItemValue(std::string_view tagValue, std::string_view key);

// Whether the tag value holds an item `key` (by the same rule as ItemValue).
bool HasItem(std::string_view tagValue, std::string_view key);

// The search by key alone that hand-made values are read with: the first occurrence of the key
// anywhere, its value from the next "=" (at or after the key) to the next ";" or the end. When
// no "=" follows the key, the text before the first ";" (the whole value without one).
std::string RawItemValue(std::string_view tagValue, std::string_view key);

// Writing: key "=" value ";", and a run of items framed by "(" and ")".
std::string Item(std::string_view key, std::string_view value);
std::string NumberItem(std::string_view key, int64_t value);   // decimal, "-" when negative
std::string BooleanItem(std::string_view key, bool value);     // "True" or "False"
std::string Framed(std::string_view items);

// Conversions of item texts, as the tag objects read them. Blanks around the text are ignored;
// a number may carry a sign and a fraction (rounded to the nearest whole number, a half to the
// even one). An empty or non-numeric text raises error 13, a number out of range error 6.
// A Boolean is "True" or "False" in any case, or a number (not 0 is True).
int16_t ToInteger(std::string_view text);
int32_t ToLong(std::string_view text);
bool ToBoolean(std::string_view text);

}  // namespace ovra
