/*
 * Records a reply in memory: the first WriteHeader, or an implied 200, fixes the status and
 * snapshots the header.
 */
#include "base/http/response_writer.h"

namespace base::http {

void ResponseRecorder::WriteHeader(int status) {
  if (status_ != 0) return;
  status_ = status;
  sent_ = header_;
}

void ResponseRecorder::Write(std::string_view data) {
  if (status_ == 0) WriteHeader(200);
  body_.append(data);
}

}  // namespace base::http
