// The lint of the interface description: the shipped ui.json, built offscreen
// with an empty settings file, reaches a handler with every action, shows
// every command the program knows in a menu, gives no key twice and names
// only icons that exist. Fixtures prove that each check can fail.

#include "windowtest.h"

#include "mainwindow/commandroute.h"
#include "mainwindow/mainwindow.h"
#include "shell/assets.h"

#include <QAction>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QToolBar>

#include <fstream>
#include <map>
#include <memory>

using tavlo::Json;
using tavlo::test::application;
using tavlo::test::SettingsFixture;

namespace {

// Ids whose route may be a fallback ("Not implemented yet"). Expected empty:
// every shipped command reaches a step of its own.
const QSet<QString> fallbackAllowList{};

// The command ids the program handles, by family. Each must have an action
// and an entry in a menu (the menu bar counts); "Transport_Stop" sits on a
// toolbar instead.
QStringList knownCommandIds()
{
    // Ids that follow no countable pattern are spelled out here; the regular families are appended
    // below. A command missing from this list is still checked for a route if the description
    // gives it an action, but nothing then demands that it appear in a menu.
    QStringList ids{
        "File_New", "File_Open", "File_Save", "File_SaveAs", "File_Exit", "File_ScoreInformation", "File_PageSetup",
        "File_PrintSetup", "File_Print", "File_PrintPreview", "File_Import_MIDI", "File_Export_MIDI",
        "File_Export_ASCII", "File_Export_PDF", "File_Export_PNG",
        "Edit_Undo", "Edit_Redo", "Edit_Cut", "Edit_Copy", "Edit_Paste", "Edit_SelectAll",
        "View_PageMode", "View_ContinuousPageMode", "View_VerticalScreenMode", "View_HorizontalScreenMode",
        "View_PianoRoll", "View_Multitrack", "View_HideStandardNotation", "View_HideTab", "View_Fretboard",
        "View_Keyboard", "View_DrumMachine", "View_ResetToolbars", "View_Toolbars_All", "View_Toolbars_None",
        "Track_Insert", "Track_Remove", "Track_MoveUp", "Track_MoveDown", "Track_Properties", "Track_Instrument",
        "Track_First", "Track_Previous", "Track_Next", "Track_Last", "Track_GoToP", "Track_GoToN",
        "Bar_Insert", "Bar_InsertAfter", "Bar_Delete", "Bar_Clear", "Bar_First", "Bar_Previous", "Bar_Next", "Bar_Last",
        "BarNotation_TimeSignature", "BarNotation_KeySignature", "BarNotation_TripletFeel", "BarNotation_DoubleBar",
        "BarNotation_RepeatOpen", "BarNotation_RepeatClose", "BarNotation_AlternateEndings",
        "BarNotation_ForceBreakLine", "BarNotation_PreventBreakLine", "BarNotation_ResetLineBreaks",
        "Tempo_StartingTempo",
        "Note_Tie", "Note_SoundDuration", "Note_TransposeUpSemitone", "Note_TransposeDownSemitone", "Note_MoveUp",
        "Note_MoveDown", "Note_8va", "Note_8vb", "Note_15ma", "Note_15mb", "Note_ChangeAccidental",
        "Note_AutoDirection", "Note_InvertDirection", "Note_AutoLink", "Note_ForceLink", "Note_BreakLink",
        "Note_BreakSecondaryBeam", "Note_ForceTupletBracket",
        "Beat_Link", "Beat_Insert", "Beat_Delete", "Beat_CopyBeatToTheEnd", "Beat_Text", "Beat_ChordDiagram",
        "Beat_MixTable",
        "NoteEffect_DeadNote", "NoteEffect_GhostNote", "NoteEffect_Accent", "NoteEffect_HeavyAccent",
        "NoteEffect_HammerOnPullOff", "NoteEffect_LetRing", "NoteEffect_PalmMute", "NoteEffect_Staccato",
        "NoteEffect_Vibrato", "NoteEffect_Bend", "NoteEffect_Trill", "NoteEffect_GraceNote",
        "NoteEffect_Harmonic_Natural", "NoteEffect_Harmonic_Artificial", "NoteEffect_LegatoSlide",
        "NoteEffect_ShiftSlide", "NoteEffect_SlideIntoBelow", "NoteEffect_SlideIntoAbove", "NoteEffect_SlideOutDown",
        "NoteEffect_SlideOutUp", "NoteEffect_TremoloPicking_1", "NoteEffect_TremoloPicking_2",
        "NoteEffect_TremoloPicking_3",
        "BeatEffect_WideVibrato", "BeatEffect_TremoloBar", "BeatEffect_FadeIn", "BeatEffect_Tapping", "BeatEffect_Slap",
        "BeatEffect_Pop", "BeatEffect_Downstroke", "BeatEffect_Upstroke", "BeatEffect_PickStroke_Down",
        "BeatEffect_PickStroke_Up",
        "WahWah_Open", "WahWah_Close", "WahWah_On", "WahWah_Off",
        "Rhythm_Whole", "Rhythm_Half", "Rhythm_Quarter", "Rhythm_Eighth", "Rhythm_Sixteenth", "Rhythm_ThirtySecond",
        "Rhythm_SixtyFourth", "Rhythm_Dotted", "Rhythm_Rest",
        "Dynamic_ApplyToChord",
        "Voice_Edit_1", "Voice_Edit_2", "Voice_GrayInactive", "Voice_MoveNoteToActive",
        "Marker_Insert", "Marker_Previous", "Marker_Next", "Marker_List",
        "Transport_Play", "Transport_PlayFromStart", "Transport_Stop", "Transport_Loop", "Transport_Metronome",
        "Transport_CountDown",
        "Tools_Transpose", "Tools_TransposeBars", "Tools_ModalShift", "Tools_Scales", "Tools_IntelligentScaleDetection",
        "Tools_LetRingSetup", "Tools_PalmMuteSetup", "Tools_DynamicsSetup", "Tools_AutomaticFingerPositioning",
        "Tools_ArrangeBars", "Tools_CompleteBarsWithRests", "Tools_BrowseSongsterr",
        "Settings_Open", "Settings_Midi", "Settings_Shortcuts", "Settings_AppearanceLight", "Settings_AppearanceDark",
        "Settings_AppearanceSystem", "Settings_Interface100", "Settings_Interface150", "Settings_Interface200",
        "Help_About",
        "Navigate_BarStart", "Navigate_BarEnd", "Navigate_FileStart", "Navigate_FileEnd", "Navigate_SelectBarStart",
        "Navigate_SelectBarEnd", "Navigate_SelectFileStart", "Navigate_SelectFileEnd",
    };
    // One switch per toolbar, for example View_Toolbar_Standard. The suffix is not always the tail
    // of the toolbar's name: "Trackselector" here stands beside "Toolbar_TrackSelector" in
    // toolbarNames, so the lint pairs the two through toolbarForSwitchSuffix and not by joining
    // strings.
    for (const char* suffix : {"Standard", "View", "Trackselector", "Bar", "Markers", "Play", "Transposition",
                               "BeatDuration", "Beaming", "Voices", "Dynamic", "Effects", "Note"})
        ids << QStringLiteral("View_Toolbar_") + QString::fromLatin1(suffix);
    // These ids come straight from the program's own table, so a row added there is demanded in a
    // menu without an edit here.
    for (const DirectionCommand* row = directionCommandsBegin(); row != directionCommandsEnd(); ++row)
        ids << QString::fromLatin1(row->id);
    // Strings and not numbers, because the leading zero is part of the id: "025" gives
    // Tempo_Coefficient025.
    for (const char* percent : {"025", "050", "075", "125", "150", "175", "200"})
        ids << QStringLiteral("Tempo_Coefficient") + QString::fromLatin1(percent);
    // The list is explicit because the run has gaps: 4 and 8 have no id here.
    for (int n : {3, 5, 6, 7, 9, 10, 11, 12, 13})
        ids << QStringLiteral("Rhythm_Tuplet_%1").arg(n);
    // Yields Track_GoTo1 to Track_GoTo9; the variants ending in P and N are in the literal list
    // above.
    for (int n = 1; n <= 9; ++n)
        ids << QStringLiteral("Track_GoTo%1").arg(n);
    for (const char* name : {"ppp", "pp", "p", "mp", "mf", "f", "ff", "fff"})
        ids << QStringLiteral("Dynamic_") + QString::fromLatin1(name);
    // Zero is included, so each hand contributes five ids, Fingering_Left0 to Fingering_Left4 and
    // the same for Right.
    for (int n = 0; n <= 4; ++n)
        ids << QStringLiteral("Fingering_Left%1").arg(n) << QStringLiteral("Fingering_Right%1").arg(n);
    return ids;
}

// The toolbars that must exist in the window's registry under exactly these names, case included.
const QStringList toolbarNames{
    "Toolbar_Standard", "Toolbar_View", "Toolbar_TrackSelector", "Toolbar_Bar", "Toolbar_Markers",
    "Toolbar_Play", "Toolbar_Transposition", "Toolbar_BeatDuration", "Toolbar_Beaming", "Toolbar_Voices",
    "Toolbar_Dynamic", "Toolbar_Effects", "Toolbar_Note",
};

// Flattens a tree of items depth first, each parent ahead of its children. The pointers in out
// refer into the caller's Json, so that document must outlive the vector and stay unmodified while
// they are used.
void collectItems(const Json& items, std::vector<const Json*>& out)
{
    // A "children" value that is not an array adds nothing and is not reported as a problem.
    if (!items.is_array())
        return;
    for (const Json& item : items) {
        // The item is recorded before its shape is looked at, so separators and submenu parents
        // land in the list too; the checks that use the list sort them out.
        out.push_back(&item);
        if (item.is_object() && item.contains("children"))
            collectItems(item.at("children"), out);
    }
}

// Every entry of the menu bar's menus, recursively.
void collectMenuEntries(const QWidget* menu, QSet<QObject*>& out)
{
    for (QAction* action : menu->actions()) {
        // An action that opens a submenu is inserted itself as well as the entries below it, so a
        // command is found at any depth. The set absorbs an action that sits in several menus.
        out.insert(action);
        if (action->menu())
            collectMenuEntries(action->menu(), out);
    }
}

// Takes only the low byte of a shortcut code; the caller masks off the higher bits first. Letters
// count in upper case, so 90 ('Z') passes, while 189 lies outside the ranges and the list and
// fails.
bool keyNumberDecodes(int number)
{
    return (number >= 'A' && number <= 'Z') || (number >= '0' && number <= '9') || number == 32
        || (number >= 112 && number <= 123)
        || QList<int>{9, 13, 27, 35, 36, 37, 38, 39, 40, 45, 46}.contains(number);
}

// The problems of a description and the window built from it, each
// starting with its check's name.
QStringList lint(MainWindow& window, const Json& description)
{
    // Problems are gathered without an early return, so one run reports the failures of all the
    // checks. The fixtures match on the beginning of these texts, so a changed wording must be
    // changed there as well.
    QStringList problems;

    // Routes.
    for (const QString& id : std::as_const(window.actionRegistry.actionOrder())) {
        // Only the route's handled flag is read; the action is not triggered, so the lint opens no
        // dialog and changes no document.
        if (!tavlo::commandRoute(id, false).handled && !fallbackAllowList.contains(id))
            problems << QStringLiteral("unhandled: ") + id;
    }

    // Known commands in menus.
    QSet<QObject*> menuEntries;
    collectMenuEntries(window.menuBar(), menuEntries);
    // Collected apart from the menu entries because only Transport_Stop is allowed to satisfy the
    // check by sitting on a toolbar.
    QSet<QObject*> toolbarEntries;
    for (QToolBar* toolbar : std::as_const(window.actionRegistry.toolbars()))
        for (QAction* action : toolbar->actions())
            toolbarEntries.insert(action);
    // This goes from the known list to the window, the reverse of the route check above, and so
    // catches a command that was dropped from the description.
    for (const QString& id : knownCommandIds()) {
        QAction* action = window.actionRegistry.action(id);
        // Without an action there is nothing to look up in the menus, so the id is reported once
        // and the menu check is skipped.
        if (!action) {
            problems << QStringLiteral("no action: ") + id;
            continue;
        }
        const bool shown = id == QLatin1String("Transport_Stop") ? toolbarEntries.contains(action)
                                                                 : menuEntries.contains(action);
        bool proxied = false;
        for (QObject* entry : std::as_const(menuEntries))
            proxied |= entry->objectName() == id + QStringLiteral("_Menu");
        if (!shown && !proxied)
            problems << QStringLiteral("not in a menu: ") + id;
    }

    // Keys.
    QSet<QString> mnemonics;
    // Collects the letters that open the top menus with Alt. "&Edit" has its ampersand at 0, so
    // the one character at 1, "E", is stored, in upper case to match the key texts compared below.
    for (QAction* top : window.menuBar()->actions()) {
        const QString text = top->text();
        const qsizetype amp = text.indexOf(QLatin1Char('&'));
        // The second condition skips a title that ends in an ampersand, where no letter follows.
        if (amp >= 0 && amp + 1 < text.size())
            mnemonics.insert(text.mid(amp + 1, 1).toUpper());
    }
    // Maps each key to the first action that claimed it. emplace leaves an existing entry alone,
    // so a third action with the same key is also reported against the first.
    std::map<QString, QString> owners;
    // Keys that may belong to one command only. A key that nobody uses is not reported; only a
    // wrong owner is.
    const std::map<QString, QString> reservedFor{
        {"Home", "Navigate_BarStart"}, {"End", "Navigate_BarEnd"}, {"Ctrl+Home", "Navigate_FileStart"},
        {"Ctrl+End", "Navigate_FileEnd"}, {"Shift+Home", "Navigate_SelectBarStart"},
        {"Shift+End", "Navigate_SelectBarEnd"}, {"Ctrl+Shift+Home", "Navigate_SelectFileStart"},
        {"Ctrl+Shift+End", "Navigate_SelectFileEnd"}, {"F3", "View_Multitrack"}, {"Ctrl+Shift+S", "File_SaveAs"},
    };
    // Keys that must not be a shortcut on their own. The whole key text is compared, so "X" is
    // refused while "Ctrl+X" is allowed.
    QStringList entryKeys{"Del", "Backspace", "Return", "Enter", "Esc", "Left", "Right", "Up", "Down",
                          "X", "O", "*", "/", "+", "=", "-"};
    for (int digit = 0; digit <= 9; ++digit)
        entryKeys << QString::number(digit);
    for (const QString& id : std::as_const(window.actionRegistry.actionOrder())) {
        // The action is used without a null check: every id in actionOrder must have an action in
        // the registry.
        for (const QKeySequence& sequence : window.actionRegistry.action(id)->shortcuts()) {
            // The portable form does not depend on the language or platform, which lets it be
            // compared with the literal names above.
            const QString key = sequence.toString(QKeySequence::PortableText);
            if (const auto [it, fresh] = owners.emplace(key, id); !fresh)
                problems << QStringLiteral("shared key: %1 on %2 and %3").arg(key, it->second, id);
            if (const auto reserved = reservedFor.find(key); reserved != reservedFor.end() && reserved->second != id)
                problems << QStringLiteral("reserved key: %1 on %2").arg(key, id);
            if (entryKeys.contains(key))
                problems << QStringLiteral("entry key: %1 on %2").arg(key, id);
            // Dropping the four characters of "Alt+" leaves "E" from "Alt+E", which clashes with
            // "&Edit". "Alt+Shift+E" leaves "Shift+E" and does not clash.
            if (key.startsWith(QLatin1String("Alt+")) && mnemonics.contains(key.mid(4)))
                problems << QStringLiteral("mnemonic key: %1 on %2").arg(key, id);
        }
    }

    // Codes, icons and item structure of the file.
    std::vector<const Json*> items;
    for (const Json& menu : description.at("menus")) {
        // Top-level menus are items too and therefore need an id. Toolbars are not added below,
        // only their children, since they are identified by a name.
        items.push_back(&menu);
        if (menu.contains("children"))
            collectItems(menu.at("children"), items);
    }
    for (const Json& toolbar : description.at("toolbars"))
        if (toolbar.contains("children"))
            collectItems(toolbar.at("children"), items);
    const QString assets = tavlo::assetsDirectory();
    // The list starts with icons that are checked even if no item names them. If window.png is not
    // in the icons folder, the one directly under the assets directory is tried, and reported if
    // that is absent too.
    QStringList icons{QStringLiteral("icons/Note_QuarterNote.png"), QStringLiteral("icons/listen.png"),
                      QFile::exists(assets + QStringLiteral("icons/window.png")) ? QStringLiteral("icons/window.png")
                                                                                 : QStringLiteral("window.png")};
    for (const Json* item : items) {
        // Zero stands for no shortcut. For 16573, which is 64 * 256 + 189, the mask leaves 189,
        // and the code is reported as undecodable.
        const int code = item->value("shortcut", 0);
        if (code != 0 && !keyNumberDecodes(code & 0xff))
            problems << QStringLiteral("undecodable code: %1").arg(code);
        if (const std::string icon = item->value("icon", std::string()); !icon.empty())
            icons << QString::fromStdString(icon);
        // With no id to name the culprit, the item's whole JSON goes into the message.
        if (!item->value("separator", false) && !item->contains("id"))
            problems << QStringLiteral("item without id: ") + QString::fromStdString(item->dump());
    }
    // A separate pass, because the flattened list no longer tells menu items from toolbar entries
    // and only the latter must have an icon. It covers direct children, not nested ones.
    for (const Json& toolbar : description.at("toolbars")) {
        if (!toolbar.contains("children") || !toolbar.at("children").is_array())
            continue;
        for (const Json& item : toolbar.at("children"))
            if (!item.value("separator", false) && item.value("icon", std::string()).empty())
                problems << QStringLiteral("toolbar entry without icon: ") + QString::fromStdString(item.dump());
    }
    for (const QString& icon : std::as_const(icons)) {
        const QImage image(assets + icon);
        // A missing or unreadable file gives a null image. An image that loads but has no alpha
        // channel is refused as well.
        if (image.isNull() || !image.hasAlphaChannel())
            problems << QStringLiteral("icon: ") + icon;
    }

    // Menus and toolbars the program looks for.
    bool fileHasOpen = false;
    bool hasEdit = false;
    for (const Json& menu : description.at("menus")) {
        const std::string id = menu.value("id", std::string());
        hasEdit |= id == "Menu_Edit";
        // Only direct children of Menu_File count; File_Open inside a submenu would not satisfy
        // this.
        if (id == "Menu_File")
            for (const Json& item : menu.at("children"))
                fileHasOpen |= item.value("id", std::string()) == "File_Open";
    }
    if (!fileHasOpen)
        problems << QStringLiteral("structure: Menu_File without File_Open");
    if (!hasEdit)
        problems << QStringLiteral("structure: no Menu_Edit");
    for (const QString& name : toolbarNames)
        if (!window.actionRegistry.toolbars().contains(name))
            problems << QStringLiteral("structure: no toolbar ") + name;
    for (const QString& id : std::as_const(window.actionRegistry.actionOrder())) {
        if (id.startsWith(QLatin1String("View_Toolbar_"))) {
            // "View_Toolbar_" is 13 characters long, so View_Toolbar_Bar leaves "Bar". An empty
            // result means that the suffix has no toolbar, and a name the registry lacks is just
            // as much a problem.
            const QString toolbar = tavlo::toolbarForSwitchSuffix(id.mid(13));
            if (toolbar.isEmpty() || !window.actionRegistry.toolbars().contains(toolbar))
                problems << QStringLiteral("structure: switch without toolbar ") + id;
        }
    }
    return problems;
}

// Parses the file anew for the checks that need the raw items. A missing or malformed file makes
// the parse throw, which fails the test.
Json shippedDescription()
{
    std::ifstream stream((tavlo::assetsDirectory() + QStringLiteral("ui.json")).toStdString());
    return Json::parse(stream);
}

}  // namespace

