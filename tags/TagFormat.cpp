#include "tags/TagFormat.h"

#include "platform/runtime/Vb.h"

#include <charconv>
#include <span>

namespace ovra {
namespace {

// A number or word runs to its first ";"; free text may hold ";" (see the reading rule).
enum class Kind { Closed, Text };

struct KeyDef {
  std::string_view key;
  Kind kind;
};

using Layout = std::span<const KeyDef>;

// The items of each owner in the order the tag objects write them.
constexpr KeyDef kQuestionLayout[] = {
    {key::SHAPE_TYPE, Kind::Closed}, {key::Q_NBR, Kind::Closed},    {key::Q_VER, Kind::Closed},
    {key::Q_ATTEMPTS, Kind::Closed}, {key::Q_TEXT, Kind::Text},     {key::Q_REV_ST, Kind::Closed},
    {key::Q_REV_END, Kind::Closed}};
constexpr KeyDef kChoiceLayout[] = {
    {key::SHAPE_TYPE, Kind::Closed}, {key::C_QNBR, Kind::Closed},       {key::C_QVER, Kind::Closed},
    {key::C_QTEXT, Kind::Text},      {key::C_IS_CORRECT, Kind::Closed}, {key::C_GUID, Kind::Text}};
constexpr KeyDef kSlideLayout[] = {{key::SLIDE_TYPE, Kind::Closed}};
constexpr KeyDef kPresentationLayout[] = {
    {key::AUDIO_TYPE, Kind::Closed},    {key::INCLUDE_NAV_BUTTONS, Kind::Closed},
    {key::INCLUDE_SLIDE_COUNTER, Kind::Closed}, {key::IS_FINAL_EXAM, Kind::Closed},
    {key::HAS_AUDIO, Kind::Closed},     {key::ADD_TRANS_BRWSR_BTN, Kind::Closed}};
// A shape of type 3 or 4 (SHAPE_TYPE alone) reads with the question layout.
constexpr Layout kLayouts[] = {kQuestionLayout, kChoiceLayout, kSlideLayout, kPresentationLayout};

using Found = std::vector<std::pair<size_t, std::string_view>>;  // layout index, value

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

size_t SkipBlanks(std::string_view s, size_t p) {
  while (p < s.size() && IsBlank(s[p])) ++p;
  return p;
}

// Whether nothing but blanks and one closing ")" is left from p.
bool AtEnd(std::string_view s, size_t p) {
  p = SkipBlanks(s, p);
  if (p < s.size() && s[p] == ')') p = SkipBlanks(s, p + 1);
  return p == s.size();
}

// Layout keys already read, one bit per layout index.
using Used = uint32_t;

bool IsUsed(Used used, size_t k) { return (used >> k & 1U) != 0; }

// The layout key not read yet that begins at p (after blanks) and is followed by blanks and
// "="; *valueStart is set to the first character after the "=".
std::optional<size_t> KeyAt(Layout layout, std::string_view s, size_t p, Used used,
                            size_t* valueStart) {
  p = SkipBlanks(s, p);
  for (size_t k = 0; k < layout.size(); ++k) {
    if (IsUsed(used, k)) continue;
    std::string_view key = layout[k].key;
    if (s.substr(p, key.size()) != key) continue;
    size_t q = SkipBlanks(s, p + key.size());
    if (q < s.size() && s[q] == '=') {
      *valueStart = q + 1;
      return k;
    }
  }
  return std::nullopt;
}

// Reads the items from p on, in any order, each key of the layout at most once and none of
// those in `used`.
std::optional<Found> ReadFrom(Layout layout, std::string_view s, size_t p, Used used) {
  if (AtEnd(s, p)) return Found{};
  size_t v = 0;
  std::optional<size_t> k = KeyAt(layout, s, p, used, &v);
  if (!k) return std::nullopt;
  used |= Used{1} << *k;

  auto prepend = [&](Found rest, size_t end) {
    rest.insert(rest.begin(), {*k, s.substr(v, end == std::string_view::npos ? end : end - v)});
    return rest;
  };

  if (layout[*k].kind == Kind::Closed) {
    size_t j = s.find(';', v);
    if (j == std::string_view::npos) return prepend({}, j);
    std::optional<Found> rest = AtEnd(s, j + 1) ? Found{} : ReadFrom(layout, s, j + 1, used);
    if (!rest) return std::nullopt;
    return prepend(std::move(*rest), j);
  }

  // Free text: every ";" after which the rest reads is a candidate end; the most items after
  // it wins, then the latest.
  std::optional<Found> best;
  size_t bestEnd = 0;
  for (size_t j = s.find(';', v); j != std::string_view::npos; j = s.find(';', j + 1)) {
    std::optional<Found> rest = AtEnd(s, j + 1) ? Found{} : ReadFrom(layout, s, j + 1, used);
    if (rest && (!best || rest->size() >= best->size())) {
      best = std::move(rest);
      bestEnd = j;
    }
  }
  if (best) return prepend(std::move(*best), bestEnd);
  if (s.find(';', v) == std::string_view::npos) return prepend({}, std::string_view::npos);
  return std::nullopt;
}

std::string_view TrimBlanks(std::string_view text) {
  size_t b = SkipBlanks(text, 0);
  size_t e = text.size();
  while (e > b && IsBlank(text[e - 1])) --e;
  return text.substr(b, e - b);
}

// A decimal number with an optional sign and fraction; error 13 for anything else.
double ToNumber(std::string_view text) {
  std::string_view t = TrimBlanks(text);
  bool negative = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  size_t digits = 0;
  size_t points = 0;
  for (char c : t) {
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.') {
      ++points;
    } else {
      digits = 0;
      break;
    }
  }
  if (digits == 0 || points > 1) vb::Raise(vb::kTypeMismatch);
  double value = 0;
  std::string s = t[0] == '.' ? "0" : "";
  s.append(t);
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) vb::Raise(vb::kOverflow);
  return negative ? -value : value;
}

}  // namespace

