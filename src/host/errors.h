// Errors of the host services. They are exceptions because the event loop catches them around each
// event it delivers and reports them; their messages are the fixed German texts, as bytes.
#pragma once

#include <stdexcept>
#include <string>

namespace ps {

class ESocketError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class EOutOfResources : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "Windows-Socket-Fehler: <strerror> (<n>), auf API '<label>'"
ESocketError SocketApiError(int error_number, const std::string& api_label);
// The same format for errors that are not errno values (name lookup), with their own text.
ESocketError SocketApiError(int error_number, const std::string& error_text,
                            const std::string& api_label);

}  // namespace ps
