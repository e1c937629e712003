// Where the tolvane service is and how its events are named, shared by both tools and
// the fake service.
#pragma once

#include <string_view>

namespace tolvane::rpc {

// The event-type domain: events are typed "com.tolvane.<Method>.Request".
inline constexpr std::string_view kEventDomain = "com.tolvane";
// The service's RPC endpoint unless an option says otherwise.
inline constexpr const char* kDefaultURL = "http://127.0.0.1:4771/rpc";

}  // namespace tolvane::rpc
