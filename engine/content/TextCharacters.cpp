// Text characters of the movie and the measurements they need: every text object is made by
// CreateTextCharacter, whose advances the presentation program measures in a scratch text box.
#include <string>
#include <vector>

#include "engine/content/TextRecords.h"
#include "engine/facade/FontList.h"
#include "engine/facade/Settings.h"
#include "engine/pipeline/Converter.h"
#include "engine/pipeline/InitialTasks.h"
#include "platform/ppt/Ppt.h"
#include "platform/runtime/Vb.h"
#include "platform/swf/ToFlash.h"

namespace core {

namespace {

// Positions and sizes of the scratch text box, in points.
constexpr float kScratchLeft = 1, kScratchTop = 1, kScratchWidth = 100, kScratchHeight = 100;

template <class T>
T& Need(const std::shared_ptr<T>& object, const char* what) {
  if (!object) vb::Raise(vb::kObjectVariableNotSet, std::string("No ") + what + " was given.");
  return *object;
}

// Removes a scratch box that a failed measurement left on its slide.
void DropScratchBox(std::shared_ptr<ppt::Shape>& box) {
  if (!box) return;
  try {
    box->Delete();
  } catch (const vb::ErrObject&) {
    // Already gone with its slide.
  }
  box.reset();
}

// A text as the library's ANSI calls receive it: what the code page lacks becomes "?".
std::string ThroughCodePage(const std::string& text) { return vb::FromCp1252(vb::ToCp1252(text)); }

std::u16string Utf16(const std::u32string& points) {
  std::u16string out;
  for (char32_t c : points) {
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

// The text of the library call for `record`: the ANSI calls take it through the code page,
// one character to a byte, so their table has one entry per character of what they receive.
std::string CallText(const swf::TextRecord& record) {
  return gv_AddTextVersion == 3 ? record.Text : ThroughCodePage(record.Text);
}

// The width of each of `points` in the font of `record`, in points, measured one by one in a
// scratch text box on `slide`; `box` holds the box while it exists, for the caller to drop
// after a failure.
std::vector<float> MeasureEach(const swf::TextRecord& record, const std::u32string& points,
                               const std::shared_ptr<ppt::SlideBase>& slide,
                               std::shared_ptr<ppt::Shape>& box) {
  box = Need(Need(slide, "slide").Shapes(), "shapes")
            .AddTextbox(ppt::msoTextOrientationHorizontal, kScratchLeft, kScratchTop,
                        kScratchWidth, kScratchHeight);
  auto range = Need(box->TextFrame(), "text frame").TextRange();
  Need(range, "text range").SetText("_");
  auto font = Need(range, "text range").Font();
  Need(font, "font").SetName(record.FontName);
  SetFallbackFonts(*font, record);
  font->SetSize(static_cast<float>(record.Size));
  font->SetBold(record.Weight > 400);
  font->SetItalic(record.Italic != 0);
  std::vector<float> widths;
  for (char32_t c : points) {
    range = Need(box->TextFrame(), "text frame").TextRange();
    Need(range, "text range").SetText(vb::EncodeUtf8(c));
    widths.push_back(Need(range->Characters(1), "character").BoundWidth());
  }
  box->Delete();
  box.reset();
  return widths;
}

}  // namespace

float Converter::MeasureTextWidth(const swf::TextRecord& record,
                                  const std::shared_ptr<ppt::Shape>& shape) {
  std::shared_ptr<ppt::Shape> box;
  try {
    const std::u32string points = vb::DecodeUtf8(CallText(record));
    if (points.empty()) return 0;
    float width = 0;
    for (float w : MeasureEach(record, points, Need(shape, "shape").Parent(), box)) width += w;
    return width;
  } catch (const vb::ErrObject&) {
    DropScratchBox(box);
  }
  return 0;
}

int16_t Converter::AnsiCode(std::string_view character) {
  const std::u32string points = vb::DecodeUtf8(character);
  if (points.empty()) vb::Raise(vb::kInvalidProcedureCall, "AnsiCode needs a character.");
  const char32_t c = points.front();
  const int byte = vb::ToCp1252Byte(c);
  return static_cast<int16_t>(byte < 0 ? '?' : byte);
}

int16_t Converter::CreateTextCharacter(const swf::TextRecord& record,
                                       const std::shared_ptr<ppt::Shape>& shape,
                                       const std::shared_ptr<ppt::Presentation>& presentation,
                                       int32_t& advance, int32_t& target) {
  std::shared_ptr<ppt::Shape> box;
  try {
    if (target == 0) target = MovieHandle;
    const std::string callText = CallText(record);
    const std::u32string points = vb::DecodeUtf8(callText);
    std::vector<int32_t> measured(points.size(), 0);

    if (advance > 0) {
      if (!measured.empty()) measured[0] = advance;
    } else if (!points.empty()) {
      std::shared_ptr<ppt::SlideBase> slide;
      if (shape) {
        slide = shape->Parent();
      } else {
        slide = Need(Need(presentation, "presentation").Slides(), "slides").Item(gv_CurrentSlideNumber);
      }
      const std::vector<float> widths = MeasureEach(record, points, slide, box);
      for (size_t p = 0; p < points.size(); ++p) measured[p] = vb::CLng(widths[p] * gv_TwipsPerPoint);
    }

    // One entry per character and a final one, all in twips; AddText3 counts UTF-16 units,
    // and a character made of two units has its advance in the first.
    std::vector<swf::AdvanceEntry> table;
    for (size_t p = 0; p < points.size(); ++p) {
      table.push_back({measured[p], 0});
      if (gv_AddTextVersion == 3 && points[p] >= 0x10000) table.push_back({0, 0});
    }
    table.push_back({0, 0});

    int32_t id = 0;
    switch (gv_AddTextVersion) {
      case 1: {
        swf::TextRecord ansi = record;
        ansi.Text = callText;
        id = swf::AddText(target, ansi);
        break;
      }
      case 2: {
        swf::TextRecord ansi = record;
        ansi.Text = callText;
        id = swf::AddText2(target, ansi, table);
        break;
      }
      case 3: {
        const std::u16string units = Utf16(points);
        id = swf::AddText3(target, units.c_str(), record.FontName, record.Size, record.X, record.Y,
                           record.Color, record.Alpha, record.Italic, record.Underline,
                           record.Reserved1, record.Weight, record.Reserved2, table,
                           record.FallbackFonts);
        break;
      }
      default:
        return 0;
    }
    return vb::CInt(id);
  } catch (const vb::ErrObject&) {
    DropScratchBox(box);
  }
  return 0;
}

bool Converter::IsFontInstalled(const std::string& name) {
  // A list that holds no name (never filled, or no font found) tells nothing, so the font
  // counts as installed.
  if (gv_FontList.size() <= 1) return true;
  for (size_t i = 1; i < gv_FontList.size(); ++i) {
    if (gv_FontList[i] == name) return true;
  }
  return false;
}

int32_t Converter::MaxFontSize(const std::shared_ptr<ppt::TextRange>& range) {
  try {
    int32_t largest = 0;
    auto characters = Need(range, "text range").Characters();
    const int32_t count = Need(characters, "characters").Count();
    for (int32_t j = 1; j <= count; ++j) {
      auto character = Need(range->Characters(j), "character");
      const std::string text = character.Text();
      if (text.empty() || AnsiCode(text) <= 32) continue;
      const int32_t size = vb::CLng(Need(character.Font(), "font").Size());
      if (size > largest) largest = size;
    }
    return largest;
  } catch (const vb::ErrObject& error) {
    ReportStepFailure(error);
  }
  return 0;
}

float Converter::MeasureLineHeight(const std::shared_ptr<ppt::TextRange>& character,
                                   const std::shared_ptr<ppt::Shape>& shape) {
  std::shared_ptr<ppt::Shape> box;
  try {
    auto slide = Need(shape, "shape").Parent();
    box = Need(Need(slide, "slide").Shapes(), "shapes")
              .AddTextbox(ppt::msoTextOrientationHorizontal, kScratchLeft, kScratchTop,
                          kScratchWidth, kScratchHeight);
    auto first = Need(Need(character, "character").Characters(1), "character");
    auto frame = Need(box->TextFrame(), "text frame");
    Need(frame.TextRange(), "text range").SetText(first.Text());
    frame.SetAutoSize(ppt::ppAutoSizeShapeToFitText);
    auto from = Need(first.Font(), "font");
    auto font = Need(Need(frame.TextRange(), "text range").Font(), "font");
    font.SetSize(from.Size());
    font.SetName(from.Name());
    font.SetBold(from.Bold() == ppt::msoTrue);
    const float height = Need(frame.TextRange(), "text range").BoundHeight();
    box->Delete();
    return height;
  } catch (const vb::ErrObject&) {
    DropScratchBox(box);
  }
  return 0;
}

}  // namespace core
