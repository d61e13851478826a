/*
 * Plays the terminal's side of one conversation. It greets, then reads command lines and answers
 * each until a read fails, a send fails or a fault ends it. Handle dispatches each line to a
 * handler that returns kGoOn or kEnd. Replies go through SendReply, which applies text and code
 * faults, the delay and the split. StoppedAt is consulted before each reply, and for the body
 * phases once half the bytes have passed. Uploads stream a file from the folder together with its
 * CRC. Downloads land in an IncomingFile that is checked by CRC and by an MD5 over the lower-cased
 * name followed by the data.
 */
#include "terminal_sim/session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "terminal_sim/crc16_arc.h"
#include "terminal_sim/incoming_file.h"
#include "terminal_sim/log.h"
#include "terminal_sim/md5_stream.h"
#include "terminal_sim/name_case.h"
#include "terminal_sim/requests.h"

namespace ps::terminal {
namespace {

constexpr std::size_t kChunkSize = 64 * 1024;
constexpr std::string_view kDownloadEnd = "DOWNLOADFILE END ";
// The time StreamFillerUntilPeerCloses waits for the peer to leave before sending the next filler.
constexpr std::chrono::milliseconds kFillerPace{50};

bool IsCommand(std::string_view line, std::string_view word) {
  // A command word matches alone or followed by a blank, so "USER" and "USER bob" match but
  // "USERNAME" does not.
  return line == word ||
         (line.starts_with(word) && line.size() > word.size() && line[word.size()] == ' ');
}

std::string RefusalFor(Verdict verdict) {
  switch (verdict) {
    case Verdict::kCheckMismatch:
      return "501 Checksum error";
    case Verdict::kBadName:
      return "553 Bad file name";
    case Verdict::kMalformed:
    // The callers test for kOk first, so kOk never arrives here; it falls through with kMalformed
    // to the generic refusal.
    case Verdict::kOk:
      break;
  }
  return "501 Bad parameters";
}

std::string_view StopName(Stop stop) {
  switch (stop) {
    case Stop::kSilent:
      return "falling silent";
    case Stop::kClose:
      return "closing the connection";
    case Stop::kReset:
      return "resetting the connection";
  }
  return "?";
}

// Opens a regular file for reading; -1 when there is none under that name.
int OpenRegularFile(const std::string& path, unsigned long long* size) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat status {};
  // Directories and other non-regular files count as absent, so UPLOADFILE of a folder name is
  // answered with 550.
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return -1;
  }
  *size = static_cast<unsigned long long>(status.st_size);
  return fd;
}

}  // namespace

Session::Session(Connection& connection, const Options& options, Transcript& transcript)
    : connection_(connection),
      options_(options),
      faults_(options.faults),
      transcript_(transcript) {}

void Session::Run() {
  // A greeting stop ends the conversation before anything is sent. Otherwise the greeting passes
  // through any text or code fault for the greeting phase.
  if (StoppedAt(Phase::kGreeting) || !SendReply(Phase::kGreeting, options_.greeting)) return;
  std::string line;
  for (;;) {
    const ReadStatus status = connection_.ReadLine(&line);
    if (status != ReadStatus::kOk) {
      Log("conversation over: " + std::string(Describe(status)));
      return;
    }
    // Each line is recorded before it is handled, so a line that sets off a stop fault still
    // reaches the transcript.
    transcript_.RecordLine(line);
    Log("received: " + line);
    if (Handle(line) == Flow::kEnd) return;
  }
}

Session::Flow Session::Handle(std::string_view line) {
  if (IsCommand(line, "USER")) return Answer(Phase::kUser, "331 User ok");
  if (IsCommand(line, "PASS")) return Answer(Phase::kPass, "230 Logged in");
  if (line.starts_with("UPLOADFILE ")) return Upload(line.substr(11));
  if (line.starts_with("DELETEFILE ")) return Delete(line.substr(11));
  if (line.starts_with("DOWNLOADFILE BEGIN ")) return Download(line.substr(19));
  if (line.starts_with(kDownloadEnd)) {
    return SendReply(std::nullopt, "503 No download in progress") ? Flow::kGoOn : Flow::kEnd;
  }
  return SendReply(std::nullopt, "500 Unknown command") ? Flow::kGoOn : Flow::kEnd;
}

