// The settings lists the dialogs read by position: the options of INDEX, SEARCH, STRUCTURE,
// DOCUMENT and WRITE in their fixed order, each value followed by ";".
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "datacmd/index_command.h"
#include "datacmd/object_search.h"
#include "datacmd/structures.h"
#include "datacmd/write_listing.h"
#include "kernel/expression_test_util.h"
#include "kernel/settings.h"

namespace quorin {
namespace {

class SettingsList : public fixture::ExpressionTest {
  protected:
    template <class Define>
    static std::string ListOf(Define define) {
        settings_request_type request;
        request.kind = RequestDefaults;
        define(request);
        request = settings_request_type{};
        request.kind = RequestClient;
        define(request);
        return request.text;
    }
};

TEST_F(SettingsList, DefaultsInTheDialogsOrder) {
    Settings.session.default_versions[28] = MakeName16("NULL");
    // BANK, VERSION, CURRENT, FILE, SELECT, REJECT, EXIST, MISSING, ALL, SINCE.
    const std::string index = ListOf(DefineIndexOptions);
    EXPECT_EQ(index.rfind("0;0;0;0;NULL;NULL;NULL;NULL;NULL;", 0), 0u) << index;
    EXPECT_EQ(std::count(index.begin(), index.end(), ';'), 10) << index;
    // DATA, DOCUMENT, BANK, VERSION, LIMIT, RESPECT.
    EXPECT_EQ(ListOf(DefineSearchOptions), "1;1;0;0;25000;1;");
    // DATA, DOCUMENT, EFORMAT, PERIOD, STRIP, ITEMS, COLUMNS, PAGE, LIMIT, RESPECT, APPEND.
    EXPECT_EQ(ListOf(DefineWriteOptions), "1;1;0;1;0;20;250;1;25000;1;0;");
    EXPECT_EQ(ListOf(DefineDocumentOptions), "0;");
    // INCREASE is the first choice, counted from 0.
    EXPECT_EQ(ListOf(DefineRankOptions).substr(0, 2), "0;");
}

}  // namespace
}  // namespace quorin
