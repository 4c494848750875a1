// The shared dialog builders: spin box, OK/Cancel rows and the Apply To group.

#include "dialogs/builders.h"
#include "edit/barstructure.h"

#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using tavlo::Json;
namespace dialogs = tavlo::dialogs;
namespace barDialogs = tavlo::barDialogs;

namespace {

// A dialog whose accept counts its calls and closes only when allowed.
class RefusingDialog : public QDialog {
public:
    // The count goes up even when the call is refused, so a test can tell an OK that never arrived
    // from one that was turned down. Only QDialog::accept() hides the dialog and sets the result.
    void accept() override
    {
        ++accepts;
        if (allow)
            QDialog::accept();
    }
    int accepts = 0;
    bool allow = false;
};

}  // namespace

TEST(DialogBuilders, SpinBoxSetsRangeBeforeValue)
{
    // Values outside 0 to 10 are clamped to the nearer end: 15 shows 10 and -3 shows 0. A null
    // name leaves the object name empty.
    const struct {
        const char* name;
        int value;
        int shown;
    } cases[] = {{"X", 15, 10}, {"X", -3, 0}, {"X", 7, 7}, {nullptr, 4, 4}};
    for (const auto& c : cases) {
        // The builder returns a box without a parent, so the unique_ptr is its sole owner. A
        // parent would delete it too.
        std::unique_ptr<QSpinBox> box(dialogs::makeSpinBox(c.name, 0, 10, c.value));
        EXPECT_EQ(box->value(), c.shown) << c.value;
        EXPECT_EQ(box->objectName(), c.name ? QString::fromLatin1(c.name) : QString());
        EXPECT_EQ(box->parent(), nullptr);
    }
    std::unique_ptr<QLabel> label(dialogs::makeWrappedLabel(QStringLiteral("<b>a</b>")));
    EXPECT_TRUE(label->wordWrap());
    EXPECT_EQ(label->text(), "<b>a</b>");
}

TEST(DialogBuilders, OkRunsTheDialogsOwnAccept)
{
    // Both builders must pass OK to the virtual accept(); a dialog that validates its input in an
    // override depends on that. They differ here only in the object name they give the box.
    for (bool named : {false, true}) {
        SCOPED_TRACE(named ? "addDialogButtons" : "addButtonBox");
        RefusingDialog dialog;
        auto* layout = new QVBoxLayout(&dialog);
        QDialogButtonBox* box = named ? barDialogs::addDialogButtons(&dialog, layout)
                                      : dialogs::addButtonBox(&dialog, layout);
        EXPECT_EQ(box->objectName(), named ? "DialogButtons" : "");
        EXPECT_EQ(layout->indexOf(box), 0);
        dialog.show();
        box->button(QDialogButtonBox::Ok)->click();
        EXPECT_EQ(dialog.accepts, 1);
        EXPECT_TRUE(dialog.isVisible()) << "a refusing accept keeps the dialog open";
        dialog.allow = true;
        box->button(QDialogButtonBox::Ok)->click();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);

        // Shown again to try Cancel from the accepted state. The count staying at 2 proves that
        // Cancel does not pass through accept().
        dialog.show();
        box->button(QDialogButtonBox::Cancel)->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(dialog.accepts, 2);
    }
}

TEST(DialogBuilders, ApplyToGroupChoosesTheBarsOfTheEdit)
{
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    // The third argument is the prefix of the radios' object names, KeyExtent0 to KeyExtent2. The
    // digit is also the button's id in the group.
    QButtonGroup* group = barDialogs::addApplyToGroup(layout, &dialog, QStringLiteral("KeyExtent"));
    // The group belongs to the dialog while the radios belong to the frame, so they are looked up
    // through different parents.
    ASSERT_EQ(group->parent(), &dialog);
    EXPECT_TRUE(group->exclusive());
    auto* frame = dialog.findChild<QGroupBox*>();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->title(), "Apply To");
    EXPECT_EQ(layout->indexOf(frame), 0);
    const char* texts[] = {"One Bar", "Until Next Change", "Until The End"};
    for (int id = 0; id < 3; ++id) {
        auto* radio = dialog.findChild<QRadioButton*>(QStringLiteral("KeyExtent%1").arg(id));
        ASSERT_TRUE(radio) << id;
        EXPECT_EQ(radio->text(), texts[id]);
        EXPECT_EQ(group->id(radio), id);
        EXPECT_EQ(radio->parent(), frame);
    }
    // "Until Next Change" is the choice the dialog opens with.
    EXPECT_EQ(group->checkedId(), 1);
    group->button(1)->click();
    EXPECT_EQ(group->checkedId(), 1) << "clicking the checked radio keeps it checked";

    // The opener turns the id into the last bar of the edit: bar 1 is
    // followed by two equal bars, then a change.
    const auto header = [](int numerator, int denominator) {
        return Json{{"timeSignature", {{"numerator", numerator}, {"denominator", denominator}}}};
    };
    const Json headers = Json::array({header(4, 4), header(3, 4), header(3, 4), header(3, 4), header(6, 8)});
    // Bar indices start at 0. From bar 1, id 0 ends at 1, id 1 runs through the equal 3/4 bars to
    // 3, and id 2 reaches the last bar, 4. With id 1, bar 0 ends at itself because bar 1 already
    // differs, and bar 4 because nothing follows it.
    const struct {
        int bar;
        int id;
        int last;
    } cases[] = {{1, 1, 3}, {0, 1, 0}, {4, 1, 4}, {1, 0, 1}, {1, 2, 4}};
    for (const auto& c : cases) {
        // Goes through a real click, so the id under test is the one a user's choice would give.
        group->button(c.id)->click();
        EXPECT_EQ(tavlo::editing::applyRangeEnd(headers, c.bar, group->checkedId(), "timeSignature"), c.last)
            << "bar " << c.bar << " id " << c.id;
    }
}
