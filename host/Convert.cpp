#include "host/Convert.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>

#include "engine/facade/EngineState.h"
#include "engine/facade/PptBridge.h"
#include "engine/facade/Startup.h"
#include "engine/pipeline/FramePlan.h"
#include "engine/pipeline/InitialTasks.h"
#include "platform/com/ObjectFactory.h"
#include "platform/pack/Extres.h"
#include "platform/ppt/Ppt.h"
#include "platform/runtime/Vb.h"
#include "tags/Register.h"

namespace host {

namespace {

std::string Hex(int32_t number) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(number));
  return text;
}

// Shows the conversion's events on the terminal and answers its questions.
class TerminalClient : public core::EngineEvents {
 public:
  TerminalClient(const ConvertOptions& options, std::ostream& out, std::ostream& err)
      : options_(options), out_(out), err_(err) {}

  void StatusMsg(core::euStatusMsg code, int32_t value, int32_t scale) override {
    using namespace core;
    switch (code) {
      case SM_PERFORMING_INITIAL_TASKS:
        if (!preparing_) Line("Preparing the presentation");
        preparing_ = true;
        break;
      case SM_BEGIN_PROCESSING_MASTER_SLIDES: Line("Master slides"); break;
      case SM_BEGIN_PROCESSING_SLIDE_BACKGROUNDS: Line("Slide backgrounds"); break;
      case SM_BEGIN_CONVERSION: slides_ = scale; break;
      case SM_BEGIN_SLIDE: Progress(value, scale); break;
      case SM_BEGIN_WRITING_MOVIE: Line("Writing the movie"); break;
      case SM_PERFORMING_FINAL_PROCESSES: Line("Packaging"); break;
      case SM_END_CONVERSION: Line("Done"); break;
      case SM_CONVERSION_ABEND: failed_ = true; Line("The conversion failed."); break;
      case SM_CANCEL_GRACEFULLY: failed_ = true; Line("The conversion was cancelled."); break;
      default: break;
    }
  }

  void InfoMsg(core::euInfoMsg code, const vb::Variant& value) override {
    const std::string text = value.ToString();
    if (code == core::IM_LINKED_FILE_INACCESSIBLE || code == core::IM_INVALID_AUDIO_FILE) {
      EndBar();
      const bool cancel = options_.cancelOnQuestion;
      out_ << "question: " << text << " -> " << (cancel ? "Cancel" : "OK") << "\n";
      if (startup_) startup_->UserResponse(cancel ? core::UserCancel : core::UserOK);
      return;
    }
    EndBar();
    out_ << "note: " << text << "\n";
  }

  void ErrorMsg(int32_t number, const std::string& description) override {
    EndBar();
    errors_ += 1;
    err_ << "error: " << (description.empty() ? "the conversion stopped" : description) << " ("
         << Hex(number) << ")\n";
  }

  void SetStartup(core::Startup* startup) { startup_ = startup; }
  int errors() const { return errors_; }
  bool failed() const { return failed_; }
  void EndBar() {
    if (barShown_) out_ << "\n";
    barShown_ = false;
  }

 private:
  void Line(const std::string& text) {
    EndBar();
    out_ << text << "\n";
  }

  void Progress(int32_t slide, int32_t scale) {
    if (scale <= 0) scale = slides_;
    if (!options_.progressBar) {
      out_ << "Slide " << slide << " of " << scale << "\n";
      return;
    }
    constexpr int kWidth = 30;
    const int filled = scale > 0 ? static_cast<int>(static_cast<int64_t>(kWidth) * slide / scale) : 0;
    out_ << "\r[" << std::string(static_cast<size_t>(std::min(filled, kWidth)), '#')
         << std::string(static_cast<size_t>(kWidth - std::min(filled, kWidth)), '.') << "] slide "
         << slide << " of " << scale << std::flush;
    barShown_ = true;
  }

  const ConvertOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
  core::Startup* startup_ = nullptr;
  int32_t slides_ = 0;
  int errors_ = 0;
  bool failed_ = false;
  bool barShown_ = false;
  bool preparing_ = false;
};

// Copies one entry of the conversion's package to `target`. False, reported, when it can't.
bool CopyEntry(const std::string& package, const char* entry, const std::string& target,
               std::ostream& err) {
  if (pack::GetFileDisk(package, entry, target) == 1) return true;
  err << "error: " << target << " can't be written: " << pack::LastResError() << "\n";
  return false;
}

}  // namespace

