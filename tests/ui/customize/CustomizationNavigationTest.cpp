/*
 * Checks that a search returns the selection to the catalog and makes a new focus request, even
 * when the catalog is already selected.
 */
#include "ui/customize/CustomizationNavigation.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

TEST(CustomizationNavigation, StartsOnTheCatalogAndSearchAsksForFocusEachTime)
{
    CustomizationNavigation navigation;
    EXPECT_EQ(navigation.selection(), CustomizationSelection::catalog());
    EXPECT_TRUE(navigation.query().isEmpty());
    EXPECT_FALSE(navigation.focusRequest());

    QSignalSpy focus(&navigation, &CustomizationNavigation::focusRequestChanged);
    // Moves off the catalog so that the first search has a selection to bring back.
    navigation.setSelection(CustomizationSelection::skills());
    navigation.search();
    const std::optional<QUuid> first = navigation.focusRequest();
    EXPECT_EQ(navigation.selection(), CustomizationSelection::catalog());
    navigation.search();
    EXPECT_EQ(navigation.selection(), CustomizationSelection::catalog());
    ASSERT_TRUE(first && navigation.focusRequest());
    // A repeated search needs a different id, otherwise it could not be told from the one before.
    EXPECT_NE(*first, *navigation.focusRequest());
    EXPECT_EQ(focus.count(), 2);
}

}  // namespace
