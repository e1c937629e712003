// simdjson's on-demand parser over the benchmark's records. On-demand code is inlined
// and picks its kernels at compile time, so this file alone is built for AVX2
// processors (see bench/CMakeLists.txt): the peer runs as it is meant to.
#include <simdjson.h>

#include "bench/json_codec_bench.h"

struct bench::SimdjsonInput {
  explicit SimdjsonInput(const std::string& s) : text(s) {}
  simdjson::padded_string text;
  simdjson::ondemand::parser parser;
};

bench::SimdjsonInput* bench::NewSimdjsonInput(const std::string& text) { return new SimdjsonInput(text); }
void bench::DeleteSimdjsonInput(SimdjsonInput* in) { delete in; }

namespace {
using bench::SetStat;

namespace od = simdjson::ondemand;

api::Flows SJFlows(od::value v) {
  if (v.is_null()) return std::nullopt;
  std::vector<std::string> out;
  for (auto x : v.get_array()) out.emplace_back(std::string_view(x.get_string()));
  return out;
}

template <class Resp, class Extra>
void SJResponse(od::object o, Resp& r, Extra extra) {
  for (auto m : o) {
    std::string_view k = m.unescaped_key();
    if (k == "JobName") r.JobName = std::string_view(m.value().get_string());
    else if (k == "JobType") r.JobType = std::string_view(m.value().get_string());
    else if (k == "Flows") r.Flows = SJFlows(m.value());
    else extra(k, m.value(), r);
  }
}

}  // namespace

bool bench::SimdjsonInspect(SimdjsonInput& in, Inspect& out) {
  try {
    od::document doc = in.parser.iterate(in.text);
    for (auto d : doc.get_object()) {
      std::string_view name = d.unescaped_key();
      SJResponse(d.value().get_object(), bench::At(out, name), [](std::string_view k, od::value v, auto& r) {
        if (k != "Stats") return;
        for (auto f : v.get_object()) {
          state::Stats& s = bench::At(r.Stats, std::string_view(f.unescaped_key()));
          for (auto c : f.value().get_object()) {
            std::string_view ck = c.unescaped_key();
            SetStat(s, ck, std::int64_t(c.value().get_int64()));
          }
        }
      });
    }
    return true;
  } catch (const simdjson::simdjson_error&) {
    return false;
  }
}

bool bench::SimdjsonItems(SimdjsonInput& in, Items& out) {
  try {
    od::document doc = in.parser.iterate(in.text);
    for (auto d : doc.get_object()) {
      std::string_view name = d.unescaped_key();
      SJResponse(d.value().get_object(), bench::At(out, name), [](std::string_view k, od::value v, auto& r) {
        if (k != "Items") return;
        for (auto f : v.get_object()) {
          // On-demand keys stay valid while the document lives: no copy for the lookup.
          // The key is read first: on-demand reads a member's key before its value.
          std::string& item = bench::At(r.Items, std::string_view(f.unescaped_key()));
          item = std::string_view(f.value().get_string());
        }
      });
    }
    return true;
  } catch (const simdjson::simdjson_error&) {
    return false;
  }
}

bool bench::SimdjsonRequest(SimdjsonInput& in, api::StateInspectRequest& out) {
  try {
    od::document doc = in.parser.iterate(in.text);
    SJResponse(doc.get_object(), out, [](std::string_view, od::value, auto&) {});
    return true;
  } catch (const simdjson::simdjson_error&) {
    return false;
  }
}
