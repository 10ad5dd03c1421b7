/*
 * Checks readContentRange in two ways. A table of fixed headers compares the result field by
 * field, and a seeded loop then feeds in altered headers and checks only how the numbers relate.
 * Both rely on -1 standing for a number the header leaves open.
 */
#include "ContentRange.h"

#include "SeededDamage.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

using namespace brantel;
using collab::ContentRange;
using collab::readContentRange;

namespace {

TEST(ContentRangeTest, ReadsTheTwoFormsAndRefusesEverythingElse) {
    const struct {
        const char* header;
        bool valid;
        bool unsatisfied;
        qint64 first, last, total;
    } rows[] = {
        {"bytes 1048576-2097151/2097152", true, false, 1048576, 2097151, 2097152},
        {" bytes 0-0/1 ", true, false, 0, 0, 1},
        {"bytes 5-9/*", true, false, 5, 9, -1},
        {"bytes */4096", true, true, -1, -1, 4096},
        {"bytes */*", false, false, -1, -1, -1},
        {"bytes 9-5/10", false, false, -1, -1, -1},
        {"bytes 0-10/10", false, false, -1, -1, -1},
        {"bytes -1-5/10", false, false, -1, -1, -1},
        {"bytes +1-5/10", false, false, -1, -1, -1},
        {"bytes 1-5/1x", false, false, -1, -1, -1},
        {"bytes 99999999999999999999-1/2", false, false, -1, -1, -1},
        {"items 0-1/2", false, false, -1, -1, -1},
        {"bytes 0-1", false, false, -1, -1, -1},
        {"", false, false, -1, -1, -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.header);
        const ContentRange range = readContentRange(row.header);
        EXPECT_EQ(range.valid, row.valid);
        // Refused rows end here, so the -1 values they list are never compared.
        if (!row.valid)
            continue;
        EXPECT_EQ(range.unsatisfied, row.unsatisfied);
        EXPECT_EQ(range.first, row.first);
        EXPECT_EQ(range.last, row.last);
        EXPECT_EQ(range.total, row.total);
    }
}

TEST(ContentRangeTest, DamagedHeadersAreReadWithoutHarm) {
    // The fixed seed repeats the same sequence on each run, so a failing round can be reproduced.
    QRandomGenerator random(113);
    for (const QByteArray& header : {QByteArray("bytes 1048576-2097151/2097152"), QByteArray("bytes */4096")})
        for (int round = 0; round < 2000; ++round) {
            const ContentRange range = readContentRange(test::damaged(random, header, round));
            if (range.valid && !range.unsatisfied) {
                EXPECT_LE(range.first, range.last);
                if (range.total >= 0) {
                    EXPECT_LT(range.last, range.total);
                }
            }
        }
}

} // namespace
