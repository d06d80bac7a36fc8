#ifndef WIDGETCLICKS_H
#define WIDGETCLICKS_H

// Finding a window's widgets by object name and clicking list entries, as
// the GoogleTest window suites do it.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QListWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QWidget>

// The named child of `w`; a missing one fails the test (and comes back null).
template <typename T>
T* child(QWidget* w, const char* name)
{
    T* found = w->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The user picks a list's entry by clicking it.
inline void clickListEntry(QListWidget* list, int row)
{
    ASSERT_LT(row, list->count());
    QListWidgetItem* item = list->item(row);
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

// A box without a label takes clicks on its indicator only.
inline void clickCheckBox(QCheckBox* box)
{
    QStyleOptionButton option;
    option.initFrom(box);
    const QPoint indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center();
    QTest::mouseClick(box, Qt::LeftButton, {}, indicator);
}

#endif
