// Shapes: the collection of a slide, master or notes page; a shape; ranges of shapes;
// the members of a group and the cells of a table.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ppt/Data.h"
#include "platform/ppt/Effects.h"
#include "platform/ppt/Formats.h"
#include "platform/ppt/Object.h"
#include "platform/ppt/Tags.h"
#include "platform/ppt/Text.h"

namespace ppt {

class Presentation;
class Shape;
class ShapeRange;
class SlideBase;
class Slide;

// Index-based iteration over a live collection, as the program's enumerator does: an item
// deleted during the loop moves the later ones down (the next one is skipped), an item added
// at the end is reached. Iterate the shared pointer itself, which the loop keeps alive:
//   for (auto shape : slide->Shapes()) ...
template <class Collection>
class LiveIterator {
 public:
  LiveIterator(std::shared_ptr<Collection> c, int32_t index) : c_(std::move(c)), index_(index) {}
  auto operator*() const { return c_->Item(index_); }
  LiveIterator& operator++() {
    ++index_;
    return *this;
  }
  bool operator!=(const LiveIterator&) const { return index_ <= c_->Count(); }

 private:
  std::shared_ptr<Collection> c_;
  int32_t index_;
};

template <class C>
  requires requires { typename C::ItemType; }
LiveIterator<C> begin(const std::shared_ptr<C>& c) {
  return {c, 1};
}
template <class C>
  requires requires { typename C::ItemType; }
LiveIterator<C> end(const std::shared_ptr<C>& c) {
  return {c, 0};
}

class PlaceholderFormat {
 public:
  explicit PlaceholderFormat(std::shared_ptr<Shape> shape);
  int32_t Type() const;  // PpPlaceholderType
  int32_t ContainedType() const;  // MsoShapeType of what the placeholder holds

 private:
  std::shared_ptr<Shape> shape_;
};

// The shapes of a slide: 1-based, in z-order from back to front.
class Shapes {
 public:
  explicit Shapes(std::shared_ptr<SlideBase> slide);

  int32_t Count() const;
  std::shared_ptr<Shape> Item(int32_t index) const;  // error 9 outside 1..Count
  std::shared_ptr<Shape> Item(const std::string& name) const;  // error 9 when none has it
  std::shared_ptr<Shape> operator()(int32_t index) const { return Item(index); }
  using ItemType = Shape;

  // A text box with the program's defaults: AutoSize shape-to-fit on, word wrap on, margins
  // 7.2 pt left and right and 3.6 pt top and bottom, the presentation's default font.
  std::shared_ptr<Shape> AddTextbox(int32_t orientation, float left, float top, float width,
                                    float height);
  std::shared_ptr<Shape> AddShape(int32_t autoShapeType, float left, float top, float width,
                                  float height);
  std::shared_ptr<Shape> AddLine(float beginX, float beginY, float endX, float endY);
  std::shared_ptr<Shape> AddPlaceholder(int32_t placeholderType, float left, float top,
                                        float width, float height);
  // A picture read from a file (error 53 when missing); its format found from its content.
  std::shared_ptr<Shape> AddPicture(const std::string& fileName, float left, float top,
                                    float width, float height);
  std::shared_ptr<Shape> AddPictureFromData(std::vector<uint8_t> data, float left, float top,
                                            float width, float height);
  // A picture or media object of a part, shared (the model's own).
  std::shared_ptr<Shape> AddPictureFromMedia(detail::Media part, float left, float top, float width, float height);
  std::shared_ptr<Shape> AddMediaObjectFromMedia(detail::Media part, const std::string& sourceFullName, float left,
                                                 float top, float width = 32, float height = 32);
  // A sound (WAV, MIDI or other media) embedded from a file; SourceFullName keeps the path.
  std::shared_ptr<Shape> AddMediaObject(const std::string& fileName, float left, float top,
                                        float width = 32, float height = 32);
  std::shared_ptr<Shape> AddMediaObjectFromData(std::vector<uint8_t> data,
                                                const std::string& sourceFullName, float left,
                                                float top, float width = 32,
                                                float height = 32);
  std::shared_ptr<Shape> AddTable(int32_t rows, int32_t columns, float left, float top,
                                  float width, float height);
  std::shared_ptr<Shape> AddOLEObject(float left, float top, float width, float height,
                                      const std::string& className);
  // The model's clipboard onto this slide, at the front; error when it holds no shapes.
  std::shared_ptr<ShapeRange> Paste();
  std::shared_ptr<ShapeRange> Range(std::initializer_list<int32_t> indexes) const;
  std::shared_ptr<ShapeRange> Range(const std::vector<int32_t>& indexes) const;
  std::shared_ptr<ShapeRange> Range() const;  // all shapes

  std::shared_ptr<SlideBase> Parent() const;

