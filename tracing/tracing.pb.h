// The span records of the schema "tracing.proto" (package "tracing", tracing/tracing.proto):
// plain records whose members are the schema's fields in declaration order, each with
// the wire engine's operations (encoding/proto/message.h) and, where the schema asks
// for it, Equal. Nullable messages are std::optional, byte lists std::vector<std::uint8_t>;
// identifiers, timestamps and durations are the value types of tracing/id.h and
// tracing/time.h. Init() of tracing/tracing.h registers them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/http/header.h"
#include "base/io.h"
#include "base/time.h"
#include "encoding/proto/message.h"
#include "tracing/id.h"
#include "tracing/time.h"

// Timestamps and durations travel as fixed64 fields.
namespace tracing::detail {
template <class T>
struct NanosOnTheWire {
  using Wire = std::int64_t;
  static constexpr encoding::proto::Type kType = encoding::proto::Type::kFixed64;
  static Wire Get(const T& t) { return t.Nanos(); }
  static T Make(Wire w) { return T(w); }
};
}  // namespace tracing::detail
template <>
struct encoding::proto::Cast<tracing::Timestamp> : tracing::detail::NanosOnTheWire<tracing::Timestamp> {};
template <>
struct encoding::proto::Cast<tracing::Duration> : tracing::detail::NanosOnTheWire<tracing::Duration> {};

namespace tracing {

// The gzip-compressed file descriptor of tracing.proto (tracing/tracing.descriptor.cc).
std::string_view CompressedFileDescriptor();

// The schema package: its names, descriptor and decode errors.
struct Package {
  static constexpr std::string_view kName = "tracing";
  static constexpr std::string_view kFile = "tracing.proto";
  static std::string_view FileDescriptor() { return CompressedFileDescriptor(); }
  static const encoding::proto::PackageErrors& Errors();
};

// The package's skip routine: the length of the field at the front of data.
inline base::Result<std::int64_t> skipTracing(std::span<const std::uint8_t> data) {
  return encoding::proto::Skip(data, Package::Errors());
}

struct Tag {
  std::string Name;
  std::string Value;

  // Name, then value, byte by byte.
  bool Less(const Tag& o) const;
  // A name of at least two bytes that begins and ends with "__" ("__" itself too).
  bool IsSpecial() const;
  PROTO_MESSAGE(Tag);
  PROTO_EQUAL(Tag);
};
PROTO_FIELDS(Tag, Package, "tracing.Tag", PROTO_PATH(4), PROTO_FIELD(Name, 1, "name", .json = "name"),
             PROTO_FIELD(Value, 2, "value", .json = "value"));

struct Field {
  std::string Name;
  std::string Value;

  // By name only.
  bool Less(const Field& o) const { return Name < o.Name; }
  PROTO_MESSAGE(Field);
  PROTO_EQUAL(Field);
};
PROTO_FIELDS(Field, Package, "tracing.Field", PROTO_PATH(8), PROTO_FIELD(Name, 1, "name", .json = "name,omitempty"),
             PROTO_FIELD(Value, 2, "value", .json = "value,omitempty"));

struct Error {
  std::string Type;
  std::string Message;

  // "type: message", no line end (exchange_text.cc); the verb is not looked at.
  void Format(std::string* out, char verb = 'v') const;
  // Reads that form back: the type up to the first ": ", the message after it (all of
  // the input is the type when it holds no ": ").
  base::Error Scan(base::Reader& in);
  PROTO_MESSAGE(Error);
  PROTO_EQUAL(Error);
};
PROTO_FIELDS(Error, Package, "tracing.Error", PROTO_PATH(9), PROTO_FIELD(Type, 1, "type", .json = "type,omitempty"),
             PROTO_FIELD(Message, 2, "message", .json = "message,omitempty"));

struct Log {
  Timestamp Time;
  std::string Key;
  std::string Value;

  // Time, then key, then value.
  bool Less(const Log& o) const;
  PROTO_MESSAGE(Log);
  PROTO_EQUAL(Log);
};
PROTO_FIELDS(Log, Package, "tracing.Log", PROTO_PATH(2), PROTO_FIELD(Time, 1, "time", .json = "time"),
             PROTO_FIELD(Key, 2, "key", .json = "key"), PROTO_FIELD(Value, 3, "value", .json = "value"));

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
  PROTO_MESSAGE(TraceContext);
  PROTO_EQUAL(TraceContext);
};
PROTO_FIELDS(TraceContext, Package, "tracing.TraceContext", PROTO_PATH(0),
             PROTO_FIELD(TraceID, 1, "trace_id", .json = "traceId"),
             PROTO_FIELD(SpanID, 2, "span_id", .json = "spanId,omitempty"),
             PROTO_FIELD(NextTraceID, 3, "next_trace_id", .json = "nextTraceId,omitempty"),
             PROTO_FIELD(ParentTraceIDs, 4, "parent_trace_ids", .json = "parentTraceIds,omitempty"),
             PROTO_FIELD(Baggage, 7, "baggage", .json = "baggage,omitempty"),
             PROTO_FIELD(TraceStartTime, 8, "trace_start_time", .json = "traceStartTime,omitempty"));

