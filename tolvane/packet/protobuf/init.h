// Start-up of the packet schema package (the schema's registrations run here).
#pragma once

namespace tolvane::packet::protobuf {

void Init();

}  // namespace tolvane::packet::protobuf
