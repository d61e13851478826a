// The fleet report over journal texts of any content (a terminal's reply is stored as it came):
// the text and the page are valid UTF-8 without control characters, and the page's markup does
// not depend on the texts at all: its <, >, " and ' are the same as for a journal whose every
// text is a harmless word of the same length.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "property.h"
#include "report/display_text.h"
#include "report/html_report.h"
#include "report/text_report.h"

namespace {

using ps::fuzz::Require;
using ps::report::FleetSummary;
using ps::report::RunView;
using ps::report::TerminalSummary;

// A journal text as the database hands it over, then made fit to show as the reader does.
std::string JournalText(FuzzedDataProvider& input) {
  const std::string bytes = input.ConsumeRandomLengthString(48);
  std::u16string text;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                  static_cast<unsigned char>(bytes[i + 1]) << 8);
  }
  return ps::report::DisplayText(text);
}

RunView Run(FuzzedDataProvider& input) {
  RunView run;
  run.time = JournalText(input);
  run.direction =
      input.PickValueInArray({ps::report::Direction::kUpload, ps::report::Direction::kDownload,
                              ps::report::Direction::kNeither});
  run.succeeded = input.ConsumeBool();
  run.status = JournalText(input);
  return run;
}

std::optional<RunView> MaybeRun(FuzzedDataProvider& input) {
  if (!input.ConsumeBool()) return std::nullopt;
  return Run(input);
}

FleetSummary Fleet(FuzzedDataProvider& input) {
  FleetSummary fleet;
  fleet.hours = input.ConsumeIntegralInRange(1, 87840);
  const int terminals = input.ConsumeIntegralInRange(0, 6);
  for (int i = 0; i < terminals; ++i) {
    TerminalSummary terminal;
    terminal.name = JournalText(input);
    terminal.last_upload = MaybeRun(input);
    terminal.last_download = MaybeRun(input);
    terminal.last_failure = MaybeRun(input);
    terminal.failed_in_window = input.ConsumeIntegralInRange(0, 1000);
    const int strip = input.ConsumeIntegralInRange(0, 5);
    for (int j = 0; j < strip; ++j) terminal.strip.push_back(Run(input));
    terminal.failing = input.ConsumeBool();
    fleet.failing_terminals += terminal.failing ? 1 : 0;
    fleet.terminals.push_back(std::move(terminal));
  }
  fleet.runs_in_window = input.ConsumeIntegralInRange(0, 100000);
  fleet.failed_in_window = input.ConsumeIntegralInRange(0, fleet.runs_in_window);
  fleet.usage_errors_in_window = input.ConsumeIntegralInRange(0, 100000);
  return fleet;
}

void MakeHarmless(std::string& text) { text.assign(text.size(), 'a'); }

void MakeHarmless(std::optional<RunView>& run) {
  if (!run) return;
  MakeHarmless(run->time);
  MakeHarmless(run->status);
}

FleetSummary HarmlessTwin(FleetSummary fleet) {
  for (TerminalSummary& terminal : fleet.terminals) {
    MakeHarmless(terminal.name);
    MakeHarmless(terminal.last_upload);
    MakeHarmless(terminal.last_download);
    MakeHarmless(terminal.last_failure);
    for (RunView& run : terminal.strip) {
      MakeHarmless(run.time);
      MakeHarmless(run.status);
    }
  }
  return fleet;
}

// The number of bytes a valid UTF-8 sequence starting at `at` takes, 0 if none starts there.
std::size_t Utf8SequenceAt(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  char32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2, code = lead & 0x1F;
  else if (lead >= 0xE0 && lead <= 0xEF)
    length = 3, code = lead & 0x0F;
  else if (lead >= 0xF0 && lead <= 0xF4)
    length = 4, code = lead & 0x07;
  else
    return 0;
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(at + i) & 0x3F);
  }
  const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  if (code >= 0x80 && code <= 0x9F) return 0;  // C1 controls count as control characters
  return length;
}

// Valid UTF-8 in which the only control character is the line feed.
bool IsCleanUtf8(const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if ((c < 0x20 && c != '\n') || c == 0x7F) return false;
    const std::size_t length = Utf8SequenceAt(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

bool SameMarkup(const std::string& page, const std::string& twin) {
  for (char c : {'<', '>', '"', '\''}) {
    if (std::count(page.begin(), page.end(), c) != std::count(twin.begin(), twin.end(), c)) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const FleetSummary fleet = Fleet(input);
  const std::string generated = "2026-01-01 00:00:00 UTC";

  Require(IsCleanUtf8(ps::report::TextReport(fleet, false)),
          "the text report is valid UTF-8 without control characters");
  const std::string page = ps::report::HtmlReport(fleet, generated);
  Require(IsCleanUtf8(page), "the page is valid UTF-8 without control characters");
  Require(SameMarkup(page, ps::report::HtmlReport(HarmlessTwin(fleet), generated)),
          "no journal text adds or removes markup");
  return 0;
}
