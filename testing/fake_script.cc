/*
 * Parses a reply script line by line into per-method queues, checking each entry fully at load
 * time so that serving only has to take and send it. Take hands entries out in file order under a
 * lock.
 */
#include "testing/fake_script.h"

#include <fstream>
#include <sstream>

#include "base/quote.h"

namespace tvtesting {
namespace {

base::Result<base::Duration> ParseDelay(const std::string& text) {
  // An absent delay means no wait.
  if (text.empty()) return base::Duration{0};
  auto [d, err] = base::ParseDuration(text);
  if (err) return err;
  if (d.count() < 0) return base::Errorf("negative delay {}", base::Quote(text));
  return d;
}

}  // namespace

base::Result<std::unique_ptr<Script>> Script::Parse(std::string_view text) {
  auto script = std::make_unique<Script>();
  // Every line is counted, blank and comment lines too, so an error names the line as it stands in
  // the file.
  int lineNo = 0;
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // A last line without a newline leaves the text empty, which ends the loop.
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    lineNo++;
    auto first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos || line[first] == '#') continue;

    ScriptEntry e;
    auto fail = [lineNo](base::Error err) { return base::Errorf("script line {}: {}", lineNo, base::Wrap(err)); };
    if (base::Error err = encoding::json::Unmarshal(line, &e)) return fail(err);
    if (e.Method.empty()) return fail(base::New("missing \"method\""));
    // An entry with both "data" and "error" counts 2 and is refused; "data": null counts as no
    // data.
    int kinds = (e.Error ? 1 : 0) + (e.Data.IsNull() ? 0 : 1) + (e.Raw ? 1 : 0);
    if (kinds != 1) return fail(base::New("needs exactly one of \"data\", \"error\", \"raw\""));
    auto [delay, derr] = ParseDelay(e.Delay);
    if (derr) return fail(derr);
    e.delay = delay;
    if (e.Raw) {
      auto [bd, berr] = ParseDelay(e.Raw->BodyDelay);
      if (berr) return fail(berr);
      e.bodyDelay = bd;
      // The raw status is always checked, since it defaults to 200 when absent.
      if (e.Raw->Status < 100 || e.Raw->Status > 999) return fail(base::Errorf("invalid status {}", e.Raw->Status));
      if (e.Raw->ContentLength && *e.Raw->ContentLength < 0) {
        return fail(base::Errorf("invalid contentLength {}", *e.Raw->ContentLength));
      }
    }
    // For an error, 0 stays allowed and leaves the error without a status.
    if (e.Error && e.Status != 0 && (e.Status < 100 || e.Status > 999))
      return fail(base::Errorf("invalid status {}", e.Status));
    // Copied before e is moved into the queue.
    std::string method = e.Method;
    script->queues_[method].push_back(std::move(e));
  }
  return script;
}

base::Result<std::unique_ptr<Script>> Script::Load(const std::string& path) {
  // Binary mode passes the bytes to Parse unchanged.
  std::ifstream in(path, std::ios::binary);
  if (!in) return base::Errorf("open {}: cannot read the file", path);
  std::stringstream ss;
  ss << in.rdbuf();
  return Parse(ss.str());
}

std::optional<ScriptEntry> Script::Take(std::string_view method, bool rawOnly) {
  std::lock_guard lock(mu_);
  auto it = queues_.find(method);
  if (it == queues_.end() || it->second.empty()) return std::nullopt;
  // A non-raw entry at the front stays queued for the later Take made after the codec reads the
  // request.
  if (rawOnly && !it->second.front().Raw) return std::nullopt;
  ScriptEntry e = std::move(it->second.front());
  it->second.pop_front();
  return e;
}

}  // namespace tvtesting