std::string Usage() {
  return "usage: quillon convert DECK -o OUT.swf [--package P] [--map M] [--toc T] [--exe E]\n"
         "                       [--cancel-on-question]\n";
}

bool ParseConvertArguments(const std::vector<std::string>& args, ConvertOptions& options,
                           std::string& error) {
  options = ConvertOptions{};
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string* value = nullptr;
    if (arg == "-o" || arg == "--output") value = &options.movie;
    else if (arg == "--package") value = &options.package;
    else if (arg == "--map") value = &options.map;
    else if (arg == "--toc") value = &options.toc;
    else if (arg == "--exe") value = &options.exe;
    if (value) {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        error = arg + " needs a file name";
        return false;
      }
      *value = args[++i];
    } else if (arg == "--cancel-on-question") {
      options.cancelOnQuestion = true;
    } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
      error = "unknown option " + arg;
      return false;
    } else if (options.deck.empty()) {
      options.deck = arg;
    } else {
      error = "only one presentation can be converted at a time";
      return false;
    }
  }
  if (options.deck.empty()) {
    error = "no presentation given";
    return false;
  }
  if (options.movie.empty()) {
    error = "no movie file given (-o OUT.swf)";
    return false;
  }
  return true;
}

namespace {

// Prints, once each, what the deck holds that the model could not open or draw, with its slide.
void PrintNotes(const std::string& deck, std::ostream& out) {
  auto presentations = ppt::Application::Running()->Presentations();
  std::shared_ptr<ppt::Presentation> p;
  for (int32_t i = 1; i <= presentations->Count() && !p; ++i)
    if (presentations->Item(i)->FullName() == deck) p = presentations->Item(i);
  const bool opened = !p;
  try {
    if (opened) p = presentations->Open(deck, true, false, false);
  } catch (const vb::ErrObject&) {
    return;
  }
  for (const auto& note : p->Notes())
    out << "note: " << (note.slide > 0 ? "slide " + std::to_string(note.slide) + ": " : "") << note.text << "\n";
  if (opened) p->Close();
}

}  // namespace

int RunConvert(const ConvertOptions& options, std::ostream& out, std::ostream& err) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(options.deck, ec)) {
    err << "error: the presentation " << options.deck << " doesn't exist or isn't a file\n";
    return 1;
  }
  com::ObjectFactory& factory = com::ObjectFactory::Instance();
  core::RegisterPowerPointApplication(factory);
  ovra::RegisterOvraMarks(factory);
  core::RegisterQuillonCore(factory);

  auto startup = com::CreateObject<core::Startup>("QuillonCore.Startup");
  if (!startup) {
    err << "error: the conversion engine can't be started\n";
    return 1;
  }
  auto client = std::make_shared<TerminalClient>(options, out, err);
  client->SetStartup(startup.get());
  startup->Events.Advise(client);

  const std::string deck = std::filesystem::absolute(options.deck).lexically_normal().string();
  out << "Converting " << deck << "\n";
  const bool converted = startup->Convert(deck);
  client->EndBar();
  if (!converted || client->failed() || client->errors() > 0) {
    err << "quillon: " << options.deck << " was not converted\n";
    return 1;
  }

  const std::string package = core::gv_TempFolder + core::gv_PackageFileName;
  bool ok = CopyEntry(package, "SWF", options.movie, err);
  if (!options.map.empty()) ok = CopyEntry(package, "TXT", options.map, err) && ok;
  if (!options.toc.empty()) ok = CopyEntry(package, "TOC", options.toc, err) && ok;
  if (!options.package.empty()) {
    std::filesystem::copy_file(package, options.package,
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
      err << "error: " << options.package << " can't be written: " << ec.message() << "\n";
      ok = false;
    }
  }
  if (!options.exe.empty()) {
    // The writer reports its failures in a message box of its own and answers False in every
    // case: a program written anew is the sign of success.
    const int before = client->errors();
    const auto stamp = [&] {
      std::error_code e;
      return std::filesystem::last_write_time(options.exe, e);
    };
    const auto old = stamp();
    const bool existed = std::filesystem::exists(options.exe, ec);
    startup->SaveAsExe(options.exe);
    const bool written = std::filesystem::exists(options.exe, ec) && (!existed || stamp() != old);
    if (client->errors() != before || !written) {
      err << "error: the self-running program " << options.exe << " was not written\n";
      ok = false;
    }
  }
  if (!ok) return 1;
  PrintNotes(deck, out);
  out << "Wrote " << options.movie << "\n";
  return 0;
}

}  // namespace host
