/*
 * Implements the slide's shape collection and the Shape object. Each Shapes Add method builds a
 * detached shape with Make, sets defaults for its kind, then passes it to Place. Place gives it
 * the slide's next id and a default name, attaches it to the slide, appends it at the front of the
 * z-order and reports the change. ShapeRange holds a fixed list of shapes; Group, Ungroup and
 * Delete move shapes between a slide's list and a group's children, keeping owner links and lists
 * in step. Copy, Cut and Paste pass clones through the application's model clipboard.
 */
#include "platform/ppt/Shapes.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>

#include "platform/audio/Audio.h"
#include "platform/ppt/Internal.h"
#include "platform/ppt/layout/TextLayout.h"

namespace ppt {

namespace {

// Walks slide to presentation to application and returns null when the slide or its presentation
// is missing, so Paste and Copy can raise their own message.
std::shared_ptr<Application> AppOf(const std::shared_ptr<SlideBase>& slide) {
  if (!slide) return nullptr;
  auto pres = slide->Parent();
  return pres ? pres->Application() : nullptr;
}

// Only '/' counts as a separator: "a/b/c.wav" gives "c.wav", a path with no slash comes back
// whole, and a trailing slash gives "".
std::string BaseName(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The extension is taken from the base name, so a dot in a folder name doesn't count:
// "dir.x/Song.MP3" gives "mp3" and "dir.x/readme" gives "".
std::string LowerExt(const std::string& path) {
  std::string name = BaseName(path);
  auto dot = name.find_last_of('.');
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// The list that holds a shape: a slide's shapes, or a group's or table's children. Null for a null
// owner or any other kind, which ZOrderPosition reports as 0 and ZOrder treats as nothing to do.
std::vector<std::shared_ptr<Shape>>* ListOf(const std::shared_ptr<detail::Node>& owner) {
  if (auto s = std::dynamic_pointer_cast<SlideBase>(owner)) return &s->data().shapes;
  if (auto g = std::dynamic_pointer_cast<Shape>(owner)) return &g->data().children;
  return nullptr;
}

// The slide's next shape id and a name such as "Text Box 3".
void Name(SlideBase& slide, Shape::Data& d, const std::string& base) {
  // The parent takes an id before its children, and every nested shape draws from the same slide
  // counter, so ids stay unique across the whole tree. With counter 3 and base "Text Box" an
  // unnamed shape becomes "Text Box 3".
  d.id = slide.data().nextShapeId++;
  if (d.name.empty()) d.name = base + " " + std::to_string(d.id);
  // Children keep any name they already have, so table cells keep "Cell r,c" and cloned members
  // keep the names they were copied with.
  for (auto& c : d.children) Name(slide, c->data(), "");
}

// Zero passes, so a horizontal line of height 0 is allowed; only a negative size raises.
void CheckGeometry(float width, float height) {
  if (width < 0 || height < 0) vb::Raise(vb::kInvalidProcedureCall, "A shape's width and height can't be negative.", "ppt");
}

}  // namespace

// ---- PlaceholderFormat ------------------------------------------------------------------

PlaceholderFormat::PlaceholderFormat(std::shared_ptr<Shape> shape) : shape_(std::move(shape)) {}
// The placeholder type is stored on the wrapped shape itself, so this wrapper holds no state of
// its own.
int32_t PlaceholderFormat::Type() const {
  shape_->CheckAlive();
  return shape_->data().placeholderType;
}
int32_t PlaceholderFormat::ContainedType() const {
  shape_->CheckAlive();
  return shape_->data().containedType;
}

// ---- Shapes -----------------------------------------------------------------------------

Shapes::Shapes(std::shared_ptr<SlideBase> slide) : slide_(std::move(slide)) {}

int32_t Shapes::Count() const {
  slide_->CheckAlive();
  return static_cast<int32_t>(slide_->data().shapes.size());
}

// The index is 1-based: index 1 reads shapes[0], and 0 or Count()+1 raises through RaiseIndex.
// Count has already checked the slide.
std::shared_ptr<Shape> Shapes::Item(int32_t index) const {
  int32_t n = Count();
  if (index < 1 || index > n) detail::RaiseIndex(index, n);
  return slide_->data().shapes[index - 1];
}

// The match ignores case and returns the first hit from the back of the z-order, since SetName
// doesn't keep names unique.
std::shared_ptr<Shape> Shapes::Item(const std::string& name) const {
  slide_->CheckAlive();
  for (auto& s : slide_->data().shapes)
    if (vb::EqualsNoCase(s->data().name, name)) return s;
  vb::Raise(vb::kSubscriptOutOfRange, "No shape has the name \"" + name + "\".", "ppt");
}

std::shared_ptr<SlideBase> Shapes::Parent() const {
  slide_->CheckAlive();
  return slide_;
}

namespace {
// Naming comes first so the shape's id is set before it joins the list. Appending puts the new
// shape at the end of the list, which ZOrder treats as the front.
std::shared_ptr<Shape> Place(const std::shared_ptr<SlideBase>& slide, std::shared_ptr<Shape> shape,
                             const std::string& base) {
  slide->CheckAlive();
  Name(*slide, shape->data(), base);
  shape->Attach(slide);
  slide->data().shapes.push_back(shape);
  slide->Changed();
  return shape;
}
// Returns a shape with no owner, id or name; only the size is checked. autoShapeType starts as
// msoShapeMixed, and text boxes, autoshapes and table cells replace it.
std::shared_ptr<Shape> Make(int32_t type, float left, float top, float width, float height) {
  CheckGeometry(width, height);
  auto s = std::make_shared<Shape>();
  auto& d = s->data();
  d.type = type;
  d.autoShapeType = msoShapeMixed;
  d.left = left;
  d.top = top;
  d.width = width;
  d.height = height;
  return s;
}
}  // namespace

std::shared_ptr<Shape> Shapes::AddTextbox(int32_t orientation, float left, float top, float width, float height) {
  slide_->CheckAlive();
  // The orientation must lie between the two named constants inclusive; any value outside that
  // range raises before a shape is made.
  if (orientation < msoTextOrientationHorizontal || orientation > msoTextOrientationHorizontalRotatedFarEast)
    vb::Raise(vb::kInvalidProcedureCall, "Unknown text orientation.", "ppt");
  auto s = Make(msoTextBox, left, top, width, height);
  auto& d = s->data();
  d.autoShapeType = msoShapeRectangle;
  d.hasTextFrame = true;
  d.text.orientation = orientation;
  // A text box grows to fit its text and wraps it, and has no fill or outline.
  d.text.autoSize = ppAutoSizeShapeToFitText;
  d.text.wordWrap = true;
  d.fill.visible = false;
  d.line.visible = false;
  return Place(slide_, s, "Text Box");
}

std::shared_ptr<Shape> Shapes::AddShape(int32_t type, float left, float top, float width, float height) {
  slide_->CheckAlive();
  // Only values below 1 are refused, so any positive autoshape type is stored as given.
  if (type < 1) vb::Raise(vb::kInvalidProcedureCall, "Unknown autoshape type.", "ppt");
  auto s = Make(msoAutoShape, left, top, width, height);
  auto& d = s->data();
  d.autoShapeType = type;
  d.hasTextFrame = true;
  d.text.autoSize = ppAutoSizeNone;
  d.text.verticalAnchor = msoAnchorMiddle;  // an autoshape's text sits in its middle
  d.text.body.paras[0].alignment = ppAlignCenter;
  // The fill takes the slide's scheme colour and records the scheme index with it, so the colour
  // is known to come from the scheme.
  d.fill.foreColor = {slide_->data().scheme[ppFill], ppFill};
  // Only msoShapeOval is named "Oval"; every other autoshape type is named "Rectangle".
  return Place(slide_, s, type == msoShapeOval ? "Oval" : "Rectangle");
}

std::shared_ptr<Shape> Shapes::AddLine(float beginX, float beginY, float endX, float endY) {
  slide_->CheckAlive();
  // The box is the rectangle spanned by the two ends, and the flips keep the direction. From
  // (100,50) to (20,80): left 20, top 50, width 80, height 30, hflip true, vflip false.
  auto s = Make(msoLine, std::min(beginX, endX), std::min(beginY, endY), std::abs(endX - beginX),
                std::abs(endY - beginY));
  auto& d = s->data();
  d.hflip = endX < beginX;
  d.vflip = endY < beginY;
  d.fill.visible = false;
  return Place(slide_, s, "Line");
}

std::shared_ptr<Shape> Shapes::AddPlaceholder(int32_t type, float left, float top, float width, float height) {
  slide_->CheckAlive();
  if (type < ppPlaceholderTitle || type > ppPlaceholderDate)
    vb::Raise(vb::kInvalidProcedureCall, "Unknown placeholder type.", "ppt");
  auto s = Make(msoPlaceholder, left, top, width, height);
  auto& d = s->data();
  d.placeholderType = type;
  // Chart, bitmap, media clip, org chart and table placeholders hold a picture and get no text
  // frame; every other type in range holds text.
  bool text = type != ppPlaceholderChart && type != ppPlaceholderBitmap && type != ppPlaceholderMediaClip &&
              type != ppPlaceholderOrgChart && type != ppPlaceholderTable;
  d.hasTextFrame = text;
  d.containedType = text ? msoTextBox : msoPicture;
  d.fill.visible = false;
  d.line.visible = false;
  // Titles get 44-point centred text and body kinds get 32-point bulleted text. Types at or after
  // ppPlaceholderSlideNumber in value get 14 points; the rest keep the default size.
  bool title = type == ppPlaceholderTitle || type == ppPlaceholderCenterTitle || type == ppPlaceholderVerticalTitle;
  if (title) {
    d.text.body.formats[0].font.size = 44;
    d.text.body.paras[0].alignment = ppAlignCenter;
  } else if (type == ppPlaceholderBody || type == ppPlaceholderObject || type == ppPlaceholderVerticalBody) {
    d.text.body.formats[0].font.size = 32;
    d.text.body.paras[0].bullet.visible = true;
    d.text.body.paras[0].bullet.type = ppBulletUnnumbered;
  } else if (type >= ppPlaceholderSlideNumber) {
    d.text.body.formats[0].font.size = 14;
  }
  // The table is indexed directly by the type, so its order must follow the placeholder type
  // constants; slot 0 is unused.
  static const char* names[] = {"", "Title", "Text Placeholder", "Title", "Subtitle", "Vertical Title",
                                "Vertical Text", "Content Placeholder", "Chart Placeholder", "Picture Placeholder",
                                "Media Placeholder", "Diagram Placeholder", "Table Placeholder",
                                "Slide Number Placeholder", "Header Placeholder", "Footer Placeholder",
                                "Date Placeholder"};
  return Place(slide_, s, names[type]);
}

std::shared_ptr<Shape> Shapes::AddPicture(const std::string& fileName, float left, float top, float width, float height) {
  slide_->CheckAlive();
  // The file is read whole and only its bytes go on; the file name is not kept with the picture.
  return AddPictureFromData(detail::ReadWholeFile(fileName), left, top, width, height);
}

std::shared_ptr<Shape> Shapes::AddPictureFromData(std::vector<uint8_t> data, float left, float top, float width, float height) {
  return AddPictureFromMedia(detail::MediaPart::Of(std::move(data)), left, top, width, height);
}

std::shared_ptr<Shape> Shapes::AddPictureFromMedia(detail::Media part, float left, float top, float width, float height) {
  slide_->CheckAlive();
  // A null part becomes an empty one, so a picture's data is never null. The format is sniffed
  // before the part is moved into the shape.
  if (!part) part = detail::MediaPart::Of(std::vector<uint8_t>());
  auto s = Make(msoPicture, left, top, width, height);
  auto& d = s->data();
  d.picture.format = detail::SniffPictureFormat(part);
  d.picture.data = std::move(part);
  d.fill.visible = false;
  d.line.visible = false;
  return Place(slide_, s, "Picture");
}

std::shared_ptr<Shape> Shapes::AddMediaObject(const std::string& fileName, float left, float top, float width, float height) {
  slide_->CheckAlive();
  // The file name becomes sourceFullName, which decides sound versus movie when the content
  // doesn't, and becomes the shape's name.
  return AddMediaObjectFromData(detail::ReadWholeFile(fileName), fileName, left, top, width, height);
}

std::shared_ptr<Shape> Shapes::AddMediaObjectFromData(std::vector<uint8_t> data, const std::string& sourceFullName,
                                                      float left, float top, float width, float height) {
  return AddMediaObjectFromMedia(detail::MediaPart::Of(std::move(data)), sourceFullName, left, top, width, height);
}

std::shared_ptr<Shape> Shapes::AddMediaObjectFromMedia(detail::Media part, const std::string& sourceFullName, float left,
                                                       float top, float width, float height) {
  slide_->CheckAlive();
  if (!part) part = detail::MediaPart::Of(std::vector<uint8_t>());
  auto s = Make(msoMedia, left, top, width, height);
  auto& d = s->data();
  // A shape counts as a sound when this sniff finds a sound type, when the audio library reports a
  // sound-only format, or when the extension is in the list below. Otherwise it is a movie.
  d.media.soundType = detail::SniffSoundType(part, sourceFullName);
  static const char* sounds[] = {"wav", "mid", "midi", "rmi", "mp3", "wma", "aif", "aiff", "au", "snd"};
  std::string ext = LowerExt(sourceFullName);
  // Told by its content (a format that holds only sound), else by its name; a part found
  // damaged here is told by its name, and the conversion says what is wrong with it.
  std::optional<audio::OtherFormat> other;
  try {
    // Only the first 65536 bytes of the part are inspected.
    other = audio::OtherSoundFormat(part->Head(64 << 10));
  } catch (const std::runtime_error&) {
  }
  bool sound = d.media.soundType != ppSoundNone || (other && other->soundOnly) ||
               std::find(std::begin(sounds), std::end(sounds), ext) != std::end(sounds);
  d.media.mediaType = sound ? ppMediaTypeSound : ppMediaTypeMovie;
  d.media.sourceFullName = sourceFullName;
  d.media.data = std::move(part);
  d.fill.visible = false;
  d.line.visible = false;
  // The name gets the id added: a source of "media/intro.mp4" becomes "intro.mp4 4", and an empty
  // source gives "Media 4".
  return Place(slide_, s, BaseName(sourceFullName).empty() ? "Media" : BaseName(sourceFullName));
}

std::shared_ptr<Shape> Shapes::AddTable(int32_t rows, int32_t columns, float left, float top, float width, float height) {
  slide_->CheckAlive();
  // Both counts must lie in 1 to 75; zero rows or 76 columns raise before any shape is made.
  if (rows < 1 || columns < 1 || rows > 75 || columns > 75)
    vb::Raise(vb::kInvalidProcedureCall, "A table has 1 to 75 rows and columns.", "ppt");
  auto t = Make(msoTable, left, top, width, height);
  auto& d = t->data();
  d.rows = rows;
  d.columns = columns;
  d.fill.visible = false;
  d.line.visible = false;
  // Cells split the box evenly. Width 300 with 3 columns gives cw 100, so the cell at 0-based row
  // 1, column 2 sits at left+200, top+rh.
  float cw = width / columns, rh = height / rows;
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < columns; ++c) {
      auto cell = Make(msoTextBox, left + c * cw, top + r * rh, cw, rh);
      auto& cd = cell->data();
      cd.autoShapeType = msoShapeRectangle;
      cd.hasTextFrame = true;
      cd.fill.visible = false;
      cd.name = "Cell " + std::to_string(r + 1) + "," + std::to_string(c + 1);
      // Cells are stored row-major, as Table::Cell's index expects. They are attached before
      // Place, so they take their ids after the table's.
      cell->Attach(t);
      d.children.push_back(cell);
    }
  return Place(slide_, t, "Table");
}

std::shared_ptr<Shape> Shapes::AddOLEObject(float left, float top, float width, float height, const std::string& className) {
  slide_->CheckAlive();
  auto s = Make(msoEmbeddedOLEObject, left, top, width, height);
  s->data().oleProgId = className;
  return Place(slide_, s, "Object");
}

std::shared_ptr<ShapeRange> Shapes::Paste() {
  slide_->CheckAlive();
  auto app = AppOf(slide_);
  // A missing application and an empty clipboard raise the same error.
  if (!app || app->ModelClipboard().shapes.empty())
    detail::RaiseRequest("Shapes.Paste: the clipboard holds no shapes.");
  std::vector<std::shared_ptr<Shape>> out;
  for (auto& c : app->ModelClipboard().shapes) {
    auto s = c->Clone();
    // The clipboard keeps its own clones, so Paste can be repeated. Each pasted copy loses its
    // name so Place gives it a fresh id and name.
    s->data().name.clear();
    // The base name is the old name up to its last space: "Rectangle 5" pastes as "Rectangle 9". A
    // name with no space, such as "Logo", is kept whole and becomes "Logo 9".
    out.push_back(Place(slide_, s, c->data().name.substr(0, c->data().name.find_last_of(' '))));
  }
  return std::make_shared<ShapeRange>(out);
}

std::shared_ptr<ShapeRange> Shapes::Range(std::initializer_list<int32_t> indexes) const {
  return Range(std::vector<int32_t>(indexes));
}
// Each index goes through Item, so a bad index raises before a range exists. A repeated index puts
// the same shape in the range twice.
std::shared_ptr<ShapeRange> Shapes::Range(const std::vector<int32_t>& indexes) const {
  std::vector<std::shared_ptr<Shape>> out;
  for (int32_t i : indexes) out.push_back(Item(i));
  return std::make_shared<ShapeRange>(out);
}
std::shared_ptr<ShapeRange> Shapes::Range() const {
  slide_->CheckAlive();
  // A copy of the list taken now; shapes added later aren't in it.
  return std::make_shared<ShapeRange>(slide_->data().shapes);
}

// ---- ShapeRange, GroupShapes, Table -----------------------------------------------------

ShapeRange::ShapeRange(std::vector<std::shared_ptr<Shape>> shapes) : shapes_(std::move(shapes)) {}
int32_t ShapeRange::Count() const { return static_cast<int32_t>(shapes_.size()); }
// The member is checked only when it is read, so Count still counts a member that was deleted
// after the range was made.
std::shared_ptr<Shape> ShapeRange::Item(int32_t index) const {
  if (index < 1 || index > Count()) detail::RaiseIndex(index, Count());
  shapes_[index - 1]->CheckAlive();
  return shapes_[index - 1];
}
void ShapeRange::Delete() {
  for (auto& s : shapes_) s->Delete();
}

std::shared_ptr<Shape> ShapeRange::Group() {
  // Group needs at least two members, all on the first member's slide and none already inside a
  // group or table.
  if (shapes_.size() < 2) detail::RaiseRequest("Group needs at least two shapes.");
  auto slide = shapes_.front()->Parent();
  for (auto& s : shapes_) {
    s->CheckAlive();
    if (s->Parent() != slide || s->ParentGroup()) detail::RaiseRequest("Group: the shapes must be on one slide and not in a group.");
  }
  auto& list = slide->data().shapes;
  size_t front = 0;
  // The group's box is the union of the members' boxes. Shapes at (10,10,50,20) and (40,0,30,30)
  // give l 10, t 0, r 70, b 30, so the group is (10,0,60,30).
  float l = 1e30f, t = 1e30f, r = -1e30f, b = -1e30f;
  for (auto& s : shapes_) {
    auto& d = s->data();
    l = std::min(l, d.left);
    t = std::min(t, d.top);
    r = std::max(r, d.left + d.width);
    b = std::max(b, d.top + d.height);
    // front ends as the highest list position of any member, which is the frontmost member.
    front = std::max(front, static_cast<size_t>(std::find(list.begin(), list.end(), s) - list.begin()));
  }
  auto g = Make(msoGroup, l, t, r - l, b - t);
  g->data().fill.visible = false;
  g->data().line.visible = false;
  // The group is named directly rather than through Place, because it goes in just above the
  // frontmost member instead of at the end. Members keep their ids.
  Name(*slide, g->data(), "Group");
  g->Attach(slide);
  // Every member sits before this position, so erasing them below leaves the group where the
  // frontmost member was.
  list.insert(list.begin() + static_cast<long>(front) + 1, g);
  // Members keep their z-order among themselves.
  std::vector<std::shared_ptr<Shape>> members;
  // Members are taken in list order, not range order, so their back-to-front order survives in the
  // group.
  for (auto& s : list)
    if (std::find(shapes_.begin(), shapes_.end(), s) != shapes_.end()) members.push_back(s);
  for (auto& s : members) {
    list.erase(std::find(list.begin(), list.end(), s));
    s->Attach(g);
    g->data().children.push_back(s);
  }
  slide->Changed();
  return g;
}

GroupShapes::GroupShapes(std::shared_ptr<Shape> group) : group_(std::move(group)) {}
int32_t GroupShapes::Count() const {
  group_->CheckAlive();
  return static_cast<int32_t>(group_->data().children.size());
}
// The index is 1-based into the group's children, which are kept in z-order.
std::shared_ptr<Shape> GroupShapes::Item(int32_t index) const {
  int32_t n = Count();
  if (index < 1 || index > n) detail::RaiseIndex(index, n);
  return group_->data().children[index - 1];
}

Cell::Cell(std::shared_ptr<ppt::Shape> cellShape) : shape_(std::move(cellShape)) {}
std::shared_ptr<Shape> Cell::Shape() const {
  shape_->CheckAlive();
  return shape_;
}
Table::Table(std::shared_ptr<ppt::Shape> table) : table_(std::move(table)) {}
int32_t Table::Rows() const {
  table_->CheckAlive();
  return table_->data().rows;
}
int32_t Table::Columns() const {
  table_->CheckAlive();
  return table_->data().columns;
}
// Cells are stored row-major: with 3 columns, row 2 column 3 is children[(2-1)*3 + 2] =
// children[5]. Each call returns a new Cell wrapper around the same shape.
std::shared_ptr<Cell> Table::Cell(int32_t row, int32_t column) const {
  table_->CheckAlive();
  auto& d = table_->data();
  if (row < 1 || row > d.rows) detail::RaiseIndex(row, d.rows);
  if (column < 1 || column > d.columns) detail::RaiseIndex(column, d.columns);
  return std::make_shared<ppt::Cell>(d.children[(row - 1) * d.columns + (column - 1)]);
}

// ---- Shape ------------------------------------------------------------------------------

Shape::Shape() : data_(std::make_unique<Data>()) {}
Shape::~Shape() = default;

std::shared_ptr<Shape> Shape::Self() const {
  // shared_from_this needs the shape to be owned by a shared_ptr, as Make and Clone ensure. The
  // const_cast lets const getters hand out the shape.
  return std::static_pointer_cast<Shape>(const_cast<Shape*>(this)->shared_from_this());
}

void Shape::Attach(const std::shared_ptr<detail::Node>& owner) { SetOwner(owner); }
void Shape::Detach() { ClearOwner(); }

// The clone is a deep copy with no owner that keeps the original's id and name. Paste and
// Duplicate clear the name, and Place gives a new id.
std::shared_ptr<Shape> Shape::Clone() const {
  auto c = std::make_shared<Shape>();
  auto& d = c->data();
  auto kids = data_->children;
  d = *data_;
  // The copied data still points at the original's children; clearing it stops the clone from
  // sharing them. Each child is then cloned and attached to the new shape.
  d.children.clear();
  for (auto& k : kids) {
    auto kc = k->Clone();
    kc->Attach(c);
    d.children.push_back(kc);
  }
  return c;
}

// Getters only check the shape; setters also report the change.
#define PPT_GET(Type, Name, field) \
  Type Shape::Name() const {       \
    CheckAlive();                  \
    return data_->field;           \
  }
#define PPT_SET(Type, Name, field) \
  void Shape::Set##Name(Type v) {  \
    CheckAlive();                  \
    data_->field = v;              \
    Changed();                     \
  }
PPT_GET(int32_t, Type, type)
PPT_GET(int32_t, AutoShapeType, autoShapeType)
PPT_GET(std::string, Name, name)
PPT_GET(int32_t, Id, id)
PPT_GET(float, Left, left)
PPT_SET(float, Left, left)
PPT_GET(float, Top, top)
PPT_SET(float, Top, top)
// An auto-sized shape takes the size of its laid-out text.
float Shape::Width() const {
  CheckAlive();
  // Layout runs before the read, so a size set earlier may be replaced by the fitted size. The
  // const_cast lets a const read store that fit.
  layout::FitShape(const_cast<Shape&>(*this));
  return data_->width;
}
float Shape::Height() const {
  CheckAlive();
  layout::FitShape(const_cast<Shape&>(*this));
  return data_->height;
}
PPT_GET(float, Rotation, rotation)
PPT_GET(bool, Visible, visible)
PPT_SET(bool, Visible, visible)
PPT_GET(bool, HasTextFrame, hasTextFrame)
#undef PPT_GET
#undef PPT_SET

void Shape::SetName(const std::string& name) {
  CheckAlive();
  // An empty name is refused, but a duplicate is not, so Item(name) returns the first shape with
  // it.
  if (name.empty()) vb::Raise(vb::kInvalidProcedureCall, "A shape's name can't be empty.", "ppt");
  data_->name = name;
  Changed();
}
void Shape::SetWidth(float v) {
  CheckAlive();
  // Only the width is checked here; the 0 passed for the height always passes.
  CheckGeometry(v, 0);
  data_->width = v;
  Changed();
}
void Shape::SetHeight(float v) {
  CheckAlive();
  CheckGeometry(0, v);
  data_->height = v;
  Changed();
}
void Shape::SetRotation(float degrees) {
  CheckAlive();
  // The angle is brought into [0, 360): -90 becomes 270, 725 becomes 5 and 360 becomes 0.
  float r = std::fmod(degrees, 360.0f);
  if (r < 0) r += 360.0f;
  data_->rotation = r;
  Changed();
}
int32_t Shape::HorizontalFlip() const {
  CheckAlive();
  return detail::Tri(data_->hflip);
}
int32_t Shape::VerticalFlip() const {
  CheckAlive();
  return detail::Tri(data_->vflip);
}
void Shape::Flip(int32_t cmd) {
  CheckAlive();
  // Each call toggles one flag, so flipping twice the same way restores the shape.
  if (cmd == 0) data_->hflip = !data_->hflip;
  else if (cmd == 1) data_->vflip = !data_->vflip;
  else vb::Raise(vb::kInvalidProcedureCall, "Flip takes msoFlipHorizontal (0) or msoFlipVertical (1).", "ppt");
  Changed();
}

std::shared_ptr<TextFrame> Shape::TextFrame() {
  CheckAlive();
  if (!data_->hasTextFrame) detail::RaiseRequest("This shape (\"" + data_->name + "\") has no text frame.");
  // Fields are shown before the frame is made, so text read through it matches what the slide
  // shows.
  detail::ShowFields(*this);  // as the shape's slide shows them
  // The frame points straight at the shape's text data, and the shape it holds keeps that data
  // alive while the frame is in use.
  return std::make_shared<ppt::TextFrame>(Self(), &data_->text);
}
std::shared_ptr<FillFormat> Shape::Fill() {
  CheckAlive();
  // Each call makes a new wrapper over the same fill data, so changes through any wrapper reach
  // the shape.
  return std::make_shared<FillFormat>(std::make_shared<detail::DirectSlot<detail::FillData>>(Self(), &data_->fill));
}
std::shared_ptr<LineFormat> Shape::Line() {
  CheckAlive();
  return std::make_shared<LineFormat>(std::make_shared<detail::DirectSlot<detail::LineData>>(Self(), &data_->line));
}
std::shared_ptr<Tags> Shape::Tags() {
  CheckAlive();
  return std::make_shared<ppt::Tags>(Self(), &data_->tags);
}
std::shared_ptr<ActionSettings> Shape::ActionSettings() {
  CheckAlive();
  return std::make_shared<ppt::ActionSettings>(std::make_shared<detail::DirectSlot<detail::ActionPair>>(Self(), &data_->actions));
}
std::shared_ptr<AnimationSettings> Shape::AnimationSettings() {
  CheckAlive();
  return std::make_shared<ppt::AnimationSettings>(
      std::make_shared<detail::DirectSlot<detail::AnimationData>>(Self(), &data_->animation));
}
int32_t Shape::MediaType() const {
  CheckAlive();
  if (data_->type != msoMedia) detail::RaiseRequest("This shape (\"" + data_->name + "\") is not a media object.");
  return data_->media.mediaType;
}
std::shared_ptr<SoundFormat> Shape::SoundFormat() {
  // MediaType already checks the shape and raises for a non-media shape, so only the sound check
  // is left here.
  if (MediaType() != ppMediaTypeSound) detail::RaiseRequest("This shape (\"" + data_->name + "\") is not a sound.");
  return std::make_shared<ppt::SoundFormat>(std::make_shared<detail::DirectSlot<detail::MediaData>>(Self(), &data_->media));
}
std::shared_ptr<PlaceholderFormat> Shape::PlaceholderFormat() {
  CheckAlive();
  if (data_->type != msoPlaceholder) detail::RaiseRequest("This shape (\"" + data_->name + "\") is not a placeholder.");
  return std::make_shared<ppt::PlaceholderFormat>(Self());
}
bool Shape::HasTable() const {
  CheckAlive();
  return data_->type == msoTable;
}
std::shared_ptr<Table> Shape::Table() {
  // HasTable performs the shape check before the type test.
  if (!HasTable()) detail::RaiseRequest("This shape (\"" + data_->name + "\") is not a table.");
  return std::make_shared<ppt::Table>(Self());
}
std::shared_ptr<GroupShapes> Shape::GroupItems() {
  CheckAlive();
  if (data_->type != msoGroup) detail::RaiseRequest("This shape (\"" + data_->name + "\") is not a group.");
  return std::make_shared<GroupShapes>(Self());
}
std::string Shape::OLEProgID() const {
  CheckAlive();
  return data_->oleProgId;
}
std::shared_ptr<const std::vector<uint8_t>> Shape::PictureData() const {
  CheckAlive();
  return detail::BytesOf(data_->picture.data);
}
std::string Shape::PictureFormat() const {
  CheckAlive();
  return data_->picture.format;
}

std::shared_ptr<SlideBase> Shape::Parent() const {
  CheckAlive();
  // Climbs through groups and tables to the slide. A cell in a table inside a group on a slide
  // returns that slide. A chain that ends in null or in any other kind raises.
  auto o = OwnerNode();
  while (o) {
    if (auto s = std::dynamic_pointer_cast<SlideBase>(o)) return s;
    auto g = std::dynamic_pointer_cast<Shape>(o);
    if (!g) break;
    o = g->OwnerNode();
  }
  vb::Raise(vb::kObjectVariableNotSet, "The shape is not on a slide.", "ppt");
}
// Null when the owning slide base is not a Slide.
std::shared_ptr<Slide> Shape::ParentSlide() const { return std::dynamic_pointer_cast<Slide>(Parent()); }
std::shared_ptr<Shape> Shape::ParentGroup() const {
  CheckAlive();
  // Any shape owner counts, so a table cell's ParentGroup is its table.
  return std::dynamic_pointer_cast<Shape>(OwnerNode());
}

int32_t Shape::ZOrderPosition() const {
  CheckAlive();
  // Returns a 1-based position in the owner's list, or 0 when the owner holds no list.
  auto* list = ListOf(OwnerNode());
  if (!list) return 0;
  auto it = std::find(list->begin(), list->end(), Self());
  return static_cast<int32_t>(it - list->begin()) + 1;
}

namespace {
// A table's cells stay in their grid: they can't be deleted or moved one by one.
void CheckNotCell(const std::shared_ptr<detail::Node>& owner, const char* what) {
  // Every child of a table is treated as a cell.
  auto t = std::dynamic_pointer_cast<Shape>(owner);
  if (t && t->data().type == msoTable) detail::RaiseRequest(std::string(what) + ": a table cell can't be changed on its own.");
}
}  // namespace

void Shape::ZOrder(int32_t cmd) {
  CheckAlive();
  CheckNotCell(OwnerNode(), "ZOrder");
  auto* list = ListOf(OwnerNode());
  if (!list) return;
  auto self = Self();
  auto pos = std::find(list->begin(), list->end(), self) - list->begin();
  long n = static_cast<long>(list->size());
  // The target is worked out from the original size n, and the insert happens after the erase.
  // With n 4 and pos 1, BringToFront gives to 3, which is the end once the list has 3 left.
  // SendBackward at 0 stays at 0.
  long to = pos;
  switch (cmd) {
    case msoBringToFront: to = n - 1; break;
    case msoSendToBack: to = 0; break;
    case msoBringForward: to = std::min(pos + 1, n - 1); break;
    case msoSendBackward: to = std::max(pos - 1, 0L); break;
    case msoBringInFrontOfText:
    // Both text commands are accepted and leave the order unchanged.
    case msoSendBehindText: return;
    default: vb::Raise(vb::kInvalidProcedureCall, "Unknown z-order command.", "ppt");
  }
  list->erase(list->begin() + pos);
  list->insert(list->begin() + to, self);
  Changed();
}

void Shape::Delete() {
  CheckAlive();
  auto owner = OwnerNode();
  CheckNotCell(owner, "Delete");
  // The shape leaves its slide's or group's list. A group left with one member is ungrouped, which
  // moves that member into the group's place and ends the group.
  if (auto* list = ListOf(owner)) {
    auto it = std::find(list->begin(), list->end(), Self());
    if (it != list->end()) list->erase(it);
    // A group left with one member no longer groups anything.
    if (auto g = std::dynamic_pointer_cast<Shape>(owner); g && g->data_->type == msoGroup && g->data_->children.size() == 1)
      g->Ungroup();
  }
  if (owner) owner->Changed();
  // The owner is told of the change before this shape is marked gone.
  MarkGone();
}

void Shape::Copy() const {
  CheckAlive();
  auto app = AppOf(Parent());
  if (!app) detail::RaiseRequest("Copy: the shape's presentation has no application.");
  auto& clip = app->ModelClipboard();
  // The clipboard holds one clone and no slides, so later edits to this shape don't reach it.
  clip.slides.clear();
  clip.shapes = {Clone()};
}

void Shape::Cut() {
  // Copy runs first so the clipboard has the shape before Delete marks it gone. If Copy raises,
  // nothing is deleted.
  Copy();
  Delete();
}

std::shared_ptr<ShapeRange> Shape::Duplicate() {
  CheckAlive();
  // The copy goes onto the slide at the top level, even when the original sits in a group or
  // table.
  auto slide = Parent();
  auto c = Clone();
  c->data().name.clear();
  // Offset 10 points right and down. "Oval 4" gives a copy named "Oval" plus the slide's next id.
  c->data().left += 10;
  c->data().top += 10;
  std::string base = data_->name.substr(0, data_->name.find_last_of(' '));
  return std::make_shared<ShapeRange>(std::vector<std::shared_ptr<Shape>>{Place(slide, c, base)});
}

std::shared_ptr<ShapeRange> Shape::Ungroup() {
  CheckAlive();
  int32_t type = data_->type;
  // Only groups and tables can be ungrouped, and OLE objects raise with their own message.
  if (type == msoEmbeddedOLEObject || type == msoLinkedOLEObject || type == msoOLEControlObject)
    detail::RaiseRequest("Ungroup: an OLE object (\"" + data_->name + "\") can't be ungrouped.");
  if (type != msoGroup && type != msoTable)
    detail::RaiseRequest("Ungroup: this shape (\"" + data_->name + "\") is not a group.");
  auto owner = OwnerNode();
  auto* list = ListOf(owner);
  if (!list) detail::RaiseRequest("Ungroup: the shape is not on a slide.");
  auto self = Self();
  // Children go in at the group's old position, in order, so they keep its place among the other
  // shapes.
  auto pos = std::find(list->begin(), list->end(), self) - list->begin();
  list->erase(list->begin() + pos);
  std::vector<std::shared_ptr<Shape>> out;
  for (auto& c : data_->children) {
    if (type == msoTable) {
      c->data().type = msoTextBox;
      // A table's cells become plain text boxes named from their own id, for example "Text Box
      // 12".
      c->data().name = "Text Box " + std::to_string(c->data().id);
    }
    c->Attach(owner);
    list->insert(list->begin() + pos++, c);
    out.push_back(c);
  }
  // The group gives up its children and is marked gone, and the returned range lists its former
  // members.
  data_->children.clear();
  MarkGone();
  owner->Changed();
  return std::make_shared<ShapeRange>(out);
}

}  // namespace ppt
