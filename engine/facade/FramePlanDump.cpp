/*
 * Turns gv_FramePlan into a readable report and writes it as SwfMap.txt. FramePlanText builds the
 * whole text in memory from the plan as it stands. DumpFramePlanTo adds the file name to a folder
 * and writes that text, with the local date and time in the banner. DumpFramePlan finds the folder
 * of the loaded engine library through dladdr and dumps there. Index 0 of the plan and of each
 * Anim and Audio list is skipped.
 */
#include "engine/facade/FramePlanDump.h"

#include <dlfcn.h>

#include <ctime>
#include <fstream>

#include "engine/pipeline/FramePlan.h"

namespace core {
namespace {

constexpr const char* kCrLf = "\r\n";

// The present local date and time in the general date form: 12/15/2026 9:05:03 AM.
std::string GeneralDateNow() {
  std::time_t now = std::time(nullptr);
  std::tm local {};
  // localtime_r fills this local struct rather than the shared buffer that std::localtime returns.
  localtime_r(&now, &local);
  // Maps 0..23 to a 12-hour clock: hours 0 and 12 give 12, and 13 gives 1.
  int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
  char text[64];
  std::snprintf(text, sizeof text, "%d/%d/%d %d:%02d:%02d %s", local.tm_mon + 1, local.tm_mday,
                local.tm_year + 1900, hour, local.tm_min, local.tm_sec,
                local.tm_hour < 12 ? "AM" : "PM");
  return text;
}

}  // namespace

std::string FramePlanText(const std::string& created) {
  std::string out;
  auto line = [&out](const std::string& text) { out += text + kCrLf; };
  auto n = [](int64_t v) { return std::to_string(v); };
  line("");
  line("*------------------------------------------------------------------------*");
  line("*----------------                               -------------------------*");
  line("*----------------           Swf Map             -------------------------*");
  line("*----------------                               -------------------------*");
  line("                  Created at " + created);
  line("*------------------------------------------------------------------------*");
  line("");
  line("");
  line("");
  // A plan with no entries, or only its unused slot 0, prints the empty message.
  if (gv_FramePlan.size() <= 1) {
    line("Swf Map is empty");
    return out;
  }
  int32_t previousSlide = 0;
  for (size_t i = 1; i < gv_FramePlan.size(); ++i) {
    const FramePlan& plan = gv_FramePlan[i];
    line("");
    // The slide header is printed once per run of entries with the same Slide. previousSlide
    // starts at 0, so the first entry gets a header unless its Slide is 0.
    if (plan.Slide != previousSlide) {
      line("Slide " + n(plan.Slide) + " -----------------------------------------------------");
    }
    previousSlide = plan.Slide;
    line("     Logical Begin=" + n(plan.LogicalBegin));
    line("       Begin LoadingAnim=" + n(plan.BeginLoadingAnim));
    line("       End LoadingAnim=" + n(plan.EndLoadingAnim));
    line("       Begin Payload=" + n(plan.BeginPayload));
    for (size_t k = 1; k < plan.Anim.size(); ++k) {
      line("         Begin Anim=" + n(plan.Anim[k].Begin));
      line("         End Anim=" + n(plan.Anim[k].End));
    }
    for (size_t k = 1; k < plan.Audio.size(); ++k) {
      line("         Audio FileName " + n(static_cast<int64_t>(k)) + "=" + plan.Audio[k].FileName);
      line("         Begin Audio " + n(static_cast<int64_t>(k)) + "=" + n(plan.Audio[k].Begin));
      line("         End Audio " + n(static_cast<int64_t>(k)) + "=" + n(plan.Audio[k].End));
    }
    // The three AutoRun lines appear only for entries with a positive AutoRunSeconds.
    if (plan.AutoRunSeconds > 0) {
      line("         AutoRun Seconds=" + n(plan.AutoRunSeconds));
      line("         Begin AutoRun=" + n(plan.BeginAutoRun));
      line("         End AutoRun =" + n(plan.EndAutoRun));
    }
    line("       End Payload=" + n(plan.EndPayload));
    line("     Logical End=" + n(plan.LogicalEnd));
  }
  return out;
}

bool DumpFramePlanTo(const std::string& folder) {
  std::string path = folder;
  // "/tmp" and "/tmp/" both give "/tmp/SwfMap.txt", and an empty folder gives "/SwfMap.txt".
  if (path.empty() || path.back() != '/') path += '/';
  path += "SwfMap.txt";
  // Binary mode writes the CR LF line ends unchanged, and trunc replaces an older dump.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out << FramePlanText(GeneralDateNow());
  out.close();
  // close flushes the buffer, so a failed write shows in fail() only after it.
  return !out.fail();
}

std::string EngineLibraryFolder() {
  Dl_info info {};
  // dladdr on this function's own address names the shared object that contains it, independent of
  // the working directory.
  if (::dladdr(reinterpret_cast<void*>(&EngineLibraryFolder), &info) == 0 || !info.dli_fname) {
    return {};
  }
  std::string file = info.dli_fname;
  size_t slash = file.rfind('/');
  // A bare file name with no slash is taken to be in the current folder.
  return slash == std::string::npos ? "." : file.substr(0, slash);
}

bool DumpFramePlan() {
  std::string folder = EngineLibraryFolder();
  // Without a library path nothing is written and the result is false.
  if (folder.empty()) return false;
  return DumpFramePlanTo(folder);
}

}  // namespace core