Session::Flow Session::Answer(Phase phase, std::string normal_reply) {
  if (StoppedAt(phase)) return Flow::kEnd;
  return SendReply(phase, std::move(normal_reply)) ? Flow::kGoOn : Flow::kEnd;
}

bool Session::SendReply(std::optional<Phase> phase, std::string normal_reply) {
  // Replies without a phase, the 500 and 503 refusals, never take text or code faults, but they
  // still get the delay and the split.
  const std::string line = phase ? faults_.Reply(*phase, std::move(normal_reply)) : normal_reply;
  if (faults_.delay_ms > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(faults_.delay_ms));
  Log("reply: " + line);
  // CR LF is added before splitting, so with --split 1 each of CR and LF arrives in its own piece.
  if (!connection_.SendInPieces(line + "\r\n", faults_.split)) {
    Log("sending the reply failed: " + connection_.last_error());
    return false;
  }
  return true;
}

// Returns true, after carrying out the stop, when a stop fault is set for the phase; the caller
// must then end the conversation. pending_data is the number of raw bytes the peer still owes,
// which are read and dropped before silence listens for lines.
bool Session::StoppedAt(Phase phase, unsigned long long pending_data) {
  const auto stop = faults_.StopAt(phase);
  if (!stop) return false;
  Log("fault at " + std::string(PhaseName(phase)) + ": " + std::string(StopName(*stop)));
  switch (*stop) {
    case Stop::kSilent:
      StaySilent(pending_data);
      break;
    case Stop::kClose:
      connection_.CloseOrderly();
      break;
    case Stop::kReset:
      connection_.Reset();
      break;
  }
  return true;
}

// Whatever the peer still sends is taken in and recorded, never answered.
void Session::StaySilent(unsigned long long pending_data) {
  std::string data;
  // Draining the owed bytes first keeps raw download data from being taken as command lines.
  while (pending_data > 0) {
    const auto want =
        static_cast<std::size_t>(std::min<unsigned long long>(pending_data, kChunkSize));
    if (connection_.ReadSome(want, &data) != ReadStatus::kOk) break;
    // On kOk ReadSome gives at least one byte and at most want, so each pass makes progress and
    // pending_data never goes below zero.
    pending_data -= data.size();
  }
  std::string line;
  ReadStatus status;
  // Silence ends on any status other than kOk: the peer leaving, the idle limit passing, a failed
  // read or an over-long line.
  while ((status = connection_.ReadLine(&line)) == ReadStatus::kOk) {
    transcript_.RecordLine(line);
    Log("received while silent: " + line);
  }
  Log("silence over: " + std::string(Describe(status)));
}

Session::Flow Session::Upload(std::string_view arguments) {
  if (StoppedAt(Phase::kUploadFile)) return Flow::kEnd;
  const FileRequest request = ParseFileRequest(arguments);
  if (request.verdict != Verdict::kOk) {
    return SendReply(Phase::kUploadFile, RefusalFor(request.verdict)) ? Flow::kGoOn : Flow::kEnd;
  }
  unsigned long long size = 0;
  const int fd = OpenRegularFile(PathOf(request.name), &size);
  if (fd < 0) {
    return SendReply(Phase::kUploadFile, "550 File not found") ? Flow::kGoOn : Flow::kEnd;
  }
  // With --declare-length the begin line may announce a length the body does not have; the body
  // still carries the file's real size.
  const unsigned long long declared = faults_.declared_length.value_or(size);
  std::optional<std::uint16_t> crc;
  if (SendReply(Phase::kUploadFile, "200 BEGIN " + std::to_string(declared))) {
    if (faults_.stream_forever) {
      StreamFillerUntilPeerCloses();
    } else {
      crc = SendUploadBody(fd, size);
    }
  }
  close(fd);
  if (!crc) return Flow::kEnd;
  const std::string end_line = UploadEndLine(*crc);
  Log("sent " + std::to_string(size) + " bytes of " + request.name + ", then: " + end_line);
  // The end line is split like the replies but gets no delay.
  if (!connection_.SendInPieces(end_line + "\r\n", faults_.split)) {
    Log("sending the end line failed: " + connection_.last_error());
    return Flow::kEnd;
  }
  return Flow::kGoOn;
}

