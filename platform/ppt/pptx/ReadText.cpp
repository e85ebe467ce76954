// Text bodies down the placeholder chain, header and footer placeholders, speaker notes.
#include <algorithm>
#include <cstring>

#include "platform/ppt/pptx/Reader.h"

namespace ppt::pptx {

namespace {

// The capital of a letter of the Latin, Greek and Cyrillic alphabets; other characters as they are.
char32_t UpperCase(char32_t c) {
  // Lower-case ASCII letters sit 32 above their capitals, so 'q' (0x71) becomes 'Q' (0x51).
  if (c >= U'a' && c <= U'z') return c - 32;
  // The run 0xE0 to 0xFE also moves 32 down, except 0xF7, which is returned unchanged.
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;
  // 0xFF is the one letter of that run whose capital, 0x178, is not 32 below it.
  if (c == 0xFF) return 0x178;
  // From 0x100 to 0x17F, each small letter sits directly above its capital, so it moves down by
  // one. 0x138, 0x149 and 0x17F are returned unchanged.
  if (c >= 0x100 && c <= 0x17F && c != 0x138 && c != 0x149 && c != 0x17F) {
    // In these two runs the small letters are the even code points; elsewhere in the block they
    // are the odd ones. So 0x101 becomes 0x100, 0x13A becomes 0x139, and 0x139 stays as it is.
    bool oddLower = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    bool lower = oddLower ? (c % 2 == 0) : (c % 2 == 1);
    return lower ? c - 1 : c;
  }
  // Greek small letters move 32 down; 0x3C2 is excluded and returned unchanged.
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 32;
  if (c >= 0x430 && c <= 0x44F) return c - 32;
  // This upper run moves 80 down onto 0x400 to 0x40F, so 0x451 becomes 0x401.
  if (c >= 0x450 && c <= 0x45F) return c - 80;
  return c;
}

}  // namespace

// A type "datetimeN" gives N when N is 1 to 13. Anything else, including a bare "datetime" or
// "datetime14", gives ppDateTimeMdyy.
int32_t DateFormatOf(const std::string& fieldType) {
  if (fieldType.rfind("datetime", 0) == 0) {
    // This skips the eight letters of "datetime". atoi gives 0 when no digits follow, and 0 fails
    // the range check below.
    int n = std::atoi(fieldType.c_str() + 8);
    if (n >= 1 && n <= 13) return n;  // datetime1..13 are the program's formats in order
  }
  return ppDateTimeMdyy;
}

int32_t FieldOf(const std::string& fieldType) {
  if (fieldType == "slidenum") return detail::kSlideNumberField;
  // Any type starting with "datetime" counts as a date field, even when its number is out of
  // range.
  if (fieldType.rfind("datetime", 0) == 0) return DateFormatOf(fieldType);
  return 0;  // a field of another kind keeps its stored text
}

// The list style a shape's text starts from, and the body properties down its chain.
ListStyle Reader::BaseStyle(const PhChain* chain) {
  // Each Over lays later settings over earlier ones. The result runs from the default style,
  // through the master's title, footer or body style chosen by placeholder type, to each chain
  // shape's own list style in chain order.
  ListStyle l = defaultStyle_;
  if (chain) {
    if (TitleLike(chain->type)) l.Over(titleStyle_);
    else if (FooterLike(chain->type)) l.Over(otherStyle_);
    else l.Over(bodyStyle_);
    // parts[i] is the part holding shapes[i], so parts must be at least as long as shapes.
    // ReadList uses it to resolve references against the right part.
    for (size_t i = 0; i < chain->shapes.size(); ++i)
      l.Over(ReadList(chain->shapes[i].child("p:txBody").child("a:lstStyle"), pal_, chain->parts[i]));
  }
  return l;
}

// Only attributes and children present in bodyPr overwrite fields of f. Calling it for each chain
// shape and then for the shape itself therefore leaves the nearest setting of each property.
void Reader::BodyProps(xml_node bodyPr, detail::TextFrameData& f) {
  if (!bodyPr) return;
  if (auto a = bodyPr.attribute("lIns")) f.marginLeft = Pt(a);
  if (auto a = bodyPr.attribute("rIns")) f.marginRight = Pt(a);
  if (auto a = bodyPr.attribute("tIns")) f.marginTop = Pt(a);
  if (auto a = bodyPr.attribute("bIns")) f.marginBottom = Pt(a);
  // Any wrap value other than "none" turns wrapping on.
  if (auto a = bodyPr.attribute("wrap")) f.wordWrap = std::strcmp(a.as_string(), "none") != 0;
  // A column count that is missing, zero or unparsable ends up as 1, and large counts stop at 16.
  if (auto a = bodyPr.attribute("numCol")) f.columns = std::clamp(a.as_int(1), 1, 16);
  if (auto a = bodyPr.attribute("spcCol")) f.columnSpacing = std::clamp(Pt(a), 0.0f, 1000.0f);
  if (auto a = bodyPr.attribute("anchor")) {
    std::string v = a.as_string();
    // Only "ctr" and "b" are recognised; every other anchor value gives top.
    f.verticalAnchor = v == "ctr" ? msoAnchorMiddle : v == "b" ? msoAnchorBottom : msoAnchorTop;
  }
  if (bodyPr.child("a:spAutoFit")) f.autoSize = ppAutoSizeShapeToFitText;
  // This check runs after spAutoFit, so a bodyPr holding both kinds of child ends with no
  // autosizing.
  if (bodyPr.child("a:noAutofit") || bodyPr.child("a:normAutofit")) f.autoSize = ppAutoSizeNone;
  if (auto a = bodyPr.attribute("vert")) {
    std::string v = a.as_string();
    // Stacked letters (wordArtVert, wordArtVertRtl), East Asian vertical text (eaVert,
    // mongolianVert), text turned upward (vert270) or downward (vert and any other value).
    f.orientation = v == "horz"                                    ? msoTextOrientationHorizontal
                  : v == "vert270"                                 ? msoTextOrientationUpward
                  : v == "wordArtVert" || v == "wordArtVertRtl"    ? msoTextOrientationVertical
                  : v == "eaVert" || v == "mongolianVert"          ? msoTextOrientationVerticalFarEast
                                                                   : msoTextOrientationDownward;
  }
}

// An equal format already in the table is reused, found by linear search, so runs formatted alike
// share one index.
uint16_t Reader::FormatIndex(detail::TextBody& body, const detail::CharFormat& cf) {
  for (size_t i = 0; i < body.formats.size(); ++i)
    if (body.formats[i] == cf) return static_cast<uint16_t>(i);
  // Indices are 16-bit. Once 65535 formats are stored, no new format is added and the text takes
  // format 0 instead.
  if (body.formats.size() >= 65535) return 0;
  body.formats.push_back(cf);
  return static_cast<uint16_t>(body.formats.size() - 1);
}

// Each unset property gets a fixed default: the theme's minor font, 18 points, plain, no baseline
// offset, and the scheme's tx1 colour (0 if the palette lacks it) as a foreground colour.
detail::FontData Reader::Font(const RunStyle& rs) const {
  detail::FontData f;
  f.name = rs.font.value_or(theme_.minorFont);
  f.eastAsian = rs.eastAsianFont.value_or("");
  f.complexScript = rs.complexFont.value_or("");
  f.size = rs.size.value_or(18.0f);
  f.bold = rs.bold.value_or(false);
  f.italic = rs.italic.value_or(false);
  f.underline = rs.underline.value_or(false);
  f.baselineOffset = rs.baseline.value_or(0.0f);
  f.color = rs.color.value_or(detail::ColorData{pal_.Scheme("tx1").value_or(0), ppForeground});
  return f;
}

// chain may be null, as for notes. The return value is true only when the fitting in effect is
// a:normAutofit, meaning the text shrinks.
bool Reader::ReadText(xml_node txBody, const std::string& part, const PhChain* chain, const RunStyle& shapeRun,
                      detail::TextFrameData& frame) {
  // Body properties from the master down, then the shape's own.
  if (chain)
    for (auto s : chain->shapes) BodyProps(s.child("p:txBody").child("a:bodyPr"), frame);
  // The shape's own body properties come last, so they override those of the chain.
  BodyProps(txBody.child("a:bodyPr"), frame);
  ListStyle style = BaseStyle(chain);
  // The shape's run style goes over every level before the body's own a:lstStyle, so that list
  // style can still override it.
  for (auto& lv : style.levels) lv.run.Over(shapeRun);
  style.Over(ReadList(txBody.child("a:lstStyle"), pal_, part));

  // A shape that shrinks its text to fit says by how much (a:normAutofit): its sizes, those
  // it inherits too, by the font scale; its line spacing less the reduction, and the space
  // between its paragraphs by as much. Its own way of fitting holds, else its layout's or
  // master's.
  xml_node autofit;
  // The last fitting element found is kept, so the shape's own overrides the chain's. Within one
  // bodyPr holding several, a:spAutoFit wins over a:noAutofit, which wins over a:normAutofit.
  auto fitting = [&](xml_node bodyPr) {
    for (const char* name : {"a:normAutofit", "a:noAutofit", "a:spAutoFit"})
      if (xml_node n = bodyPr.child(name)) autofit = n;
  };
  if (chain)
    for (auto s : chain->shapes) fitting(s.child("p:txBody").child("a:bodyPr"));
  fitting(txBody.child("a:bodyPr"));
  // A null node has an empty name, so having no fitting element at all counts as not shrinking.
  const bool shrinks = std::strcmp(autofit.name(), "a:normAutofit") == 0;
  // Clearing the node makes both attributes below fall back to their defaults: scale 1 and
  // reduction 0.
  if (!shrinks) autofit = xml_node();
  // Values are in thousandths of a percent, so fontScale 62500 gives 0.625. The result is kept
  // between 0.01 and 1.
  const float fontScale = std::clamp(autofit.attribute("fontScale").as_float(100000.0f) / 100000.0f, 0.01f, 1.0f);
  // lnSpcReduction 20000 gives 0.2; the reduction is capped at 0.9.
  const float lineReduction = std::clamp(autofit.attribute("lnSpcReduction").as_float(0.0f) / 100000.0f, 0.0f, 0.9f);
  detail::TextBody body;
  body.paras.clear();
  body.formats.clear();
  bool first = true;
  uint16_t breakFmt = 0;  // the CR that ends a paragraph: its last character's format, or an empty one's
  for (auto p : txBody.children("a:p")) {
    // The CR is written only when a later paragraph starts, so none follows the last paragraph. It
    // takes the breakFmt left by the paragraph before.
    if (!first) {
      body.chars.push_back(U'\r');
      body.fmt.push_back(breakFmt);
    }
    first = false;
    xml_node pPr = p.child("a:pPr");
    // The level is kept within 0 to 8, the nine entries of style.levels indexed next.
    int lvl = std::clamp(pPr.attribute("lvl").as_int(0), 0, 8);
    ParaStyle ps = style.levels[static_cast<size_t>(lvl)];
    ps.Over(ReadPara(pPr, pal_, part));
    detail::ParaFormat pf;
    pf.alignment = ps.alignment.value_or(ppAlignLeft);
    pf.rightToLeft = ps.rtl.value_or(false);
    // indentLevel is one-based and stops at 5: level 0 gives 1, and level 6 gives 5.
    pf.indentLevel = std::min(lvl + 1, 5);
    // Space before and after shrink by the same share as the line spacing, so 12 points with a 0.2
    // reduction becomes 9.6.
    pf.spaceBefore = ps.spaceBefore.value_or(0.0f) * (1.0f - lineReduction);
    pf.spaceAfter = ps.spaceAfter.value_or(0.0f) * (1.0f - lineReduction);
    const float within = ps.spaceWithin.value_or(1.0f);
    // Line spacing loses the reduction outright but never drops below a tenth of itself: 1.0 less
    // 0.2 gives 0.8, while 0.5 less 0.9 gives 0.05.
    pf.spaceWithin = std::max(within - lineReduction, within * 0.1f);
    int32_t kind = ps.bulletKind.value_or(ppBulletNone);
    auto& b = pf.bullet;
    b.visible = kind != ppBulletNone;
    b.type = kind;
    b.character = ps.bulletChar.value_or(8226);
    b.style = ps.bulletStyle.value_or(ppBulletArabicPeriod);
    b.startValue = ps.bulletStart.value_or(1);
    const BulletSize bulletSize = ps.bulletSize.value_or(BulletSize{});
    b.relativeSize = bulletSize.value;
    if (kind == ppBulletPicture && ps.bulletBlip)
      b.picture = BlipData(ps.bulletBlip->blip, ps.bulletBlip->part, "picture bullet");
    // The bullet follows the text's font or colour only when it has none of its own. Its font
    // still starts from the paragraph's run, so its other properties match the text.
    b.useTextFont = !ps.bulletFont;
    b.useTextColor = !ps.bulletColor;
    b.font = Font(ps.run);
    if (ps.bulletFont) b.font.name = *ps.bulletFont;
    if (ps.bulletColor) b.font.color = *ps.bulletColor;
    // frame.levels holds ruler settings for the first five levels only. A later paragraph of the
    // same level overwrites an earlier one's values.
    if (lvl < 5) {
      auto& rl = frame.levels[static_cast<size_t>(lvl)];
      float marL = ps.marL.value_or(0.0f);
      rl.leftMargin = marL;
      // With marL 27 and indent -27, the first line starts at 0 and the following lines at 27.
      rl.firstMargin = marL + ps.indent.value_or(0.0f);
    }
    body.paras.push_back(pf);
    // This marks where the paragraph's characters begin, so the code below can tell whether it
    // added any.
    size_t paraStart = body.chars.size();
    for (auto r : p.children()) {
      std::string n = r.name();
      // Only runs, fields and line breaks carry text; a:pPr, a:endParaRPr and any other children
      // are passed over.
      if (n != "a:r" && n != "a:fld" && n != "a:br") continue;
      RunStyle rs = ps.run;
      rs.Over(ReadRun(r.child("a:rPr"), pal_));
      detail::CharFormat cf;
      cf.font = Font(rs);
      // The scale is applied after the defaults, so inherited sizes shrink too: 18 points at 0.625
      // becomes 11.25.
      cf.font.size *= fontScale;
      cf.actions = Actions(r.child("a:rPr"), part);
      if (n == "a:fld") cf.field = FieldOf(r.attribute("type").as_string());
      // Without an hlink colour in the scheme, a linked run keeps its own colour but is still
      // underlined.
      if (cf.actions.click.action != ppActionNone) {
        // Linked text shows in the theme's hyperlink colour, underlined.
        if (auto h = pal_.Scheme("hlink")) cf.font.color = {*h, pal_.SchemeIndex("hlink")};
        cf.font.underline = true;
      }
      uint16_t idx = FormatIndex(body, cf);
      // Small capitals: lower-case letters as capitals a fifth smaller.
      detail::CharFormat small = cf;
      small.font.size *= 0.8f;
      const std::string caps = rs.caps.value_or("none");
      // The smaller format is added to the table only for small capitals, so other runs add no
      // extra entry.
      uint16_t smallIdx = caps == "small" ? FormatIndex(body, small) : idx;
      // A line break becomes a vertical tab, which breaks the line inside the paragraph.
      std::u32string text = n == "a:br" ? std::u32string(1, U'\v') : vb::DecodeUtf8(r.child_value("a:t"));
      if (cf.field != 0 && text.empty()) text = U"\u2039#\u203A";  // its place, until it is shown
      for (char32_t c : text) {
        // A raw CR or LF inside run text would read as a paragraph end, so it becomes a line break
        // too.
        if (c == U'\r' || c == U'\n') c = U'\v';
        // Any caps value other than "none" upper-cases the text, "all" as well as "small".
        char32_t upper = caps == "none" ? c : UpperCase(c);
        body.chars.push_back(upper);
        // Only letters that UpperCase changed take the smaller format. With small capitals, "Ab"
        // keeps 'A' at full size and shows 'b' as a smaller 'B'.
        body.fmt.push_back(caps == "small" && upper != c ? smallIdx : idx);
      }
    }
    if (body.chars.size() == paraStart) {  // an empty paragraph keeps its end format
      RunStyle rs = ps.run;
      rs.Over(ReadRun(p.child("a:endParaRPr"), pal_));
      detail::CharFormat cf;
      cf.font = Font(rs);
      cf.font.size *= fontScale;
      body.endFmt = FormatIndex(body, cf);
      // The CR after this empty paragraph takes the same format.
      breakFmt = body.endFmt;
      // The last paragraph has no CR of its own: its empty line is measured by the CR before.
      if (!body.chars.empty() && !p.next_sibling("a:p")) body.fmt.back() = body.endFmt;
    } else {
      // Otherwise the next CR takes the format of this paragraph's last character.
      breakFmt = body.fmt.back();
    }
    // A bullet sized in points is that share of its paragraph's text.
    const float textSize = body.formats[body.chars.size() == paraStart ? body.endFmt : body.fmt[paraStart]].font.size;
    if (bulletSize.points && textSize > 0) body.paras.back().bullet.relativeSize = bulletSize.value / textSize;
  }
  // A body with no a:p still gets one paragraph with default formatting.
  if (body.paras.empty()) body.paras.push_back(detail::ParaFormat{});
  // Without runs or empty paragraphs, one format is built from level 0's run so the table is never
  // empty.
  if (body.formats.empty()) {
    detail::CharFormat cf;
    cf.font = Font(style.levels[0].run);
    cf.font.size *= fontScale;
    body.formats.push_back(cf);
  }
  if (!body.chars.empty() && body.endFmt >= body.formats.size()) body.endFmt = 0;
  // When every character has a format, this replaces any end format set by an empty paragraph.
  if (!body.fmt.empty() && body.chars.size() == body.fmt.size()) {
    // The format new text takes: that of the first character.
    body.endFmt = body.fmt.front();
  }
  // The whole body of the frame is replaced, not merged.
  frame.body = std::move(body);
  return shrinks;
}

// Run and field text is joined with a CR between paragraphs. Line breaks are dropped, and the text
// is kept as stored UTF-8 with no caps or inheritance applied.
std::string Reader::PlainText(xml_node shape) {
  std::string out;
  bool first = true;
  for (auto p : shape.child("p:txBody").children("a:p")) {
    if (!first) out += "\r";
    first = false;
    for (auto r : p.children()) {
      std::string n = r.name();
      if (n == "a:r" || n == "a:fld") out += r.child_value("a:t");
    }
  }
  return out;
}

// Each datetime field found sets the format, so the last one wins. Without one, useFormat and
// format keep their earlier values.
void Reader::DateOf(xml_node shape, detail::HeaderFooterData& d) {
  d.text = PlainText(shape);
  for (auto p : shape.child("p:txBody").children("a:p"))
    for (auto f : p.children("a:fld")) {
      std::string t = f.attribute("type").as_string();
      if (t.rfind("datetime", 0) == 0) {
        d.useFormat = true;
        d.format = DateFormatOf(t);
      }
    }
}

// ---- shapes ---------------------------------------------------------------------------
struct ShapeRefs {
  std::map<int, std::shared_ptr<ppt::Shape>>* byId = nullptr;
};

// Only placeholder types are matched, so a second placeholder of the same type overwrites the
// first one's text.
void Reader::SlideHeadersFooters(const Sheet& sheet, Slide& slide) {
  auto& hf = slide.data().headersFooters;
  std::vector<xml_node> phs;
  CollectPh(sheet.Tree(), phs);
  for (auto s : phs) {
    std::string t = KeyOf(PhOf(s)).type;
    if (t == "ftr") {
      hf.footer.visible = true;
      hf.footer.text = PlainText(s);
    } else if (t == "dt") {
      hf.dateAndTime.visible = true;
      DateOf(s, hf.dateAndTime);
    } else if (t == "sldNum") {
      hf.slideNumber.visible = true;
    } else if (t == "hdr") {
      hf.header.visible = true;
      hf.header.text = PlainText(s);
    }
  }
  // Title-layout slides and other slides are tracked apart by whether they show a footer, date or
  // slide number; headers do not count. FinishHeadersFooters reads these flags.
  bool title = slide.data().layout == ppLayoutTitle;
  bool any = hf.footer.visible || hf.dateAndTime.visible || hf.slideNumber.visible;
  (title ? titleShown_ : otherShown_) |= any;
  if (title) ++titleSlides_;
  // The master gathers settings across slides: an item shown on any slide stays visible there.
  auto& mhf = pres_.SlideMaster()->data().headersFooters;
  if (hf.footer.visible) {
    mhf.footer.visible = true;
    // Footer text is replaced only by non-empty text. Date settings are copied whole, so the last
    // slide read that shows a date decides them.
    if (!hf.footer.text.empty()) mhf.footer.text = hf.footer.text;
  }
  if (hf.dateAndTime.visible) {
    mhf.dateAndTime.visible = true;
    mhf.dateAndTime.text = hf.dateAndTime.text;
    mhf.dateAndTime.useFormat = hf.dateAndTime.useFormat;
    mhf.dateAndTime.format = hf.dateAndTime.format;
  }
  if (hf.slideNumber.visible) mhf.slideNumber.visible = true;
}

// Call this after every slide has gone through SlideHeadersFooters, since it reads the counts and
// flags those calls gather.
void Reader::FinishHeadersFooters() {
  // Footers are off on title slides when slides show them but no title slide does.
  bool display = titleSlides_ == 0 || titleShown_ || !otherShown_;
  // A master's p:hf switches single items off for every slide.
  if (xml_node h = master_.root.child("p:hf")) {
    auto& mhf = pres_.SlideMaster()->data().headersFooters;
    // A missing attribute reads as true, so only an explicit false hides an item.
    if (!h.attribute("ftr").as_bool(true)) mhf.footer.visible = false;
    if (!h.attribute("dt").as_bool(true)) mhf.dateAndTime.visible = false;
    if (!h.attribute("sldNum").as_bool(true)) mhf.slideNumber.visible = false;
    if (!h.attribute("hdr").as_bool(true)) mhf.header.visible = false;
  }
  pres_.SlideMaster()->data().headersFooters.displayOnTitleSlide = display;
  for (auto s : pres_.Slides()) s->data().headersFooters.displayOnTitleSlide = display;
  if (pres_.HasTitleMaster()) {
    auto& t = pres_.TitleMaster()->data().headersFooters;
    // The title master copies the master's settings after p:hf is applied. It then hides the
    // footer, date and number when display is false, leaving the header as it is.
    t = pres_.SlideMaster()->data().headersFooters;
    if (!display) t.footer.visible = t.dateAndTime.visible = t.slideNumber.visible = false;
  }
}

void Reader::Notes(const std::string& part, Slide& slide) {
  auto doc = pkg_.Xml(part);
  xml_node root = doc->child("p:notes");
  // Any root other than p:notes throws std::runtime_error naming the part.
  if (!root) throw std::runtime_error("the part \"" + part + "\" is not a notes page");
  auto page = slide.NotesPage()->Item(1);
  std::shared_ptr<ppt::Shape> body;
  for (auto s : page->Shapes())
    if (s->Type() == msoPlaceholder && s->PlaceholderFormat()->Type() == ppPlaceholderBody) body = s;
  std::vector<xml_node> phs;
  CollectPh(root.child("p:cSld").child("p:spTree"), phs);
  for (auto s : phs) {
    // Only the first body placeholder in the part is read; if the page has no body placeholder,
    // nothing is read.
    if (KeyOf(PhOf(s)).type != "body" || !body) continue;
    // No chain and an empty run style are passed, so the text inherits only defaults and its own
    // list style. The shrink result is discarded.
    ReadText(s.child("p:txBody"), part, nullptr, {}, body->data().text);
    break;
  }
}

}  // namespace ppt::pptx
