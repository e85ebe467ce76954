// The pictures decoded apart (JPEG XR, SVG, EMF, WMF): damaged and hostile ones that their
// libraries can't read without crashing or running on get their notes and the tests go on,
// good ones are still drawn, each picture is decoded once, one decoder reads picture after
// picture, a decoder that hangs, lies or fails leaves only the note, and a decoder's own
// trouble is tried again and noted as the decoder's, never kept as the picture's.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/pack/tests/TempFolder.h"
#include "platform/ppt/Application.h"
#include "platform/ppt/render/Decoder.h"
#include "platform/ppt/render/DecoderTesting.h"
#include "platform/ppt/render/PictureRead.h"
#include "platform/ppt/render/Pictures.h"
#include "platform/ppt/tests/MadePictures.h"

namespace {

using namespace ppt;
using Bytes = detail::Media;

std::vector<uint8_t> Fixture(const std::string& name) {
  std::ifstream in(std::string(QUILLON_SOURCE_DIR) + "/tests/fixtures/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
Bytes Shared(const std::vector<uint8_t>& bytes) { return detail::MediaPart::Of(bytes); }
Bytes Shared(const std::string& bytes) { return Shared(std::vector<uint8_t>(bytes.begin(), bytes.end())); }

size_t OpenDescriptors() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

// Every decoder ended has been waited for: no child is left, running or not, once those that
// wait for a picture are ended too.
bool NoChildLeft() {
  render::decoder::EndIdleDecoders();
  return render::decoder::RunningDecoders() == 0 && waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

std::function<render::PixelSize(int32_t, int32_t)> At(int64_t w, int64_t h) {
  return [w, h](int32_t, int32_t) { return render::PixelSize{w, h}; };
}

// The note of a picture, and that it isn't drawn (at its size and smaller, unless `checkOnly`);
// nothing of its decoders stays behind.
void ExpectNote(const std::vector<uint8_t>& bytes, const std::string& why, bool checkOnly = false) {
  render::decoder::EndIdleDecoders();
  const size_t descriptors = OpenDescriptors();
  const Bytes shared = Shared(bytes);
  EXPECT_EQ(render::PictureProblem(shared), why);
  if (!checkOnly) {
    EXPECT_FALSE(render::DecodePicture(Shared(bytes)).surface);
    EXPECT_FALSE(render::DecodePicture(Shared(bytes), At(40, 30)).surface);
  }
  EXPECT_TRUE(NoChildLeft());
  EXPECT_EQ(OpenDescriptors(), descriptors);
}

uint32_t PixelAt(cairo_surface_t* s, int x, int y) {
  uint32_t got = 0;
  std::memcpy(&got, cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + 4 * x, 4);
  return got;
}

const std::string kDamaged = "it is a JPEG XR of 400 x 300 pixels whose data is damaged or cut short";
const std::string kDecoder = "the program quillon-decoder that reads JPEG XR pictures";

TEST(PicturesApart, DamagedOnesAreNotedAndGoodOnesStillDrawn) {
  const struct {
    const char* file;
    size_t cutAt;  // its bytes cut short there; 0: whole
    std::string why;
  } cases[] = {
      {"jxr/header-byte.wdp", 0, "its JPEG XR header can't be read"},  // libjxr fails an assert
      {"jxr/data-byte.wdp", 0, kDamaged},                              // libjxr reads out of bounds
      {"jxr/bands.wdp", 100, "its JPEG XR header can't be read"},       // cut short in its header
      {"jxr/bands.wdp", 2000, kDamaged},                                // cut short in its image data
      {"hostile/stretch.wmf", 0, "its WMF takes too long to draw"},     // libwmf spins
      {"", 0, "its SVG can't be drawn"},                                // librsvg panics
  };
  // A font of two million pixels at a scale of CSS's transform, which is left as it is.
  const std::string panics = "<svg xmlns='http://www.w3.org/2000/svg' width='96' height='72'><style>text{font:2000000px "
                             "sans-serif; transform: scale(1)}</style><text x='0' y='60'>Quillon</text></svg>";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " cut at " + std::to_string(c.cutAt));
    std::vector<uint8_t> bytes = *c.file ? Fixture(c.file) : std::vector<uint8_t>(panics.begin(), panics.end());
    if (c.cutAt != 0) bytes.resize(c.cutAt);
    // Only checked: the SVG draws at a slide's scale, and the stalled WMF would take seconds more.
    ExpectNote(bytes, c.why, c.cutAt == 0 && (!*c.file || std::string(c.file).ends_with(".wmf")));
  }
  // Six colours in bands a sixth of its width, shifted by one band in each third of its height.
  const Bytes good = Shared(Fixture("jxr/bands.wdp"));
  EXPECT_EQ(render::PictureProblem(good), "");
  const render::DecodedPicture pic = render::DecodePicture(good);
  ASSERT_TRUE(pic.surface);
  cairo_surface_t* s = pic.surface.get();
  ASSERT_EQ(cairo_image_surface_get_width(s), 400);
  ASSERT_EQ(cairo_image_surface_get_height(s), 300);
  EXPECT_EQ(cairo_image_surface_get_format(s), CAIRO_FORMAT_RGB24);
  const uint32_t bands[] = {0xC82828, 0xF0C83C, 0x3CA050, 0x2850C8, 0x14AAAA, 0x8228AA};
  for (int third = 0; third < 3; ++third) {
    for (int band = 0; band < 6; ++band) {
      const int x = band * 400 / 6 + 33, y = third * 100 + 50;
      const uint32_t got = PixelAt(s, x, y), want = bands[(band + third) % 6];
      for (int shift : {0, 8, 16})
        EXPECT_NEAR((got >> shift) & 255, (want >> shift) & 255, 6) << x << "," << y << std::hex << " " << got;
    }
  }
  EXPECT_TRUE(NoChildLeft());
}


// The processor time of the decoders this program has waited for, in seconds.
double ChildrenCpuSeconds() {
  rusage used{};
  getrusage(RUSAGE_CHILDREN, &used);
  return static_cast<double>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
         static_cast<double>(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
}

// A damaged header claims more pixels than its bytes can hold (jxr/huge-header.wdp: 32656 x
// 32556 pixels in 2.7 KB, which libjxr decodes, of nothing, for a minute or more): the picture
// is noted, and its decoder is given the processor time of what its bytes can hold, not of
// what the header claims.
TEST(PicturesApart, AHeaderClaimingMoreThanItsBytesHoldIsNotedWithinTheirTime) {
  using render::decoder::Rule;
  const std::vector<uint8_t> bytes = Fixture("jxr/huge-header.wdp");
  const render::PixelSize shown{1000, 750};
  EXPECT_EQ(render::read::SizesApart(Rule::kRaster, 32656, 32556, shown).cpuSeconds, 532);  // the claim's
  const int64_t allowance = render::read::SizesApart(Rule::kRaster, 32656, 32556, shown, bytes.size()).cpuSeconds;
  EXPECT_EQ(allowance, 6);
  // A picture that its bytes can hold is given the time of its pixels: 16 million in 1 MB, 9 s.
  EXPECT_EQ(render::read::SizesApart(Rule::kRaster, 4000, 4000, shown, 1 << 20).cpuSeconds, 9);
  const double before = ChildrenCpuSeconds();
  ExpectNote(bytes, "it is a JPEG XR of 32656 x 32556 pixels whose data is damaged or cut short");
  // The decoders of its check and of its two reads used less than one allowance between them.
  EXPECT_LT(ChildrenCpuSeconds() - before, static_cast<double>(allowance));
}

// JPEG XR pictures in the pixel formats a slide may hold (jxr/, 32 x 24): one colour on the
// left half and another on the right, or, with alpha, the right half transparent and the lower
// left half-transparent. Each is drawn with its colours and its transparency, whether its alpha
// is interleaved or a plane of its own; a pixel format of no colours is noted as such.
TEST(PicturesApart, JxrOfEachPixelFormatIsDrawnWithItsColoursAndTransparency) {
  const uint32_t left = 0xC85028, right = 0x28A0DC, greyLeft = 0x707070, greyRight = 0x838383;
  const struct {
    const char* file;
    bool alpha;
    uint32_t left, right;  // 0xRRGGBB
    uint32_t tolerance;    // of each channel, for the samples' own rounding
  } cases[] = {
      {"alpha-interleaved", true, left, 0, 1},         // 32-bit BGRA
      {"alpha-planar", true, left, 0, 1},              // the same, its alpha in a plane
      {"rgba64-planar", true, left, 0, 1},             // 16-bit samples
      {"rgba-half", true, left, 0, 2},                 // half floats, linear light
      {"rgba-float-planar", true, left, 0, 2},         // floats
      {"cmyk-alpha", true, left, 0, 2},                // CMYK, as the codec turns it into RGB
      {"cmyk", false, left, right, 2},
      {"rgb", false, left, right, 1},                  // 24-bit, red first
      {"rgb48", false, left, right, 1},
      {"rgb-fixed", false, left, right, 2},            // 16-bit fixed point, linear light
      {"rgb565", false, left, right, 7},               // 5, 6 and 5 bits
      {"grey", false, greyLeft, greyRight, 1},
      {"grey-float", false, greyLeft, greyRight, 2},
      {"black-white", false, 0x000000, 0xFFFFFF, 0},   // a bit a pixel
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const render::DecodedPicture pic = render::DecodePicture(Shared(Fixture(std::string("jxr/") + c.file + ".wdp")));
    EXPECT_EQ(pic.problem, "");
    EXPECT_TRUE(pic.surface);
    if (!pic.surface) continue;
    cairo_surface_t* s = pic.surface.get();
    EXPECT_EQ(cairo_image_surface_get_width(s), 32);
    EXPECT_EQ(cairo_image_surface_get_height(s), 24);
    if (cairo_image_surface_get_width(s) != 32 || cairo_image_surface_get_height(s) != 24) continue;
    EXPECT_EQ(cairo_image_surface_get_format(s), c.alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24);
    // Premultiplied by alpha 128.
    auto half = [](uint32_t rgb) {
      uint32_t out = 0;
      for (int shift : {0, 8, 16}) out |= (((rgb >> shift) & 255) * 128 + 127) / 255 << shift;
      return out;
    };
    const struct {
      int x, y;
      uint32_t want;  // 0xAARRGGBB
    } pixels[] = {{4, 4, 0xFF000000 | c.left},
                  {24, 4, c.alpha ? 0 : 0xFF000000 | c.right},
                  {24, 20, c.alpha ? 0 : 0xFF000000 | c.right},
                  {4, 20, c.alpha ? 0x80000000 | half(c.left) : 0xFF000000 | c.left}};
    for (const auto& p : pixels) {
      const uint32_t got = PixelAt(s, p.x, p.y);
      for (int shift : c.alpha ? std::vector<int>{0, 8, 16, 24} : std::vector<int>{0, 8, 16})
        EXPECT_NEAR((got >> shift) & 255, (p.want >> shift) & 255, c.tolerance)
            << p.x << "," << p.y << std::hex << " " << got << " for " << p.want;
    }
  }
  ExpectNote(Fixture("jxr/channels.wdp"), "it is a JPEG XR of 32 x 24 pixels in a pixel format that can't be drawn");
  // Its alpha plane, the last of its parts, cut short.
  std::vector<uint8_t> cut = Fixture("jxr/alpha-planar.wdp");
  cut.resize(cut.size() - 100);
  ExpectNote(cut, "it is a JPEG XR of 32 x 24 pixels whose data is damaged or cut short");
  EXPECT_TRUE(NoChildLeft());
}

// Checked when its deck opens, then drawn on its slide, in thumbnails and by several shapes: a
// raster picture is decoded once, as the check reads it; a vector picture is drawn once more, at
// the size of its first and largest draw (the check draws it at one pixel). A draw that needs
// more pixels than the read kept draws the vector picture again; the raster one was read whole.
TEST(PicturesApart, EachPictureIsDecodedOnce) {
  const std::string svg =
      "<svg xmlns='http://www.w3.org/2000/svg' width='96' height='72'><rect width='96' height='72' fill='#3050c0'/></svg>";
  const struct {
    const char* what;
    Bytes bytes;
    render::PixelSize drawn;  // its first and largest draw
    int64_t decodes, larger;  // the decodes of the check and the draws; of a draw twice as large
  } cases[] = {{"JPEG XR", Shared(Fixture("jxr/bands.wdp")), {400, 300}, 1, 0}, {"SVG", Shared(svg), {1024, 768}, 2, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int64_t before = render::decoder::PicturesDecoded();
    EXPECT_EQ(render::PictureProblem(c.bytes), "");
    for (const render::PixelSize& size : {c.drawn, render::PixelSize{136, 102}, render::PixelSize{200, 150}, c.drawn}) {
      const render::DecodedPicture pic = render::DecodePicture(c.bytes, At(size.width, size.height));
      ASSERT_TRUE(pic.surface);
      EXPECT_GE(cairo_image_surface_get_width(pic.surface.get()), size.width);
    }
    // Checked again, as a deck opened again to read its notes checks it.
    EXPECT_EQ(render::PictureProblem(Shared(*c.bytes->Bytes())), "");
    EXPECT_EQ(render::decoder::PicturesDecoded() - before, c.decodes);
    EXPECT_TRUE(render::DecodePicture(c.bytes, At(2 * c.drawn.width, 2 * c.drawn.height)).surface);
    EXPECT_EQ(render::decoder::PicturesDecoded() - before, c.decodes + c.larger);
  }
  EXPECT_TRUE(NoChildLeft());
}

// The stand-in decoder does what the picture's bytes say (render/tests/DecoderStandIn.cpp).
class StandIn : public ::testing::Test {
 protected:
  // Each part of the exchange gets a second here.
  void SetUp() override { render::decoder::UseDecoderForTests(QUILLON_DECODER_STANDIN, std::chrono::seconds(1)); }
  void TearDown() override {
    render::SetDecodingStopHook({});
    render::decoder::UseDecoderForTests("", {});
    EXPECT_TRUE(NoChildLeft());
  }
  static Bytes Picture(const std::string& does) { return Shared(std::string("II\xBC\x01") + does); }
};

TEST_F(StandIn, ADecoderThatHangsLiesOrFailsLeavesOnlyTheNote) {
  const struct {
    const char* does;
    std::string why;
  } cases[] = {
      {"silent", kDecoder + " stopped answering"},
      {"stops", kDecoder + " stopped answering"},
      {"claims 70000 300", kDecoder + " broke off the exchange"},
      {"claims 0 300", kDecoder + " broke off the exchange"},
      {"other size", kDecoder + " broke off the exchange"},
      {"short", kDamaged},
      {"crashes", kDamaged},
      {"escapes", "its JPEG XR can't be read"},
      {"counts", "it has 4 descriptors open"},  // its standard ones and the exchange's
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.does);
    const std::string bytes = std::string("II\xBC\x01") + c.does;
    ExpectNote(std::vector<uint8_t>(bytes.begin(), bytes.end()), c.why, true);
  }
  render::decoder::UseDecoderForTests("/no/such/quillon-decoder", std::chrono::seconds(1));
  ExpectNote(Fixture("jxr/bands.wdp"), kDecoder + " is missing");
  // A decoder of another build is not used: one whose exchange is of another version, and one
  // of a build from before the hello, whose first words are its picture's.
  const TempFolder folder;
  for (const char* build : {"other-version", "before-hello"}) {
    SCOPED_TRACE(build);
    const std::string other = folder.path + "/quillon-decoder-" + build;
    std::filesystem::create_symlink(QUILLON_DECODER_STANDIN, other);
    render::decoder::UseDecoderForTests(other, std::chrono::seconds(1));
    ExpectNote(*Picture("well")->Bytes(), kDecoder + " is of another version");
  }
}

// A decoder stopped past the wait or killed from outside, as it checks or draws a picture: the
// picture goes to another decoder, and is read when only the first was troubled; else it is
// noted with what happened to the decoder, which is not kept as the picture's verdict: new bytes
// of the same content, as a later conversion reads them, are read.
TEST_F(StandIn, ADecodersTroubleIsTriedAgainAndNeverKeptAsThePictures) {
  const struct {
    const char* does;
    std::string why;
  } troubles[] = {{"halts", kDecoder + " stopped answering"}, {"is killed", kDecoder + " was ended from outside"}};
  const TempFolder folder;
  int made = 0;
  for (const auto& t : troubles) {
    for (const bool draw : {false, true}) {
      for (const int times : {1, 2}) {
        SCOPED_TRACE(std::string(t.does) + (draw ? " drawing" : " checking") + " " + std::to_string(times) + " times");
        const std::string counter = folder.path + "/" + std::to_string(++made);
        const std::string does = std::string(t.does) + " " + std::to_string(times) + " " + counter;
        // The problem a check finds, or a draw's ("not drawn" for one without its note).
        auto problemOf = [&](const Bytes& bytes) -> std::string {
          if (!draw) return render::PictureProblem(bytes);
          const render::DecodedPicture pic = render::DecodePicture(bytes, At(40, 30));
          return pic.surface ? "" : pic.problem.empty() ? "not drawn" : pic.problem;
        };
        const int64_t sent = render::decoder::PicturesDecoded();
        EXPECT_EQ(problemOf(Picture(does)), times == 1 ? "" : t.why);
        EXPECT_EQ(ReadText(counter).size(), static_cast<size_t>(times)) << "each decoder troubled";
        EXPECT_EQ(problemOf(Picture(does)), "");
        EXPECT_EQ(render::decoder::PicturesDecoded() - sent, times == 1 && !draw ? 1 : 2);
      }
    }
  }
}

// While a note journal is kept, as a conversion keeps one, a decoder's trouble holds as the
// picture's verdict: its draws and its content checked again (the deck opened again at the
// conversion's end) send it to no decoder and tell the same reason. When the journal goes it
// is forgotten, and without one it is never kept: each check and draw (an Options preview
// after another) tries the picture again.
TEST_F(StandIn, ADecodersTroubleHoldsOnlyWhileANoteJournalIsKept) {
  const TempFolder folder;
  const Bytes picture = Picture("fails 2 " + folder.path + "/started");  // can't be started twice, then is killed
  auto drawn = [](const Bytes& bytes) { return render::DecodePicture(bytes, At(40, 30)).problem; };
  const std::string notStarted = kDecoder + " can't be started", killed = kDecoder + " was ended from outside";
  {
    const ppt::NoteJournal journal(ppt::Application::Running());
    EXPECT_EQ(render::PictureProblem(picture), notStarted);
    const int64_t sent = render::decoder::PicturesDecoded();
    EXPECT_EQ(drawn(picture), notStarted);
    EXPECT_EQ(render::PictureProblem(Shared(*picture->Bytes())), notStarted);
    EXPECT_EQ(render::decoder::PicturesDecoded(), sent);
  }
  for (const auto& tried : std::vector<std::function<std::string()>>{
           [&] { return render::PictureProblem(picture); }, [&] { return drawn(picture); },
           [&] { return drawn(picture); }, [&] { return render::PictureProblem(Shared(*picture->Bytes())); }}) {
    const int64_t sent = render::decoder::PicturesDecoded();
    EXPECT_EQ(tried(), killed);
    EXPECT_EQ(render::decoder::PicturesDecoded() - sent, 1);
  }
}

// The caller bounds each picture's exchange itself, in its own running time, whatever the
// decoder sends: a decoder that works on past its limit, or that answers by drops however often
// they come, is ended within the bound, and the picture is noted. The bound is four times the
// processor seconds the decoder is given (5 until it asks, and 1 more with each ask about a
// picture of 400 x 300 pixels), and a margin of 10 s once.
TEST_F(StandIn, ADecoderThatRunsOnIsEndedWithinItsBound) {
  // The bound scaled to a tenth: 3 s until the decoder asks, well within the wait for a decoder
  // that stalls, which is not what this is.
  constexpr double kScale = 0.1;
  render::decoder::UseDecoderForTests(QUILLON_DECODER_STANDIN, std::chrono::seconds(10));
  render::decoder::ScaleBoundForTests(kScale);
  const struct {
    const char* does;
    int asks;  // the most it asks within its bound
  } cases[] = {
      {"spins", 0},
      {"drips 300", 1},    // its ask not yet whole when the bound has passed
      {"drips 50", 1},     // each byte sooner than a wait's slice
      {"drips 108 4", 4},  // asking four times: the margin comes once, not with each ask
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.does);
    const double bound = (4 * (5 + c.asks) + 10) * kScale;
    // A backstop for a bound that doesn't hold: the picture is then no longer wanted.
    const auto start = std::chrono::steady_clock::now();
    render::SetDecodingStopHook([&] { return std::chrono::steady_clock::now() - start > std::chrono::seconds(60); });
    const std::string bytes = std::string("II\xBC\x01") + c.does;
    ExpectNote(std::vector<uint8_t>(bytes.begin(), bytes.end()), "its JPEG XR takes too long to read", true);
    // The caller's running time is no more than the time passed, which is some more on a busy
    // machine.
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_LE(took.count(), 1.3 * bound) << "the bound is " << bound << " s";
  }
}

// A kind that the table of kinds doesn't hold is refused, never sent to a decoder as another.
TEST(PicturesApart, AKindOfNoEntryIsRefused) {
  const std::vector<uint8_t> wmf = Fixture("hostile/stretch.wmf");
  for (const int32_t kind : {0, 5, -1}) {
    SCOPED_TRACE(kind);
    const int64_t sent = render::decoder::PicturesDecoded();
    std::string problem;
    bool decoderTrouble = true;
    const render::decoder::Request request{static_cast<render::decoder::Kind>(kind), render::decoder::Shown::kAt, 40, 30};
    EXPECT_FALSE(render::read::DecodeApart(request, wmf, {}, problem, decoderTrouble).surface);
    EXPECT_EQ(problem, "it is in a format that can't be read");
    EXPECT_FALSE(decoderTrouble);
    EXPECT_EQ(render::decoder::PicturesDecoded(), sent);
  }
}

// A picture that a read has drawn is never noted by a later read of it that fails (its read
// pushed out of those kept by a larger one, its decoders then stopped past their wait): a slide
// shows it.
TEST_F(StandIn, APictureDrawnIsNeverNotedByALaterRead) {
  const TempFolder folder;
  const std::string counter = folder.path + "/halts";
  std::ofstream(counter) << "xx";  // its first two decoders halted before: it is read well
  const Bytes halts = Picture("halts 2 " + counter);
  ASSERT_TRUE(render::DecodePicture(halts, At(40, 30)).surface);
  ASSERT_TRUE(render::DecodePicture(Shared(ppt_test::MakeLargeGreyTiff(8192, 8192, 0, 1024)), At(4096, 4096)).surface);
  std::ofstream(counter, std::ios::trunc).close();  // the next two halt
  const render::DecodedPicture again = render::DecodePicture(halts, At(40, 30));
  EXPECT_EQ(ReadText(counter).size(), 2U) << "read again";
  EXPECT_FALSE(again.surface);
  EXPECT_EQ(again.problem, "");
}

// One decoder reads picture after picture; one that ended is followed by a new one, and a
// program started with SIGCHLD ignored still waits for its decoders.
TEST_F(StandIn, OneDecoderReadsPictureAfterPicture) {
  struct sigaction before {};
  sigaction(SIGCHLD, nullptr, &before);
  for (const bool ignored : {false, true}) {
    SCOPED_TRACE(ignored ? "SIGCHLD ignored" : "SIGCHLD as it was");
    if (ignored) signal(SIGCHLD, SIG_IGN);
    for (const char* does : {"well", "well", "crashes", "well", "well"}) {
      SCOPED_TRACE(does);
      const render::DecodedPicture pic = render::DecodePicture(Picture(does), At(40, 30));
      EXPECT_EQ(pic.problem, std::string(does) == "well" ? "" : kDamaged);
      EXPECT_EQ(render::decoder::RunningDecoders(), std::string(does) == "well" ? 1U : 0U);
    }
    EXPECT_TRUE(NoChildLeft());
  }
  sigaction(SIGCHLD, &before, nullptr);
  // A picture that ended its decoder as it was drawn is not sent again for the next draw.
  const Bytes crashes = Picture("crashes");
  const int64_t sent = render::decoder::PicturesDecoded();
  EXPECT_EQ(render::DecodePicture(crashes, At(40, 30)).problem, kDamaged);
  EXPECT_FALSE(render::DecodePicture(crashes, At(20, 15)).surface);
  EXPECT_EQ(render::decoder::PicturesDecoded() - sent, 1);
}

// Pictures no longer wanted: the decoder at work is ended, the picture is neither read nor
// noted, and the next are not sent.
TEST_F(StandIn, APictureNoLongerWantedEndsItsDecoderAtOnce) {
  const auto start = std::chrono::steady_clock::now();
  render::SetDecodingStopHook([&] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(300); });
  const int64_t sent = render::decoder::PicturesDecoded();
  EXPECT_EQ(render::PictureProblem(Picture("spins")), "");
  const render::DecodedPicture pic = render::DecodePicture(Picture("well"), At(40, 30));
  EXPECT_FALSE(pic.surface);
  EXPECT_EQ(pic.problem, "");
  EXPECT_EQ(render::decoder::PicturesDecoded() - sent, 2);
  EXPECT_EQ(render::decoder::RunningDecoders(), 0U);
}

// A stop while many pictures wait for a decoder, as the opening's readers side by side wait
// for the few there are: the decoders at work are ended, and no picture waiting starts one
// after the stop.
TEST_F(StandIn, NoDecoderStartsAfterAStop) {
  // Decoders that say nothing, never taken for stalled here: the stop alone ends them.
  render::decoder::UseDecoderForTests(QUILLON_DECODER_STANDIN, std::chrono::seconds(600));
  const int64_t before = render::decoder::DecodersStarted();
  // Stopped once as many decoders as may run at once are at work and every reader has asked
  // whether to go on (as each does before it waits for a decoder); what had started then.
  std::mutex mutex;
  std::set<std::thread::id> asked;
  std::atomic<int64_t> startedAtStop{-1};
  render::SetDecodingStopHook([&] {
    {
      std::lock_guard<std::mutex> lock(mutex);
      asked.insert(std::this_thread::get_id());
      if (asked.size() < 30) return false;
    }
    const int64_t started = render::decoder::DecodersStarted() - before;
    if (started < 4) return false;
    int64_t unset = -1;
    startedAtStop.compare_exchange_strong(unset, started);
    return true;
  });
  std::vector<std::string> problems(30, "not read");
  std::vector<std::thread> readers;
  for (size_t i = 0; i < problems.size(); ++i)
    // Pictures of their own: the same content's checks wait for its one read.
    readers.emplace_back([&, i] { problems[i] = render::PictureProblem(Picture("silent " + std::to_string(i))); });
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(startedAtStop.load(), 4);
  EXPECT_EQ(render::decoder::DecodersStarted() - before, startedAtStop.load());
  for (const std::string& problem : problems) EXPECT_EQ(problem, "") << "a picture no longer wanted is not noted";
}

}  // namespace
