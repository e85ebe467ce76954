/*
 * Works out the text that fields in a shape's text show: a slide number, or the current date and
 * time in one of the date formats. TimeNames opens one LC_TIME locale to get month and weekday
 * names and the date separator. FormatDateTime uses those names to build a date string from a
 * std::tm, which Now takes from a clock source that can be replaced, or else from local time.
 * ShowFields walks a shape and its group members, and ForEachFieldStretch finds each run of one
 * field's characters. Each run's characters and their per-character format indices are replaced
 * together, so both arrays stay the same length.
 */
#include "platform/ppt/Fields.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cctype>

#include "platform/ppt/Internal.h"

namespace ppt {
namespace {

// The names and the date separator of one LC_TIME locale, falling back to the C locale.
class TimeNames {
 public:
  explicit TimeNames(const char* localeName) {
    // LC_CTYPE is opened along with LC_TIME so that CODESET below reports the named locale's
    // character set. An unknown name gives a null locale, which falls back to "C".
    locale_ = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, localeName, static_cast<locale_t>(0));
    if (locale_ == static_cast<locale_t>(0)) {
      locale_ = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    }
    const std::string codeset = nl_langinfo_l(CODESET, locale_);
    utf8_ = codeset == "UTF-8" || codeset == "utf8";
  }
  // The locale is freed here, so copying is disabled to keep two objects from freeing the same
  // locale.
  ~TimeNames() { freelocale(locale_); }
  TimeNames(const TimeNames&) = delete;
  TimeNames& operator=(const TimeNames&) = delete;

  // month0 and day0 are zero-based, like tm_mon and tm_wday, and must be 0..11 and 0..6 to index
  // the English fallback arrays.
  std::string Month(int month0) const { return Name(MON_1 + month0, kMonths[month0]); }
  // The fallback is the first three letters of the English name, so "September" gives "Sep".
  std::string ShortMonth(int month0) const { return Name(ABMON_1 + month0, std::string(kMonths[month0], 3).c_str()); }
  std::string Weekday(int day0) const { return Name(DAY_1 + day0, kDays[day0]); }
  // The first separator in the locale's numeric date pattern ("%m/%d/%y" gives "/").
  std::string Separator() const {
    const std::string pattern = nl_langinfo_l(D_FMT, locale_);
    for (size_t i = 0; i < pattern.size(); ++i) {
      if (pattern[i] == '%') {
        // Skips the conversion letter after '%', so "%d.%m.%Y" gives "." and not a letter. A
        // pattern with only spaces between fields, such as "%d %B %Y", falls through to "/".
        ++i;
        continue;
      }
      if (!std::isalnum(static_cast<unsigned char>(pattern[i])) && pattern[i] != ' ') {
        return std::string(1, pattern[i]);
      }
    }
    return "/";
  }

 private:
  // A name in another character set than UTF-8 is taken only when it is plain ASCII.
  std::string Name(nl_item item, const std::string& fallback) const {
    const std::string name = nl_langinfo_l(item, locale_);
    if (name.empty()) return fallback;
    if (!utf8_) {
      for (unsigned char c : name) {
        // Bytes of 0x80 and above in a non-UTF-8 codeset are in another encoding, and the UTF-8
        // result could not carry them.
        if (c >= 0x80) return fallback;
      }
    }
    return name;
  }

