// A stand-in for the JPEG XR decoder (JxrDecoder.h), built for the tests only: it doesn't
// decode the picture it is given, it does what the picture's bytes after the format's first
// four say, as a decoder gone wrong would:
//   "silent"            says nothing and never ends
//   "stops"             tells the header of a 400 x 300 picture, then says nothing more
//   "claims W H"        tells a header of W x H pixels
//   "other size"        reads the 400 x 300 picture at 10 x 10, whatever it was asked
//   "short"             tells half of the rows and ends
//   "fails"             tells every row, then ends with status 1
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/ppt/render/JxrDecoder.h"

namespace {

using namespace ppt::render;

void Send(const void* data, size_t size) { send(jxr::kExchangeFd, data, size, MSG_NOSIGNAL); }

[[noreturn]] void Silent() {
  for (;;) pause();
}

}  // namespace

int main() {
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = read(STDIN_FILENO, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<size_t>(n));
  const std::string what = bytes.size() > 4 ? bytes.substr(4) : "";
  if (what == "silent") Silent();
  jxr::Header header{jxr::Status::kRead, 400, 300, 0};
  std::sscanf(what.c_str(), "claims %d %d", &header.width, &header.height);
  Send(&header, sizeof header);
  if (what == "stops") Silent();
  jxr::Answer answer;
  if (recv(jxr::kExchangeFd, &answer, sizeof answer, MSG_WAITALL) != sizeof answer) return 0;
  const jxr::Result result{jxr::Status::kRead, what == "other size" ? 10 : 400, what == "other size" ? 10 : 300};
  Send(&result, sizeof result);
  const std::vector<uint32_t> row(static_cast<size_t>(result.width), 0xFF808080u);
  for (int32_t y = 0; y < (what == "short" ? result.height / 2 : result.height); ++y) Send(row.data(), row.size() * 4);
  return what == "fails" ? 1 : 0;
}
