// The initial tasks of a conversion and the table of contents.
#include "engine/pipeline/InitialTasks.h"

#include <cctype>

#include "common/FileIO.h"
#include "common/Utilities.h"
#include "engine/content/ContentState.h"
#include "engine/facade/EngineState.h"
#include "engine/facade/FramePlanDump.h"
#include "engine/facade/Settings.h"
#include "engine/facade/WorkFiles.h"
#include "engine/pipeline/Converter.h"
#include "engine/pipeline/FramePlan.h"
#include "platform/pack/Extres.h"
#include "platform/ppt/Ppt.h"
#include "platform/ppt/PresentationFile.h"
#include "platform/runtime/Vb.h"
#include "platform/swf/ToFlash.h"
#include "platform/win/Hooks.h"

namespace core {

std::string gv_MediumThumbFileName;
std::string gv_LargeThumbFileName;
std::string gv_MapFileName;
std::string gv_WorkCopyFileName;
std::string gv_TocFileName;
int32_t gv_SavedViewType = ppt::ppViewNormal;
bool gv_IsFinalExam = false;
float gv_FlyFrames = 0;
double gv_TwipsPerPoint = 20;
TocFile gv_TocFile;

// Puts each value back to its initializer; closing gv_TocFile can still raise error 61 when its
// buffered data can't be written.
void ResetInitialTasksState() {
  gv_MediumThumbFileName.clear();
  gv_LargeThumbFileName.clear();
  gv_MapFileName.clear();
  gv_WorkCopyFileName.clear();
  gv_TocFileName.clear();
  gv_SavedViewType = ppt::ppViewNormal;
  gv_IsFinalExam = false;
  gv_FlyFrames = 0;
  gv_TwipsPerPoint = 20;
  gv_TocFile.Close();
}

// ---- Table of contents -------------------------------------------------------------------

TocFile::~TocFile() {
  // Unlike Close, the destructor reports no failure of fclose.
  if (file_) std::fclose(file_);
}

bool TocFile::Open(const std::string& path) {
  // Reopening first closes a file still open, ignoring that close's result; "wb" empties an
  // existing file.
  if (file_) std::fclose(file_);
  file_ = std::fopen(path.c_str(), "wb");
  return file_ != nullptr;
}

void TocFile::WriteLine(const std::string& line) {
  if (!file_) vb::Raise(52, "The table of contents is not open.");
  // Each line is converted to Windows-1252 and ended by CR LF before writing; a short write raises
  // the disk-full error.
  const std::string bytes = vb::ToCp1252(line) + "\r\n";
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    vb::Raise(vb::kDiskFull, "The table of contents can't be written.");
  }
}

void TocFile::FileLine(const std::string& fileName, const std::string& entryName) {
  // For example, FileLine("a.jpg", "THUMB") writes "a.jpg,THUMB" and ValueLine(12, "Slides")
  // writes "12,#Slides".
  WriteLine(fileName + "," + entryName);
}

void TocFile::ValueLine(int64_t value, const std::string& key) {
  WriteLine(std::to_string(value) + ",#" + key);
}

void TocFile::Close() {
  if (!file_) return;
  // file_ is cleared before raising, so a second Close or the destructor doesn't close the same
  // handle again.
  const bool failed = std::fclose(file_) != 0;
  file_ = nullptr;
  if (failed) vb::Raise(vb::kDiskFull, "The table of contents can't be written.");
}

// ---- The initial tasks ---------------------------------------------------------------------

namespace {

[[noreturn]] void RaisePackageError(int32_t number, const std::string& text) {
  // A zero number means the library gave none, so the path/file access error is raised instead.
  vb::Raise(number != 0 ? number : vb::kPathFileAccessError, text);
}

}  // namespace

void AddPackageEntry(const std::string& filePath, const std::string& entryName) {
  // A zero result from AddFile is taken as failure.
  if (pack::AddFile(filePath, entryName, 1) == 0) {
    RaisePackageError(pack::LastResErrorNumber(), "The file " + filePath +
                                                      " could not be added to the package as " +
                                                      entryName + ": " + pack::LastResError());
  }
}

void BuildPackage(const std::string& packagePath) {
  // The error number and text are taken before CloseRes, and CloseRes runs whether or not the
  // build succeeded, so the package is ended on both paths.
  const bool built = pack::Build(packagePath, 0) != 0;
  const int32_t number = pack::LastResErrorNumber();
  const std::string text = "The package " + packagePath + " could not be written: " + pack::LastResError();
  pack::CloseRes();
  if (!built) RaisePackageError(number, text);
}

