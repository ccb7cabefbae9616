// The host's service tables: a number or a name given twice, in one table or
// in two, is refused in one line naming both rows; each given once passes.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "sim/win32/host/serviceDef.h"

namespace {

int service;  // an address for the rows

const ServiceDef first[] = {{52026, "_runDialog@20", &service}, {52040, "_listSelection@8", &service}};
const ServiceDef second[] = {{52028, "_messageBox@12", &service}};
const ServiceDef numberAgainInSecond[] = {{52028, "_messageBox@12", &service}, {52040, "_other@4", &service}};
const ServiceDef nameAgainInSecond[] = {{52099, "_runDialog@20", &service}};
const ServiceDef numberTwiceInOne[] = {{7, "_a@4", &service}, {7, "_b@4", &service}};

}  // namespace

TEST(ServiceTables, EachNumberAndNameOnce) {
    struct Case {
        const char* what;
        std::vector<std::span<const ServiceDef>> tables;
        const char* line;  // empty: accepted
    };
    const Case cases[] = {
        {"each once", {first, second}, ""},
        {"no tables", {}, ""},
        {"a number in two tables", {first, numberAgainInSecond},
         "the host's service tables give a service number twice: {52040, \"_listSelection@8\"} and "
         "{52040, \"_other@4\"}"},
        {"a name in two tables", {first, second, nameAgainInSecond},
         "the host's service tables give a service name twice: {52026, \"_runDialog@20\"} and "
         "{52099, \"_runDialog@20\"}"},
        {"a number twice in one table", {numberTwiceInOne},
         "the host's service tables give a service number twice: {7, \"_a@4\"} and {7, \"_b@4\"}"},
        {"a whole row twice", {second, second},
         "the host's service tables give a service number twice: {52028, \"_messageBox@12\"} and "
         "{52028, \"_messageBox@12\"}"},
    };
    for (const Case& c : cases) EXPECT_EQ(serviceTableClash(c.tables), c.line) << c.what;
}