 private:
  std::shared_ptr<SlideBase> slide_;
};

// A fixed list of shapes (the result of Paste, Ungroup, Range).
class ShapeRange {
 public:
  explicit ShapeRange(std::vector<std::shared_ptr<Shape>> shapes);
  int32_t Count() const;
  std::shared_ptr<Shape> Item(int32_t index) const;
  std::shared_ptr<Shape> operator()(int32_t index) const { return Item(index); }
  using ItemType = Shape;
  // Groups the shapes (all of one slide, at least two) into one group shape placed where the
  // frontmost of them was.
  std::shared_ptr<Shape> Group();
  void Delete();

 private:
  std::vector<std::shared_ptr<Shape>> shapes_;
};

// The members of a group shape.
class GroupShapes {
 public:
  explicit GroupShapes(std::shared_ptr<Shape> group);
  int32_t Count() const;
  std::shared_ptr<Shape> Item(int32_t index) const;
  std::shared_ptr<Shape> operator()(int32_t index) const { return Item(index); }
  using ItemType = Shape;

 private:
  std::shared_ptr<Shape> group_;
};

class Cell {
 public:
  explicit Cell(std::shared_ptr<ppt::Shape> cellShape);
  std::shared_ptr<ppt::Shape> Shape() const;

 private:
  std::shared_ptr<ppt::Shape> shape_;
};

class Table {
 public:
  explicit Table(std::shared_ptr<Shape> table);
  int32_t Rows() const;
  int32_t Columns() const;
  std::shared_ptr<ppt::Cell> Cell(int32_t row, int32_t column) const;  // error 9 outside

 private:
  std::shared_ptr<Shape> table_;
};

class Shape : public detail::Node {
 public:
  // Made by Shapes; use its Add members.
  Shape();
  ~Shape() override;

  int32_t Type() const;  // MsoShapeType
  int32_t AutoShapeType() const;  // MsoAutoShapeType, msoShapeMixed for other shapes
  std::string Name() const;
  void SetName(const std::string& name);
  int32_t Id() const;  // unique on its slide
  float Left() const;
  void SetLeft(float v);
  float Top() const;
  void SetTop(float v);
  float Width() const;
  void SetWidth(float v);
  float Height() const;
  void SetHeight(float v);
  float Rotation() const;
  void SetRotation(float degrees);  // kept in 0 <= r < 360
  bool Visible() const;
  void SetVisible(bool visible);
  int32_t HorizontalFlip() const;  // MsoTriState
  int32_t VerticalFlip() const;
  void Flip(int32_t msoFlipCmd);  // 0 horizontal, 1 vertical

  bool HasTextFrame() const;
  std::shared_ptr<ppt::TextFrame> TextFrame();  // error for a shape without a text frame
  std::shared_ptr<FillFormat> Fill();
  std::shared_ptr<LineFormat> Line();
  std::shared_ptr<ppt::Tags> Tags();
  std::shared_ptr<ppt::ActionSettings> ActionSettings();
  std::shared_ptr<ppt::AnimationSettings> AnimationSettings();
  int32_t MediaType() const;  // PpMediaType; error for a shape that isn't a media shape
  std::shared_ptr<ppt::SoundFormat> SoundFormat();  // error unless a sound
  std::shared_ptr<ppt::PlaceholderFormat> PlaceholderFormat();  // error unless a placeholder
  bool HasTable() const;
  std::shared_ptr<ppt::Table> Table();
  std::shared_ptr<ppt::GroupShapes> GroupItems();  // error unless a group
  std::string OLEProgID() const;  // the class of an OLE object
  // The picture's bytes and format ("png", "jpg", "gif", "bmp", "tif", "wmf", "emf", "jxr", "svg" or "" when
  // unknown).
  std::shared_ptr<const std::vector<uint8_t>> PictureData() const;
  std::string PictureFormat() const;

  // The slide, master or notes page the shape is on (a group member's too).
  std::shared_ptr<SlideBase> Parent() const;
  std::shared_ptr<Slide> ParentSlide() const;  // nullptr on a master or notes page
  std::shared_ptr<Shape> ParentGroup() const;  // the group a member belongs to, else nullptr
  int32_t ZOrderPosition() const;  // 1-based place among its slide's shapes
  void ZOrder(int32_t msoZOrderCmd);
  void Delete();
  void Copy() const;  // onto the model's clipboard
  void Cut();
  std::shared_ptr<ShapeRange> Duplicate();
  // A group gives its members, a table one text box per cell; OLE objects and other shapes
  // raise an error.
  std::shared_ptr<ShapeRange> Ungroup();

  // ---- model internals, for the other classes of the model --------------------------
  struct Data;
  Data& data() { return *data_; }
  const Data& data() const { return *data_; }
  std::shared_ptr<Shape> Clone() const;  // a detached deep copy
  void Attach(const std::shared_ptr<detail::Node>& owner);
  void Detach();

 protected:
  const char* KindName() const override { return "shape"; }

 private:
  std::shared_ptr<Shape> Self() const;
  std::unique_ptr<Data> data_;
};

}  // namespace ppt