// The window gets no description of its own here, unlike in the fixtures. application() comes
// first because Qt widgets need an application object before they are constructed.
TEST(InterfaceLint, ShippedFileIsComplete)
{
    application();
    SettingsFixture settings;
    MainWindow window(settings.path);
    const QStringList problems = lint(window, shippedDescription());
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
    // The pane toolbars are made by the panes, not by the file.
    for (const char* name : {"Toolbar_Keyboard", "Toolbar_Fretboard", "Toolbar_Percussion"})
        EXPECT_FALSE(window.actionRegistry.toolbars().contains(QString::fromLatin1(name))) << name;
}

TEST(InterfaceLint, FixturesFailTheirCheck)
{
    // item is JSON text placed among the children of Menu_Edit and may hold several items
    // separated by commas. problem is the beginning of the expected message, not necessarily all
    // of it.
    struct Case {
        const char* name;
        const char* item;
        const char* problem;
    };
    // The codes can be traced through the lint: 16474 is 64 * 256 + 90 ('Z') and is expected as
    // Ctrl+Z, 32837 is 128 * 256 + 69 ('E') and is expected as Alt+E. The last case takes its
    // problem from the toolbar in the surrounding text, whose entry has no icon.
    const Case cases[] = {
        {"shared key", R"({"id": "Edit_Undo", "label": "U", "shortcut": 16474},
                          {"id": "Edit_Redo", "label": "R", "shortcut": 16474})",
         "shared key: Ctrl+Z on Edit_Undo and Edit_Redo"},
        {"missing icon", R"({"id": "Edit_Undo", "label": "U", "icon": "icons/NoSuchIcon.png"})",
         "icon: icons/NoSuchIcon.png"},
        {"unhandled id", R"({"id": "Edit_Frobnicate", "label": "F"})", "unhandled: Edit_Frobnicate"},
        {"entry key", R"({"id": "Edit_Undo", "label": "U", "shortcut": 88})", "entry key: X on Edit_Undo"},
        {"navigation key", R"({"id": "Edit_Undo", "label": "U", "shortcut": 36})", "reserved key: Home on Edit_Undo"},
        {"mnemonic", R"({"id": "Edit_Undo", "label": "U", "shortcut": 32837})", "mnemonic key: Alt+E on Edit_Undo"},
        {"undecodable", R"({"id": "Edit_Undo", "label": "U", "shortcut": 16573})", "undecodable code: 16573"},
        {"item without id", R"({"label": "nameless"})", "item without id"},
        {"toolbar entry without icon", R"({"id": "Edit_Undo", "label": "U"})", "toolbar entry without icon"},
    };
    for (const Case& c : cases) {
        // New settings and a new window for each case keep one fixture's state out of the next.
        SettingsFixture settings;
        const std::string text = std::string(R"({"menus": [{"id": "Menu_Edit", "label": "&Edit", "children": [)")
            + c.item + R"(]}], "toolbars": [{"name": "Toolbar_Standard", "label": "Standard", "row": 0,
                "children": [{"id": "Edit_Undo", "label": "U"}]}]})";
        const Json description = Json::parse(text);
        application();
        // The window receives a pointer to the description. It is declared before the window and
        // so is destroyed after it.
        MainWindow window(settings.path, &description);
        const QStringList problems = lint(window, description);
        // The tiny description lacks most commands, toolbars and Menu_File, so many other problems
        // are always present. The case asks only that the expected one is among them.
        bool found = false;
        for (const QString& problem : problems)
            found |= problem.startsWith(QString::fromLatin1(c.problem));
        EXPECT_TRUE(found) << c.name << ":\n" << problems.join(QLatin1Char('\n')).toStdString();
    }
}
