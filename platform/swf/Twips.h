// Units of the movie: the stage is measured in points (one point is one pixel at scale 1) and
// the file in twips, twenty to a point. Keeping twips a type of its own means a point value can
// never be written into a record by mistake.
#pragma once

#include <compare>
#include <cstdint>

namespace swf {

class Twips {
 public:
  constexpr Twips() = default;
  constexpr explicit Twips(int32_t value) : value_(value) {}
  static constexpr Twips FromPoints(int32_t points) { return Twips(points * 20); }

  constexpr int32_t Get() const { return value_; }

  constexpr Twips operator+(Twips other) const { return Twips(value_ + other.value_); }
  constexpr Twips operator-(Twips other) const { return Twips(value_ - other.value_); }
  constexpr Twips operator-() const { return Twips(-value_); }
  constexpr bool operator==(const Twips&) const = default;
  constexpr auto operator<=>(const Twips&) const = default;

 private:
  int32_t value_ = 0;
};

inline constexpr int32_t kTwipsPerPoint = 20;

}  // namespace swf
