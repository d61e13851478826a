/*
 * Formats every socket failure into one message shape; the error text comes from strerror for
 * errno values or from the caller for other codes.
 */
#include "host/errors.h"

#include <cstring>

namespace ps {

ESocketError SocketApiError(int error_number, const std::string& api_label) {
  return SocketApiError(error_number, std::strerror(error_number), api_label);
}

ESocketError SocketApiError(int error_number, const std::string& error_text,
                            const std::string& api_label) {
  return ESocketError("Windows-Socket-Fehler: " + error_text + " (" + std::to_string(error_number) +
                      "), auf API '" + api_label + "'");
}

}  // namespace ps
