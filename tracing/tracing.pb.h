// The span records of the schema "tracing.proto" (package "tracing"): plain records
// whose members are the schema's fields in declaration order. Nullable messages are
// std::optional, byte lists std::vector<std::uint8_t>; identifiers, timestamps and
// durations are the value types of tracing/id.h and tracing/time.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/http/header.h"
#include "base/io.h"
#include "base/time.h"
#include "tracing/id.h"
#include "tracing/time.h"

namespace tracing {

struct Tag {
  std::string Name;
  std::string Value;

  // Name, then value, byte by byte.
  bool Less(const Tag& o) const;
  // A name of at least two bytes that begins and ends with "__" ("__" itself too).
  bool IsSpecial() const;
};

struct Field {
  std::string Name;
  std::string Value;

  // By name only.
  bool Less(const Field& o) const { return Name < o.Name; }
};

struct Error {
  std::string Type;
  std::string Message;

  // "type: message", no line end (span_text.cc); the verb is not looked at.
  void Format(std::string* out, char verb = 'v') const;
  // Reads that form back: the type up to the first ": ", the message after it (all of
  // the input is the type when it holds no ": ").
  base::Error Scan(base::Reader& in);
};

struct Log {
  Timestamp Time;
  std::string Key;
  std::string Value;

  // Time, then key, then value.
  bool Less(const Log& o) const;
};

struct TraceContext {
  ::tracing::TraceID TraceID;
  ::tracing::SpanID SpanID;
  ::tracing::TraceID NextTraceID;
  std::vector<::tracing::TraceID> ParentTraceIDs;
  std::vector<Tag> Baggage;
  Timestamp TraceStartTime;

  // The W3C trace-context header values (tracecontext.cc).
  // "00-<trace id>-<span id>-01", every digit kept.
  std::string Traceparent() const;
  // The baggage as a trace-state value.
  std::string Tracestate() const;
  // Each parses its value and changes nothing when it fails.
  base::Error SetTraceparent(std::string_view text);  // sets TraceID and SpanID
  base::Error SetTracestate(std::string_view text);   // replaces Baggage
  base::Error AddTracestate(std::string_view text);   // appends to Baggage
  // Replaces the whole record by the trace context the header carries ("Traceparent",
  // "Tracestate"); fails, changing nothing, only on a bad trace-parent value.
  base::Error Set(const base::http::Header& header);
  // Writes "Traceparent" (and "Tracestate" when the baggage gives one) into header;
  // a zero trace id writes nothing.
  void WriteTo(base::http::Header& header) const;
};

struct Event {
  Timestamp Time;
  std::string Key;
  std::string Value;
  TraceContext Context;
};

// The text forms of the exchange records read like HTTP/1 messages: a first line, the
// header block ("name: value" lines and an empty line), then the body. Formatting sorts
// the record's own header list by name, so it counts as a change of the record.
struct Request {
  std::string Protocol;
  std::string Method;
  std::string URL;
  std::vector<Field> Header;
  std::vector<std::uint8_t> Body;

  // "METHOD URL PROTOCOL", the header block, the body; the verb is not looked at.
  void Format(std::string* out, char verb = 'v');
  // Reads that form; a bad first line is ignored (what it did not give keeps its old
  // value); fails only when the body cannot be read to its end.
  base::Error Scan(base::Reader& in);
};

struct Response {
  std::string Protocol;
  std::int64_t StatusCode = 0;  // int32 on the wire, kept whole
  std::string StatusText;
  std::vector<Field> Header;
  std::vector<std::uint8_t> Body;

  // "PROTOCOL CODE STATUS TEXT", the header block, the body.
  void Format(std::string* out, char verb = 'v');
  base::Error Scan(base::Reader& in);
};

struct Exchange {
  Timestamp Time;
  ::tracing::Duration Duration;
  ::tracing::Request Request;
  std::optional<::tracing::Response> Response;
  std::optional<::tracing::Error> Error;
};

enum Measure_Type : std::int32_t {
  OBSERVATION = 0,
  INCREMENT = 1,
};

struct Measure {
  std::string Name;
  Timestamp Time;
  double Value = 0;
  Measure_Type Type = OBSERVATION;

  // Time, then name, then value (a NaN is never less).
  bool Less(const Measure& o) const;
};

// A span with the operations that record what happened in it (span.cc). The lists keep
// their entries in order of addition; nothing removes one.
struct Span {
  ::tracing::TraceContext Context;
  SpanID ID;
  std::string Name;
  Timestamp Time;
  ::tracing::Duration Duration;
  std::optional<::tracing::Exchange> Exchange;
  std::vector<::tracing::Log> Logs;
  std::vector<::tracing::Tag> Tags;
  std::vector<::tracing::Measure> Measures;
  std::vector<::tracing::Tag> Attributes;
  std::string Service;
  std::string Process;
  std::string Version;

  void Log(base::Time time, std::string key, std::string value);
  // Appends to Tags; duplicates are kept.
  void Tag(std::string name, std::string value);
  // Appends to Attributes; duplicates are kept.
  void Add(std::string name, std::string value);
  // Appends to the baggage of Context unless the same name and value are already there.
  void Bag(std::string name, std::string value);
  // Sets (Observe) or adds to (Increment) the value of the first measure of that name,
  // normalised by NormalizeMeasureName; a new name appends an OBSERVATION (INCREMENT).
  void Observe(base::Time time, std::string_view name, double value);
  void Increment(base::Time time, std::string_view name, double delta);
  // The span's trace id, its own ID as the span id, a copy of its baggage and its
  // trace start time.
  ::tracing::TraceContext TraceContext() const;
  // The value of the first tag of that name, else of the first baggage tag, else "".
  std::string Lookup(std::string_view name) const;
  // Trace id (unsigned), then time, then span id (unsigned).
  bool Less(const Span& o) const;
  // The text forms by verb: 'd' duration, 's' name, 't' time, 'x' "trace/span", 'v' the
  // listing (with '#' in flags "&" and the source-syntax dump, with '+' "&" and the
  // field-named dump); any other verb prints nothing.
  void Format(std::string* out, char verb, std::string_view flags = {}) const;
};

// A measure name cut down to [0-9:A-Za-z_]: each run of other characters becomes one
// "_", and leading and trailing "_" go; a valid name comes back as it is.
std::string NormalizeMeasureName(std::string_view name);

struct TraceRef {
  ::tracing::TraceID TraceID;
  ::tracing::SpanID SpanID;
  ::tracing::TraceID NextTraceID;
  std::vector<::tracing::TraceID> ParentTraceIDs;
};

struct SpanRef {
  TraceRef Context;
  SpanID ID;
};

struct SpanLogs {
  std::vector<Log> Logs;
};

struct SpanMeasures {
  std::vector<Measure> Measures;
};

struct Sample {
  Timestamp Time;
  double Value = 0;
};

struct Series {
  std::vector<Sample> Samples;
};

}  // namespace tracing
