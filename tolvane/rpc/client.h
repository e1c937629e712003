// The RPC client: one HTTP exchange per call, through a pluggable codec.
//
//   tolvane::rpc::Client client;
//   client.URL = url;
//   client.Codec = std::make_shared<tolvane::rpc::cloudevents::Codec>(codec);
//   std::map<std::string, api::StateInspectResponse> reply;
//   base::Error err = client.Call(ctx, "State.Inspect", request, &reply);
//
// Set the fields up first, then call: Call may run on any number of threads at once
// while no field changes (the codec's operations are const and safe for concurrent use,
// and so is the default transport; a Transport given here must be too). The codec and
// the transport are shared with the client; params and *result are borrowed for the
// call only.
#pragma once

#include <memory>
#include <string_view>

#include "base/context.h"
#include "base/duration.h"
#include "base/error.h"
#include "base/http/header.h"
#include "base/http/transport.h"
#include "base/url.h"
#include "tolvane/rpc/codec.h"
#include "tolvane/rpc/value.h"

namespace tolvane::rpc {

struct Client {
  base::URL URL;                                        // the endpoint of every call
  base::http::Header Header;                            // extra request fields, appended after the codec's
  std::shared_ptr<base::http::RoundTripper> Transport;  // null: the default transport
  base::Duration Timeout{0};                            // when positive, bounds each call
  std::shared_ptr<const ClientCodec> Codec;

  // Sends one request and decodes its reply into *result. Errors of the codec, the
  // transport and the context are returned as they are.
  template <class Params, class Result>
  base::Error Call(const base::Context& ctx, std::string_view method, const Params& params, Result* result) const {
    ValueOf<Params> v(params);
    TargetOf<Result> t(result);
    return CallWith(ctx, method, v, t);
  }

  base::Error CallWith(const base::Context& ctx, std::string_view method, const Value& params, Target& result) const;
};

}  // namespace tolvane::rpc
