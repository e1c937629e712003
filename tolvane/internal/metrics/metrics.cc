/*
 * Holds a registry that is never destroyed and a helper that joins name parts. Register builds a
 * family, names it, registers it and turns any exception into a fatal stop. NewCounterVec and
 * NewGaugeVec pass their builder and full name to Register and keep the label names beside the
 * family.
 */
#include "tolvane/internal/metrics/metrics.h"

#include <exception>

#include "base/log.h"

namespace tolvane::internal::metrics {

prometheus::Registry& DefaultRegistry() {
  // Never destroyed: families handed out stay valid until the process ends.
  static auto* registry = new prometheus::Registry(prometheus::Registry::InsertBehavior::Throw);
  return *registry;
}

std::string FullName(const std::string& ns, const std::string& subsystem, const std::string& name) {
  std::string full;
  // Empty parts are skipped with no extra "_": ("tolvane", "", "jobs") gives "tolvane_jobs".
  for (const std::string* part : {&ns, &subsystem, &name}) {
    if (part->empty()) continue;
    if (!full.empty()) full += '_';
    full += *part;
  }
  return full;
}

namespace {

template <class T, class Build>
Vec<T> Register(Build build, const std::string& full, const std::string& help, std::vector<std::string> labels) {
  // The metrics library reports bad or repeated names by throwing; keep that inside.
  try {
    auto& family = build().Name(full).Help(help).Register(DefaultRegistry());
    // The family pointer stays valid because the registry is never destroyed.
    return Vec<T>{&family, std::move(labels)};
  } catch (const std::exception& e) {
    // Fatal is reached only for a failed registration, so no Vec is returned on that path.
    base::Fatal("metrics: cannot register " + full + ": " + e.what());
  }
}

}  // namespace

Vec<prometheus::Counter> NewCounterVec(const std::string& ns, const std::string& subsystem, const std::string& name,
                                       const std::string& help, std::vector<std::string> labels) {
  return Register<prometheus::Counter>(prometheus::BuildCounter, FullName(ns, subsystem, name), help,
                                       std::move(labels));
}

Vec<prometheus::Gauge> NewGaugeVec(const std::string& ns, const std::string& subsystem, const std::string& name,
                                   const std::string& help, std::vector<std::string> labels) {
  return Register<prometheus::Gauge>(prometheus::BuildGauge, FullName(ns, subsystem, name), help, std::move(labels));
}

}  // namespace tolvane::internal::metrics
