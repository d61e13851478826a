// The faults the simulated terminal can be told to commit, each tied to a phase of the
// conversation, so that the tool's handling of silence, early closes, resets, wrong codes and
// broken framing can be watched against a real socket.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ps::terminal {

enum class Phase {
  kGreeting,
  kUser,
  kPass,
  kUploadFile,
  kDeleteFile,
  kDownloadBegin,
  kDownloadEnd,
  kUploadBody,
  kDownloadBlocks,
};

// How the terminal ends the conversation instead of answering.
enum class Stop {
  kSilent,  // say nothing more, keep the connection open until the peer closes it
  kClose,   // orderly close (FIN)
  kReset,   // abortive close (RST)
};

struct PhaseFault {
  std::optional<Stop> stop;
  std::optional<std::string> code;  // three digits that replace the reply's code
  std::optional<std::string> text;  // the whole reply line, without CR LF
};

struct Faults {
  std::map<Phase, PhaseFault> at;
  int delay_ms = 0;
  bool corrupt_crc = false;
  bool lowercase_crc = false;
  std::size_t split = 0;  // 0: every write goes out whole
  bool stream_forever = false;
  std::optional<unsigned long long> declared_length;

  std::optional<Stop> StopAt(Phase phase) const;
  // The reply line that goes out at `phase` in place of `normal` (both without CR LF).
  std::string Reply(Phase phase, std::string normal) const;
};

std::optional<Phase> ParsePhase(std::string_view name);
std::string_view PhaseName(Phase phase);
// Phases at which the terminal sends a reply line, so a code or text may be put in.
bool IsReplyPhase(Phase phase);

}  // namespace ps::terminal
