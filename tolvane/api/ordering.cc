/*
 * Turns a non-empty base::Error into one reply error entry.
 */
#include "tolvane/api/ordering.h"

namespace tolvane::api {

void ObserveError(Errors& errs, const base::Error& err) {
  if (err) errs.push_back(Error{err.Text()});
}

}  // namespace tolvane::api
