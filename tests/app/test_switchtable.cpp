// SPDX-License-Identifier: GPL-2.0-or-later
// The switch table's entries: what each must hold for its messages and its
// help to come out right, so that a new entry cannot miss a part.
#include "app/switchtable.h"

#include <gtest/gtest.h>

namespace {

TEST(SwitchTable, EachEntryIsFoundByItsNameAndHasItsMessageAndHelp)
{
    for (const SwitchSpec& spec : SwitchTable::all()) {
        SCOPED_TRACE(spec.name);
        EXPECT_EQ(SwitchTable::find(spec.name), &spec);   // no name twice
        ASSERT_NE(spec.set, nullptr);
        // A value that can fail its kind is refused with what the switch expects.
        if (spec.kind != ValueKind::None && spec.kind != ValueKind::Text) {
            EXPECT_NE(spec.expected, nullptr);
        }
        ASSERT_NE(spec.help, nullptr);
        const QByteArray help(spec.help);
        EXPECT_TRUE(help.startsWith(QByteArray(spec.name) + " ")) << help.constData();
        EXPECT_TRUE(help.endsWith('\n')) << help.constData();
    }
    EXPECT_EQ(SwitchTable::find("-Dump"), nullptr);
    EXPECT_EQ(SwitchTable::find("-dum"), nullptr);
}

} // namespace
