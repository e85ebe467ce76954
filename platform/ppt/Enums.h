// The enumerated constants of the presentation program's object model, with the values that
// the program publishes. Callers compare the members' results with these.
#pragma once

#include <cstdint>

namespace ppt {

// Tri-state Booleans of the model (msoTrue is -1).
enum MsoTriState : int32_t {
  // msoTrue is -1 and msoCTrue is a separate value of 1, so callers should compare tri-state
  // results with msoTrue or msoFalse rather than testing for 1.
  msoTrue = -1,
  msoFalse = 0,
  msoCTrue = 1,
  msoTriStateToggle = -3,
  // The same -2 is the mixed member of most enumerations below, and Effects.cpp passes those mixed
  // members as the fallback values of its getters.
  msoTriStateMixed = -2,
};

// Runs without gaps from 1 to 19, plus -2 for mixed.
enum MsoShapeType : int32_t {
  msoShapeTypeMixed = -2,
  msoAutoShape = 1,
  msoCallout = 2,
  msoChart = 3,
  msoComment = 4,
  msoFreeform = 5,
  msoGroup = 6,
  msoEmbeddedOLEObject = 7,
  msoFormControl = 8,
  msoLine = 9,
  msoLinkedOLEObject = 10,
  msoLinkedPicture = 11,
  msoOLEControlObject = 12,
  msoPicture = 13,
  msoPlaceholder = 14,
  msoTextEffect = 15,
  msoMedia = 16,
  msoTextBox = 17,
  msoScriptAnchor = 18,
  msoTable = 19,
};

// The kinds of autoshape that AddShape takes (a few of the program's many).
enum MsoAutoShapeType : int32_t {
  // The values have gaps (15 to 32, 37 to 91 and others are absent), so the members can't be
  // walked as a range; DeckBuilder::Rectangle passes msoShapeRectangle.
  msoShapeMixed = -2,
  msoShapeRectangle = 1,
  msoShapeParallelogram = 2,
  msoShapeTrapezoid = 3,
  msoShapeDiamond = 4,
  msoShapeRoundedRectangle = 5,
  msoShapeOctagon = 6,
  msoShapeIsoscelesTriangle = 7,
  msoShapeRightTriangle = 8,
  msoShapeOval = 9,
  msoShapeHexagon = 10,
  msoShapeCross = 11,
  msoShapeRegularPentagon = 12,
  msoShapeCan = 13,
  msoShapeCube = 14,
  msoShapeRightArrow = 33,
  msoShapeLeftArrow = 34,
  msoShapeUpArrow = 35,
  msoShapeDownArrow = 36,
  msoShape5pointStar = 92,
  msoShapeActionButtonCustom = 125,
  msoShapeActionButtonHome = 126,
  msoShapeActionButtonBackorPrevious = 129,
  msoShapeActionButtonForwardorNext = 130,
  msoShapeActionButtonSound = 136,
};

enum MsoVerticalAnchor : int32_t {
  msoVerticalAnchorMixed = -2,
  msoAnchorTop = 1,
  msoAnchorTopBaseline = 2,
  msoAnchorMiddle = 3,
  msoAnchorBottom = 4,
  msoAnchorBottomBaseLine = 5,
};

enum MsoTextOrientation : int32_t {
  msoTextOrientationMixed = -2,
  // DeckBuilder::TextBox passes this orientation for every text box it adds.
  msoTextOrientationHorizontal = 1,
  msoTextOrientationUpward = 2,
  msoTextOrientationDownward = 3,
  msoTextOrientationVerticalFarEast = 4,
  msoTextOrientationVertical = 5,
  msoTextOrientationHorizontalRotatedFarEast = 6,
};

enum MsoZOrderCmd : int32_t {
  // Starts at 0 and, unlike most enumerations here, has no mixed member.
  msoBringToFront = 0,
  msoSendToBack = 1,
  msoBringForward = 2,
  msoSendBackward = 3,
  msoBringInFrontOfText = 4,
  msoSendBehindText = 5,
};

enum MsoFillType : int32_t {
  msoFillMixed = -2,
  msoFillSolid = 1,
  msoFillPatterned = 2,
  msoFillGradient = 3,
  msoFillTextured = 4,
  msoFillBackground = 5,
  msoFillPicture = 6,
};

// The numbering skips 27, 28, 31 to 33 and 37 to 48, so a pattern can't be found by counting from
// the first member.
enum MsoPatternType : int32_t {
  msoPatternMixed = -2,
  msoPattern5Percent = 1,
  msoPattern10Percent = 2,
  msoPattern20Percent = 3,
  msoPattern25Percent = 4,
  msoPattern30Percent = 5,
  msoPattern40Percent = 6,
  msoPattern50Percent = 7,
  msoPattern60Percent = 8,
  msoPattern70Percent = 9,
  msoPattern75Percent = 10,
  msoPattern80Percent = 11,
  msoPattern90Percent = 12,
  msoPatternDarkHorizontal = 13,
  msoPatternDarkVertical = 14,
  msoPatternDarkDownwardDiagonal = 15,
  msoPatternDarkUpwardDiagonal = 16,
  msoPatternSmallCheckerBoard = 17,
  msoPatternTrellis = 18,
  msoPatternLightHorizontal = 19,
  msoPatternLightVertical = 20,
  msoPatternLightDownwardDiagonal = 21,
  msoPatternLightUpwardDiagonal = 22,
  msoPatternSmallGrid = 23,
  msoPatternDottedDiamond = 24,
  msoPatternWideDownwardDiagonal = 25,
  msoPatternWideUpwardDiagonal = 26,
  msoPatternNarrowVertical = 29,
  msoPatternNarrowHorizontal = 30,
  msoPatternLargeGrid = 34,
  msoPatternHorizontalBrick = 35,
  msoPatternLargeCheckerBoard = 36,
  msoPatternHorizontal = 49,
  msoPatternVertical = 50,
  msoPatternCross = 51,
  msoPatternDownwardDiagonal = 52,
  msoPatternUpwardDiagonal = 53,
  msoPatternDiagonalCross = 54,
};

enum PpPlaceholderType : int32_t {
  ppPlaceholderMixed = -2,
  // DeckBuilder::Title adds this type; DeckBuilder::Placeholder takes any of these as a plain int.
  ppPlaceholderTitle = 1,
  ppPlaceholderBody = 2,
  ppPlaceholderCenterTitle = 3,
  ppPlaceholderSubtitle = 4,
  ppPlaceholderVerticalTitle = 5,
  ppPlaceholderVerticalBody = 6,
  ppPlaceholderObject = 7,
  ppPlaceholderChart = 8,
  ppPlaceholderBitmap = 9,
  ppPlaceholderMediaClip = 10,
  ppPlaceholderOrgChart = 11,
  ppPlaceholderTable = 12,
  ppPlaceholderSlideNumber = 13,
  ppPlaceholderHeader = 14,
  ppPlaceholderFooter = 15,
  ppPlaceholderDate = 16,
};

enum PpSlideLayout : int32_t {
  ppLayoutMixed = -2,
  ppLayoutTitle = 1,
  ppLayoutText = 2,
  ppLayoutTwoColumnText = 3,
  ppLayoutTable = 4,
  ppLayoutTextAndChart = 5,
  ppLayoutChartAndText = 6,
  ppLayoutOrgchart = 7,
  ppLayoutChart = 8,
  ppLayoutTextAndClipart = 9,
  ppLayoutClipartAndText = 10,
  ppLayoutTitleOnly = 11,
  // The default layout of DeckBuilder::Slide, which CurrentSlide also uses when it begins a slide
  // itself.
  ppLayoutBlank = 12,
  ppLayoutTextAndObject = 13,
  ppLayoutObjectAndText = 14,
  ppLayoutLargeObject = 15,
  ppLayoutObject = 16,
  ppLayoutTextAndMediaClip = 17,
  ppLayoutMediaClipAndText = 18,
};

enum PpMediaType : int32_t {
  ppMediaTypeMixed = -2,
  ppMediaTypeOther = 1,
  ppMediaTypeSound = 2,
  ppMediaTypeMovie = 3,
};

enum PpSoundFormatType : int32_t {
  ppSoundFormatMixed = -2,
  // This 0 belongs to the sound format enumeration; the effect enumeration below has its own 0
  // under a different name.
  ppSoundNone = 0,
  ppSoundWAV = 1,
  ppSoundMIDI = 2,
  ppSoundFormatCDAudio = 3,
};

enum PpSoundEffectType : int32_t {
  ppSoundEffectsMixed = -2,
  ppSoundNoneEffect = 0,  // ppSoundNone of the sound-effect enumeration
  ppSoundStopPrevious = 1,
  // The only type for which SoundEffect::SetType keeps the stored name and media.
  ppSoundFile = 2,
};

enum PpActionType : int32_t {
  ppActionMixed = -2,
  ppActionNone = 0,
  ppActionNextSlide = 1,
  ppActionPreviousSlide = 2,
  ppActionFirstSlide = 3,
  ppActionLastSlide = 4,
  ppActionLastSlideViewed = 5,
  ppActionEndShow = 6,
  // Hyperlink::SetAddress and SetSubAddress write this value; Hyperlink::Delete returns the action
  // to ppActionNone only when it holds this value.
  ppActionHyperlink = 7,
  ppActionRunMacro = 8,
  ppActionRunProgram = 9,
  ppActionNamedSlideShow = 10,
  ppActionOLEVerb = 11,
  ppActionPlay = 12,
};

enum PpMouseActivation : int32_t {
  // These two values are the only indexes ActionSettings::Item accepts.
  ppMouseClick = 1,
  ppMouseOver = 2,
};

// Apart from none and mixed, the values come in blocks of 256 numbered from 1: ppEffectCut is 1 *
// 256 + 1 = 257, the Cover block runs from 5 * 256 + 1 = 1281 to 1288, and the Fly block runs from
// 13 * 256 + 1 = 3329 to 3357.
enum PpEntryEffect : int32_t {
  ppEffectMixed = -2,
  ppEffectNone = 0,
  // AnimationSettings::SetAnimate picks this effect when Animate is switched on while the effect
  // is ppEffectNone.
  ppEffectCut = 257,
  ppEffectCutThroughBlack = 258,
  ppEffectRandom = 513,
  ppEffectBlindsHorizontal = 769,
  ppEffectBlindsVertical = 770,
  ppEffectCheckerboardAcross = 1025,
  ppEffectCheckerboardDown = 1026,
  ppEffectCoverLeft = 1281,
  ppEffectCoverUp = 1282,
  ppEffectCoverRight = 1283,
  ppEffectCoverDown = 1284,
  ppEffectCoverLeftUp = 1285,
  ppEffectCoverRightUp = 1286,
  ppEffectCoverLeftDown = 1287,
  ppEffectCoverRightDown = 1288,
  ppEffectDissolve = 1537,
  ppEffectFade = 1793,
  ppEffectUncoverLeft = 2049,
  ppEffectUncoverUp = 2050,
  ppEffectUncoverRight = 2051,
  ppEffectUncoverDown = 2052,
  ppEffectUncoverLeftUp = 2053,
  ppEffectUncoverRightUp = 2054,
  ppEffectUncoverLeftDown = 2055,
  ppEffectUncoverRightDown = 2056,
  ppEffectRandomBarsHorizontal = 2305,
  ppEffectRandomBarsVertical = 2306,
  ppEffectStripsUpLeft = 2561,
  ppEffectStripsUpRight = 2562,
  ppEffectStripsDownLeft = 2563,
  ppEffectStripsDownRight = 2564,
  ppEffectStripsLeftUp = 2565,
  ppEffectStripsRightUp = 2566,
  ppEffectStripsLeftDown = 2567,
  ppEffectStripsRightDown = 2568,
  ppEffectWipeLeft = 2817,
  ppEffectWipeUp = 2818,
  ppEffectWipeRight = 2819,
  ppEffectWipeDown = 2820,
  ppEffectBoxOut = 3073,
  ppEffectBoxIn = 3074,
  // The default effect of DeckBuilder::Animate.
  ppEffectFlyFromLeft = 3329,
  ppEffectFlyFromTop = 3330,
  ppEffectFlyFromRight = 3331,
  ppEffectFlyFromBottom = 3332,
  ppEffectFlyFromTopLeft = 3333,
  ppEffectFlyFromTopRight = 3334,
  ppEffectFlyFromBottomLeft = 3335,
  ppEffectFlyFromBottomRight = 3336,
  ppEffectPeekFromLeft = 3337,
  ppEffectPeekFromDown = 3338,
  ppEffectPeekFromRight = 3339,
  ppEffectPeekFromUp = 3340,
  ppEffectCrawlFromLeft = 3341,
  ppEffectCrawlFromUp = 3342,
  ppEffectCrawlFromRight = 3343,
  ppEffectCrawlFromDown = 3344,
  ppEffectZoomIn = 3345,
  ppEffectZoomInSlightly = 3346,
  ppEffectZoomOut = 3347,
  ppEffectZoomOutSlightly = 3348,
  ppEffectZoomCenter = 3349,
  ppEffectZoomBottom = 3350,
  ppEffectStretchAcross = 3351,
  ppEffectStretchLeft = 3352,
  ppEffectStretchUp = 3353,
  ppEffectStretchRight = 3354,
  ppEffectStretchDown = 3355,
  ppEffectSwivel = 3356,
  ppEffectSpiral = 3357,
  ppEffectSplitHorizontalOut = 3585,
  ppEffectSplitHorizontalIn = 3586,
  ppEffectSplitVerticalOut = 3587,
  ppEffectSplitVerticalIn = 3588,
  ppEffectFlashOnceFast = 3841,
  ppEffectFlashOnceMedium = 3842,
  ppEffectFlashOnceSlow = 3843,
  ppEffectAppear = 3844,
};

// Runs from 1 to 12 with no mixed member.
enum PpViewType : int32_t {
  ppViewSlide = 1,
  ppViewSlideMaster = 2,
  ppViewNotesPage = 3,
  ppViewHandoutMaster = 4,
  ppViewNotesMaster = 5,
  ppViewOutline = 6,
  ppViewSlideSorter = 7,
  ppViewTitleMaster = 8,
  ppViewNormal = 9,
  ppViewPrintPreview = 10,
  ppViewThumbnails = 11,
  ppViewMasterThumbnails = 12,
};

enum PpWindowState : int32_t {
  ppWindowNormal = 1,
  ppWindowMinimized = 2,
  ppWindowMaximized = 3,
};

// The numbering skips 9 and 20 to 23.
enum PpSaveAsFileType : int32_t {
  ppSaveAsPresentation = 1,
  ppSaveAsPowerPoint7 = 2,
  ppSaveAsPowerPoint4 = 3,
  ppSaveAsPowerPoint3 = 4,
  ppSaveAsTemplate = 5,
  ppSaveAsRTF = 6,
  ppSaveAsShow = 7,
  ppSaveAsAddIn = 8,
  ppSaveAsPowerPoint4FarEast = 10,
  ppSaveAsDefault = 11,
  ppSaveAsHTML = 12,
  ppSaveAsHTMLv3 = 13,
  ppSaveAsHTMLDual = 14,
  ppSaveAsMetaFile = 15,
  ppSaveAsGIF = 16,
  ppSaveAsJPG = 17,
  ppSaveAsPNG = 18,
  ppSaveAsBMP = 19,
  ppSaveAsOpenXMLPresentation = 24,
};

enum PpAutoSize : int32_t {
  ppAutoSizeMixed = -2,
  ppAutoSizeNone = 0,
  // Has only none and shape-to-fit, plus mixed.
  ppAutoSizeShapeToFitText = 1,
};

enum PpParagraphAlignment : int32_t {
  ppAlignmentMixed = -2,
  ppAlignLeft = 1,
  ppAlignCenter = 2,
  ppAlignRight = 3,
  ppAlignJustify = 4,
  ppAlignDistribute = 5,
};

enum PpDirection : int32_t {
  ppDirectionMixed = -2,
  ppDirectionLeftToRight = 1,
  ppDirectionRightToLeft = 2,
};

enum PpBulletType : int32_t {
  ppBulletMixed = -2,
  ppBulletNone = 0,
  ppBulletUnnumbered = 1,
  ppBulletNumbered = 2,
  ppBulletPicture = 3,
};

enum PpNumberedBulletStyle : int32_t {
  ppBulletStyleMixed = -2,
  // Numbered styles start at 0, so 0 is a real style here and not a none value.
  ppBulletAlphaLCPeriod = 0,
  ppBulletAlphaUCPeriod = 1,
  ppBulletArabicParenRight = 2,
  ppBulletArabicPeriod = 3,
  ppBulletRomanLCParenBoth = 4,
  ppBulletRomanLCParenRight = 5,
  ppBulletRomanLCPeriod = 6,
  ppBulletRomanUCPeriod = 7,
};

enum PpDateTimeFormat : int32_t {
  ppDateTimeFormatMixed = -2,
  ppDateTimeMdyy = 1,
  ppDateTimeddddMMMMddyyyy = 2,
  ppDateTimedMMMMyyyy = 3,
  ppDateTimeMMMMdyyyy = 4,
  ppDateTimedMMMyy = 5,
  ppDateTimeMMMMyy = 6,
  ppDateTimeMMyy = 7,
  ppDateTimeMMddyyHmm = 8,
  ppDateTimeMMddyyhmmAMPM = 9,
  ppDateTimeHmm = 10,
  ppDateTimeHmmss = 11,
  ppDateTimehmmAMPM = 12,
  ppDateTimehmmssAMPM = 13,
};

// Indexes into a colour scheme.
enum PpColorSchemeIndex : int32_t {
  ppSchemeColorMixed = -2,
  // 0 marks a color that is not taken from the scheme; the scheme indexes start at 1.
  ppNotSchemeColor = 0,
  ppBackground = 1,
  ppForeground = 2,
  ppShadow = 3,
  ppTitle = 4,
  ppFill = 5,
  ppAccent1 = 6,
  ppAccent2 = 7,
  ppAccent3 = 8,
};

enum PpSlideShowAdvanceMode : int32_t {
  // The slide show's advance settings; these share the numbers 1 and 2 with PpAdvanceMode below,
  // but the two are separate enumerations.
  ppSlideShowManualAdvance = 1,
  ppSlideShowUseSlideTimings = 2,
  ppSlideShowRehearseNewTimings = 3,
};

enum PpAdvanceMode : int32_t {
  ppAdvanceModeMixed = -2,
  // The per-animation advance mode read by AnimationSettings::AdvanceMode, which falls back to
  // ppAdvanceModeMixed.
  ppAdvanceOnClick = 1,
  ppAdvanceOnTime = 2,
};

// How text is animated: all at once or by paragraph level.
enum PpTextLevelEffect : int32_t {
  ppAnimateLevelMixed = -2,
  ppAnimateLevelNone = 0,
  ppAnimateByFirstLevel = 1,
  ppAnimateBySecondLevel = 2,
  ppAnimateByThirdLevel = 3,
  ppAnimateByFourthLevel = 4,
  ppAnimateByFifthLevel = 5,
  // The all-levels member is 16, not 6, so a level count can't be read from the value.
  ppAnimateByAllLevels = 16,
};

// The color of a colour format: RGB value as Red + Green * 256 + Blue * 65536.
constexpr int32_t RGB(int red, int green, int blue) {
  // Each argument is masked to its low 8 bits before shifting: RGB(255, 128, 0) is 0xFF | 0x80 <<
  // 8 = 0x0080FF = 33023, RGB(256, 0, 0) gives 0, RGB(-1, 0, 0) gives 255, and RGB(255, 255, 255)
  // is 0xFFFFFF, the fill default of DeckBuilder::Rectangle.
  return (red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16);
}

}  // namespace ppt
