// The fake tolvane service's methods, registered by name. Each group of methods lives
// in a file of its own and is added by one line in RegisterMethods (fake_methods.cc):
//
//   base::Error RegisterStateMethods(Registry& r, const Config& cfg) {
//     auto [n, err] = cfg.Int("directors", 3);
//     if (err) return err;
//     auto sim = std::make_shared<Directors>(n);
//     r.Add<api::StateStatsRequest, std::map<std::string, api::StateStatsResponse>>(
//         "State.Stats", [sim](const api::StateStatsRequest& req, auto* reply) {
//           return sim->Stats(req, reply);   // an error answers with its status
//         });
//     return {};
//   }
//
// A Config and a Registry are filled on one thread before the service starts and only
// read afterwards, from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/result.h"
#include "tolvane/rpc/error.h"
#include "tolvane/rpc/server.h"

namespace tvtesting {

// One setting that a method group reads, as --help shows it: "--name=<value>", the help
// line and the default.
struct Setting {
  std::string_view name;   // "directors"
  std::string_view value;  // "N"
  std::string_view help;
  std::string_view def;  // empty: none to show
};

// The fake's command-line settings that method groups may read: every "--name=value"
// or "--name value" that the program itself does not take.
class Config {
 public:
  void Set(std::string name, std::string value) { values_[std::move(name)] = std::move(value); }
  std::string String(std::string_view name, std::string_view def = "") const;
  // Errors read: invalid value "x" for flag --name: <why>
  base::Result<std::int64_t> Int(std::string_view name, std::int64_t def) const;
  // Reads each named setting into *value, which stays as it is when the setting is
  // absent; a negative value is an error too.
  base::Error NonNegativeInts(std::initializer_list<std::pair<std::string_view, std::int64_t*>> settings) const;
  bool Has(std::string_view name) const { return values_.find(std::string(name)) != values_.end(); }
  const std::map<std::string, std::string>& values() const { return values_; }

 private:
  std::map<std::string, std::string> values_;
};

// One method: reads the call from req and answers through w.
using Method = std::function<void(tolvane::rpc::Request& req, tolvane::rpc::ResponseWriter& w)>;

class Registry {
 public:
  // Registers fn under the RPC method name ("State.Inspect"); a later one replaces it.
  void Add(std::string name, Method fn);

  // A typed method: the parameters are decoded into Params (a decoding failure answers
  // 400), fn fills *reply or returns an error, which is answered with its status (see
  // tolvane::rpc::NewErrorWithStatus) or 500.
  template <class Params, class Reply, class Fn>
  void Add(std::string name, Fn fn) {
    Add(std::move(name), [fn = std::move(fn)](tolvane::rpc::Request& req, tolvane::rpc::ResponseWriter& w) {
      Params params{};
      if (base::Error err = req.Decode(&params)) {
        w.WriteError(tolvane::rpc::NewErrorWithStatus(err, 400));
        return;
      }
      Reply reply{};
      if (base::Error err = fn(static_cast<const Params&>(params), &reply)) {
        w.WriteError(err);
        return;
      }
      w.Write(reply);
    });
  }

  const Method* Find(std::string_view name) const;
  std::vector<std::string> Names() const;

 private:
  std::map<std::string, Method, std::less<>> methods_;
};

// Adds every method group of the fake service; fails on a bad setting and on one that
// no group reads ("unknown setting --directorz").
base::Error RegisterMethods(Registry& r, const Config& cfg);

// The settings of the method groups, in --help's order, each name once.
std::vector<Setting> MethodSettings();

// The settings as --help lists them: one line each, names padded to one width.
std::string FormatSettings(std::span<const Setting> settings);

}  // namespace tvtesting
