// Typed decoding and encoding of the service's own payloads, against peer libraries
// decoding the same bytes into the same C++ records:
//   Inspect    the State.Inspect reply: 3 directors x 2000 flows, 9 counters per flow
//   ListItems  the State.ListItems reply: 100000 items, values with escapes and non-ASCII
//   Request    one State.Inspect request record
// Peers: RapidJSON (DOM, then mapping), nlohmann-json (DOM, then mapping), simdjson
// (on-demand), Boost.JSON (DOM, then mapping). Encoding: ours against RapidJSON's Writer.
// Every decoder's result is checked against the source records before timing starts;
// after the run a table of MB/s and ratios (peer time / our time) is printed.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <malloc.h>
#include <boost/json.hpp>
#include <boost/json/src.hpp>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bench/json_codec_bench.h"
#include "encoding/json/json.h"

namespace {

namespace json = encoding::json;
using bench::Inspect;
using bench::Items;
using bench::SetStat;
using bench::SimdjsonInput;
using bench::SimdjsonInspect;
using bench::SimdjsonItems;
using bench::SimdjsonRequest;

// ---- payloads

Inspect MakeInspect() {
  // The fixed seed makes the same counters on every run. Each of the 3 directors gets the same job
  // name and type, 2000 flow names in order, and one Stats record of nine numbers per flow.
  std::mt19937_64 rng(7);
  Inspect r;
  for (int d = 0; d < 3; ++d) {
    // The key joins the director index into a fixed host-style name. Indexing creates the entry,
    // which is then filled in place through the reference.
    auto& resp = r["director-" + std::to_string(d) + ".tolvane.internal:4771"];
    resp.JobName = "ingest-orders";
    resp.JobType = "stream";
    // Flows is made present but empty before names are pushed, so it is encoded as an array and
    // not as null.
    resp.Flows.emplace();
    for (int f = 0; f < 2000; ++f) {
      std::string name = "flow-" + std::to_string(f);
      resp.Flows->push_back(name);
      // Each counter is a 64-bit random value shifted right by a random 0 to 62 bits, which
      // spreads the counters over many digit counts. For example, a shift of 60 leaves at most 4
      // bits, a value from 0 to 15.
      auto v = [&] { return static_cast<std::int64_t>(rng() >> (rng() % 63)); };
      // The nine values fill state::Stats in member order, the same nine counters that SetStat and
      // WriteStats name.
      resp.Stats[name] = {v(), v(), v(), v(), v(), v(), v(), v(), v()};
    }
  }
  // The director and flow names here become the object keys that every decoder must map back
  // exactly.
  return r;
}

// This builds 4 directors of 25000 items each. The values are chosen so that encoders and decoders
// must handle quotes, backslashes, control characters and multi-byte UTF-8.
Items MakeItems() {
  // This is a fixed seed with a separate generator, so the item keys and numbers repeat from run
  // to run.
  std::mt19937 rng(8);
  // The item values cycle through these five prefixes by index. Each is followed by a random
  // number below 100000.
  const char* texts[] = {
      "{\"customer\":\"Zoë\",\"total\":",  // quotes to escape, non-ASCII
      "café crème, rue de la Paix ",       // non-ASCII
      "line one\nline two\ttabbed \\ ",    // control characters and a backslash
      "status=shipped carrier=post tracking=",
      "受注番号 ",  // three-byte characters
  };
  // The directors here have no Flows set, so their Flows stays in its default state and reaches
  // the text in that form.
  Items r;
  // The director keys here lack the host suffix used by the Inspect payload.
  for (int d = 0; d < 4; ++d) {
    // Indexing creates the director entry on first use.
    auto& resp = r["director-" + std::to_string(d)];
    resp.JobName = "ingest-orders";
    resp.JobType = "stream";
    // Each director draws 25000 keys from the generator.
    for (int i = 0; i < 25000; ++i) {
      // Item i takes texts[i % 5]. For example, i = 7 takes the third prefix, the one with a
      // newline, a tab and a backslash, followed by rng() % 100000 in decimal.
      resp.Items["order/" + std::to_string(rng())] = texts[i % 5] + std::to_string(rng() % 100000);
    }
  }
  // The record map is returned whole.
  return r;
}

// This is the small payload, a request with 8 flow names. Its decode runs in nanoseconds, which is
// why it is handled apart in Settled.
api::StateInspectRequest MakeRequest() {
  // Flows starts as a present, empty vector, so the push_back calls below have a vector to extend.
  api::StateInspectRequest r{"ingest-orders", "stream", std::vector<std::string>{}};
  // This appends flow-0 through flow-7 in order.
  for (int f = 0; f < 8; ++f) r.Flows->push_back("flow-" + std::to_string(f));
  // The request is returned by value.
  return r;
}

// These are function-local statics, built once on first call and shared by the checks, the arena
// and every benchmark. main calls them through CheckAll before any timing, so their construction
// is never timed.
const Inspect& InspectData() {
  // Construction happens on the first call only.
  static const Inspect v = MakeInspect();
  // Every caller gets the same object.
  return v;
}
// This is the same one-time construction, for the ListItems payload.
const Items& ItemsData() {
  // It is built on the first call only.
  static const Items v = MakeItems();
  // The same object is returned on every call.
  return v;
}
// This is the same one-time construction, for the request payload.
const api::StateInspectRequest& RequestData() {
  // It is built on the first call only.
  static const api::StateInspectRequest v = MakeRequest();
  // The same object is returned on every call.
  return v;
}

// There is one cached text per record type T, made from whichever value is passed first. A later
// call with a different value of the same type still returns that first text.
template <class T>
const std::string& Bytes(const T& v) {
  // This text comes from our own encoder, and every decoder under test reads it. The error part of
  // Marshal's result is not looked at here; CheckAll catches a bad text.
  static const std::string text = json::Marshal(v).value;
  // A reference to the cached text is returned.
  return text;
}

// ---- shared mapping helpers for the peers (same key dispatch for all)

}  // namespace

// This maps a counter name to its Stats field, and every peer decoder shares it. An unknown name
// is ignored, and a repeated name leaves the last value written.
void bench::SetStat(state::Stats& s, std::string_view k, std::int64_t x) {
  // This is a chain of string comparisons, tried in the order the encoder writes the counters, so
  // the first test matches the first counter.
  if (k == "Size") s.Size = x;
  else if (k == "Items") s.Items = x;
  else if (k == "Inserts") s.Inserts = x;
  else if (k == "Lookups") s.Lookups = x;
  else if (k == "Evictions") s.Evictions = x;
  else if (k == "Hits") s.Hits = x;
  else if (k == "Misses") s.Misses = x;
  else if (k == "ValueTooLarge") s.ValueTooLarge = x;
  else if (k == "Namespaces") s.Namespaces = x;
}

