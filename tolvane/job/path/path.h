// The text form of a job path, as both programs read it from their command lines: a
// job type, a job name and flow names joined by ":".
//
//   std::vector<std::string> parts;
//   tolvane::job::path::Decode("stream:orders:f1", &parts);  // {"stream", "orders", "f1"}
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvane::job::path {

// Replaces *parts with the pieces of text between ":", empty ones kept ("" is one empty
// part, "a::b" three). "." stands for "as before": it leaves *parts as they are.
void Decode(std::string_view text, std::vector<std::string>* parts);

// The parts joined by ":".
std::string Join(const std::vector<std::string>& parts);

}  // namespace tolvane::job::path
