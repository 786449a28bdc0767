#pragma once

namespace kolvex {

// Shuts down the accepted TCP connection whose local and peer ports are these, so the client
// sees the connection close without an answer. Returns false when no such socket was found.
bool drop_connection(int local_port, int peer_port);

} // namespace kolvex
