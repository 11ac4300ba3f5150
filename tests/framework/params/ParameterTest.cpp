#include "framework/params/Parameter.h"
#include "support/TempHome.h"

TEST (ParameterTest, Builds)
{
    kestrune::test::ScopedTempHome home;
    EXPECT_TRUE (home.home().isDirectory());
}
