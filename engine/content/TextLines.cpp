// Text lines cut into sub-runs: stretches of characters with equal font attributes, each tab a
// stretch of its own, since one Flash text object carries one font and one style.
#include <string>

#include "engine/pipeline/Converter.h"
#include "platform/ppt/Ppt.h"
#include "platform/runtime/Vb.h"

namespace core {

namespace {

constexpr char32_t kTab = 9;
constexpr char32_t kSpace = 32;

// The font attributes that a sub-run shares. A reference keeps its size rounded to whole
// points; a candidate's size is compared unrounded, so a fractional size never matches.
struct Attributes {
  std::string name;
  double size = 0;
  int32_t bold = 0, italic = 0, underline = 0, color = 0;
};

// What a tab leaves as the reference: no font is named "", so the next character differs.
Attributes AfterTab(Attributes reference) {
  reference.name.clear();
  reference.size = 0;
  return reference;
}

Attributes NoAttributes() { return {}; }

class Line {
 public:
  explicit Line(const std::shared_ptr<ppt::TextRange>& range) : range_(range) {
    if (!range_) vb::Raise(vb::kObjectVariableNotSet, "No text line was given.");
    chars_ = vb::DecodeUtf8(range_->Text());
  }
  int32_t Length() const { return static_cast<int32_t>(chars_.size()); }
  char32_t At(int32_t position) const { return chars_.at(static_cast<size_t>(position - 1)); }

  // The attributes of the character at `position`, as a candidate.
  Attributes Of(int32_t position) const {
    auto font = range_->Characters(position)->Font();
    Attributes a;
    a.name = font->Name();
    a.size = font->Size();
    a.bold = font->Bold();
    a.italic = font->Italic();
    a.underline = font->Underline();
    a.color = font->Color()->RGB();
    return a;
  }
  // The same, made a reference.
  Attributes ReferenceOf(int32_t position) const {
    Attributes a = Of(position);
    a.size = vb::CLng(a.size);
    return a;
  }

  // The character at `from` and each next one that is no tab and matches `reference`.
  std::string Extend(int32_t from, const Attributes& reference) const {
    std::u32string run(1, At(from));
    for (int32_t i = from + 1; i <= Length(); ++i) {
      if (At(i) == kTab || !Matches(reference, Of(i))) break;
      run.push_back(At(i));
    }
    return vb::EncodeUtf8(run);
  }

  static bool Matches(const Attributes& reference, const Attributes& candidate) {
    return candidate.name == reference.name && candidate.size == reference.size &&
           candidate.bold == reference.bold && candidate.italic == reference.italic &&
           candidate.underline == reference.underline && candidate.color == reference.color;
  }

 private:
  std::shared_ptr<ppt::TextRange> range_;
  std::u32string chars_;
};

}  // namespace

int16_t Converter::ct_CountSubRuns(const std::shared_ptr<ppt::TextRange>& line) {
  try {
    const Line text(line);
    if (text.Length() == 0) return 0;
    Attributes reference = text.At(1) == kTab ? NoAttributes() : text.ReferenceOf(1);
    int16_t count = 1;
    for (int32_t i = 2; i <= text.Length(); ++i) {
      if (text.At(i) == kTab) {
        count = vb::CInt(count + 1);
        reference = AfterTab(reference);
      } else if (const Attributes candidate = text.Of(i); !Line::Matches(reference, candidate)) {
        count = vb::CInt(count + 1);
        reference = candidate;
        reference.size = vb::CLng(candidate.size);
      }
    }
    return count;
  } catch (const vb::ErrObject&) {
  }
  return -1;
}

std::string Converter::ct_GetSubRun(int16_t target, const std::shared_ptr<ppt::TextRange>& line,
                                    int16_t& start) {
  try {
    const Line text(line);
    if (text.Length() == 0 || target < 1) return {};
    // Leading spaces belong to no sub-run; the reference still is the first character's.
    int32_t pos = 1;
    while (pos <= text.Length() && text.At(pos) == kSpace) ++pos;
    Attributes reference =
        pos <= text.Length() && text.At(pos) == kTab ? NoAttributes() : text.ReferenceOf(1);
    if (target == 1) {
      start = vb::CInt(pos);
      return pos <= text.Length() ? text.Extend(pos, reference) : std::string();
    }
    int32_t run = 1;
    for (int32_t i = pos + 1; i <= text.Length(); ++i) {
      if (text.At(i) == kTab) {
        reference = AfterTab(reference);
      } else if (const Attributes candidate = text.Of(i); !Line::Matches(reference, candidate)) {
        reference = candidate;
        reference.size = vb::CLng(candidate.size);
      } else {
        continue;
      }
      if (++run == target) {
        start = vb::CInt(i);
        return text.Extend(i, reference);
      }
    }
    return {};
  } catch (const vb::ErrObject&) {
  }
  return "Invlalid condition in ct_GetSubRun";
}

std::string Converter::ct_CleanText(std::string& text) {
  try {
    if (text.find_first_not_of(' ') == std::string::npos) return {};
    std::string clean = text;
    for (const char control : {'\n', '\r', '\t', '\v'}) std::erase(clean, control);
    text = clean;
    return clean;
  } catch (const std::exception&) {
  }
  return "Error in ct_CleanText";
}

std::string Converter::sr_GetSubRun(std::optional<double> target, std::optional<std::string> text,
                                    int16_t* start) {
  if (!text || text->empty() || !target || !(*target > 0)) return "False";
  const std::u32string chars = vb::DecodeUtf8(*text);
  // Runs are the stretches between tabs, each tab a run of its own.
  int64_t run = 0;
  for (size_t i = 0; i < chars.size(); ++i) {
    const bool tab = chars[i] == kTab;
    if (i == 0 || tab || chars[i - 1] == kTab) ++run;
    if (static_cast<double>(run) < *target) continue;
    if (static_cast<double>(run) > *target) break;
    // First character of the target run.
    if (start) *start = vb::CInt(static_cast<double>(i + 1));
    size_t end = i + 1;
    if (!tab) {
      while (end < chars.size() && chars[end] != kTab) ++end;
    }
    return vb::EncodeUtf8(std::u32string_view(chars).substr(i, end - i));
  }
  return {};
}

bool Converter::HasVisibleChar(const std::string& text) {
  try {
    for (char32_t c : vb::DecodeUtf8(text)) {
      if (AnsiCode(vb::EncodeUtf8(c)) > 32) return true;
    }
  } catch (const vb::ErrObject&) {
  }
  return false;
}

bool Converter::ParagraphHasVisibleText(const std::shared_ptr<ppt::TextRange>& range) {
  try {
    if (!range || range->Lines()->Count() < 1) return false;
    const auto first = range->Lines(1);
    const int32_t count = first->Characters()->Count();
    if (count < 1) return false;
    return HasVisibleChar(first->Characters(1, count)->Text());
  } catch (const vb::ErrObject&) {
  }
  return false;
}

}  // namespace core
