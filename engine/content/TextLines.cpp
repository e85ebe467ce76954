// Text lines cut into sub-runs: stretches of characters with equal font attributes, each tab a
// stretch of its own, since one Flash text object carries one font and one style.
#include <memory>
#include <string>
#include <vector>

#include "engine/pipeline/Converter.h"
#include "platform/ppt/Ppt.h"
#include "platform/runtime/Vb.h"

namespace core {

namespace {

constexpr char32_t kTab = 9;
constexpr char32_t kSpace = 32;

// The font attributes that a sub-run shares, compared exactly: sizes unrounded, so 10 and 10.5
// points are different runs while a line set at 10.5 points is one.
struct Attributes {
  std::string name;
  double size = 0;
  int32_t bold = 0, italic = 0, underline = 0, color = 0;
  bool operator==(const Attributes&) const = default;
};

Attributes AttributesOf(const ppt::TextRange& line, int32_t position) {
  auto font = line.Characters(position)->Font();
  Attributes a;
  a.name = font->Name();
  a.size = font->Size();
  a.bold = font->Bold();
  a.italic = font->Italic();
  a.underline = font->Underline();
  a.color = font->Color()->RGB();
  return a;
}

struct SubRun {
  int32_t start = 0;  // position of its first character, from 1
  std::u32string text;
};

// The one splitter of a line into sub-runs, which both the count and the fetch read, so they
// always agree. Leading spaces belong to no sub-run; every tab is a sub-run of its own; any
// other character continues the sub-run before it when its attributes are that run's. A line
// of spaces only is one empty sub-run after its end; an empty line has none.
std::vector<SubRun> SplitSubRuns(const std::shared_ptr<ppt::TextRange>& range) {
  if (!range) vb::Raise(vb::kObjectVariableNotSet, "No text line was given.");
  const std::u32string chars = vb::DecodeUtf8(range->Text());
  const int32_t length = static_cast<int32_t>(chars.size());
  std::vector<SubRun> runs;
  if (length == 0) return runs;
  int32_t pos = 1;
  while (pos <= length && chars[static_cast<size_t>(pos - 1)] == kSpace) ++pos;
  if (pos > length) return {SubRun{pos, {}}};

  Attributes current;
  bool afterTab = true;  // the next character begins a sub-run
  for (int32_t i = pos; i <= length; ++i) {
    const char32_t c = chars[static_cast<size_t>(i - 1)];
    if (c == kTab) {
      runs.push_back(SubRun{i, std::u32string(1, c)});
      afterTab = true;
      continue;
    }
    const Attributes attributes = AttributesOf(*range, i);
    if (afterTab || !(attributes == current)) {
      runs.push_back(SubRun{i, {}});
      current = attributes;
      afterTab = false;
    }
    runs.back().text.push_back(c);
  }
  return runs;
}

}  // namespace

int16_t Converter::ct_CountSubRuns(const std::shared_ptr<ppt::TextRange>& line) {
  try {
    return vb::CInt(static_cast<double>(SplitSubRuns(line).size()));
  } catch (const vb::ErrObject&) {
  }
  return -1;
}

std::string Converter::ct_GetSubRun(int16_t target, const std::shared_ptr<ppt::TextRange>& line,
                                    int16_t& start) {
  try {
    const std::vector<SubRun> runs = SplitSubRuns(line);
    if (target < 1 || static_cast<size_t>(target) > runs.size()) return {};
    const SubRun& run = runs[static_cast<size_t>(target - 1)];
    start = vb::CInt(run.start);
    return vb::EncodeUtf8(run.text);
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
