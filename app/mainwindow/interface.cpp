// The main window's menus, actions, shortcuts and toolbars, built from the
// interface description ui.json.

#include "mainwindow/commandclasses.h"
#include "mainwindow/commandroute.h"
#include "mainwindow/mainwindow.h"
#include "score/zoomsteps.h"
#include "shell/assets.h"
#include "shell/icons.h"
#include "shell/theme.h"
#include "shell/musicfont.h"
#include "view/glyphs.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QSettings>
#include <QToolBar>
#include <QToolButton>

#include <filesystem>
#include <fstream>

using tavlo::Json;

namespace {

// Every icon of the interface passes through these two: the theme's flat
// icon engines take over here (themedIcon, flatIcon); until then the plain
// image. A name that is empty gives a null icon, so does a missing file.
QIcon interfaceIcon(const std::string& name)
{
    // An empty name would leave the path of the assets directory itself, which exists, so the name
    // is tested as well as the path.
    const QString path = tavlo::assetsDirectory() + QString::fromStdString(name);
    if (name.empty() || !QFileInfo::exists(path))
        return {};
    return tavlo::theme::themedIcon(path);
}

QIcon flatInterfaceIcon(const QIcon& icon)
{
    return tavlo::theme::flatIcon(icon, tavlo::theme::NeutralTone);
}

// A missing key reads as an empty string. A key that is present with another type makes value()
// throw.
QString stringValue(const Json& item, const char* key)
{
    return QString::fromStdString(item.value(key, std::string()));
}

// Makes the smallest record command() accepts, for actions the description does not supply in the
// needed form. It has no icon and no shortcut.
Json itemOf(const char* id, const char* label)
{
    return Json{{"id", id}, {"label", label}};
}

// A missing, null or empty list all count as no children, so such an item becomes a plain action
// and not an empty menu.
bool hasChildren(const Json& item)
{
    const Json children = item.value("children", Json());
    return !children.is_null() && !children.empty();
}

// The pick-stroke arrows drawn from the music font: 20 x 20, the glyph fitted
// into 16 x 16 and centred.
QIcon pickStrokeIcon(bool up)
{
    const QString family = tavlo::theme::musicFontFamily();
    QPainterPath path = tavlo::glyphPath(family, QChar(up ? tavlo::glyph::pickStrokeUp : tavlo::glyph::pickStrokeDown),
                                         tavlo::glyph::pickStrokeSize);
    QRectF box = path.boundingRect();
    if (box.width() > 16 || box.height() > 16) {
        // Only shrinks, and by the longer side, so the shape is kept: a glyph of 8 x 32 is scaled
        // by 0.5 to 4 x 16. The box is measured again afterwards because the centring below
        // depends on it.
        const double scale = 16.0 / std::max(box.width(), box.height());
        path = QTransform::fromScale(scale, scale).map(path);
        box = path.boundingRect();
    }
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Glyph outlines do not start at the origin, so the box's centre and not its corner is moved
    // to the middle of the pixmap at 10, 10.
    painter.translate(10 - box.center().x(), 10 - box.center().y());
    painter.fillPath(path, QColor(0, 87, 184));
    // Painting must be finished before the pixmap is copied into the icon.
    painter.end();
    return flatInterfaceIcon(QIcon(pixmap));
}

struct Override {
    const char* id;
    const char* text;
};

// Texts that take precedence over the labels in ui.json. command() looks here first, and the text
// found is also the one passed to dispatchCommand.
constexpr Override labelOverrides[] = {
    {"Tools_LetRingSetup", "Let Ring Setup"},
    {"Tools_PalmMuteSetup", "Palm Mute Setup"},
    {"Tools_DynamicsSetup", "Dynamics Setup"},
    {"Tools_AutomaticFingerPositioning", "Automatic Finger Positioning"},
    {"Settings_Open", "Settings"},
    {"Help_About", "About"},
    {"Note_TransposeUpSemitone", "Up One Semitone"},
    {"Note_TransposeDownSemitone", "Down One Semitone"},
    {"BeatEffect_Downstroke", "Downstroke (Low to High)"},
    {"BeatEffect_Upstroke", "Upstroke (High to Low)"},
    {"WahWah_Off", "Display Wah Off"},
    {"Note_Tie", "Tie Note"},
    {"Beat_Link", "Tie Beat"},
};

// Tool tips for actions whose tip should differ from their label; the others get their tip from
// the label.
constexpr Override toolTipOverrides[] = {
    {"NoteEffect_Bend", "Bend"},
    {"NoteEffect_GraceNote", "Grace Note"},
    {"Note_SoundDuration", "Note Sound Duration"},
};

// Returns null when the id has no entry, which the callers take as leave to keep the text they
// have.
const char* findOverride(const Override* begin, const Override* end, const QString& id)
{
    for (const Override* o = begin; o != end; ++o)
        if (id == QLatin1String(o->id))
            return o->text;
    return nullptr;
}

bool isOneOf(const QString& id, std::initializer_list<const char*> ids)
{
    for (const char* candidate : ids)
        if (id == QLatin1String(candidate))
            return true;
    return false;
}

bool startsWithAny(const QString& id, std::initializer_list<const char*> prefixes)
{
    for (const char* prefix : prefixes)
        if (id.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

// The rows of the check table that only make the action checkable.
bool plainCheckable(const QString& id)
{
    if (isOneOf(id, {"Transport_Loop", "Note_8va", "Note_8vb", "Note_15ma", "Note_15mb", "Note_Tie"}))
        return true;
    if (startsWithAny(id, {"Tempo_Coefficient", "WahWah_", "Fingering_", "Dynamic_", "NoteEffect_TremoloPicking_",
                           "NoteEffect_SlideInto", "NoteEffect_SlideOut"}))
        return true;
    if (isOneOf(id, {"NoteEffect_HammerOnPullOff", "NoteEffect_PalmMute", "NoteEffect_Staccato", "NoteEffect_Vibrato",
                     "NoteEffect_Harmonic_Natural", "NoteEffect_Harmonic_Artificial", "NoteEffect_LegatoSlide",
                     "NoteEffect_ShiftSlide", "NoteEffect_Bend", "NoteEffect_Trill", "NoteEffect_Accent",
                     "NoteEffect_HeavyAccent", "NoteEffect_LetRing", "NoteEffect_GraceNote", "NoteEffect_DeadNote",
                     "NoteEffect_GhostNote"}))
        return true;
    if (isOneOf(id, {"BeatEffect_WideVibrato", "BeatEffect_FadeIn", "BeatEffect_PickStroke_Up",
                     "BeatEffect_PickStroke_Down", "BeatEffect_Upstroke", "BeatEffect_Downstroke",
                     "BeatEffect_TremoloBar", "BeatEffect_Tapping", "BeatEffect_Slap", "BeatEffect_Pop"}))
        return true;
    if (findDirectionCommand(id.toStdString()))
        return true;
    if (isOneOf(id, {"BarNotation_DoubleBar", "BarNotation_ForceBreakLine", "BarNotation_PreventBreakLine",
                     "BarNotation_RepeatOpen", "BarNotation_RepeatClose", "BarNotation_AlternateEndings"}))
        return true;
    if (id.startsWith(QLatin1String("View_Toolbar_")) || isOneOf(id, {"View_Keyboard", "View_Fretboard", "View_DrumMachine"}))
        return true;
    // All durations and other "Rhythm_" ids can be checked, but of the tuplets only the triplet:
    // "Rhythm_Tuplet_3" passes, "Rhythm_Tuplet_5" does not. The other tuplets show their mark on
    // separate menu entries.
    return (id.startsWith(QLatin1String("Rhythm_")) && !id.contains(QLatin1String("Tuplet_")))
        || id == QLatin1String("Rhythm_Tuplet_3");
}

struct NavigationRow {
    const char* id;
    const char* label;
    const char* shortcut;
};

// The shortcuts are portable key names, parsed when the actions are made. A row is skipped if
// ui.json has already produced an action with its id.
constexpr NavigationRow navigationRows[] = {
    {"Navigate_BarStart", "Start of Bar", "Home"},
    {"Navigate_BarEnd", "End of Bar", "End"},
    {"Navigate_FileStart", "Start of File", "Ctrl+Home"},
    {"Navigate_FileEnd", "End of File", "Ctrl+End"},
    {"Navigate_SelectBarStart", "Select to Start of Bar", "Shift+Home"},
    {"Navigate_SelectBarEnd", "Select to End of Bar", "Shift+End"},
    {"Navigate_SelectFileStart", "Select to Start of File", "Ctrl+Shift+Home"},
    {"Navigate_SelectFileEnd", "Select to End of File", "Ctrl+Shift+End"},
};

// The View menu's toolbar switches: action id and the toolbar it shows. The
// Beaming and Voices toolbars have switches too, so that every toolbar of the
// dispatcher's table keeps its check mark in step.
constexpr std::pair<const char*, const char*> toolbarSwitches[] = {
    {"View_Toolbar_Standard", "Toolbar_Standard"},
    {"View_Toolbar_View", "Toolbar_View"},
    {"View_Toolbar_Trackselector", "Toolbar_TrackSelector"},
    {"View_Toolbar_Bar", "Toolbar_Bar"},
    {"View_Toolbar_Markers", "Toolbar_Markers"},
    {"View_Toolbar_Play", "Toolbar_Play"},
    {"View_Toolbar_Transposition", "Toolbar_Transposition"},
    {"View_Toolbar_BeatDuration", "Toolbar_BeatDuration"},
    {"View_Toolbar_Dynamic", "Toolbar_Dynamic"},
    {"View_Toolbar_Effects", "Toolbar_Effects"},
    {"View_Toolbar_Note", "Toolbar_Note"},
    {"View_Toolbar_Beaming", "Toolbar_Beaming"},
    {"View_Toolbar_Voices", "Toolbar_Voices"},
};

// Skipped items can leave a separator with nothing after it, and this clears such leftovers once a
// menu or toolbar is filled.
void removeTrailingSeparators(QWidget* widget)
{
    while (!widget->actions().isEmpty() && widget->actions().last()->isSeparator()) {
        QAction* separator = widget->actions().last();
        widget->removeAction(separator);
        // removeAction only detaches. A separator the widget made for itself is deleted too, while
        // one owned elsewhere is left to its owner.
        if (separator->parent() == widget)
            delete separator;
    }
}

// Asked before a separator is added, so that none appears at the top and no two stand together
// when the items between them were skipped.
bool endsWithSeparatorOrEmpty(const QWidget* widget)
{
    const QList<QAction*> entries = widget->actions();
    return entries.isEmpty() || entries.last()->isSeparator();
}

// The text read as a decimal integer, 0 when it is not one.
int trailingNumber(const QString& text)
{
    bool ok = false;
    const int n = text.toInt(&ok, 10);
    return ok ? n : 0;
}

}  // namespace

// --- Reading the description ------------------------------------------------------------

void MainWindow::buildInterface()
{
    const QString path = tavlo::assetsDirectory() + QStringLiteral("ui.json");
    // A file that cannot be opened reads as empty input, which the parser rejects.
    std::ifstream stream(std::filesystem::path(path.toStdU16String()), std::ios::binary);
    // The arguments ask for exceptions and allow no comments in the JSON, so a damaged description
    // stops the start-up with an exception instead of giving a half-built window.
    buildInterface(Json::parse(stream, nullptr, true, false));
}

// Builds the whole interface from the parsed description. The order matters: the groups come first
// because command() adds actions to them, menus come before toolbars so that a toolbar reuses the
// menu's action with the same id, and stored shortcuts come last because they apply only to
// actions already registered.
void MainWindow::buildInterface(const Json& description)
{
    const Json& menus = description.at("menus");
    const Json& toolbarRecords = description.at("toolbars");

    actionRegistry.setAppearanceGroup(new QActionGroup(this));
    actionRegistry.appearanceGroup()->setExclusive(true);
    actionRegistry.setViewModeGroup(new QActionGroup(this));
    actionRegistry.viewModeGroup()->setExclusive(true);

    // The menu bar.
    for (const Json& entry : menus) {
        const QString id = stringValue(entry, "id");
        // The settings menu is reduced to one entry in the menu bar that opens the settings; its
        // children are not read here.
        if (id == QLatin1String("Menu_Settings")) {
            menuBar()->addAction(command(itemOf("Settings_Open", "Settings")));
            continue;
        }
        // at() requires the key, so each remaining menu entry needs "children", though it may be
        // null or empty. In that case the entry becomes a command directly in the bar.
        const Json& children = entry.at("children");
        if (children.is_null() || children.empty()) {
            menuBar()->addAction(command(entry));
            continue;
        }
        QMenu* menu = menuBar()->addMenu(QString::fromStdString(entry.at("label").get<std::string>()));
        // The object names are needed further down, where the File and Edit menus are found again
        // through findChild.
        menu->setObjectName(QString::fromStdString(entry.at("id").get<std::string>()));
        buildSubmenu(menu, children);
    }

    // "Open Recent" after "File_Open" in the File menu, or at its end when
    // the menu has no "File_Open" of its own.
    QAction* openAction = actionRegistry.action(QStringLiteral("File_Open"));
    if (auto* fileMenu = findChild<QMenu*>(QStringLiteral("Menu_File"))) {
        auto* recent = new QMenu(QStringLiteral("Open Recent"), fileMenu);
        recent->setObjectName(QStringLiteral("OpenRecentFileMenu"));
        recent->setToolTipsVisible(true);
        connect(recent, &QMenu::aboutToShow, this, &MainWindow::rebuildRecentMenu);
        const QList<QAction*> entries = fileMenu->actions();
        // insertMenu places a menu before a given action, so the entry after "File_Open" is the
        // anchor. With New, Open, Save the position is 1 and the menu goes in before Save. If Open
        // is last there is no such anchor and the menu is appended.
        const qsizetype at = openAction ? entries.indexOf(openAction) : -1;
        if (at >= 0 && at + 1 < entries.size())
            fileMenu->insertMenu(entries[at + 1], recent);
        else
            fileMenu->addMenu(recent);
        if (openAction) {
            // Keeps the recent list enabled exactly when opening is. It is called once by hand,
            // because changed reports only later changes. The menu is the context of the
            // connection, so the link ends when the menu is destroyed.
            auto follow = [recent, openAction] {
                recent->setEnabled(openAction->isEnabled());
                recent->menuAction()->setEnabled(openAction->isEnabled());
            };
            follow();
            connect(openAction, &QAction::changed, recent, follow);
        }
    }

    // Navigation commands the file does not define.
    QMenu* editMenu = findChild<QMenu*>(QStringLiteral("Menu_Edit"));
    // Sets the navigation commands apart from the entries the description put into the menu.
    if (editMenu)
        editMenu->addSeparator();
    for (const NavigationRow& row : navigationRows) {
        const QString id = QString::fromLatin1(row.id);
        if (actionRegistry.contains(id))
            continue;
        QAction* action = command(itemOf(row.id, row.label));
        action->setShortcut(QKeySequence(QString::fromLatin1(row.shortcut), QKeySequence::PortableText));
        // command() has already noted a default, but an empty one, since the record made by itemOf
        // carries no shortcut. It must be noted again after the key is set.
        action->setProperty("DefaultShortcut", action->shortcut().toString(QKeySequence::PortableText));
        if (editMenu)
            editMenu->addAction(action);
    }

    // Looks the action up when the popup is asked for, so it need not exist yet at this point.
    scoreToolbarHost->popupActionProvider = [this] { return actionRegistry.action(QStringLiteral("View_ResetToolbars")); };

    buildToolbars(toolbarRecords);
    // The recent menus are filled now and again each time they open.
    rebuildRecentMenu();

    // The hidden list of output devices.
    outputCombo = new QComboBox();
    outputCombo->setObjectName(QStringLiteral("AudioOutputCombo"));
    outputCombo->setToolTip(QStringLiteral("MIDI output device"));
    // The transport resolves the ports over the list as it stands.
    const auto followList = [combo = outputCombo, router = &transport.router()] {
        std::vector<tavlo::midi::OutputEntry> entries;
        for (int i = 0; i < combo->count(); ++i)
            entries.push_back({combo->itemText(i), combo->itemData(i).toInt()});
        router->setDevices(std::move(entries));
    };
    const QAbstractItemModel* list = outputCombo->model();
    // Connected before refreshOutputDevices, so the router also receives the first filling.
    // Listening to the model catches changes to the list itself, where the combo box would report
    // only a new selection.
    connect(list, &QAbstractItemModel::rowsInserted, &transport, followList);
    connect(list, &QAbstractItemModel::rowsRemoved, &transport, followList);
    connect(list, &QAbstractItemModel::modelReset, &transport, followList);
    connect(list, &QAbstractItemModel::dataChanged, &transport, followList);
    refreshOutputDevices();
    outputCombo->setParent(this);
    // Hidden explicitly, because a child widget that was never hidden would appear together with
    // the window.
    outputCombo->hide();
    // Connected only after the first filling, so that putting the devices into the list does not
    // count as the user picking an output.
    connect(outputCombo, &QComboBox::currentIndexChanged, this, &MainWindow::selectAudioOutput);

    // The style-sheet template and the tool-button sizes of the theme.
    if (themeTemplate.isEmpty())
        themeTemplate = tavlo::theme::styleSheetTemplate();
    // The template is loaded only if none is set yet, so one that is already there is kept and
    // applied.
    setStyleSheet(themeTemplate);
    updateToolButtonSizes();

    // Runs after every menu and toolbar is built; an action made later would keep its built-in
    // key.
    applyStoredShortcuts();
}

// --- Menus -----------------------------------------------------------------------------

void MainWindow::buildSubmenu(QMenu* menu, const Json& children)
{
    // Walks the items in order and calls itself for nested menus. The special ids are handled
    // first, each ending in continue, so what reaches the end is an ordinary command.
    for (const Json& item : children) {
        const QString id = stringValue(item, "id");
        // The children are created and registered without a place in the menu. They can still be
        // found by id and work by shortcut, because command() adds each action to the window.
        if (isOneOf(id, {"Settings_Appearance", "Settings_InterfaceSize"})) {
            for (const Json& child : item.at("children"))
                command(child);
            continue;
        }
        // No action is created for these here, so a later lookup may give null.
        if (isOneOf(id, {"View_ShowDynamics", "View_Permute", "Transport_MidiInput"}))
            continue;
        // The list of toolbars shrinks to the one entry that resets them.
        if (id == QLatin1String("Menu_Toolbars")) {
            menu->addAction(command(itemOf("View_ResetToolbars", "Reset Toolbars")));
            continue;
        }
        // Left out of the menu but kept on the window, so that its shortcut works all the same.
        if (id == QLatin1String("Transport_Stop")) {
            addAction(command(item));
            continue;
        }
        if (id == QLatin1String("Note_SoundDuration")) {
            // The menu needs a longer text than the toolbar button of the same action, so it gets
            // an action of its own. That one copies text and enabled state whenever the original
            // changes and passes its trigger on, which leaves a single path into dispatchCommand.
            QAction* action = command(item);
            auto* proxy = new QAction(action->icon(), QStringLiteral("Note Duration: ") + action->text(), menu);
            proxy->setObjectName(QStringLiteral("Note_SoundDuration_Menu"));
            proxy->setEnabled(action->isEnabled());
            connect(action, &QAction::changed, proxy, [proxy, action] {
                proxy->setText(QStringLiteral("Note Duration: ") + action->text());
                proxy->setEnabled(action->isEnabled());
            });
            connect(proxy, &QAction::triggered, action, [action] { action->trigger(); });
            menu->addAction(proxy);
            continue;
        }
        if (id == QLatin1String("Tempo_StartingTempo")) {
            QAction* action = command(item);
            // installScore writes the tempo number on the original action for its button, while
            // the menu keeps the plain word. This entry only passes the trigger on.
            auto* proxy = new QAction(action->icon(), QStringLiteral("Tempo"), menu);
            proxy->setObjectName(QStringLiteral("Tempo_StartingTempo_Menu"));
            connect(proxy, &QAction::triggered, action, [action] { action->trigger(); });
            menu->addAction(proxy);
            actionRegistry.setStartingTempoMenuItem(proxy);
            continue;
        }
        if (item.value("separator", false)) {
            if (!endsWithSeparatorOrEmpty(menu))
                menu->addSeparator();
            continue;
        }
        if (hasChildren(item)) {
            // An icon that is missing from the record or the disk gives a null icon, so the
            // submenu simply shows its label.
            QMenu* submenu = menu->addMenu(interfaceIcon(item.value("icon", std::string())), stringValue(item, "label"));
            submenu->setObjectName(id);
            buildSubmenu(submenu, item.at("children"));
            continue;
        }
        menu->addAction(command(item));
    }
    // Done at the end, when no further item can follow a separator. Each nested call has already
    // cleaned its own menu.
    removeTrailingSeparators(menu);
}

// --- Actions ---------------------------------------------------------------------------

QAction* MainWindow::command(const Json& item)
{
    // Returns the one action for an id, making it on first use. Menus, toolbars and drop-downs
    // therefore share state, shortcut and icon, and the first record met for an id decides its
    // label and icon.
    const QString id = stringValue(item, "id");
    if (QAction* existing = actionRegistry.action(id))
        return existing;

    QString text = stringValue(item, "label");
    if (const char* label = findOverride(std::begin(labelOverrides), std::end(labelOverrides), id))
        text = QString::fromLatin1(label);
    const std::string icon = item.value("icon", std::string());
    // 0 stands for no shortcut, and a missing key reads as 0 too.
    const int code = item.value("shortcut", 0);

    auto* action = new QAction(interfaceIcon(icon), text, this);
    // Replaces the icon from the description with the arrow drawn from the music font.
    if (id.startsWith(QLatin1String("BeatEffect_PickStroke_")))
        action->setIcon(pickStrokeIcon(id.endsWith(QLatin1String("_Up"))));
    // On macOS these roles move the entries into the application menu; on other platforms they
    // stay where they are.
    if (id == QLatin1String("Help_About"))
        action->setMenuRole(QAction::AboutRole);
    else if (id == QLatin1String("Settings_Open"))
        action->setMenuRole(QAction::PreferencesRole);
    else if (id == QLatin1String("File_Exit"))
        action->setMenuRole(QAction::QuitRole);
    action->setObjectName(id);
    // Without a tip of its own the action shows its label, minus the mark for the keyboard letter:
    // "&Open" becomes "Open".
    if (const char* tip = findOverride(std::begin(toolTipOverrides), std::end(toolTipOverrides), id))
        action->setToolTip(QString::fromLatin1(tip));
    else
        action->setToolTip(QString(text).remove(QLatin1Char('&')));

    // Registered before the settings below, and from here on a further call with this id returns
    // this action.
    actionRegistry.addCommand(id, action);

    if (code != 0)
        action->setShortcut(tavlo::decodeShortcut(code));
    // triggered is emitted for a click, a shortcut or trigger(), but not for setChecked. Code that
    // only brings a check mark in step therefore does not run the command. Id and text are copied,
    // because the record may be gone by then.
    connect(action, &QAction::triggered, this, [this, id, text] { dispatchCommand(id, text); });

    if (isOneOf(id, {"Voice_Edit_1", "Voice_Edit_2", "Voice_GrayInactive", "View_HideStandardNotation", "View_HideTab"})) {
        action->setCheckable(true);
        // At the start voice 1 is being edited and inactive voices are grey; the second voice and
        // the two hide switches are off.
        action->setChecked(isOneOf(id, {"Voice_Edit_1", "Voice_GrayInactive"}));
    }
    if (id == QLatin1String("View_Multitrack")) {
        // Replaces any key from the description, as "File_SaveAs" below does, which is why both
        // come after the decoded shortcut.
        action->setShortcut(QKeySequence(Qt::Key_F3));
        action->setCheckable(true);
        action->setChecked(multitrackView);
    }
    if (id == QLatin1String("File_SaveAs"))
        action->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    // Noted once all built-in keys are set and before stored ones are applied, so the property
    // holds the key to go back to and not the user's own.
    action->setProperty("DefaultShortcut", action->shortcut().toString(QKeySequence::PortableText));

    if (id == QLatin1String("Transport_Play")) {
        actionRegistry.setPlayAction(action);
    } else if (id == QLatin1String("Transport_Stop")) {
        actionRegistry.setStopAction(action);
        // There is nothing to stop in a freshly built window, so the action starts disabled.
        action->setEnabled(false);
    } else if (id == QLatin1String("File_Export_MIDI")) {
        actionRegistry.setExportMidiAction(action);
    }
    if (isOneOf(id, {"Transport_Metronome", "Transport_CountDown"})) {
        action->setCheckable(true);
        // The mark is read from the transport, which holds the actual setting, so the two agree
        // from the start.
        action->setChecked(id == QLatin1String("Transport_Metronome") ? transport.isMetronomeEnabled() : transport.isCountdownEnabled());
    }
    if (id.startsWith(QLatin1String("Settings_Appearance"))) {
        action->setCheckable(true);
        // The group is exclusive, so checking one appearance clears the others. It must exist
        // before the first appearance action is made, which buildInterface sees to. The light one
        // is checked first.
        actionRegistry.appearanceGroup()->addAction(action);
        action->setChecked(id.endsWith(QLatin1String("Light")));
    } else if (isOneOf(id, {"View_PageMode", "View_ContinuousPageMode", "View_VerticalScreenMode",
                            "View_HorizontalScreenMode", "View_PianoRoll"})) {
        action->setCheckable(true);
        // View modes also exclude each other, but none is checked here; the mode in use has to be
        // marked elsewhere.
        actionRegistry.viewModeGroup()->addAction(action);
    } else if (plainCheckable(id)) {
        action->setCheckable(true);
    }

    action->setShortcutContext(Qt::WindowShortcut);
    // Adding the action to the window makes its shortcut work even if no menu or toolbar shows it.
    addAction(action);
    return action;
}

// --- Stored shortcuts --------------------------------------------------------------------

void MainWindow::applyStoredShortcuts()
{
    // First brings old stored entries up to date, then applies what is stored. Two states must be
    // kept apart throughout: a removed key falls back to the built-in shortcut, while a key stored
    // with empty text means no shortcut at all.
    QSettings settings(settingsFile, QSettings::IniFormat);
    auto stored = [&settings](const QString& key) {
        // A missing key gives an empty sequence, the same as stored empty text, so contains() is
        // needed wherever the difference matters.
        return QKeySequence(settings.value(key).toString(), QKeySequence::PortableText);
    };
    const QKeySequence ctrlL(Qt::CTRL | Qt::Key_L);
    const QKeySequence shiftL(Qt::SHIFT | Qt::Key_L);

    // "Beat_Link" moved from Ctrl+L to Shift+L; a user's own Shift+L elsewhere wins.
    const QString beatLink = QStringLiteral("Shortcuts/Beat_Link");
    const bool beatLinkStored = settings.contains(beatLink);
    const QKeySequence beatLinkKey = stored(beatLink);
    // Covers a command the user never set and one still stored with the former key. A stored empty
    // text fails both tests, so a shortcut cleared on purpose stays cleared.
    if (!beatLinkStored || beatLinkKey == ctrlL) {
        bool shiftLTaken = false;
        for (const QString& key : settings.allKeys()) {
            // Compares parsed sequences and not the stored text, and looks only at entries for
            // other commands.
            if (key != beatLink && key.startsWith(QLatin1String("Shortcuts/")) && stored(key) == shiftL) {
                shiftLTaken = true;
                break;
            }
        }
        // If Shift+L is in use elsewhere, a command without an entry gets an empty one, which
        // keeps its built-in key from clashing; a stored Ctrl+L stays. If Shift+L is free, a
        // stored Ctrl+L is removed and the built-in key applies.
        if (shiftLTaken) {
            if (beatLinkKey.isEmpty())
                settings.setValue(beatLink, QString());
        } else if (beatLinkStored) {
            settings.remove(beatLink);
        }
    }

    const QString barDelete = QStringLiteral("Shortcuts/Bar_Delete");
    // Only this exact former key is dropped, and the command then uses its built-in one. Any other
    // choice stays.
    if (stored(barDelete) == QKeySequence(Qt::CTRL | Qt::Key_D))
        settings.remove(barDelete);

    const QString moveNote = QStringLiteral("Shortcuts/Voice_MoveNoteToActive");
    // Unlike the case above, this stores empty text, so the command ends up with no shortcut
    // instead of the built-in one.
    if (stored(moveNote) == QKeySequence(Qt::CTRL | Qt::Key_M))
        settings.setValue(moveNote, QString());

    const QString transposeBars = QStringLiteral("Shortcuts/Tools_TransposeBars");
    const QString transpose = QStringLiteral("Shortcuts/Tools_Transpose");
    // Carries the key of the older id over to "Tools_Transpose", but only if that has none of its
    // own. A stored Ctrl+B moves over as Ctrl+B, and an empty one becomes Ctrl+T.
    if (settings.contains(transposeBars)) {
        if (settings.value(transpose).toString().isEmpty()) {
            const QString old = settings.value(transposeBars).toString();
            settings.setValue(transpose, old.isEmpty() ? QStringLiteral("Ctrl+T") : old);
        }
        // Removed whether or not its key was carried over, so this step runs only once.
        settings.remove(transposeBars);
    }

    for (const QString& id : std::as_const(actionRegistry.actionOrder())) {
        const QString key = QStringLiteral("Shortcuts/") + id;
        // Tests for the entry and not for a key in it, so stored empty text clears the built-in
        // shortcut. Actions without an entry keep what command() gave them.
        if (settings.contains(key))
            actionRegistry.action(id)->setShortcut(stored(key));
    }
}

// --- Toolbars ----------------------------------------------------------------------------

void MainWindow::buildToolbars(const Json& records)
{
    // No record is expected in row 0, so the first toolbar in rows 1 or 2 starts with a break.
    int previousRow = 0;
    for (const Json& record : records) {
        const int row = record.at("row").get<int>();
        Qt::ToolBarArea area = Qt::BottomToolBarArea;
        // Rows 1 and 2 go to the top, higher ones to the bottom. With rows 1, 1, 2, 3 a break is
        // added before the first and the third toolbar, and the fourth goes to the bottom without
        // one.
        if (row <= 2) {
            if (row != previousRow)
                scoreToolbarHost->addToolBarBreak(Qt::TopToolBarArea);
            area = Qt::TopToolBarArea;
        }
        const QString name = QString::fromStdString(record.at("name").get<std::string>());
        const QString label = QString::fromStdString(record.at("label").get<std::string>());
        auto* toolbar = new QToolBar(label, scoreToolbarHost);
        scoreToolbarHost->addToolBar(area, toolbar);
        // The name identifies the toolbar in the registry and is matched again below, so it has to
        // be the one from the description and not the visible label.
        toolbar->setObjectName(name);
        scoreToolbarHost->registerToolBar(toolbar);
        toolbar->setIconSize(QSize(20, 20));
        actionRegistry.addToolbar(name, toolbar);

        // This toolbar holds only the track chooser; children listed for it in the description are
        // not read.
        if (name == QLatin1String("Toolbar_TrackSelector")) {
            trackCombo = new QComboBox();
            trackCombo->setMinimumWidth(150);
            trackCombo->setMaximumWidth(280);
            trackCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            trackCombo->setMinimumContentsLength(20);
            trackCombo->setObjectName(QStringLiteral("CurrentTrackSelector"));
            trackCombo->setToolTip(QStringLiteral("Current track"));
            toolbar->addWidget(trackCombo);
            // Fires for changes made by code as well, so installScore and replaceScore block the
            // signals while they fill or move the list.
            connect(trackCombo, &QComboBox::currentIndexChanged, this,
                    [this](int index) { mixerPanel.trackPanel().chooseTrack(index); });
            // The continue skips the end of the loop, so the row is noted here as well. Otherwise
            // the next toolbar in the same row would get a break of its own.
            previousRow = row;
            continue;
        }

        for (const Json& item : record.at("children")) {
            const QString id = stringValue(item, "id");
            if (isOneOf(id, {"Settings_Open", "View_Permute", "Transport_MidiInput"}))
                continue;
            if (item.value("separator", false)) {
                if (!endsWithSeparatorOrEmpty(toolbar))
                    toolbar->addSeparator();
                continue;
            }
            // The zoom list has no item in the description. Its place is fixed by its neighbour,
            // directly before the drum machine's button and followed by a separator.
            if (name == QLatin1String("Toolbar_View") && id == QLatin1String("View_DrumMachine")) {
                zoomCombo = new QComboBox();
                zoomCombo->setObjectName(QStringLiteral("ScoreZoom"));
                zoomCombo->addItems(tavlo::zoomPercentages());
                // Chosen before the signal is connected, so the starting value does not count as a
                // change of zoom.
                zoomCombo->setCurrentIndex(zoomCombo->findText(QStringLiteral("100%")));
                zoomCombo->setToolTip(QStringLiteral("Score zoom"));
                toolbar->addWidget(zoomCombo);
                connect(zoomCombo, &QComboBox::currentIndexChanged, this, &MainWindow::onZoomChosen);
                // The list is for the mouse: once it closes, keys go on into the score.
                zoomCombo->setFocusPolicy(Qt::NoFocus);
                // activated also comes when the user picks the entry that is already current,
                // where currentIndexChanged stays silent, so the focus returns to the score in
                // both cases.
                connect(zoomCombo, &QComboBox::activated, this, [this] { focusEditor(); });
                toolbar->addSeparator();
            }
            if (hasChildren(item)) {
                QToolButton* button = buildDropDownButton(toolbar, item, id);
                // Without an icon the button would be blank, so it shows its text even if the
                // description does not ask for it.
                if (button->icon().isNull() || item.value("text", false))
                    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
                toolbar->addWidget(button);
                continue;
            }

            QAction* action = command(item);
            toolbar->addAction(action);
            // The toolbar makes the button itself when it is given the action, so the button has
            // to be fetched back before it can be adjusted.
            auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(action));
            if (!button)
                continue;
            if (id == QLatin1String("File_Open")) {
                auto* recent = new QMenu(button);
                recent->setObjectName(QStringLiteral("OpenRecentToolbarMenu"));
                recent->setToolTipsVisible(true);
                connect(recent, &QMenu::aboutToShow, this, &MainWindow::rebuildRecentMenu);
                button->setMenu(recent);
                // The main part of the button still opens a file; only the arrow beside it shows
                // the recent ones. The menu is filled again each time it opens.
                button->setPopupMode(QToolButton::MenuButtonPopup);
            }
            // "Dynamic_ApplyToChord" shares the prefix but is a switch and not a dynamic mark, so
            // it keeps the common size.
            if (id.startsWith(QLatin1String("Dynamic_")) && id != QLatin1String("Dynamic_ApplyToChord")) {
                // Dynamic marks are wider than the square icons: the common
                // sizing of toolbar buttons leaves these alone.
                button->setIconSize(QSize(24, 20));
                button->setMinimumWidth(29);
                button->setProperty("TavloOwnIconSize", true);
            }
            if (item.value("text", false) || id == QLatin1String("Note_SoundDuration")) {
                button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
                // These two buttons show a changing value, so the registry keeps them for later
                // text updates.
                if (isOneOf(id, {"Tempo_StartingTempo", "Note_SoundDuration"}))
                    actionRegistry.addTextButton(button);
                if (id == QLatin1String("Tempo_StartingTempo")) {
                    // Stands until installScore writes the tempo of the first score.
                    button->setText(QStringLiteral("120"));
                    actionRegistry.addTempoButton(button);
                }
            }
        }
        removeTrailingSeparators(toolbar);
        previousRow = row;
    }

    QToolBar* effects = actionRegistry.toolbar(QStringLiteral("Toolbar_Effects"));
    QToolBar* note = actionRegistry.toolbar(QStringLiteral("Toolbar_Note"));
    // Adding the effects toolbar again moves it to stand directly before the note toolbar,
    // whatever order the description gave. If either is missing, the order stays.
    if (effects && note)
        scoreToolbarHost->insertToolBar(note, effects);

    for (const auto& [actionId, toolbarName] : toolbarSwitches) {
        QAction* action = actionRegistry.action(QString::fromLatin1(actionId));
        QToolBar* toolbar = actionRegistry.toolbar(QString::fromLatin1(toolbarName));
        if (!action || !toolbar)
            continue;
        // isHidden tells whether the toolbar was hidden on purpose. isVisible would be false for
        // all of them while the window itself is not yet shown.
        action->setChecked(!toolbar->isHidden());
        // Follows a toolbar closed by any route. Setting the mark does not emit triggered, so the
        // toolbar command is not sent back in a circle.
        connect(toolbar, &QToolBar::visibilityChanged, action, &QAction::setChecked);
    }
}

// Makes a button with a menu in one of four forms, chosen by id: tempo coefficient, tuplets,
// slides and tremolo picking, or a plain popup. The first three pair a checkable main part with a
// list behind the arrow; the last just opens its menu. The caller adds the button to the toolbar,
// which then owns it.
QToolButton* MainWindow::buildDropDownButton(QToolBar* toolbar, const Json& item, const QString& id)
{
    auto* button = new QToolButton();
    const QIcon icon = interfaceIcon(item.value("icon", std::string()));
    const QString text = id == QLatin1String("Tempo_Coefficient") ? QStringLiteral("x 1.00") : stringValue(item, "label");
    button->setIcon(icon);
    button->setText(text);
    button->setToolTip(QString(text).remove(QLatin1Char('&')));
    button->setIconSize(toolbar->iconSize());
    // The menu belongs to the button, and the groups made below belong to the menu, so all of them
    // go when the button does.
    auto* menu = new QMenu(button);
    if (id == QLatin1String("NoteEffect_TremoloPicking_3"))
        menu->setObjectName(QStringLiteral("TremoloPickingMenu"));
    const Json& children = item.at("children");

    if (id == QLatin1String("Tempo_Coefficient")) {
        button->setObjectName(QStringLiteral("TempoCoefficientButton"));
        actionRegistry.addTextButton(button);
        actionRegistry.setTempoCoefficientToggle(new QAction(QStringLiteral("x 0.50"), button));
        actionRegistry.tempoCoefficientToggle()->setObjectName(QStringLiteral("TempoCoefficientToggle"));
        actionRegistry.tempoCoefficientToggle()->setToolTip(QStringLiteral("Apply the coefficient to the tempo"));
        actionRegistry.tempoCoefficientToggle()->setCheckable(true);
        // The button takes its text, icon and check mark from this action from now on. The action
        // has its own name and is not registered as a command, so its trigger goes to its own slot
        // and not through dispatchCommand.
        button->setDefaultAction(actionRegistry.tempoCoefficientToggle());
        auto* group = new QActionGroup(menu);
        group->setExclusive(true);
        for (const Json& child : children) {
            QAction* action = command(child);
            action->setCheckable(true);
            // Cuts off the 17 characters of "Tempo_Coefficient" and reads the rest, so an id
            // ending in 75 right after that prefix gives 75. Text that is not a number gives 0.
            action->setChecked(transport.tempoCoefficient() == trailingNumber(action->objectName().mid(17)));
            group->addAction(action);
            menu->addAction(action);
        }
        connect(actionRegistry.tempoCoefficientToggle(), &QAction::triggered, this, &MainWindow::onTempoCoefficientToggled);
        button->setPopupMode(QToolButton::MenuButtonPopup);
    } else if (id == QLatin1String("Rhythm_Tuplet_3")) {
        button->setObjectName(QStringLiteral("TupletButton"));
        actionRegistry.setTupletButton(button);
        actionRegistry.setTupletToggle(new QAction(icon, QStringLiteral("Tuplet"), button));
        actionRegistry.tupletToggle()->setObjectName(QStringLiteral("TupletToggle"));
        actionRegistry.tupletToggle()->setCheckable(true);
        button->setDefaultAction(actionRegistry.tupletToggle());
        // The toggle applies the remembered tuplet (notation commands).
        connect(actionRegistry.tupletToggle(), &QAction::triggered, this, &MainWindow::applyCurrentTuplet);
        auto* group = new QActionGroup(menu);
        group->setExclusive(true);
        for (const Json& child : children) {
            const QString childId = stringValue(child, "id");
            // Passes over separators and other items, which have no tuplet number to read.
            if (!childId.startsWith(QLatin1String("Rhythm_Tuplet_")))
                continue;
            // Takes what follows the last underscore: "Rhythm_Tuplet_12" gives 12.
            const int n = trailingNumber(childId.mid(childId.lastIndexOf(QLatin1Char('_')) + 1));
            const QIcon childIcon = interfaceIcon(child.value("icon", std::string()));
            QAction* entry = menu->addAction(childIcon, QString::number(n));
            entry->setObjectName(QStringLiteral("TupletChoice_%1").arg(n));
            actionRegistry.addTupletChoice(n, entry);
            entry->setCheckable(true);
            entry->setChecked(noteEntry.tuplet() == n);
            group->addAction(entry);
            // The menu shows its own entry, but the command is still registered, so that the
            // tuplet can be reached by id and by shortcut.
            command(child);
            // Choosing an entry selects that tuplet (notation commands).
            connect(entry, &QAction::triggered, this, [this, n, childIcon] { selectTuplet(n, childIcon); });
        }
        button->setPopupMode(QToolButton::MenuButtonPopup);
    } else if (isOneOf(id, {"NoteEffect_TremoloPicking_3", "ToolbarMenu_Slide"})) {
        // Slides and tremolo picking share this form: the main part repeats the last choice and
        // the menu changes it. They differ in names, first choice and whether entries exclude each
        // other.
        const bool slide = id == QLatin1String("ToolbarMenu_Slide");
        button->setObjectName(slide ? QStringLiteral("SlideButton") : QStringLiteral("TremoloPickingButton"));
        auto* toggle = new QAction(icon, text, button);
        toggle->setObjectName(slide ? QStringLiteral("SlideToggle") : QStringLiteral("TremoloPickingToggle"));
        toggle->setCheckable(true);
        button->setDefaultAction(toggle);
        // The index identifies the group in the connections below. A slide starts with
        // "NoteEffect_SlideIntoBelow", because its own id names only the menu; for tremolo picking
        // the button's id is itself a choice.
        const int index = actionRegistry.addToolChoiceGroup(
            {toggle, slide ? QStringLiteral("NoteEffect_SlideIntoBelow") : id, {}, menu});
        auto* group = new QActionGroup(menu);
        // Tremolo entries exclude each other, while several slide entries can carry a mark at the
        // same time.
        group->setExclusive(!slide);
        for (const Json& child : children) {
            if (child.value("separator", false))
                continue;
            QAction* action = command(child);
            const QString member = stringValue(child, "id");
            actionRegistry.addToolChoiceMember(index, member);
            // Choosing an entry and applying the effect are separate steps, so the entry is an
            // action of its own and only borrows the command's icon and text.
            QAction* entry = menu->addAction(action->icon(), action->text());
            entry->setObjectName(QStringLiteral("EffectChoice_") + member);
            entry->setData(member);
            entry->setCheckable(true);
            group->addAction(entry);
            entry->setChecked(member == actionRegistry.toolChoiceGroups()[std::size_t(index)].current);
            // Choosing an entry adopts it as the group's choice (notation commands).
            connect(entry, &QAction::triggered, this,
                    [this, index, member, slide] { selectToolChoice(index, member, slide); });
        }
        connect(toggle, &QAction::triggered, this, [this, index] {
            // Looks up the group's choice at the moment of the click, so the button applies
            // whatever was chosen last and not the choice from the time it was built.
            if (QAction* current = actionRegistry.action(actionRegistry.toolChoiceGroups()[std::size_t(index)].current))
                current->trigger();
        });
        button->setPopupMode(QToolButton::MenuButtonPopup);
    } else {
        // An ordinary menu, so it follows the same rules as those in the menu bar. The button has
        // no action of its own, and a click anywhere on it opens the menu at once.
        buildSubmenu(menu, children);
        if (id == QLatin1String("ToolbarMenu_MusicalDirections"))
            button->setObjectName(QStringLiteral("DirectionsButton"));
        button->setProperty("EditingPopup", true);
        actionRegistry.addEditingPopupButton(button);
        button->setPopupMode(QToolButton::InstantPopup);
    }
    // Attached after the default action is set and the menu filled, in the same way for all four
    // forms.
    button->setMenu(menu);
    return button;
}

