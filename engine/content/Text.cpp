// The text of a slide shape as Flash text: one text object per sub-run of every displayed line,
// placed in the static-text band, in the fly-text band (with a fly record) when the shape flies
// in, or in the slide-counter band for the counter box.
#include <string>

#include "engine/content/FlyIn.h"
#include "engine/content/TextRecords.h"
#include "engine/facade/Enums.h"
#include "engine/facade/Settings.h"
#include "engine/pipeline/Converter.h"
#include "engine/pipeline/InitialTasks.h"
#include "platform/ppt/Ppt.h"
#include "platform/runtime/Vb.h"
#include "platform/swf/ToFlash.h"
#include "platform/win/Hooks.h"

namespace core {

// The sprite text path: the sprite that holds the slide's text and the fly-in of its last
// animated text.
int32_t gv_TextSprite = 0;
FlyRecord gv_SpriteFly;

namespace {

enum class TextPath { Movie, Sprite };

[[noreturn]] void LeaveRoutine() { vb::Raise(EM_LEAVE_ROUTINE, "The shape has no text to convert."); }

int32_t DirectionOf(int32_t entryEffect, int32_t otherwise) {
  switch (entryEffect) {
    case ppt::ppEffectFlyFromLeft: return fLeft;
    case ppt::ppEffectFlyFromTop: return fTop;
    case ppt::ppEffectFlyFromRight: return fRight;
    case ppt::ppEffectFlyFromBottom: return fBottom;
    default: return otherwise;
  }
}

bool IsSlideCounterBox(ppt::Shape& shape) {
  auto tags = shape.Tags();
  return tags->Count() >= 1 && tags->Name(1) == "SLIDECOUNT";
}

void Debug(const std::string& text) {
  if (gv_DebugOn_ConvertText) win::MsgBox(text);
}

// The run's whole-point size, read a second time when the first read fails.
int32_t ReadSize(ppt::TextRange& character, const char* procedure) {
  Debug(std::string("obtaining Font.Size in '") + procedure + "'...");
  try {
    const int32_t size = vb::CLng(character.Font()->Size());
    Debug("successfully obtained Font.Size on first try (=" + std::to_string(size));
    return size;
  } catch (const vb::ErrObject&) {
  }
  Debug(std::string("RETRYING REFERENCE TO Font.Size in '") + procedure + "'...");
  const int32_t size = vb::CLng(character.Font()->Size());
  Debug("successfully obtained Font.Size (=" + std::to_string(size));
  return size;
}

// Converts the text of `shape` by `path`; a skip raises EM_LEAVE_ROUTINE, every failure
// reaches the caller.
void ConvertShapeText(Converter& c, std::shared_ptr<ppt::Shape>& shape, TextPath path) {
  if (!shape) vb::Raise(vb::kObjectVariableNotSet, "No shape was given.");
  if (!shape->HasTextFrame()) LeaveRoutine();
  if (!shape->TextFrame()->HasText()) LeaveRoutine();
  if (Converter::TextStaysInPicture(*shape)) LeaveRoutine();

  bool fly = false;
  double flyWidth = 0, flyHeight = 0;
  int32_t effect = 0;
  if (shape->AnimationSettings()->Animate()) {
    if (c.PrepareFlyEffect(shape, flyWidth, flyHeight, effect)) {
      fly = true;
      shape->AnimationSettings()->SetEntryEffect(effect);
    }
  }
  if (path == TextPath::Movie) {
    c.ct_Convert_Bullets(shape, fly, flyWidth, flyHeight);
  } else {
    c.ct_Convert_Bullets_SPRITES(shape, fly, flyWidth, flyHeight);
  }
  const char* procedure = path == TextPath::Movie ? "ct_Convert_Text" : "ct_Convert_Text_SPRITES";

  auto lines = [&shape] { return shape->TextFrame()->TextRange(); };
  const int16_t lineCount = vb::CInt(lines()->Lines()->Count());
  int16_t start = 0;
  for (int16_t i = 1; i <= lineCount; ++i) {
    const int16_t lineMax = vb::CInt(c.MaxFontSize(lines()->Lines(i)));
    const int16_t runs = c.ct_CountSubRuns(lines()->Lines(i));
    for (int16_t j = 1; j <= runs; ++j) {
      std::string text = c.ct_GetSubRun(j, lines()->Lines(i), start);
      text = c.ct_CleanText(text);
      if (!c.HasVisibleChar(text)) continue;

      // The run's first character gives its font, style and place.
      auto line = lines()->Lines(i);
      auto first = line->Characters(start);
      swf::TextRecord record;
      record.FontName = first->Font()->Name();
      record.FallbackFonts = FallbackFontsOf(*first->Font());
      record.Text = text;
      // A run of a right-to-left paragraph starts with a right-to-left mark, which gives the
      // movie the paragraph's direction (it takes no room and shows nothing); the code page of
      // the ANSI calls has no such mark.
      if (gv_AddTextVersion == 3 && line->ParagraphFormat()->TextDirection() == ppt::ppDirectionRightToLeft) {
        record.Text = "\u200F" + text;
      }
      record.Size = ReadSize(*first, procedure);
      float top;
      if (first->Font()->Size() < lineMax) {
        // A smaller run sits on the bottom of its line.
        top = line->BoundTop() + (line->BoundHeight() - c.MeasureLineHeight(first, shape));
      } else {
        top = first->BoundTop();
      }
      if (first->Font()->Superscript() == ppt::msoTrue) record.Size = vb::CLng(record.Size * 0.65);
      record.Y = vb::CLng(top);
      record.X = vb::CLng(first->BoundLeft());
      record.Color = first->Font()->Color()->RGB();
      record.Alpha = 255;
      record.Italic = first->Font()->Italic() == ppt::msoTrue ? -1 : 0;
      record.Underline = first->Font()->Underline() == ppt::msoTrue ? -1 : 0;
      record.Reserved1 = 0;
      record.Weight = first->Font()->Bold() == ppt::msoTrue ? 700 : 400;
      record.Reserved2 = 0;

      int32_t advance = 0, target = 0;
      if (path == TextPath::Sprite) {
        if (gv_NewTextSprite) {
          gv_TextSprite = swf::CreateSprite();
          gv_NewTextSprite = false;
        }
        if (fly || !IsSlideCounterBox(*shape)) {
          if (fly) {
            gv_SpriteFly.EntryEffect = shape->AnimationSettings()->EntryEffect();
            gv_SpriteFly.Direction = DirectionOf(gv_SpriteFly.EntryEffect, gv_SpriteFly.Direction);
            gv_SpriteFly.X = record.X;
            gv_SpriteFly.Y = record.Y;
            gv_SpriteFly.Width = vb::CLng(flyWidth);
            gv_SpriteFly.Height = vb::CLng(flyHeight);
            gv_SpriteFly.Frames = vb::CLng(gv_FlyFrames);
          }
          const int16_t id = c.CreateTextCharacter(record, shape, nullptr, advance, target);
          if (id == 0) continue;
          swf::PlaceObject(gv_TextSprite, id, c.NextDepth(DepthBand::SpriteText), 0, 0, 0, 0, "", 0);
          continue;
        }
      } else if (fly) {
        const int16_t id = c.CreateTextCharacter(record, shape, nullptr, advance, target);
        if (id == 0) continue;  // nothing to fly: the run could not be made
        const int32_t depth = c.NextDepth(DepthBand::FlyText);
        gv_FlyRecordCount += 1;
        gv_FlyRecords.resize(static_cast<size_t>(gv_FlyRecordCount) + 1);
        FlyRecord& entry = gv_FlyRecords[static_cast<size_t>(gv_FlyRecordCount)];
        entry = FlyRecord{};
        entry.EntryEffect = shape->AnimationSettings()->EntryEffect();
        entry.Direction = DirectionOf(entry.EntryEffect, fTop);
        entry.X = record.X;
        entry.Y = record.Y;
        entry.Width = vb::CLng(flyWidth);
        entry.Height = vb::CLng(flyHeight);
        entry.Frames = vb::CLng(gv_FlyFrames);
        entry.Depth = depth;
        entry.CharacterId = id;
        swf::PlaceObject(c.MovieHandle, id, depth, 0, 0, 0, -1, "Vok-" + std::to_string(id), -1);
        continue;
      }
      // Static text of the movie, and the slide counter's text on either path.
      const int16_t id = c.CreateTextCharacter(record, shape, nullptr, advance, target);
      if (id == 0) continue;  // nothing to place: the run could not be made
      const DepthBand band = IsSlideCounterBox(*shape) ? DepthBand::SlideCounter : DepthBand::StaticText;
      swf::PlaceObject(c.MovieHandle, id, c.NextDepth(band), 0, 0, 0, 0, "", 0);
    }
  }
}

}  // namespace

bool Converter::ct_Convert_Text(std::shared_ptr<ppt::Shape>& shape) {
  try {
    ConvertShapeText(*this, shape, TextPath::Movie);
    return true;
  } catch (const vb::ErrObject& error) {
    ReportStepFailure(error);
  }
  return false;
}

bool Converter::ct_Convert_Text_SPRITES(std::shared_ptr<ppt::Shape>& shape) {
  try {
    ConvertShapeText(*this, shape, TextPath::Sprite);
    return true;
  } catch (const vb::ErrObject& error) {
    ReportStepFailure(error);
  }
  return false;
}

bool Converter::TextStaysInPicture(ppt::Shape& shape) {
  if (shape.Rotation() != 0) return true;
  switch (shape.TextFrame()->Orientation()) {
    case ppt::msoTextOrientationUpward:
    case ppt::msoTextOrientationDownward:
    case ppt::msoTextOrientationVertical:
    case ppt::msoTextOrientationVerticalFarEast:
      return true;
    default:
      return false;
  }
}

}  // namespace core
