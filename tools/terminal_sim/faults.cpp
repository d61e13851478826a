/*
 * Links each phase to the name the command line uses. It also answers, for a phase, whether the
 * terminal stops and what reply line it sends. The option parser fills Faults::at; the session
 * asks StopAt before answering and passes each normal reply through Reply.
 */
#include "terminal_sim/faults.h"

#include <algorithm>
#include <array>
#include <utility>

namespace ps::terminal {
namespace {

// The lookups compare names exactly, so "user" is not a phase while "USER" is.
constexpr std::array<std::pair<Phase, std::string_view>, 9> kPhaseNames{{
    {Phase::kGreeting, "greeting"},
    {Phase::kUser, "USER"},
    {Phase::kPass, "PASS"},
    {Phase::kUploadFile, "UPLOADFILE"},
    {Phase::kDeleteFile, "DELETEFILE"},
    {Phase::kDownloadBegin, "DOWNLOADFILE-BEGIN"},
    {Phase::kDownloadEnd, "DOWNLOADFILE-END"},
    {Phase::kUploadBody, "upload-body"},
    {Phase::kDownloadBlocks, "download-blocks"},
}};

}  // namespace

std::optional<Phase> ParsePhase(std::string_view name) {
  for (const auto& [phase, phase_name] : kPhaseNames) {
    if (phase_name == name) return phase;
  }
  return std::nullopt;
}

std::string_view PhaseName(Phase phase) {
  for (const auto& [known, name] : kPhaseNames) {
    if (known == phase) return name;
  }
  return "?";
}

bool IsReplyPhase(Phase phase) {
  return phase != Phase::kUploadBody && phase != Phase::kDownloadBlocks;
}

std::optional<Stop> Faults::StopAt(Phase phase) const {
  const auto found = at.find(phase);
  return found == at.end() ? std::nullopt : found->second.stop;
}

std::string Faults::Reply(Phase phase, std::string normal) const {
  const auto found = at.find(phase);
  if (found == at.end()) return normal;
  // A text fault first takes the place of the normal line, and any code fault is then laid over
  // that text.
  std::string line = found->second.text.value_or(std::move(normal));
  // Only the first three characters give way. With code 451, "200 Ready" becomes "451 Ready". A
  // line shorter than three characters is replaced whole by the code.
  if (found->second.code)
    line.replace(0, std::min<std::size_t>(3, line.size()), *found->second.code);
  return line;
}

}  // namespace ps::terminal
