/*
 * Stores Node's type description once, after base start-up; NodeType() calls Init before reading
 * it.
 */
#include "list/list.h"

#include "base/startup.h"

namespace list {
namespace {
const std::type_info* nodeType;
}  // namespace

void Init() {
  BASE_STARTUP_ONCE({
    base::Init();
    nodeType = &typeid(Node);
  });
}

const std::type_info& NodeType() {
  Init();
  return *nodeType;
}

}  // namespace list
