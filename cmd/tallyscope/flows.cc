/*
 * Splits a job path into job type, job name and, only when there are three or more parts, the flow
 * list.
 */
#include "cmd/tallyscope/flows.h"

namespace tallyscope {

jobFields jobFieldsOf(const flows& path) {
  jobFields f;
  if (path.size() > 0) f.JobType = path[0];
  if (path.size() > 1) f.JobName = path[1];
  if (path.size() > 2) f.Flows.emplace(path.begin() + 2, path.end());
  return f;
}

}  // namespace tallyscope