  static constexpr const char* kMonths[12] = {"January", "February", "March",     "April",
                                              "May",     "June",     "July",      "August",
                                              "September", "October", "November", "December"};
  static constexpr const char* kDays[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                           "Thursday", "Friday", "Saturday"};
  locale_t locale_;
  bool utf8_ = false;
};

std::string TwoDigits(int value) {
  // Brings any value into 0..99, negative ones too: 2024 gives "24", 5 gives "05", and -3 gives
  // "97".
  value = ((value % 100) + 100) % 100;
  return std::string(1, static_cast<char>('0' + value / 10)) + static_cast<char>('0' + value % 10);
}

ClockSource& Clock() {
  // Starts empty and stays empty until SetClock gives it a source, so Now reads local time until
  // then.
  static ClockSource source;
  return source;
}

// The text a field of that kind shows on the slide numbered `slideNumber` (kNotOnASlide: a master's).
std::u32string FieldText(int32_t field, int32_t slideNumber) {
  if (field == detail::kSlideNumberField) {
    // U+2039 and U+203A around '#' give "‹#›".
    if (slideNumber == detail::kNotOnASlide) return U"\u2039#\u203A";
    return vb::DecodeUtf8(std::to_string(slideNumber));
  }
  // Any other nonzero field value is taken as a date format; FormatDateTime's default handles
  // values it does not list.
  return vb::DecodeUtf8(FormatDateTime(field, Now()));
}

// Calls `each(start, end, field)` for each stretch [start, end) of one field's characters; it
// gives the stretch's length once it is done with it (it may give the field its text). A
// paragraph's end and a line break belong to no stretch, whatever format they took from a field.
template <class Each>
void ForEachFieldStretch(const detail::TextBody& b, Each each) {
  auto isField = [](const detail::CharFormat& f) { return f.field != 0; };
  // Returns early when no format has a field, which saves scanning the characters.
  if (std::none_of(b.formats.begin(), b.formats.end(), isField)) return;
  auto breaks = [&](size_t k) { return b.chars[k] == U'\r' || b.chars[k] == U'\v'; };
  for (size_t i = 0; i < b.chars.size() && i < b.fmt.size();) {
    const uint16_t fmt = b.fmt[i];
    size_t j = i + 1;
    while (j < b.chars.size() && j < b.fmt.size() && b.fmt[j] == fmt && !breaks(j)) ++j;
    // A format index past the end of `formats` counts as no field.
    const int32_t field = fmt < b.formats.size() ? b.formats[fmt].field : 0;
    if (field == 0 || breaks(i)) {
      i = j;
      continue;
    }
    // Moves on by the length that `each` reports, which is the text's new length after a
    // replacement. For example, "‹#›" (3 characters) replaced by "12" returns 2, so i lands just
    // after "12".
    i += each(i, j, field);
  }
}

}  // namespace

ClockSource SetClock(ClockSource source) {
  // Puts the new source in place and hands back the old one. Passing an empty source brings back
  // local time.
  std::swap(Clock(), source);
  return source;
}

std::tm Now() {
  if (Clock()) return Clock()();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the caller's struct instead of a shared static one.
  localtime_r(&now, &local);
  return local;
}

