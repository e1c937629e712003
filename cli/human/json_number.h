// JSON numbers of the units: encoded and decoded as plain float64 and int64 values are,
// with the codec's error records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace cli::human {

base::Error appendJSONFloat(std::string* out, double v);
// "null" leaves *v unchanged.
base::Error parseJSONFloat(std::string_view json, double* v);
void appendJSONInt(std::string* out, std::int64_t v);
base::Error parseJSONInt(std::string_view json, std::int64_t* v);

}  // namespace cli::human
