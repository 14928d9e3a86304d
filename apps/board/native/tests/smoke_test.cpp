/*
 * Looks up the boot page in the embedded asset table.
 */
#include <gtest/gtest.h>

#include "shell/asset_table.hpp"

TEST(Smoke, EmbeddedTableHasBootPage) { EXPECT_NE(board::shell::embedded_assets().find("/index.html"), nullptr); }
