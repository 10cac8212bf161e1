// SPDX-License-Identifier: GPL-2.0-or-later
// The switch table's entries: what each must hold for its messages and its
// help to come out right, so that a new entry cannot miss a part.
#include "app/switchtable.h"

#include <gtest/gtest.h>

namespace {

TEST(SwitchTable, EachEntryIsFoundByItsNameAndHasItsMessageAndHelp)
{
    for (const SwitchSpec& entry : SwitchTable::all()) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(SwitchTable::find(entry.name), &entry);   // no name twice
        ASSERT_NE(entry.set, nullptr);
        // A value that can fail its kind is refused with what the switch expects.
        if (entry.kind != ValueKind::None && entry.kind != ValueKind::Text) {
            EXPECT_NE(entry.expected, nullptr);
        }
        ASSERT_NE(entry.help, nullptr);
        const QByteArray help(entry.help);
        EXPECT_TRUE(help.startsWith(QByteArray(entry.name) + " ")) << help.constData();
        EXPECT_TRUE(help.endsWith('\n')) << help.constData();
    }
    EXPECT_EQ(SwitchTable::find("-Dump"), nullptr);
    EXPECT_EQ(SwitchTable::find("-dum"), nullptr);
}

} // namespace
