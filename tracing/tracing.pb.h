// The span records of the schema "tracing.proto" (package "tracing"): plain records
// whose members are the schema's fields in declaration order. Nullable messages are
// std::optional, byte lists std::vector<std::uint8_t>; identifiers, timestamps and
// durations are the value types of tracing/id.h and tracing/time.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tracing/id.h"
#include "tracing/time.h"

namespace tracing {

struct Tag {
  std::string Name;
  std::string Value;
};

struct Field {
  std::string Name;
  std::string Value;
};

struct Error {
  std::string Type;
  std::string Message;
};

struct Log {
  Timestamp Time;
  std::string Key;
  std::string Value;
};

struct TraceContext {
  ::tracing::TraceID TraceID;
  ::tracing::SpanID SpanID;
  ::tracing::TraceID NextTraceID;
  std::vector<::tracing::TraceID> ParentTraceIDs;
  std::vector<Tag> Baggage;
  Timestamp TraceStartTime;
};

struct Event {
  Timestamp Time;
  std::string Key;
  std::string Value;
  TraceContext Context;
};

struct Request {
  std::string Protocol;
  std::string Method;
  std::string URL;
  std::vector<Field> Header;
  std::vector<std::uint8_t> Body;
};

struct Response {
  std::string Protocol;
  std::int64_t StatusCode = 0;  // int32 on the wire, kept whole
  std::string StatusText;
  std::vector<Field> Header;
  std::vector<std::uint8_t> Body;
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
};

struct Span {
  TraceContext Context;
  SpanID ID;
  std::string Name;
  Timestamp Time;
  ::tracing::Duration Duration;
  std::optional<::tracing::Exchange> Exchange;
  std::vector<Log> Logs;
  std::vector<Tag> Tags;
  std::vector<Measure> Measures;
  std::vector<Tag> Attributes;
  std::string Service;
  std::string Process;
  std::string Version;
};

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