// The CRC of the bytes sent; none when a fault or a failure ended the body early.
std::optional<std::uint16_t> Session::SendUploadBody(int fd, unsigned long long size) {
  // The body goes out in two stages split at half the size, so the upload-body stop check runs
  // exactly once, after size/2 bytes rounded down. For a 5-byte file it comes after 2 bytes; for
  // an empty file it comes before any.
  const unsigned long long half = size / 2;
  std::string chunk(kChunkSize, '\0');
  std::uint16_t crc = 0;
  unsigned long long sent = 0;
  bool past_half = false;
  for (;;) {
    if (!past_half && sent >= half) {
      past_half = true;
      if (StoppedAt(Phase::kUploadBody)) return std::nullopt;
    }
    if (sent == size) return crc;
    const unsigned long long stage_end = sent < half ? half : size;
    const auto want =
        static_cast<std::size_t>(std::min<unsigned long long>(kChunkSize, stage_end - sent));
    const ssize_t got = read(fd, chunk.data(), want);
    // A read of 0 before size bytes means the file got shorter since fstat. No CRC and no end line
    // are sent for a partial body.
    if (got <= 0) {
      Log("reading the file to upload failed after " + std::to_string(sent) +
          " bytes: " + (got == 0 ? std::string("file shrank") : std::string(std::strerror(errno))));
      return std::nullopt;
    }
    const std::string_view piece(chunk.data(), static_cast<std::size_t>(got));
    crc = Crc16ArcUpdate(crc, piece);
    if (!connection_.Send(piece)) {
      Log("sending the upload body failed: " + connection_.last_error());
      return std::nullopt;
    }
    sent += piece.size();
  }
}

void Session::StreamFillerUntilPeerCloses() {
  const std::string filler(512, 'x');
  unsigned long long sent = 0;
  // Each pass waits up to 50 ms for the peer to close and then sends 512 more bytes. A failed send
  // also ends the loop.
  while (!connection_.PeerClosedWithin(kFillerPace)) {
    if (!connection_.Send(filler)) {
      Log("streaming stopped: " + connection_.last_error());
      break;
    }
    sent += filler.size();
  }
  Log("streamed " + std::to_string(sent) + " filler bytes until the peer closed");
}

