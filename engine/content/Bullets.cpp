// Bullets: the bullet of each bulleted paragraph as a Flash text object of its own, drawn with
// the paragraph's own bullet character or with the fallback glyph ("=" of the built-in symbol
// font), and placed with the shape's text (flying in with it when the text flies).
#include <memory>
#include <string>

#include "engine/content/FlyIn.h"
#include "engine/facade/Settings.h"
#include "engine/pipeline/Converter.h"
#include "engine/pipeline/FramePlan.h"
#include "engine/pipeline/InitialTasks.h"
#include "platform/fonts/FontService.h"
#include "platform/ppt/Ppt.h"
#include "platform/runtime/Vb.h"
#include "platform/swf/ToFlash.h"
#include "platform/win/Hooks.h"

namespace core {

namespace {

constexpr const char* kFallbackText = "=";
constexpr const char* kFallbackFont = "Webdings";
constexpr int32_t kFallbackSize = 12;
// The fallback glyph is one character of a known width: it is given, not measured.
constexpr int32_t kFallbackAdvance = 100;

// The object `ref` holds; error 91 when it holds none. The result keeps the object alive.
template <typename T>
std::shared_ptr<T> Need(std::shared_ptr<T> ref, const char* what) {
  if (!ref) vb::Raise(vb::kObjectVariableNotSet, std::string("No ") + what + " is set.");
  return ref;
}

// Whether `code` is a character that the font `family` draws. Many decks carry bullets from
// symbol fonts as private-use characters (U+F0xx) that an ordinary font has no glyph for;
// those get the fallback glyph rather than an empty box.
bool FontShows(const std::string& family, bool bold, int32_t code) {
  if (code < 1 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
  try {
    return fonts::FontService::Instance().Match(family, bold, false)->HasGlyph(
        static_cast<char32_t>(code));
  } catch (const vb::ErrObject&) {
    return false;  // no font can be loaded at all: the built-in glyph still can
  }
}

// Colour, opacity, style and weight: the same for every bullet, the fallback glyph included.
void SetCommonFields(swf::TextRecord& record, ppt::BulletFormat& bullet) {
  const auto font = Need(bullet.Font(), "bullet font");
  record.Color = Need(font->Color(), "bullet colour")->RGB();
  record.Alpha = 255;
  record.Italic = 0;
  record.Underline = 0;
  record.Reserved1 = 0;
  record.Weight = font->Bold() == -1 ? 700 : 400;
  record.Reserved2 = 0;
}

// A numbered bullet's index into the numbering tables.
std::string TableEntry(const std::vector<std::string>& table, int32_t index, int32_t number) {
  if (index >= 1 && index < static_cast<int32_t>(table.size()) && !table[index].empty()) {
    return table[index];
  }
  return vb::CStr(static_cast<int64_t>(number));  // past the tables: the number itself
}

}  // namespace

// ---- The records ----------------------------------------------------------------------------

void Converter::MakeDefaultBullet(swf::TextRecord& record, int32_t lineSize,
                                  const std::shared_ptr<ppt::BulletFormat>& bullet,
                                  int32_t bulletLeft, int32_t bulletTop, int32_t& advance) {
  record.Text = kFallbackText;
  record.FontName = kFallbackFont;
  record.Size = kFallbackSize;
  record.Y = lineSize + bulletTop - 14;
  record.X = bulletLeft;
  advance = kFallbackAdvance;
  SetCommonFields(record, *Need(bullet, "bullet"));
}

void Converter::MakeFormatBullet(swf::TextRecord& record, int32_t lineSize,
                                 const std::shared_ptr<ppt::BulletFormat>& bullet,
                                 int32_t bulletLeft, int32_t bulletTop, int32_t& advance) {
  const auto b = Need(bullet, "bullet");
  const auto font = Need(b->Font(), "bullet font");
  record.Text = vb::EncodeUtf8(static_cast<char32_t>(b->Character()));
  record.FontName = font->Name();
  record.Size = vb::CLng(font->Size());
  record.Y = lineSize + bulletTop - record.Size;
  record.X = bulletLeft;
  advance = 0;
  SetCommonFields(record, *b);
}

void Converter::MakeNumberedBulletText(swf::TextRecord& record,
                                       const std::shared_ptr<ppt::BulletFormat>& bullet) {
  const auto b = Need(bullet, "bullet");
  const int32_t number = b->Number();
  int32_t offset = vb::CInt(b->StartValue() - 1);
  if (offset + number > 20) offset = 0;
  const int32_t index = offset + number;
  const std::string decimal = vb::CStr(static_cast<int64_t>(number));
  switch (b->Style()) {
    case 2: record.Text = decimal + ")"; break;
    case 3: record.Text = decimal + "."; break;
    case 7: record.Text = TableEntry(UpperRomanNumerals, index, number) + "."; break;
    case 1: record.Text = TableEntry(UpperLetters, index, number) + "."; break;
    case 9: record.Text = TableEntry(LowerLetters, index, number) + ")"; break;
    case 0: record.Text = TableEntry(LowerLetters, index, number) + "."; break;
    case 6: record.Text = TableEntry(LowerRomanNumerals, index, number) + "."; break;
    default: record.Text = decimal + ")"; break;
  }
  if (b->UseTextColor() == 0) {
    record.Color = Need(Need(b->Font(), "bullet font")->Color(), "bullet colour")->RGB();
  }
}

void Converter::ct_FillBulletRecord(swf::TextRecord& record, const std::shared_ptr<ppt::Shape>& shape,
                                    const std::shared_ptr<ppt::TextRange>& paragraph,
                                    bool rulerLeft, int32_t& bulletLeft, int32_t& bulletTop,
                                    int32_t& advance) {
  const auto s = Need(shape, "shape");
  const auto para = Need(paragraph, "paragraph");
  const auto bullet = Need(Need(para->ParagraphFormat(), "paragraph format")->Bullet(), "bullet");
  const auto bulletFont = Need(bullet->Font(), "bullet font");

  const std::shared_ptr<ppt::TextRange> firstLine = para->Lines(1);
  const std::shared_ptr<ppt::TextRange> firstChar = Need(firstLine, "line")->Characters(1);
  const int32_t lineSize = MaxFontSize(firstLine);
  bulletTop = vb::CLng(Need(firstChar, "character")->BoundTop());
  // A right-to-left paragraph is the left-to-right one mirrored: its bullet stands right of
  // its text, as far in from the right as it would be from the left.
  const bool rightToLeft = Need(para->ParagraphFormat(), "paragraph format")->TextDirection() ==
                           ppt::ppDirectionRightToLeft;

  if (rulerLeft || gv_PptMajorVersion > 8) {
    const auto frame = Need(s->TextFrame(), "text frame");
    const auto levels = Need(Need(frame->Ruler(), "ruler")->Levels(), "ruler levels");
    const float firstMargin = Need(levels->Item(para->IndentLevel()), "ruler level")->FirstMargin();
    bulletLeft = vb::CLng(static_cast<double>(s->Left()) + firstMargin + frame->MarginLeft());

    const int32_t type = vb::CLng(bullet->Type());
    const std::string fontName = bulletFont->Name();
    MakeDefaultBullet(record, lineSize, bullet, bulletLeft, bulletTop, advance);
    // Only a character bullet in the text's font, of a font this machine has and that draws
    // the character, shows its own character; every other bullet keeps the fallback glyph.
    if (IsFontInstalled(fontName) && type == ppt::ppBulletUnnumbered &&
        bullet->UseTextFont() == -1 &&
        FontShows(fontName, bulletFont->Bold() == -1, bullet->Character())) {
      MakeFormatBullet(record, lineSize, bullet, bulletLeft, bulletTop, advance);
    }
    if (rightToLeft) {
      // The bullet's right edge the first margin in from the frame's right margin.
      const double right = static_cast<double>(s->Left()) + s->Width() - frame->MarginRight() - firstMargin;
      bulletLeft = vb::CLng(right - MeasureTextWidth(record, s));
      record.X = bulletLeft;
    }
    return;
  }

  // Older object models: the bullet stands a fixed distance left of the paragraph's first
  // character (right of it, in a right-to-left paragraph).
  bulletLeft = vb::CLng(Need(firstChar, "character")->BoundLeft());
  const int32_t code = bullet->Character();
  const std::string fontName = bulletFont->Name();
  int32_t distance = 0;  // from the bullet's left edge to the text's
  if (code <= 127 && IsFontInstalled(fontName) &&
      FontShows(fontName, bulletFont->Bold() == -1, code)) {
    const float size = bulletFont->Size();
    record.FontName = fontName;
    record.Text = std::string(1, static_cast<char>(code));
    record.Size = vb::CLng(size);
    record.Y = vb::CLng(static_cast<double>(bulletTop) + (lineSize - static_cast<double>(size)));
    distance = 27;
    advance = 0;
  } else {
    record.FontName = kFallbackFont;
    record.Text = kFallbackText;
    record.Size = kFallbackSize;
    record.Y = bulletTop + lineSize - 14;
    distance = 24;
    advance = kFallbackAdvance;
  }
  record.X = bulletLeft - distance;
  SetCommonFields(record, *bullet);
  if (rightToLeft) {
    // The bullet's right edge as far right of the text's right edge.
    const double textRight = static_cast<double>(firstChar->BoundLeft()) + firstChar->BoundWidth();
    bulletLeft = vb::CLng(textRight + distance - MeasureTextWidth(record, s));
    record.X = bulletLeft;
  }
}

// ---- Converting a shape's bullets ---------------------------------------------------------

namespace {

// Whether the paragraph shows a bullet, by the object model's version.
bool HasBullet(ppt::BulletFormat& bullet) {
  if (gv_PptMajorVersion > 8) return bullet.Type() != 0 || bullet.Visible() != 0;
  return bullet.Visible() != 0;
}

}  // namespace

namespace {

// Walks the paragraphs of `shape` that show a bullet and have visible text, fills each one's
// bullet record (for the sprite path or the movie) and hands it to `use`; then switches the
// shape's automatic sizing off. Errors reach the caller.
template <typename Use>
void ForEachBullet(Converter& converter, std::shared_ptr<ppt::Shape>& shape, bool sprite, Use use) {
  const auto s = Need(shape, "shape");
  const auto frame = Need(s->TextFrame(), "text frame");
  const auto text = Need(frame->TextRange(), "text range");
  const int32_t count = Need(text->Paragraphs(), "paragraphs")->Count();
  for (int32_t i = 1; i <= count; ++i) {
    const auto paragraph = Need(text->Paragraphs(i), "paragraph");
    const auto bullet =
        Need(Need(paragraph->ParagraphFormat(), "paragraph format")->Bullet(), "bullet");
    const bool hasBullet = HasBullet(*bullet);
    if (hasBullet && gv_DebugOn_ConvertText) win::MsgBox("'Convert_Bullets': HasBullets=True");
    if (!hasBullet || !converter.ParagraphHasVisibleText(paragraph)) continue;

    swf::TextRecord record;
    int32_t bulletLeft = 0, bulletTop = 0, advance = 0;
    converter.ct_FillBulletRecord(record, shape, paragraph, sprite, bulletLeft, bulletTop, advance);
    use(record, bulletLeft, bulletTop, advance, *s);
  }
  frame->SetAutoSize(ppt::ppAutoSizeNone);
}

}  // namespace

bool Converter::ct_Convert_Bullets(std::shared_ptr<ppt::Shape>& shape, bool& fly, double& flyWidth,
                                   double& flyHeight) {
  try {
    ForEachBullet(*this, shape, false,
                  [&](swf::TextRecord& record, int32_t bulletLeft, int32_t bulletTop,
                      int32_t& advance, ppt::Shape& s) {
      int32_t target = 0;
      const int32_t id = CreateTextCharacter(record, shape, nullptr, advance, target);
      // A character that could not be made is not placed: there is nothing to show or fly.
      if (id < 1) return;
      if (fly) {
        const int32_t depth = NextDepth(DepthBand::FlyText);
        FlyRecord entry;
        entry.CharacterId = id;
        entry.Depth = depth;
        entry.Width = vb::CLng(flyWidth);
        entry.Height = vb::CLng(flyHeight);
        entry.X = bulletLeft;
        entry.Y = bulletTop;
        entry.Frames = vb::CLng(gv_FlyFrames);
        entry.Direction =
            FlyDirectionOf(Need(s.AnimationSettings(), "animation settings")->EntryEffect());
        swf::PlaceObject(MovieHandle, id, depth, 0, 0, 0, 0, "", 0);
        AddFlyRecord(entry);
      } else {
        swf::PlaceObject(MovieHandle, id, NextDepth(DepthBand::StaticText), 0, 0, 0, 0, "", 0);
      }
    });
    return true;
  } catch (const vb::ErrObject& error) {
    ReportStepFailure(error);
  }
  return false;
}

bool Converter::ct_Convert_Bullets_SPRITES(std::shared_ptr<ppt::Shape>& shape, bool& fly,
                                           double& flyWidth, double& flyHeight) {
  try {
    ForEachBullet(*this, shape, true,
                  [&](swf::TextRecord& record, int32_t bulletLeft, int32_t bulletTop,
                      int32_t& advance, ppt::Shape& s) {
      if (gv_NewTextSprite) {
        gv_TextSprite = swf::CreateSprite();
        gv_NewTextSprite = false;
      }
      int32_t target = 0;
      const int32_t id = CreateTextCharacter(record, shape, nullptr, advance, target);
      if (id < 1) return;
      swf::PlaceObject(gv_TextSprite, id, NextDepth(DepthBand::SpriteText), 0, 0, 0, 0, "", 0);
      if (fly) {
        const int32_t effect = Need(s.AnimationSettings(), "animation settings")->EntryEffect();
        gv_SpriteFly.EntryEffect = effect;
        gv_SpriteFly.Direction = FlyDirectionOf(effect, gv_SpriteFly.Direction);
        gv_SpriteFly.X = bulletLeft;
        gv_SpriteFly.Y = bulletTop;
        gv_SpriteFly.Width = vb::CLng(flyWidth);
        gv_SpriteFly.Height = vb::CLng(flyHeight);
        gv_SpriteFly.Frames = vb::CLng(gv_FlyFrames);
      }
    });
    return true;
  } catch (const vb::ErrObject& error) {
    ReportStepFailure(error);
  }
  return false;
}

}  // namespace core
