/*
 * Checks the theme from palette to application: the light and dark palettes, the scroll bar
 * palette derived from them, the style sheet made by filling a template with palette colours, and
 * the step that sets it all on the running application. The first three tests compare returned
 * values. The last one changes application-wide state, the style sheet and the stored template
 * property, so it clears both at its start and again at its end.
 */
#include "shelltest.h"

#include "shell/theme.h"

#include <QEvent>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>

using namespace tavlo;

namespace {

// One palette entry, a group and a role, with the colour expected in the light and in the dark
// theme.
struct RoleCase {
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
    const char* light;
    const char* dark;
};

// Counts the style changes a widget sees (the application style sheet set again).
class StyleChangeCounter : public QObject {
public:
    // Only watches: the base class result is passed on, so the event still reaches the widget. The
    // test resets the count between its steps.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::StyleChange)
            ++count;
        return QObject::eventFilter(watched, event);
    }
    int count = 0;
};

}  // namespace

TEST(ThemePalette, EveryRoleInBothThemes)
{
    test::application();
    // Some roles are listed for several groups to show that they share one colour. Window is the
    // same in all three groups, while Text is "#1e2023" in the light theme when active or inactive
    // and "#878787" when disabled.
    const RoleCase cases[] = {
        {QPalette::Active, QPalette::Window, "#f0f1f3", "#2b2d30"},
        {QPalette::Inactive, QPalette::Window, "#f0f1f3", "#2b2d30"},
        {QPalette::Disabled, QPalette::Window, "#f0f1f3", "#2b2d30"},
        {QPalette::Active, QPalette::WindowText, "#1e2023", "#ffffff"},
        {QPalette::Active, QPalette::Base, "#ffffff", "#333539"},
        {QPalette::Active, QPalette::AlternateBase, "#fafafb", "#2f3135"},
        {QPalette::Active, QPalette::Text, "#1e2023", "#ffffff"},
        {QPalette::Inactive, QPalette::Text, "#1e2023", "#ffffff"},
        {QPalette::Active, QPalette::Button, "#f0f1f3", "#42454a"},
        {QPalette::Disabled, QPalette::Button, "#f0f1f3", "#42454a"},
        {QPalette::Active, QPalette::ButtonText, "#1e2023", "#ffffff"},
        {QPalette::Active, QPalette::Highlight, "#386995", "#386995"},
        {QPalette::Active, QPalette::HighlightedText, "#ffffff", "#ffffff"},
        // The disabled group overrides only these three.
        {QPalette::Disabled, QPalette::Text, "#878787", "#878787"},
        {QPalette::Disabled, QPalette::WindowText, "#878787", "#878787"},
        {QPalette::Disabled, QPalette::ButtonText, "#878787", "#878787"},
        {QPalette::Active, QPalette::Mid, "#a0a3a8", "#5f6267"},
        {QPalette::Active, QPalette::Light, "#ffffff", "#52555a"},
        {QPalette::Active, QPalette::Midlight, "#e3e5e8", "#46494e"},
        {QPalette::Active, QPalette::Dark, "#878a8f", "#191b1e"},
        {QPalette::Active, QPalette::Shadow, "#5a5d62", "#0e0f11"},
    };
    const QPalette light = theme::buildPalette(false);
    const QPalette dark = theme::buildPalette(true);
    for (const RoleCase& c : cases) {
        // Names the group and role in a failure message, since the loop would otherwise report the
        // same source line for each case.
        SCOPED_TRACE(testing::Message() << "group " << int(c.group) << " role " << int(c.role));
        EXPECT_EQ(light.color(c.group, c.role), QColor(QString::fromLatin1(c.light)));
        EXPECT_EQ(dark.color(c.group, c.role), QColor(QString::fromLatin1(c.dark)));
        // The colours must be opaque.
        EXPECT_EQ(light.color(c.group, c.role).alpha(), 255);
    }
    EXPECT_FALSE(theme::isDarkPalette(light));
    EXPECT_TRUE(theme::isDarkPalette(dark));
}