std::string FormatDateTime(int32_t format, const std::tm& t, const char* localeName) {
  // Opens and frees a locale on every call.
  const TimeNames names(localeName);
  const int month = t.tm_mon + 1, day = t.tm_mday, year = t.tm_year + 1900;
  // Maps hour 0 to 12, 13 to 1, and keeps 12 as 12.
  const int hour12 = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
  const std::string sep = names.Separator();
  // Month and day are not padded: 3 March 2024 with "/" gives "3/3/24".
  const std::string mdyy = std::to_string(month) + sep + std::to_string(day) + sep + TwoDigits(year);
  // A 24-hour time with an unpadded hour: 9:05 gives "9:05", 21:05 gives "21:05".
  const std::string hm = std::to_string(t.tm_hour) + ":" + TwoDigits(t.tm_min);
  const std::string hm12 = std::to_string(hour12) + ":" + TwoDigits(t.tm_min);
  const std::string ampm = t.tm_hour < 12 ? " AM" : " PM";
  switch (format) {
    case ppDateTimeddddMMMMddyyyy:
      // This is the only format that pads the day: "Sunday, March 03, 2024".
      return names.Weekday(t.tm_wday) + ", " + names.Month(t.tm_mon) + " " + TwoDigits(day) + ", " +
             std::to_string(year);
    case ppDateTimedMMMMyyyy: return std::to_string(day) + " " + names.Month(t.tm_mon) + " " + std::to_string(year);
    case ppDateTimeMMMMdyyyy: return names.Month(t.tm_mon) + " " + std::to_string(day) + ", " + std::to_string(year);
    case ppDateTimedMMMyy: return std::to_string(day) + "-" + names.ShortMonth(t.tm_mon) + "-" + TwoDigits(year);
    case ppDateTimeMMMMyy: return names.Month(t.tm_mon) + " " + TwoDigits(year);
    case ppDateTimeMMyy: return names.ShortMonth(t.tm_mon) + "-" + TwoDigits(year);
    case ppDateTimeMMddyyHmm: return mdyy + " " + hm;
    case ppDateTimeMMddyyhmmAMPM: return mdyy + " " + hm12 + ampm;
    case ppDateTimeHmm: return hm;
    case ppDateTimeHmmss: return hm + ":" + TwoDigits(t.tm_sec);
    case ppDateTimehmmAMPM: return hm12 + ampm;
    case ppDateTimehmmssAMPM: return hm12 + ":" + TwoDigits(t.tm_sec) + ampm;
    // Any value not listed here gives the numeric date.
    default: return mdyy;
  }
}

namespace detail {

bool HasFields(const Shape& shape) {
  const Shape::Data& d = shape.data();
  const auto& formats = d.text.body.formats;
  // Looks through group members and table cells recursively, and skips null children.
  return std::any_of(formats.begin(), formats.end(), [](const CharFormat& f) { return f.field != 0; }) ||
         std::any_of(d.children.begin(), d.children.end(), [](const auto& m) { return m && HasFields(*m); });
}

void ShowFields(Shape& shape) {
  // Returns early so that the slide lookup is skipped when nothing would change.
  if (!HasFields(shape)) return;
  int32_t number = kNotOnASlide;
  try {
    // A null parent slide, or an error raised while finding it, leaves kNotOnASlide, so the shape
    // shows its fields the way a master does.
    if (auto slide = shape.ParentSlide()) number = slide->SlideNumber();
  } catch (const vb::ErrObject&) {  // not on a slide (yet): as a master shows it
  }
  ShowFields(shape, number);
}

void ShowFields(Shape& shape, int32_t slideNumber) {
  Shape::Data& d = shape.data();
  // Children are filled in first, then the shape's own body.
  for (const auto& member : d.children)
    if (member) ShowFields(*member, slideNumber);
  TextBody& b = d.text.body;
  // Each stretch of one field's characters takes the field's text in its format.
  ForEachFieldStretch(b, [&](size_t i, size_t j, int32_t field) {
    const std::u32string text = FieldText(field, slideNumber);
    // Text that already matches is left alone, so repeated calls do not rewrite the body.
    if (b.chars.compare(i, j - i, text) != 0) {
      b.chars.replace(i, j - i, text);
      // The run's format index is read before the erase and given to every new character, so fmt
      // keeps exactly one index per character.
      const uint16_t fmt = b.fmt[i];
      b.fmt.erase(b.fmt.begin() + static_cast<std::ptrdiff_t>(i), b.fmt.begin() + static_cast<std::ptrdiff_t>(j));
      b.fmt.insert(b.fmt.begin() + static_cast<std::ptrdiff_t>(i), text.size(), fmt);
    }
    return text.size();
  });
}

void AppendFieldTexts(const TextBody& b, std::vector<std::string>& texts) {
  ForEachFieldStretch(b, [&](size_t i, size_t j, int32_t) {
    // One UTF-8 entry per run. Returning the run's own length steps past it, since nothing in the
    // body is changed.
    texts.push_back(vb::EncodeUtf8(b.chars.substr(i, j - i)));
    return j - i;
  });
}

}  // namespace detail
}  // namespace ppt
