// Slide transitions and the animations of the main sequence.
#include <algorithm>
#include <set>

#include "platform/ppt/pptx/Reader.h"

namespace ppt::pptx {

// A sheet with no transition, direct or inside mc:AlternateContent, leaves t untouched.
void Reader::Transition(const Sheet& sheet, detail::TransitionData& t) {
  xml_node tr = sheet.root.child("p:transition");
  // With no direct p:transition, the first mc:AlternateContent holding one supplies it, preferring
  // its Choice over its Fallback.
  for (auto ac : sheet.root.children("mc:AlternateContent")) {
    if (tr) break;
    tr = ac.child("mc:Choice").child("p:transition");
    if (!tr) tr = ac.child("mc:Fallback").child("p:transition");
  }
  if (!tr) return;
  std::string spd = tr.attribute("spd").as_string("fast");
  // A missing speed counts as fast: slow gives 1, med gives 2, and fast or any other value gives
  // 3.
  t.speed = spd == "slow" ? 1 : spd == "med" ? 2 : 3;
  t.advanceOnClick = tr.attribute("advClick").as_bool(true);
  if (auto a = tr.attribute("advTm")) {
    t.advanceOnTime = true;
    // advTm is in milliseconds, so 5000 becomes 5 seconds.
    t.advanceTime = static_cast<float>(a.as_llong()) / 1000.0f;
  }
  // Each remaining child overwrites the effect in turn, so the last effect element wins. An
  // unknown element gives fade, and no element leaves none.
  t.entryEffect = ppEffectNone;
  for (auto e : tr.children()) {
    std::string n = e.name();
    if (n == "p:sndAc" || n == "p:extLst") continue;
    std::string dir = e.attribute("dir").as_string();
    // Wipe, cover and pull fall back to left for any direction other than u, r or d, and pull maps
    // to the uncover effects. Blinds, checker and random bars are horizontal or across unless dir
    // is vert, and zoom is box out unless dir is in.
    if (n == "p:fade") t.entryEffect = ppEffectFade;
    else if (n == "p:cut") t.entryEffect = e.attribute("thruBlk").as_bool() ? ppEffectCutThroughBlack : ppEffectCut;
    else if (n == "p:dissolve") t.entryEffect = ppEffectDissolve;
    else if (n == "p:random") t.entryEffect = ppEffectRandom;
    else if (n == "p:wipe") t.entryEffect = dir == "u" ? ppEffectWipeUp : dir == "r" ? ppEffectWipeRight
                                          : dir == "d" ? ppEffectWipeDown : ppEffectWipeLeft;
    else if (n == "p:cover") t.entryEffect = dir == "u" ? ppEffectCoverUp : dir == "r" ? ppEffectCoverRight
                                           : dir == "d" ? ppEffectCoverDown : ppEffectCoverLeft;
    else if (n == "p:pull") t.entryEffect = dir == "u" ? ppEffectUncoverUp : dir == "r" ? ppEffectUncoverRight
                                          : dir == "d" ? ppEffectUncoverDown : ppEffectUncoverLeft;
    else if (n == "p:blinds") t.entryEffect = dir == "vert" ? ppEffectBlindsVertical : ppEffectBlindsHorizontal;
    else if (n == "p:checker") t.entryEffect = dir == "vert" ? ppEffectCheckerboardDown : ppEffectCheckerboardAcross;
    else if (n == "p:randomBar") t.entryEffect = dir == "vert" ? ppEffectRandomBarsVertical : ppEffectRandomBarsHorizontal;
    else if (n == "p:zoom") t.entryEffect = std::string(e.attribute("dir").as_string()) == "in" ? ppEffectBoxIn : ppEffectBoxOut;
    else t.entryEffect = ppEffectFade;
  }
  // Without p:sndAc the child lookups return null nodes, so both checks below simply fail.
  xml_node snd = tr.child("p:sndAc");
  // A start sound read next replaces this type.
  if (snd.child("p:endSnd")) t.sound.type = ppSoundStopPrevious;
  if (xml_node s = snd.child("p:stSnd").child("p:snd")) {
    auto& rels = pkg_.Rels(sheet.part);
    auto r = rels.find(s.attribute("r:embed").as_string());
    // An internal sound missing from the package is noted and left out. External sounds and
    // relationship ids not found are skipped without a note.
    if (r != rels.end() && !r->second.external && !pkg_.Has(r->second.target)) {
      Note("the transition sound \"" + r->second.target + "\" is missing from the file and is left out");
    } else if (r != rels.end() && !r->second.external) {
      t.sound.type = ppSoundFile;
      t.sound.name = s.attribute("name").as_string();
      t.sound.data = pkg_.Media(r->second.target);
    }
  }
}

// Maps an entrance preset id and subtype to an effect; any preset not listed gives appear.
int32_t Reader::EntranceEffect(int preset, int sub) {
  switch (preset) {
    case 2:  // fly in: the subtype's bits are top 1, right 2, bottom 4, left 8
      switch (sub) {
        case 8: return ppEffectFlyFromLeft;
        case 1: return ppEffectFlyFromTop;
        case 2: return ppEffectFlyFromRight;
        case 4: return ppEffectFlyFromBottom;
        // Corners add the bits of two sides, so 9 is top 1 plus left 8 and 12 is bottom 4 plus
        // left 8. Any unlisted subtype gives bottom.
        case 9: return ppEffectFlyFromTopLeft;
        case 3: return ppEffectFlyFromTopRight;
        case 12: return ppEffectFlyFromBottomLeft;
        case 6: return ppEffectFlyFromBottomRight;
        default: return ppEffectFlyFromBottom;
      }
    case 1: return ppEffectAppear;
    case 9: return ppEffectDissolve;
    case 10: return ppEffectFade;
    // Presets 3, 5 and 14 treat subtype 5 as vertical or down, and anything else as horizontal or
    // across.
    case 3: return sub == 5 ? ppEffectBlindsVertical : ppEffectBlindsHorizontal;
    case 5: return sub == 5 ? ppEffectCheckerboardDown : ppEffectCheckerboardAcross;
    case 4: return sub == 32 ? ppEffectBoxIn : ppEffectBoxOut;
    case 14: return sub == 5 ? ppEffectRandomBarsVertical : ppEffectRandomBarsHorizontal;
    case 22:  // wipe, named for the side it starts from
      switch (sub) {
        // Top 1 gives wipe down, right 2 gives left, and bottom 4 gives up; left 8 and any other
        // subtype give right.
        case 1: return ppEffectWipeDown;
        case 2: return ppEffectWipeLeft;
        case 4: return ppEffectWipeUp;
        default: return ppEffectWipeRight;
      }
    case 24: return ppEffectRandom;
    case 53: case 23: return ppEffectZoomIn;
    default: return ppEffectAppear;
  }
}

// Returns the spid of the first p:spTgt below n in document order, or -1 when there is none or it
// lacks the attribute.
int Reader::SpidOf(xml_node n) {
  for (auto t : n.select_nodes(".//p:spTgt")) return t.node().attribute("spid").as_int(-1);
  return -1;
}

void Reader::Timing(xml_node timing, std::map<int, std::shared_ptr<ppt::Shape>>& byId) {
  if (!timing) return;
  xml_node main;
  // Only the first main sequence found is read.
  for (auto c : timing.select_nodes(".//p:cTn[@nodeType='mainSeq']")) {
    main = c.node();
    break;
  }
  int32_t order = 0;
  std::set<int> textBuild;
  // These shapes are built by paragraph even when their effect names no paragraph range.
  for (auto b : timing.child("p:bldLst").children("p:bldP"))
    if (std::string(b.attribute("build").as_string()) == "p") textBuild.insert(b.attribute("spid").as_int(-1));
  if (!main) return;
  // Each effect is a p:cTn carrying a node type: the click effects and the ones started with
  // or after them, in the order of the sequence.
  for (auto x : main.select_nodes(".//p:cTn[@presetClass]")) {
    xml_node c = x.node();
    std::string cls = c.attribute("presetClass").as_string();
    std::string nodeType = c.attribute("nodeType").as_string();
    int spid = SpidOf(c);
    auto it = byId.find(spid);
    // An effect whose target is not among the shapes in byId is skipped, including one with no
    // target at all.
    if (it == byId.end()) continue;
    auto& a = it->second->data().animation;
    // The effect animates by paragraph if any of its targets names a paragraph range.
    bool paragraphs = !c.select_nodes(".//p:txEl/p:pRg").empty();
    if (cls == "entr") {
      // Only a shape's first entrance sets its order, effect and advance. Later entrances can only
      // turn on animation by paragraph.
      if (!a.animate) {
        a.animate = true;
        // The counter starts at 1 and rises once per newly animated shape, shared by entrance and
        // media effects.
        a.animationOrder = ++order;
        a.entryEffect = EntranceEffect(c.attribute("presetID").as_int(), c.attribute("presetSubtype").as_int());
        // A click effect waits for a click; effects started with or after another advance on time
        // with no delay.
        a.advanceMode = nodeType == "clickEffect" ? ppAdvanceOnClick : ppAdvanceOnTime;
        a.advanceTime = 0;
      }
      if (paragraphs || textBuild.count(spid)) a.textLevelEffect = ppAnimateByFirstLevel;
    } else if (cls == "mediacall") {
      if (it->second->Type() != msoMedia) continue;
      bool play = false;
      for (auto cmd : c.select_nodes(".//p:cmd"))
        if (std::string(cmd.node().attribute("cmd").as_string()).rfind("play", 0) == 0) play = true;
      // A media call counts only if one of its commands starts with "play"; other commands leave
      // the shape alone.
      if (!play) continue;
      if (!a.animate) {
        a.animate = true;
        a.animationOrder = ++order;
        a.advanceMode = nodeType == "clickEffect" ? ppAdvanceOnClick : ppAdvanceOnTime;
      }
      if (a.entryEffect == ppEffectNone) a.entryEffect = ppEffectCut;  // as the model gives an animated shape
      a.play.playOnEntry = true;
    }
  }
  // How long media plays on: p:audio / p:video nodes of the timing tree.
  for (auto x : timing.select_nodes(".//p:cMediaNode")) {
    xml_node m = x.node();
    int spid = SpidOf(m);
    auto it = byId.find(spid);
    if (it == byId.end() || it->second->Type() != msoMedia) continue;
    auto& play = it->second->data().animation.play;
    int slides = m.attribute("numSld").as_int(1);
    // numSld defaults to 1, and zero or negative counts are raised to 1.
    play.stopAfterSlides = std::max(1, slides);
    // A missing showWhenStopped means the media stays shown; only an explicit false hides it.
    play.hideWhileNotPlaying = m.attribute("showWhenStopped").as_bool(true) == false;
    // Only "indefinite" turns on looping; a finite repeat count leaves the setting as it was.
    if (std::string(m.child("p:cTn").attribute("repeatCount").as_string()) == "indefinite") play.loopUntilStopped = true;
  }
}

}  // namespace ppt::pptx
