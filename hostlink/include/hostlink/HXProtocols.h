// The three protocols of the host link, with the exact argument types of every message:
// the versioned handshake, the server protocol the application offers, and the client
// protocol the host's client answers. Both ends build their calls from these.
#pragma once

#include "hostlink/Protocol.h"

#include <sys/types.h>

#include <string>

namespace hostlink {

constexpr uint32_t kHXProtocolVersion = 2;

// Handshake answers.
constexpr int32_t kHXHandshakeAccepted = 1;
constexpr int32_t kHXHandshakeClientOlder = 4;
constexpr int32_t kHXHandshakeClientNewer = 5;

// The name the application registers and the client looks up: reverse-DNS prefix, the word
// Halvix, the word server and the real user id, joined by dots.
std::string HXServiceName(uid_t uid);

const Protocol& HXBaseServerProtocol();
const Protocol& HXServerProtocol();  // adopts HXBaseServerProtocol
const Protocol& HXClientProtocol();

}  // namespace hostlink
