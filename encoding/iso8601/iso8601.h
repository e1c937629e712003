// ISO 8601 timestamps: a fast path for the UTC form the services write
// ("2021-04-03T05:06:07.123Z", 0 to 9 fraction digits) and strict RFC 3339 otherwise.
#pragma once

#include <string_view>

#include "base/error.h"
#include "base/result.h"
#include "base/time.h"

namespace encoding::iso8601 {

// The instant of the text, or the zero time and one of the errors below (compare by
// identity with err.Is(...)).
base::Result<base::Time> Parse(std::string_view text);

const base::Error& ErrInvalidTimestamp();  // "invalid ISO8601 timestamp"
const base::Error& ErrMonthOutOfRange();   // "month out of range"
const base::Error& ErrDayOutOfRange();     // "day out of range"
const base::Error& ErrHourOutOfRange();    // "hour out of range"
const base::Error& ErrMinuteOutOfRange();  // "minute out of range"
const base::Error& ErrSecondOutOfRange();  // "second out of range"

void Init();

}  // namespace encoding::iso8601
