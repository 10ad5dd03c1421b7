#pragma once

#include <QByteArray>

namespace brantel::collab {

// A Content-Range header of a ranged download: "bytes <first>-<last>/<total>" (total "*" when
// unknown) or "bytes */<total>" (a 416's statement of the whole size). Numbers are decimal
// digits only; first <= last < total when both are known.
struct ContentRange {
    bool valid = false;
    bool unsatisfied = false; // the "bytes */<total>" form
    qint64 first = -1;
    qint64 last = -1;
    qint64 total = -1; // -1 for "*"
};
ContentRange readContentRange(const QByteArray& header);

} // namespace brantel::collab
