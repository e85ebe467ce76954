// The frame-map file: a header record and one record per converted visible slide, telling the
// online service where each slide lies in the movie's frames, its title, thumbnail, notes,
// quiz question and answer choices. Every field ends with "~", every record with "`"; the
// file is Windows-1252 text without line breaks.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "common/FileIO.h"
#include "engine/content/Sound.h"
#include "engine/facade/Settings.h"
#include "engine/pipeline/Converter.h"
#include "engine/pipeline/FramePlan.h"
#include "engine/pipeline/InitialTasks.h"
#include "platform/ppt/Ppt.h"
#include "platform/runtime/Vb.h"

namespace core {
namespace {

constexpr char kFieldEnd = '~';
constexpr char kRecordEnd = '`';
constexpr std::string_view kTagName = "MARV_TAGS";
constexpr std::string_view kGuidItem = "C_GUID=";
constexpr size_t kGuidLength = 38;

// A number with a leading blank when it is not negative (" 12", "-1").
std::string Spaced(int64_t value) { return vb::Str(value); }

void Field(std::string& record, std::string_view text) {
  record += text;
  record += kFieldEnd;
}

std::string WithoutTildes(std::string_view text) { return vb::Replace(text, "~", ""); }

// Notes: "~" and "#" removed, CR LF as "<br><br>", every character the code page places above
// 128 as a blank.
std::string CleanNotes(std::string_view text) {
  std::string cleaned = vb::Replace(vb::Replace(WithoutTildes(text), "\r\n", "<br><br>"), "#", "");
  std::u32string chars = vb::DecodeUtf8(cleaned);
  for (char32_t& c : chars) {
    if (vb::ToCp1252Byte(c) > 128) c = U' ';
  }
  return vb::EncodeUtf8(chars);
}

// The text of a shape, "" when it has no text frame.
std::string ShapeText(ppt::Shape& shape) {
  if (!shape.HasTextFrame()) return {};
  return shape.TextFrame()->TextRange()->Text();
}

// The braced GUID of a choice's tag value. The GUID is the tag's last item, written after the
// choice text, so it is looked for after the last "C_GUID=" (a choice text may hold braces and
// even that key); a hand-made value without the key gives the 38 characters from its last "{".
// "" when the tag holds no GUID.
std::string ChoiceGuid(std::string_view tagValue) {
  size_t start = tagValue.rfind(kGuidItem);
  if (start != std::string_view::npos) {
    start += kGuidItem.size();
    if (start >= tagValue.size() || tagValue[start] != '{') return {};
  } else {
    start = tagValue.rfind('{');
    if (start == std::string_view::npos) return {};
  }
  std::string_view guid = tagValue.substr(start, kGuidLength);
  const size_t close = guid.find('}');
  return std::string(close == std::string_view::npos ? guid : guid.substr(0, close + 1));
}

// Bytes written to the frame-map file of this conversion so far.
size_t gv_MapFileLength = 0;

void WriteRecord(common::FileIO& mapFile, const std::string& record) {
  const std::string ansi = vb::ToCp1252(record);
  if (!mapFile.WriteBytes(vb::Bytes(ansi.begin(), ansi.end()))) {
    vb::Raise(vb::kPathFileAccessError, "The record could not be written to the Swf Map File.");
  }
  gv_MapFileLength += ansi.size();
}

ovra::IOvra& Checked(const std::shared_ptr<ovra::IOvra>& tags) {
  if (!tags) vb::Raise(vb::kObjectVariableNotSet, "No shape tag object is set.");
  return *tags;
}

}  // namespace

bool Converter::WriteFirstMapRecord(std::shared_ptr<common::FileIO>& mapFile) {
  try {
    if (!mapFile) vb::Raise(vb::kObjectVariableNotSet, "No Swf Map File is open.");
    std::string record;
    Field(record, "0");
    Field(record, gv_PresentationHasAudio ? "1" : "0");
    Field(record, gv_IsFinalExam ? "1" : "");
    Field(record, vb::CStr(static_cast<int64_t>(gv_SWFFrameRate)));
    record += kRecordEnd;
    gv_MapFileLength = 0;
    WriteRecord(*mapFile, record);
    return true;
  } catch (const vb::ErrObject& error) {
    vb::Raise(EM_UNEXPECTED_ERROR, "Unexpected error writing first record to Swf Map File " +
                                       std::to_string(error.Number) + error.Description);
  }
  return false;
}

void Converter::WriteSwfMapData(std::shared_ptr<ppt::Slide>& slide,
                                std::shared_ptr<ovra::IOvra>& shapeTags,
                                std::shared_ptr<common::FileIO>& mapFile, int32_t ordinal,
                                const std::string& questionGuid, bool slideHasSound,
                                int32_t soundFrame) {
  try {
    if (!slide) vb::Raise(vb::kObjectVariableNotSet, "No slide is set.");
    if (!mapFile) vb::Raise(vb::kObjectVariableNotSet, "No Swf Map File is open.");
    ovra::IOvra& tags = Checked(shapeTags);
    auto shapes = slide->Shapes();
    // Describes shape j through the tag object and gives its quiz role.
    auto roleOf = [&](int32_t j) {
      tags.SetShape(shapes->Item(j));
      tags.GetTags();
      return tags.ShapeType();
    };

    // The position of the correct choice among the slide's choices; the last one marked wins.
    int32_t correctChoice = 0;
    int32_t choices = 0;
    for (int32_t j = 1; j <= shapes->Count(); ++j) {
      if (roleOf(j) != ovra::ST_CHOICE) continue;
      ++choices;
      auto choice = tags.Choice();
      if (!choice) vb::Raise(vb::kObjectVariableNotSet, "The shape tag object has no choice.");
      if (choice->IsCorrect()) correctChoice = choices;
    }

    std::string notes;
    auto notesPages = slide->NotesPage();
    if (notesPages->Count() > 0 && notesPages->Item(1)->Shapes()->Count() > 0) {
      for (auto shape : notesPages->Item(1)->Shapes()) {
        if (shape->HasTextFrame() && shape->TextFrame()->HasText()) {
          notes += CleanNotes(shape->TextFrame()->TextRange()->Text());
        }
      }
    }

    const std::string number = vb::CStr(static_cast<int64_t>(ordinal));
    std::string record;
    Field(record, Spaced(ordinal));
    Field(record, Spaced(gv_SlideStartFrame));
    Field(record, Spaced(gv_SlideEndFrame));
    Field(record, Spaced(soundFrame));
    Field(record, vb::Replace(GetTitle(slide), "'", "''"));
    Field(record, "Slide" + number + ".jpg");  // the thumbnail's own name
    Field(record, notes);
    Field(record, gv_ConversionFileName);
    // Spelt as the independent audio movie itself is named, so a page on a server that tells
    // letter cases apart finds the file. Whether the movie is written is known only after the
    // main movie: the name's place is kept, and a name without a movie is taken out then.
    std::optional<AudioMovieField> audioMovieField;
    if (gv_AudioType == ovra::AT_INDEPENDENT_AUDIO && slideHasSound) {
      const std::string audioMovie = "Slide" + number + ".swf";
      audioMovieField = AudioMovieField{ordinal, gv_MapFileLength + vb::ToCp1252(record).size(),
                                        audioMovie.size()};
      Field(record, audioMovie);
    } else {
      Field(record, "");
    }

    const std::string soundFlag = slideHasSound ? "1" : "0";
    bool questionFound = false;
    for (int32_t j = 1; j <= shapes->Count() && !questionFound; ++j) {
      if (roleOf(j) != ovra::ST_QUESTION) continue;
      questionFound = true;
      auto question = tags.Question();
      if (!question) vb::Raise(vb::kObjectVariableNotSet, "The shape tag object has no question.");
      std::string text = WithoutTildes(ShapeText(*shapes->Item(j)));
      text = vb::Replace(vb::Replace(text, "\r\n", "<br><br>"), "'", "''");
      Field(record, questionGuid);
      Field(record, Spaced(question->QuestionNumber()));
      Field(record, text);
      Field(record, Spaced(question->QuestionVersion()));
      Field(record, Spaced(int64_t{question->ReviewStart()} - 1));
      Field(record, Spaced(int64_t{question->ReviewEnd()} - 1));
      Field(record, soundFlag);
      Field(record, Spaced(question->Attempts()));
      Field(record, Spaced(correctChoice));
    }
    if (!questionFound) {
      for (std::string_view text : {std::string_view(questionGuid), std::string_view("0"),
                                    std::string_view(), std::string_view("0"), std::string_view("0"),
                                    std::string_view("0"), std::string_view(soundFlag),
                                    std::string_view("0")}) {
        Field(record, text);
      }
      Field(record, Spaced(correctChoice));
    }

    for (int32_t j = 1; j <= shapes->Count(); ++j) {
      if (roleOf(j) != ovra::ST_CHOICE) continue;
      auto shape = shapes->Item(j);
      Field(record, WithoutTildes(ShapeText(*shape)));
      Field(record, ChoiceGuid(shape->Tags()->Item(kTagName)));
    }

    record += kRecordEnd;
    WriteRecord(*mapFile, record);
    // Kept only for a record that was written: the name's place is then in the file.
    if (audioMovieField) gv_AudioMovieFields.push_back(*audioMovieField);
  } catch (const vb::ErrObject& error) {
    const std::string description = "WriteSwfMapData - " + error.Description;
    Events.Fire([&](EngineEvents& sink) { sink.ErrorMsg(error.Number, description); });
  }
}

void DropUnwrittenAudioMovieNames(const std::string& mapPath) {
  std::vector<AudioMovieField> unwritten;
  for (const AudioMovieField& field : gv_AudioMovieFields) {
    if (!gv_WrittenAudioMovies.contains(field.Ordinal)) unwritten.push_back(field);
  }
  if (unwritten.empty()) return;
  common::FileIO file;
  const vb::Bytes bytes = file.OpenFile(mapPath) && file.IsOpen()
                              ? file.ReadBytes(static_cast<int32_t>(std::max<size_t>(gv_MapFileLength, 1)))
                              : vb::Bytes();
  file.CloseFile();
  if (bytes.size() != gv_MapFileLength) {
    vb::Raise(vb::kPathFileAccessError, "The Swf Map File " + mapPath + " could not be read back.");
  }
  std::string text(bytes.begin(), bytes.end());
  // From the back, so the places of the names before stay as they were.
  for (auto field = unwritten.rbegin(); field != unwritten.rend(); ++field) {
    text.erase(field->Offset, field->Length);
  }
  if (!file.CreateNewFile(mapPath) || !file.WriteBytes(vb::Bytes(text.begin(), text.end()))) {
    vb::Raise(vb::kPathFileAccessError, "The Swf Map File " + mapPath + " could not be written.");
  }
  file.CloseFile();
  gv_MapFileLength = text.size();
}

std::string Converter::GetTitle(std::shared_ptr<ppt::Slide>& slide) {
  std::string centreTitle;
  std::string title;
  try {
    if (!slide) return {};
    auto shapes = slide->Shapes();
    const int32_t count = shapes->Count();
    for (int32_t j = 1; j <= count; ++j) {
      try {
        auto shape = shapes->Item(j);
        if (shape->Type() != ppt::msoPlaceholder) continue;
        const int32_t kind = shape->PlaceholderFormat()->Type();
        if (kind != ppt::ppPlaceholderCenterTitle && kind != ppt::ppPlaceholderTitle) continue;
        if (!shape->HasTextFrame() || !shape->TextFrame()->HasText()) continue;
        (kind == ppt::ppPlaceholderCenterTitle ? centreTitle : title) =
            shape->TextFrame()->TextRange()->Text();
      } catch (const vb::ErrObject&) {
        // A shape whose properties can't be read gives no title.
      }
    }
  } catch (const vb::ErrObject&) {
  }
  const std::string& found = centreTitle.empty() ? title : centreTitle;
  return vb::Replace(WithoutTildes(found), "\r\n", " ");
}

}  // namespace core
