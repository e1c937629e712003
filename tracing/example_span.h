// A span with every member set, for tests, fuzz seeds and benchmarks: nested context
// with parents and baggage, an exchange with request, response and error, and the given
// numbers of logs, tags and measures (all distinct).
#pragma once

#include <cstdint>
#include <string>

#include "tracing/tracing.pb.h"

namespace tracing {

// Sixteen bytes counting up from seed*16+1, each taken modulo 256 by the cast: seed 1 gives 0x11
// through 0x20 and seed 2 gives 0x21 through 0x30, so the three seeds used below give different
// identifiers.
inline TraceID ExampleTraceID(std::uint8_t seed) {
  TraceID id;
  for (std::size_t i = 0; i < id.bytes.size(); i++) id.bytes[i] = static_cast<std::uint8_t>(seed * 16 + i + 1);
  return id;
}

inline Span ExampleSpan(int logs = 20, int tags = 20, int measures = 10) {
  Span s;
  s.Context.TraceID = ExampleTraceID(1);
  s.Context.SpanID = SpanID::FromBytes({0, 0, 0, 0, 0, 0, 0x0a, 0xbc});
  s.Context.NextTraceID = ExampleTraceID(2);
  // The second parent is the zero identifier, whose text form is empty.
  s.Context.ParentTraceIDs = {ExampleTraceID(3), TraceID{}};
  // The last baggage entry has an empty name and an empty value.
  s.Context.Baggage = {{"tenant", "acme"}, {"region", "eu-west-1"}, {"", ""}};
  s.Context.TraceStartTime = Timestamp(1617426367123456789);
  s.ID = SpanID::FromBytes({0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80});
  s.Name = "orders.process";
  s.Time = Timestamp(1617426367200000000);
  s.Duration = Duration(1500000000);
  Exchange& x = s.Exchange.emplace();
  x.Time = Timestamp(1617426367250000000);
  // A negative exchange duration, set beside the positive span duration.
  x.Duration = Duration(-250000);
  // The body ends in a zero byte and 0xff, so it is not valid UTF-8.
  x.Request = {"HTTP/1.1",
               "POST",
               "http://127.0.0.1:8080/v1/orders?id=7",
               {{"Content-Type", "application/json"}, {"Accept", "*/*"}, {"X-Empty", ""}},
               {'{', '"', 'a', '"', ':', '1', '}', 0, 0xff}};
  Response& r = x.Response.emplace();
  r.Protocol = "HTTP/1.1";
  r.StatusCode = 200;
  r.StatusText = "OK";
  r.Header = {{"Content-Length", "2"}};
  r.Body = {'o', 'k'};
  x.Error = tracing::Error{"timeout", "deadline exceeded after 1.5s"};
  for (int i = 0; i < logs; i++) {
    s.Logs.push_back({Timestamp(1617426367200000000 + i * 1000), "event", "step " + std::to_string(i) + " done"});
  }
  for (int i = 0; i < tags; i++) s.Tags.push_back({"tag" + std::to_string(i), "value of tag " + std::to_string(i)});
  for (int i = 0; i < measures; i++) {
    // Odd i gives a negative value and even i a positive one, so no two values repeat. Multiples
    // of 3 are INCREMENT and the rest OBSERVATION: i=0 gives INCREMENT 0.5, i=1 gives OBSERVATION
    // -1.25, and i=3 gives INCREMENT -3.75.
    s.Measures.push_back({"latency.ms." + std::to_string(i), Timestamp(1617426367300000000 + i),
                          i % 2 ? -1.25 * i : 0.5 + i, i % 3 ? OBSERVATION : INCREMENT});
  }
  s.Attributes = {{"component", "checkout"}, {"kind", "server"}};
  s.Service = "orders";
  s.Process = "orders-7f9c";
  s.Version = "1.4.2";
  return s;
}

}  // namespace tracing
