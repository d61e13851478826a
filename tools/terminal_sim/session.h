// One connection's conversation as the terminal holds it: greeting, log-in, and the file commands
// (upload to the tool, deletion, download from the tool), with the configured faults committed at
// their phases.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "terminal_sim/connection.h"
#include "terminal_sim/faults.h"
#include "terminal_sim/options.h"
#include "terminal_sim/transcript.h"

namespace ps::terminal {

class IncomingFile;
class Md5Stream;

class Session {
 public:
  Session(Connection& connection, const Options& options, Transcript& transcript);

  // Runs until the peer closes, a fault ends the conversation or the connection fails.
  void Run();

 private:
  enum class Flow { kGoOn, kEnd };

  Flow Handle(std::string_view line);
  Flow Answer(Phase phase, std::string normal_reply);
  Flow Upload(std::string_view arguments);
  Flow Delete(std::string_view arguments);
  Flow Download(std::string_view arguments);

  // Sends the reply line for `phase` (or a reply outside every phase), faults applied.
  bool SendReply(std::optional<Phase> phase, std::string normal_reply);
  // Commits the stop fault configured for `phase`, if any; true when the conversation is over.
  // `pending_data` raw bytes are still due from the peer before its next line.
  bool StoppedAt(Phase phase, unsigned long long pending_data = 0);
  void StaySilent(unsigned long long pending_data);

  std::optional<std::uint16_t> SendUploadBody(int fd, unsigned long long size);
  void StreamFillerUntilPeerCloses();
  std::string UploadEndLine(std::uint16_t crc) const;
  bool ReceiveDownloadData(unsigned long long size, IncomingFile& file, Md5Stream& md5,
                           std::uint16_t* crc);

  std::string PathOf(const std::string& name) const { return options_.dir + "/" + name; }

  Connection& connection_;
  const Options& options_;
  const Faults& faults_;
  Transcript& transcript_;
};

}  // namespace ps::terminal
