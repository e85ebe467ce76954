// The enumerations of the engine's type library: the codes of the three events, the answers
// of the question protocol and the deletion modes of the work files.
#pragma once

#include <cstdint>

#include "platform/swf/ToFlash.h"

namespace core {

// First argument of StatusMsg.
enum euStatusMsg : int32_t {
  SM_BEGIN_CONVERSION = static_cast<int32_t>(0x800401F4),
  SM_PERFORMING_INITIAL_TASKS,
  SM_BEGIN_PROCESSING_SLIDE_BACKGROUNDS,
  SM_PROCESSING_SLIDE_BACKGROUNDS,
  SM_BEGIN_PROCESSING_MASTER_SLIDES,
  SM_PROCESS_SLIDE_MASTER_SHAPE,
  SM_PROCESS_TITLE_MASTER_SHAPE,
  SM_BEGIN_SLIDE,
  SM_BEGIN_SHAPE,
  SM_BEGIN_WRITING_MOVIE,
  SM_BEGIN_RESTORING_PRESENTATION,
  SM_END_RESTORING_PRESENTATION,
  SM_END_WRITING_MOVIE,
  SM_PERFORMING_FINAL_PROCESSES,
  SM_END_SHAPE,
  SM_END_SLIDE,
  SM_END_CONVERSION,
  SM_CONVERSION_ABEND,
  SM_MESSAGE,
  SM_CANCEL_GRACEFULLY,  // 0x80040207
};

// First argument of InfoMsg.
enum euInfoMsg : int32_t {
  IM_UNSUPPORTED_ANIMATION = static_cast<int32_t>(0x800402BC),
  IM_UNSUPPORTED_SOUND_FORMAT,
  IM_UNSUPPORTED_TRANSISTION,
  IM_HIDDEN_SLIDE,
  IM_LINKED_FILE_INACCESSIBLE,
  IM_INVALID_AUDIO_FILE,  // 0x800402C1
};

// First argument of ErrorMsg (which also carries plain run-time error numbers).
enum euErrorMsg : int32_t {
  EM_PRESENTATION_MISSING = static_cast<int32_t>(0x80040258),
  EM_PRESENTATION_READONLY = static_cast<int32_t>(0x80040259),
  EM_PRESENTATION_EMPTY = static_cast<int32_t>(0x8004025A),
  EM_PRESENTATION_UNSAVED = static_cast<int32_t>(0x8004025B),
  EM_PRESENTATION_INVALID_TYPE = static_cast<int32_t>(0x8004025C),
  EM_CANNOT_SAVE = static_cast<int32_t>(0x8004025D),
  EM_DISK_FULL = static_cast<int32_t>(0x8004025E),
  EM_TAG_INVALID = static_cast<int32_t>(0x8004025F),
  EM_TAG_ANSWER_MISSING = static_cast<int32_t>(0x80040260),
  EM_TAG_QUESTION_MISSING = static_cast<int32_t>(0x80040261),
  EM_LEAVE_ROUTINE = static_cast<int32_t>(0x80040263),
  EM_MOVIE_CREATION_FAILED = static_cast<int32_t>(0x80040265),
  EM_UNEXPECTED_ERROR = static_cast<int32_t>(0x80040266),
  EM_SYSTEM_COMMUNICATION_ERROR = static_cast<int32_t>(0x80040267),
  EM_FRAME_LIMIT_EXCEEDED = static_cast<int32_t>(0x80040268),
  EM_USER_CANCEL = static_cast<int32_t>(0x80040269),
};

enum eUserResponse : int32_t { UserUnset = 0, UserYes = 1, UserNo = 2, UserCancel = 3, UserOK = 4 };

enum eDeleteType : int32_t {
  DeleteAllFiles = 0,
  DeleteNonUploadedFiles = 1,
  DeleteAllButSwfFile = 2,
};

enum eAudioType : int32_t { AT_NO_AUDIO = 1, AT_NORMAL_AUDIO = 2, AT_INDEPENDENT_AUDIO = 3 };

// The side a text flies in from: the movie library's own enumeration.
using swf::fp_FlyDirection;
using swf::fTop;
using swf::fTopRight;
using swf::fRight;
using swf::fBottomRight;
using swf::fBottom;
using swf::fBottomLeft;
using swf::fLeft;
using swf::fTopLeft;

}  // namespace core