TEST(ThemePalette, ScrollBarVariantFollowsTheWindowLightness)
{
    test::application();
    // Lightness 128 is still light, 127 dark.
    QPalette base128;
    // setColor() without a group sets the active, inactive and disabled colours together.
    base128.setColor(QPalette::Window, QColor(128, 128, 128));
    // An unlikely colour that serves as a marker: the light variant must pass it through, the dark
    // one must replace it.
    base128.setColor(QPalette::Base, QColor(1, 2, 3));
    // The two palettes differ in the window colour alone, by one step across the threshold.
    QPalette base127 = base128;
    base127.setColor(QPalette::Window, QColor(127, 127, 127));
    // Lightness is the mean of the largest and smallest channel, so this grey gives (128 + 128) /
    // 2 = 128. The boundary check relies on that.
    ASSERT_EQ(base128.color(QPalette::Window).lightness(), 128);

    const QPalette light = theme::scrollBarPalette(base128);
    // Two groups are compared because the bar colours must hold for a disabled scroll bar too.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Disabled}) {
        EXPECT_EQ(light.color(group, QPalette::Button), QColor(0xbe, 0xc6, 0xd0));
        EXPECT_EQ(light.color(group, QPalette::Mid), QColor(0x91, 0x9b, 0xa8));
        EXPECT_EQ(light.color(group, QPalette::Light), QColor(0xe7, 0xea, 0xef));
        EXPECT_EQ(light.color(group, QPalette::Dark), QColor(0x80, 0x8b, 0x98));
    }
    // Roles outside the four bar colours keep what the given palette had.
    EXPECT_EQ(light.color(QPalette::Base), QColor(1, 2, 3));
    EXPECT_EQ(light.color(QPalette::Window), QColor(128, 128, 128));

    const QPalette dark = theme::scrollBarPalette(base127);
    EXPECT_EQ(dark.color(QPalette::Button), QColor(0x70, 0x74, 0x7c));
    EXPECT_EQ(dark.color(QPalette::Mid), QColor(0x88, 0x8c, 0x94));
    EXPECT_EQ(dark.color(QPalette::Light), QColor(0x74, 0x78, 0x7f));
    EXPECT_EQ(dark.color(QPalette::Dark), QColor(0x52, 0x56, 0x5c));
    // Unlike the light variant, the dark one also overrides Base and Window: the marker colour and
    // the grey 127 both become #242629, in the other groups as well.
    EXPECT_EQ(dark.color(QPalette::Inactive, QPalette::Base), QColor(0x24, 0x26, 0x29));
    EXPECT_EQ(dark.color(QPalette::Disabled, QPalette::Window), QColor(0x24, 0x26, 0x29));

    // The desktop's scheme follows the same rule: below 128 is dark.
    EXPECT_FALSE(theme::isDarkPalette(base128));
    EXPECT_TRUE(theme::isDarkPalette(base127));
    // The desktop scheme of the offscreen platform is light.
    EXPECT_FALSE(theme::desktopPrefersDark());
}

TEST(ThemeStyleSheet, TemplateTermsTakeTheThemeColours)
{
    test::application();
    const QString templateText = theme::styleSheetTemplate();
    // Pins the start of the template. It is fatal because the filled sheet is compared further
    // down on the basis of this opening.
    ASSERT_TRUE(templateText.startsWith(QStringLiteral("QMenuBar { background: palette(window); color: "
                                                       "palette(window-text); } QMenuBar::item {")));
    EXPECT_TRUE(templateText.endsWith(
        QStringLiteral("QMenu::item:selected { background: #386995; color: white; border-radius: 3px; }")));
    // Covers the seam between two rules inside the template, where one ends and the combo box rule
    // begins.
    EXPECT_TRUE(templateText.contains(QStringLiteral(
        "border-color: rgba(75,140,205,160); } QComboBox { background: palette(button); color: palette(button-text); }")));

    const QPalette light = theme::buildPalette(false);
    // The extra rule uses a term that is not among the replaced ones. It shows that unknown terms
    // pass through, and it marks where the template ends.
    const QString sheet = theme::applicationStyleSheet(
        templateText + QStringLiteral(" QLabel { color: palette(link); }"), light);
    // Both terms of the opening rule are filled: palette(window) becomes #f0f1f3 and
    // palette(window-text) becomes #1e2023.
    EXPECT_TRUE(sheet.startsWith(QStringLiteral("QMenuBar { background: #f0f1f3; color: #1e2023; }")));
    // A leftover "-text)" would mean that a longer term was not replaced as a whole.
    EXPECT_FALSE(sheet.contains(QStringLiteral("-text)")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("QLabel { color: palette(link); }")));
    EXPECT_FALSE(sheet.contains(QStringLiteral("palette(window")));

    // The appended texts follow in order, then the disabled combo box rule.
    const char* const appendedStarts[] = {
        " QToolButton::menu-button { background: transparent; }",
        " QToolButton#TempoCoefficientButton {",
        " QComboBox#TrackTuningPreset { background: #ffffff; }",
        " QToolBar#Toolbar_Fretboard::handle,",
        " QToolBar { margin: 0px;",
        " QMenu::item { padding: 5px 14px 5px 4px; }",
        " QMenu::separator {",
        " QToolBar::separator {",
        " QStatusBar { background: #f0f1f3; color: #1e2023; }",
        " QTabWidget::pane { background: #f0f1f3; border: 1px solid #a0a3a8; }",
        " QHeaderView#MixerHeader,",
        " QComboBox:disabled,",
    };
    // The search starts at the marker rule, so similar text within the template itself cannot
    // count as an appended part.
    qsizetype at = sheet.indexOf(QStringLiteral("QLabel { color: palette(link); }"));
    for (const char* part : appendedStarts) {
        // Each search begins where the previous part was found, which turns the list into a check
        // of order. A missing part gives -1 and fails the comparison.
        const qsizetype found = sheet.indexOf(QString::fromLatin1(part), at);
        EXPECT_GT(found, at) << part;
        // Keeps the last good position when a part is missing, so the remaining parts are still
        // checked from there.
        at = std::max(at, found);
    }
    EXPECT_TRUE(sheet.endsWith(QStringLiteral(
        " QComboBox:disabled, QComboBox:disabled QLineEdit { color: #878787; background: #f0f1f3; }")));
    const QString dark = theme::applicationStyleSheet(templateText, theme::buildPalette(true));
    // The rule takes the disabled text and button colours. The text is #878787 in both themes,
    // while the background goes from #f0f1f3 to #42454a.
    EXPECT_TRUE(dark.endsWith(QStringLiteral(
        " QComboBox:disabled, QComboBox:disabled QLineEdit { color: #878787; background: #42454a; }")));
    EXPECT_TRUE(dark.startsWith(QStringLiteral("QMenuBar { background: #2b2d30; color: #ffffff; }")));
}