std::string Session::UploadEndLine(std::uint16_t crc) const {
  // Flipping all sixteen bits always gives a different CRC: 0x1234 becomes 0xEDCB.
  std::string crc_text =
      CrcHex(faults_.corrupt_crc ? static_cast<std::uint16_t>(crc ^ 0xFFFF) : crc);
  if (faults_.lowercase_crc) {
    const std::string upper = crc_text;
    std::transform(crc_text.begin(), crc_text.end(), crc_text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // A CRC made only of digits, such as 0123, reads the same in either case, so the fault changes
    // nothing and is only noted.
    if (crc_text == upper) Log("note: CRC text " + upper + " has no letters to lower-case");
  }
  return "250 END " + crc_text;
}

Session::Flow Session::Delete(std::string_view arguments) {
  if (StoppedAt(Phase::kDeleteFile)) return Flow::kEnd;
  const FileRequest request = ParseFileRequest(arguments);
  std::string reply = "200 Deleted";
  if (request.verdict != Verdict::kOk) {
    reply = RefusalFor(request.verdict);
  } else if (unlink(PathOf(request.name).c_str()) != 0) {
    // ENOENT is answered with 550, as for UPLOADFILE; any other unlink error puts its errno text
    // in a 450 reply.
    reply = errno == ENOENT ? "550 File not found"
                            : "450 Cannot delete " + request.name + ": " + std::strerror(errno);
  }
  return SendReply(Phase::kDeleteFile, reply) ? Flow::kGoOn : Flow::kEnd;
}

Session::Flow Session::Download(std::string_view arguments) {
  if (StoppedAt(Phase::kDownloadBegin)) return Flow::kEnd;
  const DownloadRequest request = ParseDownloadRequest(arguments);
  if (request.verdict != Verdict::kOk) {
    return SendReply(Phase::kDownloadBegin, RefusalFor(request.verdict)) ? Flow::kGoOn : Flow::kEnd;
  }
  // The temporary file is made before 200 Ready, so a folder that cannot take files is refused
  // with 451 before the peer sends any data.
  IncomingFile file(options_.dir);
  if (!file.ok()) {
    Log(file.error());
    return SendReply(Phase::kDownloadBegin, "451 Cannot store files") ? Flow::kGoOn : Flow::kEnd;
  }
  if (!SendReply(Phase::kDownloadBegin, "200 Ready")) return Flow::kEnd;

  Md5Stream md5;
  // The digest covers the lower-cased name first and then the data, so the peer's announced digest
  // must be built the same way.
  md5.Add(LowerWindows1252(request.name));
  std::uint16_t crc = 0;
  if (!ReceiveDownloadData(request.size, file, md5, &crc)) return Flow::kEnd;

  std::string line;
  if (const ReadStatus status = connection_.ReadLine(&line); status != ReadStatus::kOk) {
    Log("no end line after the download data: " + std::string(Describe(status)));
    return Flow::kEnd;
  }
  transcript_.RecordLine(line);
  Log("received: " + line);
  // A DOWNLOADFILE-END stop takes effect only after the end line has been read and recorded. The
  // partial file is removed before the stop is carried out.
  if (faults_.StopAt(Phase::kDownloadEnd)) {
    file.Discard();
    StoppedAt(Phase::kDownloadEnd);
    return Flow::kEnd;
  }
  if (!line.starts_with(kDownloadEnd)) {
    file.Discard();
    return SendReply(Phase::kDownloadEnd, "501 Expected DOWNLOADFILE END") ? Flow::kGoOn
                                                                           : Flow::kEnd;
  }

  const std::string crc_text = CrcHex(crc);
  const std::string digest = md5.FinishAsText();
  Log("download of " + request.name + ": CRC " + crc_text + ", digest " + digest);
  std::string reply = "250 File \"" + request.name + "\" received";
  // The CRC text must match exactly in upper case, so "0a3f" gets 551. Both checks must pass
  // before the file is renamed into place.
  if (line.substr(kDownloadEnd.size()) != crc_text || request.digest != digest) {
    file.Discard();
    reply = "551 Checksum mismatch";
  } else if (!file.CommitAs(request.name)) {
    Log(file.error());
    reply = "451 Cannot store " + request.name;
  }
  return SendReply(Phase::kDownloadEnd, reply) ? Flow::kGoOn : Flow::kEnd;
}

// Takes exactly `size` raw bytes into `file`, running the checks along; false when the
// conversation ended on the way.
bool Session::ReceiveDownloadData(unsigned long long size, IncomingFile& file, Md5Stream& md5,
                                  std::uint16_t* crc) {
  // The download follows the same halfway rule as the upload body. The download-blocks stop is
  // checked once after size/2 bytes, and the chunk cap below keeps reads from crossing that point.
  const unsigned long long half = size / 2;
  unsigned long long received = 0;
  bool past_half = false;
  std::string data;
  for (;;) {
    if (!past_half && received >= half) {
      past_half = true;
      if (faults_.StopAt(Phase::kDownloadBlocks)) {
        // The bytes taken so far are recorded, and size - received is passed on so silence first
        // drains the rest of the raw data.
        transcript_.RecordData(received);
        file.Discard();
        StoppedAt(Phase::kDownloadBlocks, size - received);
        return false;
      }
    }
    if (received == size) break;
    const unsigned long long stage_end = received < half ? half : size;
    const auto want =
        static_cast<std::size_t>(std::min<unsigned long long>(kChunkSize, stage_end - received));
    if (const ReadStatus status = connection_.ReadSome(want, &data); status != ReadStatus::kOk) {
      Log("download data ended after " + std::to_string(received) + " of " + std::to_string(size) +
          " bytes: " + std::string(Describe(status)));
      break;
    }
    *crc = Crc16ArcUpdate(*crc, data);
    md5.Add(data);
    // Write does nothing once the file has failed, so the data is still read to the end. The error
    // is logged once below and later shows up as a failed commit, answered with 451 when the
    // checks pass.
    file.Write(data);
    received += data.size();
  }
  transcript_.RecordData(received);
  if (!file.ok()) Log(file.error());
  return received == size;
}

}  // namespace ps::terminal
