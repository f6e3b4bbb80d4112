#pragma once
// Names of parameterised test cases taken from their descriptions: a case's `what` ("key 2 with
// the strap in contact rides") becomes its name with every character that is not a letter or a
// digit made '_'. Pass `testsupport::CaseName()` as the last argument of INSTANTIATE_TEST_SUITE_P.

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace testsupport {

struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const
    {
        std::string name = info.param.what;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) {
                ch = '_';
            }
        }
        return name;
    }
};

} // namespace testsupport
