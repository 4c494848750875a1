#pragma once

// Helpers of the dialog tests: widgets found by object name and the OK
// button of a dialog.

#include "windowtest.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

namespace tavlo::test {

template <typename T>
T* named(const QWidget& parent, const char* name)
{
    T* widget = parent.findChild<T*>(QLatin1String(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// The OK button of the dialog's (first) button box.
inline QPushButton* okButton(const QWidget& dialog)
{
    auto* box = dialog.findChild<QDialogButtonBox*>();
    return box ? box->button(QDialogButtonBox::Ok) : nullptr;
}

}  // namespace tavlo::test