struct Event {
  Timestamp Time;
  std::string Key;
  std::string Value;
  TraceContext Context;
  PROTO_MESSAGE(Event);
};
PROTO_FIELDS(Event, Package, "tracing.Event", PROTO_PATH(3), PROTO_FIELD(Time, 1, "time", .json = "time"),
             PROTO_FIELD(Key, 2, "key", .json = "key"), PROTO_FIELD(Value, 3, "value", .json = "value"),
             PROTO_FIELD(Context, 5, "context", .json = "traceContext", .json_name = "traceContext"));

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
  PROTO_MESSAGE(Request);
  PROTO_EQUAL(Request);
};
PROTO_FIELDS(Request, Package, "tracing.Request", PROTO_PATH(6),
             PROTO_FIELD(Protocol, 1, "protocol", .json = "protocol"),
             PROTO_FIELD(Method, 2, "method", .json = "method"), PROTO_FIELD(URL, 3, "url", .json = "url"),
             PROTO_FIELD(Header, 4, "header", .json = "header,omitempty"),
             PROTO_FIELD(Body, 5, "body", .json = "body,omitempty"));

struct Response {
  std::string Protocol;
  std::int64_t StatusCode = 0;  // int32 on the wire, kept whole
  std::string StatusText;
  std::vector<Field> Header;
  std::vector<std::uint8_t> Body;

  // "PROTOCOL CODE STATUS TEXT", the header block, the body.
  void Format(std::string* out, char verb = 'v');
  base::Error Scan(base::Reader& in);
  PROTO_MESSAGE(Response);
  PROTO_EQUAL(Response);
};
PROTO_FIELDS(Response, Package, "tracing.Response", PROTO_PATH(7),
             PROTO_FIELD(Protocol, 1, "protocol", .json = "protocol,omitempty"),
             PROTO_FIELD(StatusCode, 2, "status_code", .json = "statusCode,omitempty",
                         .type = encoding::proto::Type::kInt32),
             PROTO_FIELD(StatusText, 3, "status_text", .json = "statusText,omitempty"),
             PROTO_FIELD(Header, 4, "header", .json = "header,omitempty"),
             PROTO_FIELD(Body, 5, "body", .json = "body,omitempty"));

struct Exchange {
  Timestamp Time;
  ::tracing::Duration Duration;
  ::tracing::Request Request;
  std::optional<::tracing::Response> Response;
  std::optional<::tracing::Error> Error;
  PROTO_MESSAGE(Exchange);
  PROTO_EQUAL(Exchange);
};
PROTO_FIELDS(Exchange, Package, "tracing.Exchange", PROTO_PATH(5), PROTO_FIELD(Time, 1, "time", .json = "time"),
             PROTO_FIELD(Duration, 2, "duration", .json = "duration"),
             PROTO_FIELD(Request, 3, "request", .json = "request"),
             PROTO_FIELD(Response, 4, "response", .json = "response,omitempty"),
             PROTO_FIELD(Error, 5, "error", .json = "error,omitempty"));

enum Measure_Type : std::int32_t {
  OBSERVATION = 0,
  INCREMENT = 1,
};
PROTO_ENUM(Measure_Type, Package, "tracing.Measure_Type", PROTO_PATH(13, 0), PROTO_VALUE(OBSERVATION),
           PROTO_VALUE(INCREMENT))

struct Measure {
  std::string Name;
  Timestamp Time;
  double Value = 0;
  Measure_Type Type = OBSERVATION;

