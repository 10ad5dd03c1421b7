#pragma once

namespace brantel::graph {

// Why the graph has no live references of the remote: it could not be reached, it answered but
// wants a login nobody gave, or it refused access (403) for the login it was given.
enum class RemoteUnavailable { Offline, NeedsLogin, AccessRefused };

} // namespace brantel::graph
