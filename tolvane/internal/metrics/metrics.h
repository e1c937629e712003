// The process-wide metrics registry that the service library's packages register
// their vectors in at start-up. Nothing in the programs exports or serves it.
#pragma once

#include <prometheus/counter.h>
#include <prometheus/gauge.h>
#include <prometheus/registry.h>

#include <string>
#include <vector>

namespace tolvane::internal::metrics {

prometheus::Registry& DefaultRegistry();

// A registered family with the label names its series are meant to carry
// (the registry itself keeps no label schema).
template <class T>
struct Vec {
  prometheus::Family<T>* family = nullptr;
  std::vector<std::string> labels;
};

// Full name: namespace, subsystem and name joined by "_".
std::string FullName(const std::string& ns, const std::string& subsystem, const std::string& name);

// Register a vector under its full name; a name that is already taken or invalid stops
// the process (exit status 2), since the names are the program's own definitions.
Vec<prometheus::Counter> NewCounterVec(const std::string& ns, const std::string& subsystem, const std::string& name,
                                       const std::string& help, std::vector<std::string> labels);
Vec<prometheus::Gauge> NewGaugeVec(const std::string& ns, const std::string& subsystem, const std::string& name,
                                   const std::string& help, std::vector<std::string> labels);

}  // namespace tolvane::internal::metrics