namespace {

// ---- RapidJSON: DOM, then mapping

std::string_view RJ(const rapidjson::Value& v) { return {v.GetString(), v.GetStringLength()}; }

// A null array maps to an absent Flows. Anything else is read as an array of strings, each copied
// into the vector.
api::Flows RJFlows(const rapidjson::Value& v) {
  // A JSON null gives an empty optional, matching how WriteHead writes an absent Flows.
  if (v.IsNull()) return std::nullopt;
  // The vector is reserved to the array length, so the copies cause no regrowth.
  std::vector<std::string> out;
  // The reserve uses the array's element count.
  out.reserve(v.Size());
  // Each element is copied from the DOM into its own std::string.
  for (const auto& x : v.GetArray()) out.emplace_back(RJ(x));
  // The filled vector is returned.
  return out;
}

// This is the shared head mapping for a response or request object. The three head keys are set
// directly, and any other member goes to extra with the key, the DOM value and the record, so each
// payload adds only its own body member.
template <class Resp, class Extra>
bool RJResponse(const rapidjson::Value& v, Resp& r, Extra extra) {
  // A non-object yields false with the record untouched. Only RapidRequest passes this result on.
  if (!v.IsObject()) return false;
  // Members are visited in document order.
  for (const auto& m : v.GetObject()) {
    // The key is viewed in place, not copied.
    std::string_view k = RJ(m.name);
    // Strings are copied out of the DOM into the record's std::string members.
    if (k == "JobName") r.JobName = RJ(m.value);
    else if (k == "JobType") r.JobType = RJ(m.value);
    else if (k == "Flows") r.Flows = RJFlows(m.value);
    else extra(k, m.value, r);
  }
  // True means the object was mapped.
  return true;
}

// This parses the whole text into a DOM first, then walks it: top-level member names are director
// keys, and each value is mapped through RJResponse plus a Stats handler.
bool RapidInspect(const std::string& in, Inspect& out) {
  // The DOM is local, so it is rebuilt and freed on every call.
  rapidjson::Document doc;
  // Parse is given the explicit size rather than relying on a terminating NUL.
  doc.Parse(in.data(), in.size());
  // A text that fails to parse returns false before any record is touched.
  if (doc.HasParseError()) return false;
  // Each top-level member is one director.
  for (const auto& d : doc.GetObject()) {
    // The lambda handles only the Stats member. Each flow name gets a Stats record, and each
    // counter member inside it is routed through SetStat.
    RJResponse(d.value, bench::At(out, RJ(d.name)), [](std::string_view k, const rapidjson::Value& v, auto& r) {
      if (k != "Stats") return;
      for (const auto& f : v.GetObject()) {
        state::Stats& s = bench::At(r.Stats, RJ(f.name));
        // Counters are read as signed 64-bit integers.
        for (const auto& c : f.value.GetObject()) SetStat(s, RJ(c.name), c.value.GetInt64());
      }
    });
  }
  // True means the text parsed.
  return true;
}

// This follows the same flow as RapidInspect, but the body member is Items, a flat object of
// string to string.
bool RapidItems(const std::string& in, Items& out) {
  // The DOM is local to the call.
  rapidjson::Document doc;
  // Parse is given the explicit size.
  doc.Parse(in.data(), in.size());
  // A parse error returns false before any record is touched.
  if (doc.HasParseError()) return false;
  // Each top-level member is one director.
  for (const auto& d : doc.GetObject()) {
    // The lambda handles only the Items member.
    RJResponse(d.value, bench::At(out, RJ(d.name)), [](std::string_view k, const rapidjson::Value& v, auto& r) {
      if (k != "Items") return;
      // Each item's key and value are copied from the DOM into the record.
      for (const auto& f : v.GetObject()) bench::At(r.Items, RJ(f.name)) = RJ(f.value);
    });
  }
  // True means the text parsed.
  return true;
}

// The request is a single head object with no body member, so extra does nothing. A non-object
// root is reported through RJResponse's false.
bool RapidRequest(const std::string& in, api::StateInspectRequest& out) {
  // The DOM is local to the call.
  rapidjson::Document doc;
  // Parse is given the explicit size.
  doc.Parse(in.data(), in.size());
  // A parse error returns false.
  if (doc.HasParseError()) return false;
  // The root value itself is the request object.
  return RJResponse(doc, out, [](std::string_view, const rapidjson::Value&, auto&) {});
}

// ---- nlohmann-json: DOM, then mapping

api::Flows NLFlows(const nlohmann::json& v) {
  // A null value gives an absent Flows. Otherwise the value is iterated as an array.
  if (v.is_null()) return std::nullopt;
  // The result vector is built up here.
  std::vector<std::string> out;
  // The vector is reserved to the element count.
  out.reserve(v.size());
  // get_ref gives a reference to the string held in the DOM, and push_back copies it.
  for (const auto& x : v) out.push_back(x.template get_ref<const std::string&>());
  // The filled vector is returned.
  return out;
}

// This is the nlohmann version of the head dispatch, with the same keys and the same handoff to
// extra. Unlike RJResponse, it returns nothing and does not test for an object.
template <class Resp, class Extra>
void NLResponse(const nlohmann::json& v, Resp& r, Extra extra) {
  // items() yields key and value pairs for an object.
  for (const auto& [k, x] : v.items()) {
    // The head strings are copied from references into the DOM.
    if (k == "JobName") r.JobName = x.template get_ref<const std::string&>();
    else if (k == "JobType") r.JobType = x.template get_ref<const std::string&>();
    else if (k == "Flows") r.Flows = NLFlows(x);
    else extra(k, x, r);
  }
}

// The flow matches RapidInspect, on nlohmann's DOM.
bool NlohmannInspect(const std::string& in, Inspect& out) {
  // Passing no callback and false for allow_exceptions makes a bad text come back as a discarded
  // value instead of throwing.
  nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  // A discarded value is what a bad text produces, so this is the failure test.
  if (doc.is_discarded()) return false;
  // Each top-level member is one director.
  for (const auto& [name, v] : doc.items()) {
    // The lambda handles only the Stats member.
    NLResponse(v, bench::At(out, name), [](std::string_view k, const nlohmann::json& x, auto& r) {
      if (k != "Stats") return;
      // Each flow name gets its own Stats record.
      for (const auto& [flow, f] : x.items()) {
        // The Stats record is looked up by flow name.
        state::Stats& s = bench::At(r.Stats, flow);
        // get converts each counter to a signed 64-bit integer before SetStat stores it.
        for (const auto& [c, n] : f.items()) SetStat(s, c, n.template get<std::int64_t>());
      }
    });
  }
  // True means the text parsed.
  return true;
}

// This is the nlohmann counterpart of RapidItems.
bool NlohmannItems(const std::string& in, Items& out) {
  // Parsing uses the same non-throwing form.
  nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  // A discarded value means the text did not parse.
  if (doc.is_discarded()) return false;
  // Each top-level member is one director.
  for (const auto& [name, v] : doc.items()) {
    // The lambda handles only the Items member.
    NLResponse(v, bench::At(out, name), [](std::string_view k, const nlohmann::json& x, auto& r) {
      if (k != "Items") return;
      // Each item value is copied from a reference into the DOM string.
      for (const auto& [key, val] : x.items()) bench::At(r.Items, key) = val.template get_ref<const std::string&>();
    });
  }
  // True means the text parsed.
  return true;
}

// The request root is mapped as a head with no extra members.
bool NlohmannRequest(const std::string& in, api::StateInspectRequest& out) {
  // Parsing uses the same non-throwing form.
  nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  // A discarded value means the text did not parse.
  if (doc.is_discarded()) return false;
  // The root is mapped through the head dispatch.
  NLResponse(doc, out, [](std::string_view, const nlohmann::json&, auto&) {});
  // True means the text parsed.
  return true;
}

// ---- Boost.JSON: DOM, then mapping

namespace bj = boost::json;

// This views a Boost.JSON string without copying it.
std::string_view BJ(const bj::string& s) { return {s.data(), s.size()}; }

// This is the Boost.JSON counterpart of RJFlows: null maps to absent, and any other value is read
// as an array of strings.
api::Flows BJFlows(const bj::value& v) {
  // A null value gives an absent Flows.
  if (v.is_null()) return std::nullopt;
  // The result vector is built up here.
  std::vector<std::string> out;
  // The vector is reserved to the array size.
  out.reserve(v.as_array().size());
  // Each element is read as a string and copied.
  for (const auto& x : v.as_array()) out.emplace_back(BJ(x.as_string()));
  // The filled vector is returned.
  return out;
}

// This takes an object that the caller has already converted, so the object test happens in the
// caller's as_object.
template <class Resp, class Extra>
void BJResponse(const bj::object& o, Resp& r, Extra extra) {
  // Members are visited in document order.
  for (const auto& m : o) {
    // The key is viewed, not copied.
    std::string_view k = m.key();
    // The head strings are copied into the record.
    if (k == "JobName") r.JobName = BJ(m.value().as_string());
    else if (k == "JobType") r.JobType = BJ(m.value().as_string());
    else if (k == "Flows") r.Flows = BJFlows(m.value());
    else extra(k, m.value(), r);
  }
}

// The parse form that takes an error_code reports a bad text through ec rather than by throwing.
bool BoostInspect(const std::string& in, Inspect& out) {
  // The error code is filled by the parse call below.
  bj::error_code ec;
  // The parse builds a full DOM.
  bj::value doc = bj::parse(in, ec);
  // A set error code returns false before any record is touched.
  if (ec) return false;
  // Each top-level member is one director.
  for (const auto& d : doc.as_object()) {
    // Each director value is converted to an object before the head dispatch runs.
    BJResponse(d.value().as_object(), bench::At(out, d.key()), [](std::string_view k, const bj::value& v, auto& r) {
      if (k != "Stats") return;
      // Each flow name gets its own Stats record.
      for (const auto& f : v.as_object()) {
        // The Stats record is looked up by flow name.
        state::Stats& s = bench::At(r.Stats, f.key());
        // to_number converts whatever numeric kind the DOM stored into a signed 64-bit integer.
        for (const auto& c : f.value().as_object()) SetStat(s, c.key(), c.value().to_number<std::int64_t>());
      }
    });
  }
  // True means the text parsed.
  return true;
}

// This is the Boost.JSON counterpart of RapidItems.
bool BoostItems(const std::string& in, Items& out) {
  // The error code is filled by the parse call below.
  bj::error_code ec;
  // The parse builds a full DOM.
  bj::value doc = bj::parse(in, ec);
  // A set error code returns false.
  if (ec) return false;
  // Each top-level member is one director.
  for (const auto& d : doc.as_object()) {
    // The lambda handles only the Items member.
    BJResponse(d.value().as_object(), bench::At(out, d.key()), [](std::string_view k, const bj::value& v, auto& r) {
      if (k != "Items") return;
      // Each item value is read as a string and copied.
      for (const auto& f : v.as_object()) bench::At(r.Items, f.key()) = BJ(f.value().as_string());
    });
  }
  // True means the text parsed.
  return true;
}

// The request root is mapped as a head with no extra members.
bool BoostRequest(const std::string& in, api::StateInspectRequest& out) {
  // The error code is filled by the parse call below.
  bj::error_code ec;
  // The parse builds a full DOM.
  bj::value doc = bj::parse(in, ec);
  // A set error code returns false.
  if (ec) return false;
  // The root is converted to an object before mapping.
  BJResponse(doc.as_object(), out, [](std::string_view, const bj::value&, auto&) {});
  // True means the text parsed.
  return true;
}

// ---- RapidJSON's Writer over the same records

using RJWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// This writes the three head members in a fixed order. An absent Flows becomes JSON null, which
// the decoders above map back to an absent Flows.
void WriteHead(RJWriter& w, const std::string& name, const std::string& type, const api::Flows& flows) {
  // Each string is written with its explicit length, so embedded NULs are kept.
  w.Key("JobName");
  // The length is cast to RapidJSON's size type.
  w.String(name.data(), static_cast<rapidjson::SizeType>(name.size()));
  // JobType follows JobName.
  w.Key("JobType");
  // The type string is written with its explicit length.
  w.String(type.data(), static_cast<rapidjson::SizeType>(type.size()));
  // The Flows key is written before its value.
  w.Key("Flows");
  // An absent Flows is written as null.
  if (!flows) {
    // Null is written in place of an array.
    w.Null();
  } else {
    // A present Flows is written as an array, even when it is empty.
    w.StartArray();
    // Each flow name is written with its explicit length.
    for (const auto& f : *flows) w.String(f.data(), static_cast<rapidjson::SizeType>(f.size()));
    // The array is closed.
    w.EndArray();
  }
}

// This writes one Stats record as an object with all nine counters, in the order that SetStat
// tests them.
void WriteStats(RJWriter& w, const state::Stats& s) {
  // Each counter record is its own object.
  w.StartObject();
  // The comma operator pairs each key with its value in one statement.
  w.Key("Size"), w.Int64(s.Size);
  // Each counter is written as a signed 64-bit integer.
  w.Key("Items"), w.Int64(s.Items);
  // The Inserts counter comes next.
  w.Key("Inserts"), w.Int64(s.Inserts);
  // The Lookups counter comes next.
  w.Key("Lookups"), w.Int64(s.Lookups);
  // The Evictions counter comes next.
  w.Key("Evictions"), w.Int64(s.Evictions);
  // The Hits counter comes next.
  w.Key("Hits"), w.Int64(s.Hits);
  // The Misses counter comes next.
  w.Key("Misses"), w.Int64(s.Misses);
  // The ValueTooLarge counter comes next.
  w.Key("ValueTooLarge"), w.Int64(s.ValueTooLarge);
  // The Namespaces counter is the last of the nine.
  w.Key("Namespaces"), w.Int64(s.Namespaces);
  // The counter object is closed.
  w.EndObject();
}

// This hand-writes the same shape our encoder produces for Inspect. Members follow the map's
// iteration order, so the text may differ from ours only in escaping.
void RapidWrite(RJWriter& w, const Inspect& v) {
  // The root object holds one member per director.
  w.StartObject();
  // Each director is written in iteration order.
  for (const auto& [d, r] : v) {
    // The director name is the member key.
    w.Key(d.data(), static_cast<rapidjson::SizeType>(d.size()));
    // Each director's value is an object.
    w.StartObject();
    // The head members come first.
    WriteHead(w, r.JobName, r.JobType, r.Flows);
    // The Stats member follows the head.
    w.Key("Stats");
    // Stats is an object keyed by flow name.
    w.StartObject();
    // Each flow is written in iteration order.
    for (const auto& [f, s] : r.Stats) {
      // The flow name is the member key.
      w.Key(f.data(), static_cast<rapidjson::SizeType>(f.size()));
      // Each flow's counters are written as their own object.
      WriteStats(w, s);
    }
    // The Stats object is closed.
    w.EndObject();
    // The director object is closed.
    w.EndObject();
  }
  // The root object is closed.
  w.EndObject();
}

// This writes the same layout for ListItems, with an Items object of string pairs where Inspect
// has Stats.
void RapidWrite(RJWriter& w, const Items& v) {
  // The root object holds one member per director.
  w.StartObject();
  // Each director is written in iteration order.
  for (const auto& [d, r] : v) {
    // The director name is the member key.
    w.Key(d.data(), static_cast<rapidjson::SizeType>(d.size()));
    // Each director's value is an object.
    w.StartObject();
    // The head members come first.
    WriteHead(w, r.JobName, r.JobType, r.Flows);
    // The Items member follows the head.
    w.Key("Items");
    // Items is a flat object of string pairs.
    w.StartObject();
    // Each item is written in iteration order.
    for (const auto& [k, x] : r.Items) {
      // The item key is the member key.
      w.Key(k.data(), static_cast<rapidjson::SizeType>(k.size()));
      // Values carry the escapes and non-ASCII text, which RapidJSON escapes in its own way.
      w.String(x.data(), static_cast<rapidjson::SizeType>(x.size()));
    }
    // The Items object is closed.
    w.EndObject();
    // The director object is closed.
    w.EndObject();
  }
  // The root object is closed.
  w.EndObject();
}

// The request is a head alone, inside one object.
void RapidWrite(RJWriter& w, const api::StateInspectRequest& r) {
  // The request object is opened.
  w.StartObject();
  // The head members are the only members.
  WriteHead(w, r.JobName, r.JobType, r.Flows);
  // The request object is closed.
  w.EndObject();
}

// ---- the benchmarks

// The decoded records are destroyed outside the timing, and the heap is brought to the
// same state before every decode: freeing a large structure leaves the allocator's
// small-chunk lists scattered, and whichever decoder happens to make one large
// allocation first (a peer's DOM pool) would otherwise get tidy memory for all its
// small ones. A small request for a large-bin size makes the allocator merge them.
// Payloads small enough to run in nanoseconds skip this (pausing costs more).
template <class T>
bool Settled(const T&) {
  // This is true for Inspect and Items and false only for the request.
  return !std::is_same_v<T, api::StateInspectRequest>;
}

// The malloc and free pair is the small large-bin request described above. DoNotOptimize keeps the
// compiler from removing the pair.
void SettleHeap() {
  // A 4096-byte request is made.
  void* p = std::malloc(4096);
  // The pointer is marked as used.
  benchmark::DoNotOptimize(p);
  // The block is freed straight away.
  std::free(p);
}

// This is the timing loop shared by our decoder, the peers and the floor. A decoder that fails
// marks the run with an error but does not stop the loop.
template <class T, class Fn>
void DecodeLoop(benchmark::State& state, const T& data, std::size_t bytes, Fn decode) {
  // Each pass of the loop is one timed decode.
  for (auto _ : state) {
    // The record is default-constructed inside the timed region. For the request, it is also
    // destroyed there at the end of each iteration.
    std::optional<T> out(std::in_place);
    // A false result from decode marks the run as rejected.
    if (!decode(*out)) state.SkipWithError("rejected");
    // This keeps the decoded record from being optimized away.
    benchmark::DoNotOptimize(*out);
    // Large payloads take the untimed cleanup path.
    if (Settled(data)) {
      // Timing pauses before the cleanup.
      state.PauseTiming();
      // The records are destroyed while timing is paused.
      out.reset();
      // The heap is brought to the same state before the next decode.
      SettleHeap();
      // Timing resumes for the next iteration.
      state.ResumeTiming();
    }
  }
  // The bytes per iteration times the iteration count let Google Benchmark report a byte rate.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

// Our decoder is called on the cached text.
template <class T>
void Ours(benchmark::State& state, const T& data) {
  // The cached text for this record type is used as input.
  const std::string& in = Bytes(data);
  // Unmarshal returns an error that is false on success, so it is negated to fit DecodeLoop's
  // true-means-success rule.
  DecodeLoop(state, data, in.size(), [&](T& out) { return !json::Unmarshal(in, &out); });
}

// Hands out a text in reads of 16 KiB, as the HTTP transport hands out a reply.
class PieceReader : public base::Reader {
 public:
  // The text is only viewed, so it must outlive the reader. Each caller builds its reader from the
  // cached static text.
  explicit PieceReader(std::string_view s) : s_(s) {}
  // Each call copies the lesser of n, 16384 and what remains. For example, a 40000-byte text read
  // with n of at least 16384 yields 16384, 16384 and 7232 bytes, then 0 with EOF.
  base::Result<std::size_t> Read(char* buf, std::size_t n) override {
    // A drained reader returns 0 bytes with EOF.
    if (s_.empty()) return {0, base::ErrEOF()};
    // The chunk size is the smallest of the three limits.
    std::size_t k = std::min({n, std::size_t{16384}, s_.size()});
    // The chunk is copied into the caller's buffer.
    std::memcpy(buf, s_.data(), k);
    // The view advances past the bytes handed out.
    s_.remove_prefix(k);
    // The byte count is returned.
    return k;
  }

 private:
  // The view shrinks from the front as it is read.
  std::string_view s_;
};

// The stream decoder over a reply of unknown length, as a call reads it.
template <class T>
void Stream(benchmark::State& state, const T& data) {
  // The cached text feeds the reader.
  const std::string& in = Bytes(data);
  // A fresh reader and decoder are built inside each timed decode, so their setup counts as work.
  DecodeLoop(state, data, in.size(), [&](T& out) {
    // The reader is built on the cached text.
    PieceReader r(in);
    // The decoder reads through the reader.
    json::Decoder dec(&r);
    // Decode returns an error that is false on success, so it is negated.
    return !dec.Decode(&out);
  });
}

// The stream decoder's own work, finding and checking the value, against one scan of
// the whole text (Valid).
template <class T>
void StreamScan(benchmark::State& state, const T& data) {
  // The cached text is used as input.
  const std::string& in = Bytes(data);
  // Each pass of the loop is one timed scan.
  for (auto _ : state) {
    // A fresh reader is built each pass.
    PieceReader r(in);
    // A fresh decoder is built each pass.
    json::Decoder dec(&r);
    // readValue returns the text of one JSON value. Comparing its size with the input's requires
    // the whole payload to be taken as that one value.
    auto [value, err] = dec.readValue();
    // An error or a short value marks the run as rejected.
    if (err || value.size() != in.size()) state.SkipWithError("rejected");
  }
  // The byte rate is set from the input size.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(in.size()));
}

// This is one validating pass over the whole text, the baseline that StreamScan is set against in
// the table.
template <class T>
void Scan(benchmark::State& state, const T& data) {
  // The cached text is used as input.
  const std::string& in = Bytes(data);
  // Each pass of the loop is one timed validation.
  for (auto _ : state) {
    // An invalid text marks the run as rejected.
    if (!json::Valid(in)) state.SkipWithError("rejected");
  }
  // The byte rate is set from the input size.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(in.size()));
}

// The peer decoder is passed as a template argument, so each peer and payload pair is its own
// function.
template <class T, bool (*Fn)(const std::string&, T&)>
void Peer(benchmark::State& state, const T& data) {
  // The cached text is used as input.
  const std::string& in = Bytes(data);
  // Each peer decode goes through DecodeLoop.
  DecodeLoop(state, data, in.size(), [&](T& out) { return Fn(in, out); });
}

// This has the same shape as Peer, but the peer reads from a prepared SimdjsonInput instead of the
// string.
template <class T, bool (*Fn)(SimdjsonInput&, T&)>
void Simdjson(benchmark::State& state, const T& data) {
  // The cached text is used as input.
  const std::string& in = Bytes(data);
  SimdjsonInput* sj = bench::NewSimdjsonInput(in);  // padding is made once, outside the loop
  // The timed decodes all read the same prepared input.
  DecodeLoop(state, data, in.size(), [&](T& out) { return Fn(*sj, out); });
  // The input is freed after the loop, outside timing.
  bench::DeleteSimdjsonInput(sj);
}

// Ours and simdjson in turns on the same payload, each decode timed on its own in
// thread CPU time, the order switched every round: a drift of the machine's speed, which
// separate benchmarks run seconds apart each see differently, falls on both alike. A
// payload that decodes in nanoseconds is timed in batches; the records of a large one are
// destroyed untimed, as in DecodeLoop.
double ThreadSeconds() {
  // This reads the calling thread's CPU clock, so time spent off the CPU is not counted.
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  // The timespec is joined into seconds as a double.
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// This returns the thread CPU seconds for one decode of a large payload, or for 1000 decodes of a
// small one. ok is cleared if any decode fails.
template <class T, class Decode>
double TimedDecodes(const T& data, Decode decode, bool& ok) {
  // Large payloads time one decode and clean up untimed.
  if (Settled(data)) {
    // The record is built before the clock is read.
    std::optional<T> out(std::in_place);
    // The clock is read just before the decode.
    const double start = ThreadSeconds();
    // A failed decode clears ok.
    ok &= decode(*out);
    // This keeps the decoded record from being optimized away.
    benchmark::DoNotOptimize(*out);
    // The clock is read before the record is destroyed, so destruction and SettleHeap are left
    // out.
    const double took = ThreadSeconds() - start;
    // The records are destroyed outside the timed span.
    out.reset();
    // The heap is settled before the next decode.
    SettleHeap();
    // The time for the one decode is returned.
    return took;
  }
  // Both decoders get the same batch size, so the batch factor cancels out of the ratio.
  constexpr int kBatch = 1000;
  // The clock is read before the batch.
  const double start = ThreadSeconds();
  // The whole batch is timed as one span.
  for (int i = 0; i < kBatch; ++i) {
    // Here each record's construction and destruction fall inside the timed span.
    T out;
    // A failed decode clears ok.
    ok &= decode(out);
    // This keeps each decoded record from being optimized away.
    benchmark::DoNotOptimize(out);
  }
  // The time for the whole batch is returned.
  return ThreadSeconds() - start;
}

// Each benchmark iteration runs one round of ours and one of the peer. Only the summed seconds
// matter, and the run reports them as the ratio counter rather than a byte rate.
template <class T, bool (*Fn)(SimdjsonInput&, T&)>
void PairedWithSimdjson(benchmark::State& state, const T& data) {
  // The cached text is used as input.
  const std::string& in = Bytes(data);
  // The peer's input is prepared once, outside the rounds.
  SimdjsonInput* sj = bench::NewSimdjsonInput(in);
  // Our decode is negated to the true-means-success form.
  auto ours = [&](T& out) { return !json::Unmarshal(in, &out); };
  // The peer decodes from the prepared input.
  auto peer = [&](T& out) { return Fn(*sj, out); };
  // Each decoder's seconds are summed over the rounds.
  double oursSeconds = 0, peerSeconds = 0;
  // Both flags start set, so the first round runs ours first.
  bool ok = true, oursFirst = true;
  // Each benchmark iteration is one paired round.
  for (auto _ : state) {
    // The order alternates each round.
    if (oursFirst) {
      // Ours is timed first in this round.
      oursSeconds += TimedDecodes(data, ours, ok);
      // The peer is timed second.
      peerSeconds += TimedDecodes(data, peer, ok);
    } else {
      // The peer is timed first in this round.
      peerSeconds += TimedDecodes(data, peer, ok);
      // Ours is timed second.
      oursSeconds += TimedDecodes(data, ours, ok);
    }
    // The flag flips, so the next round swaps the order.
    oursFirst = !oursFirst;
  }
  // The prepared input is freed after the rounds.
  bench::DeleteSimdjsonInput(sj);
  // A failure is reported once, after all the rounds.
  if (!ok) state.SkipWithError("rejected");
  // The ratio is peer time over our time, so above 1 means ours is faster. For example, 3 s
  // against 2 s gives 1.5. It is 0 if ours recorded no time.
  state.counters["ratio"] = oursSeconds > 0 ? peerSeconds / oursSeconds : 0;
}

// Building the same records without any JSON: every member inserted in order, every
// text copied from one contiguous arena (as a decoder copies from its input). What a
// decoder costs above this is its reading of JSON.
struct Arena {
  // All texts are stored back to back in one string.
  std::string bytes;
  // Span i records where the i-th added text lies in the bytes string.
  std::vector<std::pair<std::size_t, std::size_t>> spans;  // offset, length
  // Add returns its argument, not a view into bytes, since bytes may still move as it grows.
  std::string_view Add(std::string_view s) {
    // The span is recorded before the append, so its offset is the old size.
    spans.emplace_back(bytes.size(), s.size());
    // The text is appended to the arena.
    bytes += s;
    // The argument is returned unchanged.
    return s;
  }
  // This views the i-th stored text. The views stay valid because the finished arena is a const
  // static that no longer grows.
  std::string_view At(std::size_t i) const { return std::string_view(bytes).substr(spans[i].first, spans[i].second); }
};

// There is one arena per record type, built on the first call from the data passed then.
template <class T>
const Arena& ArenaOf(const T& data) {
  // The arena is built once, by an immediately called lambda.
  static const Arena arena = [&] {
    // The arena is filled locally and then returned.
    Arena a;
    // The head is added as name, type, then each flow, which is the order RebuildHead reads them
    // back.
    auto head = [&](const auto& r) {
      // The job name goes first.
      a.Add(r.JobName);
      // The job type comes next.
      a.Add(r.JobType);
      // Flow names are added only when Flows is present.
      if (r.Flows) {
        // Each flow name is added in order.
        for (const auto& f : *r.Flows) a.Add(f);
      }
    };
    // The order of every Add here must match the order in which Rebuild reads At(i++). A mismatch
    // would put texts in the wrong fields, and the Floor check in main would fail.
    if constexpr (std::is_same_v<T, api::StateInspectRequest>) {
      // The request adds its head alone.
      head(data);
    } else {
      // Each director is added in iteration order.
      for (const auto& [d, r] : data) {
        // The director key goes first.
        a.Add(d);
        // The head follows the key.
        head(r);
        // Inspect adds its flow names.
        if constexpr (std::is_same_v<T, Inspect>) {
          // Only the flow names go to the arena; the counters are numbers.
          for (const auto& [f, st] : r.Stats) a.Add(f);
        } else {
          // Each item adds its key, then its value.
          for (const auto& [k, v] : r.Items) a.Add(k), a.Add(v);
        }
      }
    }
    // The built arena is returned into the static.
    return a;
  }();
  // Every caller gets the same arena.
  return arena;
}

// This reads the head texts from the arena at cursor i and advances the cursor. Flows is filled
// only when the source has Flows, with the same count.
template <class R>
void RebuildHead(const R& shape, const Arena& a, std::size_t& i, R& to) {
  // The job name is read and the cursor advances.
  to.JobName = a.At(i++);
  // The job type is read and the cursor advances.
  to.JobType = a.At(i++);
  // When the source has no Flows, the target's Flows is left as it is.
  if (shape.Flows) {
    // Flows is made present before filling.
    to.Flows.emplace();
    // The vector is reserved to the source's flow count.
    to.Flows->reserve(shape.Flows->size());
    // Each flow name is read from the arena in order.
    for (std::size_t k = 0; k < shape.Flows->size(); ++k) to.Flows->emplace_back(a.At(i++));
  }
}

// The shape (sizes, flags, numbers) comes from the source; the texts from the arena.
void Rebuild(const Inspect& from, Inspect& to) {
  // The same arena that ArenaOf built from this source is used.
  const Arena& a = ArenaOf(from);
  // The cursor starts at the first stored text.
  std::size_t i = 0;
  // Directors are walked in the same order the arena was built.
  for (const auto& [d, r] : from) {
    // The director key is read from the arena.
    auto& t = bench::At(to, a.At(i++));
    // The head texts follow the key.
    RebuildHead(r, a, i, t);
    // Flow names come from the arena, and each Stats record is copied from the source whole.
    for (const auto& [f, st] : r.Stats) bench::At(t.Stats, a.At(i++)) = st;
  }
}

// This walks Items in the same order its arena was built.
void Rebuild(const Items& from, Items& to) {
  // The arena for this source is used.
  const Arena& a = ArenaOf(from);
  // The cursor starts at the first stored text.
  std::size_t i = 0;
  // Directors are walked in arena order.
  for (const auto& [d, r] : from) {
    // The director key is read from the arena.
    auto& t = bench::At(to, a.At(i++));
    // The head texts follow the key.
    RebuildHead(r, a, i, t);
    // The source's item count sets how many pairs are read.
    for (std::size_t k = 0; k < r.Items.size(); ++k) {
      // The key is read before the value because the arena stores them in that order. The two
      // At(i++) calls are kept in separate statements so their order is fixed.
      std::string_view key = a.At(i++);
      // The value follows its key.
      bench::At(t.Items, key) = a.At(i++);
    }
  }
}

// This rebuilds the request head from its arena.
void Rebuild(const api::StateInspectRequest& from, api::StateInspectRequest& to) {
  // The cursor starts at the first stored text.
  std::size_t i = 0;
  // The head is the whole request.
  RebuildHead(from, ArenaOf(from), i, to);
}

// This is the floor benchmark: it builds the records from arena texts with no JSON reading.
template <class T>
void Floor(benchmark::State& state, const T& data) {
  // The arena is built here, before the loop, so its one-time construction is not timed.
  ArenaOf(data);
  // The byte count is the JSON text's size, so MB/s compares with the decoders on the same scale.
  DecodeLoop(state, data, Bytes(data).size(), [&](T& out) {
    // The records are rebuilt straight from the arena.
    Rebuild(data, out);
    // Rebuilding cannot fail.
    return true;
  });
}

// This appends into one reused string, so this figure leaves out per-call allocation of the
// result.
template <class T>
void OursEncode(benchmark::State& state, const T& data) {
  // The output string lives across iterations.
  std::string out;
  // Each pass of the loop is one timed encode.
  for (auto _ : state) {
    // clear keeps the string's capacity, so later iterations append into memory already reserved.
    out.clear();
    // Our encoder appends the payload to the string.
    base::Error err = json::Append(&out, data, 0);
    // An encode error marks the run with its text.
    if (err) state.SkipWithError(err.Text().c_str());
    // This keeps the encoded text from being optimized away.
    benchmark::DoNotOptimize(out.data());
  }
  // The byte count is the size of the last text written.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(out.size()));
}

// This builds a new string on every call, the Marshal row of the table.
template <class T>
void OursMarshal(benchmark::State& state, const T& data) {
  // The text length is kept for the byte rate.
  std::size_t n = 0;
  // Each pass of the loop is one timed Marshal.
  for (auto _ : state) {
    // Marshal returns the text and an error.
    auto [text, err] = json::Marshal(data);
    // An encode error marks the run with its text.
    if (err) state.SkipWithError(err.Text().c_str());
    // The length of the last text is kept.
    n = text.size();
    // This keeps the encoded text from being optimized away.
    benchmark::DoNotOptimize(text.data());
  }
  // The byte rate is set from the last text's length.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

// The RapidJSON encoder reuses its buffer across iterations.
template <class T>
void RapidEncode(benchmark::State& state, const T& data) {
  // The buffer lives across iterations.
  rapidjson::StringBuffer sb;
  // The text length is kept for the byte rate.
  std::size_t n = 0;
  // Each pass of the loop is one timed encode.
  for (auto _ : state) {
    // Clear empties the buffer before each write.
    sb.Clear();
    // A fresh writer is made on each iteration, over the cleared buffer.
    RJWriter w(sb);
    // The payload is written by hand.
    RapidWrite(w, data);
    // The length of the last text is kept.
    n = sb.GetSize();
    // This keeps the written text from being optimized away.
    benchmark::DoNotOptimize(sb.GetString());
  }
  // The byte rate is set from the last text's length.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

// ---- checks before timing

template <class T>
bool Check(const char* what, const T& want, T got, bool ok) {
  // This needs T to have operator==. It fails when the decoder reported failure or the records
  // differ, and prints the payload name.
  if (!ok || !(got == want)) {
    // The failing payload is named on stderr.
    std::fprintf(stderr, "%s: the decoded records differ from the source\n", what);
    // False marks a failed check.
    return false;
  }
  // True marks a passing check.
  return true;
}

// This runs every decoder once on the cached text and compares each result with the source. It
// also round-trips RapidJSON's output and our Append output through our decoder. Every check runs
// even after one fails, so all failures are printed.
template <class T>
bool CheckAll(const char* name, const T& data, bool (*rapid)(const std::string&, T&),
              bool (*nl)(const std::string&, T&), bool (*sjf)(SimdjsonInput&, T&),
              bool (*boost)(const std::string&, T&)) {
  // The cached text is used as input.
  const std::string& in = Bytes(data);
  // ok stays true only while every check passes.
  bool ok = true;
  // Each decoder gets a fresh, default record.
  T a;
  // Our decoder is checked first.
  ok &= Check(name, data, a, !json::Unmarshal(in, &a));
  // A fresh record is used for RapidJSON.
  T b;
  // RapidJSON's result is checked.
  ok &= Check(name, data, b, rapid(in, b));
  // A fresh record is used for nlohmann.
  T c;
  // nlohmann's result is checked.
  ok &= Check(name, data, c, nl(in, c));
  // The simdjson input is prepared once and freed right after its one use.
  SimdjsonInput* sj = bench::NewSimdjsonInput(in);
  // A fresh record is used for simdjson.
  T d;
  // simdjson's result is checked.
  ok &= Check(name, data, d, sjf(*sj, d));
  // The prepared input is freed.
  bench::DeleteSimdjsonInput(sj);
  // A fresh record is used for Boost.JSON.
  T e;
  // Boost.JSON's result is checked.
  ok &= Check(name, data, e, boost(in, e));
  // RapidJSON's text escapes differently; it must read back to the same records.
  rapidjson::StringBuffer sb;
  // The writer is made over the buffer.
  RJWriter w(sb);
  // The payload is written by hand.
  RapidWrite(w, data);
  // A fresh record is used for the read-back.
  T f;
  // Our decoder reads RapidJSON's text back, and the result is checked.
  ok &= Check(name, data, f, !json::Unmarshal(std::string_view(sb.GetString(), sb.GetSize()), &f));
  // Our own encoder's text is held here.
  std::string ours;
  // An Append error clears ok.
  ok &= !json::Append(&ours, data, 0);
  // A fresh record is used for the read-back.
  T g;
  // Our decoder reads our own text back, and the result is checked.
  ok &= Check(name, data, g, !json::Unmarshal(ours, &g));
  // The joint result is returned.
  return ok;
}

// Collects the runs for the closing table.
class Collector : public benchmark::ConsoleReporter {
 public:
  // This records the CPU seconds, the MB/s and any ratio counter per benchmark name, then passes
  // the runs on to the console output.
  void ReportRuns(const std::vector<Run>& runs) override {
    // Each run is considered in turn.
    for (const Run& r : runs) {
      // Runs that reported an error are left out of the table.
      if (r.error_occurred) continue;
      // With repetitions the median stands for the benchmark; otherwise its one run.
      bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      // Any other aggregate, such as mean or stddev, is skipped.
      if (!median && r.run_type != Run::RT_Iteration) continue;
      // The run's name is the key for every map.
      std::string name = r.run_name.str();
      // Once a median is stored, later single runs of that name are skipped. A median overwrites a
      // single run already stored under the name.
      if (!median && medians.count(name)) continue;
      // The name is marked as having a median.
      if (median) medians.insert(name);
      // CPU time: steadier than wall time on a shared machine.
      double sec = r.GetAdjustedCPUTime() / 1e9;  // default unit: ns
      // The seconds are stored by name.
      seconds[name] = sec;
      // Only the Paired benchmarks set a ratio counter.
      if (auto it = r.counters.find("ratio"); it != r.counters.end()) ratios[name] = it->second.value;
      // The byte count comes from the map main fills before the runs.
      auto it = bytes.find(name);
      // Names without a bytes entry, such as Paired, get no MB/s. For example, 1000000 bytes in
      // 0.002 s gives 500 MB/s.
      if (it != bytes.end() && sec > 0) mbps[name] = static_cast<double>(it->second) / sec / 1e6;
    }
    // The runs are passed on to the console output.
    ConsoleReporter::ReportRuns(runs);
  }
  // These maps are keyed by the full benchmark name, such as Decode/Ours/Inspect.
  std::map<std::string, double> seconds, mbps, ratios;
  // main fills this map before the runs start.
  std::map<std::string, std::size_t> bytes;  // per iteration, by benchmark name
  // This holds the names whose median has been stored.
  std::set<std::string> medians;
};

// This prints one block of rows per payload from the collected maps. A missing benchmark prints as
// 0 rather than failing.
void PrintTable(const Collector& c) {
  // Each payload name is the last part of the benchmark names.
  const char* payloads[] = {"Inspect", "ListItems", "Request"};
  // The header line names the columns.
  std::printf("\n%-10s %-8s %10s %10s %10s %10s %10s   %s\n", "payload", "", "ours", "rapidjson", "nlohmann",
              "simdjson", "boost", "ratios (peer time / our time)");
  // Each payload gets its own block of rows.
  for (const char* p : payloads) {
    // get returns the MB/s for a name, or 0 when missing.
    auto get = [&](const std::string& n) {
      // The MB/s is looked up by name.
      auto it = c.mbps.find(n);
      // A missing name gives 0.
      return it == c.mbps.end() ? 0.0 : it->second;
    };
    // ratio returns peer seconds over our seconds, or 0 if either is missing.
    auto ratio = [&](const std::string& peer, const std::string& ours) {
      // Both times are looked up by name.
      auto a = c.seconds.find(peer), b = c.seconds.find(ours);
      // A missing name on either side gives 0.
      return (a == c.seconds.end() || b == c.seconds.end()) ? 0.0 : a->second / b->second;
    };
    // The payload suffix is joined onto each benchmark name.
    std::string d = std::string("/") + p;
    // This prints the decode row: MB/s per decoder, then each peer's time over ours.
    std::printf(
        "%-10s %-8s %10.0f %10.0f %10.0f %10.0f %10.0f   rapidjson %.2fx, nlohmann %.2fx, simdjson %.2fx, boost "
        "%.2fx\n",
        p, "decode", get("Decode/Ours" + d), get("Decode/RapidJSON" + d), get("Decode/Nlohmann" + d),
        get("Decode/Simdjson" + d), get("Decode/Boost" + d), ratio("Decode/RapidJSON" + d, "Decode/Ours" + d),
        ratio("Decode/Nlohmann" + d, "Decode/Ours" + d), ratio("Decode/Simdjson" + d, "Decode/Ours" + d),
        ratio("Decode/Boost" + d, "Decode/Ours" + d));
    // The paired row is printed only when its run produced a ratio.
    if (auto it = c.ratios.find("Paired/Simdjson" + d); it != c.ratios.end()) {
      // The paired ratio is printed.
      std::printf("%-10s %-8s %10s   simdjson %.2fx, the two decoding in turns\n", p, "paired", "", it->second);
    }
    // The floor time is 0 when the floor benchmark did not run.
    double floor = c.seconds.count("Floor/Copy" + d) ? c.seconds.at("Floor/Copy" + d) : 0;
    // This gives the cost above the floor as a ratio. For example, peer 5 ms, ours 3 ms and floor
    // 1 ms give 4 / 2 = 2.00x.
    auto above = [&](const std::string& peer) {
      // Both times are looked up by name.
      auto a = c.seconds.find(peer), b = c.seconds.find("Decode/Ours" + d);
      // It gives 0 when our time is at or below the floor, which avoids dividing by zero or by a
      // negative number.
      if (a == c.seconds.end() || b == c.seconds.end() || b->second <= floor) return 0.0;
      // The floor is taken off both times before dividing.
      return (a->second - floor) / (b->second - floor);
    };
    // This prints the floor row and the shares above it.
    std::printf(
        "%-10s %-8s %10.0f   building the records alone takes %.0f%% of our decode time; above that: rapidjson %.2fx, "
        "nlohmann %.2fx\n",
        p, "floor", get("Floor/Copy" + d),
        c.seconds.count("Decode/Ours" + d) ? 100 * floor / c.seconds.at("Decode/Ours" + d) : 0.0,
        above("Decode/RapidJSON" + d), above("Decode/Nlohmann" + d));
    // The stream rows appear only for payloads with a Stream benchmark, so Request has none.
    if (c.mbps.count("Stream/Ours" + d)) {
      // This prints the stream row against Unmarshal.
      std::printf("%-10s %-8s %10.0f   the stream decoder over 16 KiB reads takes %.2fx the time of Unmarshal\n", p,
                  "stream", get("Stream/Ours" + d), ratio("Stream/Ours" + d, "Decode/Ours" + d));
      // This prints the scan row against one whole validation.
      std::printf("%-10s %-8s %10.0f   finding and checking the value in the stream takes %.2fx the time of one scan\n",
                  p, "", get("StreamScan/Ours" + d), ratio("StreamScan/Ours" + d, "Scan/Ours" + d));
    }
    // This prints the encode row. The three peer columns stay blank because only RapidJSON has an
    // encoder here.
    std::printf(
        "%-10s %-8s %10.0f %10.0f %10s %10s %10s   rapidjson writer %.2fx (Marshal, with copy and HTML escaping: %.0f "
        "MB/s)\n",
        p, "encode", get("Encode/Ours" + d), get("Encode/RapidJSON" + d), "", "", "",
        ratio("Encode/RapidJSON" + d, "Encode/Ours" + d), get("Encode/OursMarshal" + d));
  }
  // A closing line gives the unit.
  std::printf("(MB/s: 10^6 bytes of the JSON text per second of CPU time)\n");
}

// Benchmark names follow the form kind/who/payload. PrintTable and main build the same strings, so
// a rename here must be made there too.
void Register() {
  using benchmark::RegisterBenchmark;
  // The Inspect decoders come first.
  RegisterBenchmark("Decode/Ours/Inspect", [](benchmark::State& s) { Ours(s, InspectData()); });
  // RapidJSON decodes Inspect.
  RegisterBenchmark("Decode/RapidJSON/Inspect",
                    [](benchmark::State& s) { Peer<Inspect, RapidInspect>(s, InspectData()); });
  // nlohmann decodes Inspect.
  RegisterBenchmark("Decode/Nlohmann/Inspect",
                    [](benchmark::State& s) { Peer<Inspect, NlohmannInspect>(s, InspectData()); });
  // simdjson decodes Inspect.
  RegisterBenchmark("Decode/Simdjson/Inspect",
                    [](benchmark::State& s) { Simdjson<Inspect, SimdjsonInspect>(s, InspectData()); });
  // Boost.JSON decodes Inspect.
  RegisterBenchmark("Decode/Boost/Inspect", [](benchmark::State& s) { Peer<Inspect, BoostInspect>(s, InspectData()); });
  // The ListItems decoders come next.
  RegisterBenchmark("Decode/Ours/ListItems", [](benchmark::State& s) { Ours(s, ItemsData()); });
  // RapidJSON decodes ListItems.
  RegisterBenchmark("Decode/RapidJSON/ListItems", [](benchmark::State& s) { Peer<Items, RapidItems>(s, ItemsData()); });
  // nlohmann decodes ListItems.
  RegisterBenchmark("Decode/Nlohmann/ListItems",
                    [](benchmark::State& s) { Peer<Items, NlohmannItems>(s, ItemsData()); });
  // simdjson decodes ListItems.
  RegisterBenchmark("Decode/Simdjson/ListItems",
                    [](benchmark::State& s) { Simdjson<Items, SimdjsonItems>(s, ItemsData()); });
  // Boost.JSON decodes ListItems.
  RegisterBenchmark("Decode/Boost/ListItems", [](benchmark::State& s) { Peer<Items, BoostItems>(s, ItemsData()); });
  using Req = api::StateInspectRequest;
  // The Request decoders come last.
  RegisterBenchmark("Decode/Ours/Request", [](benchmark::State& s) { Ours(s, RequestData()); });
  // RapidJSON decodes the request.
  RegisterBenchmark("Decode/RapidJSON/Request", [](benchmark::State& s) { Peer<Req, RapidRequest>(s, RequestData()); });
  // nlohmann decodes the request.
  RegisterBenchmark("Decode/Nlohmann/Request",
                    [](benchmark::State& s) { Peer<Req, NlohmannRequest>(s, RequestData()); });
  // simdjson decodes the request.
  RegisterBenchmark("Decode/Simdjson/Request",
                    [](benchmark::State& s) { Simdjson<Req, SimdjsonRequest>(s, RequestData()); });
  // Boost.JSON decodes the request.
  RegisterBenchmark("Decode/Boost/Request", [](benchmark::State& s) { Peer<Req, BoostRequest>(s, RequestData()); });
  // The paired runs report only a ratio counter, with no byte rate.
  RegisterBenchmark("Paired/Simdjson/Inspect",
                    [](benchmark::State& s) { PairedWithSimdjson<Inspect, SimdjsonInspect>(s, InspectData()); });
  // The paired run for ListItems.
  RegisterBenchmark("Paired/Simdjson/ListItems",
                    [](benchmark::State& s) { PairedWithSimdjson<Items, SimdjsonItems>(s, ItemsData()); });
  // The paired run for the request.
  RegisterBenchmark("Paired/Simdjson/Request",
                    [](benchmark::State& s) { PairedWithSimdjson<Req, SimdjsonRequest>(s, RequestData()); });
  // The stream decoder runs only on the two large payloads.
  RegisterBenchmark("Stream/Ours/Inspect", [](benchmark::State& s) { Stream(s, InspectData()); });
  // The stream run for ListItems.
  RegisterBenchmark("Stream/Ours/ListItems", [](benchmark::State& s) { Stream(s, ItemsData()); });
  // The stream scans pair with the Scan runs below.
  RegisterBenchmark("StreamScan/Ours/Inspect", [](benchmark::State& s) { StreamScan(s, InspectData()); });
  // The stream scan for ListItems.
  RegisterBenchmark("StreamScan/Ours/ListItems", [](benchmark::State& s) { StreamScan(s, ItemsData()); });
  // One whole validation of the Inspect text.
  RegisterBenchmark("Scan/Ours/Inspect", [](benchmark::State& s) { Scan(s, InspectData()); });
  // One whole validation of the ListItems text.
  RegisterBenchmark("Scan/Ours/ListItems", [](benchmark::State& s) { Scan(s, ItemsData()); });
  // The floor runs for each payload.
  RegisterBenchmark("Floor/Copy/Inspect", [](benchmark::State& s) { Floor(s, InspectData()); });
  // The floor run for ListItems.
  RegisterBenchmark("Floor/Copy/ListItems", [](benchmark::State& s) { Floor(s, ItemsData()); });
  // The floor run for the request.
  RegisterBenchmark("Floor/Copy/Request", [](benchmark::State& s) { Floor(s, RequestData()); });

  // The encoders come last.
  RegisterBenchmark("Encode/Ours/Inspect", [](benchmark::State& s) { OursEncode(s, InspectData()); });
  // The Marshal run for Inspect.
  RegisterBenchmark("Encode/OursMarshal/Inspect", [](benchmark::State& s) { OursMarshal(s, InspectData()); });
  // The RapidJSON encoder for Inspect.
  RegisterBenchmark("Encode/RapidJSON/Inspect", [](benchmark::State& s) { RapidEncode(s, InspectData()); });
  // Our appending encoder for ListItems.
  RegisterBenchmark("Encode/Ours/ListItems", [](benchmark::State& s) { OursEncode(s, ItemsData()); });
  // The Marshal run for ListItems.
  RegisterBenchmark("Encode/OursMarshal/ListItems", [](benchmark::State& s) { OursMarshal(s, ItemsData()); });
  // The RapidJSON encoder for ListItems.
  RegisterBenchmark("Encode/RapidJSON/ListItems", [](benchmark::State& s) { RapidEncode(s, ItemsData()); });
  // Our appending encoder for the request.
  RegisterBenchmark("Encode/Ours/Request", [](benchmark::State& s) { OursEncode(s, RequestData()); });
  // The Marshal run for the request.
  RegisterBenchmark("Encode/OursMarshal/Request", [](benchmark::State& s) { OursMarshal(s, RequestData()); });
  // The RapidJSON encoder for the request.
  RegisterBenchmark("Encode/RapidJSON/Request", [](benchmark::State& s) { RapidEncode(s, RequestData()); });
}

}  // namespace

// The order is: fix the allocator settings, check every decoder and the floor, register, run with
// the collecting reporter, then print the table. Any check failure exits with 1 before anything is
// timed.
int main(int argc, char** argv) {
  // Freed memory stays with the allocator, so that page faults on memory given back to
  // the system and taken again are not counted as decoding work of whoever runs next.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  // Requests below this size are served from the heap rather than by separate mappings. With the
  // setting above, a large payload's memory is reused between runs.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  // These calls build the payloads and their texts for the first time, outside any timing.
  bool ok = CheckAll("Inspect", InspectData(), RapidInspect, NlohmannInspect, SimdjsonInspect, BoostInspect);
  // The ListItems decoders are checked.
  ok &= CheckAll("ListItems", ItemsData(), RapidItems, NlohmannItems, SimdjsonItems, BoostItems);
  // The request decoders are checked.
  ok &= CheckAll("Request", RequestData(), RapidRequest, NlohmannRequest, SimdjsonRequest, BoostRequest);
  {
    // The floor rebuild is checked the same way, with one fresh record per payload.
    Inspect a;
    // A fresh record for ListItems.
    Items b;
    // A fresh record for the request.
    api::StateInspectRequest c;
    // Inspect is rebuilt from its arena.
    Rebuild(InspectData(), a);
    // ListItems is rebuilt from its arena.
    Rebuild(ItemsData(), b);
    // The request is rebuilt from its arena.
    Rebuild(RequestData(), c);
    // The && chain stops at the first floor mismatch, so later floor checks are not printed.
    ok &= Check("Floor", InspectData(), std::move(a), true) && Check("Floor", ItemsData(), std::move(b), true) &&
          Check("Floor", RequestData(), std::move(c), true);
  }
  // A failed check exits before registration.
  if (!ok) return 1;
  // The payload sizes are printed before the runs.
  std::printf("payloads: Inspect %zu bytes, ListItems %zu bytes, Request %zu bytes; all decoders agree\n",
              Bytes(InspectData()).size(), Bytes(ItemsData()).size(), Bytes(RequestData()).size());
  // Benchmarks are registered before Initialize parses the command line, so its filter flags can
  // select among them.
  Register();
  // The command line is parsed here.
  benchmark::Initialize(&argc, argv);
  // The collector gathers the runs for the table.
  Collector c;
  // Each payload's byte count is recorded under every name that reports a rate.
  for (const char* p : {"Inspect", "ListItems", "Request"}) {
    // The byte count is chosen by payload name.
    std::size_t n = std::string(p) == "Inspect"     ? Bytes(InspectData()).size()
                    : std::string(p) == "ListItems" ? Bytes(ItemsData()).size()
                                                    : Bytes(RequestData()).size();
    // Paired is missing from this list, so it gets no MB/s.
    for (const char* who : {"Decode/Ours/", "Decode/RapidJSON/", "Decode/Nlohmann/", "Decode/Simdjson/",
                            "Decode/Boost/", "Stream/Ours/", "StreamScan/Ours/", "Scan/Ours/", "Floor/Copy/",
                            "Encode/Ours/", "Encode/OursMarshal/", "Encode/RapidJSON/"}) {
      c.bytes[std::string(who) + p] = n;  // the encoders write texts of about the same length
    }
  }
  // The collector is the display reporter, so it sees every run and still prints the usual console
  // output.
  benchmark::RunSpecifiedBenchmarks(&c);
  // The table is printed after all the runs.
  PrintTable(c);
  // The benchmark library is shut down.
  benchmark::Shutdown();
  // Success returns 0.
  return 0;
}
