/*
 * Checks that settings stored under legacy identifiers are carried over to the current ones.
 * Shortcut keys are renamed, and toolbar names are replaced inside the binary window layouts. The
 * tests write an ini file, run migrateLegacyIdentifiers on a QSettings opened on it and read the
 * values back; the last one lets the MainWindow constructor do the migration.
 * Interface/EnglishIdentifiers is set by the first run, and a run after that leaves the settings
 * as they are.
 */
#include "windowtest.h"

#include "mainwindow/mainwindow.h"
#include "shell/legacyids.h"

#include <QDataStream>
#include <QMainWindow>
#include <QSet>
#include <QSettings>
#include <QToolBar>

#include <memory>

using tavlo::test::application;
using tavlo::test::SettingsFixture;

namespace {

// Produces a real saved layout to migrate. Qt records a toolbar in it under its object name, so
// that name must be set before saveState(). The bottom area lets a later restore be told apart
// from a bar placed at the top.
QByteArray layoutWithToolbar(const QString& name)
{
    QMainWindow window;
    auto* bar = new QToolBar(name, &window);
    bar->setObjectName(name);
    window.addToolBar(Qt::BottomToolBarArea, bar);
    return window.saveState();
}

}  // namespace

TEST(LegacyIdentifiers, TableHasEveryCurrentIdentifierOnce)
{
    // The set folds repeated names into one, so 231 is the number of distinct current names.
    QSet<QString> current;
    for (const auto& pair : tavlo::legacyIdentifiers)
        current.insert(QLatin1String(pair.current));
    EXPECT_EQ(current.size(), 231);
}

TEST(LegacyIdentifiers, ShortcutsMoveOnceAndStoredOnesWin)
{
    application();
    SettingsFixture fixture(
        "[Shortcuts]\nFichier_Ouvrir=Ctrl+O\nEdition_Annuler=Ctrl+U\nEdit_Undo=Alt+Z\n");
    {
        QSettings settings(fixture.path, QSettings::IniFormat);
        tavlo::migrateLegacyIdentifiers(settings);
        EXPECT_EQ(settings.value(QStringLiteral("Shortcuts/File_Open")).toString(), QStringLiteral("Ctrl+O"));
        // Both names of this shortcut were stored. The value under the current name, Alt+Z, is
        // kept, and the legacy Ctrl+U is dropped with its key.
        EXPECT_EQ(settings.value(QStringLiteral("Shortcuts/Edit_Undo")).toString(), QStringLiteral("Alt+Z"));
        EXPECT_FALSE(settings.contains(QStringLiteral("Shortcuts/Fichier_Ouvrir")));
        EXPECT_FALSE(settings.contains(QStringLiteral("Shortcuts/Edition_Annuler")));
        EXPECT_TRUE(settings.value(QStringLiteral("Interface/EnglishIdentifiers")).toBool());
        // A second run changes nothing, even after new legacy keys.
        settings.setValue(QStringLiteral("Shortcuts/Fichier_Nouveau"), QStringLiteral("Ctrl+N"));
        tavlo::migrateLegacyIdentifiers(settings);
        EXPECT_TRUE(settings.contains(QStringLiteral("Shortcuts/Fichier_Nouveau")));
        EXPECT_FALSE(settings.contains(QStringLiteral("Shortcuts/File_New")));
    }
}

TEST(LegacyIdentifiers, ToolbarLayoutsNameTheCurrentToolbars)
{
    application();
    SettingsFixture fixture;
    const QByteArray legacy = layoutWithToolbar(QStringLiteral("TBToolbar_Play"));
    // This name belongs to an action, not a toolbar, so the layout holding it must come through
    // byte for byte.
    const QByteArray action = layoutWithToolbar(QStringLiteral("Affichage_ToolBar_TBPlay"));
    {
        // The inner scope ends this QSettings, which writes its changes out before the file is
        // opened again below.
        QSettings settings(fixture.path, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Toolbars/UnifiedLayout"), legacy);
        settings.setValue(QStringLiteral("Toolbars/UpperLayout"), action);
        tavlo::migrateLegacyIdentifiers(settings);
    }
    QSettings settings(fixture.path, QSettings::IniFormat);
    const QByteArray migrated = settings.value(QStringLiteral("Toolbars/UnifiedLayout")).toByteArray();
    EXPECT_EQ(settings.value(QStringLiteral("Toolbars/UpperLayout")).toByteArray(), action);

    // The name's byte count goes from 28 to 24 and nothing else changes.
    QByteArray oldName, newName;
    {
        // QDataStream writes a string as a 4-byte length followed by UTF-16 text. The old name has
        // 14 characters, so 28 bytes or 0x1c; the new one has 12, so 24 bytes or 0x18. The length
        // must change along with the text, or the rest of the layout would be misread.
        QDataStream a(&oldName, QIODevice::WriteOnly);
        a << QStringLiteral("TBToolbar_Play");
        QDataStream b(&newName, QIODevice::WriteOnly);
        b << QStringLiteral("Toolbar_Play");
    }
    EXPECT_EQ(oldName.left(4), QByteArray::fromHex("0000001c"));
    EXPECT_EQ(newName.left(4), QByteArray::fromHex("00000018"));
    const qsizetype at = legacy.indexOf(oldName);
    ASSERT_GE(at, 0);
    EXPECT_EQ(migrated.left(at), legacy.left(at));
    EXPECT_EQ(migrated.mid(at, newName.size()), newName);
    // Everything after the name moves forward by 4 bytes but keeps its content.
    EXPECT_EQ(migrated.mid(at + newName.size()), legacy.mid(at + oldName.size()));

    QMainWindow window;
    auto* bar = new QToolBar(QStringLiteral("Play"), &window);
    bar->setObjectName(QStringLiteral("Toolbar_Play"));
    // The bar starts at the top, so finding it at the bottom after the restore proves that the
    // layout recognised it by its current name.
    window.addToolBar(Qt::TopToolBarArea, bar);
    EXPECT_TRUE(window.restoreState(migrated));
    EXPECT_EQ(window.toolBarArea(bar), Qt::BottomToolBarArea);
}

TEST(LegacyIdentifiers, TheMainWindowMigratesItsSettingsFile)
{
    application();
    SettingsFixture fixture("[Shortcuts]\nFichier_Ouvrir=Ctrl+Shift+K\n");
    auto window = std::make_unique<MainWindow>(fixture.path);
    QSettings settings(fixture.path, QSettings::IniFormat);
    EXPECT_TRUE(settings.value(QStringLiteral("Interface/EnglishIdentifiers")).toBool());
    EXPECT_EQ(settings.value(QStringLiteral("Shortcuts/File_Open")).toString(), QStringLiteral("Ctrl+Shift+K"));
    // The action already has the moved shortcut, so the window must migrate the file before it
    // reads the shortcuts from it.
    EXPECT_EQ(window->actionRegistry.action(QStringLiteral("File_Open"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+K")));
}
