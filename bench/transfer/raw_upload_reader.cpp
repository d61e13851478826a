// The least a client must do to fetch a file from the terminal: log in, ask for the file, take in
// the announced number of bytes and the end line, and throw the bytes away. run.sh times it beside
// portalshuttle's upload of the same file, so the difference is what the tool itself costs.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "checksum/crc16.h"

namespace {

// Each recv takes at most 256 KiB, so a large file body arrives over many Fill calls.
constexpr std::size_t kBufferSize = 256 * 1024;

// Exits with 1, which keeps a failed transfer apart from the usage error's 2.
[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "raw_upload_reader: %s\n", what.c_str());
  std::exit(1);
}

// A blocking IPv4 TCP connection with its own receive buffer; bytes from begin_ up to end_ have
// been received but not yet consumed. ReadLine and Discard both draw from that buffer, so body
// bytes that arrive in the same recv as the begin line are counted and not lost.
class LineSocket {
 public:
  // The address must be a numeric IPv4 text for inet_pton; any failure here ends the process.
  LineSocket(const char* address, int port) : buffer_(kBufferSize) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) Fail(std::string("socket: ") + std::strerror(errno));
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, address, &peer.sin_addr) != 1)
      Fail(std::string("bad address ") + address);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
      Fail(std::string("connect to ") + address + ": " + std::strerror(errno));
    }
  }
  ~LineSocket() { close(fd_); }

  // send may take only part of the bytes, so it loops until all are out; MSG_NOSIGNAL turns a
  // closed peer into an error return instead of a SIGPIPE.
  void SendLine(const std::string& line) {
    const std::string bytes = line + "\r\n";
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t sent = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (sent < 0) Fail(std::string("send: ") + std::strerror(errno));
      done += static_cast<std::size_t>(sent);
    }
  }

  // One line without its line end.
  std::string ReadLine() {
    // Blocks until a '\n' arrives; a '\r' right before it is dropped, but a '\r' anywhere else
    // stays in the line. A closed connection ends the process in Fill.
    std::string line;
    for (;;) {
      while (begin_ < end_) {
        const char c = buffer_[begin_++];
        if (c == '\n') {
          if (!line.empty() && line.back() == '\r') line.pop_back();
          return line;
        }
        line.push_back(c);
      }
      Fill();
    }
  }

  // Takes in and drops `count` bytes.
  void Discard(unsigned long long count) {
    // Bytes already in the buffer are used up first: if the begin line's recv also brought 1000
    // body bytes, a count of 5000 needs only 4000 more from the socket. A count of 0 does nothing.
    while (count > 0) {
      if (begin_ == end_) Fill();
      const auto take = static_cast<std::size_t>(
          std::min<unsigned long long>(count, static_cast<unsigned long long>(end_ - begin_)));
      begin_ += take;
      count -= take;
    }
  }

 private:
  // Overwrites the buffer from its start, so it may only run once every buffered byte has been
  // consumed; ReadLine and Discard both call it only when begin_ equals end_.
  void Fill() {
    const ssize_t got = recv(fd_, buffer_.data(), buffer_.size(), 0);
    if (got < 0) Fail(std::string("recv: ") + std::strerror(errno));
    if (got == 0) Fail("the terminal closed the connection");
    begin_ = 0;
    end_ = static_cast<std::size_t>(got);
  }

  int fd_ = -1;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

// Only a prefix is checked, so anything after the code is accepted.
void Expect(const std::string& line, const char* code) {
  if (line.rfind(code, 0) != 0)
    Fail("expected a reply starting " + std::string(code) + ", got: " + line);
}

// The same command line portalshuttle sends for its first upload request.
std::string UploadCommand(const std::string& terminal_file) {
  // The command carries the parameters' CRC text and their length in decimal before the parameters
  // themselves.
  const std::string parameters = "TYP=1 \"" + terminal_file + "\" /d:184549";
  const auto crc = ps::Crc16(parameters.data(), static_cast<std::uint32_t>(parameters.size()));
  return "UPLOADFILE " + ps::CrcText(crc) + " " + std::to_string(parameters.size()) + " " +
         parameters;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: raw_upload_reader ADDRESS PORT TERMINAL_FILE\n");
    return 2;
  }
  // The time covers connecting and logging in as well as the transfer.
  const auto start = std::chrono::steady_clock::now();
  LineSocket terminal(argv[1], std::atoi(argv[2]));
  Expect(terminal.ReadLine(), "200");
  terminal.SendLine("USER PSHUTTL01012000000000");
  Expect(terminal.ReadLine(), "331");
  terminal.SendLine("PASS PSHUTTL01012000000000");
  Expect(terminal.ReadLine(), "230");
  terminal.SendLine(UploadCommand(argv[3]));
  // After the 10 characters of "200 BEGIN " comes the decimal byte count; strtoull stops at the
  // first non-digit and gives 0 if there is no digit at all.
  const std::string begin = terminal.ReadLine();
  Expect(begin, "200 BEGIN ");
  const unsigned long long length = std::strtoull(begin.c_str() + 10, nullptr, 10);
  terminal.Discard(length);
  // The end line must follow straight after the counted bytes, so a wrong count shows up as a
  // failed Expect.
  Expect(terminal.ReadLine(), "250 END ");
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
  std::printf("%llu bytes in %lld us\n", length, static_cast<long long>(micros));
  return 0;
}
