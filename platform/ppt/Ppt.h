// The presentation program's object model (namespace ppt).
//
// Conventions of the C++ form of the model:
// - Every object is held by std::shared_ptr; a member returning an object never returns
//   nullptr (failures raise vb::ErrObject).
// - A property X is read with X() and written with SetX(value); methods keep their names
//   (Add, Delete, Copy, Paste, ZOrder, Ungroup, SaveAs ...).
// - Collections are 1-based: Count(), Item(i) (also operator()), and range-for over the
//   collection's shared pointer (for (auto s : slide->Shapes())), which walks the live
//   collection by index as the program's enumerator does.
// - Booleans that the program gives as MsoTriState (-1 true, 0 false, -2 mixed) are int32_t;
//   plain flags are bool. Colours are RGB values (red + green * 256 + blue * 65536).
// - Objects of a closed presentation, a deleted slide or a deleted shape raise
//   kErrObjectGone when used; nothing dangles.
// - Laid-out text (Lines, Bound*, AutoSize) comes from platform/ppt/layout, Slide.Export from
//   platform/ppt/render.
#pragma once

#include "platform/ppt/Application.h"
#include "platform/ppt/DeckBuilder.h"
#include "platform/ppt/Effects.h"
#include "platform/ppt/Enums.h"
#include "platform/ppt/Fields.h"
#include "platform/ppt/Formats.h"
#include "platform/ppt/Object.h"
#include "platform/ppt/Presentation.h"
#include "platform/ppt/Shapes.h"
#include "platform/ppt/Slides.h"
#include "platform/ppt/Tags.h"
#include "platform/ppt/Text.h"