std::optional<std::vector<TagItem>> ReadItems(std::string_view tagValue) {
  size_t p = SkipBlanks(tagValue, 0);
  if (p < tagValue.size() && tagValue[p] == '(') ++p;
  for (Layout layout : kLayouts) {
    if (std::optional<Found> found = ReadFrom(layout, tagValue, p, Used{0})) {
      std::vector<TagItem> items;
      items.reserve(found->size());
      for (const auto& [k, value] : *found) items.emplace_back(layout[k].key, std::string(value));
      return items;
    }
  }
  return std::nullopt;
}

std::string ItemValue(std::string_view tagValue, std::string_view key) {
  if (key.empty()) return {};
  std::optional<std::vector<TagItem>> items = ReadItems(tagValue);
  if (!items) return RawItemValue(tagValue, key);
  for (const auto& [k, value] : *items) {
    if (k == key) return value;
  }
  return {};
}

bool HasItem(std::string_view tagValue, std::string_view key) {
  if (key.empty()) return false;
  std::optional<std::vector<TagItem>> items = ReadItems(tagValue);
  if (!items) return tagValue.find(key) != std::string_view::npos;
  for (const auto& item : *items) {
    if (item.first == key) return true;
  }
  return false;
}

std::string RawItemValue(std::string_view tagValue, std::string_view key) {
  if (key.empty()) return {};
  size_t at = tagValue.find(key);
  if (at == std::string_view::npos) return {};
  size_t equals = tagValue.find('=', at);
  size_t start = equals == std::string_view::npos ? 0 : equals + 1;
  size_t end = tagValue.find(';', start);
  return std::string(tagValue.substr(start, end == std::string_view::npos ? end : end - start));
}

std::string Item(std::string_view key, std::string_view value) {
  std::string item;
  item.reserve(key.size() + value.size() + 2);
  item.append(key).append("=").append(value).append(";");
  return item;
}

std::string NumberItem(std::string_view key, int64_t value) {
  return Item(key, std::string_view(std::to_string(value)));
}

std::string BooleanItem(std::string_view key, bool value) {
  return Item(key, std::string_view(value ? "True" : "False"));
}

std::string Framed(std::string_view items) {
  std::string framed = "(";
  framed.append(items).append(")");
  return framed;
}

int16_t ToInteger(std::string_view text) { return vb::CInt(ToNumber(text)); }

int32_t ToLong(std::string_view text) { return vb::CLng(ToNumber(text)); }

bool ToBoolean(std::string_view text) {
  std::string_view t = TrimBlanks(text);
  if (vb::EqualsNoCase(t, "True")) return true;
  if (vb::EqualsNoCase(t, "False")) return false;
  return ToNumber(t) != 0;
}

}  // namespace ovra
