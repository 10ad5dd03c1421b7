#pragma once

#include "Str.h"

// The summary of one commit as the explorer's commit-head query fills it; the caller owns it.
class RevNode {
public:
    Vantorel::Str id;          // 40 lower-case hex digits
    Vantorel::Str date;        // committer time in local time, "%Y-%m-%d %H:%M:%S"
    Vantorel::Str message;     // raw, as stored
    Vantorel::Str authorName;
    Vantorel::Str authorEmail;
};