  // Time, then name, then value (a NaN is never less).
  bool Less(const Measure& o) const;
  PROTO_MESSAGE(Measure);
  PROTO_EQUAL(Measure);
};
PROTO_FIELDS(Measure, Package, "tracing.Measure", PROTO_PATH(13), PROTO_FIELD(Name, 1, "name", .json = "name"),
             PROTO_FIELD(Time, 2, "time", .json = "time"), PROTO_FIELD(Value, 3, "value", .json = "value"),
             PROTO_FIELD(Type, 4, "type", .json = "type"));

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
  // field-named dump); any other verb prints nothing (span.h has the fmt formatter).
  void Format(std::string* out, char verb, std::string_view flags = {}) const;
  PROTO_MESSAGE(Span);
  PROTO_EQUAL(Span);
};
PROTO_FIELDS(Span, Package, "tracing.Span", PROTO_PATH(1),
             PROTO_FIELD(Context, 1, "context", .json = "traceContext", .json_name = "traceContext"),
             PROTO_FIELD(ID, 2, "id", .json = "id,omitempty"), PROTO_FIELD(Name, 3, "name", .json = "name"),
             PROTO_FIELD(Time, 4, "time", .json = "time"), PROTO_FIELD(Duration, 5, "duration", .json = "duration"),
             PROTO_FIELD(Exchange, 6, "exchange", .json = "exchange,omitempty"),
             PROTO_FIELD(Logs, 7, "logs", .json = "logs,omitempty"),
             PROTO_FIELD(Tags, 9, "tags", .json = "tags,omitempty"),
             PROTO_FIELD(Measures, 11, "measures", .json = "measures,omitempty"),
             PROTO_FIELD(Attributes, 12, "attributes", .json = "attributes,omitempty"),
             PROTO_FIELD(Service, 13, "service", .json = "service,omitempty"),
             PROTO_FIELD(Process, 14, "process", .json = "process,omitempty"),
             PROTO_FIELD(Version, 15, "version", .json = "version,omitempty"));

// A measure name cut down to [0-9:A-Za-z_]: each run of other characters becomes one
// "_", and leading and trailing "_" go; a valid name comes back as it is.
std::string NormalizeMeasureName(std::string_view name);

// Fields 1 to 4 of TraceContext.
struct TraceRef {
  ::tracing::TraceID TraceID;
  ::tracing::SpanID SpanID;
  ::tracing::TraceID NextTraceID;
  std::vector<::tracing::TraceID> ParentTraceIDs;
  PROTO_MESSAGE(TraceRef);
};
PROTO_FIELDS(TraceRef, Package, "tracing.TraceRef", PROTO_PATH(10),
             PROTO_FIELD(TraceID, 1, "trace_id", .json = "traceId"),
             PROTO_FIELD(SpanID, 2, "span_id", .json = "spanId,omitempty"),
             PROTO_FIELD(NextTraceID, 3, "next_trace_id", .json = "nextTraceId,omitempty"),
             PROTO_FIELD(ParentTraceIDs, 4, "parent_trace_ids", .json = "parentTraceIds,omitempty"));

// The identifiers of a Span: field 1 (as a TraceRef) and field 2.
struct SpanRef {
  TraceRef Context;
  SpanID ID;
  PROTO_MESSAGE(SpanRef);
};
PROTO_FIELDS(SpanRef, Package, "tracing.SpanRef", PROTO_PATH(11),
             PROTO_FIELD(Context, 1, "context", .json = "traceRef", .json_name = "traceRef"),
             PROTO_FIELD(ID, 2, "id", .json = "id,omitempty"));

// Field 7 of a Span.
struct SpanLogs {
  std::vector<Log> Logs;
  PROTO_MESSAGE(SpanLogs);
};
PROTO_FIELDS(SpanLogs, Package, "tracing.SpanLogs", PROTO_PATH(12),
             PROTO_FIELD(Logs, 7, "logs", .json = "logs,omitempty"));

// Field 11 of a Span.
struct SpanMeasures {
  std::vector<Measure> Measures;
  PROTO_MESSAGE(SpanMeasures);
};
PROTO_FIELDS(SpanMeasures, Package, "tracing.SpanMeasures", PROTO_PATH(14),
             PROTO_FIELD(Measures, 11, "measures", .json = "measures,omitempty"));

struct Sample {
  Timestamp Time;
  double Value = 0;
  PROTO_MESSAGE(Sample);
};
PROTO_FIELDS(Sample, Package, "tracing.Sample", PROTO_PATH(15), PROTO_FIELD(Time, 2, "time", .json = "time"),
             PROTO_FIELD(Value, 3, "value", .json = "value"));

struct Series {
  std::vector<Sample> Samples;
  PROTO_MESSAGE(Series);
};
PROTO_FIELDS(Series, Package, "tracing.Series", PROTO_PATH(16),
             PROTO_FIELD(Samples, 1, "samples", .json = "series", .json_name = "series"));

}  // namespace tracing
