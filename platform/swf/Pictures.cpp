// Pictures: a JPEG file decoded with libjpeg-turbo, then either re-encoded at the movie's JPEG
// quality (DefineBitsJPEG2) or stored without loss (DefineBitsLossless), and shown through a
// shape of the picture's size filled with it.
#include "platform/swf/ToFlash.h"

#include "platform/jobs/Jobs.h"
#include "platform/runtime/Vb.h"
#include "platform/swf/Jpeg.h"
#include "platform/swf/Shapes.h"
#include "platform/swf/Timeline.h"

#include <zlib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <sys/stat.h>

#include <jpeglib.h>

namespace swf {

int32_t JpegQuality();

namespace {

constexpr int32_t kInvalidPicture = 481;  // VB's "Invalid picture"

using Picture = RgbPicture;

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void OnJpegError(j_common_ptr info) {
  auto* err = reinterpret_cast<JpegError*>(info->err);
  info->err->format_message(info, err->message);
  std::longjmp(err->jump, 1);
}

// A damaged stream makes libjpeg warn and go on with invented data; a picture like that is
// refused rather than shown grey.
void OnJpegMessage(j_common_ptr info, int level) {
  if (level < 0) OnJpegError(info);
}

bool EncodeJpeg(const Picture& picture, int quality, std::vector<uint8_t>* out, std::string* why) {
  jpeg_compress_struct info;
  JpegError err;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = OnJpegError;
  err.message[0] = 0;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    *why = err.message;
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = picture.width;
  info.image_height = picture.height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  info.optimize_coding = TRUE;
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(picture.rgb.data()) +
                   static_cast<size_t>(info.next_scanline) * picture.width * 3;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  out->assign(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return true;
}

std::vector<uint8_t> ReadPictureFile(const std::string& path) {
  if (path.empty()) vb::Raise(vb::kFileNotFound, "ToFlash: no picture file was named");
  jobs::WaitForFile(path);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    const int e = errno;
    vb::Raise(e == ENOENT || e == ENOTDIR ? vb::kFileNotFound : vb::kPathFileAccessError,
              "ToFlash: picture file " + path + " can't be found: " + std::strerror(e));
  }
  if (!S_ISREG(st.st_mode)) {
    vb::Raise(vb::kPathFileAccessError, "ToFlash: picture " + path + " is not a file");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    vb::Raise(vb::kPathFileAccessError, "ToFlash: picture file " + path + " can't be read: " +
                                            std::strerror(errno));
  }
  std::vector<uint8_t> data(static_cast<size_t>(st.st_size));
  in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (static_cast<size_t>(in.gcount()) != data.size()) {
    vb::Raise(vb::kPathFileAccessError, "ToFlash: picture file " + path + " can't be read whole");
  }
  return data;
}

Picture LoadJpeg(const std::string& path, const std::vector<uint8_t>& data) {
  if (data.empty()) vb::Raise(kInvalidPicture, "ToFlash: picture file " + path + " is empty");
  if (data.size() < 3 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF) {
    vb::Raise(kInvalidPicture, "ToFlash: picture file " + path + " is not a JPEG picture");
  }
  Picture p;
  std::string why;
  if (!DecodeJpeg(data, &p, &why)) {
    vb::Raise(kInvalidPicture, "ToFlash: JPEG picture " + path + " is damaged: " + why);
  }
  return p;
}

std::vector<uint8_t> LosslessPixels(const Picture& p) {
  std::vector<uint8_t> argb(static_cast<size_t>(p.width) * p.height * 4);
  for (size_t i = 0, n = static_cast<size_t>(p.width) * p.height; i < n; ++i) {
    argb[i * 4] = 0;
    argb[i * 4 + 1] = p.rgb[i * 3];
    argb[i * 4 + 2] = p.rgb[i * 3 + 1];
    argb[i * 4 + 3] = p.rgb[i * 3 + 2];
  }
  uLongf size = compressBound(static_cast<uLong>(argb.size()));
  std::vector<uint8_t> out(size);
  if (compress2(out.data(), &size, argb.data(), static_cast<uLong>(argb.size()),
                Z_DEFAULT_COMPRESSION) != Z_OK) {
    vb::Raise(vb::kOutOfMemory, "ToFlash: the picture could not be compressed");
  }
  out.resize(size);
  return out;
}

// Slides of one deck often share their background picture byte for byte, and decoding and
// encoding it again gives the same bitmap bytes every time. The last few bitmaps made are kept
// with the file bytes they came from (16 MB at most), so that a picture seen again is not coded
// again.
struct CodedPicture {
  std::vector<uint8_t> source;
  bool jpeg = true;
  int quality = 0;
  uint32_t width = 0, height = 0;
  // The JPEG stream, or the zlib-compressed ARGB pixels: coded on a worker, while the movie
  // goes on (the stream holds the picture's place until they are there).
  std::shared_future<std::vector<uint8_t>> bytes;
};

bool Ready(const std::shared_future<std::vector<uint8_t>>& bytes) {
  return bytes.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

class RecentPictures {
 public:
  std::shared_ptr<const CodedPicture> Find(const std::vector<uint8_t>& source, bool jpeg, int quality) {
    std::lock_guard lock(mutex_);
    for (auto it = recent_.begin(); it != recent_.end(); ++it) {
      const CodedPicture& p = **it;
      if (p.jpeg == jpeg && (!jpeg || p.quality == quality) && p.source == source) {
        auto found = *it;
        recent_.erase(it);
        recent_.insert(recent_.begin(), found);
        return found;
      }
    }
    return nullptr;
  }
  void Keep(std::shared_ptr<const CodedPicture> picture) {
    std::lock_guard lock(mutex_);
    kept_ += Size(*picture);
    recent_.insert(recent_.begin(), std::move(picture));
    while (recent_.size() > 1 && kept_ > kBudget) {
      kept_ -= Size(*recent_.back());
      recent_.pop_back();
    }
  }

 private:
  // The coded bytes are counted at about the size of the file they came from.
  static size_t Size(const CodedPicture& p) { return 2 * p.source.size(); }
  static constexpr size_t kBudget = 16u << 20;  // bytes of pictures kept, the newest first
  size_t kept_ = 0;
  std::mutex mutex_;
  std::vector<std::shared_ptr<const CodedPicture>> recent_;
};

RecentPictures& Recent() {
  static RecentPictures recent;
  return recent;
}

std::shared_ptr<const CodedPicture> CodePicture(const std::string& path, std::vector<uint8_t> source, bool jpeg) {
  const int quality = jpeg ? JpegQuality() : 0;
  if (auto known = Recent().Find(source, jpeg, quality)) return known;
  // Decoded here, so that a damaged picture is refused by this call; coded on a worker.
  auto picture = std::make_shared<const Picture>(LoadJpeg(path, source));
  auto coded = std::make_shared<CodedPicture>();
  coded->jpeg = jpeg;
  coded->quality = quality;
  coded->width = picture->width;
  coded->height = picture->height;
  // The pixels go once coded: the task, which its future holds as long as the coded bytes are
  // kept, keeps only those.
  auto code = std::make_shared<std::packaged_task<std::vector<uint8_t>()>>([picture, jpeg, quality, path]() mutable {
    const std::shared_ptr<const Picture> pixels = std::move(picture);
    if (!jpeg) return LosslessPixels(*pixels);
    std::vector<uint8_t> bytes;
    std::string why;
    if (!EncodeJpeg(*pixels, quality, &bytes, &why)) {
      vb::Raise(kInvalidPicture, "ToFlash: picture " + path + " could not be encoded: " + why);
    }
    return bytes;
  });
  coded->bytes = code->get_future().share();
  jobs::Run([code] { (*code)(); });
  // Coded at once (a single worker): a failure is raised here, and nothing is kept.
  if (Ready(coded->bytes)) coded->bytes.get();
  coded->source = std::move(source);
  Recent().Keep(coded);
  return coded;
}

}  // namespace

using namespace internal;

int32_t AddGraphic2(int32_t movie, const GraphicRecord& record, const int16_t* lossy) {
  Movie& m = GetMovie(movie);
  const std::string path = MovieText(record.FileName);
  const bool jpeg = lossy == nullptr || *lossy != 0;
  if (m.LastCharacterId() + 2 > kMaxCharacterId) {
    LimitReached("a movie can hold at most " + std::to_string(kMaxCharacterId) + " characters");
  }
  const std::shared_ptr<const CodedPicture> picture = CodePicture(path, ReadPictureFile(path), jpeg);
  // A picture seen before whose coding failed fails again here.
  if (Ready(picture->bytes)) picture->bytes.get();

  const uint16_t width = static_cast<uint16_t>(picture->width);
  const uint16_t height = static_cast<uint16_t>(picture->height);
  const int32_t bitmapId = m.DefineLater(picture->bytes, [jpeg, width, height](uint16_t id, const std::vector<uint8_t>& bytes) {
    if (jpeg) return Tag(DefineBitsJpeg2{id, bytes});
    return Tag(DefineBitsLossless{id, width, height, bytes});
  });

  // One bitmap pixel is one point: the fill's matrix scales pixels (1 twip) by 20.
  FillStyle fill;
  fill.type = FillType::ClippedBitmap;
  fill.bitmapId = static_cast<uint16_t>(bitmapId);
  fill.bitmapMatrix.scaleX = fill.bitmapMatrix.scaleY = kTwipsPerPoint << 16;
  DefineShape shape = RectangleShape(1, Twips(0), Twips(0),
                                     Twips::FromPoints(static_cast<int32_t>(picture->width)),
                                     Twips::FromPoints(static_cast<int32_t>(picture->height)), fill);
  return m.Define([&](uint16_t id, const CharacterResolver&) {
    shape.id = id;
    return Tag(std::move(shape));
  });
}

int32_t AddGraphic(int32_t movie, const GraphicRecord& record) {
  const int16_t lossy = 1;
  return AddGraphic2(movie, record, &lossy);
}

// Only plain C data lives between setjmp and longjmp.
bool DecodeJpeg(const std::vector<uint8_t>& data, RgbPicture* out, std::string* why,
                int scaleDenominator, uint32_t maxSide) {
  jpeg_decompress_struct info;
  JpegError err;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = OnJpegError;
  err.mgr.emit_message = OnJpegMessage;
  err.message[0] = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    *why = err.message;
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&info, TRUE);
  if (info.image_width > maxSide || info.image_height > maxSide) {
    std::snprintf(err.message, sizeof err.message, "the picture is %u x %u pixels, more than %u",
                  info.image_width, info.image_height, maxSide);
    std::longjmp(err.jump, 1);
  }
  info.out_color_space = JCS_RGB;
  if (scaleDenominator > 1) {
    info.scale_num = 1;
    info.scale_denom = static_cast<unsigned int>(scaleDenominator);
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
  }
  jpeg_start_decompress(&info);
  out->width = info.output_width;
  out->height = info.output_height;
  out->rgb.resize(static_cast<size_t>(out->width) * out->height * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out->rgb.data() + static_cast<size_t>(info.output_scanline) * out->width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}


}  // namespace swf