TEST(ThemeApplication, SheetIsSetOnceAndTheTemplateMovesToTheApplication)
{
    TavloApplication& app = test::application();
    app.setStyleSheet(QString());
    // An invalid variant removes the dynamic property, so no template is stored when the test
    // begins.
    app.setProperty("TavloThemeTemplate", QVariant());

    QWidget window;
    // The window gets a sheet of its own so that its removal can be seen.
    window.setStyleSheet(QStringLiteral("QLabel { color: red; }"));
    auto* layout = new QVBoxLayout(&window);
    auto* probe = new QLabel(QStringLiteral("probe"), &window);
    auto* bar = new QScrollBar(Qt::Horizontal, &window);
    layout->addWidget(probe);
    layout->addWidget(bar);
    window.show();
    StyleChangeCounter counter;
    // Installed once the window is shown, so style events of the first display are not counted.
    probe->installEventFilter(&counter);

    const QPalette light = theme::buildPalette(false);
    const QString templateText = QStringLiteral("QLabel { background: palette(base); }");
    // A given template is stored on the application, the window's own sheet is emptied, and the
    // filled sheet goes to the application.
    theme::applyApplicationTheme(&window, light, templateText);
    EXPECT_EQ(app.property("TavloThemeTemplate").toString(), templateText);
    EXPECT_TRUE(window.styleSheet().isEmpty());
    EXPECT_TRUE(app.styleSheet().startsWith(QStringLiteral("QLabel { background: #ffffff; }")));
    EXPECT_GT(counter.count, 0);
    EXPECT_EQ(probe->palette().color(QPalette::Window), QColor(0xf0, 0xf1, 0xf3));
    // The scroll bar gets the derived palette, not the application's: its button colour is #bec6d0
    // where the plain light palette has #f0f1f3.
    EXPECT_EQ(bar->palette().color(QPalette::Button), QColor(0xbe, 0xc6, 0xd0));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0xf0, 0xf1, 0xf3));

    // The same theme again: the generated sheet is equal and is not set.
    counter.count = 0;
    // An unchanged sheet must not be set again, since doing so restyles the widgets. The count
    // staying at zero shows that it was skipped.
    theme::applyApplicationTheme(&window, light, templateText);
    EXPECT_EQ(counter.count, 0);

    // An empty template reads the stored one back and leaves the window alone.
    window.setStyleSheet(QStringLiteral("QLabel { color: blue; }"));
    const QPalette dark = theme::buildPalette(true);
    // The dark colour in the sheet below can only come from the template stored by the first call,
    // as none is passed here.
    theme::applyApplicationTheme(&window, dark, QString());
    EXPECT_EQ(window.styleSheet(), QStringLiteral("QLabel { color: blue; }"));
    EXPECT_TRUE(app.styleSheet().startsWith(QStringLiteral("QLabel { background: #333539; }")));
    EXPECT_EQ(probe->palette().color(QPalette::Base), QColor(0x33, 0x35, 0x39));
    // The bar's window colour is #242629 while the window itself has #2b2d30, so the derived
    // palette follows the switch to dark as well.
    EXPECT_EQ(bar->palette().color(QPalette::Window), QColor(0x24, 0x26, 0x29));
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(0x2b, 0x2d, 0x30));

    app.setStyleSheet(QString());
    app.setProperty("TavloThemeTemplate", QVariant());
}