namespace {

std::string UpperEnding(const std::string& text, size_t count) {
  // A text shorter than count is returned whole; for example "deck.pps" with count 4 gives ".PPS".
  std::string end = text.size() >= count ? text.substr(text.size() - count) : text;
  for (char& c : end) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return end;
}

template <typename T>
T& Checked(const std::shared_ptr<T>& ref, const char* what) {
  // An empty pointer raises "object variable not set" with the name of what was missing.
  if (!ref) vb::Raise(vb::kObjectVariableNotSet, std::string("No ") + what + " is set.");
  return *ref;
}

// Index 0 is empty so that entry i holds numeral i, from 1 to 20.
const char* const kRoman[21] = {"",   "I",   "II",   "III", "IV",  "V",    "VI",
                                "VII", "VIII", "IX", "X",   "XI",  "XII",  "XIII",
                                "XIV", "XV",  "XVI", "XVII", "XVIII", "XIX", "XX"};

void DebugBox(const std::string& text) {
  // Message boxes appear only while gv_DebugOn is set.
  if (gv_DebugOn) win::MsgBox(text);
}

}  // namespace

bool Converter::it_InitialConversionTasks(std::shared_ptr<common::FileIO>& mapFile,
                                          std::shared_ptr<ppt::Presentation>& presentation,
                                          std::shared_ptr<ppt::Application>& application,
                                          std::shared_ptr<ovra::IOvraPres>& presTags,
                                          std::shared_ptr<ppt::Slide>& slideVar,
                                          std::shared_ptr<ppt::Shape>& shapeVar) {
  // Reports the step's progress out of 100 to every listener of Events.
  auto progress = [this](int32_t value) {
    Events.Fire([&](EngineEvents& e) { e.StatusMsg(SM_PERFORMING_INITIAL_TASKS, value, 100); });
  };
  // Any vb::ErrObject raised by the steps below goes to ReportStepFailure and the method returns
  // false.
  try {
    ppt::Presentation& pres = Checked(presentation, "presentation");
    ppt::Application& app = Checked(application, "presentation program");

    const std::string ending = UpperEnding(pres.FullName(), 4);
    // The ending is compared uppercased, so "deck.pps" is rejected as well as "DECK.PPS".
    if (ending == ".PPS" || ending == ".POT" || ending == ".HTM") {
      Events.Fire([](EngineEvents& e) {
        e.ErrorMsg(EM_PRESENTATION_INVALID_TYPE,
                   "Error in it_InitialConversionTasks() - Presentation file must be a type .PPT");
      });
      return false;
    }
    // The user's file exactly as it is named: the restore reopens it by this name.
    PresFileName = pres.Name();
    // Trailing slashes are trimmed, but a folder of just "/" keeps its slash.
    PresFolder = pres.Path();
    while (PresFolder.size() > 1 && PresFolder.back() == '/') PresFolder.pop_back();
    // Read for every conversion: the slide size may have changed since the last one.
    StageHeight = vb::CLng(pres.PageSetup()->SlideHeight());
    StageWidth = vb::CLng(pres.PageSetup()->SlideWidth());
    if (pres.ReadOnly()) {
      Events.Fire([](EngineEvents& e) {
        e.ErrorMsg(EM_PRESENTATION_READONLY,
                   "Error in it_InitialConversionTasks() - Presentation is read-only.");
      });
      return false;
    }
    // A cancel that came while the presentation opened (it reads its pictures through) is
    // taken before anything of the conversion is made: the driver's test point after these
    // tasks finds it, and the user's presentation is opened again as after any cancel.
    win::DoEvents();
    // A cancel returns true with no work files made yet, leaving the driver to act on
    // gv_CancelConversion.
    if (gv_CancelConversion) return true;
    progress(10);

    // Earlier work files are removed before the new names are taken.
    if (gv_DeleteWorkFiles) RemoveWorkFiles(DeleteAllFiles);
    common::FileIO names;
    // Each work file gets a temporary name with the given extension in gv_TempFolder and is
    // registered through AddWorkFile; only the bare name is returned.
    auto workFile = [&](const std::string& extension) {
      std::string folder = gv_TempFolder;
      const std::string name = names.GetTempName(folder, extension) + extension;
      AddWorkFile(gv_TempFolder + name);
      return name;
    };
    gv_ConversionFileName = workFile(".SWF");
    gv_ThumbnailFileName = workFile(".JPG");
    gv_MediumThumbFileName = workFile(".JPG");
    gv_LargeThumbFileName = workFile(".JPG");
    gv_MapFileName = workFile(".TXT");
    gv_WorkCopyFileName = workFile(".PPT");
    gv_PackageFileName = workFile(".ZVK");
    gv_TocFileName = workFile(".TXT");

    // A map file object is created only when the caller passed none.
    if (!mapFile) mapFile = std::make_shared<common::FileIO>();
    mapFile->CreateNewFile(gv_TempFolder + gv_MapFileName);
    pack::OpenRes(gv_TempFolder + gv_PackageFileName);
    // By this point the package is already open, so a TOC that can't be created raises with the
    // package still open.
    if (!gv_TocFile.Open(gv_TempFolder + gv_TocFileName)) {
      vb::Raise(vb::kPathFileAccessError,
                "The table of contents " + gv_TempFolder + gv_TocFileName + " can't be created.");
    }
    DebugBox("Successfully opened ZVK file and TOC file.");
    progress(20);

    ResetBandCounters();
    // For example, a frame rate of 12 gives 7.2 fly-in frames.
    gv_FlyFrames = static_cast<float>(gv_SWFFrameRate) * 0.6f;
    gv_TwipsPerPoint = 20;
    gv_UserResponse = UserUnset;
    // The list restarts with a single empty entry.
    gv_BackgroundFiles.assign(1, std::string());
    ResetContentState();
    // Each list gets 21 entries with index 0 empty; for example, index 4 becomes "IV", "iv", "D"
    // and "d", and index 20 becomes "XX", "xx", "T" and "t".
    UpperRomanNumerals.assign(21, std::string());
    LowerRomanNumerals.assign(21, std::string());
    UpperLetters.assign(21, std::string());
    LowerLetters.assign(21, std::string());
    for (int i = 1; i <= 20; ++i) {
      UpperRomanNumerals[i] = kRoman[i];
      LowerRomanNumerals[i] = kRoman[i];
      for (char& c : LowerRomanNumerals[i]) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      UpperLetters[i] = std::string(1, static_cast<char>('A' + i - 1));
      LowerLetters[i] = std::string(1, static_cast<char>('a' + i - 1));
    }
    progress(30);

    const std::string workCopy = gv_TempFolder + gv_WorkCopyFileName;
    DebugBox("Saving pres as " + workCopy);
    // Its saves leave the deck's media in the deck: each costs the presentation's text.
    ppt::MarkWorkingCopy(pres, workCopy);
    // The save goes to the temp folder's copy, so the steps after it change that copy and not the
    // user's file.
    pres.SaveAs(workCopy, ppt::ppSaveAsDefault, ppt::msoTriStateMixed);
    DebugBox("Successfully saved " + workCopy);
    // A deck re-opened by the last conversion's restore: its pictures read side by side now,
    // before the first draw, and not one after another as the slides are drawn.
    pres.CheckDeferredPictures();
    // A failed frame plan ends the tasks with false without raising.
    if (!BuildFramePlan(presentation, slideVar, shapeVar)) return false;
    progress(40);

    // A zero movie handle means the movie could not be started.
    if (StartNewMovie() == 0) vb::Raise(EM_MOVIE_CREATION_FAILED, "Swf Movie Creation Failed");
    // The new movie starts counting frames from 0.
    FrameCount = 0;
    swf::SetBackground(MovieHandle, 0xFFFFFF);
    swf::SetJPEGQuality(gv_JPGQuality);
    swf::SetMagickPath(EngineLibraryFolder());

    // Frame 1 (frame 2 after a first frame that only stops): the movie's variables.
    auto setVariable = [this](const std::string& name, const std::string& value) {
      // Name is pushed before value because the SWF SetVariable action pops the value first and
      // then the name.
      BufferFrameAction(swf::ActionPushString(name));
      BufferFrameAction(swf::ActionPushString(value));
      BufferFrameAction(swf::ActionSetVariable());
    };
    // With gv_ShowFrameCount set, AddFrame gets -1 and the presentation; otherwise it gets 0 and
    // no presentation.
    auto frameNumberFlag = [](std::shared_ptr<ppt::Presentation>& p) {
      return std::pair<int16_t, std::shared_ptr<ppt::Presentation>>(
          gv_ShowFrameCount ? int16_t{-1} : int16_t{0}, gv_ShowFrameCount ? p : nullptr);
    };
    // Under the Zrb logic, frame 1 only stops, and the variables below go into frame 2; otherwise
    // frame 1 plays on and holds them.
    if (gv_UseZrbLogic) {
      BufferFrameAction(swf::ActionStop());
      const auto [flag, p] = frameNumberFlag(presentation);
      AddFrame("", flag, p);
    } else {
      BufferFrameAction(swf::ActionPlay());
    }
    setVariable("PresGUID", common::NewGuidString());
    // Loads /percent.swf into level 1 from the same frame.
    BufferFrameAction(swf::ActionGetURL("/percent.swf", "_level1"));
    setVariable("VerMajor", std::to_string(EngineVersionMajor()));
    setVariable("VerMinor", std::to_string(EngineVersionMinor()));
    setVariable("VerRevision", std::to_string(EngineVersionRevision()));
    setVariable("MvFrameRate", std::to_string(gv_SWFFrameRate));
    setVariable("MvHeight", std::to_string(StageHeight));
    setVariable("MvWidth", std::to_string(StageWidth));
    // The tracking address is loaded into level 2 only when neither the Zrb logic nor
    // gv_SuppressTracking is on.
    if (!gv_UseZrbLogic && !gv_SuppressTracking) {
      BufferFrameAction(swf::ActionPushString(gv_TrackingURL));
      BufferFrameAction(swf::ActionPushString("_level2"));
      BufferFrameAction(swf::ActionGetURL2(2));
    }
    {
      const auto [flag, p] = frameNumberFlag(presentation);
      AddFrame("", flag, p);
    }
    progress(50);

    // The active window's view is saved here, before the view is changed below.
    gv_SavedViewType = app.ActiveWindow()->ViewType();
    gv_PptMajorVersion = common::MajorVersion(app.Version());
    DebugBox("Office Object Model Version =" + std::to_string(gv_PptMajorVersion));
    progress(60);

    // Major version 8 gets the slide view; every other version gets the normal view.
    app.ActiveWindow()->SetViewType(gv_PptMajorVersion == 8 ? ppt::ppViewSlide : ppt::ppViewNormal);
    DebugBox(std::string("gv_ProcOpt_TrailingProfessionalSlide=") +
             (gv_ProcOpt_TrailingProfessionalSlide ? "True" : "False"));
    progress(80);

    // The options the presentation carries in its own tag override the settings, from this
    // conversion on.
    ovra::IOvraPres& tags = Checked(presTags, "presentation tag object");
    tags.SetPresentation(presentation);
    tags.GetTags();
    // An audio type of 0 keeps the setting; for the three flags, 1 keeps the setting, 0 turns it
    // off and any other value turns it on, so IncludeNavButtons of 2 sets gv_IncludeNavButtons
    // true.
    if (tags.AudioType() != 0) gv_AudioType = tags.AudioType();
    if (tags.IncludeNavButtons() != 1) gv_IncludeNavButtons = tags.IncludeNavButtons() != 0;
    if (tags.IncludeSlideCounter() != 1) gv_IncludeSlideCounter = tags.IncludeSlideCounter() != 0;
    if (tags.AddSpecialTransparentBrowserButton() != 1) {
      gv_AddTransparentBrowserButton = tags.AddSpecialTransparentBrowserButton() != 0;
    }
    // A tag of 0 or 1 gives false; any other value marks the movie as a final exam.
    gv_IsFinalExam = tags.IsFinalExam() != 1 && tags.IsFinalExam() != 0;

    progress(100);
    // The platform code is only reported, and only while debugging is on.
    if (gv_OSPlatform == 0) DebugBox("Windows Version = Win95s");
    if (gv_OSPlatform == 1) DebugBox("Windows Version = Win98");
    if (gv_OSPlatform == 2) DebugBox("Windows Version = WinNT / Win2k / WinXP");
    return true;
  } catch (const vb::ErrObject& error) {
    ReportStepFailure(error);
  }
  // Reached only after a raised error has been reported.
  return false;
}

}  // namespace core
