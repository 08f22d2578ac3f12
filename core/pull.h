#pragma once
// Pulls with a default. Given the value that arrived with the current input
// call, a data link and a default:
//  1. a set data link is pulled and its result converted, unless it yields Break;
//  2. otherwise a non-zero (non-empty) default is returned;
//  3. otherwise a non-NULL arrived value is converted and consumed (it becomes
//     the next value of its chain, which is NULL);
//  4. otherwise 0 ("").

#include <cstdint>
#include <string>

#include "core/link.h"
#include "core/value.h"

namespace core {

std::int32_t PullInteger(Value& arrived, const Link& data, std::int32_t def);
std::string PullString(Value& arrived, const Link& data, const std::string& def);
double PullReal(Value& arrived, const Link& data, double def);
// A default counts as set when it is not NULL.
Value PullValue(Value& arrived, const Link& data, const Value& def);

}  // namespace core
